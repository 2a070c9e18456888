// The workbook export through the import and export worker with the program's own writer: a
// finished run leaves the workbook, an unwritable folder fails the run with the report block.

#include "convert/BatchRun.h"
#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

#include <sstream>

using namespace drivertest;
using importexport::RunOutcome;

namespace {

class ExcelWorkerTest : public DriverTest {
protected:
    RunOutcome exportTo(const fs::path& target) {
        CAMTMT940::sBANKactie.set("WRITE");
        CAMTMT940::sBANKtype.set("95");
        CAMTMT940::fBankFiles = {target};
        importexport::RunStatus status;
        std::stop_source source;
        CAMTMT940class writer;
        importexport::ThreadADF_Run(writer, status, source.get_token());
        EXPECT_TRUE(status.ended);
        return status.result();
    }
};

TEST_F(ExcelWorkerTest, FinishedRunWritesTheWorkbookAndAnUnwritableFolderFails) {
    // A data set from the program's own command-line import.
    fs::create_directories(root / "work");
    fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
    CAMTMT940class plain;
    std::ostringstream err;
    ASSERT_EQ(CommandlineExecute(
                  (root / "work" / "in.sta").string() + " -e DBASE -o " + (root / "work" / "copy.sqlite").string(), err,
                  plain),
              0)
        << err.str();
    // The command line works in a private folder: its copy becomes the data set of this run.
    fs::create_directories(dataDb().parent_path());
    fs::copy_file(root / "work" / "copy.sqlite", dataDb(), fs::copy_options::overwrite_existing);

    ErrorModule::ResetERROR();
    const fs::path good = root / "out" / "statements.xlsx";
    fs::create_directories(good.parent_path());
    EXPECT_EQ(exportTo(good), RunOutcome::Finished);
    EXPECT_TRUE(fs::exists(good));

    ErrorModule::ResetERROR();
    const fs::path bad = root / "no such folder" / "statements.xlsx";
    EXPECT_EQ(exportTo(bad), RunOutcome::Failed);
    EXPECT_FALSE(fs::exists(bad));
    bool block = false;
    for (const auto& r : ErrorModule::sErrorData.get()) block = block || r == "WRITE, BANKTYPE : 95";
    EXPECT_TRUE(block);
}

}  // namespace
