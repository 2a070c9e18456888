// The language table resources/language.tsv as the program reads it: one row per text number in
// ascending order within the text count, four non-empty languages, and in every language the same
// "%n" places, so that no translation drops or invents an argument of a message.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"

TEST(LanguageTable, EveryRowHasFourTextsWithTheSameArguments) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/language.tsv");
    ASSERT_TRUE(in);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "ID\tNL\tEN\tDE\tFR");
    int previous = 0, rows = 0;
    auto places = [](const std::string& text) {
        std::set<std::string> p;
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') p.insert(text.substr(i, 2));
        return p;
    };
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 5u) << line;
        const int id = std::stoi(f[0]);
        EXPECT_GT(id, previous) << "rows sorted by number, each number once";
        EXPECT_LT(id, DECLenFUNCT::kTextCount);
        previous = id;
        ++rows;
        for (int l = 1; l <= 4; ++l) {
            EXPECT_FALSE(f[static_cast<std::size_t>(l)].empty()) << "text " << id << " language " << l;
            EXPECT_EQ(places(f[static_cast<std::size_t>(l)]), places(f[1])) << "text " << id << " language " << l;
        }
    }
    EXPECT_GT(rows, 200);
}

// A text that holds a list ("\n" between its items) has the same number of items in every language,
// and each item the same "%n" places, so that item i means the same thing in all four.
TEST(LanguageTable, ListTextsHaveTheSameItemsInEveryLanguage) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/language.tsv");
    ASSERT_TRUE(in);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    auto items = [](const std::string& text) {
        std::vector<std::set<std::string>> out(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                out.emplace_back();
                ++i;
            } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
                out.back().insert(text.substr(i, 2));
            }
        }
        return out;
    };
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 5u) << line;
        for (std::size_t l = 2; l <= 4; ++l)
            EXPECT_EQ(items(f[l]), items(f[1])) << "text " << f[0] << " language " << l;
    }
}

// No text sends the user to the program's source tree: an installed program comes without it, so a
// message naming one of its scripts or the source code names something the user does not have.
TEST(LanguageTable, NoTextNamesTheSourceTree) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/language.tsv");
    ASSERT_TRUE(in);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const char* const sourceTree[] = {"scripts/", "broncode", "source code", "Quellcode", "code source"};
    while (std::getline(in, line))
        for (const char* words : sourceTree) EXPECT_EQ(line.find(words), std::string::npos) << words << ": " << line;
}
