#include "core/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/SystemReason.h"
#include "core/Text.h"

namespace DECLenFUNCT {

const char* const kGeneralDatabaseKey = "Kv7pQ2mLr9sX4zWb";

namespace {

// This thread's connection to the general database. It is reused while the file (path and
// identity on disk) and the key stay the same, so the key derivation is paid once per thread.
struct SettingsConnection {
    std::unique_ptr<Db> db;
    std::string path;
    std::string key;
    dev_t device = 0;
    ino_t inode = 0;
};

thread_local SettingsConnection tlConnection;

// Keeps `db` as this thread's connection to the file `path` with identity `info`, opened with sALGkey.
Db* keep(std::unique_ptr<Db> db, const std::string& path, const struct stat& info) {
    SettingsConnection& c = tlConnection;
    c.db = std::move(db);
    c.path = path;
    c.key = sALGkey;
    c.device = info.st_dev;
    c.inode = info.st_ino;
    return c.db.get();
}

// Why the last write that was not kept failed: the database's result code, or the reason the file
// did not open; composed into words only when shown (in the language of that moment).
struct WriteFailure {
    std::string file;
    int code = 0;
    GeneralDbProblem problem = GeneralDbProblem::None;
    std::string detail;
};

// The values of this run that the general database did not take, per file and tag (in small
// letters: tags compare without regard to case), the last failure, and whether it was told.
struct NotKept {
    std::mutex mutex;
    std::map<std::string, std::string> values;
    std::optional<WriteFailure> last;
    std::function<void()> notice;
    std::string toldFor;  // the file whose failure was told since its last write that was kept
};

NotKept& notKept() {
    static NotKept state;
    return state;
}

// Set once a value was not kept: until then a read does not look at the values above.
std::atomic<bool> anyNotKept{false};
std::atomic<long long> notKeptCount{0};

std::string notKeptKey(const std::string& file, const std::string& tag) { return file + '\n' + toLowerAscii(tag); }

// Whether this process may write `place`; a place that is not there counts as writable here.
bool writable(const std::filesystem::path& place) {
    if (::access(place.c_str(), W_OK) == 0) return true;
    return errno != EACCES && errno != EPERM && errno != EROFS;
}

std::string reasonOf(const WriteFailure& failure) {
    switch (failure.problem) {
        case GeneralDbProblem::Missing: return sysreason::fromErrno(ENOENT);
        case GeneralDbProblem::NotReadable:
            return tekst(TextId::TheFileIsDamaged, "het bestand is beschadigd of de sleutel past niet");
        case GeneralDbProblem::Locked:
            return tekst(TextId::AnotherProgramHoldsThe, "een ander programma houdt het bestand bezet");
        case GeneralDbProblem::Failed:
            return tekst(TextId::AnUnexpectedDatabaseError, "een onverwachte fout van de database");
        case GeneralDbProblem::None: break;
    }
    const DbError error(failure.detail, failure.code);
    if (error.readOnly()) return tekst(TextId::TheFileOrIts, "het bestand of zijn map mag alleen worden gelezen");
    if (error.locked()) return tekst(TextId::AnotherProgramHoldsThe, "een ander programma houdt het bestand bezet");
    // The store words a full disk, a quota or a size limit itself (core/Db.h); any other refusal
    // of the system is a failing disk.
    if (error.writeRefused())
        return !failure.detail.empty() && failure.detail.find(':') == std::string::npos ? failure.detail
                                                                                       : sysreason::fromErrno(EIO);
    if (error.damaged()) return tekst(TextId::TheFileIsDamaged, "het bestand is beschadigd of de sleutel past niet");
    // A journal that could not be made beside the file: the folder (or the file) may only be read.
    if (!failure.file.empty() && (!writable(std::filesystem::path(failure.file).parent_path()) ||
                                  !writable(std::filesystem::path(failure.file))))
        return tekst(TextId::TheFileOrIts, "het bestand of zijn map mag alleen worden gelezen");
    return tekst(TextId::AnUnexpectedDatabaseError, "een onverwachte fout van de database");
}

// Keeps `value` for this run and tells the first failure since a write that was kept.
void keepForThisRun(const std::string& tag, const std::string& value, WriteFailure failure) {
    Platform::logDatabaseError("SetALGEMEEN", failure.detail.empty() ? reasonOf(failure) : failure.detail);
    std::function<void()> notice;
    {
        NotKept& state = notKept();
        std::lock_guard lock(state.mutex);
        state.values[notKeptKey(failure.file, tag)] = value;
        state.last = std::move(failure);
        anyNotKept = true;
        ++notKeptCount;
        if (state.toldFor != state.last->file) {
            state.toldFor = state.last->file;
            notice = state.notice;
        }
    }
    if (notice) notice();
}

// A write that was kept: the value of this run goes, and the next failure is told again.
void kept(const std::string& file, const std::string& tag) {
    if (!anyNotKept) return;
    NotKept& state = notKept();
    std::lock_guard lock(state.mutex);
    state.values.erase(notKeptKey(file, tag));
    if (state.toldFor == file) state.toldFor.clear();
}

// The value of this run that the file did not take, when there is one.
std::optional<std::string> valueOfThisRun(const std::string& file, const std::string& tag) {
    if (!anyNotKept) return std::nullopt;
    NotKept& state = notKept();
    std::lock_guard lock(state.mutex);
    const auto it = state.values.find(notKeptKey(file, tag));
    if (it == state.values.end()) return std::nullopt;
    return it->second;
}

// The step table of the version guide; a version it does not name has no next step.
std::string nextVersion(const std::string& version) {
    static const char* const steps[][2] = {{"1.0", "1.1"}, {"1.1", "1.2"}, {"1.2", "1.3"}, {"1.3", "1.4"},
                                           {"1.4", "1.5"}, {"1.5", "1.6"}, {"1.6", "1.7"}};
    for (const auto& step : steps)
        if (version == step[0]) return step[1];
    return version;
}

}  // namespace

std::string sGetALGEMEEN(const std::string& tag) {
    if (std::optional<std::string> value = valueOfThisRun(DBfolderALG.string(), tag)) return *value;
    Db* db = settingsConnection().db;
    if (!db) return {};
    try {
        Statement st = db->prepare("SELECT Info FROM Algemeen WHERE Tag = ? COLLATE NOCASE");
        st.bind(1, tag);
        if (!st.step()) return {};
        std::string value = st.getText(0);
        if (st.step()) return {};  // several rows: unset
        return value;
    } catch (const DbError&) {
        // The next call starts from a fresh connection.
        tlConnection.db.reset();
        throw;
    }
}

std::string settingOr(const std::string& tag, const std::string& fallback) noexcept {
    try {
        std::string value = sGetALGEMEEN(tag);
        return value.empty() ? fallback : value;
    } catch (const DbError& e) {
        Platform::logDatabaseError("sGetALGEMEEN", e.what());
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("sGetALGEMEEN", e.what());
    } catch (...) {
        Platform::logUnexpectedError("sGetALGEMEEN", "unknown error");
    }
    return fallback;
}

bool SetALGEMEEN(const std::string& tag, const std::string& value) {
    const std::string file = DBfolderALG.string();
    if (file.empty()) return false;
    const GeneralConnection connection = settingsConnection();
    if (!connection) {
        keepForThisRun(tag, value, {file, 0, connection.problem, connection.detail});
        return false;
    }
    Db* db = connection.db;
    try {
        // Delete and insert in one transaction, so no reader ever sees the setting missing.
        Transaction tx(*db, true);
        Statement del = db->prepare("DELETE FROM Algemeen WHERE Tag = ? COLLATE NOCASE");
        del.bind(1, tag);
        del.run();
        Statement ins = db->prepare("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)");
        ins.bind(1, tag);
        ins.bind(2, value);
        ins.run();
        tx.commit();
    } catch (const DbError& e) {
        tlConnection.db.reset();
        keepForThisRun(tag, value, {file, e.code(), GeneralDbProblem::None, e.what()});
        return false;
    }
    kept(file, tag);
    return true;
}

void setSettingsNotKeptNotice(std::function<void()> notice) {
    NotKept& state = notKept();
    std::lock_guard lock(state.mutex);
    state.notice = std::move(notice);
}

namespace {

std::optional<WriteFailure> lastFailure() {
    NotKept& state = notKept();
    std::lock_guard lock(state.mutex);
    return state.last;
}

}  // namespace

std::string settingsNotKeptText() {
    const std::optional<WriteFailure> failure = lastFailure();
    if (!failure) return {};
    return tekst(TextId::TheSettingsFile1,
                 "Het instellingenbestand %1 kan niet worden beschreven (%2): instellingen die u wijzigt, gelden tot "
                 "Korvalis sluit, maar worden niet bewaard.",
                 {failure->file, reasonOf(*failure)});
}

std::string settingsNotKeptInConversionText() {
    const std::optional<WriteFailure> failure = lastFailure();
    if (!failure) return {};
    return tekst(TextId::TheSettingsFile1_2504,
                 "Het instellingenbestand %1 kan niet worden beschreven (%2): wat deze omzetting in de instellingen "
                 "zou wijzigen (zoals het volgende afschriftnummer), is niet bewaard.",
                 {failure->file, reasonOf(*failure)});
}

long long settingsNotKeptCount() { return notKeptCount.load(); }

void forgetSettingsNotKept() {
    NotKept& state = notKept();
    std::lock_guard lock(state.mutex);
    state.values.clear();
    state.last.reset();
    state.toldFor.clear();
    anyNotKept = false;
}

std::string generalDbWriteReason(const DbError& error) {
    return reasonOf({DBfolderALG.string(), error.code(), GeneralDbProblem::None, error.what()});
}

std::string generalDbWriteReason(const GeneralConnection& connection) {
    return reasonOf({DBfolderALG.string(), 0,
                     connection.problem == GeneralDbProblem::None ? GeneralDbProblem::Failed : connection.problem,
                     connection.detail});
}

int Updatebegeleider(const std::string& storedVersion) {
    std::string current = storedVersion;
    int steps = 0;
    while (true) {
        std::string next = nextVersion(current);
        const bool advanced = next != current;
        if (advanced) ++steps;
        current = next;
        std::this_thread::yield();
        if (current.compare(sProgvers) >= 0) break;
        if (!advanced) break;  // no step leads on from this version
    }
    return steps;
}

void closeSettingsConnection() { tlConnection.db.reset(); }

void adoptSettingsConnection(Db&& db) {
    tlConnection.db.reset();
    const std::string path = DBfolderALG.string();
    struct stat info {};
    if (!db.isOpen() || path.empty() || ::stat(path.c_str(), &info) != 0) return;
    keep(std::make_unique<Db>(std::move(db)), path, info);
}

GeneralConnection settingsConnection() {
    SettingsConnection& c = tlConnection;
    const std::string path = DBfolderALG.string();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        c.db.reset();
        return {nullptr, GeneralDbProblem::Missing, {}};
    }
    if (c.db && c.path == path && c.key == sALGkey && c.device == info.st_dev && c.inode == info.st_ino)
        return {c.db.get(), GeneralDbProblem::None, {}};
    c.db.reset();
    try {
        return {keep(std::make_unique<Db>(path, sALGkey, OpenMode::ReadWrite), path, info), GeneralDbProblem::None, {}};
    } catch (const DbError& e) {
        return {nullptr, generalDbProblem(e), e.what()};
    }
}

GeneralDbProblem generalDbProblem(const DbError& error) {
    if (error.locked()) return GeneralDbProblem::Locked;
    if (error.notADatabase()) return GeneralDbProblem::NotReadable;
    return GeneralDbProblem::Failed;
}

std::string generalDbProblemText(GeneralDbProblem problem, const std::string& file, const std::string& detail) {
    // The database's message starts with "open <file>: ", which the text already names.
    std::string_view reason = detail;
    if (const std::string prefix = "open " + file + ": "; reason.starts_with(prefix))
        reason.remove_prefix(prefix.size());
    switch (problem) {
        case GeneralDbProblem::None: return {};
        case GeneralDbProblem::Missing:
            return tekst(TextId::NoProgramDatabaseAt, "Geen programmadatabase op %1; er is niets gelezen of gewijzigd.",
                         {file});
        case GeneralDbProblem::NotReadable:
            return tekst(TextId::UnreadableProgramDatabase1,
                         "Programmadatabase %1 onleesbaar: de sleutel past niet of het bestand is beschadigd. Er is "
                         "niets gewijzigd.",
                         {file});
        case GeneralDbProblem::Locked:
            return tekst(TextId::LockedProgramDatabase1,
                         "Programmadatabase %1 is vergrendeld: een ander programma gebruikt haar. Probeer het later "
                         "opnieuw; er is niets gewijzigd.",
                         {file});
        case GeneralDbProblem::Failed: break;
    }
    return tekst(TextId::CannotOpenTheProgram,
                 "Programmadatabase %1 kan niet worden geopend: %2. Er is niets gewijzigd.", {file, reason});
}

std::string generalDbProblemText(const GeneralConnection& connection) {
    return generalDbProblemText(connection.problem, DBfolderALG.string(), connection.detail);
}

}  // namespace DECLenFUNCT
