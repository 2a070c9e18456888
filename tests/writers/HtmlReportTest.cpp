// The XHTML statement report: the golden page of two accounts with two statements each, the
// balances per statement, hostile texts that stay text, an empty selection and failing targets.

#include "WriterTestSupport.h"

#include <set>

#include "core/Text.h"

using namespace writertest;

namespace {

class HtmlReportTest : public ExportTest {
protected:
    fs::path exportHtml(const std::string& name = "report.htm") {
        const fs::path target = tmp.path() / "exports" / name;
        fs::create_directories(target.parent_path());
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKtype.set("96");
        CAMTMT940::bBANKklaar = false;
        WriteHTML();
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        return target;
    }
    void row(const std::string& iban, const std::string& seq, const std::string& day, const std::string& amt,
             const std::string& side, const std::string& name, const std::string& text) {
        insertRow({{"StmtIBAN", iban},
                   {"StmtElctrncSeqNb", seq},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", day},
                   {"ValDt", day},
                   {"Amt", amt},
                   {"CdtDbtInd", side},
                   {"Details", "false"},
                   {"PartyIBAN", "NL02BANK0000000002"},
                   {"PartyNm", name},
                   {"Ustrd", text},
                   {"AddtlNtryInf", text}});
    }
    static bool wellFormed(const fs::path& file) {
        return std::system(("xmllint --noout --nonet '" + file.string() + "' 2>/dev/null").c_str()) == 0;
    }
};

}  // namespace

TEST_F(HtmlReportTest, TwoAccountsInStatementOrderWithTheirBalances) {
    freshDataDb();
    row("NL91ABNA0417164300", "10", "2024-03-04", "100", "CRDT", "Klant A", "Factuur 10");
    row("NL91ABNA0417164300", "9", "2024-03-01", "1234.5", "DBIT", "Leverancier B", "Inkoop 9");
    row("NL91ABNA0417164300", "9", "2024-03-02", "12345.678", "CRDT", "Klant C", "Factuur 11");
    row("BE68539007547034", "1", "2024-03-01", "0.5", "DBIT", "Bank", "Kosten");
    insertBalance("NL91ABNA0417164300", "PRCD", "500", "CRDT", "2024-03-01", "9");
    insertBalance("NL91ABNA0417164300", "PRCD", "11611.18", "CRDT", "2024-03-04", "10");
    setReportNumberSigns(",", ".");
    const fs::path file = exportHtml();
    const std::string page = readFile(file);
    const fs::path golden = fixture("html_export/two_accounts.htm");
    if (std::getenv("KV_WRITE_GOLDEN")) writeFile(golden, page);
    EXPECT_EQ(page, readFile(golden));
    EXPECT_TRUE(wellFormed(file));
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 4);
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 4);
    // Statement 9 opens at 500.00 C and closes at 500 - 1234.50 + 12345.68 = 11,611.18 C.
    EXPECT_NE(page.find(">500.00 C</td>"), std::string::npos);
    EXPECT_NE(page.find(">11,611.18 C</td>"), std::string::npos);
    EXPECT_NE(page.find(">12,345.68</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class =\"alignR red\">1,234.50</td>"), std::string::npos);
    // BE before NL, statement 9 before 10.
    EXPECT_LT(page.find("Bank account number <bdi>BE68539007547034</bdi>"), page.find("Bank statement <bdi>9</bdi><"));
    EXPECT_LT(page.find("Bank statement <bdi>9</bdi><"), page.find("Bank statement <bdi>10</bdi><"));
    EXPECT_NE(page.find(">-0.50 D</td>"), std::string::npos);  // no opening balance: 0, then the debit

    // The user's own separators: a blank and a decimal comma.
    setReportNumberSigns("\u00A0", ",");
    EXPECT_NE(readFile(exportHtml("fr.htm")).find(">12\u00A0345,68</td>"), std::string::npos);
    setReportNumberSigns(",", ".");
}

TEST_F(HtmlReportTest, DataNeverBecomesMarkup) {
    freshDataDb();
    insertRow({{"StmtIBAN", "<script>alert(1)</script>"},
               {"StmtElctrncSeqNb", "1\" onload=\"x"},
               {"StmtCcy", "E&R"},
               {"BookgDt", "2024-02-28T10:00:00"},
               {"ValDt", "<b>2024</b>"},
               {"Amt", "10"},
               {"CdtDbtInd", "DBIT"},
               {"PartyNm", std::string("ctl\x01 bad \xE9 & 'q'")},
               {"Ustrd", std::string(40000, 'x')},
               {"AddtlNtryInf", "<img src=x onerror=alert(1)>"}});
    const fs::path file = exportHtml();
    EXPECT_TRUE(wellFormed(file));
    const std::string page = readFile(file);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    // Elements and attributes come only from the writer: the names of every start tag.
    std::set<std::string> names;
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        std::size_t end = page.find_first_of(" >/", at + 1);
        names.insert(page.substr(at + 1, end - at - 1));
    }
    for (const std::string& n : names)
        EXPECT_TRUE((std::set<std::string>{"?xml", "!DOCTYPE", "html", "head", "style", "body", "h1", "p", "table",
                                           "tr", "td", "th", "span", "hr", "bdi", ""})
                        .count(n))
            << n;
}

// Each value stands in a text direction of its own: a name reversed under a right-to-left override
// turns only itself round, never the remittance text beside it. Before, the override was written
// into the cell bare and the whole rest of the cell was shown reversed.
TEST_F(HtmlReportTest, EachValueStandsInADirectionOfItsOwn) {
    freshDataDb();
    row("NL91ABNA0417164300", "1", "2024-03-01", "10", "CRDT", "\u202EABUC FO KNAB", "Factuur 12");
    const fs::path file = exportHtml();
    EXPECT_TRUE(wellFormed(file));
    const std::string page = readFile(file);
    EXPECT_NE(page.find("<td class =\"alignL\"><bdi>NL02BANK0000000002</bdi> <bdi>\u202EABUC FO KNAB</bdi> "
                        "<bdi>Factuur 12</bdi></td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Bank account number <bdi>NL91ABNA0417164300</bdi>"), std::string::npos);
    EXPECT_NE(page.find("<td class =\"alignR\"><bdi>2024-03-01</bdi></td>"), std::string::npos);
}

// A row's D/C and amount follow the same rules as the statement's balances: a stored negative
// amount turns the side round, the side mark is read without regard to case.
TEST_F(HtmlReportTest, RowsAgreeWithTheBalanceOfTheirStatement) {
    freshDataDb();
    row("NL91ABNA0417164300", "1", "2024-03-01", "-20", "CRDT", "Terugboeking", "a");
    row("NL91ABNA0417164300", "1", "2024-03-02", "5", "dbit", "Kosten", "b");
    row("NL91ABNA0417164300", "1", "2024-03-03", "100", "CRDT", "Klant", "c");
    setReportNumberSigns(",", ".");
    const std::string page = readFile(exportHtml());
    auto cells = [&page](const std::string& party) {
        const std::size_t at = page.find(party);
        const std::size_t from = page.rfind("<tr", at);
        return page.substr(from, at - from);
    };
    EXPECT_NE(cells("Terugboeking").find(">D</td>"), std::string::npos);
    EXPECT_NE(cells("Terugboeking").find("<td class =\"alignR red\">20.00</td>"), std::string::npos);
    EXPECT_NE(cells("Kosten").find(">D</td>"), std::string::npos);
    EXPECT_NE(cells("Kosten").find("<td class =\"alignR red\">5.00</td>"), std::string::npos);
    EXPECT_NE(cells("Klant").find(">C</td>"), std::string::npos);
    EXPECT_NE(cells("Klant").find("<td class =\"alignR\">100.00</td>"), std::string::npos);
    EXPECT_NE(page.find(">75.00 C</td>"), std::string::npos);  // 0 - 20 - 5 + 100
}

TEST_F(HtmlReportTest, ARowWithAnImpossibleDateIsReportedAndLeftOut) {
    freshDataDb();
    row("NL91ABNA0417164300", "1", "2024-02-30", "1", "CRDT", "x", "y");
    const std::string page = readFile(exportHtml());
    EXPECT_FALSE(errorRows().empty());
    EXPECT_FALSE(ErrorModule::bIsError);  // a warning: the page is written
    EXPECT_EQ(page.find("2024-02-30"), std::string::npos) << page.substr(page.find("<body>"));
}

TEST_F(HtmlReportTest, EmptySelectionAndFailingTargets) {
    freshDataDb();
    const std::string empty = readFile(exportHtml());
    EXPECT_TRUE(endsWith(empty, "<body>\r\n</body>\r\n</html>\r\n"));
    EXPECT_EQ(std::count(empty.begin(), empty.end(), '\n'), 77);
    EXPECT_TRUE(errorRows().empty());

    row("NL91ABNA0417164300", "1", "2024-03-01", "1", "CRDT", "x", "y");
    CAMTMT940::fBankFiles = {tmp.path() / "missing-folder" / "r.htm"};
    CAMTMT940::bBANKklaar = false;
    WriteHTML();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_FALSE(errorRows().empty());
    EXPECT_FALSE(fs::exists(tmp.path() / "missing-folder" / "r.htm"));
    EXPECT_TRUE(writerAvailable("96"));
}

// scripts/screenshot-report asks for a report written from a statement fixture through KV_REPORT_HTML,
// to render it in a headless browser.
TEST_F(HtmlReportTest, ReportForTheBrowserPicture) {
    const char* out = std::getenv("KV_REPORT_HTML");
    if (!out) GTEST_SKIP() << "no KV_REPORT_HTML";
    importCamt({fixture("camt053_export/three_accounts.xml")});
    setReportNumberSigns(",", ".");
    const fs::path file = exportHtml();
    EXPECT_TRUE(errorRows().empty());
    EXPECT_TRUE(wellFormed(file));
    fs::copy_file(file, out, fs::copy_options::overwrite_existing);
}
