// The run report: only what one run added to the error report and to sERROR, and whether that run
// raised the error flag.
#include <gtest/gtest.h>

#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/RunReport.h"

namespace {

class RunReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorModule::ResetERROR();
        CAMTMT940::sERROR.set("");
    }
    void TearDown() override {
        ErrorModule::ResetERROR();
        CAMTMT940::sERROR.set("");
    }
};

TEST_F(RunReportTest, HoldsOnlyWhatTheRunAdded) {
    ErrorModule::AddERRORrow("before");
    CAMTMT940::sERROR.set("earlier text");
    const ReportScope scope;
    ErrorModule::AddERRORrow("WRITE, BANKTYPE : 20");
    ErrorModule::AddERRORrow("reason");
    CAMTMT940::sERROR.set("earlier text" + std::string(87, '-') + "new text");
    const RunReport report = scope.finish();
    EXPECT_EQ(report.rows, (std::vector<std::string>{"WRITE, BANKTYPE : 20", "reason"}));
    EXPECT_EQ(report.message, std::string(87, '-') + "new text");
    EXPECT_FALSE(report.failed());  // rows without the error flag are warnings
    EXPECT_FALSE(report.empty());
}

TEST_F(RunReportTest, FailedOnlyWhenThisRunRaisedTheFlag) {
    {
        const ReportScope scope;
        const RunReport quiet = scope.finish();
        EXPECT_TRUE(quiet.empty());
        EXPECT_FALSE(quiet.failed());
    }
    {
        const ReportScope scope;
        ErrorModule::bIsError = true;
        EXPECT_TRUE(scope.finish().failed());
    }
    // Raised by an earlier run: this one did not fail.
    const ReportScope scope;
    EXPECT_FALSE(scope.finish().failed());
}

TEST_F(RunReportTest, AReplacedMessageIsTakenWhole) {
    CAMTMT940::sERROR.set("old");
    const ReportScope scope;
    CAMTMT940::sERROR.set("other");
    EXPECT_EQ(scope.finish().message, "other");
    const ReportScope unchanged;
    EXPECT_EQ(unchanged.finish().message, "");
}

}  // namespace
