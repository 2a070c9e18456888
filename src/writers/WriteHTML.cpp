// The XHTML statement report: one XHTML 1.1 page with, per statement, a heading, a table of its
// opening and closing balance and a table of its transactions. Fixed English texts. Every text from
// the data is repaired, cleaned of characters XML forbids and escaped, so a crafted statement file
// cannot put markup or script into the page the program opens afterwards, and each value stands in
// a <bdi> element (the XHTML namespace's isolate, which browsers honour whatever the document type),
// so that a bidi control inside a value cannot turn the text beside it round.

#include <cmath>
#include <mutex>

#include "core/Globals.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "store/Statements.h"
#include "writers/ExportKernel.h"
#include "writers/Writers.h"

namespace {

using exportkernel::col;

std::mutex signsMutex;
std::string thousandsSign = ",";
std::string decimalSign = ".";

// Any text of the data as element content.
std::string xmlText(const std::string& s) { return exportkernel::escapeXMLdata(exportkernel::cleanText(s)); }

// A value of the data as element content in a text direction of its own (<bdi>): a right-to-left
// override in a name reverses that name only, never the text beside it.
std::string dataText(const std::string& s) { return "<bdi>" + xmlText(s) + "</bdi>"; }

void styleSheet(exportkernel::OutputFile& out) {
    static const char* const kRules[][4] = {
        {"body {", "font-family: Arial, \"Segoe UI\", sans-serif;", "margin: 0 auto;", "width: 1300px;"},
        {".FCode {", "color: silver;", "font-size: small;", nullptr},
        {".debit {", "background: #FFD1A4;", nullptr, nullptr},
        {".credit {", "background: #CCFFCC;", nullptr, nullptr},
        {"table {", "margin-top: .5em;", "border: 0;", "border-collapse: collapse;"},
        {"hr {", "margin: 1em auto;", nullptr, nullptr},
        {"td, th {", "padding: 5px 10px;", "border: 1px solid black;", nullptr},
        {"tr:nth-child(2n+1), .odd /* represents every odd row of an HTML table */ {", "background-color: #BFDEB9;",
         nullptr, nullptr},
        {"tr:nth-child(odd) , .odd /* same */ {", "background-color: #BFDEB9;", nullptr, nullptr},
        {"tr:nth-child(2n+0), .even /* represents every even row of an HTML table */ {", "background-color: #F6FFDA;",
         nullptr, nullptr},
        {"tr:nth-child(even), .even /* same */ {", "background-color: #F6FFDA;", nullptr, nullptr},
        {".trx tr:nth-child(1), .thead {", "background-color: #96B183;", nullptr, nullptr},
        {".alignC {", "text-align: center;", nullptr, nullptr},
        {".alignR {", "text-align: right;", nullptr, nullptr},
        {".alignL {", "text-align: left;", nullptr, nullptr},
        {".bold {", "font-weight: bold;", nullptr, nullptr},
        {".red {", "color: red;", nullptr, nullptr},
        {".valD, .bookD, .amount {", "width: 6em;", nullptr, nullptr},
        {".dc {", "width: 2em;", nullptr, nullptr},
        {".trx {", "width: 100%;", nullptr, nullptr},
    };
    for (const auto& rule : kRules) {
        for (const char* line : rule)
            if (line) out.line(2, line);
        out.line(2, "}");
    }
}

std::string balanceText(double balance) { return reportAmount(balance) + (balance >= 0 ? " C" : " D"); }

}  // namespace

void setReportNumberSigns(const std::string& thousands, const std::string& decimal) {
    std::lock_guard lock(signsMutex);
    thousandsSign = thousands;
    decimalSign = decimal;
}

std::string reportAmount(double value) {
    std::string thousands, decimal;
    {
        std::lock_guard lock(signsMutex);
        thousands = thousandsSign;
        decimal = decimalSign;
    }
    const std::string plain = exportkernel::formatAmount(value, true);  // "-1234.50"
    const bool negative = !plain.empty() && plain[0] == '-';
    const std::string digits = plain.substr(negative ? 1 : 0, plain.find('.') - (negative ? 1 : 0));
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += thousands;
        out += digits[i];
    }
    return out + decimal + plain.substr(plain.find('.') + 1);
}

void WriteHTML() {
    exportkernel::ExportRun run(kindcode::kHtml);
    run.execute([](exportkernel::ExportRun& r) {
        exportkernel::OutputFile& out = r.output();
        out.line(0, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
        out.line(0, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\"");
        out.line(0, "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">");
        out.line(0, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
        out.line(0, "<head>");
        out.line(1, "<style type=\"text/css\">");
        styleSheet(out);
        out.line(1, "</style>");
        out.line(0, "</head>");
        out.line(0, "<body>");

        exportkernel::StatementReader rows(r.db(), DECLenFUNCT::sGetFilter(1), DECLenFUNCT::bUSEvalDT);
        const std::int64_t total = rows.totalRows();
        if (total > 0) {
            r.begin(total);
        } else {
            // An empty selection is no failure here: the page is written with an empty body.
            CAMTMT940::sBANKstatus.set("TRAN");
            CAMTMT940::iBANKtotal = 0;
            CAMTMT940::iBANKcurrent = 0;
        }
        exportkernel::BalanceNotes balanceNotes;
        while (rows.nextStatement()) {
            const exportkernel::StatementTotals& t = rows.totals();
            out.line(1, "<h1 class =\"alignC bold\">Bank statement " + dataText(t.number) + "</h1>");
            out.line(1, "<p class =\"alignC\">Bank account number " + dataText(t.iban) + "</p>");
            out.line(1, "<p class =\"alignC\">Currency: " + dataText(t.currency) + "</p>");
            const double opening =
                exportkernel::checkedBalance(r.saldo().dGetSaldo(t.iban, t.number, t.firstDate, false, t.currencyKey), t);
            const double closing = exportkernel::checkedBalance(exportkernel::closingBalance(opening, t), t);
            balanceNotes.opening(t, opening);
            balanceNotes.closing(t, opening, closing, true);
            out.line(1, "<table class=\"balance\">");
            out.line(2, "<tr class=\"odd\">");
            out.line(3, "<td class =\"alignR\">Opening balance on <span class=\"bold\">" + dataText(t.firstDate) +
                            "</span></td>");
            out.line(3, "<td class =\"alignR bold\">" + xmlText(balanceText(opening)) + "</td>");
            out.line(3, "<td class =\"alignR bold\">" + dataText(t.currency) + "</td>");
            out.line(2, "</tr>");
            out.line(2, "<tr class=\"even\">");
            out.line(3, "<td class =\"alignR\">Closing balance on <span class=\"bold\">" +
                            dataText(exportkernel::closingDate(t)) + "</span></td>");
            out.line(3, "<td class =\"alignR bold\">" + xmlText(balanceText(closing)) + "</td>");
            out.line(2, "</tr>");
            out.line(1, "</table>");

            out.line(1, "<table class=\"trx\">");
            out.line(2, "<tr class=\"thead\">");
            out.line(3, "<th class =\"alignC bookD\">book.date</th>");
            out.line(3, "<th class =\"alignC valD\">val.date</th>");
            out.line(3, "<th class =\"alignC dc\">D/C</th>");
            out.line(3, "<th class =\"alignR amount\">Amount</th>");
            out.line(3, "<th class =\"alignL info\">Details</th>");
            out.line(2, "</tr>");
            while (rows.nextRow()) {
                r.entry();
                // The statement reader's rules, so the rows agree with the balances above them.
                const bool debit = rows.debit();
                const double amount = rows.amount();
                const std::string extra = rows.text(col("AddtlNtryInf"));
                const std::string remittance = rows.text(col("Ustrd"));
                // Each value of the details in a direction of its own.
                std::string details;
                const auto add = [&details](const std::string& value) {
                    if (trim(value).empty()) return;
                    if (!details.empty()) details += ' ';
                    details += dataText(trim(value));
                };
                add(rows.text(col("PartyIBAN")));
                add(rows.text(col("PartyNm")));
                if (extra != remittance) add(extra);
                add(remittance);
                add(rows.text(col("PmtInfId")));
                out.line(2, "<tr class=\"even\">");
                out.line(3, "<td class =\"alignR\">" + dataText(rows.text(col("BookgDt"))) + "</td>");
                out.line(3, "<td class =\"alignR\">" + dataText(rows.text(col("ValDt"))) + "</td>");
                out.line(3, std::string("<td class =\"alignC\">") + (debit ? "D" : "C") + "</td>");
                out.line(3, std::string("<td class =\"") + (debit ? "alignR red" : "alignR") + "\">" +
                                xmlText(reportAmount(amount)) + "</td>");
                out.line(3, "<td class =\"alignL\">" + details + "</td>");
                out.line(2, "</tr>");
            }
            out.line(1, "</table>");
            out.line(0, "<hr />");
        }
        out.line(0, "</body>");
        out.line(0, "</html>");
        balanceNotes.finish();
    });
}
