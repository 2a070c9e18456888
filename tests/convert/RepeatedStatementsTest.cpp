// A statement read twice in one import batch is stored twice and said to be (it was doubled without a
// word): the same account, statement number and closing date twice, or a file that is byte for
// byte an earlier file of the batch.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "convert/RepeatedStatements.h"
#include "core/Language.h"

using namespace drivertest;
using importexport::RunOutcome;
using importexport::RunStatus;

namespace {

fs::path hostile(const std::string& name) { return fs::path(KV_FIXTURES) / "mt940" / "hostile" / name; }

class RepeatedStatementsTest : public DriverTest {
protected:
    // One import batch of the files (copied into the input folder under the given names) with the
    // real readers; answers the rows of the error report.
    std::vector<std::string> importBatch(const std::vector<std::pair<std::string, std::string>>& files) {
        fs::create_directories(root / "in");
        std::vector<fs::path> paths;
        for (const auto& [fixtureName, name] : files) {
            fs::copy_file(hostile(fixtureName), root / "in" / name, fs::copy_options::overwrite_existing);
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
