// The analysis query hub: one fixed statement per mode, turned into a result table.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "core/Globals.h"
#include "core/Text.h"

namespace Dunmere {

using namespace support;

namespace {

struct FlagInfo {
    const char* column;
    const char* explanation;
};

const FlagInfo kFlags[] = {
    {"flag_Z2", "Z-score per transaction type"},
    {"flag_Round", "Round amount"},
    {"flag_words", "Keywords"},
    {"flag_weekend", "Weekend"},
    {"flag_holiday", "Holiday"},
    {"flag_amnt", "Amount size"},
    {"flag_rare_party", "Rare counterparty"},
    {"flag_foreign_iban", "Foreign IBAN"},
    {"flag_currency", "Foreign currency / exchange rate"},
    {"flag_batch", "Batch payment"},
    {"flag_missing_party", "Missing counterparty"},
};

std::string transactionListSelect() {
    return std::string("SELECT rowid, StmtIBAN, BookgDt, ValDt, ") + kSignedAmount +
           " AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf FROM Transactions";
}

const char* riskListColumns() {
    return "SELECT Transactions.rowid, Transactions.BookgDt, Transactions.ValDt, Transactions.PartyNm, "
           "Transactions.PartyIBAN, "
           "CASE WHEN UPPER(Transactions.CdtDbtInd) IN ('D', 'DBIT') THEN ABS(COALESCE(Transactions.Amt, 0)) "
           "ELSE 0 END AS Debet, "
           "CASE WHEN UPPER(Transactions.CdtDbtInd) IN ('C', 'CRDT') THEN ABS(COALESCE(Transactions.Amt, 0)) "
           "ELSE 0 END AS Credit, "
           "CASE WHEN UPPER(Transactions.CdtDbtInd) IN ('D', 'DBIT') THEN ABS(COALESCE(Transactions.Amt, 0)) * -1 "
           "ELSE ABS(COALESCE(Transactions.Amt, 0)) END AS Saldo, "
           "Transactions.AddtlNtryInf, Transactions.Ustrd, ";
}

// The statement of a mode with its type letters and bound values; false for an unknown mode or an
// input that selects nothing (empty search term, unknown flag column).
struct ModeQuery {
    std::string sql;
    std::string types;
    bool rowTags = false;
    // The list is ordered by booking date here after reading, not by the database (a sort of a
    // million wide rows costs the database several times the reading itself).
    bool byBookingDate = false;
    std::vector<SqlValue> params;
};

bool buildMode(std::int64_t mode, const SqlCondition& condition, ModeQuery& q) {
    const std::string own = kOwnAmount;
    switch (mode) {
        case 1: {
            std::string filter = mainFilter();
            q.sql = transactionListSelect() + filter;
            if (!condition.empty()) {
                q.sql += filter.empty() ? " WHERE (" : " AND (";
                q.sql += condition.sql + ")";
                q.params = condition.params;
            }
            q.byBookingDate = true;
            q.types = "SDDRCSSSSS";
            q.rowTags = true;
            return true;
        }
        case 2:
        case 4:
        case 5:
            // Formed in one pass by DSanalyse (sums per counterparty IBAN, IBANs with several names,
            // names with several IBANs); the statements they equal are FastFormsTest's literal forms.
            return true;
        case 8:
            q.sql = "SELECT " + own + " AS amnt, COUNT(" + own +
                    ") AS LinesCount FROM Transactions "
                    "WHERE (substr(CAST(ABS(" +
                    own + " * 100) AS TEXT),1,1) = ?) " + mainFilterAsAnd() + " GROUP BY amnt ORDER BY LinesCount DESC";
            q.params = {std::to_string(CAMTMT940::getal)};
            q.types = "SI";
            return true;
        case 20: {
            const std::string& term = CAMTMT940::Zoekterm;
            if (term.empty()) return false;
            q.sql = transactionListSelect() +
                    " WHERE (Ustrd LIKE '%' || ? || '%' OR AddtlNtryInf LIKE '%' || ? || '%')" + mainFilterAsAnd();
            q.byBookingDate = true;
            q.params = {term, term};
            q.types = "SDDRCSSSSS";
            q.rowTags = true;
            return true;
        }
        case 70:
            q.sql =
                "SELECT COALESCE(RiskScore, 0) AS RiskScore, COUNT(*) AS LinesCount, "
                "SUM(ABS(COALESCE(Amt, 0))) AS TotalABSamnt FROM RisicoclassificatieKV "
                "GROUP BY COALESCE(RiskScore, 0) ORDER BY COALESCE(RiskScore, 0) DESC";
            q.types = "CIR";
            return true;
        case 71: {
            std::string members;
            for (const FlagInfo& f : kFlags) {
                if (!members.empty()) members += " UNION ALL ";
                members += std::string("SELECT '") + f.column + "' AS flag, '" + f.explanation +
                           "' AS Explanation, Amt FROM RisicoclassificatieKV WHERE " + f.column + " = 1";
            }
            q.sql =
                "SELECT flag, Explanation, COUNT(*) AS LinesCount, SUM(ABS(COALESCE(Amt, 0))) AS TotalABSamnt "
                "FROM (" +
                members + ") GROUP BY flag, Explanation ORDER BY LinesCount DESC, flag";
            q.types = "CSIR";
            return true;
        }
        case 72:
            q.sql = std::string(riskListColumns()) +
                    "Transactions.Details, Transactions.RefsEndToEndId, Transactions.RefsMndtId, "
                    "Transactions.FileName FROM Transactions INNER JOIN RisicoclassificatieKV "
                    "ON Transactions.rowid = RisicoclassificatieKV.trRowID "
                    "WHERE RisicoclassificatieKV.RiskScore = ? ORDER BY Transactions.BookgDt, Transactions.rowid";
            q.params = {CAMTMT940::iRiskScore};
            q.types = "DDCCRRRCCCCCCC";
            q.rowTags = true;
            return true;
        case 73: {
            // The flag column is spliced in: only one of the fixed flag names passes.
            const char* column = nullptr;
            for (const FlagInfo& f : kFlags)
                if (textEquals(CAMTMT940::sFlag, f.column)) column = f.column;
            if (!column) return false;
            q.sql = std::string(riskListColumns()) +
                    "Transactions.RefsEndToEndId, Transactions.RefsMndtId, Transactions.FileName, "
                    "RisicoclassificatieKV.RiskScore FROM Transactions INNER JOIN RisicoclassificatieKV "
                    "ON Transactions.rowid = RisicoclassificatieKV.trRowID "
                    "WHERE RisicoclassificatieKV." +
                    std::string(column) + " = 1 ORDER BY Transactions.BookgDt, Transactions.rowid";
            q.types = "DDCCRRRCCCCCCCC";
            q.rowTags = true;
            return true;
        }
        default: return false;
    }
}

// Reads the rows of a transaction list and puts them in booking-date order as ORDER BY BookgDt
// would: rows without a date first, then by the bytes of the date; rows of one date keep their
// reading order. A list holds few distinct dates, so each row goes, as it is read, to the bucket of
// its date; the buckets are then appended to the table in date order, each released as soon as it
// is copied, so the table reuses their memory. (A sort of the finished table would need a second
// table's worth of new memory and random reads over the first.)
class BookingDateBuckets {
public:
    // Reads the statement's rows: column 0 is the row tag, column 2 the booking date.
    void read(Statement& st, int columns) {
        std::string key;
        while (st.step()) {
            Bucket* bucket = &undated_;
            if (!st.isNull(2)) {
                const std::string_view date = st.textView(2);
                if (!last_ || date != lastDate_) {
                    key.assign(date);
                    auto [it, added] = byDate_.try_emplace(key, buckets_.size());
                    if (added) buckets_.emplace_back();
                    last_ = &buckets_[it->second];
                    lastDate_ = it->first;
                }
                bucket = last_;
            }
            for (int c = 0; c < columns; ++c) {
                const std::string_view cell = st.textView(c);
                bucket->bytes.append(cell.data(), cell.size());
                bucket->ends.push_back(static_cast<std::uint32_t>(bucket->bytes.size()));
            }
            ++rows_;
        }
    }

    // Appends the rows to the table in date order and releases the buckets.
    void moveInto(Dataset& table, int columns) {
        std::vector<std::pair<std::string_view, std::size_t>> order;
        order.reserve(byDate_.size());
        for (const auto& [date, index] : byDate_) order.emplace_back(date, index);
        std::sort(order.begin(), order.end());
        table.sRowtag.reserve(table.sRowtag.size() + rows_);
        table.sData.reserve(table.sData.size() + rows_ * static_cast<std::size_t>(columns - 1));
        drain(undated_, table, columns);
        for (const auto& entry : order) drain(buckets_[entry.second], table, columns);
        table.rowcount = static_cast<std::int64_t>(table.sRowtag.size());
    }

private:
    struct Bucket {
        std::string bytes;
        std::vector<std::uint32_t> ends;  // end offset of each cell, the row tag counted as a cell
    };

    static void drain(Bucket& bucket, Dataset& table, int columns) {
        std::uint32_t begin = 0;
        std::size_t cell = 0;
        for (std::uint32_t end : bucket.ends) {
            const std::string_view text(bucket.bytes.data() + begin, end - begin);
            if (cell % static_cast<std::size_t>(columns) == 0)
                table.sRowtag.emplace_back(text);
            else
                table.appendCell(text);
            begin = end;
            ++cell;
        }
        Bucket().bytes.swap(bucket.bytes);
        std::vector<std::uint32_t>().swap(bucket.ends);
    }

    Bucket undated_;
    std::deque<Bucket> buckets_;  // by first appearance; a deque keeps last_ valid as it grows
    std::unordered_map<std::string, std::size_t> byDate_;
    Bucket* last_ = nullptr;
    std::string_view lastDate_;
    std::size_t rows_ = 0;
};

}  // namespace

const std::vector<std::string>& riskFlagColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out;
        for (const FlagInfo& f : kFlags) out.emplace_back(f.column);
        return out;
    }();
    return columns;
}

std::shared_ptr<Dataset> DSanalyse(std::int64_t mode, const SqlCondition& condition) {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;
    ModeQuery q;
    if (!buildMode(mode, condition, q)) return table;
    try {
        // The risk table exists only once the risk classification has run.
        if (mode >= 70 && !db->tableExists("RisicoclassificatieKV")) return table;
        // The groupings by one column are formed without the database's sort (same rows and order).
        if (mode == 2 || mode == 4 || mode == 5) {
            if (mode == 2)
                sumsPerCounterpartyIban(*db, *table);
            else if (mode == 4)
                ibanWithSeveralNames(*db, *table);
            else
                nameWithSeveralIbans(*db, *table);
            return table;
        }
        Statement st = db->prepare(q.sql);
        bindAll(st, q.params);
        const int skip = q.rowTags ? 1 : 0;
        const int columns = st.columnCount();
        for (int i = 0; i + skip < columns; ++i) {
            char letter = i < static_cast<int>(q.types.size()) ? q.types[static_cast<std::size_t>(i)] : 'S';
            table->AddHead(st.columnName(i + skip), Dataset::typeFromLetter(letter));
        }
        table->bRowtag = q.rowTags;
        if (q.byBookingDate) {
            BookingDateBuckets buckets;
            buckets.read(st, columns);
            buckets.moveInto(*table, columns);
            return table;
        }
        std::int64_t rows = 0;
        while (st.step()) {
            if (skip) table->sRowtag.emplace_back(st.textView(0));
            for (int c = skip; c < columns; ++c) table->appendCell(st.textView(c));
            ++rows;
        }
        table->rowcount = rows;
    } catch (const std::exception& e) {
        logFailure("DSanalyse", e);
        return std::make_shared<Dataset>();
    }
    return table;
}

}  // namespace Dunmere
