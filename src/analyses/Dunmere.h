#pragma once
// The analysis module: every analysis of the analysis menu and every drill-down behind a result
// table, as headless functions that read the data database DECLenFUNCT::fappDATA / "data.sqlite"
// and return a new Dataset.
//
// Windows are not opened here. A menu handler or a result window's double-click calls one of these
// functions, puts the table in DECLenFUNCT::Dshare with its title and opens the result window; the
// drill-downs answer a DrillDown (table + caption) that handOver() puts in the hand-over slots.
//
// Common rules:
// - Every function opens its own read-only connection and closes it before it returns; nothing
//   keeps state between calls. A missing or unreadable data database gives the empty table (no
//   columns, no rows) unless a function says otherwise; why it could not be read (held by another
//   program, damaged) is kept for takeDataSetFailure, which the menus ask before they show a table.
// - A query that the database rejects (a missing table in an empty data database, the risk table
//   before the risk classification has run) never throws: the function answers what it has built
//   so far (usually the headings without rows) and writes "Databasefout in <routine>: <message>"
//   to the debug log (standard error).
// - Values that come from cells, search terms or imported data reach SQL as bound parameters; the
//   only SQL text taken from elsewhere is the main filter of DECLenFUNCT::sGetFilter(1).
// - Number cells hold point-decimal text without grouping; the result window formats them by the
//   column's type code. An amount a drill-down finds its rows by (the double payments, the amounts
//   by first digit) reads back as the very number its rows hold, also where that needs more digits
//   than the database writes (a converted amount); the drill-downs bind that number.
// - Language texts (DECLenFUNCT::sTeksten) are read at the moment of the call.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "store/Dataset.h"

namespace Dunmere {

// ------------------------------------------------------------------ a data set that could not be read

// Why the data set could not be read by the analyses and drill-downs run since the last call, in the
// user's words (another program holds it, it is damaged, the system failed to read it); empty when
// nothing of the kind happened, and forgotten once asked. Such a function answers what it read, which
// is not its result: a caller that shows its table asks this first. A table that an empty data set
// lacks is no failure of this kind.
std::string takeDataSetFailure();
// The same, taken, as the sentence the user reads ("The analysis could not run: …"); empty when none.
std::string takeDataSetFailureText();

// ------------------------------------------------------------------ query hub

// One value bound to a "?" of a condition.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// A condition over the columns of Transactions (or the result column Amount of mode 1), written
// with "?" placeholders, and the values bound to them in order.
struct SqlCondition {
    std::string sql;
    std::vector<SqlValue> params;
    bool empty() const { return sql.empty(); }
};

// The value a drill-down mode looks for; each mode reads only its own field.
struct ModeInputs {
    std::int64_t digit = 0;      // mode 8: the first digit
    std::string term;            // mode 20: the search term
    std::int64_t riskScore = 0;  // mode 72: the risk score
    std::string flag;            // mode 73: the flag column

    static ModeInputs forDigit(std::int64_t value) {
        ModeInputs m;
        m.digit = value;
        return m;
    }
    static ModeInputs forTerm(std::string value) {
        ModeInputs m;
        m.term = std::move(value);
        return m;
    }
    static ModeInputs forRiskScore(std::int64_t value) {
        ModeInputs m;
        m.riskScore = value;
        return m;
    }
    static ModeInputs forFlag(std::string value) {
        ModeInputs m;
        m.flag = std::move(value);
        return m;
    }
};

// The analysis query hub. Modes:
//   1  transaction list (row tag = rowid): StmtIBAN, BookgDt, ValDt, Amount (signed), StmtCcy, Ustrd,
//      RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf; main filter, then the condition; by BookgDt.
//   2  sums per counterparty IBAN (PartyIBAN, PartyNm, LineCount, CashIN, CashOUT, Saldo); main filter.
//   4  counterparty IBAN used with several names (PartyIBAN, countPartyNM, DoubleNames); main filter.
//   5  counterparty name used with several IBANs (PartyNM, countIBAN, IBANlijst); main filter.
//   8  amounts whose first digit in cents is inputs.digit (amnt, LinesCount); main filter.
//   20 transactions whose Ustrd or AddtlNtryInf contains inputs.term as the search-term scans look
//      for it (Screening.h: LIKE for a plain term in plain text, "%" and "_" wildcards, case of ASCII
//      letters ignored; the search forms otherwise); as mode 1; main filter. Empty term: empty table.
//   70 risk-score summary (RiskScore, LinesCount, TotalABSamnt); no main filter.
//   71 summary per risk flag (flag, Explanation, LinesCount, TotalABSamnt); no main filter.
//   72 transactions with risk score inputs.riskScore (row tag = rowid); no main filter.
//   73 transactions whose risk flag column inputs.flag is 1 (row tag = rowid); no main filter.
//      The flag must be one of the eleven flag columns (any letter case), else the empty table.
// The condition is used by mode 1 only. Any other mode number, a missing database or a rejected
// statement (e.g. modes 70-73 before the risk table exists) give the empty table.
std::shared_ptr<Dataset> DSanalyse(std::int64_t mode, const SqlCondition& condition = {},
                                   const ModeInputs& inputs = {});

// The eleven flag columns of the risk table, in the order of the per-flag summary.
const std::vector<std::string>& riskFlagColumns();
// The same columns, each with the reason it stands for ("Round amount" for flag_Round).
struct RiskFlag {
    const char* column;
    const char* explanation;
};
std::span<const RiskFlag> riskFlags();
// The reason a flag stands for in the interface language (its explanation above when no language
// texts are loaded). The per-flag summary and the RiskExplanation column show it.
std::string riskFlagExplanation(const RiskFlag& flag);

// ------------------------------------------------------------------ drill-downs

// What a drill-down hands to the next result window: the table for DECLenFUNCT::Dshare and the
// caption for DECLenFUNCT::sWindowName (the window puts "Details - " in front).
struct DrillDown {
    std::shared_ptr<Dataset> table;
    std::string windowName;
};

// Puts a drill-down in the hand-over slots: Dshare = table, sWindowName = windowName,
// sInstruct = "1". The caller then creates the result window.
void handOver(const DrillDown& drill);

// Transactions (mode 1 list) of one counterparty IBAN, the text as received (an empty text lists the
// rows whose PartyIBAN is the empty text). Caption: text 347 + " IBAN #" + iban.
DrillDown ShowIBANTable(const std::string& iban);

// Transactions (mode 1 list) whose own amount (as stored, unsigned by the side, so both sides) equals
// the amount, as the lists of amounts group them: a negative stored amount apart from its positive.
// A text that is a number as it stands is that number. Any other text is a text amount of the data
// when a row holds it as its own amount (a list of amounts shows it as stored); otherwise an amount
// shown with grouping ("1.234,50" or "1,234.50": the later sign is the decimal sign; a lone comma
// is a decimal comma). Caption: text 345 + " " + the point-decimal text. A text that is neither
// gives the empty list with that caption.
DrillDown ShowAMNTTable(const std::string& amountText);

// First-digit drill-down: answers mode 8 for the digit (and leaves it in CAMTMT940::getal).
// Caption: text 346 + " " + digit. The Boolean is accepted and not used (callers pass false).
DrillDown ShowGetalfreqentieTable(std::int64_t digit, bool unused = false);

// Weekday drill-down of the day-of-the-week table: day is "0" (Sunday) to "6", heading is the clicked
// column's heading "TOTALBookDt" or "TOTALValDt". Mode 1 list of the rows the cell counts: those
// whose booking date (value date) falls on that weekday and whose signed own amount is neither 0 nor
// missing, within the main filter. Caption: text 348 + " " + day name + " " + text 349 + " " +
// "BookgDT" or "ValDt". Another heading gives the empty table.
DrillDown ShowweekdaytransactionsTable(const std::string& day, const std::string& heading);

// Rows of one double-transaction group: amount (point-decimal text; empty: rows without an own
// amount, NULL or empty; a text that is no number: rows whose own amount is that text), side
// ("DBIT"/"CRDT"), counterparty IBAN (empty: rows whose PartyIBAN is NULL or empty), name (not used).
// Caption: text 361 + " " + a readable form of the condition.
DrillDown ShowDoublesTable(const std::string& amount, const std::string& side, const std::string& iban,
                           const std::string& name = std::string());

// Rows behind one month cell of the counterparty-per-month table: month "YYYY-MM", side, IBAN (empty:
// rows whose PartyIBAN is NULL or empty). Caption: text 361 + " " + a readable form of the condition.
DrillDown ShowPeriodTransactionsTable(const std::string& month, const std::string& side, const std::string& iban);

// Rows booked (heading "TOTALBookDt") or valued ("TOTALValDt") on a holiday's date "YYYY-MM-DD" whose
// signed own amount is neither 0 nor missing, as the holiday table counts them, within the main
// filter (which the table's counts leave out).
// Caption: text 348 + " " + name + " (" + date + ") " + text 349 + " " + "BookgDT" or "ValDt".
DrillDown ShowFeestdagTransactionsTable(const std::string& date, const std::string& heading, const std::string& name);

// Rows whose counterparty name equals the name after normalising both (upper case of a-z, without
// ".", "'", "’", blanks and "-"). Caption: text 347 + " PartyNM #" + name.
DrillDown ShowNMTable(const std::string& name);

// Risk drill-downs. kind "RISKSC": value is a risk score (read as a number, cut toward zero) -> mode
// 72, caption "Transacties met Riskscore: " + value. kind "RISKFL": value is a flag column name ->
// mode 73, caption "Transacties met Risicoflag: " + value. Another kind gives the empty table.
DrillDown ShowGENTransactionDTLTable(const std::string& kind, const std::string& value);

// Data-set information table (Field, Info) from the facts of Generiek; not filtered.
// Caption: text 50.
DrillDown ShowInfoTable();

// ------------------------------------------------------------------ analyses

// Day-of-the-week table: 7 rows (weekday 0 Sunday .. 6 Saturday), headings text 328, INBookDt,
// OUTBookDt, TOTALBookDt, INValDt, OUTValDt, TOTALValDt. Main filter applies. Menu title: text 56.
std::shared_ptr<Dataset> DSdayoftheweek();

// Benford first-digit table (text 329, "Freq. IST", "Freq. SOLL", "% IST", "% SOLL"), 9 rows.
// Sets DECLenFUNCT::sExtraInfo to the chi-square explanation. Main filter applies. Callers pass
// false, false. Menu title: text 55.
std::shared_ptr<Dataset> DSbenfordLaw(bool unused1 = false, bool unused2 = false);

// Balances per statement (StmtIBAN, StmtId, Ccy, OpeningDt, OpeningAmt, ClosingDt, ClosingAmt): one
// row per account and statement. Not filtered. Menu title: text 54.
std::shared_ptr<Dataset> DSSaldoOverzicht();

// Distinct counterparty IBANs that fail the mod-97 check (column PartyIBAN). Main filter applies.
// Sets DECLenFUNCT::sExtraInfo to text 360 (also when the database cannot be opened).
// Menu title: text 61.
std::shared_ptr<Dataset> DSongeldigeIBAN();

// Possible double payments of one side ("DBIT" or "CRDT"): groups of equal own amount and
// counterparty IBAN (amnt, CdtDbtInd, PartyIBAN, PartyNm, CountDouble, Remark1..3); a group of two
// gets day, remittance-text and payment-reference remarks (maxDays inclusive). Main filter
// applies. Sets DECLenFUNCT::sExtraInfo to text 367. Menu title: text 361.
std::shared_ptr<Dataset> DSdubbeleTransacties(const std::string& side, std::int64_t maxDays);

// Counterparty amounts per month (PartyIBAN, PartyNm, CdtDbtInd, one column per "YYYY-MM", Saldo).
// Not filtered. Menu title: text 368. A table of more than maxCells cells (rows by columns) is not
// built: the reading stops there and a std::runtime_error says, in the interface language, how
// large the table would be and why it cannot be shown.
// 300 million cells take 1.5 GB or more (a cell costs its text and four bytes): a million
// counterparties on both sides over ten years fit; a table of a row per transaction does not.
inline constexpr std::int64_t kPerPeriodMaxCells = 300'000'000;
std::shared_ptr<Dataset> DStransactiesPerPeriode(std::int64_t maxCells = kPerPeriodMaxCells);

// Transactions on Dutch public holidays (Feestdag, Datum, INBookgDt, OUTBookDt, TOTALBookDt,
// INValDt, OUTValDt, TOTALValDt), one row per holiday of every year 2000-2039 that has booking
// dates. Not filtered. Menu title: text 385.
std::shared_ptr<Dataset> DSfeestdagen();

// Transactions whose signed own amount is a whole multiple of unit (in whole cents, rounded) and at
// least 1 in absolute value (StmtIBAN, BookgDt, ValDt, Ustrd, Amount, PartyNm, PartyIBAN,
// AddtlNtryInf; row tag = rowid). Not filtered. The menu passes 1000; title text 386.
std::shared_ptr<Dataset> DSrondeBedragen(std::int64_t unit);

// ------------------------------------------------------------------ Dutch public holidays

struct CalendarDate {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    // "YYYY-MM-DD"
    std::string text() const;
    bool operator==(const CalendarDate&) const = default;
};

struct Holiday {
    CalendarDate date;
    std::string name;
};

// The holidays of one year in this order: Nieuwjaarsdag, Koningsdag (27 April), Bevrijdingsdag
// (5 May), Eerste/Tweede Kerstdag, Pasen, Tweede Paasdag, Hemelvaart, Pinksteren, Tweede
// Pinksterdag, and Suikerfeest for 2020-2027. Two holidays on one date stay two entries.
std::vector<Holiday> FeestdagenNL(std::int64_t year);
// Easter Sunday (Gregorian calendar).
CalendarDate BerekenPaaszondag(std::int64_t year);
// The Sugar Feast dates of 2020 to 2027, by year.
std::vector<std::pair<std::int64_t, CalendarDate>> SuikerfeestDatums();

}  // namespace Dunmere

namespace Chisquare {

// Upper-tail probability of the chi-square distribution with k degrees of freedom at statistic x:
// the regularised upper incomplete gamma function Q(k/2, x/2). 0 for a negative or not-a-number x,
// for k <= 0 and for x = +infinity; 1 for x = 0.
double Pvalue(std::int64_t k, double x);

// Regularised upper incomplete gamma function Q(s, z) = Γ(s, z) / Γ(s), for s > 0 and z >= 0.
double upperRegularizedGamma(double s, double z);

}  // namespace Chisquare

namespace DECLenFUNCT {

// Jaro-Winkler similarity of two texts, 0 to 1. Characters (UTF-8 code points) are compared without
// regard to the case of ASCII letters; equal texts (two empty ones included) give 1, one empty text
// gives 0; the common-prefix bonus (up to 4 characters, 0.1 each) applies whatever the Jaro value.
double JaroWinkler(const std::string& first, const std::string& second);

}  // namespace DECLenFUNCT
