#include "store/DataSetGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/Db.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/SystemReason.h"

namespace fs = std::filesystem;

namespace DataSetGuard {

namespace {

constexpr std::string_view kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// The reasons, one list text of the language table in the order of this enum.
enum Reason { kNotADatabase, kCutShort, kDamaged, kUnreadable, kForeign, kNotAFile };

std::string reason(Reason which, std::initializer_list<std::string_view> args = {}) {
    return tekstRegel(TextId::TheFileIsNot_1500, which,
                      "het bestand is geen SQLite-database\nhet bestand is afgebroken: het bevat %1 van zijn %2 "
                      "bytes\nhet bestand is beschadigd\nhet bestand kan niet worden gelezen: %1\nhet bestand is "
                      "van een andere gebruiker\nhet is geen bestand maar een map of iets anders",
                      args);
}

std::string bytes(std::uint64_t n) { return numbertext::shown(static_cast<double>(n), 0); }

std::uint32_t bigEndian(const unsigned char* p, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The verdict of the file's first 100 bytes (the SQLite header) against its size.
Verdict judgeHeader(int fd, std::uint64_t size) {
    unsigned char header[100] = {};
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Condition::Unreadable, reason(kUnreadable, {sysreason::fromErrno(errno)})};
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0)
        return {Condition::NotADatabase, reason(kNotADatabase)};
    const std::uint32_t rawPageSize = bigEndian(header + 16, 2);
    const std::uint64_t pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return {Condition::NotADatabase, reason(kNotADatabase)};
    // The page count of the header holds when the change counter matches its valid-for number.
    const std::uint64_t pages = bigEndian(header + 28, 4);
    const bool countHolds = pages > 0 && std::memcmp(header + 24, header + 92, 4) == 0;
    const std::uint64_t expected = countHolds ? pages * pageSize : (size + pageSize - 1) / pageSize * pageSize;
    if (size < expected) return {Condition::CutShort, reason(kCutShort, {bytes(size), bytes(expected)})};
    return {Condition::Usable, {}};
}

bool hasSideFile(const fs::path& file, std::string_view suffix) {
    struct stat st {};
    return ::lstat((file.string() + std::string(suffix)).c_str(), &st) == 0;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

Verdict inspect(const fs::path& dataFile) {
    struct stat st {};
    if (::stat(dataFile.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return {Condition::Unreadable, reason(kUnreadable, {sysreason::fromErrno(errno)})};
    }
    if (!S_ISREG(st.st_mode)) return {Condition::NotAFile, reason(kNotAFile)};
    if (st.st_uid != ::getuid()) return {Condition::Foreign, reason(kForeign)};
    if (st.st_size == 0) return {};
    const Fd file{::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return {Condition::Unreadable, reason(kUnreadable, {sysreason::fromErrno(errno)})};
    // With a journal beside it the file may be in the middle of a change that SQLite rolls back
    // when it opens it: only SQLite can judge it then.
    const bool journal = hasSideFile(dataFile, "-journal") || hasSideFile(dataFile, "-wal");
    if (!journal)
        if (Verdict header = judgeHeader(file.fd, static_cast<std::uint64_t>(st.st_size)); !header.usable())
            return header;
    try {
        Db db(dataFile.string(), std::string(), journal ? OpenMode::ReadWrite : OpenMode::ReadOnly);
        Statement schema = db.prepare("SELECT COUNT(*) FROM sqlite_master");
        schema.step();
    } catch (const DbError& e) {
        if (e.damaged()) return {Condition::Damaged, reason(kDamaged)};
        if (e.locked()) return {Condition::Usable, {}};
        return {Condition::Unreadable, reason(kUnreadable, {e.what()})};
    }
    return {Condition::Usable, {}};
}

std::string startMessage(const fs::path& dataFile, const Verdict& verdict) {
    if (verdict.usable()) return {};
    if (verdict.condition == Condition::Foreign)
        return tekst(TextId::TheDataSet1_1502,
                     "De dataset %1 is van een andere gebruiker. Korvalis vervangt hem nooit: verplaats hem voordat u "
                     "bankbestanden, een kopie of een geparkeerde dataset opent.",
                     {dataFile.string()});
    return tekst(TextId::TheDataSet1,
                 "De dataset %1 kan niet worden geopend: %2. Het bestand blijft bewaard: voordat een nieuwe dataset "
                 "zijn plaats inneemt, wordt het opzijgezet onder een naam met datum en tijd.",
                 {dataFile.string(), verdict.reason});
}

fs::path keptName(const fs::path& dataFile, std::time_t now) {
    std::tm local {};
    ::localtime_r(&now, &local);
    const std::string stamp = std::to_string(local.tm_year + 1900) + "-" + twoDigits(local.tm_mon + 1) + "-" +
                              twoDigits(local.tm_mday) + "-" + twoDigits(local.tm_hour) + twoDigits(local.tm_min) +
                              twoDigits(local.tm_sec);
    return dataFile.parent_path() /
           (dataFile.stem().string() + "-kept-" + stamp + dataFile.extension().string());
}

Clearance clearForReplacement(const fs::path& dataFile, std::time_t now) {
    const Verdict verdict = inspect(dataFile);
    if (verdict.usable()) return {};
    if (verdict.condition == Condition::Foreign)
        return {false, {},
                tekst(TextId::TheDataSet1_1504,
                      "De dataset %1 is van een andere gebruiker en wordt niet vervangen; er is niets gewijzigd.",
                      {dataFile.string()})};
    // A name not taken yet, with a counter after the first.
    const fs::path first = keptName(dataFile, now);
    fs::path kept = first;
    struct stat st {};
    for (int n = 2; ::lstat(kept.c_str(), &st) == 0 || hasSideFile(kept, "-journal"); ++n)
        kept = first.parent_path() / (first.stem().string() + "-" + std::to_string(n) + first.extension().string());
    if (::rename(dataFile.c_str(), kept.c_str()) != 0)
        return {false, {},
                tekst(TextId::TheDataSet1_1505,
                      "De dataset %1 kon niet worden geopend (%2) en ook niet opzij worden gezet (%3); hij wordt niet "
                      "vervangen en er is niets gewijzigd.",
                      {dataFile.string(), verdict.reason, sysreason::fromErrno(errno)})};
    // Its journal goes with it: it belongs to the kept file, never to the one that comes.
    for (std::string_view suffix : kSideSuffixes)
        if (hasSideFile(dataFile, suffix))
            ::rename((dataFile.string() + std::string(suffix)).c_str(), (kept.string() + std::string(suffix)).c_str());
    return {true, kept,
            tekst(TextId::TheDataSet1_1503, "De dataset %1 kon niet worden geopend (%2) en is bewaard als %3.",
                  {dataFile.string(), verdict.reason, kept.string()})};
}

}  // namespace DataSetGuard
