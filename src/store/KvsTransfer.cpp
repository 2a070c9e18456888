#include "store/KvsTransfer.h"

#include "core/Platform.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/Db.h"
#include "core/SystemReason.h"
#include "core/TempFiles.h"
#include "core/Text.h"
#include "store/DataSetGuard.h"

namespace fs = std::filesystem;

namespace KvsTransfer {

namespace {

// Tables a data database of this program may hold.
constexpr std::array<const char*, 6> kKnownTables = {
    "Generiek", "Transactions", "Balansen", "RisicoclassificatieKV", "DatasetCacheJSON", "SanctionPartyHits"};
constexpr std::array<const char*, 3> kRequiredTables = {"Generiek", "Transactions", "Balansen"};

bool isKnownTable(const std::string& name) {
    for (const char* known : kKnownTables)
        if (textEquals(name, known)) return true;
    // SQLite's own bookkeeping tables.
    return startsWithNoCase(name, "sqlite_");
}

// Makes a new, empty temporary file beside the file under a name no other run can have been given,
// that tells this process and fits the folder's name limit (core/TempFiles.h); what killed runs
// left in that folder goes first.
Result temporaryBeside(const fs::path& file, fs::path& temporary) {
    tempfiles::removeLeftovers(file.parent_path());
    try {
        temporary = tempfiles::createBeside(file);
    } catch (const std::system_error& e) {
        return {Outcome::CopyFailed, sysreason::fromCode(e.code())};
    }
    return {};
}

bool hasSqliteHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[16] = {};
    if (!in.read(header, sizeof header)) return false;
    return std::string(header, 16) == std::string("SQLite format 3\0", 16);
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Result failed(int error) { return {Outcome::CopyFailed, sysreason::fromErrno(error)}; }

// Copies the first `bytes` of `from` over `to` (which exists), leaving a hole wherever the source
// has one or a whole piece reads as zeros: the copy takes no more room than the data it holds.
Result copyTo(const fs::path& from, const fs::path& to, std::uint64_t bytes) {
    const Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) return failed(errno);
    const Fd out{::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY)};
    if (out.fd < 0) return failed(errno);
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<char> buffer(kPiece);
    std::uint64_t at = 0;
    while (at < bytes) {
        // The next data past a hole (where the file system can tell); nothing more: the rest is a hole.
        const off_t data = ::lseek(in.fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;
        if (data > static_cast<off_t>(at)) {
            at = static_cast<std::uint64_t>(data);
            continue;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, bytes - at));
        const ssize_t got = ::pread(in.fd, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed(errno);
        if (got == 0) return {Outcome::CopyFailed, "size mismatch"};  // the source became shorter
        const auto n = static_cast<std::size_t>(got);
        if (std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c != 0; })) {
            for (std::size_t done = 0; done < n;) {
                const ssize_t put = ::pwrite(out.fd, buffer.data() + done, n - done, static_cast<off_t>(at + done));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) return failed(put < 0 ? errno : ENOSPC);
                done += static_cast<std::size_t>(put);
            }
        }
        at += n;
    }
    // The length at last: what was never written reads as zeros, as in the source.
    if (::ftruncate(out.fd, static_cast<off_t>(bytes)) != 0) return failed(errno);
    if (::fsync(out.fd) != 0) return failed(errno);
    return {};
}

}  // namespace

Result checkDataDatabase(const fs::path& file) {
    if (!hasSqliteHeader(file)) return {Outcome::NotADataDatabase, "not an SQLite database"};
    try {
        Db db(file.string(), std::string(), OpenMode::ReadOnly);
        // Before any row is read: the quick check computes what a CHECK constraint asks.
        if (std::string code = DataSetGuard::foreignCode(db); !code.empty())
            return {Outcome::HasTriggersOrViews, std::move(code)};
        {
            auto st = db.prepare("PRAGMA quick_check");
            if (!st.step() || st.getText(0) != "ok") return {Outcome::NotADataDatabase, "damaged database"};
        }
        bool required[kRequiredTables.size()] = {};
        auto st = db.prepare("SELECT type, name FROM sqlite_master");
        while (st.step()) {
            const std::string type = st.getText(0);
            const std::string name = st.getText(1);
            if (textEquals(type, "table")) {
                if (!isKnownTable(name)) return {Outcome::NotADataDatabase, "unknown table"};
                for (std::size_t i = 0; i < kRequiredTables.size(); ++i)
                    if (textEquals(name, kRequiredTables[i])) required[i] = true;
            }
        }
        for (bool present : required)
            if (!present) return {Outcome::NotADataDatabase, "missing table"};
    } catch (const std::exception& e) {
        return {Outcome::NotADataDatabase, e.what()};
    }
    return {};
}

Result exportDataDatabase(const fs::path& dataFile, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(dataFile, ec)) return {Outcome::NoDataSet, {}};
    std::uint64_t bytes = 0;
    if (const DataSetGuard::Verdict size = DataSetGuard::judgeSize(dataFile, bytes); !size.usable())
        return {Outcome::CopyFailed, size.reason};
    fs::path tmp;
    Result copied = temporaryBeside(target, tmp);
    if (!copied.ok()) return copied;
    copied = copyTo(dataFile, tmp, bytes);
    if (!copied.ok()) {
        fs::remove(tmp, ec);
        return copied;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        // The rename could not replace the target (another file system object in the way):
        // remove the target first, then try once more.
        std::error_code removeEc;
        fs::remove(target, removeEc);
        fs::rename(tmp, target, ec);
        if (ec) {
            std::error_code ignore;
            fs::remove(tmp, ignore);
            return {removeEc ? Outcome::RemoveFailed : Outcome::CopyFailed, sysreason::fromCode(ec)};
        }
    }
    return {};
}

Result importDataDatabase(const fs::path& source, const fs::path& dataFile) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return {Outcome::CopyFailed, "file not found"};
    // The header's pages against the file, before anything is copied.
    std::uint64_t bytes = 0;
    if (const DataSetGuard::Verdict size = DataSetGuard::judgeSize(source, bytes); !size.usable())
        return {size.condition == DataSetGuard::Condition::Unreadable ? Outcome::CopyFailed : Outcome::NotADataDatabase,
                size.reason};
    fs::create_directories(dataFile.parent_path(), ec);
    fs::path tmp;
    std::string kept;
    Result result = temporaryBeside(dataFile, tmp);
    if (!result.ok()) return result;
    result = copyTo(source, tmp, bytes);
    if (result.ok()) Platform::makePrivateFile(tmp);  // the data set is the user's alone, whatever the source's mode
    if (result.ok()) result = checkDataDatabase(tmp);
    // The set in place: one that cannot be opened is kept under another name, another user's stays.
    if (result.ok()) {
        const DataSetGuard::Clearance cleared = DataSetGuard::clearForReplacement(dataFile);
        if (!cleared.mayReplace) result = {Outcome::Refused, cleared.message};
        kept = cleared.message;
    }
    if (result.ok()) {
        fs::rename(tmp, dataFile, ec);
        if (ec) {
            result = {Outcome::ReplaceFailed, sysreason::fromCode(ec)};
        } else {
            // A journal left behind by the replaced file must never be applied to the new one.
            tempfiles::removeSideFiles(dataFile);
            result.detail = kept;
        }
    }
    if (!result.ok()) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        fs::path journal = tmp;
        journal += "-journal";
        fs::remove(journal, ignore);
    }
    return result;
}

}  // namespace KvsTransfer
