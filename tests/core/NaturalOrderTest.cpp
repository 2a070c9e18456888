// Natural order of file names and the merge tool's exchange sort.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NaturalOrder.h"

using NaturalOrder::NaturalCompare;

TEST(NaturalOrder, PairsCompareAsTheFileNameRulesSay) {
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const std::string thirtyNines(30, '9');
    const std::string thirtyOneThenZeros = "1" + std::string(29, '0');
    const Case cases[] = {
        {"file2.txt", "file10.txt", -1},
        {"file10.txt", "file9.txt", 1},
        {"B.txt", "a.txt", 1},
        {"A.txt", "a.txt", 0},
        {"Scan 7.txt", "scan 12.txt", -1},
        {"a1", "a01", -1},
        {"a01", "a001", -1},
        {"file2.txt", "file02.txt", -1},
        {"a1b", "a01", 0},
        {"a1b", "a1c", -1},
        {"ab", "abc", -1},
        {"a", "a1", -1},
        {"", "a", -1},
        {"", "", 0},
        {"file.txt", "file1.txt", -1},
        {"a1", "ab", -1},
        {"x2y9", "x2y10", -1},
        // Digit runs beyond 64 bits compare by value without overflow.
        {thirtyNines, thirtyOneThenZeros, 1},
        {std::string(29, '9'), thirtyOneThenZeros, -1},
        {"f" + thirtyNines, "f" + thirtyNines, 0},
        {"f" + thirtyOneThenZeros + "1", "f" + thirtyNines, 1},
        {"f00" + thirtyNines, "f" + thirtyNines + "x", 1},
        {"f00" + thirtyNines, "f" + thirtyNines + "xy", 0},
        // Positions and lengths count characters: "ä" is one character (two bytes).
        {"\xC3\xA4"
         "1",
         "ab", 1},
        {"\xC3\xA4", "ab", 1},
        {"a\xC3\xA4", "abc", 1},
        {"\xC3\xA4\xC3\xA4", "zz", 1},
        {"x\xC3\xA4", "xy", 1},
        {"\xC3\xA4"
         "b",
         "\xC3\xA4"
         "c",
         -1},
        {"\xC3\xA4\xC3\xA4", "\xC3\xA4z", 1},
        {"\xC3\xA4", "z1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected);
        EXPECT_EQ(NaturalCompare(c.b, c.a), -c.expected);
    }
    // When a name is used up the whole names' character lengths decide: four characters (four
    // bytes) against three characters (five bytes).
    EXPECT_EQ(NaturalCompare("0001", "1\xC3\xA4\xC3\xA4"), 1);
    EXPECT_EQ(NaturalCompare("1\xC3\xA4\xC3\xA4", "0001"), -1);
}

TEST(NaturalOrder, ExchangeSortGivesTheListedOrders) {
    auto sorted = [](const std::vector<std::string>& names) {
        const std::vector<std::string_view> views(names.begin(), names.end());
        std::vector<std::string> out;
        for (std::size_t i : NaturalOrder::exchangeSortOrder(views)) out.push_back(names[i]);
        return out;
    };
    EXPECT_EQ(sorted({"file10.txt", "file2.txt", "File1.txt", "file.txt", "file02.txt"}),
              (std::vector<std::string>{"file.txt", "File1.txt", "file2.txt", "file02.txt", "file10.txt"}));
    // Names that rank equal can change places through a third entry.
    EXPECT_EQ(sorted({"Beta.txt", "beta.txt", "alpha.txt"}),
              (std::vector<std::string>{"alpha.txt", "beta.txt", "Beta.txt"}));
    EXPECT_TRUE(sorted({}).empty());
    EXPECT_EQ(sorted({"one"}), std::vector<std::string>{"one"});
    // Two equal names from different folders: the indices say which row went where.
    const std::vector<std::string_view> bbA = {"b.txt", "b.txt", "a.txt"};
    EXPECT_EQ(NaturalOrder::exchangeSortOrder(bbA), (std::vector<std::size_t>{2, 1, 0}));
}
