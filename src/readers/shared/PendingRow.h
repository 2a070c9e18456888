#pragma once
// Pieces shared by the CAMT, CODA, OFX and JSON readers: the pending row record with its insert,
// the batch counters a reader puts back when it drops a file, text clean-up, error-report blocks and
// the frame (connection, transaction, failure report) in which each of them reads one file.

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/Db.h"
#include "core/SqlNumber.h"
#include "readers/shared/RowCheck.h"
#include "store/DataDb.h"
#include "store/StoredRowFacts.h"

namespace pendingrow {

// Column numbers, checked at compile time against the tables' fixed column lists.
consteval int tx(std::string_view name) {
    for (std::size_t i = 0; i < CAMTMT940::kTransactionColumns.size(); ++i)
        if (CAMTMT940::kTransactionColumns[i] == name) return static_cast<int>(i);
    throw "unknown Transactions column";
}
consteval int bal(std::string_view name) {
    for (std::size_t i = 0; i < CAMTMT940::kBalansenColumns.size(); ++i)
        if (CAMTMT940::kBalansenColumns[i] == name) return static_cast<int>(i);
    throw "unknown Balansen column";
}

// A row of one table: one text value (or whole number) per column, or no value (the column is then
// written as NULL). Setting a column again replaces its value.
template <std::size_t N>
class RowRecord {
public:
    static_assert(N <= 64);
    RowRecord() = default;
    RowRecord(const RowRecord&) = default;
    RowRecord(RowRecord&&) = default;
    RowRecord& operator=(RowRecord&&) = default;
    // Copies only the texts that are not empty on either side: a column's text is empty unless its
    // filled bit is set (every setter keeps it so), whether it has no value, the empty text or a number.
    RowRecord& operator=(const RowRecord& other) {
        if (this == &other) return *this;
        for (std::uint64_t m = filled_ & ~other.filled_; m != 0; m &= m - 1) values_[std::countr_zero(m)].clear();
        for (std::uint64_t m = other.filled_; m != 0; m &= m - 1) {
            const int c = std::countr_zero(m);
            values_[c] = other.values_[c];
        }
        for (std::uint64_t m = other.numbers_; m != 0; m &= m - 1) {
            const int c = std::countr_zero(m);
            wholes_[c] = other.wholes_[c];
        }
        present_ = other.present_;
        numbers_ = other.numbers_;
        filled_ = other.filled_;
        return *this;
    }

    // The most called setter of the readers: the text's copy is kept inside it (flatten).
    [[gnu::flatten]] void set(int column, std::string_view value) {
        values_[column].assign(value.data(), value.size());
        present_ |= bit(column);
        numbers_ &= ~bit(column);
        filled_ = (filled_ & ~bit(column)) | (std::uint64_t{!value.empty()} << column);
    }
    // The same as set, taking the text over instead of copying it: `value` is left empty.
    void take(int column, std::string& value) {
        values_[column].swap(value);
        value.clear();
        present_ |= bit(column);
        numbers_ &= ~bit(column);
        filled_ = (filled_ & ~bit(column)) | (std::uint64_t{!values_[column].empty()} << column);
    }
    // A whole number (a counter), stored as a number.
    void setNumber(int column, std::int64_t value) {
        values_[column].clear();
        wholes_[column] = value;
        present_ |= bit(column);
        numbers_ |= bit(column);
        filled_ &= ~bit(column);
    }
    void unset(int column) {
        values_[column].clear();
        present_ &= ~bit(column);
        numbers_ &= ~bit(column);
        filled_ &= ~bit(column);
    }
    // setEmpty and unset for every column of a mask (bit c for column c) at once; only the texts that
    // are not empty need emptying.
    void setEmpty(std::uint64_t columns) {
        for (std::uint64_t m = columns & filled_; m != 0; m &= m - 1) values_[std::countr_zero(m)].clear();
        present_ |= columns;
        numbers_ &= ~columns;
        filled_ &= ~columns;
    }
    void unsetAll(std::uint64_t columns) {
        for (std::uint64_t m = columns & filled_; m != 0; m &= m - 1) values_[std::countr_zero(m)].clear();
        present_ &= ~columns;
        numbers_ &= ~columns;
        filled_ &= ~columns;
    }
    bool has(int column) const { return (present_ & bit(column)) != 0; }
    // The value, or the empty text when the column has none (or holds a number set by setNumber).
    const std::string& get(int column) const { return values_[column]; }
    bool isNumber(int column) const { return (numbers_ & bit(column)) != 0; }
    std::int64_t number(int column) const { return wholes_[column]; }
    // True when the column has no value or an empty one.
    bool blank(int column) const { return !has(column) || (!isNumber(column) && values_[column].empty()); }
    std::uint64_t presentMask() const { return present_; }
    std::uint64_t numberMask() const { return numbers_; }
    std::uint64_t filledMask() const { return filled_; }  // the columns with a text that is not empty
    void clear() {
        for (std::uint64_t m = filled_; m != 0; m &= m - 1) values_[std::countr_zero(m)].clear();
        present_ = 0;
        numbers_ = 0;
        filled_ = 0;
    }

private:
    static std::uint64_t bit(int column) { return std::uint64_t{1} << column; }
    std::array<std::string, N> values_{};
    std::array<std::int64_t, N> wholes_{};
    std::uint64_t present_ = 0;
    std::uint64_t numbers_ = 0;
    std::uint64_t filled_ = 0;
};

using TxRow = RowRecord<CAMTMT940::kTransactionColumns.size()>;
using BalRow = RowRecord<CAMTMT940::kBalansenColumns.size()>;

// Passes a Transactions row to the row check (readers/shared/RowCheck.h) as it is about to be stored:
// its booking date, amount (as its text), side, account and currency, in the statement named. Row is
// a row record or anything read as one (has, isNumber, get and number of a column).
template <class Row>
void checkRow(rowcheck::RowCheck& check, const Row& row, std::string_view statement, std::int64_t numberInStatement,
              rowcheck::Fields excused = 0) {
    const auto value = [&row](int column) -> std::optional<std::string_view> {
        if (!row.has(column) || row.isNumber(column)) return std::nullopt;
        return row.get(column);
    };
    rowcheck::Values v;
    v.bookingDate = value(tx("BookgDt"));
    v.amountText = value(tx("Amt"));
    v.side = value(tx("CdtDbtInd"));
    v.account = value(tx("StmtIBAN"));
    v.currency = value(tx("StmtCcy"));
    rowcheck::EntryName entry;
    entry.running = row.has(tx("NTRYcount")) ? row.number(tx("NTRYcount")) : 0;
    entry.number = numberInStatement;
    entry.reference = value(tx("NtryRef")).value_or(std::string_view());
    check.row(v, statement, entry, excused);
}

// Inserts row records into one table with a prepared INSERT over the columns the reader has
// written so far (a row with a column not written before prepares the statement once more over the
// wider set; a column left out and a column bound to NULL both store NULL). A text that a column
// of numeric affinity would turn into a number is bound as that number (numericColumns), counters
// set with setNumber as whole numbers. SQLite keeps a statement's parameters from one run to the
// next, so a column whose value is the one of the row before (NULL, the empty text, the statement's
// account, the booking date, ...: most columns of most rows) is not bound again; a text is bound
// from the writer's own copy of it, kept until the column's value changes. Failures throw DbError. A writer of
// Transactions rows given a row check passes every row it stores to it first (the statement named
// by its StmtId, the entry by the number its reader gives and the row's NtryRef).
//
// Rows of a file come in a few shapes (an entry with its details, one without, ...) that follow each
// other in any order, and a row of one shape would rebind every column the row before, of another
// shape, filled differently. So the writer keeps the same INSERT prepared several times (lanes) and
// stores each row with the lane whose row before had the same shape (the same columns without a
// value, with a number, with a text that is not empty), or else with the lane used longest ago: each
// lane then rebinds about what changes between rows of one shape. Every row is still stored by a
// statement of its own, when insert is called: the rows, their order, rowids and values are the same.
//
// The row is a RowRecord, or any row with the same reading members (presentMask, isNumber, number,
// get giving the text; filledMask, when it has one, the columns with a text that is not empty);
// the row check applies to RowRecords.
template <std::size_t N>
class RowWriter {
public:
    static constexpr std::size_t kLanes = 4;

    RowWriter(Db& db, std::string table, const std::array<std::string_view, N>& columns, std::uint64_t numericColumns,
              rowcheck::RowCheck* check = nullptr)
        : db_(db), table_(std::move(table)), columns_(columns), numeric_(numericColumns), check_(check) {}
    // Its statements' parameters point into the writer's own texts: it stays where it was made.
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // numberInStatement: the entry's number within its statement, as the row check names it.
    template <class Row>
    void insert(const Row& row, std::int64_t numberInStatement = 0) {
        if constexpr (N == CAMTMT940::kTransactionColumns.size() && std::is_same_v<Row, RowRecord<N>>)
            if (check_) checkRow(*check_, row, row.get(tx("StmtId")), numberInStatement);
        const std::uint64_t mask = row.presentMask();
        if (!prepared_ || (mask & ~mask_) != 0) {
            mask_ |= mask;
            prepared_ = true;
            int p = 0;
            for (std::uint64_t m = mask_; m != 0; m &= m - 1)
                parameter_[static_cast<std::size_t>(std::countr_zero(m))] = ++p;
            for (Lane& lane : lanes_) lane.statement = Statement();  // prepared anew at its next use
        }
        std::uint64_t filled = 0;
        if constexpr (requires { row.filledMask(); }) filled = row.filledMask();
        const std::uint64_t numbers = numberMask(row, mask);
        bool sameShape = false;
        Lane& lane = laneFor(mask, numbers, filled, sameShape);
        if (!lane.statement.valid()) {
            lane.statement = db_.prepare(sqlFor(mask_));
            lane.kind.fill(Kind::Null);  // a statement's parameters begin as NULL
            sameShape = false;
        }
        // A lane whose statement stored a row of the same shape last holds NULL for every column
        // without a value and the empty text for every column with it: only the numbers and the
        // texts that are not empty can differ (a row without filledMask tells no empty texts apart).
        constexpr bool knowsFilled = requires { row.filledMask(); };
        bindRow(lane, knowsFilled && sameShape ? (numbers | filled) : mask_, mask, row);
        last_ = &lane;
        lane.statement.run();
        lane.statement.reset();
    }

    // The number the text of a numeric column was bound as in the row stored last (as SQLite reads
    // it); none when that column held no text, or a text that is no number.
    std::optional<double> numberBound(int column) const {
        const auto c = static_cast<std::size_t>(column);
        return last_ && last_->kind[c] == Kind::Text ? last_->number[c] : std::nullopt;
    }

private:
    // What each column's parameter holds since it was last bound: NULL, a whole number (whole), or a
    // text (text: bound in place, or as the number a numeric column makes of it, number).
    enum class Kind : std::uint8_t { Null, Whole, Text };
    struct Lane {
        Statement statement;
        // The shape of the row it stored last: its columns with a value, with a number, with a text
        // that is not empty.
        std::uint64_t present = 0, numbers = 0, filled = 0;
        std::uint64_t used = 0;  // when it stored last (the writer's row count)
        std::array<Kind, N> kind{};
        std::array<std::int64_t, N> whole{};
        std::array<std::string, N> text{};
        std::array<std::optional<double>, N> number{};
    };

    template <class Row>
    static std::uint64_t numberMask(const Row& row, std::uint64_t present) {
        if constexpr (requires { row.numberMask(); }) {
            return row.numberMask() & present;
        } else {
            std::uint64_t numbers = 0;
            for (std::uint64_t m = present; m != 0; m &= m - 1)
                if (row.isNumber(std::countr_zero(m))) numbers |= m & (~m + 1);
            return numbers;
        }
    }

    // The lane whose row before had this shape (sameShape); else the one used longest ago, which
    // takes it.
    Lane& laneFor(std::uint64_t present, std::uint64_t numbers, std::uint64_t filled, bool& sameShape) {
        ++rows_;
        Lane* oldest = &lanes_[0];
        for (Lane& lane : lanes_) {
            if (lane.used != 0 && lane.present == present && lane.numbers == numbers && lane.filled == filled) {
                lane.used = rows_;
                sameShape = true;
                return lane;
            }
            if (lane.used < oldest->used) oldest = &lane;
        }
        oldest->present = present;
        oldest->numbers = numbers;
        oldest->filled = filled;
        oldest->used = rows_;
        return *oldest;
    }

    // Binds the row's values of the columns in `visit` (of the statement's columns, mask_) that
    // differ from what the lane's parameters hold.
    template <class Row>
    void bindRow(Lane& held, std::uint64_t visit, std::uint64_t mask, const Row& row) {
        Statement& st = held.statement;
        for (std::uint64_t m = visit; m != 0; m &= m - 1) {
            const int column = std::countr_zero(m);
            const std::uint64_t b = std::uint64_t{1} << column;
            const auto c = static_cast<std::size_t>(column);
            const int p = parameter_[c];
            if (!(mask & b)) {
                if (held.kind[c] != Kind::Null) st.bindNull(p);
                held.kind[c] = Kind::Null;
            } else if (row.isNumber(column)) {
                const std::int64_t whole = row.number(column);
                if (held.kind[c] != Kind::Whole || held.whole[c] != whole) st.bind(p, whole);
                held.kind[c] = Kind::Whole;
                held.whole[c] = whole;
            } else if (const std::string_view text = row.get(column);
                       held.kind[c] != Kind::Text || std::string_view(held.text[c]) != text) {
                // Bound from the lane's own copy, which stays as it is until the column's text changes.
                std::string& own = held.text[c];
                own.assign(text.data(), text.size());
                held.number[c] = (numeric_ & b) ? sqlNumberOfText(own) : std::nullopt;
                if (held.number[c])
                    st.bind(p, *held.number[c]);
                else
                    st.bindStatic(p, own);
                held.kind[c] = Kind::Text;
            }
        }
    }

    std::string sqlFor(std::uint64_t mask) const {
        if (mask == 0) return "INSERT INTO " + table_ + " DEFAULT VALUES";
        std::string names;
        std::string marks;
        for (std::size_t c = 0; c < N; ++c) {
            if (!(mask & (std::uint64_t{1} << c))) continue;
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += columns_[c];
            marks += "?";
        }
        return "INSERT INTO " + table_ + " (" + names + ") VALUES (" + marks + ")";
    }

    Db& db_;
    std::string table_;
    const std::array<std::string_view, N>& columns_;
    std::uint64_t numeric_;
    std::uint64_t mask_ = 0;
    std::array<int, N> parameter_{};  // each column's parameter in the statements over mask_
    bool prepared_ = false;
    std::uint64_t rows_ = 0;
    std::array<Lane, kLanes> lanes_{};
    const Lane* last_ = nullptr;
    rowcheck::RowCheck* check_;
};

using TxWriter = RowWriter<CAMTMT940::kTransactionColumns.size()>;
using BalWriter = RowWriter<CAMTMT940::kBalansenColumns.size()>;

// The columns of REAL or INTEGER affinity in the tables as created.
inline constexpr std::uint64_t kTransactionNumbers =
    (std::uint64_t{1} << tx("NTRYcount")) | (std::uint64_t{1} << tx("Amt")) | (std::uint64_t{1} << tx("AmtDtlsAmt")) |
    (std::uint64_t{1} << tx("InstdAmt")) | (std::uint64_t{1} << tx("XchgRate")) |
    (std::uint64_t{1} << tx("BtchNbOfTxs")) | (std::uint64_t{1} << tx("BtchTtlAmt"));
inline constexpr std::uint64_t kBalansenNumbers = std::uint64_t{1} << bal("Amt");

// check: the row check every row passes before it is stored; none for a reader that checks its
// rows where it hands them over (CAMT).
inline TxWriter transactionsWriter(Db& db, rowcheck::RowCheck* check) {
    return TxWriter(db, "Transactions", CAMTMT940::kTransactionColumns, kTransactionNumbers, check);
}
inline BalWriter balansenWriter(Db& db) {
    return BalWriter(db, "Balansen", CAMTMT940::kBalansenColumns, kBalansenNumbers);
}

// The batch counters and account list as a reader found them; put back when a file's rows are
// rolled back, so that the file counts for no rows and adds no accounts.
struct BatchMark {
    std::int64_t ntry = 0;
    std::int64_t detail = 0;
    std::vector<std::string> accounts;
    static BatchMark take();
    void restore() const;
};

// Appends the account to the batch's account list unless it is there already.
void addAccount(const std::string& account);

// Keeps TAB, LF, CR and the bytes 32 to 127; drops every other byte.
std::string cleanAscii(std::string_view text);

// One line of a fixed-layout text file as ASCII: a valid UTF-8 character becomes one character
// (letters with accents lose them, anything else becomes "?"); a byte that is no UTF-8 is read as
// Latin-1 the same way. Control characters other than TAB become blanks. So character positions of
// the line are kept.
std::string asciiLine(std::string_view line);

// True when the text is a date "YYYY-MM-DD" of the calendar (no 30 February, no month 13).
bool isCalendarDate(std::string_view date);

// An ISO date-time as XML writes it: "YYYY-MM-DDThh:mm:ss", an optional fraction (".5"), an optional
// zone ("Z", "+01:00"). Hours 00-23, minutes and seconds 00-59; "24:00:00" (with a fraction of
// zeros only) is the end of the day written, as XML Schema has it, so it stays on that day.
struct DateTime {
    std::string_view day;            // "YYYY-MM-DD", a day of the calendar
    std::int64_t second = 0;         // of the day, 0 to 86400 (the end of the day), the fraction left out
    std::string_view fraction;       // its digits, without the "."
    std::optional<int> zoneMinutes;  // east of UTC; none when no zone is written
};
std::optional<DateTime> readDateTime(std::string_view text);

// A plain decimal amount as a file format writes it: optional sign (when signAllowed), digits, at
// most one decimal mark ("." or, when commaAllowed, ","), more digits; nothing else, at most 18
// digits, a finite number. std::nullopt for anything else ("1,000.50", "1e308", "NaN", "").
std::optional<double> plainAmount(std::string_view text, bool signAllowed, bool commaAllowed);

// Appends a problem block to the error report and marks the run as having errors:
// "READ, BANKTYPE : <type>", "", "Bestandnaam / filename  : <name>", the lines, "", 78 hyphens.
void reportFileProblem(const std::filesystem::path& file, const std::vector<std::string>& lines);

extern const char* const kReportRule;  // 78 hyphens

// How a reader's work on one file ended: keep its rows (commit) or drop them (roll back and put
// the batch counters back). Lines, when there are any, are reported as a problem of the file once
// the transaction has ended.
struct FileOutcome {
    bool keep = true;
    std::vector<std::string> report;
    // The summaries of the rows stored, tallied as they were (store/StoredRowFacts.h), when the
    // table was empty before the file: published once they are committed.
    std::optional<StoredRowFacts::Tally> tally;
};

// The report of a file whose rows could not be stored (a full disk, a locked database): its
// transaction was rolled back, so nothing of it was kept and the open data set is unchanged. It
// ends with openDataUnchangedText, which a caller without an open data set (the command line)
// leaves out.
std::string nothingKeptText(const std::string& fileName, const std::string& reason);
std::string openDataUnchangedText();

// Raised by stopWhenCancelled inside a reader's loops: the user cancelled the run.
struct RunCancelled {};

// Ends the file being read when the user has cancelled the run (CAMTMT940::bStopRequested; one
// atomic load, cheap enough for every line or entry): raises RunCancelled, which the frame below
// takes as "keep nothing of this file, report nothing".
void stopWhenCancelled();

// The frame of one file's import: opens the data database (one that cannot be opened, because it
// is missing or locked, is reported), takes the batch mark, begins a transaction, runs body and
// commits or rolls back as it answers. A failure that body (or the commit) throws rolls back, puts
// the batch counters back and is reported as "<failureLabel> : <message>", one of the database
// (a row or the commit not stored) as nothingKeptText. A body ended by stopWhenCancelled rolls back
// and puts the counters back without a report: a file read half-way would only give warnings of
// what it lacks. Closes the connection and sets the done flag whatever happened; never throws.
void readFileInTransaction(const std::filesystem::path& file, const std::filesystem::path& database,
                           std::string_view failureLabel, const std::function<FileOutcome(Db&)>& body);

}  // namespace pendingrow
