#include "store/ParkedDataSets.h"

#include "core/Platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Settings.h"
#include "core/SystemReason.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace ParkedDataSets {

namespace {

// One UTF-8 character at `pos` (a broken sequence counts as one byte); `pos` moves behind it.
// Kept apart from texttool::utf8At on purpose: it also reads overlong (C0/C1) and F5..F7 leads as
// sequences, and the codes of copies parked earlier were made with it, so a stricter reading would
// give an old name another code and its copy could no longer be restored or deleted.
std::string nextChar(const std::string& s, std::size_t& pos, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead >= 0xF8 || pos + extra >= s.size() + (extra ? 0 : 1)) extra = 0;
    cp = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            extra = 0;
            cp = lead;
            break;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    std::string ch = s.substr(pos, extra + 1);
    pos += extra + 1;
    return ch;
}

// Letters and digits: ASCII ones, and the letters of the Latin ranges from U+00C0 on (without the
// signs x and /), which no file system reads as a separator.
bool isLetterOrDigit(char32_t cp) {
    if ((cp >= U'0' && cp <= U'9') || (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z')) return true;
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
    return cp <= 0x24F || (cp >= 0x370 && cp <= 0x52F);  // Latin, Greek and Cyrillic letters
}

std::string upper(char32_t cp, const std::string& ch) {
    if (cp >= U'a' && cp <= U'z') return std::string(1, static_cast<char>(cp - 32));
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {  // Latin-1 lower-case letters
        const char32_t up = cp - 0x20;
        return {static_cast<char>(0xC0 | (up >> 6)), static_cast<char>(0x80 | (up & 0x3F))};
    }
    return ch;
}

// The place's general database. The program's own (DBfolderALG with sALGkey) is this thread's
// connection of the settings store, which stays open (deriving the key again per action is slow);
// any other place gets a connection of its own. Throws Unavailable, which tells the user why, when
// the database does not open.
class General {
public:
    struct Unavailable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    explicit General(const Place& place) {
        using namespace DECLenFUNCT;
        const std::string file = place.generalDb.string();
        if (place.generalDb == DBfolderALG && place.key == sALGkey) {
            const GeneralConnection own = settingsConnection();
            if (!own) throw Unavailable(generalDbProblemText(own));
            db_ = own.db;
            return;
        }
        std::error_code ec;
        if (!fs::is_regular_file(place.generalDb, ec))
            throw Unavailable(generalDbProblemText(GeneralDbProblem::Missing, file, {}));
        try {
            own_ = Db(file, place.key, OpenMode::ReadWrite);
        } catch (const DbError& e) {
            throw Unavailable(generalDbProblemText(generalDbProblem(e), file, e.what()));
        }
        db_ = &own_;
    }
    // db_ may point at own_: a copy or a move would point into the object it came from.
    General(const General&) = delete;
    General& operator=(const General&) = delete;
    Db& operator*() const { return *db_; }

private:
    Db own_;
    Db* db_ = nullptr;
};

bool codeTaken(Db& db, const Place& place, const std::string& code) {
    auto st = db.prepare("SELECT COUNT(Code) FROM Swap WHERE Code = ?");
    st.bind(1, code);
    if (st.step() && st.getInt64(0) > 0) return true;
    std::error_code ec;
    return fs::exists(parkedFile(place, code), ec);
}

// Opens the general database for an operation on a listed code; refuses a code that is not a
// plain file name.
Result openForCode(const Place& place, const std::string& code, std::optional<General>& db) {
    try {
        db.emplace(place);
    } catch (const General::Unavailable& e) {
        return {Outcome::NoGeneralDb, code, e.what()};
    }
    if (!isSafeCode(code)) return {Outcome::RefusedCode, code, {}};
    return {Outcome::Done, code, {}};
}

std::string twoDigits(long long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

Place currentPlace() {
    using namespace DECLenFUNCT;
    return {DBfolderALG, sALGkey, fSWAPfolder, fappDATA / "data.sqlite"};
}

fs::path parkedFile(const Place& place, const std::string& code) { return place.swapFolder / (code + ".swap"); }

ListResult list(const Place& place) {
    ListResult result;
    try {
        const General db(place);
        auto st = (*db).prepare("SELECT Code, IBAN, LastDT, Datum FROM Swap");
        while (st.step()) result.rows.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3)});
    } catch (const General::Unavailable& e) {
        result.outcome = Outcome::NoGeneralDb;
        result.error = e.what();
    } catch (const std::exception& e) {
        result.rows.clear();
        result.outcome = Outcome::Failed;
        result.error = e.what();
    }
    return result;
}

std::string codeStem(const std::string& name) {
    std::string stem;
    int kept = 0;
    for (std::size_t pos = 0; pos < name.size() && kept < 4;) {
        char32_t cp = 0;
        const std::string ch = nextChar(name, pos, cp);
        if (!isLetterOrDigit(cp)) continue;
        stem += upper(cp, ch);
        ++kept;
    }
    for (; kept < 4; ++kept) stem += '0';
    return stem;
}

bool isSafeCode(const std::string& code) {
    if (code.empty()) return false;
    for (std::size_t pos = 0; pos < code.size();) {
        char32_t cp = 0;
        nextChar(code, pos, cp);
        if (!isLetterOrDigit(cp)) return false;
    }
    return true;
}

namespace {

// The lowest free code of the name on this connection; throws DbError when the search fails.
std::string uniqueCode(Db& db, const Place& place, const std::string& name) {
    const std::string stem = codeStem(name);
    for (long long n = 1;; ++n) {
        const std::string candidate = stem + twoDigits(n);
        if (!codeTaken(db, place, candidate)) return candidate;
    }
}

}  // namespace

std::string sUniekID(const Place& place, const std::string& name) {
    try {
        const General db(place);
        return uniqueCode(*db, place, name);
    } catch (const std::exception&) {
        return kNoCode;
    }
}

namespace {

// Deletes the code's row of Swap; the database's message when that fails, else empty.
std::string deleteRow(Db& db, const std::string& code) {
    try {
        auto st = db.prepare("DELETE FROM Swap WHERE Code = ?");
        st.bind(1, code);
        st.run();
    } catch (const DbError& e) {
        Platform::logDatabaseError("ParkedDataSets::deleteRow", e.what());
        return DECLenFUNCT::generalDbWriteReason(e);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies `from` whole into a new temporary file beside `target` (core/TempFiles.h), the user's
// alone, written to disk. Answers the problem, or "" with the file's path in `tmp`; a failed copy
// leaves no file.
std::string completeCopy(const fs::path& from, const fs::path& target, fs::path& tmp) {
    int out = -1;
    try {
        tmp = tempfiles::createBeside(target, &out);
    } catch (const std::system_error& e) {
        return sysreason::fromCode(e.code());
    }
    int error = ::fchmod(out, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    const int in = error ? -1 : ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (!error && in < 0) error = errno;
    std::vector<char> block(1 << 20);
    while (!error) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        error = tempfiles::writeAll(out, block.data(), static_cast<std::size_t>(n));
    }
    if (in >= 0) ::close(in);
    if (!error && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && !error) error = errno;
    if (!error) {
        std::error_code ec;
        const auto want = fs::file_size(from, ec);
        if (!ec && fs::file_size(tmp, ec) != want && !ec) error = EIO;
        if (ec) error = ec.value();
    }
    if (!error) return {};
    std::error_code ignore;
    fs::remove(tmp, ignore);
    return sysreason::fromErrno(error);
}

}  // namespace

std::string localDate() { return localDateToday(); }

Result park(const Place& place, const std::string& name, const std::string& today) {
    std::error_code ec;
    std::optional<General> db;
    try {
        db.emplace(place);
    } catch (const General::Unavailable& e) {
        return {Outcome::NoGeneralDb, {}, e.what()};
    }
    if (!fs::is_regular_file(place.dataFile, ec)) return {Outcome::NoDataSet, {}, {}};
    std::string code;
    try {
        code = uniqueCode(**db, place, name);
    } catch (const std::exception&) {
        code = kNoCode;
    }
    if (code == kNoCode || !isSafeCode(code)) return {Outcome::NoCode, code, {}};

    // The copy is made whole under a temporary name of this process (core/TempFiles.h), which the
    // start removes once the process is gone; the row is written once the copy is complete and on
    // disk, and the rename that follows gives the copy its name. A run killed before the row leaves
    // only the temporary file; one killed between the row and the rename leaves the row and the
    // complete copy, which the start then puts in place (finishInterruptedParking).
    const fs::path target = parkedFile(place, code);
    fs::path tmp;
    if (const std::string problem = completeCopy(place.dataFile, target, tmp); !problem.empty())
        return {Outcome::Failed, code, problem};

    const std::string period = CAMTMT940::sGetBANKalgemeen("StartDate", place.dataFile) + "/" +
                               CAMTMT940::sGetBANKalgemeen("EndDate", place.dataFile);
    try {
        auto st = (**db).prepare("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, ?, ?, ?)");
        st.bind(1, code).bind(2, name).bind(3, period).bind(4, today);
        st.run();
    } catch (const std::exception& e) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        // The settings file that refused the row (one that may only be read, a full disk): named,
        // with why in words, as every refused write of the settings file is told.
        const auto* refused = dynamic_cast<const DbError*>(&e);
        if (!refused) return {Outcome::Failed, code, e.what()};
        Platform::logDatabaseError("ParkedDataSets::park", e.what());
        return {Outcome::Failed, code,
                tekst(TextId::TheSettingsFile1_2820,
                      "het instellingenbestand %1 kan niet worden beschreven (%2); de geopende dataset blijft zoals "
                      "hij is en er is niets geparkeerd",
                      {place.generalDb.string(), DECLenFUNCT::generalDbWriteReason(*refused)})};
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        std::error_code ignore;
        fs::remove(tmp, ignore);
        deleteRow(**db, code);
        return {Outcome::Failed, code, sysreason::fromErrno(error)};
    }
    syncFolder(place.swapFolder);
    return {Outcome::Done, code, {}};
}


Result restore(const Place& place, const std::string& code, const ReplaceFunction& replace) {
    std::optional<General> db;
    if (Result refused = openForCode(place, code, db); !refused.ok()) return refused;
    const fs::path source = parkedFile(place, code);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        if (std::string problem = deleteRow(**db, code); !problem.empty()) return {Outcome::Failed, code, problem};
        return {Outcome::Missing, code, {}};
    }
    db.reset();
    const std::string problem = replace ? replace(source, place.dataFile) : std::string("no replacement");
    if (!problem.empty()) return {Outcome::Failed, code, problem};
    return {Outcome::Done, code, {}};
}

Result remove(const Place& place, const std::string& code) {
    std::optional<General> db;
    if (Result refused = openForCode(place, code, db); !refused.ok()) return refused;
    std::error_code ec;
    const fs::path file = parkedFile(place, code);
    if (fs::exists(file, ec)) {
        fs::remove(file, ec);
        if (ec) return {Outcome::Failed, code, sysreason::fromCode(ec)};
    }
    if (std::string problem = deleteRow(**db, code); !problem.empty()) return {Outcome::Failed, code, problem};
    return {Outcome::Done, code, {}};
}

namespace {

// Whether two files hold the same bytes; false when either cannot be read.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec) return false;
    const auto other = fs::file_size(b, ec);
    if (ec || other != size) return false;
    std::ifstream in1(a, std::ios::binary), in2(b, std::ios::binary);
    if (!in1 || !in2) return false;
    std::array<char, 65536> buf1{}, buf2{};
    while (in1 && in2) {
        in1.read(buf1.data(), buf1.size());
        in2.read(buf2.data(), buf2.size());
        const std::streamsize n1 = in1.gcount(), n2 = in2.gcount();
        if (n1 != n2) return false;
        if (n1 == 0) break;
        if (!std::equal(buf1.begin(), buf1.begin() + n1, buf2.begin())) return false;
    }
    return in1.eof() && in2.eof();
}

}  // namespace

CurrentState currentState(const Place& place) {
    std::error_code ec;
    if (!fs::is_regular_file(place.dataFile, ec)) return CurrentState::NoDataSet;
    const ListResult listed = list(place);
    for (const Row& row : listed.rows) {
        if (!isSafeCode(row.code)) continue;
        if (sameBytes(place.dataFile, parkedFile(place, row.code))) return CurrentState::Parked;
    }
    return CurrentState::NotParked;
}

int finishInterruptedParking(const Place& place) {
    int changed = 0;
    try {
        std::optional<General> db;
        try {
            db.emplace(place);
        } catch (const General::Unavailable&) {
            return 0;  // without the list nothing can be told apart: everything stays
        }
        const std::string suffix = ".swap";
        std::error_code ec;
        for (fs::directory_iterator it(place.swapFolder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
            // An earlier release's copy in the making ("CODE.swap.tmp"): never listed, never finished.
            if (name.ends_with(suffix + ".tmp")) {
                const std::string code = name.substr(0, name.size() - suffix.size() - 4);
                if (isSafeCode(code) && ::unlink(it->path().c_str()) == 0) ++changed;
                continue;
            }
            // A complete copy of a run killed after its row was written: it takes its name now.
            const std::optional<pid_t> owner = tempfiles::ownerOfTemporaryName(name);
            const std::size_t marker = name.rfind(".korvalis-");
            if (!owner || !tempfiles::processIsGone(*owner) || marker == std::string::npos) continue;
            const std::string stem = name.substr(1, marker - 1);
            if (!stem.ends_with(suffix)) continue;
            const std::string code = stem.substr(0, stem.size() - suffix.size());
            if (!isSafeCode(code) || fs::exists(parkedFile(place, code), ec)) continue;
            auto st2 = (**db).prepare("SELECT COUNT(*) FROM Swap WHERE Code = ?");
            st2.bind(1, code);
            if (st2.step() && st2.getInt64(0) > 0 && ::rename(it->path().c_str(), parkedFile(place, code).c_str()) == 0)
                ++changed;
        }
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("finishInterruptedParking", e.what());
    }
    // What is left of a killed run (a copy without its row) goes.
    return changed + tempfiles::removeLeftovers(place.swapFolder);
}

std::string namedAccounts(const std::string& accounts) {
    constexpr std::size_t kNamed = 3;
    const std::vector<std::string> all = split(accounts, " | ");
    if (all.size() <= kNamed + 1) return accounts;
    const std::vector<std::string> first(all.begin(), all.begin() + kNamed);
    return join(first, " | ") + " " +
           tekst(TextId::And1More, "… en nog %1", {numbertext::shownCount(static_cast<std::int64_t>(all.size() - kNamed))});
}

}  // namespace ParkedDataSets
