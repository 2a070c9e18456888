#include "store/KvsTransfer.h"

#include "core/Platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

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

Result copyTo(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return {Outcome::CopyFailed, sysreason::fromCode(ec)};
    // Compare sizes: a copy that came out short (disk full) is a failure, not a data set.
    const auto a = fs::file_size(from, ec);
    if (ec) return {Outcome::CopyFailed, sysreason::fromCode(ec)};
    const auto b = fs::file_size(to, ec);
    if (ec || a != b) return {Outcome::CopyFailed, ec ? sysreason::fromCode(ec) : std::string("size mismatch")};
    return {};
}

}  // namespace

Result checkDataDatabase(const fs::path& file) {
    if (!hasSqliteHeader(file)) return {Outcome::NotADataDatabase, "not an SQLite database"};
    try {
        Db db(file.string(), std::string(), OpenMode::ReadOnly);
        {
            auto st = db.prepare("PRAGMA quick_check");
            if (!st.step() || st.getText(0) != "ok") return {Outcome::NotADataDatabase, "damaged database"};
        }
        bool required[kRequiredTables.size()] = {};
        auto st = db.prepare("SELECT type, name FROM sqlite_master");
        while (st.step()) {
            const std::string type = st.getText(0);
            const std::string name = st.getText(1);
            if (textEquals(type, "trigger") || textEquals(type, "view"))
                return {Outcome::HasTriggersOrViews, "database holds a " + toLowerAscii(type)};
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
    fs::path tmp;
    Result copied = temporaryBeside(target, tmp);
    if (!copied.ok()) return copied;
    copied = copyTo(dataFile, tmp);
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
    fs::create_directories(dataFile.parent_path(), ec);
    fs::path tmp;
    std::string kept;
    Result result = temporaryBeside(dataFile, tmp);
    if (!result.ok()) return result;
    result = copyTo(source, tmp);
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
