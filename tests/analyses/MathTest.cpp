#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analyses/Dunmere.h"

namespace {

// The plain form of the similarity: each character of the first text looks through its window of
// the second from the window's start for the first equal character not yet matched. The program's
// form must give the same value (tests below); it does not scan the window.
double literalJaroWinkler(const std::string& first, const std::string& second) {
    auto characters = [](const std::string& text) {
        std::vector<std::uint32_t> out;
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char c = s[i];
            std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
            bool valid = len > 0 && i + len <= text.size();
            for (std::size_t k = 1; valid && k < len; ++k) valid = (s[i + k] & 0xC0) == 0x80;
            if (!valid) {
                out.push_back(0x110000u + c);
                ++i;
                continue;
            }
            std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3Fu);
            if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
            out.push_back(cp);
            i += len;
        }
        return out;
    };
    const std::vector<std::uint32_t> a = characters(first), b = characters(second);
    if (a == b) return 1.0;
    const std::int64_t l1 = static_cast<std::int64_t>(a.size()), l2 = static_cast<std::int64_t>(b.size());
    if (l1 == 0 || l2 == 0) return 0.0;
    const std::int64_t window = std::max(l1, l2) / 2 - 1;
    std::vector<char> matchedA(a.size(), 0), matchedB(b.size(), 0);
    std::int64_t matches = 0;
    for (std::int64_t j = 0; j < l1; ++j)
        for (std::int64_t k = std::max<std::int64_t>(0, j - window); k < std::min(j + window + 1, l2); ++k)
            if (!matchedB[static_cast<std::size_t>(k)] &&
                a[static_cast<std::size_t>(j)] == b[static_cast<std::size_t>(k)]) {
                matchedA[static_cast<std::size_t>(j)] = matchedB[static_cast<std::size_t>(k)] = 1;
                ++matches;
                break;
            }
    if (matches == 0) return 0.0;
    std::int64_t unequal = 0;
    for (std::size_t j = 0, k = 0; j < a.size(); ++j) {
        if (!matchedA[j]) continue;
        while (!matchedB[k]) ++k;
        if (a[j] != b[k++]) ++unequal;
    }
    const double m = static_cast<double>(matches);
    const double jaro = (m / static_cast<double>(l1) + m / static_cast<double>(l2) + (m - unequal / 2.0) / m) / 3.0;
    std::int64_t prefix = 0;
    while (prefix < std::min<std::int64_t>({4, l1, l2}) &&
           a[static_cast<std::size_t>(prefix)] == b[static_cast<std::size_t>(prefix)])
        ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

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

// Random texts over small alphabets (many equal characters, so that windows fill with matched ones),
// of lengths up to a few hundred, mixed case, letters beyond ASCII and stray bytes: the same value as
// the plain form, to the last bit.
TEST(JaroWinklerTest, EqualsThePlainFormOnRandomTexts) {
    std::mt19937 rng(2024);
    const std::vector<std::string> pieces = {"a",    "A",   "b", "B", "c", " ", "1", "\xC3\xA9", "\xE2\x82\xAC",
                                             "\xFF", "\xC3"};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t alphabet = 2 + rng() % (pieces.size() - 1);
        auto text = [&] {
            const std::size_t length = rng() % 4 == 0 ? rng() % 400 : rng() % 24;
            std::string out;
            for (std::size_t i = 0; i < length; ++i) out += pieces[rng() % alphabet];
            return out;
        };
        const std::string a = text();
        std::string b = rng() % 3 == 0 ? a : text();
        if (!b.empty() && rng() % 2) b[rng() % b.size()] = 'c';  // one character changed
        EXPECT_EQ(DECLenFUNCT::JaroWinkler(a, b), literalJaroWinkler(a, b)) << a << " / " << b;
        EXPECT_EQ(DECLenFUNCT::JaroWinkler(b, a), literalJaroWinkler(b, a)) << b << " / " << a;
    }
}

}  // namespace
