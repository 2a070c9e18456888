// The CODA writer: one CODA 2 file per account, in the folder of the chosen target and named after
// the account's IBAN and the chosen name (the chosen file itself is not written); two accounts
// whose names come out the same get distinct names. Records 0 and 1,
// then per movement the records 21, 22 and 23, then records 8 and 9.
//
// Every record is exactly 128 characters: a text longer than its field is cut, a counter keeps its
// last digits, and the file's cuts are counted in a note of the finished export (a row of the
// error report without the error flag); an amount that does not fit its 15 positions is never
// cut: the run stops with a report. A date whose year lies outside 2000-2099 is written with the
// year's last two digits, as the format has it, and told with the day it reads back as.
#include <set>
#include <string>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "store/Statements.h"
#include "writers/CodaText.h"
#include "writers/ExportKernel.h"
#include "writers/MT940Text.h"
#include "writers/Writers.h"

namespace codatext {

using namespace exportkernel;

std::string codaDate(const std::string& date) {
    const std::string ymd = sGetMT940date(date);
    if (ymd.size() != 6) return "000000";
    return ymd.substr(4, 2) + ymd.substr(2, 2) + ymd.substr(0, 2);
}

bool codaAmount(double value, std::string& out) {
    std::string s = formatAmount(value < 0 ? -value : value, false);
    std::string digits;
    for (char c : s)
        if (c >= '0' && c <= '9') digits.push_back(c);
    digits.push_back('0');
    if (digits.size() > 15) return false;
    out = std::string(15 - digits.size(), '0') + digits;
    return true;
}

std::string Field::take(std::string_view text, std::size_t width) {
    std::string s = mt940text::flat(text);
    const std::size_t n = charCount(s);
    if (n > width) {
        ++cuts;
        return cutChars(s, width);
    }
    return s + std::string(width - n, ' ');
}

std::string Field::counter(std::int64_t value, int width) {
    std::string s = zeroPad(value, width);
    if (s.size() > static_cast<std::size_t>(width)) {
        ++cuts;
        s = s.substr(s.size() - static_cast<std::size_t>(width));
    }
    return s;
}

// Characters from (1-based) to from+count-1 of a text.
std::string charsFrom(std::string_view text, std::size_t from, std::size_t count) {
    const std::string s = mt940text::flat(text);
    const std::string rest = lastChars(s, charCount(s) >= from ? charCount(s) - (from - 1) : 0);
    return cutChars(rest, count);
}

}  // namespace codatext

namespace {

using namespace exportkernel;
using namespace codatext;

std::string amountOrStop(double value, const std::string& iban) {
    std::string s;
    if (!codaAmount(value, s))
        throw FormatFailure(formatProblemText(
            FormatProblem::CodaAmount, {numbertext::shownDecimal(formatAmount(value, true)), mt940text::flat(iban)}));
    return s;
}

// The account's file name, or, when an earlier account of this run already has it (accounts that
// differ only in characters a file name cannot hold, or only in letter case, which some file
// systems ignore), the same name with "_2", "_3", ... before its extension: nothing written in one
// run is written over.
std::string distinctName(const std::string& name, std::set<std::string>& taken) {
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    std::string chosen = name;
    for (int n = 2; taken.count(toLowerAscii(chosen)) > 0; ++n) chosen = stem + "_" + std::to_string(n) + extension;
    taken.insert(toLowerAscii(chosen));
    return chosen;
}

void writeAccount(ExportRun& run, StatementReader& rows, const std::filesystem::path& folder,
                  const std::string& chosenName, std::set<std::string>& taken, DateNotes& dates,
                  BalanceNotes& balances) {
    const StatementTotals& t = rows.totals();
    const std::string fileName = distinctName(sEscapeFileName(t.iban + "_" + chosenName), taken);
    OutputFile out(folder / fileName);
    Field f;
    const CreationInstant& now = run.instant();
    const std::string today = zeroPad(now.day, 2) + zeroPad(now.month, 2) + zeroPad(now.year % 100, 2);
    out.line(0, "00000" + today + "   05" + std::string(18, ' ') + "KVSCRE" + std::string(20, ' ') +
                    std::string(11, ' ') + "00000000000" + std::string(45, ' ') + "2");
    const std::string number = f.counter(std::stoll("0" + CAMTMT940::sAFSCHRNR(3).substr(0, 18)), 3);
    rows.nextRow();
    // The opening balance stands at the statement's first date, the date its rows are ordered and
    // its balances reckoned by (in value-date mode the first value date): at the first entry's
    // booking date the balance would already hold the entries of earlier value dates, which the
    // file then writes a second time.
    const std::string& opened = t.firstDate;
    // A year outside 2000-2099 is written with its last two digits, as the format writes it, and told.
    dates.balance(t, DateNotes::Balance::Opening, opened, codaDate(opened), twoDigitYearReadBack(opened));
    const double opening = run.saldo().dGetSaldo(t.iban, t.number, opened, false, t.currencyKey);
    const double closing = closingBalance(opening, t);
    const std::string iban34 = f.take(t.iban, 34);
    const std::string ccy = f.take(writtenCurrency(t), 3);
    out.line(0, std::string("1") + (startsWith(t.iban, "BE") ? "2" : "3") + number + iban34 + ccy +
                    (opening > 0 ? "0" : "1") + amountOrStop(opening, t.iban) + codaDate(opened) +
                    std::string(26 + 35, ' ') + "000");
    balances.opening(t, opening);
    std::int64_t seq = 0;
    do {
        run.entry();
        ++seq;
        const std::string s4 = f.counter(seq, 4);
        const std::string ustrd = rows.text(col("Ustrd"));
        if (charCount(mt940text::flat(ustrd)) > 149) ++f.cuts;
        const std::string value = rows.valueDate();
        dates.entry(rows, DateNotes::Kind::Value, value, codaDate(value), twoDigitYearReadBack(value));
        // A row without booking date (value-date mode) shows its value date there, told above.
        const std::string entryBooking = rows.bookingDate().empty() ? value : rows.bookingDate();
        if (!rows.bookingDate().empty())
            dates.entry(rows, DateNotes::Kind::Booking, entryBooking, codaDate(entryBooking),
                        twoDigitYearReadBack(entryBooking));
        out.line(0, "21" + s4 + "0000" + std::string(21, ' ') + (rows.debit() ? "1" : "0") +
                        amountOrStop(rows.amount(), t.iban) + codaDate(value) + "00101000" + "0" +
                        f.take(charsFrom(ustrd, 1, 53), 53) + codaDate(entryBooking) + "000" + "01" + " 0");
        out.line(0, "22" + s4 + "0000" + f.take(charsFrom(ustrd, 54, 53), 53) + std::string(62, ' ') + "1 0");
        out.line(0, "23" + s4 + "0000" + f.take(rows.text(col("PartyIBAN")), 37) +
                        f.take(rows.text(col("PartyNm")), 35) + f.take(charsFrom(ustrd, 107, 43), 43) + "0 0");
    } while (rows.nextRow());
    const std::string closingDay = closingDate(t);
    dates.balance(t, DateNotes::Balance::Closing, closingDay, codaDate(closingDay),
                  twoDigitYearReadBack(closingDay));
    out.line(0, "8000" + iban34 + ccy + (closing > 0 ? "0" : "1") + amountOrStop(closing, t.iban) +
                    codaDate(closingDay) + std::string(64, ' ') + "0");
    balances.closing(t, opening, closing, true);
    // The record count of the published standard: every record but the header and the trailer.
    out.line(0, "9" + std::string(15, ' ') + f.counter(3 * t.rows + 2, 6) + amountOrStop(t.debitSum, t.iban) +
                    amountOrStop(t.creditSum, t.iban) + std::string(75, ' ') + "2");
    out.commit();
    // A note of a finished export, not a failure: the file is complete.
    if (f.cuts > 0)
        ErrorModule::AddERRORrow(tekst(TextId::File12Values,
                                       "Bestand %1: %2 waarden waren te lang voor hun veld en zijn ingekort.",
                                       {fileName, numbertext::shownCount(f.cuts)}));
}

}  // namespace

void WriteCODA() {
    exportkernel::ExportRun run(kindcode::kCoda, false);
    run.execute([&](exportkernel::ExportRun& r) {
        const std::filesystem::path target = CAMTMT940::fBankFiles[0];
        const std::filesystem::path folder = target.parent_path();
        const std::string chosen = target.filename().string();
        exportkernel::StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT, true);
        // The progress window counts files: one per account.
        CAMTMT940::iBANKfileCount = rows.statementCount();
        CAMTMT940::iBANKfileCurrent = 0;
        bool more = rows.nextStatement();
        r.begin(rows.totalRows());
        std::set<std::string> taken;  // the names written in this run, in lower case
        exportkernel::DateNotes dates;
        exportkernel::BalanceNotes balances;
        while (more) {
            ++CAMTMT940::iBANKfileCurrent;
            writeAccount(r, rows, folder, chosen, taken, dates, balances);
            r.checkCancel();
            more = rows.nextStatement();
        }
        dates.finish();
        balances.finish();
    });
}
