#pragma once
// Helpers shared by the analyses of the analysis module (not for use outside src/analyses).

#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/SqlNumber.h"

namespace Dunmere::support {

// The own amount of a Transactions row and its signed form ("CRDT" positive, anything else negative).
inline constexpr const char* kOwnAmount = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
inline constexpr const char* kSignedAmount =
    "((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END))";

// The cells of a transaction list (StmtIBAN, BookgDt, ValDt, Amount, StmtCcy, Ustrd, RmtInfRef,
// PartyNm, PartyIBAN, AddtlNtryInf); the statement that reads them for one row by its rowid, as a list
// read by page is shown or exported; and the same cells of the rows of a run of rowids (the rowid
// first), for a page whose rows lie close together.
std::string transactionListColumns();
std::string transactionListRow();
std::string transactionListRange();

// Opens DECLenFUNCT::fappDATA / "data.sqlite" read-only; nothing when it is missing or unreadable.
std::optional<Db> openDataDb();

// Writes "Databasefout in <routine>: <message>" (DbError) or "Onverwachte fout in ..." to the debug log,
// and keeps a failure of the data set itself for takeDataSetFailure.
void logFailure(const char* routine, const std::exception& error);
// Keeps a failure of the data set itself (DbError::fileFailed) for takeDataSetFailure.
void noteFailure(const std::exception& error);

// The main filter: " WHERE ..." or empty; and the same with its first "WHERE" turned into "AND".
std::string mainFilter();
std::string mainFilterAsAnd();

// Binds the values to the placeholders from the first index on; answers the next free index.
int bindAll(Statement& statement, const std::vector<SqlValue>& values, int first = 1);

// A number as an unsigned key that sorts as the numbers do (-0 the same as 0).
inline std::uint64_t orderedBits(double value) {
    if (value == 0) value = 0;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits >> 63) ? ~bits : bits | 0x8000000000000000ULL;
}

// Room for the text of any number as the analyses print it.
inline constexpr std::size_t kNumberTextSize = 48;

// A column's value as a result cell holds it when a drill-down finds its rows again by that value:
// the database's own text, except for a real whose text (fifteen significant digits) reads back as
// another number, such as an amount times an exchange rate (10.10 * 1.1 is 11.110000000000001, its
// text 11.11): that one gets the shortest text that reads back as the very same number.
std::string exactCellText(const Statement& statement, int column);

// A value of SQLite's SUM aggregate, added up the way the database does it (integers exact until a
// real or text value makes it approximate; from then on a compensated sum, Kahan-Babuska-Neumaier,
// of the running sum and its rounding errors), so a sum made here prints like the database's own.
struct SqlSum {
    std::int64_t count = 0;
    std::int64_t integerSum = 0;
    double realSum = 0.0;
    double realError = 0.0;
    bool approximate = false;
    bool overflow = false;
    // Adds column c of the current row of the statement (a Statement or a row of a RowsAhead).
    template <class Row>
    void add(const Row& row, int column) {
        const int type = row.columnType(column);
        if (type == 5) return;  // NULL
        if (type == 1)
            addInteger(row.getInt64(column));
        else
            addReal(row.getDouble(column));
    }
    // Adds an integer value, or a value SUM takes as a real (a real, or a text or blob read as one).
    void addInteger(std::int64_t value) {
        ++count;
        if (!approximate) {
            std::int64_t next = 0;
            if (!__builtin_add_overflow(integerSum, value, &next)) {
                integerSum = next;
                return;
            }
            overflow = true;
            startApproximate();
        }
        stepInteger(value);
    }
    void addReal(double value) {
        ++count;
        if (!approximate) startApproximate();
        overflow = false;
        step(value);
    }
    // The sum as the database gives it when approximate.
    double real() const { return std::isfinite(realError) ? realSum + realError : realSum; }
    // The database's text of the result: "" for no value, digits for an integer sum, the real form
    // otherwise.
    std::string text() const;
    // The same text written into the buffer, without allocating; the view points into the buffer.
    std::string_view text(char (&buffer)[kNumberTextSize]) const;

private:
    // Integers beyond 2^52 go in two parts, so that no bit of them is lost to the rounding.
    static constexpr std::int64_t kExactLimit = 4503599627370496LL;
    void startApproximate() {
        approximate = true;
        if (integerSum <= -kExactLimit || integerSum >= kExactLimit) {
            const std::int64_t small = integerSum % 16384;
            realSum = static_cast<double>(integerSum - small);
            realError = static_cast<double>(small);
        } else {
            realSum = static_cast<double>(integerSum);
            realError = 0.0;
        }
    }
    void stepInteger(std::int64_t value) {
        if (value <= -kExactLimit || value >= kExactLimit) {
            const std::int64_t small = value % 16384;
            step(static_cast<double>(value - small));
            step(static_cast<double>(small));
        } else {
            step(static_cast<double>(value));
        }
    }
    // One step of the compensated sum, each operation rounded to a double on its own.
    void step(double value) { addToCompensatedSum(realSum, realError, value); }
};

// The text SQLite gives a real number (15 significant digits, always a decimal point: "150.0").
std::string sqliteRealText(double value);
// The same written into the buffer; answers its length.
std::size_t sqliteRealText(double value, char (&buffer)[kNumberTextSize]);

// The year, month and day of a "YYYY-MM-DD" text (its first ten characters) that is a day of the
// calendar; nothing otherwise.
struct IsoDate {
    std::int64_t year, month, day;
};
std::optional<IsoDate> isoDate(std::string_view text);

// Days since 1970-01-01 of a "YYYY-MM-DD" text (its first ten characters); nothing when not a date.
std::optional<std::int64_t> daysFromIsoDate(std::string_view text);

// An amount as a list shows it, made point-decimal without grouping: "1.234,50" and "1,234.50" give
// "1234.50", "0,05" gives "0.05"; a text without "," stays as it is.
std::string pointDecimal(const std::string& amount);

// Fast forms of the grouping analyses (GroupedModes.cpp), under the main filter; each fills the
// table with the headings, rows and order of its mode's statement.
void ibanWithSeveralNames(Db& db, Dataset& table);     // DSanalyse mode 4
void nameWithSeveralIbans(Db& db, Dataset& table);     // DSanalyse mode 5
void sumsPerCounterpartyIban(Db& db, Dataset& table);  // DSanalyse mode 2
// The risk summaries (DSanalyse modes 70 and 71) over RisicoclassificatieKV: count and sum of the
// absolute amounts per risk score, and per flag column (name, explanation) whose value is 1.
void riskScoreSummary(Db& db, Dataset& table);
void riskFlagSummary(Db& db, Dataset& table, std::span<const RiskFlag> flags);
// DSanalyse mode 8: the own amounts whose amount * 100 begins with the digit, and how often each
// occurs, under the main filter.
void amountsWithFirstDigit(Db& db, Dataset& table, const std::string& digit);
// The values of "SELECT PartyIBAN FROM Transactions ... GROUP BY PartyIBAN" for which keep holds, as
// texts, each handed to the visitor in that order (NULL as an empty text). keep is asked for the
// value of every row, on a thread of the reading's own: it must depend on the value alone. expect,
// when given, is told first how many values come and about how many bytes they hold together (the
// caller's table sized once).
void forDistinctCounterpartyIbans(Db& db, bool (*keep)(std::string_view),
                                  const std::function<void(std::string_view)>& visit,
                                  const std::function<void(std::size_t, std::size_t)>& expect = {});

}  // namespace Dunmere::support
