// The analysis query hub: one fixed statement per mode, turned into a result table.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "analyses/Screening.h"
#include "analyses/ScratchBuffer.h"
#include "core/DbFunctions.h"
#include "core/Language.h"
#include "core/Globals.h"
#include "core/Text.h"
#include "store/PagedRows.h"

namespace Dunmere {

using namespace support;

namespace {

using FlagInfo = RiskFlag;

constexpr FlagInfo kFlags[] = {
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

std::string transactionListSelect() { return "SELECT rowid, " + transactionListColumns() + " FROM Transactions"; }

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

bool buildMode(std::int64_t mode, const SqlCondition& condition, const ModeInputs& inputs, ModeQuery& q) {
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
        case 8:
            // Formed in one pass by DSanalyse (sums per counterparty IBAN, IBANs with several names,
            // names with several IBANs, amounts by first digit); the statements they equal are
            // FastFormsTest's literal forms.
            return true;
        case 20: {
            const std::string& term = inputs.term;
            if (term.empty()) return false;
            // As the search-term scans look for it: each text folded where the term or the text is not
            // plain (the function is given to the connection before the statement runs).
            const std::string form = std::string(kSearchFormFunction) + "(";
            q.sql = transactionListSelect() + " WHERE (" +
                    searchTermCondition("Ustrd", "?1", "?2", form + "Ustrd)") + " OR " +
                    searchTermCondition("AddtlNtryInf", "?1", "?2", form + "AddtlNtryInf)") + ")" + mainFilterAsAnd();
            q.byBookingDate = true;
            q.params = {term, searchTermPattern(term)};
            q.types = "SDDRCSSSSS";
            q.rowTags = true;
            return true;
        }
        case 70:
        case 71:
            // Formed in one pass by DSanalyse (risk-score and per-flag summaries); the statements
            // they equal are FastFormsTest's literal forms.
            return true;
        case 72:
            q.sql = std::string(riskListColumns()) +
                    "Transactions.Details, Transactions.RefsEndToEndId, Transactions.RefsMndtId, "
                    "Transactions.FileName FROM Transactions INNER JOIN RisicoclassificatieKV "
                    "ON Transactions.rowid = RisicoclassificatieKV.trRowID "
                    "WHERE RisicoclassificatieKV.RiskScore = ? ORDER BY Transactions.BookgDt, Transactions.rowid";
            q.params = {inputs.riskScore};
            q.types = "DDCCRRRCCCCCCC";
            q.rowTags = true;
            return true;
        case 73: {
            // The flag column is spliced in: only one of the fixed flag names passes.
            const char* column = nullptr;
            for (const FlagInfo& f : kFlags)
                if (textEquals(inputs.flag, f.column)) column = f.column;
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

// Puts the rows of a transaction list in booking-date order as ORDER BY BookgDt, rowid would: rows
// without a date first, then by the bytes of the date; rows of one date keep their reading order
// (the rowid's). The distinct dates (a list holds few) are numbered on the way, and each row's number
// is kept in its date's list of pieces (PieceLists) as it is read; the dates' lists are then taken in
// date order, each piece going back to the system once its numbers are taken. (A sort by the
// database of a million wide rows costs it several times the reading itself.)
class BookingDateOrder {
public:
    // Reads each row's number (column 0) and booking date (column 2).
    void readRowids(Statement& st) {
        while (st.step()) {
            const std::uint32_t date = dateOf(st);
            const std::int64_t rowid = st.getInt64(0);
            std::memcpy(pieces_.extend(date, sizeof rowid), &rowid, sizeof rowid);
            ++rows_;
        }
    }

    // The rowids read by readRowids in date order.
    std::vector<std::int64_t> orderedRowids() {
        std::vector<std::int64_t> out;
        out.reserve(rows_);
        for (std::uint32_t date : dateRanks()) {
            pieces_.consume(date, [&](const char* at, const char* end) {
                for (; at + sizeof(std::int64_t) <= end; at += sizeof(std::int64_t)) {
                    std::int64_t rowid;
                    std::memcpy(&rowid, at, sizeof rowid);
                    out.push_back(rowid);
                }
            });
        }
        return out;
    }

private:
    // The date numbers in ORDER BY order (number 0, no date, first).
    std::vector<std::uint32_t> dateRanks() const {
        std::vector<std::uint32_t> byKey(dateKeys_.size());
        for (std::size_t i = 0; i < byKey.size(); ++i) byKey[i] = static_cast<std::uint32_t>(i);
        std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (a == 0 || b == 0) return a == 0 && b != 0;
            return dateKeys_[a] < dateKeys_[b];
        });
        return byKey;
    }

    // The number of the row's booking date (0: NULL). A "YYYY-MM-DD"-shaped text is found by its
    // digits; any other value by its bytes. Each distinct value keeps a key that sorts as ORDER BY
    // does: numbers (a column of text affinity holds none, but an older file might), texts, blobs.
    std::uint32_t dateOf(const Statement& st) {
        const int type = st.columnType(2);
        if (type == 5) return 0;
        const std::string_view date = st.textView(2);
        if (type == 3 && date.size() == 10 && date[4] == '-' && date[7] == '-') {
            std::uint32_t digits = 0;
            bool plain = true;
            for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
                const auto d = static_cast<unsigned char>(date[i] - '0');
                plain = plain && d <= 9;
                digits = digits * 10 + d;
            }
            if (plain) return plainDate(digits + 1, date);
        }
        key_.clear();
        if (type == 1 || type == 2) {
            const std::uint64_t bits = orderedBits(st.getDouble(2));
            key_ += '\x01';
            for (int shift = 56; shift >= 0; shift -= 8) key_ += static_cast<char>(bits >> shift);
        } else {
            key_ += type == 3 ? '\x02' : '\x03';
            key_.append(date);
        }
        auto [it, added] = otherDates_.try_emplace(key_, static_cast<std::uint32_t>(dateKeys_.size()));
        if (added) dateKeys_.push_back(key_);
        return it->second;
    }

    // A plain date by its eight digits (plus one, so no key is 0), in an open-addressing table.
    std::uint32_t plainDate(std::uint32_t digits, std::string_view date) {
        if ((plainCount_ + 1) * 2 > plainSlots_.size()) growPlain();
        const std::size_t mask = plainSlots_.size() - 1;
        for (std::size_t i = (digits * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = plainSlots_[i];
            if (slot == 0) {
                const auto number = static_cast<std::uint32_t>(dateKeys_.size());
                dateKeys_.push_back(std::string(1, '\x02').append(date));
                plainSlots_[i] = (static_cast<std::uint64_t>(digits) << 32) | number;
                ++plainCount_;
                return number;
            }
            if (static_cast<std::uint32_t>(slot >> 32) == digits) return static_cast<std::uint32_t>(slot);
        }
    }
    void growPlain() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, plainSlots_.size() * 2), 0);
        old.swap(plainSlots_);
        const std::size_t mask = plainSlots_.size() - 1;
        for (std::uint64_t slot : old) {
            if (slot == 0) continue;
            std::size_t i = (static_cast<std::uint32_t>(slot >> 32) * 0x9E3779B1u) & mask;
            while (plainSlots_[i] != 0) i = (i + 1) & mask;
            plainSlots_[i] = slot;
        }
    }

    PieceLists pieces_{true};  // by date number: the rowids of the rows of that date, in reading order
    std::size_t rows_ = 0;
    std::vector<std::string> dateKeys_ = {std::string()};  // by date number: the key that sorts it
    std::vector<std::uint64_t> plainSlots_;                // digits << 32 | date number; 0 is free
    std::size_t plainCount_ = 0;
    std::unordered_map<std::string, std::uint32_t> otherDates_;
    std::string key_;
};

}  // namespace

std::span<const RiskFlag> riskFlags() { return kFlags; }

std::string riskFlagExplanation(const RiskFlag& flag) {
    static const std::string fallback = [] {
        std::string all;
        for (const FlagInfo& f : kFlags) all += (all.empty() ? "" : "\n") + std::string(f.explanation);
        return all;
    }();
    for (std::size_t i = 0; i < std::size(kFlags); ++i)
        if (std::string_view(kFlags[i].column) == flag.column) return tekstRegel(TextId::ZScorePerTransaction, i, fallback);
    return flag.explanation;
}

const std::vector<std::string>& riskFlagColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out;
        for (const FlagInfo& f : kFlags) out.emplace_back(f.column);
        return out;
    }();
    return columns;
}

std::shared_ptr<Dataset> DSanalyse(std::int64_t mode, const SqlCondition& condition, const ModeInputs& inputs) {
    auto table = std::make_shared<Dataset>();
    auto db = openDataDb();
    if (!db) return table;
    ModeQuery q;
    if (!buildMode(mode, condition, inputs, q)) return table;
    try {
        // The risk table exists only once the risk classification has run.
        if (mode >= 70 && !db->tableExists("RisicoclassificatieKV")) return table;
        // The groupings by one column are formed without the database's sort (same rows and order).
        if (mode == 8) {
            amountsWithFirstDigit(*db, *table, std::to_string(inputs.digit));
            return table;
        }
        if (mode == 70) {
            riskScoreSummary(*db, *table);
            return table;
        }
        if (mode == 71) {
            riskFlagSummary(*db, *table, kFlags);
            return table;
        }
        if (mode == 2 || mode == 4 || mode == 5) {
            if (mode == 2)
                sumsPerCounterpartyIban(*db, *table);
            else if (mode == 4)
                ibanWithSeveralNames(*db, *table);
            else
                nameWithSeveralIbans(*db, *table);
            return table;
        }
        if (mode == 20) giveSearchFunctions(*db);
        if (q.byBookingDate) {
            // A transaction list keeps only its rows' numbers in date order; the window and the
            // exports read the cells by page through the source's own connection.
            auto source = std::make_shared<RowSource>(DECLenFUNCT::fappDATA / "data.sqlite", transactionListRow(),
                                                       transactionListRange());
            if (mode == 20) giveSearchFunctions(source->db());
            Statement st = source->db().prepare(q.sql);
            bindAll(st, q.params);
            std::vector<int> columns;
            for (int c = 0; c < source->columns(); ++c) {
                char letter = c < static_cast<int>(q.types.size()) ? q.types[static_cast<std::size_t>(c)] : 'S';
                table->AddHead(source->columnName(c), Dataset::typeFromLetter(letter));
                columns.push_back(c);
            }
            table->bRowtag = q.rowTags;
            BookingDateOrder order;
            order.readRowids(st);
            st = Statement();
            table->paged = std::make_shared<PagedRows>(std::move(source), std::move(columns));
            table->paged->assign(order.orderedRowids());
            table->updateRowcount();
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
