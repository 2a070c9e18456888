// A statement read twice in one import batch is stored twice and said to be (it was doubled without a
// word): the same account, statement number and closing date twice, or a file that is byte for
// byte an earlier file of the batch.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "convert/RepeatedStatements.h"
#include "core/Db.h"
#include "core/Language.h"
#include "readers/StatementPrint.h"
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
