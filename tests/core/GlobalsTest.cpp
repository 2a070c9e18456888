#include <gtest/gtest.h>

#include "core/Globals.h"

TEST(SharedState, StartsWithTheValuesOfProgramStart) {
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
    ASSERT_EQ(DECLenFUNCT::sTeksten.size(), 501u);
    for (const auto& text : DECLenFUNCT::sTeksten) EXPECT_TRUE(text.empty());
    EXPECT_EQ(CAMTMT940::iBANKcurrent, 0);
    EXPECT_EQ(CAMTMT940::DBbf, nullptr);
}
