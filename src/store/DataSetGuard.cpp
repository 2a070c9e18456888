#include "store/DataSetGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/Db.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/SystemReason.h"
#include "core/Text.h"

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

// The verdict of the file's first 100 bytes (the SQLite header) against its size, and the bytes the
// database holds by it.
Verdict judgeHeader(int fd, std::uint64_t size, std::uint64_t* databaseBytes = nullptr) {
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
    if (databaseBytes) *databaseBytes = expected;
    return {Condition::Usable, {}};
}

// What SQL of its own the file holds: one line of the language table per kind, in this order.
enum CodeKind {
    kTrigger,
    kView,
    kVirtualTable,
    kGenerated,
    kCheck,
    kDefault,
    kIndexExpression,
    kCollation,
    kRowNumberName,
    kWithoutRowNumbers
};

std::string codeReason(CodeKind which, const std::string& name) {
    return tekstRegel(TextId::TheFileHoldsA, which,
                      "het bestand bevat een eigen trigger (%1)\nhet bestand bevat een eigen view (%1)\nhet bestand "
                      "bevat een virtuele tabel (%1)\nhet bestand bevat een berekende kolom (%1)\nhet bestand bevat "
                      "een CHECK-regel in tabel %1\nhet bestand bevat een standaardwaarde die een expressie is "
                      "(%1)\nhet bestand bevat een index op een expressie (%1)\nhet bestand bevat een eigen "
                      "sorteervolgorde (%1)\nhet bestand bevat een kolom die het rijnummer van zijn tabel verbergt "
                      "(%1)\nhet bestand bevat een tabel zonder rijnummers (%1)",
                      {name});
}

bool wordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

// The words of an SQL text outside its literals, quoted names and comments, each handed to `seen`
// until it answers true (then true).
template <typename Seen>
bool anyWord(std::string_view sql, Seen seen) {
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t end = i + 1;
            // A doubled quote is one quote inside; "]" cannot be doubled.
            for (;;) {
                end = sql.find(close, end);
                if (end == std::string_view::npos) return false;
                if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
                    end += 2;
                    continue;
                }
                break;
            }
            i = end + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (wordChar(static_cast<unsigned char>(c))) {
            std::size_t end = i;
            while (end < sql.size() && wordChar(static_cast<unsigned char>(sql[end]))) ++end;
            if (seen(sql.substr(i, end - i))) return true;
            i = end;
        } else {
            ++i;
        }
    }
    return false;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A DEFAULT that is a value as written (PRAGMA table_info's dflt_value): NULL, TRUE, FALSE, the
// current date or time, a number with or without its sign, a text or blob literal.
bool literalDefault(std::string_view v) {
    if (v.empty()) return true;
    for (const char* word : {"NULL", "TRUE", "FALSE", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"})
        if (sameWord(v, word)) return true;
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        // One literal: every inner quote doubled.
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            if (v[i] != '\'') continue;
            if (i + 2 < v.size() && v[i + 1] == '\'') {
                ++i;
                continue;
            }
            return false;
        }
        return true;
    }
    if (v.size() >= 3 && (v[0] == 'x' || v[0] == 'X') && v[1] == '\'' && v.back() == '\'') {
        for (std::size_t i = 2; i + 1 < v.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return false;
        return true;
    }
    std::size_t i = v[0] == '+' || v[0] == '-' ? 1 : 0;
    if (i == v.size()) return false;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == 'x' || c == 'X' || c == '+' ||
              c == '-' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool hasSideFile(const fs::path& file, std::string_view suffix) {
    struct stat st {};
    return ::lstat((file.string() + std::string(suffix)).c_str(), &st) == 0;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string foreignCodeInTable(const std::string& table, const std::string& definition) {
    bool check = false, generated = false, collation = false;
    anyWord(definition, [&](std::string_view word) {
        // CHECK begins a constraint; GENERATED ALWAYS AS, or AS alone, a generated column; COLLATE a
        // column's own collation (one the program does not have makes every comparison on the column
        // fail, a built-in one changes what compares equal). None of them can be a name unquoted, and
        // no other part of a table's definition holds them.
        if (sameWord(word, "CHECK")) check = true;
        if (sameWord(word, "GENERATED") || sameWord(word, "AS")) generated = true;
        if (sameWord(word, "COLLATE")) collation = true;
        return check || generated;
    });
    if (generated) return codeReason(kGenerated, table);
    if (check) return codeReason(kCheck, table);
    if (collation) return codeReason(kCollation, table);
    return {};
}

std::string foreignCode(Db& db) {
    struct Entry {
        std::string type, name, table, sql;
        bool hasSql;
    };
    std::vector<Entry> entries;
    {
        Statement st = db.prepare("SELECT type, name, tbl_name, sql, sql IS NOT NULL FROM main.sqlite_master");
        while (st.step())
            entries.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3), st.getInt64(4) != 0});
    }
    for (const Entry& e : entries) {
        if (textEquals(e.type, "trigger")) return codeReason(kTrigger, e.name);
        if (textEquals(e.type, "view")) return codeReason(kView, e.name);
    }
    // The program finds its rows by their row numbers (rowid): a table without them, or a column under
    // one of the row number's names (which then reads that column instead), makes every such look-up
    // fail or find other rows.
    std::vector<std::string> withoutRowNumbers;
    {
        Statement list = db.prepare("PRAGMA main.table_list");
        while (list.step())
            if (textEquals(list.textView(2), "table") && list.getInt64(4) != 0) withoutRowNumbers.push_back(list.getText(1));
    }
    for (const Entry& e : entries) {
        if (!textEquals(e.type, "table")) continue;
        for (const std::string& table : withoutRowNumbers)
            if (table == e.name) return codeReason(kWithoutRowNumbers, e.name);
        bool isVirtual = false;
        int words = 0;
        anyWord(e.sql, [&](std::string_view word) {
            isVirtual = ++words == 2 && sameWord(word, "VIRTUAL");
            return words >= 2;
        });
        if (isVirtual) return codeReason(kVirtualTable, e.name);
        if (std::string code = foreignCodeInTable(e.name, e.sql); !code.empty()) return code;
        // The columns as SQLite read them: generated ones are hidden (2, 3), a DEFAULT is as written.
        Statement columns = db.prepare("PRAGMA main.table_xinfo(" + quoteIdentifier(e.name) + ")");
        while (columns.step()) {
            const std::string column = e.name + "." + columns.getText(1);
            if (columns.getInt64(6) >= 2) return codeReason(kGenerated, column);
            for (std::string_view rowNumber : {"rowid", "oid", "_rowid_"})
                if (sameWord(columns.textView(1), rowNumber)) return codeReason(kRowNumberName, column);
            if (!columns.isNull(4) && !literalDefault(trimmedView(columns.textView(4)))) return codeReason(kDefault, column);
        }
    }
    for (const Entry& e : entries) {
        // An index SQLite makes for a UNIQUE or PRIMARY KEY constraint has no text of its own.
        if (!textEquals(e.type, "index") || !e.hasSql) continue;
        Statement list = db.prepare("PRAGMA main.index_list(" + quoteIdentifier(e.table) + ")");
        while (list.step())
            if (list.getText(1) == e.name && list.getInt64(4) != 0) return codeReason(kIndexExpression, e.name);
        Statement keys = db.prepare("PRAGMA main.index_xinfo(" + quoteIdentifier(e.name) + ")");
        while (keys.step()) {
            if (keys.getInt64(5) == 0) continue;
            if (keys.getInt64(1) == -2) return codeReason(kIndexExpression, e.name);
            // A key in a collation of its own: every write of the table needs that collation.
            if (!textEquals(keys.textView(4), "BINARY")) return codeReason(kCollation, e.name);
        }
    }
    return {};
}

Verdict judgeSize(const fs::path& file, std::uint64_t& databaseBytes) {
    databaseBytes = 0;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {Condition::Unreadable, reason(kUnreadable, {sysreason::fromErrno(errno)})};
    if (!S_ISREG(st.st_mode)) return {Condition::NotAFile, reason(kNotAFile)};
    const Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) return {Condition::Unreadable, reason(kUnreadable, {sysreason::fromErrno(errno)})};
    return judgeHeader(in.fd, static_cast<std::uint64_t>(st.st_size), &databaseBytes);
}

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
        if (std::string code = foreignCode(db); !code.empty()) return {Condition::OwnCode, std::move(code)};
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

std::string checkAtStart(const fs::path& dataFile, std::time_t now) {
    const Verdict verdict = inspect(dataFile);
    if (verdict.condition != Condition::OwnCode) return startMessage(dataFile, verdict);
    const Clearance cleared = clearForReplacement(dataFile, now);
    if (!cleared.mayReplace) return cleared.message;
    return tekst(TextId::TheDataSet1_2001,
                 "De dataset %1 bevat SQL-code die niet van Korvalis is: %2. Korvalis voert die nooit uit en opent de "
                 "dataset niet; hij is ongewijzigd bewaard als %3.",
                 {dataFile.string(), verdict.reason, cleared.keptAs.string()});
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
