// A statement read twice in one import batch is stored twice and said to be (it was doubled without a
// word): the same statement (its names and what it holds) twice, or a file that is byte for byte an
// earlier file of the batch.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "convert/BankFileType.h"
#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "convert/FileKinds.h"
#include "convert/RepeatedStatements.h"
#include "core/Db.h"
#include "core/KindCodes.h"
#include "core/Language.h"
#include "readers/shared/StatementFingerprint.h"
#include "store/BICloader.h"
#include "store/DataDb.h"

using namespace drivertest;
using importexport::RunOutcome;
using importexport::RunStatus;

namespace {

fs::path hostile(const std::string& name) { return fs::path(KV_FIXTURES) / "mt940" / "hostile" / name; }

// A fixture named with its folder ("repeated/x.sta"), or one of mt940/hostile.
fs::path fixture(const std::string& name) {
    return name.find('/') == std::string::npos ? hostile(name) : fs::path(KV_FIXTURES) / name;
}

class RepeatedStatementsTest : public DriverTest {
protected:
    // One import batch of the files (copied into the input folder under the given names) with the
    // real readers; answers the rows of the error report.
    std::vector<std::string> importBatch(const std::vector<std::pair<std::string, std::string>>& files) {
        fs::create_directories(root / "in");
        std::vector<fs::path> paths;
        for (const auto& [fixtureName, name] : files) {
            fs::copy_file(fixture(fixtureName), root / "in" / name, fs::copy_options::overwrite_existing);
            paths.push_back(root / "in" / name);
        }
        return importPaths(paths);
    }
    // One import batch of the files as they are.
    std::vector<std::string> importPaths(const std::vector<fs::path>& paths) {
        ErrorModule::ResetERROR();
        CAMTMT940::fBankFiles = paths;
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940class converter;
        RunStatus status;
        std::stop_source source;
        importexport::ThreadADF_Run(converter, status, source.get_token());
        EXPECT_EQ(status.result(), RunOutcome::Finished);
        return ErrorModule::sErrorData.get();
    }
    static std::size_t rowsWith(const std::vector<std::string>& rows, const std::string& part) {
        return static_cast<std::size_t>(
            std::count_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; }));
    }
    // The rows that tell a statement or a file read more than once.
    static std::size_t repeatedRows(const std::vector<std::string>& rows) {
        return rowsWith(rows, "meer dan eens ingelezen") + rowsWith(rows, "dubbel ingelezen");
    }
};

// a.sta holds statements 00201 and 00202, copy_of_a.sta is a byte copy of it, b.sta holds 00202
// again (another message reference) and 00203. The copy is told once as a copy (its 00201 is not
// told again); 00202 is told with its three copies; every row stays stored: 2 + 2 + 2.
TEST_F(RepeatedStatementsTest, ARepeatedStatementAndACopiedFileAreToldAndStoredAsRead) {
    const auto rows = importBatch(
        {{"repeated_a.sta", "a.sta"}, {"repeated_a.sta", "copy_of_a.sta"}, {"repeated_b.sta", "b.sta"}});
    EXPECT_EQ(rowsWith(rows, "Bestand dubbel ingelezen: bestand copy_of_a.sta is byte voor byte gelijk aan bestand "
                             "a.sta van deze reeks; beide zijn opgeslagen"),
              1u)
        << importexport::errorReportText(rows);
    EXPECT_EQ(rowsWith(rows, "Afschrift meer dan eens ingelezen: afschrift 00202/001 van rekening NL91ABNA0417164300 "
                             "met eindsaldo op 2024-08-02 staat 3 keer in deze bestanden (a.sta, b.sta, "
                             "copy_of_a.sta)"),
              1u)
        << importexport::errorReportText(rows);
    EXPECT_EQ(rowsWith(rows, "00201/001"), 0u) << importexport::errorReportText(rows);
    EXPECT_EQ(rowsWith(rows, "00203/001"), 0u) << importexport::errorReportText(rows);
    EXPECT_EQ(transactionRows(dataDb()), 6);
}

// The same statement twice inside one file; a batch without repeats says nothing.
TEST_F(RepeatedStatementsTest, AStatementTwiceInOneFileIsToldAndDistinctStatementsAreNot) {
    auto rows = importBatch({{"repeated_within.sta", "day.sta"}});
    EXPECT_EQ(rowsWith(rows, "afschrift 00301/001 van rekening NL20RABO0300065264 met eindsaldo op 2024-09-01 staat 2 "
                             "keer in deze bestanden (day.sta)"),
              1u)
        << importexport::errorReportText(rows);
    EXPECT_EQ(transactionRows(dataDb()), 2);

    fs::remove_all(root / "in");
    rows = importBatch({{"repeated_a.sta", "a.sta"}, {"late_entries.sta", "late.sta"}});
    EXPECT_EQ(rowsWith(rows, "meer dan eens"), 0u) << importexport::errorReportText(rows);
    EXPECT_EQ(rowsWith(rows, "dubbel"), 0u) << importexport::errorReportText(rows);
}

// Reports without a closing balance (MT942, camt.052 without CLBD, camt.054) are known by account,
// number, sequence number, creation time and their entries. Before, the batch knew a statement only
// by its closing balance: each of these copies was stored without a word.
TEST_F(RepeatedStatementsTest, AReportWithoutClosingBalanceGivenTwiceIsTold) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> told;  // the rows expected, each once; none: nothing told
        std::int64_t rows;
    } cases[] = {
        {"MT942 twice in one file",
         {{"repeated/mt942_twice.sta", "intraday.sta"}},
         {"Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift 00118 van rekening NL91ABNA0417164300, "
          "aangemaakt op 2024-04-12T10:30:00+02:00, staat 2 keer in deze bestanden (intraday.sta); elk exemplaar is "
          "opgeslagen"},
         4},
        {"camt.052 without CLBD twice in one file",
         {{"repeated/camt052_twice.xml", "rpt.xml"}},
         {"afschrift RPT-1400 van rekening NL02RABO0123456789, aangemaakt op 2024-04-12T14:00:00, staat 2 keer in "
          "deze bestanden (rpt.xml)"},
         4},
        {"camt.054 twice in one file",
         {{"repeated/camt054_twice.xml", "ntf.xml"}},
         {"afschrift NTF-1400 van rekening NL02RABO0123456789, aangemaakt op 2024-04-12T14:00:00, staat 2 keer in "
          "deze bestanden (ntf.xml)"},
         4},
        // One number at two times, and two numbers at one time, all with the same entries: three reports.
        {"MT942 reports of one account that differ in number or time", {{"repeated/mt942_two_reports.sta", "day.sta"}}, {}, 6},
        {"MT942 in two files, the second with the next report after it",
         {{"repeated/mt942_1030.sta", "a.sta"}, {"repeated/mt942_1030_and_1400.sta", "b.sta"}},
         {"afschrift 00118 van rekening NL91ABNA0417164300, aangemaakt op 2024-04-12T10:30:00+02:00, staat 2 keer in "
          "deze bestanden (a.sta, b.sta)"},
         7},
        {"camt.054 sent again in a message of its own",
         {{"repeated/camt054_1400.xml", "ntf_1400.xml"}, {"repeated/camt054_1400_resent.xml", "ntf_1400_again.xml"}},
         {"afschrift NTF-1400 van rekening NL02RABO0123456789, aangemaakt op 2024-04-12T14:00:00, staat 2 keer in "
          "deze bestanden (ntf_1400.xml, ntf_1400_again.xml)"},
         4},
        // A whole file twice is told as the file, not again as its report.
        {"camt.054 file copied",
         {{"repeated/camt054_1400.xml", "ntf.xml"}, {"repeated/camt054_1400.xml", "ntf_copy.xml"}},
         {"Bestand dubbel ingelezen: bestand ntf_copy.xml is byte voor byte gelijk aan bestand ntf.xml"},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "in");
        const auto rows = importBatch(c.files);
        for (const std::string& t : c.told) EXPECT_EQ(rowsWith(rows, t), 1u) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "meer dan eens") + rowsWith(rows, "dubbel"), c.told.size())
            << importexport::errorReportText(rows);
        EXPECT_EQ(transactionRows(dataDb()), c.rows);
    }
}

// Without a creation time a report is named by its first and last booking date. Statement 7 comes
// twice in a.json and once in b.json with the same entries: told, three times in both files; 8 in
// b.json has other entries and 9 holds 7's entries given twice over in one statement: each is a
// statement of its own. (A report whose entries were one block given twice over was taken before
// for that report given twice.)
TEST(RepeatedWithoutClosing, ANumberWithoutCreationTimeIsNamedByItsBookingDates) {
    const auto statement = [](const char* file, const char* id, std::vector<std::pair<double, const char*>> entries) {
        stmtprint::Builder b;
        for (const auto& [amount, booked] : entries) {
            b.entryText("DBIT", std::to_string(amount));
            b.bookedOn(booked);
        }
        return b.print({file, "BE68539007547034", id, "", ""}, "EUR");
    };
    const std::vector<std::pair<double, const char*>> seven{{10.0, "2024-05-02"}, {20.0, "2024-05-03"}};
    const std::vector<stmtprint::Print> prints{
        statement("a.json", "7", seven),
        statement("a.json", "7", seven),
        statement("b.json", "7", seven),
        statement("b.json", "8", {{10.0, "2024-05-02"}, {10.0, "2024-05-02"}, {20.0, "2024-05-03"}}),
        statement("b.json", "9", {{10.0, "2024-05-02"}, {20.0, "2024-05-03"}, {10.0, "2024-05-02"}, {20.0, "2024-05-03"}}),
    };
    const auto rows = importexport::repeatedInBatch(prints, {});
    ASSERT_EQ(rows.size(), 1u) << importexport::errorReportText(rows);
    EXPECT_EQ(rows[0],
              "Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift 7 van rekening BE68539007547034 met "
              "boekingen van 2024-05-02 tot en met 2024-05-03 staat 3 keer in deze bestanden (a.json, b.json); elk "
              "exemplaar is opgeslagen, de transacties ervan staan dus meer dan eens in de dataset.");
}

// A statement is read twice when what it holds comes twice: the same names and the same content.
// Before, the batch knew a statement by its account, number and closing date (and a report without
// a closing balance by a block of entries given twice over), and cried wolf on files of one
// statement each: pages of one statement with one number, a statement with two closing balances,
// our own exports (several statements of one account under one identification), two payments alike
// in a payment block, two entries alike in an intraday report.
TEST_F(RepeatedStatementsTest, OnlyAStatementWhoseContentComesTwiceIsTold) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> told;  // each once; nothing else read more than once
        std::vector<std::string> alsoTold = {};  // other rows expected, each once
    } cases[] = {
        // Told: the same content twice.
        {"an MT940 statement twice in one file", {{"mt940/hostile/repeated_within.sta", "day.sta"}},
         {"afschrift 00301/001 van rekening NL20RABO0300065264 met eindsaldo op 2024-09-01 staat 2 keer in deze "
          "bestanden (day.sta)"}},
        {"an MT942 report twice in one file", {{"repeated/mt942_twice.sta", "intraday.sta"}},
         {"afschrift 00118 van rekening NL91ABNA0417164300, aangemaakt op 2024-04-12T10:30:00+02:00, staat 2 keer"}},
        {"a camt.054 notification sent again",
         {{"repeated/camt054_1400.xml", "a.xml"}, {"repeated/camt054_1400_resent.xml", "b.xml"}},
         {"afschrift NTF-1400 van rekening NL02RABO0123456789, aangemaakt op 2024-04-12T14:00:00, staat 2 keer in "
          "deze bestanden (a.xml, b.xml)"}},
        // The pages of one statement are one statement: sent again, it is told once, not page by page.
        {"an MT940 statement of two pages with one number sent again",
         {{"repeated/mt940_pages_same_number.sta", "a.sta"}, {"repeated/mt940_pages_same_number_resent.sta", "b.sta"}},
         {"afschrift 00244 van rekening NL91ABNA0417164300 met eindsaldo op 2024-09-03 staat 2 keer in deze "
          "bestanden (a.sta, b.sta)"}},
        {"a CAMT statement with two closing balances sent again",
         {{"repeated/camt053_two_clbd.xml", "a.xml"}, {"repeated/camt053_two_clbd_resent.xml", "b.xml"}},
         {"afschrift STM-0904 van rekening NL02RABO0123456789 met eindsaldo op 2024-09-04 staat 2 keer in deze "
          "bestanden (a.xml, b.xml)"}},

        // Not told: one statement each.
        {"an MT940 statement on two pages with the same :28C:, closing on one day",
         {{"repeated/mt940_pages_same_number.sta", "pages.sta"}},
         {}},
        {"a CAMT statement with two closing balances: the second balance, nothing more",
         {{"repeated/camt053_two_clbd.xml", "stmt.xml"}},
         {},
         {"een tweede saldo CLBD van 702,00 naast het eerste van 720,00"}},
        {"our CAMT.053 export of three statements of one account, two closing on one day",
         {{"repeated/export_camt53_one_day.xml", "export.xml"}},
         {}},
        {"our OFX export of the same three statements", {{"repeated/export_one_day.ofx", "export.ofx"}}, {}},
        {"a payment block with two payments alike", {{"repeated/pain001_payments_alike.xml", "pay.xml"}}, {}},
        {"an intraday report with two entries alike", {{"repeated/mt942_entries_alike.sta", "intraday.sta"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "in");
        const auto rows = importBatch(c.files);
        for (const std::string& t : c.told) EXPECT_EQ(rowsWith(rows, t), 1u) << importexport::errorReportText(rows);
        for (const std::string& t : c.alsoTold) EXPECT_EQ(rowsWith(rows, t), 1u) << importexport::errorReportText(rows);
        EXPECT_EQ(repeatedRows(rows), c.told.size()) << importexport::errorReportText(rows);
        EXPECT_GT(transactionRows(dataDb()), 0);
    }
}

// The pages of one camt.053 statement (StmtPgntn: the same account, Id and sequence number) that come
// in several files of one batch are one statement: the set complete across the files says nothing, a
// page missing across them is told, a page given again is told. Before, page 1 alone in its file was
// told as missing its next page although the batch's next file held it, and a page given again beside
// the whole statement in one file was stored twice in silence.
TEST_F(RepeatedStatementsTest, ThePagesOfAStatementInSeveralFilesAreOneStatement) {
    const std::string missing = "pagina 1 is niet de laatste (LastPgInd false), maar de volgende pagina ontbreekt";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> told;  // each once; nothing else about pages or repeats
        std::int64_t rows;
    } cases[] = {
        {"page 1 and page 2 (the last) in two files",
         {{"repeated/camt053_page1_of_2.xml", "a.xml"}, {"repeated/camt053_page2_of_2.xml", "b.xml"}},
         {},
         3},
        {"the file of page 2 read first",
         {{"repeated/camt053_page2_of_2.xml", "a.xml"}, {"repeated/camt053_page1_of_2.xml", "b.xml"}},
         {},
         3},
        {"page 1 and page 3 of three: page 2 is missing",
         {{"repeated/camt053_page1_of_2.xml", "a.xml"}, {"repeated/camt053_page3_of_3.xml", "b.xml"}},
         {"Afschrift 153 van rekening NL91ABNA0417164300 in bestand a.xml: " + missing},
         3},
        {"page 1 alone beside another statement",
         {{"repeated/camt053_page1_of_2.xml", "a.xml"}, {"repeated/mt940_statement_202.sta", "b.sta"}},
         {"Afschrift 153 van rekening NL91ABNA0417164300 in bestand a.xml: " + missing},
         4},
        {"page 2 sent again in a third file",
         {{"repeated/camt053_page1_of_2.xml", "a.xml"},
          {"repeated/camt053_page2_of_2.xml", "b.xml"},
          {"repeated/camt053_page2_of_2_resent.xml", "c.xml"}},
         {"afschrift STM-0603 van rekening NL91ABNA0417164300 met eindsaldo op 2024-06-03 staat 2 keer in deze "
          "bestanden (b.xml, c.xml)"},
         4},
        {"both pages in one file", {{"camt_check/pages_two.xml", "pages.xml"}}, {}, 3},
        {"both pages in one file and page 2 again in another",
         {{"camt_check/pages_two.xml", "a.xml"}, {"repeated/camt053_page2_of_2.xml", "b.xml"}},
         {"afschrift STM-0603 van rekening NL91ABNA0417164300 met eindsaldo op 2024-06-03 staat 2 keer in deze "
          "bestanden (b.xml, a.xml)"},
         4},
        {"both pages in one file and page 1 again in another",
         {{"camt_check/pages_two.xml", "a.xml"}, {"repeated/camt053_page1_of_2.xml", "b.xml"}},
         {"afschrift STM-0603 van rekening NL91ABNA0417164300, aangemaakt op 2024-06-04T06:00:00, staat 2 keer in "
          "deze bestanden (b.xml, a.xml)"},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "in");
        fs::remove(dataDb());
        const auto rows = importBatch(c.files);
        for (const std::string& t : c.told) EXPECT_EQ(rowsWith(rows, t), 1u) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "pagina") + repeatedRows(rows), c.told.size()) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "zonder eindsaldo (CLBD)"), 0u) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "klopt niet"), 0u) << importexport::errorReportText(rows);
        EXPECT_EQ(transactionRows(dataDb()), c.rows);
    }
}

// A statement whose pages lie in two files of a batch adds up across them, as its pages in one file
// do, whichever file comes first: a bank that gives the opening balance on the first page and the
// closing balance on the last, one that gives every page its own and one that repeats the whole
// statement's two balances on every page say nothing; pages that do not add
// up are told once, at the batch's end, naming the file of the balance that disagrees. Before, each
// file's pages were compared on their own, so that page 1 without a closing balance and page 2 without
// an opening one were compared with nothing: a closing balance 10,00 off, or a page that opened 90,00
// above where the page before closed, passed in silence.
TEST_F(RepeatedStatementsTest, TheBalancesOfAStatementAddUpAcrossItsFiles) {
    const std::string p1 = "camt_pages/p1_own_balances.xml", p2 = "camt_pages/p2_own_balances.xml";
    const std::string p1Opening = "camt_pages/p1_opening_only.xml", p2Closing = "camt_pages/p2_closing_only.xml";
    const std::string statement = "Afschrift 42 van rekening DE89370400440532013000 in bestand ";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> told;  // each once; nothing else about balances, pages or repeats
        std::int64_t rows;
    } cases[] = {
        {"every page its own balances", {{p1, "a.xml"}, {p2, "b.xml"}}, {}, 4},
        {"every page its own balances, the file of page 2 first", {{p2, "a.xml"}, {p1, "b.xml"}}, {}, 4},
        {"the opening on page 1, the closing on page 2", {{p1Opening, "a.xml"}, {p2Closing, "b.xml"}}, {}, 4},
        {"the same, the file of page 2 first", {{p2Closing, "a.xml"}, {p1Opening, "b.xml"}}, {}, 4},
        {"both pages in one file", {{"camt_pages/both_own_balances.xml", "a.xml"}}, {}, 4},
        {"the closing on page 2 is 10,00 off",
         {{p1Opening, "a.xml"}, {"camt_pages/p2_closing_wrong.xml", "b.xml"}},
         {statement + "b.xml klopt niet: eindsaldo volgens het bestand 1.345,95, ingelezen 1.335,95, verschil "
                      "-10,00."},
         4},
        {"page 2 opens 90,00 above the closing of page 1",
         {{p1, "a.xml"}, {"camt_pages/p2_does_not_follow.xml", "b.xml"}},
         {statement + "b.xml sluit niet aan op de vorige pagina: beginsaldo OPBD 1.101,20, eindsaldo CLBD van "
                      "afschrift 42 1.011,20, verschil +90,00."},
         4},
        {"page 2 sent again in a third file",
         {{p1, "a.xml"}, {p2, "b.xml"}, {p2, "c.xml"}},
         {"bestand c.xml is byte voor byte gelijk aan bestand b.xml"},
         6},
        {"every page the whole statement's opening and closing balance",
         {{"camt_pages/p1_whole_balances.xml", "a.xml"}, {"camt_pages/p2_whole_balances.xml", "b.xml"}},
         {},
         4},
        {"the same, the file of page 2 first",
         {{"camt_pages/p2_whole_balances.xml", "a.xml"}, {"camt_pages/p1_whole_balances.xml", "b.xml"}},
         {},
         4},
        {"every page the whole statement's balances in one file, the closing 10,00 off",
         {{"camt_pages/both_whole_closing_wrong.xml", "a.xml"}},
         {statement + "a.xml klopt niet: eindsaldo volgens het bestand 1.345,95, ingelezen 1.335,95, verschil "
                      "-10,00."},
         4},
        {"the last page the whole statement's transactions summary",
         {{p1, "a.xml"}, {"camt_pages/p2_whole_summary.xml", "b.xml"}},
         {},
         4},
        {"the same, the file of page 2 first",
         {{"camt_pages/p2_whole_summary.xml", "a.xml"}, {p1, "b.xml"}},
         {},
         4},
        {"page 1 alone", {{p1Opening, "a.xml"}}, {statement + "a.xml: pagina 1 is niet de laatste"}, 2},
        {"page 2 alone, its page 1 imported in an earlier batch", {{"camt_pages/p2_closing_wrong.xml", "b.xml"}}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "in");
        fs::remove(dataDb());
        const auto rows = importBatch(c.files);
        for (const std::string& t : c.told) EXPECT_EQ(rowsWith(rows, t), 1u) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "klopt niet") + rowsWith(rows, "pagina") + rowsWith(rows, "tweede saldo") +
                      rowsWith(rows, "zonder eindsaldo") + repeatedRows(rows),
                  c.told.size())
            << importexport::errorReportText(rows);
        EXPECT_EQ(transactionRows(dataDb()), c.rows);
    }
}

// The missing page is told in the user's language (it was told with the text of another line, an
// entry's number: "entry 1, ").
TEST_F(RepeatedStatementsTest, AMissingPageIsToldInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    const auto rows = importBatch({{"repeated/camt053_page1_of_2.xml", "a.xml"}});
    EXPECT_EQ(rowsWith(rows, "Statement 153 of account NL91ABNA0417164300 in file a.xml: page 1 is not the last "
                             "(LastPgInd false), but the next page is missing; the entries were read."),
              1u)
        << importexport::errorReportText(rows);
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}

// A file of the batch: a fixture, or a fixture with some of its text replaced (the same statement
// sent again with another header, or another statement with the same figures).
struct BatchFile {
    std::string fixture;
    std::string name;
    std::vector<std::pair<std::string, std::string>> replaced = {};
};

class TransactionsAlike : public RepeatedStatementsTest {
protected:
    std::vector<std::string> importFiles(const std::vector<BatchFile>& files) {
        fs::remove_all(root / "in");
        fs::create_directories(root / "in");
        std::vector<fs::path> paths;
        for (const BatchFile& f : files) {
            std::ifstream in(fixture(f.fixture), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const auto& [from, to] : f.replaced) {
                const std::size_t before = text.size();
                std::size_t n = 0;
                for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                    text.replace(at, from.size(), to);
                    ++n;
                }
                EXPECT_GT(n, 0u) << from << " is not in " << f.fixture << " (" << before << " bytes)";
            }
            writeText(root / "in" / f.name, text);
            paths.push_back(root / "in" / f.name);
        }
        return importPaths(paths);
    }
};

// What tells two transactions apart is part of a statement's fingerprint (each entry's own reference
// and counterparty, where the format gives them), a final statement is the same statement whenever
// it was made, the same statement read in two formats is told, and so is a page given again. Before,
// two transactions alike in account, day and amount were told as a statement read twice wherever a
// format has no balances (each file below of the "not told" half was), while a camt.053 sent again
// with a new creation time, an MT940 statement beside its camt.053 and a page given again on its own
// were stored twice in silence.
TEST_F(TransactionsAlike, OnlyTheSameStatementIsToldAndTransactionsAlikeAreNot) {
    const std::vector<std::pair<std::string, std::string>> otherReferences = {
        {"0802-00", "0803-00"}, {"ABN0802", "ABN0803"}, {"STM-20240803", "STM-20240804"}};
    const struct {
        const char* what;
        std::vector<BatchFile> files;
        std::vector<std::string> told;  // each once; nothing else read more than once
    } cases[] = {
        // Not told: other transactions, alike in account, day and amount.
        {"two JSON files: a cafe and a town hall, each -2,50 on one day",
         {{"repeated/json_cafe.json", "cafe.json"}, {"repeated/json_town_hall.json", "town_hall.json"}},
         {}},
        {"a JSON export whose rows of two accounts interleave",
         {{"repeated/json_two_accounts_interleaved.json", "export.json"}},
         {}},
        {"two pain.001 files whose block 1 pays 250,00 to another creditor",
         {{"repeated/pain001_block1_a.xml", "a.xml"}, {"repeated/pain001_block1_b.xml", "b.xml"}},
         {}},
        {"two OFX statements without a ledger balance",
         {{"repeated/ofx_no_ledger_a.ofx", "a.ofx"}, {"repeated/ofx_no_ledger_b.ofx", "b.ofx"}},
         {}},
        {"a camt.053 statement and one with its figures but other entries' references",
         {{"repeated/camt053_statement_202.xml", "a.xml"},
          {"repeated/camt053_statement_202.xml", "b.xml", otherReferences}},
         {}},
        {"an MT940 statement and a camt.053 of another number with its figures",
         {{"repeated/mt940_statement_202.sta", "a.sta"},
          {"repeated/camt053_statement_202.xml", "b.xml", {{"<ElctrncSeqNb>202", "<ElctrncSeqNb>203"}}}},
         {}},

        // Told: a true copy of each, sent again with another header.
        {"a JSON file sent again",
         {{"repeated/json_cafe.json", "a.json"},
          {"repeated/json_cafe.json", "b.json", {{"2024-06-04T08:00:00Z", "2024-06-05T07:00:00Z"}}}},
         {"Afschrift (zonder eindsaldo) meer dan eens ingelezen: afschrift - van rekening NL91ABNA0417164300 met "
          "boekingen van 2024-06-03 tot en met 2024-06-03 staat 2 keer in deze bestanden (a.json, b.json)"}},
        {"a JSON export of two accounts sent again",
         {{"repeated/json_two_accounts_interleaved.json", "a.json"},
          {"repeated/json_two_accounts_interleaved.json", "b.json", {{"2024-06-04T08:00:00Z", "2024-06-05T07:00:00Z"}}}},
         {"afschrift - van rekening NL91ABNA0417164300 met boekingen van 2024-06-03 tot en met 2024-06-03 staat 2 "
          "keer in deze bestanden (a.json, b.json)",
          "afschrift - van rekening NL20RABO0300065264 met boekingen van 2024-06-03 tot en met 2024-06-03 staat 2 "
          "keer in deze bestanden (a.json, b.json)"}},
        {"a pain.001 file sent again",
         {{"repeated/pain001_block1_a.xml", "a.xml"},
          {"repeated/pain001_block1_a.xml", "b.xml", {{"KV-CT-20240910-a", "KV-CT-20240910-c"}}}},
         {"staat 2 keer in deze bestanden (a.xml, b.xml)"}},
        {"an OFX statement without a ledger balance sent again",
         {{"repeated/ofx_no_ledger_a.ofx", "a.ofx"},
          {"repeated/ofx_no_ledger_a.ofx", "b.ofx", {{"<DTSERVER>20240604080000", "<DTSERVER>20240605070000"}}}},
         {"staat 2 keer in deze bestanden (a.ofx, b.ofx)"}},
        {"a camt.053 statement sent again with a new creation time",
         {{"repeated/camt053_statement_202.xml", "a.xml"}, {"repeated/camt053_statement_202_resent.xml", "b.xml"}},
         {"Afschrift meer dan eens ingelezen: afschrift NL91ABNA0417164300-2024-00202 van rekening "
          "NL91ABNA0417164300 met eindsaldo op 2024-08-02 staat 2 keer in deze bestanden (a.xml, b.xml)"}},
        {"one statement as MT940 and as camt.053",
         {{"repeated/mt940_statement_202.sta", "a.sta"}, {"repeated/camt053_statement_202.xml", "b.xml"}},
         {"Afschrift meer dan eens ingelezen: afschrift 00202/001 van rekening NL91ABNA0417164300 met eindsaldo op "
          "2024-08-02 staat 2 keer in deze bestanden (a.sta, b.xml)"}},
        {"page 2 of an MT940 statement again in a file of its own",
         {{"mutation/mt940_pages.sta", "a.sta"}, {"repeated/mt940_page_again.sta", "b.sta"}},
         {"afschrift 00064/002 van rekening NL02RABO0123456789"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = importFiles(c.files);
        for (const std::string& t : c.told) EXPECT_EQ(rowsWith(rows, t), 1u) << importexport::errorReportText(rows);
        EXPECT_EQ(repeatedRows(rows), c.told.size()) << importexport::errorReportText(rows);
        EXPECT_GT(transactionRows(dataDb()), 0);
    }
}

// A large JSON export of many transactions alike in account, day and amount, each with its own
// TransactionNumber, in two files whose rows are alike but for their numbers: nothing read twice.
// KV_LARGE_JSON_ROWS sets the number of rows (300000 for the whole check).
TEST_F(TransactionsAlike, ALargeExportOfTransactionsAlikeIsNoStatementReadTwice) {
    std::int64_t rows = 2000;
    if (const char* n = std::getenv("KV_LARGE_JSON_ROWS")) rows = std::max<std::int64_t>(2, std::atoll(n));
    fs::remove_all(root / "in");
    fs::create_directories(root / "in");
    std::vector<fs::path> paths;
    for (int file = 0; file < 2; ++file) {
        std::string text = "{\"ExportVersion\": \"2.1\", \"Transactions\": [\n";
        for (std::int64_t i = 0; i < rows / 2; ++i) {
            const std::int64_t number = file * rows + i + 1;
            text += std::string(i ? ",\n" : "") + "{\"TransactionDate\": \"2024-06-0" + std::to_string(1 + i % 3) +
                    "\", \"TransactionNumber\": \"TRX-" + std::to_string(number) +
                    "\", \"Owner\": {\"BankEntity\": {\"BankAccountId\": 101, \"AccountIdentification\": \"" +
                    (i % 2 ? "NL91ABNA0417164300" : "NL20RABO0300065264") +
                    "\", \"Currency\": \"EUR\"}}, \"Amounts\": [{\"Value\": -2.50}]}";
        }
        text += "\n]}\n";
        paths.push_back(root / "in" / ("export_" + std::to_string(file + 1) + ".json"));
        writeText(paths.back(), text);
    }
    const auto told = importPaths(paths);
    EXPECT_EQ(repeatedRows(told), 0u) << importexport::errorReportText(told);
    EXPECT_EQ(transactionRows(dataDb()), rows / 2 * 2);
}

// ---- Our own exports read back ----

struct ExportKind {
    const char* name;
    const char* code;
    std::int64_t profile;
    const char* extension;
    bool dailyStatements = false;  // MT940: one statement per statement read (DAGAFSLUITINGAAN)
};

// Every export kind of the statement writers, CAMT.053 and MT940 in every profile they have.
const ExportKind kExports[] = {
    {"CAMT.053 ING", kindcode::kCamt, 1, "xml"},
    {"CAMT.053 ABN AMRO", kindcode::kCamt, 2, "xml"},
    {"CAMT.053 Rabobank", kindcode::kCamt, 3, "xml"},
    {"CAMT.053 Swiss SPS 1.7", kindcode::kCamt, 4, "xml"},
    {"CAMT.053 SNS/ASN", kindcode::kCamt, 5, "xml"},
    {"CAMT.053 ABN AMRO structured", kindcode::kCamt, 6, "xml"},
    {"CAMT.053 Triodos", kindcode::kCamt, 7, "xml"},
    {"CAMT.053 Swiss SPS 2.0", kindcode::kCamt, 66, "xml"},
    {"CAMT.053 generic", kindcode::kCamt, 99, "xml"},
    {"MT940 ING", kindcode::kMt940, 1, "sta"},
    {"MT940 ING, a statement per statement read", kindcode::kMt940, 1, "sta", true},
    {"MT940 ABN AMRO", kindcode::kMt940, 2, "sta"},
    {"MT940 Rabobank", kindcode::kMt940, 3, "sta"},
    {"MT940 SNS/ASN", kindcode::kMt940, 5, "sta"},
    {"MT940 ABN AMRO structured", kindcode::kMt940, 6, "sta"},
    {"CODA", kindcode::kCoda, 0, "cod"},
    {"OFX", kindcode::kOfx, 0, "ofx"},
};

const ExportKind& exportKind(std::string_view name) {
    for (const ExportKind& e : kExports)
        if (name == e.name) return e;
    throw std::logic_error("no export kind " + std::string(name));
}

// Exports of the data set an import made, each kind into a folder of its own.
class ExportsOf : public RepeatedStatementsTest {
protected:
    void SetUp() override {
        RepeatedStatementsTest::SetUp();
        BICloader::clear();
        BICloader::OpenBICcodesLIST(fs::path(KV_BINARY_DIR) / "resources" / "biccodes.db");
    }
    void TearDown() override {
        BICloader::clear();
        RepeatedStatementsTest::TearDown();
    }
    // Writes the data set as the export kind into its own folder; answers the files written.
    std::vector<fs::path> exportAs(const ExportKind& e, const fs::path& folder) {
        fs::create_directories(folder);
        DECLenFUNCT::SetALGEMEEN("DAGAFSLUITINGAAN", e.dailyStatements ? "true" : "false");
        ErrorModule::ResetERROR();
        CAMTMT940::fBankFiles = {folder / (std::string("export.") + e.extension)};
        CAMTMT940::sBANKactie.set("WRITE");
        CAMTMT940::sBANKtype.set(e.code);
        CAMTMT940class converter;
        converter.fDatabase = dataDb();
        CAMTMT940::fDATAdb = dataDb();
        filekinds::writeFile(*filekinds::byCode(e.code), converter, e.profile);
        std::vector<fs::path> written;
        for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path());
        std::sort(written.begin(), written.end());
        return written;
    }
    // Writes the data set as every export kind, each from the same copy of it, reads each written
    // file back in place of the data set, and hands the report of that reading to check.
    void eachExportReadBack(const std::function<void(const ExportKind&, const std::vector<std::string>&)>& check) {
        const fs::path source = root / "source.sqlite";
        fs::copy_file(dataDb(), source, fs::copy_options::overwrite_existing);
        int kind = 0;
        for (const ExportKind& e : kExports) {
            SCOPED_TRACE(e.name);
            fs::copy_file(source, dataDb(), fs::copy_options::overwrite_existing);
            const auto files = exportAs(e, root / "out" / std::to_string(kind++));
            ASSERT_FALSE(files.empty());
            check(e, importPaths(files));
        }
    }
};

// The fixture folders of the readers, each a test of its own.
class ExportsReadBack : public ExportsOf, public ::testing::WithParamInterface<const char*> {
protected:
    // The files of the test's fixture folder that a reader takes, in name order.
    std::vector<fs::path> readableFixtures() const {
        std::vector<fs::path> sources;
        for (const auto& entry : fs::directory_iterator(fs::path(KV_FIXTURES) / GetParam())) {
            if (!entry.is_regular_file()) continue;
            const filekinds::FileKind* kind = filekinds::byCode(CAMTMT940::sGetTypeBankOfFile(entry.path()));
            if (kind && kind->read) sources.push_back(entry.path());
        }
        std::sort(sources.begin(), sources.end());
        return sources;
    }
    // Reads the one file into a fresh data set, as the window's open button does; answers the report.
    std::vector<std::string> importAlone(const fs::path& source) {
        fs::remove(dataDb());
        fs::remove_all(root / "in");
        fs::create_directories(root / "in");
        const fs::path input = root / "in" / source.filename();
        fs::copy_file(source, input);
        return importPaths({input});
    }
};

// What a warning of the readers says of a contradiction in a file: none of them may come from our
// own exports read back.
const char* const kContradictions[] = {"<CURDEF>", "in :13D:", "geen soort (Tp/CdOrPrtry/Cd)", "is geen IBAN",
                                       "informatie (:86:) voor de eerste", "Data lopen terug", "is geen datum;",
                                       "tegenwaarde (EqvtAmt)"};

// Whether two statements of the data set have the same account and the same entries (side, amount,
// booking date, in order).
bool statementsAlike(const fs::path& dataDb) {
    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare(
        "SELECT COALESCE(FileName, '') || '|' || COALESCE(StmtIBAN, '') || '|' || COALESCE(StmtId, '') || '|' || "
        "COALESCE(StmtElctrncSeqNb, '') || '|' || COALESCE(StmtCreDtTm, ''), COALESCE(StmtIBAN, ''), "
        "COALESCE(CdtDbtInd, '') || ' ' || COALESCE(Amt, '') || ' ' || COALESCE(BookgDt, '') FROM Transactions "
        "ORDER BY rowid");
    std::vector<std::pair<std::string, std::string>> statements;  // key, account and entries
    std::string key;
    while (st.step()) {
        if (statements.empty() || st.getText(0) != key) {
            key = st.getText(0);
            statements.emplace_back(key, st.getText(1));
        }
        statements.back().second += "\n" + st.getText(2);
    }
    std::set<std::string> seen;
    for (const auto& [k, content] : statements)
        if (!seen.insert(content).second) return true;
    return false;
}

// Every reader fixture that stores rows and says nothing of a repeat itself is read, written as
// every export kind, and each export read back as one batch: the read-back says nothing of
// statements or files read more than once.
TEST_P(ExportsReadBack, AnExportOfOursReadBackSaysNothingOfRepeats) {
    int readBack = 0;
    std::vector<std::string> alikeSources;
    for (const fs::path& source : readableFixtures()) {
        SCOPED_TRACE(source.filename().string());
        const auto own = importAlone(source);
        // A file that holds a statement twice is written with it twice: its exports repeat it too.
        if (repeatedRows(own) > 0 || !fs::exists(dataDb()) || transactionRows(dataDb()) == 0) continue;
        // So is a file of statements alike in all an export keeps of them (account and entries; the
        // exports work the balances out from these) and different only in their number or in their
        // balances: the exports write one identification for the statements of an account, and what
        // is read back are copies of one statement.
        if (statementsAlike(dataDb())) {
            alikeSources.push_back(source.filename().string());
            continue;
        }
        fs::remove_all(root / "out");
        std::vector<std::pair<const ExportKind*, std::vector<fs::path>>> exports;
        for (const ExportKind& e : kExports)
            exports.emplace_back(&e, exportAs(e, root / "out" / std::to_string(exports.size())));
        for (const auto& [e, files] : exports) {
            SCOPED_TRACE(e->name);
            if (files.empty()) continue;  // nothing written (no row of a kind the writer takes)
            const auto rows = importPaths(files);
            EXPECT_EQ(repeatedRows(rows), 0u) << importexport::errorReportText(rows);
            for (const char* told : kContradictions)
                EXPECT_EQ(rowsWith(rows, told), 0u) << importexport::errorReportText(rows);
            // Written again, its balances are told by nothing either.
            exportAs(exportKind("MT940 ING"), root / "again" / std::to_string(readBack));
            const auto again = ErrorModule::sErrorData.get();
            EXPECT_EQ(rowsWith(again, "Saldo met meer decimalen"), 0u) << importexport::errorReportText(again);
            ++readBack;
        }
    }
    EXPECT_GT(readBack, 0) << "no fixture of " << GetParam() << " was read back";
    if (!alikeSources.empty()) std::printf("not read back (statements alike in account and entries):");
    for (const std::string& name : alikeSources) std::printf(" %s", name.c_str());
    if (!alikeSources.empty()) std::printf("\n");
}

// The statement pages and the workbook, beside the kinds above.
const ExportKind kPages[] = {
    {"XHTML", kindcode::kHtml, 0, "html"},
    {"workbook", kindcode::kExcel, 0, "xlsx"},
};

// Every reader fixture is written as every export kind: a balance of those files (two decimals, or
// none where the format has no balances: JSON, pain, OFX's opening) is never told as rounded, also
// where an opening and its entries add up to a sum with binary noise.
TEST_P(ExportsReadBack, AnExportOfAValidFileTellsNoBalanceRounded) {
    int written = 0;
    for (const fs::path& source : readableFixtures()) {
        SCOPED_TRACE(source.filename().string());
        importAlone(source);
        if (!fs::exists(dataDb()) || transactionRows(dataDb()) == 0) continue;
        fs::remove_all(root / "out");
        std::vector<const ExportKind*> kinds;
        for (const ExportKind& e : kExports) kinds.push_back(&e);
        for (const ExportKind& e : kPages) kinds.push_back(&e);
        for (const ExportKind* e : kinds) {
            SCOPED_TRACE(e->name);
            exportAs(*e, root / "out" / std::to_string(written++));
            const auto rows = ErrorModule::sErrorData.get();
            EXPECT_EQ(rowsWith(rows, "Saldo met meer decimalen") + rowsWith(rows, "Nog meer saldi"), 0u)
                << importexport::errorReportText(rows);
        }
    }
    EXPECT_GT(written, 0) << "no fixture of " << GetParam() << " was written";
}

INSTANTIATE_TEST_SUITE_P(ReaderFixtures, ExportsReadBack,
                         ::testing::Values("mt940", "mt940/hostile", "mt940/totals", "day_statements", "camt",
                                           "camt_check", "coda", "coda/hostile", "ofx", "ofx/statement", "ofx/hostile",
                                           "json", "rowcheck", "repeated", "pain", "pain/totals", "given", "mutation",
                                           "currencies"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

// An account with a statement in EUR and one in USD under one number is written by every export as
// statements of one currency each: read back, each currency has its own entries and balances (the
// USD entry was written as EUR 10,00 in the EUR statement, its balances 100 -> 80).
TEST_F(ExportsOf, AnAccountInTwoCurrenciesReadsBackPerCurrency) {
    const auto own = importBatch({{"currencies/eur_usd.sta", "eur_usd.sta"}});
    ASSERT_EQ(transactionRows(dataDb()), 2) << importexport::errorReportText(own);
    eachExportReadBack([&](const ExportKind&, const std::vector<std::string>& rows) {
        EXPECT_EQ(repeatedRows(rows), 0u) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "klopt niet"), 0u) << importexport::errorReportText(rows);
        Db db(dataDb().string(), "", OpenMode::ReadOnly);
        // Each entry in its own currency, with its own side and amount.
        Statement entries = db.prepare(
            "SELECT group_concat(StmtCcy || ' ' || CdtDbtInd || ' ' || printf('%.2f', Amt), '; ') FROM "
            "(SELECT * FROM Transactions ORDER BY StmtCcy)");
        ASSERT_TRUE(entries.step());
        EXPECT_EQ(entries.getText(0), "EUR DBIT 20.00; USD CRDT 10.00");
        // Each statement's opening and closing balance, and nothing summed across the currencies; a
        // balance that names its currency names the one of its statement.
        Statement balances = db.prepare(
            "SELECT printf('%.2f', Amt), ifnull(Ccy, '') FROM Balansen WHERE Tp IN ('OPBD', 'PRCD', 'CLBD')");
        std::set<std::string> figures;
        while (balances.step()) {
            const std::string amount = balances.getText(0), ccy = balances.getText(1);
            if (!ccy.empty()) {
                EXPECT_EQ(ccy, amount == "100.00" || amount == "80.00" ? "EUR" : "USD") << amount;
            }
            figures.insert(amount);
        }
        EXPECT_EQ(figures, (std::set<std::string>{"100.00", "80.00", "50.00", "60.00"}));
    });
}

// A statement whose entries were valued two days before they were booked, exported by value date:
// read back, no export of it is told to run backwards. CODA dated its old balance, and OFX the start
// of its period, by the booking day of the first entry, after the value day of the last that closes
// the statement.
TEST_F(ExportsOf, BackValuedEntriesExportedByValueDateDoNotRunBackwards) {
    ASSERT_TRUE(DECLenFUNCT::bUSEvalDT);
    const auto own = importBatch({{"coda_export/camt053_backvalued.xml", "backvalued.xml"}});
    ASSERT_EQ(transactionRows(dataDb()), 2) << importexport::errorReportText(own);
    ASSERT_EQ(rowsWith(own, "Data lopen terug"), 0u) << importexport::errorReportText(own);
    eachExportReadBack([&](const ExportKind&, const std::vector<std::string>& rows) {
        EXPECT_EQ(rowsWith(rows, "Data lopen terug"), 0u) << importexport::errorReportText(rows);
        EXPECT_EQ(rowsWith(rows, "klopt niet"), 0u) << importexport::errorReportText(rows);
        EXPECT_EQ(transactionRows(dataDb()), 2);
    });
}

// An amount with more decimals than a file takes is told by every writer that writes two, with the
// entry and both figures in the user's numbers; the run is one of warnings (exit 1 on the command
// line), never silent.
TEST_F(ExportsOf, AnAmountWithMoreDecimalsIsToldNotRoundedInSilence) {
    const auto own = importBatch({{"currencies/three_decimals.xml", "dec.xml"}});
    ASSERT_EQ(transactionRows(dataDb()), 1) << importexport::errorReportText(own);
    int kind = 0;
    for (const ExportKind& e : kExports) {
        SCOPED_TRACE(e.name);
        exportAs(e, root / "out" / std::to_string(kind++));
        const auto rows = ErrorModule::sErrorData.get();
        EXPECT_EQ(rowsWith(rows, "post 1, referentie DEC-E1: bedrag EUR 1.234,567 is geschreven als 1.234,57"), 1u)
            << importexport::errorReportText(rows);
    }
}

TEST_F(RepeatedStatementsTest, TheTextsComeInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    const auto rows = importBatch({{"repeated_a.sta", "a.sta"}, {"repeated_a.sta", "b.sta"}});
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
    EXPECT_EQ(rowsWith(rows, "File read twice: file b.sta is byte for byte the same as file a.sta of this batch; both "
                             "were stored, so their entries are in the data set twice."),
              1u)
        << importexport::errorReportText(rows);
}

TEST(SameBytes, OnlyFilesOfTheSameBytesAreTheSame) {
    const fs::path dir = fs::temp_directory_path() / ("kv-samebytes-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeText(dir / "a", std::string(200000, 'x') + "1");
    writeText(dir / "b", std::string(200000, 'x') + "1");
    writeText(dir / "c", std::string(200000, 'x') + "2");
    writeText(dir / "d", std::string(200000, 'x'));
    EXPECT_TRUE(importexport::sameBytes(dir / "a", dir / "b"));
    EXPECT_FALSE(importexport::sameBytes(dir / "a", dir / "c"));  // the last byte differs
    EXPECT_FALSE(importexport::sameBytes(dir / "a", dir / "d"));  // one byte shorter
    EXPECT_FALSE(importexport::sameBytes(dir / "a", dir / "gone"));
    EXPECT_FALSE(importexport::sameBytes(dir, dir));  // a folder is no file
    fs::remove_all(dir);
}

}  // namespace
