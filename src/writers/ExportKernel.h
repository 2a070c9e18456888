#pragma once
// The export kernel: what every statement writer (CAMT.053, MT940, CODA, OFX, XHTML, XLSX) shares.
// A writer adds only its own format on top of it.
//
// Text (all pure, any thread)
//   escapeXMLdata(s)      the five XML specials, LF and CR as entities, character 26 removed
//   escapeMarkup(s)       only "&", "<" and ">" as entities (OFX values, payment files)
//   cleanText(s)          invalid UTF-8 repaired (MakeValidUTF8 of PaymentText.h), characters XML
//                         1.0 forbids removed
//   xmlData(s, maxChars)  cleanText, cut to maxChars characters, escapeXMLdata: a value from the
//                         data as element content that the schema's length limit accepts
//   Repeat(s, n), sTabs(n), cutChars(s, n), removeFirst(s, what), zeroPad(n, width)
// Numbers
//   formatAmount(v, sign) two decimals, "." whatever the locale, no grouping, half away from zero
//                         decided on the shortest decimal form of v (so 1.005 gives 1.01); with
//                         sign false the magnitude is written
// Dates
//   leadingDate(s)        the leading "YYYY-MM-DD" of s when it is a real day, else empty (stored
//                         dates may carry a time after it)
//   sMinusOnedayDATA, sGetMT940date
// Clock
//   creationInstant()     the local time, taken once per run; tests fix it with setClock()
// Output
//   OutputFile            buffered lines ending in CR LF; a regular target is written as a
//                         temporary file beside it and renamed over it only by commit(), so a
//                         failed or cancelled run never leaves half a file under the chosen name
//                         and never destroys the file that was there. Failures throw WriteFailure.
// Run frame
//   ExportRun::execute    opens data.sqlite read-only and the target, runs the writer's body,
//                         publishes the status (begin: "TRAN", total, current 0; entry(): current
//                         + 1 and the cancel check), and ends every run with the done flag: on a
//                         failure of any kind with one eight-row block in the error report.
// Rows
//   StatementReader       the main query in statement order (account, statement number as an
//                         integer, date column, rowid for ties) under the main filter, sorted once
//                         as a temporary list of row ids and read by two cursors over that list:
//                         the look-ahead cursor runs one statement ahead and hands over its totals
//                         (net movement, credit and debit counts and sums, first and last date)
//                         before the main cursor returns the same rows one by one. No query per
//                         statement, no statement kept in memory, only the sort keys sorted.
//                         Rows without a date or without a writable amount (none read, or too
//                         large) are left out and reported, each by its date, entry number and
//                         reference, so no writer writes a made-up 0.00.
// Balances
//   closingBalance(opening, totals)  the closing balance a statement file states: the opening
//                         moved by the entries written, or, when entries of the statement were left
//                         out, the closing balance the data set holds for it (the bank's), so the
//                         file shows the gap instead of a figure the bank never stated;
//                         closingDate(totals) its date. StatementReader::balanceFromClosing does the
//                         same for a running balance. BalanceNotes tells a balance written with
//                         fewer decimals than its decimal value has (balanceDecimalText).
//
// A writer:
//
//   void WriteXYZ(std::int64_t profile) {
//       exportkernel::ExportRun run(kindcode::kMt940);
//       run.execute([&](exportkernel::ExportRun& r) {
//           exportkernel::StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT);
//           r.begin(rows.totalRows());
//           exportkernel::OutputFile& out = r.output();
//           while (rows.nextStatement()) {
//               const exportkernel::StatementTotals& t = rows.totals();
//               double opening = r.saldo().dGetSaldo(t.iban, t.number, t.firstDate, false, t.currencyKey);
//               double closing = exportkernel::closingBalance(opening, t);
//               ...
//               while (rows.nextRow()) {
//                   r.entry();
//                   out.line(3, "..." + exportkernel::xmlData(rows.text(exportkernel::col("PartyNm")), 140));
//               }
//           }
//       });
//   }
//
// Row values: the signed amount of a row is AmtDtlsAmt when Details is "true" and Amt otherwise;
// it is a debit when CdtDbtInd is "DBIT" (a negative stored amount turns the direction round), so
// entries, balances and summaries of one statement always agree.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <string_view>

#include "core/Db.h"
#include "core/KindCodes.h"
#include "core/TextToolkit.h"
#include "store/DataDb.h"

namespace CAMTMT940 {
class SaldoIndex;
}

namespace exportkernel {

// ---------------------------------------------------------------- text

std::string escapeXMLdata(std::string_view s);
std::string escapeMarkup(std::string_view s);
std::string cleanText(std::string_view s);
std::string xmlData(std::string_view s, std::size_t maxChars);
std::string Repeat(std::string_view s, std::int64_t count);
std::string sTabs(std::int64_t count);
// The first n characters (UTF-8 code points) of a valid UTF-8 text; never cuts inside a character.
std::string cutChars(std::string_view s, std::size_t n);
// The last n characters of a valid UTF-8 text (the whole text when it is shorter).
std::string lastChars(std::string_view s, std::size_t n);
// The characters of a UTF-8 text (core/TextToolkit.h).
using texttool::charCount;
// s without the first occurrence of what.
std::string removeFirst(std::string_view s, std::string_view what);
// The number in decimal digits, filled with leading zeros to width digits (all digits when longer).
std::string zeroPad(std::int64_t n, int width);

// Identifiers as ISO 20022 schemas accept them.
// Whether a text is an IBAN in form: two capitals, two digits, then letters and digits, 5 to 34 in all.
bool isIbanForm(std::string_view s);
// The account with its blanks removed when that is an IBAN in form (it is then written as IBAN);
// empty for anything else (written under Othr/Id).
std::string compactIban(std::string_view raw);
// The BIC as the schemas accept it (blanks trimmed, upper case), or empty when it cannot be one.
std::string validBic(std::string_view raw);

// ---------------------------------------------------------------- numbers

// Throws FormatFailure for a value that is not finite (no file holds "inf" or a made-up 0.00).
std::string formatAmount(double value, bool withSign);
// Whether an amount can be written: finite, and at most 15 digits with its two decimals (below
// 10^13). The statement reader leaves out rows whose amount cannot.
bool amountFits(double value);
// The largest magnitude amountFits accepts is below this (rounding to cents included).
inline constexpr const char* kAmountLimitSql = "9999999999999.995";

// ---------------------------------------------------------------- dates

std::string leadingDate(std::string_view s);
// The day before a date (its leading "YYYY-MM-DD"); a text that is no date comes back unchanged.
std::string sMinusOnedayDATA(const std::string& date);
// "YYYY-MM-DD" -> "YYMMDD"; a text that is no date comes back unchanged.
std::string sGetMT940date(const std::string& date);
// The date a file gives back for a "YYYY-MM-DD" it writes with the year's last two digits (MT940,
// CODA): our readers, as the banks' programs do, read such a year as 20YY, so a year outside
// 2000-2099 comes back in another century. A text that is no date comes back unchanged.
std::string twoDigitYearReadBack(const std::string& date);

// ---------------------------------------------------------------- clock

struct CreationInstant {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;  // local time minus UTC at that instant (summer time included)
};
// "+01:00", "-05:30", "+00:00": the instant's offset from UTC as ISO 8601 writes it.
std::string utcOffsetText(const CreationInstant& t);
// The local date and time now, or what the clock set by setClock answers.
CreationInstant creationInstant();
// Replaces the clock (tests); an empty function restores the real one.
void setClock(std::function<CreationInstant()> clock);

// ---------------------------------------------------------------- output

// A failure to create, write or close the target: the error number and message. The failure's
// report explains it to the user (failureExplanation): made with the file the system refused, code
// is the system's error number (errno) for that file and the report says in words what happened to
// it; made as Explained, the message is itself that explanation (in the interface language).
class WriteFailure : public std::runtime_error {
public:
    struct Explained {};
    WriteFailure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    WriteFailure(int systemError, const std::string& message, std::filesystem::path file)
        : std::runtime_error(message), code_(systemError), file_(std::move(file)) {}
    WriteFailure(Explained, int code, const std::string& explanation)
        : std::runtime_error(explanation), code_(code), explained_(true) {}
    int code() const { return code_; }
    // The file the system refused; empty when the failure is not the system's refusal of a file.
    const std::filesystem::path& file() const { return file_; }
    // Whether the message is the explanation for the user.
    bool explained() const { return explained_; }

private:
    int code_;
    std::filesystem::path file_;
    bool explained_ = false;
};

class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // depth TABs, the text and CR LF.
    void line(int depth, std::string_view text);
    // depth TABs, "<tag>", the value as given (already escaped), "</tag>" and CR LF.
    void element(int depth, std::string_view tag, std::string_view value);
    void write(std::string_view text);
    // Writes what is buffered, closes the file and puts it in place of the target.
    void commit();
    // Drops what was written: the temporary file is removed, the target stays as it was.
    void discard() noexcept;

private:
    void flush();
    int fd_ = -1;
    bool direct_ = false;  // writing to the target itself (a device or pipe)
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string buffer_;
};

// ---------------------------------------------------------------- rows

// Column number of a Transactions column in the main cursor's rows, checked at compile time.
consteval int col(std::string_view name) {
    for (std::size_t i = 0; i < CAMTMT940::kTransactionColumns.size(); ++i)
        if (CAMTMT940::kTransactionColumns[i] == name) return static_cast<int>(i) + 1;
    throw "unknown Transactions column";
}

// The user cancelled the run (CAMTMT940class::requestStop); the run ends without output or report.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// The main query holds no rows (nothing imported, or a main filter that lets nothing through): a
// statement file needs at least one statement, so the run ends with a report and no file.
class NoRows : public std::runtime_error {
public:
    NoRows() : std::runtime_error("geen transacties") {}
};

struct StatementTotals {
    std::string iban, number;  // of the statement's first row, as stored
    std::string file;          // FileName of the statement's first row (the file it was read from)
    // The statement's currency: the first valid code (three letters A-Z, upper-cased) among the
    // StmtCcy of its rows, else the currency of its balances in Balansen (same account and
    // statement number, then same account); empty when none is known.
    std::string currency;
    std::string msgId, stmtId;           // MsgId and StmtId of the statement's first row
    // For an account whose rows are in several currencies, the currency of this statement's rows
    // (StmtCcy trimmed, in capitals; its statements are grouped by account, currency and number);
    // empty for an account of one currency. Ask its balances with it (SaldoIndex::dGetSaldo).
    std::string currencyKey;
    std::int64_t rows = 0;
    std::int64_t creditCount = 0, debitCount = 0;
    double creditSum = 0, debitSum = 0;  // sums of magnitudes
    double net = 0;                      // credits positive
    std::string firstDate, lastDate;     // "YYYY-MM-DD" of the date column of the first and last row
    // Entries of the statement that the export leaves out (no date, an amount not read or too large
    // for a file), under the same main filter.
    std::int64_t leftOut = 0;
    // When entries were left out: the statement's closing balance as the data set holds it (the
    // bank's, Balansen "CLBD" of the same account and statement number, the latest by date; one per
    // account: of the statement of its last row), signed, and its date ("YYYY-MM-DD", or empty).
    // Only a balance with an amount a file can hold, a credit or debit side, and the statement's
    // currency (or none), of a statement the main filter takes whole.
    std::optional<double> heldClosing;
    std::string heldClosingDate;
};

// The closing balance a statement file states: opening + t.net, or t.heldClosing where the export
// left entries of the statement out and the data set holds its closing balance. A file that writes
// the bank's closing balance beside the entries it has shows the gap the left-out entries make to any
// reader that checks it; a computed one would hide it.
double closingBalance(double opening, const StatementTotals& t);
// The date of that balance: the held balance's own date where it is written, else t.lastDate.
std::string closingDate(const StatementTotals& t);

// A row's date in the export: with useValDt its value date, else its booking date; a row whose
// date of that kind is no date takes the other one. Rows with neither date, rows whose amount the
// reader could not read (stored empty, or as a text that is no number: never written as 0.00) and
// rows whose amount cannot be written (amountFits) are left out of every export and reported in the
// error report (warning rows: the run goes on). A row that is dated by its value date in booking-date mode is
// reported too.
class StatementReader {
public:
    // filterSql: the main filter as " WHERE ..." or empty. useValDt: order and date by ValDt.
    // byAccount: one statement per account (ordered by account and date), not per imported statement.
    StatementReader(Db& db, const std::string& filterSql, bool useValDt, bool byAccount = false);
    ~StatementReader();

    // The writer keeps every digit of an amount (a workbook's number cells): no row is told for
    // decimals its file cannot take. Every other writer writes two decimals: a row whose amount has
    // more, or more than its currency takes (JPY none), is told with what was written for it.
    void keepsEveryDecimal() { checkDecimals_ = false; }

    // The rows the export writes (those left out not counted).
    std::int64_t totalRows();
    // The counts and sums of all rows the export writes (rows, credit and debit counts and sums, net;
    // no account, number or dates), by the same rules as each statement's.
    StatementTotals writtenTotals();
    // The number of statements nextStatement will hand over.
    std::int64_t statementCount();
    // Moves to the next statement; false when there is none.
    bool nextStatement();
    const StatementTotals& totals() const { return totals_; }
    // Moves to the next row of the current statement; false after its last row.
    bool nextRow();

    // The current row of the main cursor.
    std::string text(int column) const { return main_.getText(column); }
    double number(int column) const { return main_.getDouble(column); }
    // Whether the column holds a number (an amount a reader could not read is stored empty or as text).
    bool isNumber(int column) const {
        const int type = main_.columnType(column);
        return type == 1 || type == 2;
    }
    std::int64_t rowid() const { return main_.getInt64(0); }
    // Magnitude and direction of the row's signed amount.
    double amount() const;
    bool debit() const;
    // Leading "YYYY-MM-DD" of BookgDt. When BookgDt is no date: in booking-date mode the value
    // date (the row is dated by it), in value-date mode empty (a writer leaves the booking date out
    // where its format allows, and otherwise writes the value date).
    std::string bookingDate() const;
    // Leading "YYYY-MM-DD" of ValDt, or the booking date when ValDt is no date.
    std::string valueDate() const;
    // The row's date in the export (see above); never empty.
    std::string rowDate() const;
    // How a warning names the current row (entryName): its date, entry number and reference.
    std::string entryOfRow() const;
    // A running balance after the current row, in a statement with entries left out whose closing
    // balance the data set holds (StatementTotals::heldClosing): that balance moved back by the
    // entries written after this row, when the row stands after every entry left out (by date and
    // row id, the export's order; an entry left out without a date stands nowhere); nothing
    // otherwise, and then the opening moved by the entries written so far is the balance known.
    std::optional<double> balanceFromClosing() const;

private:
    // Where the entries a statement leaves out stand: their count and the last of them in the
    // export's order (its date key and row id), or none when one of them has no date.
    struct LeftOut {
        std::int64_t count = 0;
        bool placed = true;
        std::string lastKey;
        std::int64_t lastRowid = 0;
    };
    struct Held {
        double amount = 0;
        std::string date, currency;
    };
    bool stepAhead();
    void checkDecimals();
    void reportLeftOut(const std::string& condition, const std::string& dateKey);
    void readHeldClosings();
    std::string groupCurrency(const std::string& iban, const std::string& number) const;
    static std::pair<std::string, std::string> groupKey(const std::string& iban, const std::string& number,
                                                        const std::string& currencyKey);
    Db& db_;
    std::string filter_;
    std::unique_ptr<Transaction> read_;
    Statement main_;
    Statement ahead_;
    bool aheadOnRow_ = false;
    bool aheadDone_ = false;
    bool useValDt_;
    bool byAccount_;
    std::int64_t remaining_ = 0;
    std::int64_t substituted_ = 0;  // rows dated by their value date in booking-date mode, reported
    bool checkDecimals_ = true;
    std::int64_t roundedRows_ = 0;  // rows told for their decimals
    StatementTotals totals_;
    // The entries left out by statement (account and statement number; number empty by account),
    // the closing balances held for the statements that leave entries out, and for the current
    // statement its entries left out and how much the rows handed over so far moved it.
    std::map<std::pair<std::string, std::string>, LeftOut> leftOut_;
    std::map<std::pair<std::string, std::string>, Held> held_;
    const LeftOut* current_ = nullptr;
    double moved_ = 0;
    // Currencies of Balansen by account and statement number, and by account alone.
    std::map<std::pair<std::string, std::string>, std::string> balanceCcy_;
    std::map<std::string, std::string> accountCcy_;
    // The accounts whose rows are in several currencies, and the SQL of a row's currency key.
    std::set<std::string> multiCurrency_;
    std::string currencyKeySql_ = "''";
};

// How a warning names one entry: its date, its entry number and its reference (the first of
// `references` that is neither empty nor "NOTPROVIDED"), those it has, in the interface language
// ("datum 2024-05-03, post 4, referentie X"); with neither number nor reference its row in the data
// set, where given.
std::string entryName(const std::string& date, const std::string& entryNumber,
                      std::initializer_list<std::string> references, std::int64_t row = 0);
// Reports a row that an export leaves out for its amount: read false for an amount the reader could
// not read (stored empty), true for one no file can hold (`amount` as stored); `entry` names it
// (entryName). A warning row.
void reportAmountLeftOut(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& entry, const std::string& amount, bool read);
// A number the data set holds, as reportAmountLeftOut takes it: with two decimals ("1234567890123456.75"),
// beyond 21 digits in exponent form ("1e+300"), so that no digit of the stored value is dropped;
// "Inf", "-Inf" or "NaN" for a value that is not finite.
std::string storedNumberText(double value);

// The decimals an amount of the currency takes: 0 for a currency without minor unit (ISO 4217:
// JPY, KRW, ISK, ...), 2 for every other (what the statement formats write).
int currencyDecimals(std::string_view currency);
// The number of decimals of the shortest decimal form of a finite value (1234.567 has 3).
int decimalsOf(double value);
// Tells an amount written with fewer decimals than it has (or with more than its currency takes):
// the file, account, statement, the entry (entryName), the amount as stored and as written, both in
// the interface language's numbers. A warning row.
void reportRoundedAmount(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& entry, const std::string& currency, double stored,
                         const std::string& written);

// Tells the dates a file writes in a form that reads back as another day (a two-digit year, a
// value date without its year): the date, what the file holds and the date it reads back as, in the
// interface language; the first ones of a run one by one (warning rows), the rest counted by
// finish(). Each call tells only a date whose read-back differs.
class DateNotes {
public:
    enum class Kind { Booking, Value };
    enum class Balance { Opening, Closing };
    // A date of the reader's current row.
    void entry(const StatementReader& rows, Kind kind, const std::string& date, const std::string& written,
               const std::string& readBack);
    // The date of statement t's balance.
    void balance(const StatementTotals& t, Balance which, const std::string& date, const std::string& written,
                 const std::string& readBack);
    // One row with the count of those not told one by one.
    void finish() const;

private:
    bool take();
    std::int64_t count_ = 0;
};

// The decimal value of a balance as a plain decimal text ("1234.567", "-0.5", "100"), without the
// binary noise a balance reckoned in doubles carries in its last digits (opening plus entries gives
// 108.32000000000001 for 108.32): the value rounded to 13 significant digits of `scale` (the
// largest magnitude the reckoning went through, at least the value's own) and to at most 6
// decimals, trailing zeros dropped. A balance the data set holds comes back as stored.
std::string balanceDecimalText(double value, double scale);

// Tells the balances a statement file writes with fewer decimals than their decimal value has (or
// with more than their currency takes, JPY none), as reportRoundedAmount tells an entry: the file,
// account, statement, which balance, the balance and what was written, in the interface language's
// numbers; the first ones of a run one by one (warning rows), the rest counted by finish(). The
// available and forward balances a file writes beside the closing one are the same figure and are
// told as the closing balance. A workbook keeps every digit and tells none.
class BalanceNotes {
public:
    // The opening balance a file writes for statement t.
    void opening(const StatementTotals& t, double opening);
    // The closing balance a file writes for statement t (closingBalance(opening, t)); openingWritten:
    // the file writes the statement's opening balance too. The bank's closing balance (held, where
    // entries were left out) is a figure of its own and told as the opening is. One reckoned from the
    // opening and the entries has more decimals only through them, and each of those is told where the
    // file writes it: such a closing is told only when the file leaves out an opening that has more.
    void closing(const StatementTotals& t, double opening, double closing, bool openingWritten);
    // One row with the count of those not told one by one.
    void finish() const;

private:
    // Whether the balance has more decimals than its statement's file takes.
    static bool rounded(const StatementTotals& t, const std::string& decimalText);
    void tell(const StatementTotals& t, bool opening, double value, const std::string& decimalText);
    std::int64_t count_ = 0;
};

// The currency code a text holds (trimmed, upper-cased), or empty when it holds none.
std::string currencyCode(std::string_view raw);
// The currency as a statement line writes it: the statement's currency, or "XXX" (the code for "no
// currency") when none is known, so a line never runs its amount into the currency's place.
std::string writtenCurrency(const StatementTotals& t);
// A balance to be written: FormatFailure when amountFits refuses it.
double checkedBalance(double value, const StatementTotals& t);

// What an export would find in the data set: nothing (no data database, or no rows), rows that the
// main filter all keeps out, or rows to write. Reads the database read-only; an unreadable one counts
// as no data.
enum class ExportData { None, AllFiltered, Rows };
ExportData exportData(const std::filesystem::path& dataDb, const std::string& filterSql);

// Amount rules on raw values, shared by the reader's cursors.
double rowAmount(double amt, double detailAmt, std::string_view details);
bool rowDebit(std::string_view indicator, double amount);

// ---------------------------------------------------------------- run frame

// A value of the data that the format cannot hold (an amount too large for its field); ends the
// run with a report.
class FormatFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What does not fit, as one sentence in the interface language (a FormatFailure's text): the run's
// report names it after the sentence that the export has stopped.
enum class FormatProblem {
    CodaAmount,      // %1 the amount, %2 the account
    Balance,         // %1 the account, %2 the statement
    PaymentAmount,   // %1 the amount
    NoPaymentBlock,  //
    NotFinite,       //
    Mt940Amount,     // %1 the amount, %2 the account
};
std::string formatProblemText(FormatProblem problem, std::initializer_list<std::string_view> args = {});

class ExportRun {
public:
    // typeCode: the export's kind code (core/KindCodes.h), written into the first row of a failure
    // report.
    // writesTarget false: the writer makes its own files beside the chosen target (output() is
    // then not available).
    explicit ExportRun(std::string typeCode, bool writesTarget = true);
    ~ExportRun();

    // Runs body with the data database open and the target created; commits the output when body
    // returns. Sets the done flag in every case; never throws.
    void execute(const std::function<void(ExportRun&)>& body);

    Db& db() { return *db_; }
    OutputFile& output() { return *out_; }
    const CreationInstant& instant() const { return instant_; }
    // Opening balances of the data set (built on first use).
    const CAMTMT940::SaldoIndex& saldo();

    // "TRAN", the total rows and the counter 0. Throws NoRows for a total of 0.
    void begin(std::int64_t totalRows);
    // Counts one written entry and stops the run when cancel was asked.
    void entry();
    // Stops the run when cancel was asked.
    void checkCancel() const;

private:
    void report(const std::string& code, const std::string& message, const std::string& explanation);
    std::string typeCode_;
    bool writesTarget_ = true;
    CreationInstant instant_;
    std::unique_ptr<Db> db_;
    std::unique_ptr<OutputFile> out_;
    std::unique_ptr<CAMTMT940::SaldoIndex> saldo_;
};

// Whether a row of the error report is one of the lines a failure block frames its explanation
// with (the heading naming the kind, the error code, the row counter), which a caller that tells
// the user in one line leaves out.
bool isFailureFrameRow(std::string_view row);

// The explanation of a failure to write that names no file (in the interface language; its Dutch
// text is kWriteFailureText), and of the system's refusal of a file: which file, why in words with
// the system's wording in parentheses, and that nothing was written.
std::string writeFailureText();
std::string fileFailureText(const std::filesystem::path& file, int systemError);
// The same sentence with the reason already in words (as sysreason gives it).
std::string fileFailureText(const std::filesystem::path& file, const std::string& reason);
// The explanation a WriteFailure's report gives: its own, the file's, or the one that names none.
std::string failureExplanation(const WriteFailure& failure);
// The explanations of the writers' failure blocks among the error report's `rows`, each the one
// sentence of its block without the frame (heading, error code, row counter, rules); empty when the
// rows hold no such block. The window shows these alone; the whole block stays in the report.
std::vector<std::string> failureSentences(const std::vector<std::string>& rows);

// The Dutch explanation of a failure to write that names no file.
inline constexpr const char* kWriteFailureText =
    "Er is een fout ontstaan bij het schrijven naar het outputbestand. Oorzaak kan zijn dat er geen rechten zijn "
    "om te schrijven in de betreffende map/folder of dat de schijf vol is. Probeer het bestand op een andere "
    "locatie op te slaan.";

}  // namespace exportkernel
