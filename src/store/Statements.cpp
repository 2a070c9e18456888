/*
 * Computes the balance of an account at the start of a date, rebuilds imported statements into one
 * statement per value date, and hands out statement numbers. A balance is the earliest opening
 * balance plus or minus the movements between its date and the date asked. saldoQuery works that
 * out with SQL per call, while SaldoIndex loads both tables once and answers from memory by the
 * same rules, so a change to one has to be made in the other. The day rebuild takes its starting
 * balances from a SaldoIndex filled before its transaction begins, because it replaces the table
 * they come from.
 */
#include "store/Statements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <vector>
#include <unordered_map>

#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "store/DataSetWork.h"

namespace CAMTMT940 {

namespace {

// The signed amount of one Transactions row, as SQL: the detail amount on a detail row, the entry
// amount otherwise; positive for "CRDT", negative for anything else.
const char* const kSignedAmount =
    "(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt ELSE AmtDtlsAmt * -1 END) "
    "ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE Amt * -1 END) END)";

// LIKE pattern that matches every text beginning with the account (ESCAPE '\').
std::string prefixPattern(const std::string& account) {
    // "NL_1" becomes "NL\_1%", so the underscore matches only itself. An empty account gives "%",
    // which matches every account that is not NULL.
    std::string out;
    out.reserve(account.size() + 1);
    for (char c : account) {
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('%');
    return out;
}

// Balances are stored without a sign, and only an indicator starting with D makes them negative.
// An empty indicator counts as credit here, whereas kSignedAmount counts whatever is not "CRDT" as
// debit.
double signedOpening(double amount, const std::string& indicator) {
    return (!indicator.empty() && (indicator[0] == 'D' || indicator[0] == 'd')) ? -amount : amount;
}

// A column name cannot be bound, so it is pasted into the SQL; it may only be one of these two
// fixed names.
const char* dateColumn(bool useValDt) { return useValDt ? "ValDt" : "BookgDt"; }

}  // namespace

namespace {

// dGetSaldo, limited to the rows of one currency when currency is given.
double saldoQuery(const std::string& account, const std::string& statementNr, const std::string& date,
                  bool bAllStatements, bool useValDt, const std::filesystem::path& fDatabase,
                  const std::string* currency);

}  // namespace

double dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                 bool bAllStatements, bool useValDt, const std::filesystem::path& fDatabase) {
    return saldoQuery(account, statementNr, date, bAllStatements, useValDt, fDatabase, nullptr);
}

double dGetSaldoInCurrency(const std::string& account, const std::string& statementNr, const std::string& date,
                           bool bAllStatements, const std::string& currency, bool useValDt,
                           const std::filesystem::path& fDatabase) {
    return saldoQuery(account, statementNr, date, bAllStatements, useValDt, fDatabase, &currency);
}

namespace {

// Answers 0 when the file is missing or does not open; a statement that fails later throws DbError
// to the caller. The currency must come in trimmed and in capitals, because only the stored side
// is normalised before the comparison.
double saldoQuery(const std::string& account, const std::string& statementNr, const std::string& date,
                  bool bAllStatements, bool useValDt, const std::filesystem::path& fDatabase,
                  const std::string* currency) {
    std::error_code ec;
    if (!std::filesystem::exists(fDatabase, ec)) return 0;
    Db db;
    try {
        db = Db(fDatabase.string(), std::string(), OpenMode::ReadOnly);
    } catch (const DbError&) {
        return 0;
    }
    const std::string pattern = prefixPattern(account);

    // The opening-balance type is chosen per account: "PRCD" when the account has such rows.
    std::string type = "OPBD";
    // Goes into both balance queries below, and its parameter has to be bound at the matching
    // position in each.
    const std::string balanceCcy = currency ? " AND upper(trim(ifnull(Ccy, ''))) = ?" : "";
    {
        // Looks at all statements of the account, also when one statement is asked for. A
        // statement with only an OPBD row therefore finds no opening when another statement of the
        // account has PRCD.
        Statement st = db.prepare("SELECT COUNT(*) FROM Balansen WHERE Tp = 'PRCD' AND StmtIBAN LIKE ? ESCAPE '\\'" +
                                  balanceCcy);
        st.bind(1, pattern);
        if (currency) st.bind(2, *currency);
        if (st.step() && st.getInt64(0) != 0) type = "PRCD";
    }

    double opening = 0;
    std::string d0;
    {
        std::string sql = "SELECT Amt, CdtDbtInd, Dt FROM Balansen WHERE StmtIBAN LIKE ? ESCAPE '\\'";
        if (!bAllStatements) sql += " AND StmtElctrncSeqNb = ?";
        sql += balanceCcy + " AND Tp = ? ORDER BY Dt ASC, rowid ASC LIMIT 1";
        Statement st = db.prepare(sql);
        int p = 1;
        st.bind(p++, pattern);
        if (!bAllStatements) st.bind(p++, statementNr);
        if (currency) st.bind(p++, *currency);
        st.bind(p++, type);
        // Without an opening balance the answer is 0 and the movements are not added up.
        if (!st.step()) return 0;
        opening = signedOpening(st.getDouble(0), st.getText(1));
        d0 = st.getText(2);
    }
    if (d0.empty() || d0 == date) return opening;

    // Dates compare as text, which is their calendar order for YYYY-MM-DD. An opening of 100 on
    // 2024-01-10 asked for 2024-01-05 takes off the movements of the 5th up to and including the
    // 9th.
    const bool backwards = d0 > date;
    const std::string& from = backwards ? date : d0;
    const std::string& to = backwards ? d0 : date;
    const std::string column = dateColumn(useValDt);
    // Movements need the exact account, while the opening above also matches accounts that merely
    // begin with it.
    std::string sql = std::string("SELECT SUM(") + kSignedAmount + ") AS mutatie FROM Transactions WHERE StmtIBAN = ?";
    if (!bAllStatements) sql += " AND StmtElctrncSeqNb = ?";
    if (currency) sql += " AND upper(trim(ifnull(StmtCcy, ''))) = ?";
    // The start counts and the end does not, so an opening on the 1st asked for the 3rd adds the
    // movements of the 1st and 2nd. The movements of the asked date itself stay out.
    sql += " AND " + column + " >= ? AND " + column + " < ?";
    Statement st = db.prepare(sql);
    int p = 1;
    st.bind(p++, account);
    if (!bAllStatements) st.bind(p++, statementNr);
    if (currency) st.bind(p++, *currency);
    st.bind(p++, from);
    st.bind(p++, to);
    double movement = 0;
    // SUM over no rows is NULL, which leaves the movement at 0.
    if (st.step() && !st.isNull(0)) movement = st.getDouble(0);
    return backwards ? opening - movement : opening + movement;
}

}  // namespace

double dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                 bool bAllStatements) {
    // Takes the kind of date from the current setting and the file from the current data set at
    // each call.
    return dGetSaldo(account, statementNr, date, bAllStatements, DECLenFUNCT::bUSEvalDT.load(), dataDbPath());
}

// ---------------------------------------------------------------- SaldoIndex

namespace {

// Order of the opening-balance query: Dt ascending (NULL first, then by bytes), then rowid.
struct OpeningRow {
    // Kept apart from an empty date because NULL sorts before it in SQLite.
    bool dateNull = true;
    std::string date;
    std::int64_t rowid = 0;
    double amount = 0;  // signed
};

// The rowid decides between equal dates, so the choice does not depend on the order in which rows
// are read.
bool earlier(const OpeningRow& a, const OpeningRow& b) {
    if (a.dateNull != b.dateNull) return a.dateNull;
    if (a.date != b.date) return a.date < b.date;
    return a.rowid < b.rowid;
}

// An empty slot takes any row; after that only an earlier one replaces it.
void keepEarliest(std::optional<OpeningRow>& slot, const OpeningRow& row) {
    if (!slot || earlier(row, *slot)) slot = row;
}

// Movements of one account (or one statement of it) by date, with running totals:
// prefix[i] is the sum of the amounts of dates[0 .. i-1].
struct Series {
    std::vector<std::string> dates;
    // Starts with 0 and so holds one element more than dates, which lets range use the position
    // just past the last date.
    std::vector<long double> prefix{0};

    // Sum of the movements with from <= date < to.
    long double range(const std::string& from, const std::string& to) const {
        // Without this test a reversed range would give the sum with its sign turned.
        if (!(from < to)) return 0;
        // lower_bound on both ends includes from and excludes to. With +10, -4 and +7 on the 1st,
        // 2nd and 3rd, prefix is 0, 10, 6, 13, and the range from the 2nd to the 4th gives 13 - 10
        // = 3.
        auto lo = std::lower_bound(dates.begin(), dates.end(), from) - dates.begin();
        auto hi = std::lower_bound(dates.begin(), dates.end(), to) - dates.begin();
        return prefix[static_cast<std::size_t>(hi)] - prefix[static_cast<std::size_t>(lo)];
    }
};

using DaySums = std::map<std::string, long double>;

// The map hands out its dates in ascending order without duplicates, which the binary search in
// Series::range depends on.
Series toSeries(const DaySums& sums) {
    Series s;
    s.dates.reserve(sums.size());
    s.prefix.reserve(sums.size() + 1);
    long double running = 0;
    for (const auto& [date, amount] : sums) {
        s.dates.push_back(date);
        running += amount;
        s.prefix.push_back(running);
    }
    return s;
}

}  // namespace

struct SaldoIndex::Impl {
    // Holds the earliest opening over the whole account and the earliest one of each statement
    // number.
    struct Openings {
        std::optional<OpeningRow> all;
        std::unordered_map<std::string, std::optional<OpeningRow>> byStatement;
    };
    // The two balance types stay apart because the choice between them is made per question, over
    // all accounts that match it.
    struct AccountBalances {
        std::string account;
        bool hasPRCD = false;
        Openings prcd, opbd;
    };
    std::vector<AccountBalances> accounts;  // one per distinct stored StmtIBAN of Balansen

    struct AccountMovements {
        Series all;
        std::unordered_map<std::string, Series> byStatement;
    };
    std::unordered_map<std::string, AccountMovements> movements;  // exact StmtIBAN
    std::filesystem::path path;
    bool useValDt = false;
};

// Reads both tables completely and closes the file again, so later changes to them do not show in
// the index. A missing file or one that does not open leaves the index empty, and the balances
// taken from it are then 0; a failing statement throws.
SaldoIndex::SaldoIndex(const std::filesystem::path& fDatabase, bool useValDt) : impl_(std::make_unique<Impl>()) {
    impl_->path = fDatabase;
    impl_->useValDt = useValDt;
    std::error_code ec;
    if (!std::filesystem::exists(fDatabase, ec)) return;
    Db db;
    try {
        db = Db(fDatabase.string(), std::string(), OpenMode::ReadOnly);
    } catch (const DbError&) {
        return;
    }

    {
        // Maps an account to its place in the vector. Places stay valid when the vector grows,
        // references would not.
        std::unordered_map<std::string, std::size_t> position;
        Statement st = db.prepare(
            "SELECT rowid, StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb FROM Balansen "
            "WHERE StmtIBAN IS NOT NULL AND Tp IN ('PRCD', 'OPBD')");
        while (st.step()) {
            std::string account = st.getText(1);
            auto [it, added] = position.try_emplace(account, impl_->accounts.size());
            if (added) impl_->accounts.push_back({account, false, {}, {}});
            // Taken after the push_back above, which may move the elements.
            Impl::AccountBalances& entry = impl_->accounts[it->second];
            OpeningRow row;
            row.rowid = st.getInt64(0);
            row.amount = signedOpening(st.getDouble(3), st.getText(4));
            row.dateNull = st.isNull(5);
            row.date = st.getText(5);
            bool prcd = st.getText(2) == "PRCD";
            if (prcd) entry.hasPRCD = true;
            Impl::Openings& openings = prcd ? entry.prcd : entry.opbd;
            keepEarliest(openings.all, row);
            // A row without a statement number counts for the whole account only, just as "= ?" in
            // SQL never matches NULL.
            if (!st.isNull(6)) keepEarliest(openings.byStatement[st.getText(6)], row);
        }
    }
    {
        const std::string column = dateColumn(useValDt);
        // Per account, the first part sums by date over all statements and the second does so for
        // each statement number.
        std::unordered_map<std::string, std::pair<DaySums, std::unordered_map<std::string, DaySums>>> sums;
        // Rows without an account or date are skipped because the comparisons in saldoQuery do not
        // match NULL either.
        Statement st = db.prepare(std::string("SELECT StmtIBAN, StmtElctrncSeqNb, ") + column + ", " + kSignedAmount +
                                  " FROM Transactions WHERE StmtIBAN IS NOT NULL AND " + column + " IS NOT NULL");
        while (st.step()) {
            if (st.isNull(3)) continue;  // SUM leaves NULL amounts out
            long double amount = st.getDouble(3);
            auto& account = sums[st.getText(0)];
            std::string date = st.getText(2);
            if (!st.isNull(1)) account.second[st.getText(1)][date] += amount;
            // Has to come after the line for the statement, since the date is moved away here.
            account.first[std::move(date)] += amount;
        }
        for (auto& [account, pair] : sums) {
            Impl::AccountMovements& m = impl_->movements[account];
            m.all = toSeries(pair.first);
            for (auto& [statement, days] : pair.second) m.byStatement[statement] = toSeries(days);
        }
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
SaldoIndex::~SaldoIndex() = default;

double SaldoIndex::dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                             bool bAllStatements, const std::string& currency) const {
    if (currency.empty()) return dGetSaldo(account, statementNr, date, bAllStatements);
    // Only accounts of several currencies ask so: the literal queries, one per statement of them.
    try {
        // Opens the file and queries it at each call, so this answer follows the file as it is now
        // and not the loaded index.
        return dGetSaldoInCurrency(account, statementNr, date, bAllStatements, currency, impl_->useValDt, impl_->path);
    } catch (const DbError&) {
        // Turns a failing query into 0, so that a question with a currency does not throw DbError
        // where one answered from the index would not.
        return 0;
    }
}

// Goes through the accounts twice: first to see whether any match has a PRCD balance, then to pick
// the earliest opening of the chosen type. The comparison ignores case because LIKE in SQLite does
// so for ASCII letters.
double SaldoIndex::dGetSaldo(const std::string& account, const std::string& statementNr, const std::string& date,
                             bool bAllStatements) const {
    bool usePRCD = false;
    for (const auto& entry : impl_->accounts)
        if (entry.hasPRCD && startsWithNoCase(entry.account, account)) {
            usePRCD = true;
            break;
        }

    std::optional<OpeningRow> best;
    for (const auto& entry : impl_->accounts) {
        if (!startsWithNoCase(entry.account, account)) continue;
        const Impl::Openings& openings = usePRCD ? entry.prcd : entry.opbd;
        if (bAllStatements) {
            if (openings.all) keepEarliest(best, *openings.all);
        } else {
            auto it = openings.byStatement.find(statementNr);
            if (it != openings.byStatement.end() && it->second) keepEarliest(best, *it->second);
        }
    }
    if (!best) return 0;
    const double opening = best->amount;
    const std::string& d0 = best->date;
    if (d0.empty() || d0 == date) return opening;

    const bool backwards = d0 > date;
    const std::string& from = backwards ? date : d0;
    const std::string& to = backwards ? d0 : date;
    long double movement = 0;
    // An exact lookup, like "StmtIBAN = ?" in saldoQuery. An account without movements keeps its
    // opening balance.
    auto it = impl_->movements.find(account);
    if (it != impl_->movements.end()) {
        if (bAllStatements) {
            movement = it->second.all.range(from, to);
        } else {
            auto s = it->second.byStatement.find(statementNr);
            if (s != it->second.byStatement.end()) movement = s->second.range(from, to);
        }
    }
    return backwards ? static_cast<double>(opening - movement) : static_cast<double>(opening + movement);
}

// ---------------------------------------------------------------- day rebuild

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads the date at the start of a value date ("YYYY-MM-DD", optionally followed by a time) and
// answers it as "YYYY-MM-DD"; empty when it is no date.
std::string readDate(const std::string& text) {
    if (text.size() < 10) return {};
    // Once these places are known to be digits, the stoi calls below cannot throw.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[static_cast<std::size_t>(i)] < '0' || text[static_cast<std::size_t>(i)] > '9') return {};
    if (text[4] != '-' || text[7] != '-') return {};
    if (text.size() > 10 && text[10] != ' ' && text[10] != 'T') return {};
    int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return {};
    // February gets its extra day only in a leap year: 2024-02-29 passes and 2023-02-29 is
    // refused.
    int last = days[m - 1] + ((m == 2 && isLeap(y)) ? 1 : 0);
    if (d > last) return {};
    return text.substr(0, 10);
}

// The rebuild's refusals, in the interface language: one list text, a value date that is no date and
// any other failure.
constexpr const char* kDayRefusals =
    "Dagafschriften niet gemaakt: de valutadatum '%1' van rekening %2 is geen datum. Er is niets gewijzigd.\n"
    "Dagafschriften niet gemaakt: %1. Er is niets gewijzigd.";
// The values follow the order of the lines in kDayRefusals, so a new refusal needs its line at the
// same position.
enum DayRefusal { kNoValueDate, kFailed };

// Why the rebuild failed: a data set another program holds in our words, any other failure as the
// store tells it (a full disk is worded by the store itself).
std::string failureReason(const std::exception& e) {
    // The cast gives null for an exception that is no DbError, which then falls through to its own
    // text.
    if (const auto* db = dynamic_cast<const DbError*>(&e); db && db->locked())
        return tekst(TextId::AnotherProgramHoldsThe, "een ander programma houdt het bestand bezet");
    return e.what();
}

}  // namespace

// Answers an empty text when the rebuild succeeded or there was nothing to do, and otherwise the
// refusal to show the user.
std::string mUPDATE_StmtElctrncSeqNb(const std::filesystem::path& fDatabase) {
    std::error_code ec;
    if (!std::filesystem::exists(fDatabase, ec)) return {};
    Db db;
    try {
        db = Db(fDatabase.string());
    } catch (const DbError& e) {
        // A data set another program holds is told; one that is no database leaves nothing to do.
        if (e.locked()) return tekstRegel(TextId::TheDayStatementsWere, kFailed, kDayRefusals, {failureReason(e)});
        return {};
    }
    try {
        // Opening balances as imported, read once before anything changes.
        SaldoIndex saldo(fDatabase, DECLenFUNCT::bUSEvalDT.load());

        // Covers everything from making the new table to marking the work. The return on a bad
        // date and an exception both leave before the commit, and their message that nothing
        // changed rests on that.
        Transaction tx(db);
        db.exec("DROP TABLE IF EXISTS BalansenTIJD");
        db.exec(
            "CREATE TABLE BalansenTIJD (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, "
            "StmtId TEXT, StmtElctrncSeqNb TEXT, FileName TEXT)");
        // The movements per account, statement and value date, in statement order: a statement's
        // days run on from its own opening balance. Several statements on one day make one day
        // statement: its opening is that of its first statement, its closing that of its last.
        Statement days = db.prepare(
            "SELECT strftime('%j',ValDt) AS DAG, ValDt, StmtIBAN, StmtElctrncSeqNb, StmtCcy, "
            "SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt  ELSE 0 END) ELSE "
            "(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE 0 END)END) AS Bij, "
            "SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'DBIT' THEN AmtDtlsAmt ELSE 0 END) ELSE "
            "(CASE WHEN CdtDbtInd = 'DBIT' THEN Amt ELSE 0 END)END) AS Af "
            "FROM Transactions GROUP BY StmtIBAN, StmtElctrncSeqNb, ValDt "
            "ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), StmtElctrncSeqNb, ValDt ASC");
        // Prepared once and run twice for each day.
        Statement insert = db.prepare(
            "INSERT INTO BalansenTIJD (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)");

        struct Day {
            // Optional so that a NULL in Transactions is written back as NULL and not as an empty
            // text.
            std::optional<std::string> account, currency;
            std::string valueDate, dayNumber;
            double opening = 0, closing = 0;
        };
        std::vector<Day> order;  // in the order first met
        // Finds a day's place in order. The flag keeps a NULL account apart from an empty one.
        std::map<std::tuple<bool, std::string, std::string>, std::size_t> byKey;
        std::string currentAccount, currentStatement;
        double running = 0;
        while (days.step()) {
            const std::string account = days.getText(2);
            const std::string rawDate = days.getText(1);
            const std::string valueDate = readDate(rawDate);
            // One unreadable value date stops the whole rebuild, since its movements would belong
            // to no day.
            if (valueDate.empty() || days.isNull(0)) {
                return tekstRegel(TextId::TheDayStatementsWere, kNoValueDate, kDayRefusals, {rawDate, account});
            }
            const std::string statement = days.getText(3);
            if (account != currentAccount || statement != currentStatement) {
                currentAccount = account;
                currentStatement = statement;
                // A new account or statement starts from its own opening balance, brought to its
                // first value date. Within a statement each day goes on from the closing of the
                // day before.
                running = saldo.dGetSaldo(account, statement, valueDate, false);
            }
            const double opening = std::round(running * 100.0) / 100.0;
            // To the cent, as the imported balances are: the sums of REAL amounts carry a binary
            // remainder (145.419999999998 for 145.42) that would otherwise grow from day to day.
            const double closing = std::round((opening + days.getDouble(5) - days.getDouble(6)) * 100.0) / 100.0;
            // Set before the test for a known day, because the next day of this statement goes on
            // from here even when this row is merged.
            running = closing;
            const auto key = std::make_tuple(days.isNull(2), account, rawDate);
            if (auto it = byKey.find(key); it != byKey.end()) {
                // Only the closing changes. If statement 12 takes a day from 100.00 to 150.00 and
                // statement 13 takes it on to 130.00, the day opens at 100.00 and closes at
                // 130.00.
                order[it->second].closing = closing;  // a later statement of the same day
                continue;
            }
            Day day;
            if (!days.isNull(2)) day.account = account;
            if (!days.isNull(4)) day.currency = days.getText(4);
            day.valueDate = valueDate;
            day.dayNumber = days.getText(0);
            day.opening = opening;
            day.closing = closing;
            // The place is noted before the push_back, when size() is still the index the day will
            // get.
            byKey.emplace(key, order.size());
            order.push_back(std::move(day));
        }
        // Each day gives two rows, its opening as PRCD and its closing as CLBD. With PRCD present,
        // the balance lookups above take these openings.
        for (const Day& day : order) {
            for (int i = 0; i < 2; ++i) {
                const double balance = i == 0 ? day.opening : day.closing;
                insert.reset();
                if (day.account)
                    insert.bind(1, *day.account);
                else
                    insert.bind(1, nullptr);
                insert.bind(2, i == 0 ? "PRCD" : "CLBD");
                // Stored without a sign; the indicator below carries it, as signedOpening expects.
                // A balance of zero gets "DBIT", which makes no difference when it is read back.
                insert.bind(3, std::fabs(balance));
                if (day.currency)
                    insert.bind(4, *day.currency);
                else
                    insert.bind(4, nullptr);
                insert.bind(5, balance > 0 ? "CRDT" : "DBIT");
                insert.bind(6, day.valueDate);
                // The day number is the statement's number and its identification, so that every
                // day reads as a statement of its own ("Saldo details per afschrift" pairs the
                // balances of one account and StmtId).
                insert.bind(7, day.dayNumber);
                // The number is the day of the year in three digits: 2024-03-05 is 31 + 29 + 5 =
                // 65 and gives "065".
                insert.bind(8, day.dayNumber);
                insert.run();
            }
        }
        // The loop has read the query on Transactions to its end by now. SQLite refuses to drop a
        // table while a SELECT on the same connection is still running.
        db.exec("DROP TABLE Balansen");
        db.exec("ALTER TABLE BalansenTIJD RENAME TO Balansen");
        // Comes after the grouping above, which still needs the old statement numbers. It gives
        // the movements the same day numbers as the new balances, so a lookup per statement finds
        // both.
        db.exec("UPDATE Transactions SET StmtElctrncSeqNb = strftime('%j', ValDt)");
        DataSetWork::mark(db, DataSetWork::Work::StatementsPerDay);
        tx.commit();
        return {};
    } catch (const std::exception& e) {
        return tekstRegel(TextId::TheDayStatementsWere, kFailed, kDayRefusals, {failureReason(e)});
    }
}

// ---------------------------------------------------------------- statement number

std::string sAFSCHRNR(std::int64_t width) {
    bool ok = false;
    double value = parseDouble(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), &ok);
    // Text that is no number counts as 0. The limit lies below 2^53, up to which a double holds
    // whole numbers exactly, and keeps the cast within range.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 9e15) value = 0;
    const std::int64_t n = static_cast<std::int64_t>(std::trunc(value));
    if (textEquals(DECLenFUNCT::sGetALGEMEEN("AFSCHRNRTYPE"), "A"))
        DECLenFUNCT::SetALGEMEEN("AFSCHRNR", std::to_string(n + 1));

    std::string digits = std::to_string(n < 0 ? -n : n);
    const std::string mask = SEPAtoolsMOD::Repeat("0", width);
    // A number longer than width is not cut: 123 with width 2 stays "123". The sign comes on top
    // of the width, so -7 with width 3 gives "-007".
    if (digits.size() < mask.size()) digits.insert(0, mask.size() - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

}  // namespace CAMTMT940

namespace SEPAtoolsMOD {

// Doubles the text until at least half the length is there, then adds the rest from its beginning.
// For "ab" five times the target is 10: the text grows to 4 and 8 characters, and the first 2
// complete it. A count of zero or less gives an empty text.
std::string Repeat(const std::string& text, std::int64_t count) {
    if (count <= 0) return {};
    if (count == 1) return text;
    const std::size_t target = static_cast<std::size_t>(count) * text.size();
    std::string built = text;
    while (!built.empty() && built.size() < (target + 1) / 2) built += built;
    // The loop stops between half the target and the target itself, so the subtraction cannot go
    // below zero and the piece needed is never longer than what is built.
    built += built.substr(0, target - built.size());
    return built;
}

}  // namespace SEPAtoolsMOD
