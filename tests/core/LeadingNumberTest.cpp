// The leading number of a text: what payment files' amounts and counts read as.
#include <gtest/gtest.h>

#include "core/Text.h"

// Runs a table of texts through parseLeadingNumber: reading stops at the first character that
// cannot continue the number, so "1,250.75" gives 1, and 0 comes back when no number leads or its
// exponent is out of range.
TEST(LeadingNumber, TakesTheNumberATextBeginsWith) {
    const std::pair<const char*, double> cases[] = {
        {"12.50", 12.5}, {"12,50", 12},   {"1,250.75", 1}, {"1250.75", 1250.75}, {"2.9", 2.9}, {"  7.25 EUR", 7.25},
        {"\n\t3", 3},    {"+4", 4},       {"-4.5", -4.5},  {".5", 0.5},          {"5.", 5},    {"1.5e2", 150},
        {"1e", 1},       {"2E-2x", 0.02}, {"", 0},         {"abc", 0},           {"EUR 5", 0}, {"-", 0},
        {".", 0},        {"-.e1", 0},     {"inf", 0},      {"nan", 0},           {"0x1A", 0},  {"1e999", 0},
        {"1e-999", 0},
    };
    // The quotes keep an empty text visible in a failure message.
    for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(parseLeadingNumber(text), want) << "'" << text << "'";
}
