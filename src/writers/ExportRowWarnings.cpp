// What an export tells of the rows it cannot write as stored (writers/ExportKernel.h): rows left
// out for want of a date or of a writable amount, amounts and balances with more decimals than the
// file or the currency takes, and dates a file writes in a form that reads back as another day; each
// by its file, account, statement and entry (or balance), the first ones one by one and the rest
// counted.
#include "writers/ExportKernel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/ErrorModule.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "writers/ExportRowSql.h"

namespace exportkernel {

using namespace rowsql;

namespace {

// Whether a text is a plain decimal number: blanks around it, a sign, digits with at most one ".",
// an exponent; at least one digit.
bool plainNumber(std::string_view raw) {
    // Blanks go only at the ends: " 12.50 " passes, while "1 2" stops at the inner blank and fails
    // the last test.
    const std::string s = trim(raw);
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // "5." and ".5" have a digit and go on; an empty text, "+" or "." ends here.
    if (digits == 0) return false;
    // An exponent mark needs at least one digit after it, so "1e5" and "1.5E-3" pass and "1e" or
    // "1e+" does not.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    // Whatever stopped the scan before the end makes the text no number: "1,234.50" stops at the
    // comma, "1.2.3" at the second point.
    return i == s.size();
}

}  // namespace

namespace {

// The items of the text that names an entry.
enum class EntryPart { Date, Number, Row, Reference };
// One item per line, in the order of EntryPart: entryPart passes the enumerator's value as the
// index of the line, so the two lists must change together.
constexpr const char* kEntryParts = "datum %1\npost %1\nrij %1\nreferentie %1";

std::string entryPart(EntryPart part, const std::string& value) {
    return tekstRegel(TextId::Date1Entry1, static_cast<std::size_t>(part), kEntryParts, {value});
}

}  // namespace

// Names an entry by date, number and reference, leaving out what is empty. The row id steps in
// only when there is neither a number nor a usable reference. With date 2024-03-01, no number and
// references "NOTPROVIDED" and "ABC" the name is "datum 2024-03-01, referentie ABC"; with no
// reference either and row 57 it is "datum 2024-03-01, rij 57".
std::string entryName(const std::string& date, const std::string& entryNumber,
                      std::initializer_list<std::string> references, std::int64_t row) {
    std::vector<std::string> parts;
    if (!date.empty()) parts.push_back(entryPart(EntryPart::Date, cleanText(date)));
    const std::string number = trim(cleanText(entryNumber));
    std::string ref;
    for (const std::string& candidate : references) {
        // The candidates stand in order of preference and the first one left after cleaning wins.
        // "NOTPROVIDED" is a filler, so it is emptied and the next candidate gets its turn; when
        // none is left, ref ends empty.
        ref = cutChars(trim(cleanText(candidate)), 35);
        if (textEquals(ref, "NOTPROVIDED")) ref.clear();
        if (!ref.empty()) break;
    }
    if (!number.empty())
        parts.push_back(entryPart(EntryPart::Number, number));
    else if (row > 0 && ref.empty())
        parts.push_back(entryPart(EntryPart::Row, std::to_string(row)));
    if (!ref.empty()) parts.push_back(entryPart(EntryPart::Reference, ref));
    return join(parts, ", ");
}

namespace {

// A stored amount in the user's number form: a decimal text grouped, one in exponent form with the
// user's decimal mark; any other text as it is.
std::string amountShown(const std::string& stored) {
    // The exponent form is kept apart because shownDecimal groups plain decimals; there only the
    // point is exchanged, so with a decimal comma "1.5e20" becomes "1,5e20".
    std::string t = trim(stored);
    if (t.find_first_of("eE") == std::string::npos) return numbertext::shownDecimal(t);
    if (const auto dot = t.find('.'); dot != std::string::npos) t.replace(dot, 1, numbertext::interfaceSigns().decimal);
    return t;
}

}  // namespace

// Gives text with a point as decimal mark whatever the user's number form; amountShown or
// shownDecimal turns it into what the user sees.
std::string storedNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";  // as the data set writes them
    char buf[400];
    // Below 1e21 the value is written out with two decimals, 1e16 as "10000000000000000.00"; from
    // there on the shortest form is taken, "1e+21". Both fit easily in the buffer, which is why
    // the result's error code is not looked at.
    const bool full = std::fabs(value) < 1e21;
    const auto written = full ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2)
                              : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, written.ptr);
}

// The flag read picks the message: false says the amount could not be read and shows no amount,
// true shows the amount that no file can hold. The entry comes from entryName, which has already
// cleaned its parts, so it goes in as it is.
void reportAmountLeftOut(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& entry, const std::string& amount, bool read) {
    if (!read) {
        ErrorModule::AddERRORrow(tekst(TextId::AmountNotReadableFile_1290,
                                       "Bedrag ontbreekt: bestand %1, rekening %2, afschrift %3, %4: het bedrag kon "
                                       "bij het inlezen niet worden gelezen; de transactie staat niet in de export.",
                                       {cleanText(file), cleanText(account), cleanText(statement), entry}));
        return;
    }
    ErrorModule::AddERRORrow(
        tekst(TextId::AmountCannotBeWritten_1291,
              "Bedrag niet schrijfbaar: bestand %1, rekening %2, afschrift %3, %4: bedrag '%5' "
              "is geen eindig getal of heeft meer dan 15 cijfers; de transactie staat "
              "niet in de export.",
              {cleanText(file), cleanText(account), cleanText(statement), entry, amountShown(cleanText(amount))}));
}

// Goes through the rows of the main filter for which the SQL condition writable does not hold, and
// does two things with them: it reports the first ten, and it fills leftOut_ for every one.
// readHeldClosings keeps only closing balances whose group is in leftOut_, and nextStatement and
// balanceFromClosing read it too, so this has to run before them.
void StatementReader::reportLeftOut(const std::string& writable, const std::string& dateKey) {
    const std::vector<std::string> present = db_.columnNames("Transactions");
    const auto column = [&](std::string_view name) {
        // A NULL in a column the table has becomes an empty text; a column the table lacks stays
        // the bare word NULL. The typeof below takes the amount without this wrapping, so a
        // missing amount has the type "null" and not "text".
        const std::string c = columnOrNull(present, name);
        return c == "NULL" ? std::string("NULL") : "ifnull(" + c + ", '')";
    };
    const std::string amount = rowAmountSql(present);
    // These are the positions of the columns in the SELECT below; a column added or moved there
    // must be added or moved here as well.
    enum { cFile, cIban, cSeq, cBookg, cVal, cAmt, cDtlAmt, cDetails, cType, cKey, cRowid, cNumber, cNtryRef,
           cSvcrRef, cEndToEnd, cCurrency };
    // The ifnull makes a condition that comes out as NULL count as not met. Without it NOT NULL
    // would again be NULL, and such a row would be missing from this report.
    Statement st = db_.prepare("SELECT " + column("FileName") + ", " + column("StmtIBAN") + ", " +
                               column("StmtElctrncSeqNb") + ", " + column("BookgDt") + ", " + column("ValDt") + ", " +
                               column("Amt") + ", " + column("AmtDtlsAmt") + ", " + column("Details") + ", typeof(" +
                               amount + "), " + dateKey + ", rowid, " + column("NTRYcount") + ", " + column("NtryRef") +
                               ", " + column("RefsAcctSvcrRef") + ", " + column("RefsEndToEndId") + ", " +
                               currencyKeySql_ + " FROM Transactions" +
                               withCondition(filter_, "NOT ifnull(" + writable + ", 0)") + " ORDER BY rowid");
    std::int64_t count = 0;
    while (st.step()) {
        // Where the statement's entries left out stand, for the balances of its file.
        const std::string booking = leadingDate(st.getText(cBookg));
        // One valid date of the two is enough to place a row; only a row without either counts as
        // undated.
        const std::string value = leadingDate(st.getText(cVal));
        const bool dated = !booking.empty() || !value.empty();
        // The key must be built just as nextStatement builds it for its lookup: with one statement
        // per account the number is left empty, and the currency part keeps the currencies of one
        // account apart.
        LeftOut& place = leftOut_[groupKey(st.getText(cIban), byAccount_ ? std::string() : st.getText(cSeq),
                                           st.getText(cCurrency))];
        ++place.count;
        const std::string key = st.getText(cKey);
        const std::int64_t rowid = st.getInt64(cRowid);
        // A single undated row makes the whole group unplaced, and balanceFromClosing then gives
        // no balance for it. Otherwise the last place in the export's order is kept, by date key
        // and then row id, since the rows come here by row id alone: after (2024-03-04, row 3) and
        // (2024-03-01, row 8) the place is still (2024-03-04, row 3).
        if (!dated)
            place.placed = false;
        else if (place.count == 1 || key > place.lastKey || (key == place.lastKey && rowid > place.lastRowid)) {
            place.lastKey = key;
            place.lastRowid = rowid;
        }
        // The skip stands after the group has been updated: rows past the tenth are no longer told
        // one by one, but they must still count in leftOut_.
        if (++count > kReportedRows) continue;
        // The entry by its date, entry number and reference, so that two entries left out are told apart.
        const std::string date = useValDt_ ? (value.empty() ? booking : value) : (booking.empty() ? value : booking);
        const std::string entry = entryName(
            date, st.getText(cNumber), {st.getText(cNtryRef), st.getText(cSvcrRef), st.getText(cEndToEnd)}, rowid);
        // A row that has neither a date nor a writable amount is told once, for its date.
        if (!dated) {
            ErrorModule::AddERRORrow(tekst(TextId::NoValidBookingOr_1292,
                                           "Geen geldige boek- of valutadatum: bestand %1, rekening %2, afschrift %3, "
                                           "%4 (boekdatum '%5', valutadatum '%6'); de transactie staat niet in de "
                                           "export.",
                                           {cleanText(st.getText(cFile)), cleanText(st.getText(cIban)),
                                            cleanText(st.getText(cSeq)), entry, cleanText(st.getText(cBookg)),
                                            cleanText(st.getText(cVal))}));
        } else {
            // An amount was read when it is a number, or a number too long to be stored as one
            // (kept as its text); empty or any other text was not read.
            const bool detail = textEquals(st.getText(cDetails), "true");
            // This is the type of the amount that rowAmountSql picks, the detail amount or the
            // entry's own, so the value below is taken from the same column. A text "12,50" counts
            // as not read, a text of thirty digits as read but not writable.
            const std::string type = st.getText(cType);
            const bool number = type == "integer" || type == "real";
            const std::string stored =
                number ? storedNumberText(st.getDouble(detail ? cDtlAmt : cAmt)) : st.getText(detail ? cDtlAmt : cAmt);
            const bool read = number || (type == "text" && plainNumber(stored));
            reportAmountLeftOut(st.getText(cFile), st.getText(cIban), st.getText(cSeq), entry, stored, read);
        }
    }
    // With 13 rows left out, ten have been told and this line gives the other 3.
    if (count > kReportedRows)
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(count - kReportedRows)}));
}

// The code is trimmed before it is compared. One that is not in the list, an empty one included,
// gives 2.
int currencyDecimals(std::string_view currency) {
    static constexpr std::string_view kWhole[] = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW", "PYG",
                                                  "RWF", "UGX", "UYI", "VND", "VUV", "XAF", "XOF", "XPF"};
    for (std::string_view code : kWhole)
        if (textEquals(trim(currency), code)) return 0;
    return 2;
}

// Counts the decimals of the shortest text that reads back as the same double, so 0.1 gives 1 and
// not the long tail of its binary value; 12.345 gives 3 and 100.0 gives 0. A value that is not
// finite gives 0 and so never leads to a warning.
int decimalsOf(double value) {
    if (!std::isfinite(value)) return 0;
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (res.ec != std::errc()) return 0;
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto dot = text.find('.');
    return dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

void reportRoundedAmount(const std::string& file, const std::string& account, const std::string& statement,
                         const std::string& entry, const std::string& currency, double stored,
                         const std::string& written) {
    char buf[400];
    // Written without a fixed number of decimals, so that the message shows the very digits the
    // file drops: 12.345 stays "12.345", where storedNumberText would round it to two.
    const auto res = std::to_chars(buf, buf + sizeof buf, stored, std::chars_format::fixed);
    const std::string exact = res.ec == std::errc() ? std::string(buf, res.ptr) : storedNumberText(stored);
    ErrorModule::AddERRORrow(tekst(TextId::AmountWithMoreDecimals,
                                   "Bedrag met meer decimalen dan het bestand of de munt neemt: bestand %1, rekening "
                                   "%2, afschrift %3, %4: bedrag %5 %6 is geschreven als %7.",
                                   {cleanText(file), cleanText(account), cleanText(statement), entry,
                                    currency.empty() ? "-" : currency, numbertext::shownDecimal(exact),
                                    numbertext::shownDecimal(written)}));
}

// Looks at the current row of the statement and its currency in totals_, so a statement and a row
// must have been taken first.
void StatementReader::checkDecimals() {
    const double magnitude = amount();
    // An amount of 100.5 is within bounds for EUR, which takes two, but is told for JPY, which
    // takes none.
    const int takes = std::min(2, currencyDecimals(totals_.currency));
    if (!std::isfinite(magnitude) || decimalsOf(magnitude) <= takes) return;
    // The counter goes on past the ten, though nothing more is told here.
    if (++roundedRows_ > kReportedRows) return;
    reportRoundedAmount(text(col("FileName")), totals_.iban, text(col("StmtElctrncSeqNb")), entryOfRow(),
                        totals_.currency, debit() ? -magnitude : magnitude,
                        formatAmount(debit() ? -magnitude : magnitude, true));
}

// Uses the same three references in the same order as reportLeftOut, so that an entry is named in
// one way in all messages.
std::string StatementReader::entryOfRow() const {
    return entryName(rowDate(), text(col("NTRYcount")),
                     {text(col("NtryRef")), text(col("RefsAcctSvcrRef")), text(col("RefsEndToEndId"))}, rowid());
}

// ================================================================ dates a file cannot hold

bool DateNotes::take() { return ++count_ <= kReportedRows; }

void DateNotes::entry(const StatementReader& rows, Kind kind, const std::string& date, const std::string& written,
                      const std::string& readBack) {
    // The order of the tests matters: take counts, so it may be reached only by a date that reads
    // back differently. Entries and balances share that counter, ten messages for both together.
    if (readBack == date || !take()) return;
    const std::string what = tekstRegel(TextId::TheBookingDateThe, kind == Kind::Booking ? 0 : 1,
                                        "de boekdatum\nde valutadatum", {});
    ErrorModule::AddERRORrow(tekst(TextId::DateTheFileCannot,
                                   "Datum die het bestand niet kan bevatten: bestand %1, rekening %2, afschrift %3, "
                                   "%4: %5 %6 is geschreven als '%7' en wordt teruggelezen als %8.",
                                   {cleanText(rows.text(col("FileName"))), cleanText(rows.totals().iban),
                                    cleanText(rows.text(col("StmtElctrncSeqNb"))), rows.entryOfRow(), what, date,
                                    cleanText(written), readBack}));
}

void DateNotes::balance(const StatementTotals& t, Balance which, const std::string& date, const std::string& written,
                        const std::string& readBack) {
    // The same test and the same counter as for an entry's date.
    if (readBack == date || !take()) return;
    const std::string what =
        tekstRegel(TextId::TheDateOfThe, which == Balance::Opening ? 0 : 1,
                   "de datum van het beginsaldo\nde datum van het eindsaldo", {});
    ErrorModule::AddERRORrow(tekst(TextId::BalanceDateTheFile,
                                   "Saldodatum die het bestand niet kan bevatten: bestand %1, rekening %2, afschrift "
                                   "%3: %4 %5 is geschreven als '%6' en wordt teruggelezen als %7.",
                                   {cleanText(t.file), cleanText(t.iban), cleanText(t.number), what, date,
                                    cleanText(written), readBack}));
}

// To be called after the last entry and balance, as the count is final only then; up to ten notes
// it adds nothing.
void DateNotes::finish() const {
    if (count_ > kReportedRows)
        ErrorModule::AddERRORrow(tekst(TextId::FurtherTransactionsWithThe,
                                       "Nog meer transacties met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(count_ - kReportedRows)}));
}

// ================================================================ balances a file rounds

std::string balanceDecimalText(double value, double scale) {
    // The scale is the largest figure that went into the value. A double holds some 15 to 17
    // digits, so the larger the figures, the fewer decimals of the result mean anything.
    if (!std::isfinite(value)) return storedNumberText(value);
    // The 1.0 keeps log10 away from zero, so a balance of 0 counts as one digit before the point.
    const double largest = std::max({std::fabs(value), std::fabs(scale), 1.0});
    const int whole = static_cast<int>(std::floor(std::log10(largest))) + 1;  // digits before the point
    // At most six decimals: an opening moved by the sums of a long history carries the noise of
    // those sums, which are larger than the opening itself; a millionth is far below any decimal a
    // currency or a conversion gives and far above that noise.
    const int keep = std::clamp(13 - whole, 0, 6);
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, keep);
    if (res.ec != std::errc()) return storedNumberText(value);
    std::string text(buf, res.ptr);
    // Zeros are cut only behind a point, otherwise "100" would become "1". "1234.500000" becomes
    // "1234.5" and "12.000000" becomes "12".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative remainder such as -0.0000001 rounds to "-0.000000" and is cut to "-0" above.
    if (text == "-0") text = "0";
    return text;
}

// Counts the decimals in the text of balanceDecimalText and not in the double, so rounding noise
// removed there no longer counts. For EUR "12.345" is rounded and "12.34" is not.
bool BalanceNotes::rounded(const StatementTotals& t, const std::string& decimalText) {
    const auto dot = decimalText.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(decimalText.size() - dot - 1);
    return decimals > std::min(2, currencyDecimals(t.currency));
}

// The message sets the two forms side by side: decimalText with all its decimals, and the value as
// formatAmount writes it. Openings and closings share one counter.
void BalanceNotes::tell(const StatementTotals& t, bool opening, double value, const std::string& decimalText) {
    if (++count_ > kReportedRows) return;
    const std::string what =
        tekstRegel(TextId::TheOpeningBalanceThe, opening ? 0 : 1, "het beginsaldo\nhet eindsaldo", {});
    ErrorModule::AddERRORrow(tekst(TextId::BalanceWithMoreDecimals,
                                   "Saldo met meer decimalen dan het bestand of de munt neemt: bestand %1, rekening "
                                   "%2, afschrift %3: %4 %5 %6 is geschreven als %7.",
                                   {cleanText(t.file), cleanText(t.iban), cleanText(t.number), what,
                                    t.currency.empty() ? "-" : t.currency, numbertext::shownDecimal(decimalText),
                                    numbertext::shownDecimal(formatAmount(value, true))}));
}

void BalanceNotes::opening(const StatementTotals& t, double opening) {
    if (!std::isfinite(opening)) return;
    const std::string decimal = balanceDecimalText(opening, opening);
    if (rounded(t, decimal)) tell(t, true, opening, decimal);
}

// Takes the same two ways as closingBalance: the bank's closing where entries were left out and
// one is held, else the opening plus the entries. Each needs its own scale and its own reason to
// tell.
void BalanceNotes::closing(const StatementTotals& t, double opening, double closing, bool openingWritten) {
    if (!std::isfinite(closing) || !std::isfinite(opening)) return;
    // The held closing does not come from the opening, so it is judged by itself, whatever the
    // opening looks like.
    if (t.leftOut > 0 && t.heldClosing) {
        const std::string decimal = balanceDecimalText(closing, closing);
        if (rounded(t, decimal)) tell(t, false, closing, decimal);
        return;
    }
    // Entries with too many decimals are told by checkDecimals, so a reckoned closing is told only
    // when the extra decimals come from an opening that is not itself written.
    if (openingWritten || !rounded(t, balanceDecimalText(opening, opening))) return;
    // Reckoned: opening plus the entries, so its noise is of the largest of those.
    const std::string decimal = balanceDecimalText(closing, std::fabs(opening) + t.creditSum + t.debitSum);
    if (rounded(t, decimal)) tell(t, false, closing, decimal);
}

// Like the finish of DateNotes, to be called once the last statement's balances have been looked
// at.
void BalanceNotes::finish() const {
    if (count_ > kReportedRows)
        ErrorModule::AddERRORrow(tekst(TextId::FurtherBalancesWithThe, "Nog meer saldi met hetzelfde probleem: %1.",
                                       {numbertext::shownCount(count_ - kReportedRows)}));
}

}  // namespace exportkernel
