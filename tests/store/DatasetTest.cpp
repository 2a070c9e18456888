#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/Dataset.h"

namespace {

Dataset withHeads(int n) {
    Dataset t;
    for (int i = 1; i <= n; ++i) t.AddHead("H" + std::to_string(i), i % 5 + 1);
    return t;
}

TEST(DatasetTable, NewTableIsEmptyAndSafeToRead) {
    Dataset t;
    EXPECT_EQ(t.colcount, 0);
    EXPECT_EQ(t.rowcount, 0);
    EXPECT_FALSE(t.bRowtag);
    EXPECT_EQ(t.GetCell(1, 1), "");  // past the last cell: empty text, no out-of-bounds read
    EXPECT_EQ(t.SearchRow("x", 1), -1);
    EXPECT_EQ(t.SearchCol("x"), -1);
    EXPECT_EQ(t.GetHead(1), "");
    EXPECT_EQ(t.GetType(0), 0);
    // A cell before any head is refused.
    EXPECT_FALSE(t.AddCell("a", 1, 1));
    EXPECT_EQ(t.sData.size(), 0u);
}

TEST(DatasetTable, RowcountFollowsTheStoredCells) {
    Dataset t = withHeads(4);
    const std::vector<std::pair<int, std::int64_t>> expected = {{1, 0}, {3, 1}, {4, 1}, {5, 1}, {7, 2}, {8, 2}};
    int stored = 0;
    for (const auto& [cells, rowcount] : expected) {
        while (stored < cells) {
            ++stored;
            t.AddCell("c" + std::to_string(stored), (stored - 1) / 4 + 1, (stored - 1) % 4 + 1);
        }
        EXPECT_EQ(t.rowcount, rowcount) << cells << " cells";
    }
}

TEST(DatasetTable, SparseWriteGrowsWithEmptyCells) {
    Dataset t = withHeads(3);
    EXPECT_TRUE(t.AddCell("last", 2, 3));
    EXPECT_EQ(t.sData.size(), 6u);
    EXPECT_EQ(t.rowcount, 2);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(t.GetCell(1, c), "");
    EXPECT_EQ(t.GetCell(2, 3), "last");
    // Replacing an earlier cell keeps rowcount and the other cells.
    EXPECT_TRUE(t.AddCell("a much longer first cell", 1, 1));
    EXPECT_TRUE(t.AddCell("", 2, 3));
    EXPECT_TRUE(t.AddCell("x", 1, 2));
    EXPECT_EQ(t.rowcount, 2);
    EXPECT_EQ(t.GetCell(1, 1), "a much longer first cell");
    EXPECT_EQ(t.GetCell(1, 2), "x");
    EXPECT_EQ(t.GetCell(2, 3), "");
    // Row-major addressing: column 4 of a 3-column table is the next row's first cell.
    EXPECT_TRUE(t.AddCell("r2c1", 2, 1));
    EXPECT_EQ(t.GetCell(1, 4), "r2c1");
    EXPECT_FALSE(t.AddCell("bad", 0, 1));
    EXPECT_FALSE(t.AddCell("bad", 1, 0));
}

TEST(DatasetTable, SearchesUseTheSystemTextEquality) {
    Dataset t = withHeads(2);
    const std::vector<std::pair<std::string, std::string>> rows = {{"a", "NL01"}, {"b", "be02"}, {"c", "BE02"}};
    std::int64_t r = 0;
    for (const auto& [first, second] : rows) {
        ++r;
        t.AddCell(first, r, 1);
        t.AddCell(second, r, 2);
    }
    EXPECT_EQ(t.SearchRow("BE02", 2), 2);  // first of several matches, case-insensitive
    EXPECT_EQ(t.SearchRow("c", 1), 3);
    EXPECT_EQ(t.SearchRow("zz", 1), -1);
    EXPECT_EQ(t.SearchCol("H1"), 0);
    EXPECT_EQ(t.SearchCol("h2"), 1);
    EXPECT_EQ(t.SearchCol("H9"), -1);
}

TEST(DatasetTable, ClearKeepsTheRowtagFlag) {
    Dataset t = withHeads(2);
    t.AddCell("x", 1, 1);
    t.sRowtag.push_back("17");
    t.bRowtag = true;
    t.clear();
    EXPECT_EQ(t.colcount, 0);
    EXPECT_EQ(t.rowcount, 0);
    EXPECT_TRUE(t.sData.empty());
    EXPECT_TRUE(t.sRowtag.empty());
    EXPECT_TRUE(t.bRowtag);
    t.AddHead("Amount", kTypeAmount);
    EXPECT_EQ(t.GetType(1), kTypeAmount);
    EXPECT_EQ(t.GetHead(1), "Amount");
}

TEST(DatasetTable, TypeLetters) {
    const std::vector<std::pair<char, std::int64_t>> cases = {{'S', 1}, {'C', 4}, {'I', 5}, {'R', 2},
                                                              {'D', 3}, {'X', 1}, {'Z', 1}};
    for (const auto& [letter, code] : cases) EXPECT_EQ(Dataset::typeFromLetter(letter), code) << letter;
}

TEST(CellStoreTest, PagesBehaveLikeOneArray) {
    CellStore s;
    const std::size_t n = CellStore::kPageCells * 3 + 17;
    for (std::size_t i = 0; i < n; ++i) s.push_back(std::to_string(i));
    ASSERT_EQ(s.size(), n);
    EXPECT_EQ(s.view(0), "0");
    EXPECT_EQ(s.view(CellStore::kPageCells), std::to_string(CellStore::kPageCells));
    EXPECT_EQ(s.view(n - 1), std::to_string(n - 1));
    EXPECT_EQ(s.view(n), "");
    // Overwrites in the middle of a page change only that cell.
    s.set(CellStore::kPageCells + 5, "changed and longer");
    s.set(CellStore::kPageCells + 6, "");
    EXPECT_EQ(s[CellStore::kPageCells + 4], std::to_string(CellStore::kPageCells + 4));
    EXPECT_EQ(s[CellStore::kPageCells + 5], "changed and longer");
    EXPECT_EQ(s[CellStore::kPageCells + 6], "");
    EXPECT_EQ(s[CellStore::kPageCells + 7], std::to_string(CellStore::kPageCells + 7));
    // Shrink and grow again.
    s.resize(CellStore::kPageCells + 1);
    EXPECT_EQ(s.size(), CellStore::kPageCells + 1);
    EXPECT_EQ(s.view(CellStore::kPageCells), std::to_string(CellStore::kPageCells));
    s.resize(CellStore::kPageCells * 2 + 3);
    EXPECT_EQ(s.view(CellStore::kPageCells + 1), "");
    EXPECT_EQ(s.view(CellStore::kPageCells * 2 + 2), "");
    s.set(CellStore::kPageCells * 5, "far");
    EXPECT_EQ(s.size(), CellStore::kPageCells * 5 + 1);
    EXPECT_EQ(s.view(CellStore::kPageCells * 5), "far");
    s.resize(0);
    EXPECT_TRUE(s.empty());
    s.push_back("again");
    EXPECT_EQ(s.view(0), "again");
}

TEST(CellStoreTest, MillionRowsByTwentyColumnsStayCompact) {
    Dataset t;
    for (int c = 1; c <= 20; ++c) t.AddHead("C" + std::to_string(c), kTypeText);
    const std::int64_t rows = 1'000'000;
    t.sData.reserve(static_cast<std::size_t>(rows * 20));
    for (std::int64_t r = 0; r < rows; ++r)
        for (int c = 0; c < 20; ++c) t.appendCell(c % 2 ? "2024-01-31" : "12345.67");
    t.updateRowcount();
    EXPECT_EQ(t.rowcount, rows);
    EXPECT_EQ(t.cellView(rows, 20), "2024-01-31");
    // 20 million cells of 8 to 10 bytes: about 4 bytes of overhead per cell.
    EXPECT_LT(t.sData.memoryBytes(), std::size_t{20'000'000} * 16);
}

// Random pushes, replacements (also with a text taken from the store itself), resizes, copies and
// moves against a plain vector of strings, over enough text to outgrow the small blocks.
TEST(CellStoreTest, RandomOperationsMatchAVectorOfStrings) {
    std::mt19937 rng(14);
    CellStore s;
    std::vector<std::string> model;
    auto text = [&] {
        const std::size_t n = rng() % 7 == 0 ? rng() % 300 : rng() % 14;
        std::string t(n, 'a');
        for (auto& c : t) c = static_cast<char>('a' + rng() % 26);
        return t;
    };
    auto check = [&](const CellStore& store, const char* step) {
        ASSERT_EQ(store.size(), model.size()) << step;
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.view(i), model[i]) << step << " cell " << i;
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 60000; ++i) {
            const std::string t = text();
            s.push_back(t);
            model.push_back(t);
        }
        for (int i = 0; i < 3000; ++i) {
            const std::size_t at = rng() % (model.size() + 40);
            if (i % 5 == 0 && !model.empty()) {
                // A text of the store itself, possibly of the same page.
                const std::size_t from =
                    rng() % 3 ? (at & ~(CellStore::kPageCells - 1)) % model.size() : rng() % model.size();
                s.set(at, s.view(from));
                const std::string copied = model[from];
                if (at >= model.size()) model.resize(at + 1);
                model[at] = copied;
            } else {
                const std::string t = text();
                s.set(at, t);
                if (at >= model.size()) model.resize(at + 1);
                model[at] = t;
            }
        }
        check(s, "after set");
        const std::size_t keep = model.size() - rng() % 5000;
        s.resize(keep);
        model.resize(keep);
        s.resize(keep + 1500);
        model.resize(keep + 1500);
        check(s, "after resize");
        CellStore copy(s);
        check(copy, "copy");
        copy.push_back("only in the copy");
        EXPECT_EQ(s.size(), model.size());
        CellStore moved(std::move(copy));
        EXPECT_EQ(moved.view(moved.size() - 1), "only in the copy");
        s = moved;
        model.push_back("only in the copy");
        check(s, "assigned");
    }
    EXPECT_GT(s.memoryBytes(), std::size_t{4} << 20);
    s.clear();
    EXPECT_TRUE(s.empty());
    s.push_back("x");
    EXPECT_EQ(s.view(0), "x");
}

// Runs of one text (a table's zeros) beside single cells, with texts on both sides of the longest a
// compact page holds and of the longest repeated text, and replacements, resizes and copies between
// them: every cell reads back as a plain vector of strings has it, and a table of zeros stays small.
TEST(CellStoreTest, RunsOfOneTextMatchAVectorOfStrings) {
    std::mt19937 rng(71);
    CellStore s;
    std::vector<std::string> model;
    const std::vector<std::size_t> sizes = {0, 1, 2, 15, 16, 17, 126, 127, 128, 129, 300};
    auto text = [&] {
        std::string t(sizes[rng() % sizes.size()], 'a');
        for (auto& c : t) c = static_cast<char>('a' + rng() % 3);
        return t;
    };
    auto check = [&](const CellStore& store, const char* step) {
        ASSERT_EQ(store.size(), model.size()) << step;
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.view(i), model[i]) << step << " cell " << i;
    };
    for (int round = 0; round < 40; ++round) {
        // Mostly short texts in the first rounds, longer ones later (pages of both kinds).
        for (int i = 0; i < 400; ++i) {
            const std::string t = round < 20 && rng() % 4 ? std::string(rng() % 3, '0') : text();
            const std::size_t n = rng() % 3 ? 1 + rng() % 40 : 1;
            if (n == 1 && rng() % 2)
                s.push_back(t);
            else
                s.pushRepeated(t, n);
            model.insert(model.end(), n, t);
        }
        check(s, "after pushes");
        for (int i = 0; i < 30; ++i) {
            const std::size_t at = rng() % (model.size() + 20);
            const std::size_t from = rng() % model.size();
            // Every third time a cell's own text, possibly a page's repeated one.
            const std::string t = i % 3 == 0 ? model[from] : text();
            s.set(at, i % 3 == 0 ? s.view(from) : std::string_view(t));
            model.resize(std::max(model.size(), at + 1));
            model[at] = t;
        }
        check(s, "after set");
        const std::size_t keep = model.size() - rng() % std::min<std::size_t>(model.size(), 2000);
        s.resize(keep);
        model.resize(keep);
        check(s, "after shrink");
        s.resize(keep + rng() % 50);
        model.resize(s.size());
        const std::size_t from = rng() % s.size();
        s.push_back(s.view(from));  // the store's own text, also when the page list grows
        model.push_back(model[from]);
        check(s, "after grow");
        CellStore copy(s);
        check(copy, "copy");
    }
    // A hundred and twenty months of "0" for 20,000 rows: about a byte and a third per cell.
    CellStore zeros;
    for (int r = 0; r < 20000; ++r) {
        zeros.push_back("NL91ABNA0417164300");
        zeros.pushRepeated("0", 120);
        zeros.push_back("-12.5");
    }
    EXPECT_EQ(zeros.view(122 * 19999 + 5), "0");
    EXPECT_EQ(zeros.view(122 * 19999 + 121), "-12.5");
    EXPECT_LT(zeros.memoryBytes(), std::size_t{20000} * 122 * 2);
}

// Rows of a few texts and a hundred and twenty months of mostly "0" fill pages that are nearly all
// the repeated text (kept sparse once full), beside pages of other texts: every cell reads back as a
// plain vector of strings has it, also after replacements in sparse pages (with a sparse page's own
// texts), cuts inside and between them, growing again, copies and moves; and the zeros cost well
// under a byte a cell.
TEST(CellStoreTest, PagesOfMostlyOneTextMatchAVectorOfStrings) {
    std::mt19937 rng(2026);
    CellStore s;
    std::vector<std::string> model;
    auto push = [&](std::string_view t, std::size_t n) {
        if (n == 1 && rng() % 2)
            s.push_back(t);
        else
            s.pushRepeated(t, n);
        model.insert(model.end(), n, std::string(t));
    };
    auto row = [&](int r, bool longTexts) {
        push("NL" + std::to_string(10 + r % 90) + "BANK0" + std::to_string(100000000 + r), 1);
        push(r % 7 ? "NAME " + std::to_string(r) : std::string(), 1);
        push(r % 2 ? "DBIT" : "CRDT", 1);
        // A few months with a sum, the others "0" in runs; now and then a month of "00" or "" (another
        // short text than the page's repeated one) or, in the last rounds, a long text that turns the
        // page wide (and the table's next pages with it).
        std::size_t next = 0;
        while (next < 120) {
            const std::size_t zeros = std::min<std::size_t>(120 - next, rng() % 90);
            if (zeros) push("0", zeros);
            next += zeros;
            if (next == 120) break;
            const unsigned kind = rng() % 40;
            if (kind == 0 && longTexts)
                push(std::string(150, 'x'), 1);
            else if (kind >= 1 && kind <= 3)
                push(std::string(kind - 1, '0'), 1);
            else
                push(std::to_string(rng() % 100000) + ".5", 1);
            ++next;
        }
        push("-" + std::to_string(r) + ".25", 1);
    };
    auto check = [&](const CellStore& store, const char* step) {
        ASSERT_EQ(store.size(), model.size()) << step;
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.view(i), model[i]) << step << " cell " << i;
    };
    int r = 0;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 300; ++i) row(r++, round >= 6);
        check(s, "after rows");
        // A replaced cell turns its page wide, and a wide last page makes the next pages wide: until
        // the last rounds the last two pages are left alone.
        const bool late = round >= 6;
        for (int i = 0; i < 25; ++i) {
            const std::size_t at = rng() % (late ? model.size() : model.size() - 2 * CellStore::kPageCells);
            const std::size_t from = rng() % model.size();
            // Every other time a cell's own text (often the repeated "0" of a sparse page).
            const std::string t = i % 2 ? model[from] : std::to_string(rng());
            s.set(at, i % 2 ? s.view(from) : std::string_view(t));
            model[at] = t;
        }
        check(s, "after set");
        // Cut inside a page, or at a page's end, then grow with empty texts and rows again.
        const std::size_t cut = model.size() - 1 - rng() % 3000;
        const std::size_t keep = late ? cut : cut - cut % CellStore::kPageCells;
        s.resize(keep);
        model.resize(keep);
        check(s, "after cut");
        s.resize(keep + rng() % 30);
        model.resize(s.size());
        const std::size_t from = rng() % s.size();
        s.push_back(s.view(from));
        model.push_back(model[from]);
        CellStore copy(s);
        check(copy, "copy");
        copy.push_back("only in the copy");
        CellStore moved(std::move(copy));
        s = moved;
        model.push_back("only in the copy");
        check(s, "assigned");
    }
    // The store's own repeated text pushed as the page it belongs to fills up and the next one starts.
    CellStore own;
    own.pushRepeated("0", CellStore::kPageCells - 1);
    own.push_back(own.view(0));
    own.push_back(own.view(5));
    own.pushRepeated(own.view(7), 3);
    EXPECT_EQ(own.size(), CellStore::kPageCells + 4);
    for (std::size_t i = 0; i < own.size(); ++i) ASSERT_EQ(own.view(i), "0") << i;

    // 100,000 rows of an IBAN, 120 months of "0" but one, and a balance: about 0.2 bytes a cell of
    // text and as much for the codes (a byte and a half a cell when every page kept a code per cell).
    CellStore zeros;
    constexpr std::size_t kRows = 100000;
    for (std::size_t k = 0; k < kRows; ++k) {
        zeros.push_back("NL91ABNA0417164300");
        zeros.pushRepeated("0", 60);
        zeros.push_back("12.5");
        zeros.pushRepeated("0", 59);
        zeros.push_back("-12.5");
    }
    EXPECT_EQ(zeros.view(122 * (kRows - 1) + 5), "0");
    EXPECT_EQ(zeros.view(122 * (kRows - 1) + 61), "12.5");
    EXPECT_EQ(zeros.view(122 * (kRows - 1) + 121), "-12.5");
    EXPECT_LT(zeros.memoryBytes(), kRows * 122 * 6 / 10);
}

TEST(TextListTest, BehavesLikeAVectorOfStrings) {
    TextList tags;
    EXPECT_TRUE(tags.empty());
    tags = {"17", "18"};
    EXPECT_EQ(tags, (std::vector<std::string>{"17", "18"}));
    tags.push_back(std::string("19"));
    tags.emplace_back(std::string_view("007"));
    EXPECT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[3], "007");
    EXPECT_EQ(tags.front(), "17");
    EXPECT_EQ(tags.back(), "007");
    const std::vector<std::string> copied(tags.begin(), tags.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"17", "18", "19", "007"}));
    std::string joined;
    for (const std::string& t : tags) joined += t + ",";
    EXPECT_EQ(joined, "17,18,19,007,");
    TextList other;
    other = copied;
    EXPECT_EQ(other, tags);
    other.push_back("");
    EXPECT_FALSE(other == tags);
    EXPECT_EQ(other.size(), 5u);
    EXPECT_EQ(other[4], "");
    tags.clear();
    EXPECT_TRUE(tags.empty());
    EXPECT_EQ(tags, std::vector<std::string>{});
}
}  // namespace

namespace {

TEST(DatasetTable, ExtremeAddressesAreRefusedOrEmpty) {
    Dataset t = withHeads(3);
    t.AddCell("a", 1, 1);
    EXPECT_EQ(t.GetCell(INT64_MAX, 1), "");
    EXPECT_EQ(t.GetCell(1, INT64_MAX), "");
    EXPECT_EQ(t.GetCell(1, INT64_MIN), "");
    EXPECT_EQ(t.GetCell(-5, 2), "");
    EXPECT_FALSE(t.AddCell("x", INT64_MAX, 1));
    EXPECT_FALSE(t.AddCell("x", 1, INT64_MAX));
    EXPECT_FALSE(t.AddCell("x", 800'000'000, 3));  // past the 2147483647-cell limit
    EXPECT_EQ(t.sData.size(), 1u);
}

}  // namespace
