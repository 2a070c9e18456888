// Derived tables, number texts, copy texts, dispatch and menu decisions of the result window.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tables/ResultLogic.h"

using namespace results;

namespace {

// A table from rows of cells; tags optional.
std::shared_ptr<Dataset> table(const std::vector<std::pair<std::string, std::int64_t>>& cols,
                               const std::vector<std::vector<std::string>>& rows,
                               const std::vector<std::string>& tags = {}) {
    // Cells go in as one flat run, row after row, without row marks: the number of headings
    // decides where a row ends. So only the last row may be shorter than the headings; a short row
    // higher up would shift the cells of the rows below it.
    auto d = std::make_shared<Dataset>();
    for (const auto& [h, t] : cols) d->AddHead(h, t);
    for (const auto& r : rows)
        for (const auto& c : r) d->appendCell(c);
    // Has to follow the last appendCell, since column() below and the tests read rowcount.
    d->updateRowcount();
    // An untagged table keeps bRowtag false, and rowTag then answers with the row number. The tag
    // list may be shorter than the rows, which the short-row test uses.
    if (!tags.empty()) {
        d->sRowtag = tags;
        d->bRowtag = true;
    }
    return d;
}

// Row and column count from 1 here, as in GetCell, while most functions under test count columns
// from 0. quickFilterRows(*src, "acme", 0, true) filters on the first column, and column(..., 2)
// then reads the second.
std::vector<std::string> column(const Dataset& d, std::int64_t col) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= d.rowcount; ++r) out.push_back(d.GetCell(r, col));
    return out;
}

using V = std::vector<std::string>;

}  // namespace

// Reading stops at the first character that cannot continue the number and keeps what came before.
// "1,5" gives 1 because the comma is no decimal sign here, and "12E" gives 12 because an exponent
// without digits is left out. Leading blanks are skipped, and text without a number gives 0.
TEST(NumberText, LeadingNumberReadsTheLongestDecimalPrefix) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : std::vector<Case>{{"12.5", 12.5},
                                           {"-1234.56", -1234.56},
                                           {"", 0},
                                           {"abc", 0},
                                           {"7.9x", 7.9},
                                           {"  3", 3},
                                           {"1,5", 1},
                                           {".5", 0.5},
                                           {"-", 0},
                                           {"1e3", 1000},
                                           {"12E", 12}})
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
}

// The arguments after the value are the number of decimals, the group sign and the decimal sign,
// in that order. Swapping the two signs still gives a plausible text, so the same number is tried
// both ways.
TEST(NumberText, AmountAndIntegerFormatsUseTheGivenSigns) {
    EXPECT_EQ(formatGrouped(-1234567.891, 2, ',', '.'), "-1,234,567.89");
    EXPECT_EQ(formatGrouped(-1234567.891, 2, '.', ','), "-1.234.567,89");
    EXPECT_EQ(formatGrouped(1234567, 0, '.', ','), "1.234.567");
    EXPECT_EQ(formatGrouped(0, 2, ',', '.'), "0.00");
    // The sign is decided after rounding: -0.001 becomes zero at two decimals and must not show as
    // "-0.00".
    EXPECT_EQ(formatGrouped(-0.001, 2, ',', '.'), "0.00");
    // Grouping also comes after rounding: 999.999 becomes 1000.00, which needs a group sign the
    // unrounded number does not.
    EXPECT_EQ(formatGrouped(999.999, 2, ',', '.'), "1,000.00");
    EXPECT_EQ(formatGrouped(12, 2, ',', '.'), "12.00");
}

// The stored text stays as it is and the type code alone picks the display form. An empty amount
// shows as 0.00 while an empty count stays empty, so the two numeric types cannot share one rule
// for missing values.
TEST(NumberText, CellDisplayByTypeCode) {
    NumberSigns en{',', '.'};
    EXPECT_EQ(cellDisplayText("-1234567.891", kTypeAmount, en), "-1,234,567.89");
    EXPECT_EQ(cellDisplayText("", kTypeAmount, en), "0.00");
    EXPECT_EQ(cellDisplayText("abc", kTypeCount, en), "0");
    EXPECT_EQ(cellDisplayText("1234567", kTypeCount, en), "1,234,567");
    // A missing whole number (no score for a country, a NULL count) shows empty, never as a 0.
    EXPECT_EQ(cellDisplayText("", kTypeCount, en), "");
    EXPECT_EQ(cellDisplayText(" ", kTypeCount, en), "");
    EXPECT_EQ(cellDisplayText("0", kTypeCount, en), "0");
    EXPECT_EQ(cellDisplayText("2024-01-31", kTypeDate, en), "2024-01-31");
    EXPECT_EQ(cellDisplayText("SAbc", kTypeMixed, en), "Abc");
    EXPECT_EQ(cellDisplayText("R12.5", kTypeMixed, en), "12.50");
    EXPECT_EQ(cellDisplayText("I-42", kTypeMixed, en), "-42");
    EXPECT_EQ(cellDisplayText("X7", kTypeMixed, en), "");
    EXPECT_EQ(cellDisplayText("", kTypeMixed, en), "");
    // A boolean has no text of its own. Its state comes from cellChecked, which ignores letter
    // case and takes an empty cell as not checked.
    EXPECT_EQ(cellDisplayText("true", kTypeBool, en), "");
    EXPECT_TRUE(cellChecked("TRUE"));
    EXPECT_FALSE(cellChecked("false"));
    EXPECT_FALSE(cellChecked(""));
    EXPECT_EQ(columnWidth(kTypeText), 250);
    EXPECT_EQ(columnWidth(kTypeDate), 90);
    EXPECT_EQ(columnWidth(kTypeAmount), 100);
    EXPECT_TRUE(isRightAligned(kTypeAmount));
    EXPECT_FALSE(isRightAligned(kTypeCode));
}

// When both signs occur, the last one is the decimal sign and the other is dropped as a group
// sign, so "1,234,567.89" and "1.234.567,89" both end as 1234567.89. A single comma is taken as a
// decimal sign.
TEST(NumberText, NormalizeDecimalStringAndNormaliseerGetalString) {
    EXPECT_EQ(DECLenFUNCT::NormalizeDecimalString(" -12,50 "), "-12.50");
    EXPECT_EQ(DECLenFUNCT::NormalizeDecimalString("1,234,567.89"), "1234567.89");
    EXPECT_EQ(DECLenFUNCT::NormalizeDecimalString("1.234.567,89"), "1234567.89");
    EXPECT_EQ(DECLenFUNCT::NormalizeDecimalString("0,00"), "0.00");
    EXPECT_EQ(DECLenFUNCT::NormaliseerGetalString("5"), "5");
    EXPECT_EQ(DECLenFUNCT::NormaliseerGetalString("-1"), "-1");
    EXPECT_EQ(DECLenFUNCT::NormaliseerGetalString("-0,56"), "-0.56");
    EXPECT_EQ(DECLenFUNCT::NormaliseerGetalString("1,234,567.89"), "1234567.89");
    // A lone point stays a decimal point, even with three digits behind it: this is 1.234 and not
    // 1234.
    EXPECT_EQ(DECLenFUNCT::NormaliseerGetalString("1.234"), "1.234");
}

// bTrueFalse ignores letter case but does not trim, so " true " counts as false. settingNumber
// cuts the fraction off instead of rounding: 900.8 gives 900.
TEST(NumberText, BTrueFalseAndSettingNumbers) {
    EXPECT_TRUE(bTrueFalse("TRUE"));
    EXPECT_FALSE(bTrueFalse(""));
    EXPECT_FALSE(bTrueFalse("false"));
    EXPECT_FALSE(bTrueFalse(" true "));
    EXPECT_EQ(settingNumber("900.8"), 900);
    EXPECT_EQ(settingNumber(""), 0);
    EXPECT_EQ(settingNumber("abc"), 0);
    EXPECT_EQ(settingNumber("-5"), -5);
}

// A number beyond any finite one, as a data set from elsewhere can hold it (SQLite keeps 1e999 as
// infinity and the analyses write it "Inf"): every number cell, total, pivot sum and sort takes it as
// what it is, never as 0; a sum of both infinities is no number and shows empty.
TEST(NumberText, AnInfiniteNumberIsShownSummedAndSortedAsItIs) {
    NumberSigns en{',', '.'};
    struct Cell {
        const char* stored;
        std::int64_t type;
        std::string shown;
    };
    // The word must be the whole number: "Info" starts with Inf but is ordinary text and counts as
    // 0. In mixed cells the type letter goes first, so "I-Inf" is read as -Inf. The last case,
    // 1e308, is finite but far beyond a 64-bit integer, so a count of that size cannot be
    // formatted by way of one.
    for (const Cell& c : std::vector<Cell>{{"Inf", kTypeAmount, "Inf"},
                                           {"-Inf", kTypeAmount, "-Inf"},
                                           {"Inf", kTypeCount, "Inf"},
                                           {"RInf", kTypeMixed, "Inf"},
                                           {"I-Inf", kTypeMixed, "-Inf"},
                                           {"Info", kTypeAmount, "0.00"},
                                           {"1.0e+308", kTypeCount, formatGrouped(1e308, 0, ',', '.')}})
        EXPECT_EQ(cellDisplayText(c.stored, c.type, en), c.shown) << c.stored;
    // Not-a-number gives an empty text, which is how the sum of both infinities below ends up as
    // an empty cell.
    EXPECT_EQ(formatGrouped(std::nan(""), 2, ',', '.'), "");
    EXPECT_DOUBLE_EQ(cellNumber(" 12.5"), 12.5);
    EXPECT_EQ(cellNumber("-Inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(cellNumber("Infinite"), 0);

    // Bedrag adds up to Inf + 10 - 5 = Inf. Saldo holds Inf and -Inf, whose sum is not a number,
    // and adding 1 does not change that.
    auto src = table({{"Naam", 1}, {"Bedrag", 2}, {"Saldo", 2}},
                     {{"a", "Inf", "Inf"}, {"a", "10.00", "-Inf"}, {"b", "-5.00", "1.00"}});
    auto totals = columnTotals(*src, "Kolom", "Totaal");
    EXPECT_EQ(column(*totals, 2), (V{"Inf", ""}));
    auto pivot = pivotOnColumn(*src, 0);
    // Per key: a has Inf + 10 = Inf and b has -5. In the next column a has Inf and -Inf and shows
    // empty, while b keeps its own 1, so one undefined sum does not spread to other keys.
    EXPECT_EQ(column(*pivot, 2), (V{"Inf", "-5"}));
    EXPECT_EQ(column(*pivot, 3), (V{"", "1"}));
    // Read as 0, the infinite cell would lose the top place to 10.00 and would fail the "> 1000"
    // test on the next line.
    EXPECT_EQ(column(*topBottomRows(*src, 1, 1, true, false), 2), (V{"Inf"}));
    EXPECT_EQ(column(*rangeRows(*src, 1, ">", 1000, 0, false), 2), (V{"Inf"}));
}

TEST(DerivedTables, SearchFindsTextInAnyColumnAnyCaseOncePerRowAndKeepsTags) {
    // The third row holds the word twice but may appear once in the result. The first tag has
    // blanks around it, and the result carries it trimmed, as "11".
    auto src = table({{"Naam", 1}, {"Bedrag", 2}, {"Datum", 3}},
                     {{"Albert Heijn", "12.50", "2024-01-02"},
                      {"Jumbo", "1234.56", "2024-01-03"},
                      {"albert albert", "1", "2024-02-01"}},
                     {" 11 ", "12", "13"});
    auto found = searchRows(*src, "ALBERT");
    EXPECT_EQ(found->rowcount, 2);
    EXPECT_EQ(column(*found, 1), (V{"Albert Heijn", "albert albert"}));
    EXPECT_TRUE(found->bRowtag);
    EXPECT_EQ(found->sRowtag, (V{"11", "13"}));
    EXPECT_EQ(found->sHead, src->sHead);
    EXPECT_EQ(found->stype, src->stype);
    // Stored form of an amount is found, its display form is not.
    EXPECT_EQ(searchRows(*src, "1234.56")->rowcount, 1);
    // The search compares stored cells, which have no group signs. The quick filter is the one
    // that can be given the signs of the display.
    EXPECT_EQ(searchRows(*src, "1,234.56")->rowcount, 0);
    // The text is not trimmed.
    EXPECT_EQ(searchRows(*src, " Heijn")->rowcount, 1);
    EXPECT_EQ(searchRows(*src, " Jumbo")->rowcount, 0);
    // Without a hit the result still has all its headings, so it can be shown as an empty table.
    auto none = searchRows(*src, "zzz");
    EXPECT_EQ(none->rowcount, 0);
    EXPECT_EQ(none->colcount, 3);
}

TEST(DerivedTables, QuickFilterExactAndContains) {
    auto src =
        table({{"PartyNm", 1}, {"Amount", 2}}, {{"  ACME  ", "1"}, {"acme bv", "2"}, {"Other", "3"}, {"Acme", "4"}});
    // Exact means equal to the whole cell, apart from letter case and blanks around it: "  ACME  "
    // matches and "acme bv" does not.
    EXPECT_EQ(column(*quickFilterRows(*src, "acme", 0, true), 2), (V{"1", "4"}));
    // The typed text is trimmed here as well, unlike in searchRows. With its blanks kept, " acme "
    // would not be found in "acme bv" or "Acme".
    EXPECT_EQ(column(*quickFilterRows(*src, " acme ", 0, false), 2), (V{"1", "2", "4"}));
    // Last row and first row included, untagged source gives untagged result.
    auto last = quickFilterRows(*src, "Acme", 0, true);
    EXPECT_FALSE(last->bRowtag);
    EXPECT_TRUE(last->sRowtag.empty());
}

// Letter case is ignored in every script, not only for ASCII letters: the names of a statement are
// often written in capitals by one bank and in small letters by another.
TEST(DerivedTables, SearchAndQuickFilterIgnoreLetterCaseBeyondAscii) {
    // Row 6 writes its first letter as a plain E followed by a combining accent (U+0301), row 3 as
    // one character. Both must be found by the same typed text, so comparing bytes or single code
    // points is not enough.
    auto src = table({{"PartyNm", 1}, {"Nr", 2}}, {{"MÜLLER GMBH", "1"},
                                                   {"Straße 12", "2"},
                                                   {"ÉLODIE DUPONT", "3"},
                                                   {"ΣΟΦΙΑ", "4"},
                                                   {"Mueller", "5"},
                                                   {"E\xCC\x81LODIE", "6"},
                                                   {"  müller gmbh ", "7"}});
    struct Case {
        const char* typed;
        V searched;     // rows the search finds (column Nr)
        V exactRows;    // rows the quick filter finds with exact words on PartyNm
    };
    // STRASSE finds Straße because ß folds to ss, which changes the length of the text. Folding
    // does not go as far as spelling variants: "müller" leaves Mueller out, and "mueller" finds
    // only that row.
    for (const Case& c : std::vector<Case>{
             {"müller", {"1", "7"}, {}},
             {"Müller GmbH", {"1", "7"}, {"1", "7"}},
             {"STRASSE", {"2"}, {}},
             {"straße 12", {"2"}, {"2"}},
             {"élodie", {"3", "6"}, {"6"}},
             {"σοφια", {"4"}, {"4"}},
             {"mueller", {"5"}, {"5"}},
             {"ü", {"1", "7"}, {}},
         }) {
        // Search and quick filter without exact words share one expected list. The search also
        // looks in column Nr, but no typed text here is a bare digit that could hit it.
        EXPECT_EQ(column(*searchRows(*src, c.typed), 2), c.searched) << c.typed;
        EXPECT_EQ(column(*quickFilterRows(*src, c.typed, 0, false), 2), c.searched) << c.typed;
        EXPECT_EQ(column(*quickFilterRows(*src, c.typed, 0, true), 2), c.exactRows) << c.typed;
    }
}

// French sets digit groups apart with a blank: the list shows a plain one, the program's messages a
// no-break one, and a keyboard may give a narrow no-break one. Whichever blank the typed text has,
// the quick filter finds the amounts the list shows, with exact words and without.
TEST(DerivedTables, QuickFilterOnAFrenchAmountTakesEveryGroupBlank) {
    auto src = table({{"Amount", 2}}, {{"1234.56"}, {"98765.00"}, {"12.34"}}, {"1", "2", "3"});
    const NumberSigns french{' ', ','};
    // Fixes the shown text first: the cases below depend on the list showing a plain blank as the
    // group sign.
    ASSERT_EQ(cellDisplayText("1234.56", 2, french), "1 234,56");
    const struct {
        const char* typed;
        bool exact;
        V found;
    } cases[] = {
        {"1 234,56", false, {"1234.56"}},
        {"1\u00a0234,56", false, {"1234.56"}},
        {"1\u202f234,56", false, {"1234.56"}},
        {"1\u00a0234", false, {"1234.56"}},
        {"98\u00a0765", false, {"98765.00"}},
        {"1\u00a0234,56", true, {"1234.56"}},
        {"1\u202f234,56", true, {"1234.56"}},
        {"34", false, {"1234.56", "12.34"}},
        {"1\u00a0234,57", false, {}},
    };
    for (const auto& c : cases) {
        // Several typed texts differ only in the kind of blank, and the trace tells which case a
        // failure belongs to.
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(column(*quickFilterRows(*src, c.typed, 0, c.exact, french), 1), c.found);
    }
}

TEST(DerivedTables, TopBottomKeepsAscendingOrderAndDuplicatesWhenBoth) {
    auto src =
        table({{"Naam", 1}, {"Bedrag", 2}}, {{"a", "5"}, {"b", "1"}, {"c", "9"}, {"d", "7"}}, {"1", "2", "3", "4"});
    // The rows are sorted ascending by number. Highest takes the last n and lowest the first n,
    // both left in ascending order: from 1, 5, 7, 9 with n = 3 that gives 5, 7, 9 and 1, 5, 7.
    EXPECT_EQ(column(*topBottomRows(*src, 1, 3, true, false), 2), (V{"5", "7", "9"}));
    EXPECT_EQ(column(*topBottomRows(*src, 1, 3, false, true), 2), (V{"1", "5", "7"}));
    // With both asked for, the lowest block comes first and the blocks are not merged, so 5 and 7
    // appear twice. The result can therefore have up to twice the rows of the source.
    EXPECT_EQ(column(*topBottomRows(*src, 1, 3, true, true), 2), (V{"1", "5", "7", "5", "7", "9"}));
    // A count above the number of rows is cut to that number, 4 here and 4 + 4 on the next line.
    // Zero or a negative count gives no rows.
    EXPECT_EQ(topBottomRows(*src, 1, 10, true, false)->rowcount, 4);
    EXPECT_EQ(topBottomRows(*src, 1, 10, true, true)->rowcount, 8);
    EXPECT_EQ(topBottomRows(*src, 1, 0, true, true)->rowcount, 0);
    EXPECT_EQ(topBottomRows(*src, 1, -2, true, true)->rowcount, 0);
    EXPECT_EQ(topBottomRows(*src, 1, 3, false, false)->rowcount, 0);
    auto top = topBottomRows(*src, 1, 2, true, false);
    EXPECT_FALSE(top->bRowtag);
    EXPECT_EQ(top->colcount, 2);
    // Empty and non-numeric cells count as 0.
    auto mixed = table({{"Bedrag", 2}}, {{""}, {"x"}, {"-3"}, {"2"}});
    // The values sort as -3, 0, 0, 2. Empty and "x" sit above -3 as zeros, so the lowest row is
    // the negative one.
    EXPECT_EQ(column(*topBottomRows(*mixed, 0, 1, false, true), 1), (V{"-3"}));
}

TEST(DerivedTables, RangeFilterBoundsAndNegation) {
    auto src = table({{"Bedrag", 2}}, {{"10"}, {"20"}, {"30"}, {""}});
    // ">" and "<" leave the bound itself out, while "tussen" includes both bounds: 10 is missing
    // in the first result and present in the third.
    EXPECT_EQ(column(*rangeRows(*src, 0, ">", 10, 0, false), 1), (V{"20", "30"}));
    // The empty cell counts as 0, so it passes "< 20" and, two lines down, falls outside 10 to 20.
    EXPECT_EQ(column(*rangeRows(*src, 0, "<", 20, 0, false), 1), (V{"10", ""}));
    EXPECT_EQ(column(*rangeRows(*src, 0, "tussen", 10, 20, false), 1), (V{"10", "20"}));
    EXPECT_EQ(column(*rangeRows(*src, 0, "tussen", 10, 20, true), 1), (V{"30", ""}));
    // Bounds in the wrong order are not swapped. No number is at least 30 and at most 10, so the
    // filter keeps nothing and its negation keeps all four rows.
    EXPECT_EQ(rangeRows(*src, 0, "tussen", 30, 10, false)->rowcount, 0);
    EXPECT_EQ(rangeRows(*src, 0, "tussen", 30, 10, true)->rowcount, 4);
    // An unknown operator matches no row. The negation is applied afterwards, so it turns that
    // into every row.
    EXPECT_EQ(rangeRows(*src, 0, "?", 0, 0, false)->rowcount, 0);
    EXPECT_EQ(rangeRows(*src, 0, "?", 0, 0, true)->rowcount, 4);
}

TEST(DerivedTables, PivotSumsAmountAndCountColumnsPerKey) {
    // Keys are compared as text and not as numbers: "10" and "10.0" stay two groups, and the empty
    // name is a group too. Groups appear in the order in which their key is first met.
    auto src = table({{"Naam", 1}, {"Bedrag", 2}, {"Aantal", 5}, {"Datum", 3}},
                     {{"a", "1.5", "1", "2024-01-01"},
                      {"b", "2", "2", "x"},
                      {"a", "x", "3", "y"},
                      {"", "4", "1", "z"},
                      {"10", "1", "1", ""},
                      {"10.0", "1", "1", ""}},
                     {"1", "2", "3", "4", "5", "6"});
    auto p = pivotOnColumn(*src, 0);
    EXPECT_EQ(p->sHead, (V{"Naam", "Bedrag", "Aantal"}));
    EXPECT_EQ(p->stype, (std::vector<std::int64_t>{1, 2, 5}));
    EXPECT_EQ(column(*p, 1), (V{"a", "b", "", "10", "10.0"}));
    // Key a has 1.5 and "x", which adds 0, so Bedrag is 1.5; Aantal is 1 + 3 = 4. The date column
    // is left out because only amount and count columns are summed.
    EXPECT_DOUBLE_EQ(leadingNumber(p->GetCell(1, 2)), 1.5);
    EXPECT_DOUBLE_EQ(leadingNumber(p->GetCell(1, 3)), 4);
    // A pivot row stands for several source rows, so the source's row tags are not passed on.
    EXPECT_FALSE(p->bRowtag);
    // Pivot on an amount column: the key keeps the amount type (the list shows it as it shows the
    // sums beside it), then the same column as a value.
    auto byAmount = pivotOnColumn(*src, 1);
    EXPECT_EQ(byAmount->sHead, (V{"Bedrag", "Bedrag", "Aantal"}));
    EXPECT_EQ(byAmount->stype[0], kTypeAmount);
    EXPECT_EQ(pivotTitle(0), "Draaitabel op kolom 0");
    // Without a column to sum, the pivot is just the list of distinct keys: two rows with x become
    // one.
    auto textOnly = pivotOnColumn(*table({{"A", 1}, {"B", 3}}, {{"x", "1"}, {"x", "2"}}), 0);
    EXPECT_EQ(textOnly->colcount, 1);
    EXPECT_EQ(textOnly->rowcount, 1);
}

TEST(DerivedTables, PivotShowsManyColumnsWhenTheSourceHasThem) {
    // More than 255 columns are kept: the limit belonged to an old list control.
    auto wide = std::make_shared<Dataset>();
    wide->AddHead("Key", 1);
    for (int i = 0; i < 300; ++i) wide->AddHead("M" + std::to_string(i), 2);
    // One row of 301 cells: the key and a 1 for each of the 300 amount columns.
    for (int c = 0; c < 301; ++c) wide->appendCell(c == 0 ? "k" : "1");
    wide->updateRowcount();
    auto p = pivotOnColumn(*wide, 0);
    EXPECT_EQ(p->colcount, 301);
}

TEST(DerivedTables, ColumnTotalsCoverAllRowsStoredValuesAndAreBoundsSafe) {
    auto src = table({{"Naam", 1}, {"Bedrag", 2}, {"Aantal", 5}, {"Vlag", 7}},
                     {{"a", "100.00", "1", "true"}, {"b", "-40.50", "2", "false"}, {"c", "0.25", "1000", ""}});
    // Each numeric column becomes a row with its heading and its sum: 100 - 40.50 + 0.25 = 59.75
    // and 1 + 2 + 1000 = 1003. Naam and the boolean column Vlag give no row. The total has the
    // amount type even when the source column is a count.
    auto t = columnTotals(*src, "Kolom", "Totaal");
    EXPECT_EQ(t->sHead, (V{"Kolom", "Totaal"}));
    EXPECT_EQ(t->stype, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(column(*t, 1), (V{"Bedrag", "Aantal"}));
    EXPECT_DOUBLE_EQ(leadingNumber(t->GetCell(1, 2)), 59.75);
    EXPECT_DOUBLE_EQ(leadingNumber(t->GetCell(2, 2)), 1003);
    // A short last row: the missing cells read as empty, nothing is read beyond the cells.
    auto shortRow = table({{"A", 2}, {"B", 2}, {"C", 2}}, {{"1", "2", "3"}, {"4"}});
    auto ts = columnTotals(*shortRow, "k", "t");
    // Column A adds 1 + 4 = 5. Column C has a cell in the first row only and stays 3.
    EXPECT_DOUBLE_EQ(leadingNumber(ts->GetCell(1, 2)), 5);
    EXPECT_DOUBLE_EQ(leadingNumber(ts->GetCell(3, 2)), 3);
    // A started row counts as a row: four cells over three columns make two, not one.
    EXPECT_EQ(tableRows(*shortRow), 2);
    // No rows: one row per column with 0; no numeric columns: no rows.
    auto empty = table({{"A", 2}}, {});
    // Totals follow the columns and not the rows: an amount column without rows still gives one
    // line, and a table with only text gives none.
    EXPECT_EQ(columnTotals(*empty, "k", "t")->rowcount, 1);
    EXPECT_EQ(columnTotals(*table({{"A", 1}}, {{"x"}}), "k", "t")->rowcount, 0);
}

TEST(DerivedTables, ShortLastRowIsSafeForEveryDerivedTable) {
    // The second row has one cell out of three and no tag, although the table is marked as tagged.
    // Each call below has to get past both gaps.
    auto src = table({{"A", 1}, {"B", 2}, {"C", 5}}, {{"x", "1", "2"}, {"y"}}, {"1"});
    EXPECT_EQ(searchRows(*src, "y")->rowcount, 1);
    // In a tagged table a missing tag is passed on as an empty text, so that tags and rows stay in
    // step. The row number is used only when the table has no tags at all.
    EXPECT_EQ(searchRows(*src, "y")->sRowtag, (V{""}));
    // The missing cell equals the empty filter text, so this keeps row 2; row 1 has "2" there.
    EXPECT_EQ(quickFilterRows(*src, "", 2, true)->rowcount, 1);
    EXPECT_EQ(topBottomRows(*src, 2, 5, true, false)->rowcount, 2);
    EXPECT_EQ(rangeRows(*src, 1, "<", 1, 0, false)->rowcount, 1);
    EXPECT_EQ(pivotOnColumn(*src, 0)->rowcount, 2);
    EXPECT_EQ(withoutColumn(*src, 2)->rowcount, 2);
    EXPECT_EQ(rowTag(*src, 5), "");
    // Without headings there is no row length to divide the cells by. These functions must return
    // an empty table here.
    Dataset noColumns;
    EXPECT_EQ(searchRows(noColumns, "x")->rowcount, 0);
    EXPECT_EQ(pivotOnColumn(noColumns, 0)->rowcount, 0);
    EXPECT_EQ(columnTotals(noColumns, "k", "t")->rowcount, 0);
}

TEST(DerivedTables, WithoutColumnKeepsTagsAndTheOtherColumns) {
    auto src = table({{"A", 1}, {"B", 2}, {"C", 3}}, {{"a", "1", "d"}, {"b", "2", "e"}}, {"7", "8"});
    // withoutColumn counts columns from 1, unlike the filters and the pivot: 2 removes B, the
    // second column. Passing a number counted from 0 would drop the neighbour.
    auto d = withoutColumn(*src, 2);
    EXPECT_EQ(d->sHead, (V{"A", "C"}));
    EXPECT_EQ(column(*d, 2), (V{"d", "e"}));
    EXPECT_EQ(d->sRowtag, (V{"7", "8"}));
    EXPECT_TRUE(d->bRowtag);
    // rowTag counts rows from 0, so 1 is the second row. On an untagged table, as on the next
    // line, it gives that number itself as text.
    EXPECT_EQ(rowTag(*src, 1), "8");
    EXPECT_EQ(rowTag(*table({{"A", 1}}, {{"a"}}), 0), "0");
}

TEST(DerivedTables, Titles) {
    EXPECT_EQ(topBottomTitle("Amount"), "Top/Laagste uit kolom Amount");
    EXPECT_EQ(rangeTitle("tussen", true, "Amount"), "Filter (niet tussen) op kolom Amount");
    EXPECT_EQ(rangeTitle(">", false, "Amount"), "Filter (>) op kolom Amount");
    // The typed text goes into the title untrimmed, which explains the two blanks before acme.
    EXPECT_EQ(quickFilterTitle("Snelfilter kolom", "PartyNm", "met", " acme"), "Snelfilter kolom PartyNm met  acme");
    EXPECT_EQ(windowTitle("Saldo", "NL01"), "Details - Saldo - NL01");
    EXPECT_EQ(windowTitle("Saldo", ""), "Details - Saldo");
    // The second text is added only to some titles: a pivot title and one with FILTER OP leave it
    // out, while an empty second text leaves out its separator too.
    EXPECT_EQ(windowTitle("Draaitabel op kolom 2", "NL01"), "Details - Draaitabel op kolom 2");
    EXPECT_EQ(windowTitle("x FILTER OP tabel", "NL01"), "Details - x FILTER OP tabel");
    EXPECT_EQ(windowTitle("", "L"), "Details -  - L");
}

TEST(CopyTexts, ListRowAndNonAscii) {
    // Every line of a copied list ends with CR LF and has tabs only between cells. A copied row
    // has a tab after each cell, the last one included, and no line end.
    EXPECT_EQ(listCopyText({"A", "B"}, {{"x", "y"}}), "A\tB\r\nx\ty\r\n");
    EXPECT_EQ(rowCopyText({"x", "y"}), "x\ty\t");
    // The replacement works on bytes: é is two bytes in UTF-8 and becomes two blanks. Headings are
    // left as they are, so the same word differs between the two lines.
    EXPECT_EQ(listCopyText({"Café"}, {{"Café"}}), "Café\r\nCaf  \r\n");
    EXPECT_EQ(rowCopyText({"Café"}), "Caf  \t");
    // Without rows not even the heading line is copied.
    EXPECT_EQ(listCopyText({"A"}, {}), "");
    EXPECT_EQ(rowCopyText({"a\tb"}), "a\tb\t");
    EXPECT_EQ(DECLenFUNCT::NonASCIIReplace(""), "");
}

TEST(CopyTexts, CheckMessagesAndTaxReport) {
    EXPECT_EQ(ibanCheckMessage("NL91ABNA0417164300", true), "NL91ABNA0417164300 is een geldige IBAN nummer.");
    EXPECT_EQ(ibanCheckMessage("", false), "Geen geldige IBAN nummer!");
    EXPECT_EQ(ibanFoundMessage(""), "Geen IBAN in tekst gevonden.");
    EXPECT_EQ(ibanFoundMessage("NL91ABNA0417164300"), "NL91ABNA0417164300 is gevonden.");
    TaxFields f{"B", "Omzetbelasting", "123456782", "2024 (2014)", "123456782B01", "01", "M", "Maand", ""};
    EXPECT_EQ(taxReportText(f),
              "Omzetbelasting|Fiscaalnummer : 123456782|jaar : 2024 (2014)|Aanslagnummer: 123456782B01|"
              "Periode: 01 M (Maand)");
    // With V in soortBEL the Periode part makes way for a Status part with periodeNaam alone, and
    // volgnr is added at the end. The other fields keep their place.
    f.soortBEL = "V";
    f.periodeNaam = "voorlopige";
    f.volgnr = "3";
    EXPECT_EQ(taxReportText(f),
              "Omzetbelasting|Fiscaalnummer : 123456782|jaar : 2024 (2014)|Aanslagnummer: 123456782B01|"
              "Status: voorlopige|Volgnummer :3");
}

namespace {
// The first two texts are compared with column headings, the last three with the title of the
// window. The values are filled by position, so their order must follow the fields of TitleTexts.
TitleTexts texts() {
    return {"Weekdag", "Eerste cijfer", "Tegenrekening per periode", "Samenvatting riskscore", "Samenvatting per flag"};
}

// A list of shown texts for the dispatch.
ListView listOf(const V& heads, const std::vector<V>& rows, const V& tags = {}) {
    ListView v;
    v.headings = heads;
    // The two functions stored in the view run after this helper has returned. Shared copies keep
    // the rows and tags alive for as long as a copy of the view exists; a reference to the
    // parameters would dangle.
    auto data = std::make_shared<std::vector<V>>(rows);
    auto t = std::make_shared<V>(tags);
    // Rows and columns count from 0, and a position outside the data gives an empty text. stored
    // stays unset unless a test fills it, and the shown text is then used.
    v.cell = [data](std::int64_t r, std::int64_t c) {
        return (r < (std::int64_t)data->size() && c < (std::int64_t)(*data)[r].size()) ? (*data)[r][c] : std::string();
    };
    // A row without a tag answers with its own number, as rowTag does for an untagged table.
    v.tag = [t](std::int64_t r) { return r < (std::int64_t)t->size() ? (*t)[r] : std::to_string(r); };
    return v;
}
}  // namespace

TEST(Dispatch, DoubleClickCallsTheDrillDownOfTheColumn) {
    auto tx = listOf({"StmtIBAN", "PartyNm", "PartyIBAN", "Ustrd"}, {{"NL01", "", "", "x"}});
    // The three numbers are the clicked row, the clicked column and the selected row, in that
    // order. The heading of the clicked column decides which drill-down is made.
    auto calls = doubleClickCalls(tx, 0, 2, 0, "Transacties", texts());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrillKind::IBAN);
    EXPECT_EQ(calls[0].args, (V{""}));  // the empty IBAN too
    calls = doubleClickCalls(tx, 0, 1, 0, "Transacties", texts());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrillKind::Name);
    // Ustrd has no drill-down, column 9 does not exist and row -1 is no row: each gives an empty
    // list instead of a call.
    EXPECT_TRUE(doubleClickCalls(tx, 0, 3, 0, "Transacties", texts()).empty());
    EXPECT_TRUE(doubleClickCalls(tx, 0, 9, 0, "Transacties", texts()).empty());
    EXPECT_TRUE(doubleClickCalls(tx, -1, 0, 0, "Transacties", texts()).empty());

    auto sanctions = listOf({"PartyNm", "SanctionNm"}, {{"a", "b"}}, {"E-77"});
    calls = doubleClickCalls(sanctions, 0, 1, 0, "", texts());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrillKind::SanctionDetails);
    // The argument is the tag of the row and not a cell, so the sanction list has to be tagged for
    // this drill-down to work.
    EXPECT_EQ(calls[0].args, (V{"E-77"}));
}

TEST(Dispatch, RiskPeriodAndTitleBoundColumnsReactOnlyInTheirWindow) {
    auto risk = listOf({"RiskScore", "LinesCount"}, {{"3", "10"}, {"", "1"}});
    // The call needs both the heading and the matching window title. A row without a score makes
    // no call, even in the right window.
    EXPECT_EQ(doubleClickCalls(risk, 0, 0, 0, "Samenvatting riskscore", texts()).at(0).args, (V{"RISKSC", "3"}));
    EXPECT_TRUE(doubleClickCalls(risk, 1, 0, 1, "Samenvatting riskscore", texts()).empty());
    EXPECT_TRUE(doubleClickCalls(risk, 0, 0, 0, "Iets anders", texts()).empty());
    auto flags = listOf({"flag"}, {{"flag_Round"}});
    EXPECT_EQ(doubleClickCalls(flags, 0, 0, 0, "Samenvatting per flag", texts()).at(0).kind, DrillKind::RiskFlag);
    EXPECT_TRUE(doubleClickCalls(flags, 0, 0, 0, "Samenvatting riskscore", texts()).empty());

    auto period =
        listOf({"PartyIBAN", "PartyNm", "CdtDbtInd", "2024-01", "Saldo"}, {{"NL02", "X", "DBIT", "-5", "-5"}});
    auto calls = doubleClickCalls(period, 0, 3, 0, "Tegenrekening per periode", texts());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrillKind::PeriodTransactions);
    // The period comes from the clicked heading, the indicator and the IBAN from the row. The
    // amount in the clicked cell is not used.
    EXPECT_EQ(calls[0].args, (V{"2024-01", "DBIT", "NL02"}));
    EXPECT_TRUE(doubleClickCalls(period, 0, 3, 0, "Andere titel", texts()).empty());
}

TEST(Dispatch, DoublesWeekdayHolidayDigitsAndAmounts) {
    auto doubles = listOf({"amnt", "CdtDbtInd", "PartyIBAN", "PartyNm", "CountDouble"},
                          {{"1.234,56", "DBIT", "NL03", "Y", "2"}, {"9,00", "DBIT", "NL04", "Z", "2"}});
    // Click and selection are on different rows on purpose: the arguments must come from selected
    // row 1. Its "9,00" is handed on as "9.00".
    auto calls = doubleClickCalls(doubles, 0, 4, 1, "", texts());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrillKind::Doubles);
    EXPECT_EQ(calls[0].args, (V{"9.00", "DBIT", "NL04", "Z"}));  // the selected row
    // The amount column of the same list has its own drill-down, so the clicked column decides and
    // not the kind of list.
    EXPECT_EQ(doubleClickCalls(doubles, 0, 0, 0, "", texts()).at(0).kind, DrillKind::Amount);
    // French and other locales group digits with a (no-break) blank; the drill-downs get the number.
    auto french =
        listOf({"amnt", "CdtDbtInd", "PartyIBAN", "PartyNm", "CountDouble"}, {{"1 234,56", "DBIT", "NL03", "Y", "2"},
                                                                              {"-12\xC2\xA0"
                                                                               "345,00",
                                                                               "DBIT", "NL04", "Z", "2"}});
    EXPECT_EQ(doubleClickCalls(french, 0, 4, 0, "", texts()).at(0).args.at(0), "1234.56");
    // The no-break blank is spelled as its two UTF-8 bytes, and the literal is split after it
    // because a \x escape would otherwise take the digits of 345 along.
    EXPECT_EQ(doubleClickCalls(french, 0, 4, 1, "", texts()).at(0).args.at(0), "-12345.00");
    // The Amount drill-down takes the clicked row and only loses the group blank; its decimal
    // comma stays. Doubles turns the same cell into -12345.00.
    EXPECT_EQ(doubleClickCalls(french, 1, 0, 0, "", texts()).at(0).args, (V{"-12345,00"}));

    // A window hands its stored cells too: the amount drill-downs take an amount with all its digits
    // (a converted one shows two decimals only, 1,234.57), the other cells as shown.
    auto converted =
        listOf({"amnt", "CdtDbtInd", "PartyIBAN", "PartyNm", "CountDouble"}, {{"1,234.57", "DBIT", "NL03", "Y", "2"}});
    // The other columns answer "stored", so a drill-down that took the stored text for more than
    // the amount would show up in its arguments.
    converted.stored = [](std::int64_t, std::int64_t c) {
        return c == 0 ? std::string("1234.5660000000001") : std::string("stored");
    };
    EXPECT_EQ(doubleClickCalls(converted, 0, 4, 0, "", texts()).at(0).args,
              (V{"1234.5660000000001", "DBIT", "NL03", "Y"}));
    EXPECT_EQ(doubleClickCalls(converted, 0, 0, 0, "", texts()).at(0).args, (V{"1234.5660000000001"}));

    auto weekday = listOf({"Weekdag", "INBookDt", "TOTALBookDt", "TOTALValDt"}, {{"3 woensdag", "1", "2", "2"}});
    calls = doubleClickCalls(weekday, 0, 3, 0, "", texts());
    ASSERT_EQ(calls.size(), 1u);
    // Only the number in front of the day name is passed on, with the heading to tell which date
    // is meant. INBookDt has no drill-down.
    EXPECT_EQ(calls[0].args, (V{"3", "TOTALValDt"}));
    EXPECT_TRUE(doubleClickCalls(weekday, 0, 1, 0, "", texts()).empty());

    auto holiday = listOf({"Feestdag", "Datum", "TOTALBookDt"}, {{"Koningsdag", "2024-04-27", "1"}});
    calls = doubleClickCalls(holiday, 0, 2, 0, "", texts());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrillKind::Holiday);
    // The date comes first, then the heading, then the name of the holiday, which is not the order
    // of the columns in the list.
    EXPECT_EQ(calls[0].args, (V{"2024-04-27", "TOTALBookDt", "Koningsdag"}));
    // TOTALBookDt alone is not enough: it reacts only when the list starts with the holiday or the
    // weekday column.
    auto other = listOf({"Iets", "TOTALBookDt"}, {{"a", "1"}});
    EXPECT_TRUE(doubleClickCalls(other, 0, 1, 0, "", texts()).empty());

    auto benford = listOf({"Eerste cijfer", "Freq. IST"}, {{"7", "3"}, {"", "0"}});
    calls = doubleClickCalls(benford, 0, 0, 0, "", texts());
    ASSERT_EQ(calls.size(), 1u);
    // The digit travels in number instead of args. An empty cell makes no call and is not taken as
    // the digit 0.
    EXPECT_EQ(calls[0].number, 7);
    EXPECT_TRUE(doubleClickCalls(benford, 1, 0, 1, "", texts()).empty());
    auto terms = listOf({"Zoekterm"}, {{"fraude"}, {""}});
    EXPECT_EQ(doubleClickCalls(terms, 0, 0, 0, "", texts()).size(), 1u);
    EXPECT_TRUE(doubleClickCalls(terms, 1, 0, 1, "", texts()).empty());
}

TEST(Marking, DrillDownColumnsAreMarkedSanctionsAreNot) {
    TitleTexts t = texts();
    // The arguments are the heading itself, the first heading of the list and the window title.
    // The last two matter only for headings that react in some windows, such as TOTALBookDt and
    // RiskScore.
    EXPECT_TRUE(isMarkedColumn("PartyNm", "x", "", t));
    EXPECT_TRUE(isMarkedColumn("partyiban", "x", "", t));
    EXPECT_TRUE(isMarkedColumn("Eerste cijfer", "x", "", t));
    // This column does react to a double click, as the dispatch test shows, but is not marked.
    // Marking is therefore not simply a copy of the dispatch rule.
    EXPECT_FALSE(isMarkedColumn("SanctionNm", "x", "", t));
    EXPECT_TRUE(isMarkedColumn("TOTALBookDt", "Feestdag", "", t));
    EXPECT_TRUE(isMarkedColumn("TOTALValDt", "Weekdag", "", t));
    EXPECT_FALSE(isMarkedColumn("INBookDt", "Weekdag", "", t));
    EXPECT_FALSE(isMarkedColumn("TOTALBookDt", "Iets", "", t));
    EXPECT_TRUE(isMarkedColumn("RiskScore", "RiskScore", "Samenvatting riskscore", t));
    EXPECT_FALSE(isMarkedColumn("RiskScore", "RiskScore", "x", t));
    EXPECT_TRUE(isMarkedColumn("2024-03", "PartyIBAN", "Tegenrekening per periode", t));
    EXPECT_FALSE(isMarkedColumn("2024-03", "PartyIBAN", "Other", t));
    // A missing language text never matches an empty heading.
    EXPECT_FALSE(isMarkedColumn("", "", "", TitleTexts{}));
}

TEST(Marking, TooltipKindsByHeading) {
    EXPECT_EQ(tooltipKind("Country"), TooltipKind::Country);
    EXPECT_EQ(tooltipKind("countryname"), TooltipKind::Country);
    EXPECT_EQ(tooltipKind("PartyCtry"), TooltipKind::Country);
    EXPECT_EQ(tooltipKind("StmtCcy"), TooltipKind::Currency);
    EXPECT_EQ(tooltipKind("SrcCcy"), TooltipKind::Currency);
    // Both headings end in Cd but have different tooltips, so the ending alone cannot pick the
    // kind.
    EXPECT_EQ(tooltipKind("PrtryCd"), TooltipKind::BankCode);
    EXPECT_EQ(tooltipKind("SubFmlyCd"), TooltipKind::IsoCode);
    EXPECT_EQ(tooltipKind("Amount"), TooltipKind::None);
}

namespace {
MenuTexts menuTextsForTest() {
    return {"Kopieer lijst",   "Kopieer rij", "Kopieer cel", "Snelfilter", "Zoeken",     "Totalen",
            "Controleer IBAN", "Zoek IBAN",   "Belasting",   "Bereik",     "Draaitabel", "Verwijder kolom"};
}
// An overload beside the texts() above that takes no arguments. It reduces a menu to its shown
// texts so that a whole menu can be compared in order.
V texts(const std::vector<MenuEntry>& e) {
    V out;
    for (const auto& m : e) out.push_back(m.text);
    return out;
}
}  // namespace

TEST(ContextMenu, EntriesDependOnPointerTypeAndClickedHeading) {
    auto t = menuTextsForTest();
    // The part shared by all columns; "-" is a separator and counts as an entry. Removing the
    // column comes last, behind its own separator, so each expected menu is built on from here.
    V base{"Kopieer lijst", "Kopieer rij", "Kopieer cel", "-", "Snelfilter", "Zoeken", "Totalen", "Draaitabel"};
    V textCol = base;
    textCol.insert(textCol.end(), {"-", "Verwijder kolom"});
    EXPECT_EQ(texts(contextMenuEntries(t, kTypeText, "Naam")), textCol);
    V amountCol = base;
    // Only numeric columns get the top and range entries. "Top 10" is a fixed text and not one of
    // the language texts.
    amountCol.insert(amountCol.end(), {"-", "Top 10", "Bereik", "-", "Verwijder kolom"});
    EXPECT_EQ(texts(contextMenuEntries(t, kTypeAmount, "Amount")), amountCol);
    EXPECT_EQ(texts(contextMenuEntries(t, kTypeCount, "x")), amountCol);
    // Ustrd offers both the IBAN search and the tax entry, RmtInfRef only the tax entry, and an
    // IBAN column the check. The clicked heading decides this, since the type is text in all three
    // cases.
    auto ustrd = texts(contextMenuEntries(t, kTypeText, "Ustrd"));
    EXPECT_NE(std::find(ustrd.begin(), ustrd.end(), "Zoek IBAN"), ustrd.end());
    EXPECT_NE(std::find(ustrd.begin(), ustrd.end(), "Belasting"), ustrd.end());
    auto ref = texts(contextMenuEntries(t, kTypeText, "RmtInfRef"));
    EXPECT_EQ(std::find(ref.begin(), ref.end(), "Zoek IBAN"), ref.end());
    EXPECT_NE(std::find(ref.begin(), ref.end(), "Belasting"), ref.end());
    auto iban = texts(contextMenuEntries(t, kTypeText, "PartyIBAN"));
    EXPECT_NE(std::find(iban.begin(), iban.end(), "Controleer IBAN"), iban.end());
}

TEST(ContextMenu, ChosenTextsDispatchInOrder) {
    auto t = menuTextsForTest();
    EXPECT_EQ(menuAction(t, "Kopieer lijst"), MenuAction::CopyList);
    // The chosen entry comes back as text and is compared without regard to letter case.
    EXPECT_EQ(menuAction(t, "kopieer CEL"), MenuAction::CopyCell);
    EXPECT_EQ(menuAction(t, "Top 10"), MenuAction::TopBottom);
    EXPECT_EQ(menuAction(t, "Bereik"), MenuAction::Range);
    EXPECT_EQ(menuAction(t, "Draaitabel"), MenuAction::Pivot);
    EXPECT_EQ(menuAction(t, "Verwijder kolom"), MenuAction::DeleteColumn);
    EXPECT_EQ(menuAction(t, "Onbekend"), MenuAction::None);
    // Two language texts that read the same: the earlier in the dispatch order wins.
    t.t319 = t.t317;
    EXPECT_EQ(menuAction(t, "Kopieer lijst"), MenuAction::CopyList);
    MenuTexts empty;
    // Language texts that are not filled in are empty, and an empty choice must not match them.
    EXPECT_EQ(menuAction(empty, ""), MenuAction::None);
}

TEST(ContextMenu, DialogAnswersAreRead) {
    TopBottomRequest tb;
    EXPECT_FALSE(parseTopBottomAnswer("", tb));
    // The parts are highest, lowest and the count, separated by bars. The count loses its
    // fraction, 7.9 becoming 7, and an empty one is read as 0, for which topBottomRows gives no
    // rows.
    ASSERT_TRUE(parseTopBottomAnswer("1|0|7.9", tb));
    EXPECT_TRUE(tb.highest);
    EXPECT_FALSE(tb.lowest);
    EXPECT_EQ(tb.n, 7);
    ASSERT_TRUE(parseTopBottomAnswer("1|1|", tb));
    EXPECT_EQ(tb.n, 0);
    RangeRequest r;
    EXPECT_FALSE(parseRangeAnswer("", r));
    // A comma is accepted as decimal sign here, while leadingNumber would stop at it and give 12.
    // The empty second value becomes 0.
    ASSERT_TRUE(parseRangeAnswer(">|12,5|", r));
    EXPECT_EQ(r.op, ">");
    EXPECT_DOUBLE_EQ(r.value1, 12.5);
    EXPECT_DOUBLE_EQ(r.value2, 0);
    // Both n and t give the operator "tussen" that rangeRows expects; the letter only sets the
    // negation.
    ASSERT_TRUE(parseRangeAnswer("n|1|2", r));
    EXPECT_EQ(r.op, "tussen");
    EXPECT_TRUE(r.notBetween);
    // The same request is used again after an n answer, so the parser must set notBetween back to
    // false and not merely leave it alone.
    ASSERT_TRUE(parseRangeAnswer("t|1|2", r));
    EXPECT_FALSE(r.notBetween);
    // Blanks inside a number are dropped, plain or no-break, before it is read: "1 000" is 1000
    // and "2 500,5" is 2500.5. The literal is split for the same \x reason as in the French
    // amounts above.
    ASSERT_TRUE(
        parseRangeAnswer("t|1 000|2\xC2\xA0"
                         "500,5",
                         r));  // typed with digit groups
    EXPECT_DOUBLE_EQ(r.value1, 1000);
    EXPECT_DOUBLE_EQ(r.value2, 2500.5);
    // An unknown operator is refused here, so it does not reach rangeRows, where its negation
    // would keep every row.
    EXPECT_FALSE(parseRangeAnswer("x|1|2", r));
    EXPECT_EQ(quickFilterRequest("PartyNm"), "Geef filter voor veld PartyNm:|true|Exacte woorden");
}
