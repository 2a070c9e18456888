#include "convert/RepeatedStatements.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/Db.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Platform.h"

namespace fs = std::filesystem;

namespace importexport {
namespace {

constexpr std::size_t kChunk = 1 << 16;
// The 64-bit FNV-1a start value and multiplier, for the file digests and the entry digests.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// A 64-bit FNV-1a digest of the file's bytes; none when it cannot be read to its end.
std::optional<std::uint64_t> digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t h = kFnvOffset;
    std::string buffer(kChunk, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            h ^= static_cast<unsigned char>(buffer[i]);
            h *= kFnvPrime;
        }
    }
    if (in.bad()) return std::nullopt;
    return h;
}

std::optional<std::uintmax_t> regularSize(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    return size;
}

// File names that are a copy of an earlier file, each with the name of that earlier file; and the
// texts that say so.
std::map<std::string, std::string> identicalFiles(const std::vector<fs::path>& files, std::vector<std::string>& out) {
    std::map<std::string, std::string> copyOf;
    // Only files that share their size with another are read; of those only the ones that share
    // size and digest are compared byte for byte.
    std::map<std::uintmax_t, std::vector<std::size_t>> bySize;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (const auto size = regularSize(files[i])) bySize[*size].push_back(i);
    std::vector<std::optional<std::uint64_t>> digests(files.size());
    for (const auto& [size, group] : bySize)
        if (group.size() > 1)
            for (std::size_t i : group) digests[i] = digest(files[i]);

    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!digests[i]) continue;
        const std::string name = files[i].filename().string();
        for (std::size_t j = 0; j < i; ++j) {
            const std::string earlier = files[j].filename().string();
            if (digests[j] != digests[i] || copyOf.count(earlier) || !sameBytes(files[j], files[i])) continue;
            copyOf[name] = earlier;
            out.push_back(tekst(TextId::FileReadTwiceFile,
                                "Bestand dubbel ingelezen: bestand %1 is byte voor byte gelijk aan bestand %2 van deze "
                                "reeks; beide zijn opgeslagen, de transacties ervan staan dus twee keer in de dataset.",
                                {name, earlier}));
            break;
        }
    }
    return copyOf;
}

// The files in which copies of one statement were found, each with its number of copies, in the
// order they came.
using FileCopies = std::vector<std::pair<std::string, int>>;

void addCopies(FileCopies& files, const std::string& file, int n) {
    for (auto& [name, count] : files)
        if (name == file) {
            count += n;
            return;
        }
    files.emplace_back(file, n);
}

// The names of the files that hold copies, when these copies are to be told: a statement repeated
// only because its whole file was repeated is told as the repeated file.
std::optional<std::string> toldIn(const FileCopies& files, int count, const std::map<std::string, std::string>& copyOf) {
    if (count < 2) return std::nullopt;
    // Copies within files that are not themselves copies of another file of the batch.
    int original = 0;
    for (const auto& [file, n] : files)
        if (!copyOf.count(file)) original += n;
    if (original < 2 && files.size() > 1) return std::nullopt;
    std::string names;
    for (const auto& [file, n] : files) names += (names.empty() ? "" : ", ") + file;
    return names;
}

// One group of closing balances with the same account, statement number and date.
struct Group {
    std::string account, statement, date;
    FileCopies files;
    int count = 0;
};

void reportGroup(const Group& g, const std::map<std::string, std::string>& copyOf, std::vector<std::string>& out) {
    const auto names = toldIn(g.files, g.count, copyOf);
    if (!names) return;
    out.push_back(
        tekst(TextId::StatementReadMoreThan,
              "Afschrift meer dan eens ingelezen: afschrift %1 van rekening %2 met eindsaldo op %3 staat %4 "
              "keer in deze bestanden (%5); elk exemplaar is opgeslagen, de transacties ervan staan dus meer "
              "dan eens in de dataset.",
              {g.statement, g.account.empty() ? "-" : g.account, g.date, numbertext::shownCount(g.count), *names}));
}

void repeatedStatements(Db& db, const std::map<std::string, std::string>& copyOf, std::vector<std::string>& out) {
    Statement st = db.prepare(
        "SELECT COALESCE(StmtIBAN, ''), StmtId, Dt, COALESCE(FileName, '') FROM Balansen "
        "WHERE Tp = 'CLBD' AND COALESCE(StmtId, '') <> '' AND COALESCE(Dt, '') <> '' "
        "ORDER BY 1, 2, 3, rowid");
    Group g;
    while (st.step()) {
        std::string account = st.getText(0), statement = st.getText(1), date = st.getText(2), file = st.getText(3);
        if (g.count == 0 || account != g.account || statement != g.statement || date != g.date) {
            reportGroup(g, copyOf, out);
            g = Group{std::move(account), std::move(statement), std::move(date), {}, 0};
        }
        ++g.count;
        if (!g.files.empty() && g.files.back().first == file)
            ++g.files.back().second;
        else
            g.files.emplace_back(std::move(file), 1);
    }
    reportGroup(g, copyOf, out);
}

// ---- Statements without a closing balance ----------------------------------------------------
//
// An interim report (MT942, camt.052 without CLBD) or a notification (camt.054) has no closing
// balance to be counted by: such a statement is known by its account, number, sequence number and
// creation time, and by its entries. The rows of one statement stand together in rowid order, so one
// pass over Transactions in that order cuts them into runs of one statement of one file. A run whose
// entries are one block of entries given k times over holds k copies (the same report twice in a
// row in one file); runs of one statement with the same block of entries are copies of each other,
// in one file or in several. Runs of one number whose entries differ are different reports.

constexpr const char* kRunColumns =
    "COALESCE(StmtIBAN, ''), StmtId, COALESCE(StmtElctrncSeqNb, ''), COALESCE(StmtCreDtTm, ''), "
    "COALESCE(FileName, ''), NTRYcount, "
    // what makes an entry this entry: its booking date (also the run's first and last), amount, side,
    // references, texts and counterparty
    "BookgDt, NtryRef, Amt, CdtDbtInd, ValDt, AmtDtlsAmt, RefsAcctSvcrRef, RefsEndToEndId, AddtlNtryInf, Ustrd, "
    "PartyIBAN, PartyNm";
constexpr int kBookingColumn = 6;
constexpr int kFirstEntryColumn = 6;

struct StatementKey {
    std::string account, statement, sequence, created;
    bool operator==(const StatementKey&) const = default;
    auto operator<=>(const StatementKey&) const = default;
};

// Copies of one statement with one block of entries.
struct Copies {
    FileCopies files;
    int count = 0;
    std::string firstBooking, lastBooking;
};

class Runs {
public:
    Runs(const std::map<std::string, std::string>& copyOf, std::vector<std::string>& out) : copyOf_(copyOf), out_(out) {}

    void row(const Statement& st) {
        const std::string_view account = st.textView(0), statement = st.textView(1), sequence = st.textView(2),
                               created = st.textView(3), file = st.textView(4);
        if (!open_ || account != key_.account || statement != key_.statement || sequence != key_.sequence ||
            created != key_.created || file != file_) {
            close();
            key_ = {std::string(account), std::string(statement), std::string(sequence), std::string(created)};
            file_ = std::string(file);
            entries_.clear();
            first_.clear();
            last_.clear();
            open_ = true;
        }
        // The rows of one entry (its details) share its number.
        const bool numbered = !st.isNull(5);
        const std::int64_t entry = numbered ? st.getInt64(5) : 0;
        const std::uint64_t digest = rowDigest(st);
        if (numbered && inEntry_ && entry == entry_ && !entries_.empty())
            entries_.back() = mix(entries_.back(), digest);
        else
            entries_.push_back(digest);
        inEntry_ = numbered;
        entry_ = entry;
        const std::string_view booked = st.isNull(kBookingColumn) ? std::string_view() : st.textView(kBookingColumn);
        if (!booked.empty()) {
            if (first_.empty() || booked < first_) first_ = booked;
            if (last_.empty() || booked > last_) last_ = booked;
        }
    }

    // Tells every statement found more than once.
    void finish() {
        close();
        for (const auto& [key, byEntries] : copies_)
            for (const auto& [block, c] : byEntries) report(key, c);
    }

private:
    static std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= kFnvPrime;
        }
        return h;
    }

    static std::uint64_t rowDigest(const Statement& st) {
        std::uint64_t h = kFnvOffset;
        for (int c = kFirstEntryColumn; c < st.columnCount(); ++c) {
            const int type = st.columnType(c);
            std::uint64_t v = static_cast<std::uint64_t>(type);
            if (type == 1) {
                v ^= static_cast<std::uint64_t>(st.getInt64(c)) * 31;
            } else if (type == 2) {
                const double d = st.getDouble(c);
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                v ^= bits * 31;
            } else if (type != 5) {
                v ^= std::hash<std::string_view>{}(st.textView(c)) * 31;
            }
            h = (h ^ v) * kFnvPrime;
            h ^= h >> 29;
        }
        return h;
    }

    // The run's entries as a block repeated k times: the shortest such block.
    void close() {
        if (!open_) return;
        open_ = false;
        const std::size_t n = entries_.size();
        std::vector<std::size_t> border(n, 0);
        for (std::size_t i = 1; i < n; ++i) {
            std::size_t b = border[i - 1];
            while (b > 0 && entries_[i] != entries_[b]) b = border[b - 1];
            if (entries_[i] == entries_[b]) ++b;
            border[i] = b;
        }
        std::size_t period = n - (n ? border[n - 1] : 0);
        if (period == 0 || n % period != 0) period = n;
        std::uint64_t block = mix(kFnvOffset, period);
        for (std::size_t i = 0; i < period; ++i) block = mix(block, entries_[i]);
        Copies& c = copies_[key_][block];
        const int k = period ? static_cast<int>(n / period) : 1;
        c.count += k;
        addCopies(c.files, file_, k);
        if (c.firstBooking.empty()) {
            c.firstBooking = first_;
            c.lastBooking = last_;
        }
    }

    void report(const StatementKey& key, const Copies& c) {
        const auto names = toldIn(c.files, c.count, copyOf_);
        if (!names) return;
        const std::string account = key.account.empty() ? "-" : key.account;
        if (!key.created.empty())
            out_.push_back(tekst(TextId::StatementNoClosingBalance,
                                 "Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift %1 van rekening %2, "
                                 "aangemaakt op %3, staat %4 keer in deze bestanden (%5); elk exemplaar is opgeslagen, "
                                 "de transacties ervan staan dus meer dan eens in de dataset.",
                                 {key.statement, account, key.created, numbertext::shownCount(c.count), *names}));
        else
            out_.push_back(
                tekst(TextId::StatementNoClosingBalance_1362,
                      "Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift %1 van rekening %2 "
                      "met boekingen van %3 tot en met %4 staat %5 keer in deze bestanden (%6); elk "
                      "exemplaar is opgeslagen, de transacties ervan staan dus meer dan eens in de dataset.",
                      {key.statement, account, c.firstBooking.empty() ? "-" : c.firstBooking,
                       c.lastBooking.empty() ? "-" : c.lastBooking, numbertext::shownCount(c.count), *names}));
    }

    const std::map<std::string, std::string>& copyOf_;
    std::vector<std::string>& out_;
    std::map<StatementKey, std::map<std::uint64_t, Copies>> copies_;
    // The run being read.
    bool open_ = false;
    StatementKey key_;
    std::string file_, first_, last_;
    std::vector<std::uint64_t> entries_;
    bool inEntry_ = false;
    std::int64_t entry_ = 0;
};

// True when the per-file facts of the data set name only kinds whose every statement carries a
// closing balance (MT940 ":62F:", CODA record 8): a statement of those is told by its closing
// balance, and the pass over every row below is left out, which a large MT940 or CODA file would
// otherwise pay for. Without facts (no kind known) the pass is made.
bool everyStatementHasItsClosing(Db& db) {
    Statement st = db.prepare("SELECT info FROM Generiek WHERE veld GLOB 'FILE[0-9][0-9][0-9]*'");
    bool any = false;
    while (st.step()) {
        // "name|kind|rows": the name may hold a '|', the kind and the count do not.
        const std::string fact = st.getText(0);
        const std::size_t last = fact.rfind('|');
        if (last == std::string::npos || last == 0) return false;
        const std::size_t before = fact.rfind('|', last - 1);
        if (before == std::string::npos) return false;
        const std::string_view kind = std::string_view(fact).substr(before + 1, last - before - 1);
        if (kind != "MT940" && kind != "CODA") return false;
        any = true;
    }
    return any;
}

void repeatedWithoutClosing(Db& db, const std::map<std::string, std::string>& copyOf, std::vector<std::string>& out) {
    if (everyStatementHasItsClosing(db)) return;
    // A statement with a closing balance is told by it (above); a row without a statement number
    // belongs to no statement that could be taken for another.
    std::set<std::pair<std::string, std::string>> closed;
    {
        Statement st = db.prepare(
            "SELECT COALESCE(StmtIBAN, ''), StmtId FROM Balansen WHERE Tp = 'CLBD' AND StmtId IS NOT NULL");
        while (st.step()) closed.emplace(st.getText(0), st.getText(1));
    }
    // The one pass: the rowids of the statements without one, read by their account and number only
    // (asking SQLite to leave out the closed ones row by row costs several times this pass).
    std::vector<std::pair<std::int64_t, std::int64_t>> open;  // rowid ranges
    {
        Statement st = db.prepare(
            "SELECT rowid, COALESCE(StmtIBAN, ''), StmtId FROM Transactions WHERE COALESCE(StmtId, '') <> '' "
            "ORDER BY rowid");
        std::pair<std::string, std::string> key;
        bool any = false, isOpen = false;
        while (st.step()) {
            const std::int64_t rowid = st.getInt64(0);
            const std::string_view account = st.textView(1), statement = st.textView(2);
            if (!any || account != key.first || statement != key.second) {
                key = {std::string(account), std::string(statement)};
                any = true;
                isOpen = !closed.count(key);
                if (isOpen && (open.empty() || open.back().second != -1)) open.emplace_back(rowid, -1);
                if (!isOpen && !open.empty() && open.back().second == -1) open.back().second = rowid - 1;
            }
        }
        if (!open.empty() && open.back().second == -1) open.back().second = INT64_MAX;
    }
    Runs runs(copyOf, out);
    if (!open.empty()) {
        Statement st = db.prepare(std::string("SELECT ") + kRunColumns +
                                  " FROM Transactions WHERE rowid BETWEEN ? AND ? AND COALESCE(StmtId, '') <> '' "
                                  "ORDER BY rowid");
        for (const auto& [from, to] : open) {
            st.reset();
            st.bind(1, from).bind(2, to);
            while (st.step()) runs.row(st);
        }
    }
    runs.finish();
}

}  // namespace

bool sameBytes(const fs::path& a, const fs::path& b) {
    const auto sa = regularSize(a), sb = regularSize(b);
    if (!sa || !sb || *sa != *sb) return false;
    std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary);
    if (!ia || !ib) return false;
    std::string ba(kChunk, '\0'), bb(kChunk, '\0');
    while (ia && ib) {
        ia.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        ib.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (ia.gcount() != ib.gcount() || ia.bad() || ib.bad()) return false;
        if (ba.compare(0, static_cast<std::size_t>(ia.gcount()), bb, 0, static_cast<std::size_t>(ib.gcount())) != 0)
            return false;
    }
    return ia.eof() && ib.eof();
}

std::vector<std::string> repeatedInBatch(const fs::path& dataDb, const std::vector<fs::path>& filesRead) {
    std::vector<std::string> out;
    const std::map<std::string, std::string> copyOf = identicalFiles(filesRead, out);
    try {
        Db db(dataDb.string(), "", OpenMode::ReadOnly);
        repeatedStatements(db, copyOf, out);
        repeatedWithoutClosing(db, copyOf, out);
    } catch (const std::exception& e) {
        // The data database was just written by this batch; one that cannot be read here has
        // been reported by the step that failed.
        Platform::logUnexpectedError("repeatedInBatch", e.what());
    }
    return out;
}

}  // namespace importexport
