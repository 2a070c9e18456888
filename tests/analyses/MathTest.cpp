#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analyses/Dunmere.h"

namespace {

TEST(ChisquareTest, UpperTailProbabilities) {
    struct Case {
        std::int64_t k;
        double x;
        double p;
    } cases[] = {
        {8, 15.51, 0.049955}, {8, 1, 0.998248}, {8, 5, 0.757576}, {8, 10, 0.265026},   {8, 20, 0.010336},
        {8, 60, 4.6610e-10},  {2, 4, 0.135335}, {2, 0, 1.0},      {1, 3.841459, 0.05}, {30, 43.773, 0.05},
    };
    for (const auto& c : cases) EXPECT_NEAR(Chisquare::Pvalue(c.k, c.x), c.p, c.p * 1e-4) << c.k << " " << c.x;
}

TEST(ChisquareTest, SmallAndLargeStatisticsAndBadInput) {
    // A statistic near 0 gives a probability near 1, not 0.
    EXPECT_DOUBLE_EQ(Chisquare::Pvalue(8, 0), 1.0);
    EXPECT_NEAR(Chisquare::Pvalue(8, 0.02), 1.0, 1e-6);
    EXPECT_GT(Chisquare::Pvalue(8, 0.02), Chisquare::Pvalue(8, 0.03));
    // Far in the tail the probability stays a small positive number.
    double tail = Chisquare::Pvalue(8, 100);
    EXPECT_GT(tail, 0.0);
    EXPECT_LT(tail, 1e-15);
    EXPECT_EQ(Chisquare::Pvalue(8, -1), 0.0);
    EXPECT_EQ(Chisquare::Pvalue(-1, 5), 0.0);
    EXPECT_EQ(Chisquare::Pvalue(8, std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(Chisquare::Pvalue(8, std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(Chisquare::Pvalue(2, std::numeric_limits<double>::quiet_NaN()), 0.0);
    // Both branches of the gamma function agree around their boundary.
    for (double z : {4.9, 4.99999, 5.0, 5.00001, 5.1})
        EXPECT_NEAR(Chisquare::upperRegularizedGamma(4, z), std::exp(-z) * (1 + z + z * z / 2 + z * z * z / 6), 1e-12)
            << z;
}

TEST(JaroWinklerTest, KnownValues) {
    struct Case {
        const char* a;
        const char* b;
        double expected;
    } cases[] = {
        {"", "", 1.0},
        {"", "x", 0.0},
        {"abc", "ABC", 1.0},
        {"A", "B", 0.0},
        {"MARTHA", "MARHTA", 0.961111},
        {"DIXON", "DICKSONX", 0.813333},
        {"ABCDEF", "ABCEFD", 0.941667},
        {"ABCDEFGH", "ABCDZYXWVUTS", 0.766667},
        {"ABC", "CBA", 0.555556},
        {"FACTUUR 2023-001", "FACTUUR 2023-002", 0.975},
        {"martha", "MARHTA", 0.961111},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 1.0},  // été: characters, not bytes
        {"\xC3\xA9"
         "a",
         "\xC3\xA9"
         "b",
         0.0 + 0.666667 + 0.1 * (1 - 0.666667)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(DECLenFUNCT::JaroWinkler(c.a, c.b), c.expected, 1e-6) << c.a << " / " << c.b;
        EXPECT_NEAR(DECLenFUNCT::JaroWinkler(c.b, c.a), c.expected, 1e-6) << c.b << " / " << c.a;
    }
}

}  // namespace
