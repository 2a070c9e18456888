/*
 * Checks the start values of the shared globals in two ways: after a reset within this process,
 * and untouched in a new one. The second way needs two tests working together: one starts this
 * same program again with KV_FRESH_PROCESS set, and the other does its checks only when it finds
 * that variable. A separate process is needed because earlier tests here may already have changed
 * or reset the globals.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Globals.h"

TEST(SharedState, StartsWithTheValuesOfProgramStart) {
    // Four values are moved off their start values so that the two resets have something to undo;
    // the others checked below are not changed here.
    DECLenFUNCT::sTeksten[7] = "changed";
    DECLenFUNCT::iBankSELECTED = 3;
    DECLenFUNCT::sFilteroptionDATE = "true|2024-01-01|2024-02-01";
    CAMTMT940::iBANKcurrent = 12;
    DECLenFUNCT::resetToInitial();
    CAMTMT940::resetToInitial();
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 99);
    EXPECT_TRUE(DECLenFUNCT::bUSEvalDT);
    EXPECT_TRUE(DECLenFUNCT::bNewWindow);
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "false||");
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "");
    EXPECT_EQ(DECLenFUNCT::ISplitSET, 500000);
    EXPECT_FALSE(DECLenFUNCT::bODS);
    ASSERT_EQ(DECLenFUNCT::sTeksten.size(), static_cast<std::size_t>(DECLenFUNCT::kTextCount));
    for (const auto& text : DECLenFUNCT::sTeksten) EXPECT_TRUE(text.empty());
    EXPECT_EQ(CAMTMT940::iBANKcurrent, 0);
    EXPECT_EQ(CAMTMT940::DBbf, nullptr);
}

// The values the globals hold when the program starts, before anything has set or reset them:
// checked in a fresh process of this test program, against the values the globals are declared with.
TEST(SharedState, FreshProcessHoldsTheDeclaredStartValues) {
    // In an ordinary run this test skips, as the globals may no longer be untouched by now.
    if (!std::getenv("KV_FRESH_PROCESS")) GTEST_SKIP() << "runs inside the check below";
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 99);
    EXPECT_TRUE(DECLenFUNCT::bUSEvalDT);
    EXPECT_TRUE(DECLenFUNCT::bNewWindow);
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "false||");
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "");
    EXPECT_EQ(DECLenFUNCT::ISplitSET, 500000);
    EXPECT_FALSE(DECLenFUNCT::bODS);
    ASSERT_EQ(DECLenFUNCT::sTeksten.size(), static_cast<std::size_t>(DECLenFUNCT::kTextCount));
    for (const auto& text : DECLenFUNCT::sTeksten) EXPECT_TRUE(text.empty());
    EXPECT_TRUE(DECLenFUNCT::fappDATA.empty());
    EXPECT_EQ(CAMTMT940::iBANKcurrent, 0);
    EXPECT_EQ(CAMTMT940::iNTRYcount, 0);
    EXPECT_EQ(CAMTMT940::iDETAILcount, 0);
    EXPECT_FALSE(CAMTMT940::bBANKklaar);
    EXPECT_EQ(CAMTMT940::sERROR.get(), "");
    EXPECT_EQ(CAMTMT940::DBbf, nullptr);
}

TEST(SharedState, StartValuesAreCheckedInAFreshProcess) {
    // The child process carries the variable, so it can never start a further child from here.
    if (std::getenv("KV_FRESH_PROCESS")) GTEST_SKIP();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter spells out the name of the test above, so renaming that test means changing it
    // here too. The quotes keep a path with spaces in one piece.
    const std::string command = "KV_FRESH_PROCESS=1 '" + self +
                                "' --gtest_filter=SharedState.FreshProcessHoldsTheDeclaredStartValues "
                                "--gtest_also_run_disabled_tests > /dev/null 2>&1";
    // The child's output is thrown away, so its exit status is all that comes back: zero when no
    // check failed. To see which value differs, run the printed command without the redirection.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
