// The OFX writer: the data database as one OFX 1.0.2 document in SGML form, one statement per
// account and statement number, with a ledger balance per statement.
//
// The header declares CHARSET 1252, so every text is written in Windows-1252 (a character it
// cannot hold becomes its nearest plain letter, or "?" where there is none, and the report says how
// many were replaced); control characters become blanks and "&", "<" and ">" are escaped in
// every value from the data, so no text can open or close an element.
#include <string>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "core/UnicodeText.h"
#include "core/Utilities.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/MT940Text.h"
#include "writers/OfxText.h"
#include "writers/Writers.h"

namespace ofxtext {

using namespace exportkernel;

std::string toWindows1252(std::string_view utf8, Replaced* replaced) {
    // Composed first: an accent written as a mark of its own after its letter ("e" and U+0301)
    // is the letter Windows-1252 holds ("é"), not a letter and a "?".
    const std::string s = unicodetext::composed(cleanText(utf8));
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // The text is valid UTF-8 after cleanText: every sequence decodes.
        unsigned cp = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        if (cp >= 0x80 && !texttool::utf8At(s, i, cp, len)) len = 1;
        i += len;
        if (cp < 0x20 || cp == 0x7F)
            out.push_back(' ');
        else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
            out.push_back(static_cast<char>(cp));
        else if (const unsigned char b = texttool::windows1252Byte(cp)) {
            out.push_back(static_cast<char>(b));
        } else if (const std::string_view letter = texttool::latinExtendedToAscii(cp); !letter.empty()) {
            out.append(letter);
            if (replaced) ++replaced->byLetter;
        } else {
            out.push_back('?');
            if (replaced) ++replaced->byQuestion;
        }
    }
    return out;
}

std::string value(std::string_view s, Replaced* replaced) { return escapeMarkup(toWindows1252(s, replaced)); }

}  // namespace ofxtext

namespace {

using namespace exportkernel;
using namespace ofxtext;

std::string digits8(const std::string& date) { return replaceAll(date, "-", ""); }

void writeOfx(ExportRun& run, StatementReader& rows) {
    OutputFile& out = run.output();
    Replaced replaced;
    const auto value = [&](std::string_view s) { return ofxtext::value(s, &replaced); };
    BalanceNotes balanceNotes;
    bool more = rows.nextStatement();
    run.begin(rows.totalRows());
    for (const char* h : {"OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE", "ENCODING:USASCII",
                          "CHARSET:1252", "COMPRESSION:NONE", "OLDFILEUID:NONE", "NEWFILEUID:NONE", ""})
        out.line(0, h);
    const CreationInstant& t = run.instant();
    const auto sp = [](int level) { return std::string(static_cast<std::size_t>(2 * level), ' '); };
    const auto line = [&](int level, const std::string& text) { out.line(0, sp(level) + text); };
    line(0, "<OFX>");
    line(1, "<SIGNONMSGSRSV1>");
    line(2, "<SONRS>");
    line(3, "<STATUS>");
    line(4, "<CODE>0");
    line(4, "<SEVERITY>INFO");
    line(3, "</STATUS>");
    line(3, "<DTSERVER>" + zeroPad(t.year, 4) + zeroPad(t.month, 2) + zeroPad(t.day, 2) + zeroPad(t.hour, 2) +
                zeroPad(t.minute, 2) + zeroPad(t.second, 2));
    line(3, "<LANGUAGE>ENG");
    line(2, "</SONRS>");
    line(1, "</SIGNONMSGSRSV1>");
    line(1, "<BANKMSGSRSV1>");
    while (more) {
        const StatementTotals& st = rows.totals();
        rows.nextRow();
        line(2, "<STMTTRNRS>");
        line(3, "<TRNUID>1");
        line(3, "<STATUS>");
        line(4, "<CODE>0");
        line(4, "<SEVERITY>INFO");
        line(3, "</STATUS>");
        line(3, "<STMTRS>");
        line(4, "<CURDEF>" + writtenCurrency(st));
        line(4, "<BANKACCTFROM>");
        line(5, "<BANKID>BANK");
        line(5, "<ACCTID>" + value(st.iban));
        line(5, "<ACCTTYPE>CHECKING");
        line(4, "</BANKACCTFROM>");
        line(4, "<BANKTRANLIST>");
        // The statement's first date, the date its rows are ordered and its balances reckoned by (in
        // value-date mode the first value date): the balance at the first entry's booking date would
        // already hold the entries of earlier value dates, which the closing balance adds again.
        line(5, "<DTSTART>" + digits8(st.firstDate) + "120000");
        const double opening = run.saldo().dGetSaldo(st.iban, st.number, st.firstDate, false, st.currencyKey);
        const double closing = checkedBalance(closingBalance(opening, st), st);
        // The file writes no opening balance: a closing rounded through it is told here.
        balanceNotes.closing(st, opening, closing, false);
        const std::string end = digits8(st.lastDate);
        line(5, "<DTEND>" + end + "120000");
        do {
            run.entry();
            const bool debit = rows.debit();
            const std::string date = digits8(rows.rowDate()) + "120000";
            line(5, "<STMTTRN>");
            line(6, debit ? "<TRNTYPE>DEBIT" : "<TRNTYPE>CREDIT");
            line(6, "<DTPOSTED>" + date);
            line(6, "<DTAVAIL>" + date);
            // Signed by its side; an amount that rounds to 0.00 carries no sign.
            line(6, "<TRNAMT>" + formatAmount(debit ? -rows.amount() : rows.amount(), true));
            line(6, "<FITID>" + zeroPad(CAMTMT940::iBANKcurrent.load(), 5));
            const std::string name = rows.text(col("PartyNm"));
            if (!name.empty()) line(6, "<NAME>" + value(name));
            const std::string ustrd = rows.text(col("Ustrd"));
            if (!ustrd.empty()) line(6, "<MEMO>" + trim(value(rows.text(col("PartyIBAN")) + " " + ustrd)));
            line(5, "</STMTTRN>");
        } while (rows.nextRow());
        line(4, "</BANKTRANLIST>");
        line(4, "<LEDGERBAL>");
        std::string balance = formatAmount(closing, true);
        if (balance == "-0.00") balance = "0.00";
        line(5, "<BALAMT>" + balance);
        line(5, "<DTASOF>" + digits8(closingDate(st)) + "120000");
        line(4, "</LEDGERBAL>");
        line(3, "</STMTRS>");
        line(2, "</STMTTRNRS>");
        run.checkCancel();
        more = rows.nextStatement();
    }
    line(1, "</BANKMSGSRSV1>");
    line(0, "</OFX>");
    balanceNotes.finish();
    if (const std::int64_t total = replaced.byLetter + replaced.byQuestion; total > 0)
        ErrorModule::AddERRORrow(
            tekst(TextId::CharactersOutsideWindows1252,
                  "Tekens buiten Windows-1252 in %1: %2 vervangen, %3 daarvan door hun gewone "
                  "letter en de overige door '?'.",
                  {CAMTMT940::fBankFiles.empty() ? std::string() : CAMTMT940::fBankFiles[0].filename().string(),
                   numbertext::shownCount(total), numbertext::shownCount(replaced.byLetter)}));
}

}  // namespace

void WriteOFX() {
    exportkernel::ExportRun run(kindcode::kOfx);
    run.execute([&](exportkernel::ExportRun& r) {
        exportkernel::StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT);
        writeOfx(r, rows);
    });
}
