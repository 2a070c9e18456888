// content.xml of the ODS package: cell rules, the row and sheet fill, titles, several tables, and
// the memory and file routes agreeing byte for byte.

#include <gtest/gtest.h>

#include <locale>
#include <stop_token>

#include "TempDir.h"
#include "spreadsheet/ODSwrite.h"
#include "spreadsheet/OdsContent.h"
#include "spreadsheet/OdsDocuments.h"
#include "spreadsheet/OdsTestSupport.h"
#include "writers/ExportKernel.h"

namespace {

namespace fs = std::filesystem;
using odstest::crlfLines;
using odstest::table;

// Runs the in-memory route on a fresh writer and returns the whole document as one string. Only
// the table and the decimal sign are set; everything else keeps the writer's defaults, so tests
// that need another row limit, a file or a stop token set up an ODSwrite themselves.
std::string content(std::shared_ptr<Dataset> d, const std::string& decimalSign = ".") {
    ODSwrite w;
    w.datasetIN = std::move(d);
    w.sDecimalSign = decimalSign;
    return w.ODSmaakContent();
}

// The lines after the prologue.
std::vector<std::string> tableLines(const std::string& text) {
    // The first 26 lines are taken to be the prologue, so index 0 of the result is the opening
    // table tag. The fixed indexes in the tests below rest on this number: a line added to the
    // prologue shifts them all. The text must have at least 26 lines, or the range is invalid.
    auto lines = crlfLines(text);
    return {lines.begin() + 26, lines.end()};
}

// The line of the only data cell of a one-column, one-row table.
std::string cellLine(std::int64_t type, const std::string& text, const std::string& decimalSign = ".") {
    const auto lines = tableLines(content(table({{"T", type}}, {{text}}), decimalSign));
    // table, column, title row start, title, fill, title row end, data row start, the cell
    return lines.at(7);
}

// The attribute is pasted straight after the closing quote of the type, so it must bring its own
// leading space, or be empty for strings. The shown text is inserted as it is and must already be
// escaped by the caller.
std::string cell(const std::string& type, const std::string& attribute, const std::string& shown) {
    return R"(<table:table-cell office:value-type=")" + type + "\"" + attribute +
           R"( table:style-name="ce1"><text:p>)" + shown + "</text:p></table:table-cell>";
}
// An empty cell carries neither a type nor a style.
const std::string kEmpty = "<table:table-cell/>";

// Each row pairs a column type and a stored text with the exact line expected. What cannot be
// shown as its type either becomes a string cell with the original text (an amount of 1e400
// overflows) or an empty cell (30 February), while unreadable numbers become zero.
TEST(OdsContent, CellRules) {
    struct Case {
        std::int64_t type;
        std::string text;
        std::string decimalSign;
        std::string line;
    };
    // Ends on an open quote: each case appends its number and the closing quote, as in 1234.50
    // followed by a quote.
    const std::string amountAttr = R"( office:value=")";
    // Some literals are split because a hex escape swallows every hex digit after it: \x1A
    // followed directly by b would be read as one escape. Of broken UTF-8 only the bad bytes go,
    // so A, E9, B, C gives ABC. Halves round away from zero (2.5 to 3, -2.5 to -3), and 1.005 must
    // give 1.01 although the nearest double lies just below it. An amount that rounds to zero
    // loses its minus sign, and reading stops at a comma, so 1,234.50 counts as 1 whatever the
    // decimal sign.
    const Case cases[] = {
        // texts and codes
        {kTypeText, "Huur maart", ".", cell("string", "", "Huur maart")},
        {kTypeCode, "NL", ".", cell("string", "", "NL")},
        {kTypeText, "A&B<C>", ".", cell("string", "", "A&amp;B&lt;C&gt;")},
        {kTypeText, "\"quoted\" 'single'", ".", cell("string", "", "&quot;quoted&quot; &apos;single&apos;")},
        {kTypeText, "&amp;", ".", cell("string", "", "&amp;amp;")},
        {kTypeText, "line1\r\nline2\n", ".", cell("string", "", "line1&#xD;&#xA;line2&#xA;")},
        {kTypeText, "a\tb", ".", cell("string", "", "a\tb")},
        {kTypeText,
         "a\x1A"
         "b\x01\x07\x1F"
         "c",
         ".", cell("string", "", "abc")},
        {kTypeText, "caf\xC3\xA9", ".", cell("string", "", "caf\xC3\xA9")},
        {kTypeText,
         "A\xE9"
         "BC",
         ".", cell("string", "", "ABC")},
        {kTypeText,
         "A\x80"
         "B",
         ".", cell("string", "", "AB")},
        {kTypeText, "A\xC3", ".", cell("string", "", "A")},
        {kTypeText,
         "\xC0\x80"
         "x",
         ".", cell("string", "", "x")},
        {kTypeText,
         "\xEF\xBF\xBE"
         "x",
         ".", cell("string", "", "x")},  // U+FFFE is no XML character
        // amounts: "." in the value, the user's decimal sign in the shown text
        {kTypeAmount, "1234.5", ".", cell("float", amountAttr + "1234.50\"", "1234.50")},
        {kTypeAmount, "1234.5", ",", cell("float", amountAttr + "1234.50\"", "1234,50")},
        {kTypeAmount, "-1234.5", ",", cell("float", amountAttr + "-1234.50\"", "-1234,50")},
        {kTypeAmount, "1.005", ".", cell("float", amountAttr + "1.01\"", "1.01")},
        {kTypeAmount, "-0.001", ",", cell("float", amountAttr + "0.00\"", "0,00")},
        {kTypeAmount, "1,234.50", ",", cell("float", amountAttr + "1.00\"", "1,00")},
        {kTypeAmount, "abc", ".", cell("float", amountAttr + "0.00\"", "0.00")},
        {kTypeAmount, "nan", ".", cell("float", amountAttr + "0.00\"", "0.00")},
        {kTypeAmount, "0x1A", ".", cell("float", amountAttr + "0.00\"", "0.00")},
        {kTypeAmount, "1e3", ".", cell("float", amountAttr + "1000.00\"", "1000.00")},
        {kTypeAmount, "1e-400", ".", cell("float", amountAttr + "0.00\"", "0.00")},
        {kTypeAmount, "1e400", ",", cell("string", "", "1e400")},
        {kTypeAmount, "-9e999 <x>", ".", cell("string", "", "-9e999 &lt;x&gt;")},
        // counts
        {kTypeCount, "42", ",", cell("float", amountAttr + "42\"", "42")},
        {kTypeCount, "17", ".", cell("float", amountAttr + "17\"", "17")},
        {kTypeCount, "2.5", ".", cell("float", amountAttr + "3\"", "3")},
        {kTypeCount, "-2.5", ".", cell("float", amountAttr + "-3\"", "-3")},
        {kTypeCount, "1e400", ".", cell("string", "", "1e400")},
        // dates: the date of a date-time; no real day gives an empty cell
        {kTypeDate, "2024-03-05", ".", cell("date", R"( office:date-value="2024-03-05")", "05-03-2024")},
        {kTypeDate, "2024-03-01T10:15:00", ".", cell("date", R"( office:date-value="2024-03-01")", "01-03-2024")},
        {kTypeDate, "2024-02-29", ".", cell("date", R"( office:date-value="2024-02-29")", "29-02-2024")},
        {kTypeDate, "2024-02-30", ".", kEmpty},
        {kTypeDate, "2023-02-29", ".", kEmpty},
        {kTypeDate, "x", ".", kEmpty},
        {kTypeDate, "05-03-2024", ".", kEmpty},
        // mixed and boolean columns stay empty; so does every empty text
        {kTypeMixed, "S tekst", ".", kEmpty},
        {kTypeBool, "true", ".", kEmpty},
        {kTypeText, "", ".", kEmpty},
        {kTypeAmount, "", ".", kEmpty},
        {kTypeDate, "", ".", kEmpty},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share one expectation.
        SCOPED_TRACE("type " + std::to_string(c.type) + " text '" + c.text + "' sign " + c.decimalSign);
        EXPECT_EQ(cellLine(c.type, c.text, c.decimalSign), c.line);
    }
}

// A title is a string cell in style ce2 whatever the type of its column, so a boolean column has a
// title although its data cells stay empty. The control byte 01 and the lone byte E9 at the end of
// the first title must vanish.
TEST(OdsContent, TitlesAreEscapedAndRepairedLikeData) {
    const auto lines =
        tableLines(content(table({{"Bedrag & \"saldo\" <EUR>\x01\xE9", kTypeAmount}, {"Bool", kTypeBool}}, {})));
    EXPECT_EQ(lines.at(3), R"(<table:table-cell office:value-type="string" table:style-name="ce2"><text:p>)"
                           "Bedrag &amp; &quot;saldo&quot; &lt;EUR&gt;</text:p></table:table-cell>");
    EXPECT_EQ(
        lines.at(4),
        R"(<table:table-cell office:value-type="string" table:style-name="ce2"><text:p>Bool</text:p></table:table-cell>)");
}

TEST(OdsContent, GoldenSmallTable) {
    // All seven column types in two rows, the second with an empty text, count and mixed value, so
    // that typed and empty cells alternate within a row.
    auto d = table({{"Naam", kTypeText},
                    {"Bedrag", kTypeAmount},
                    {"Datum", kTypeDate},
                    {"Aantal", kTypeCount},
                    {"Code", kTypeCode},
                    {"Mix", kTypeMixed},
                    {"Vink", kTypeBool}},
                   {{"Jansen & Zn", "1234.5", "2024-03-05", "42", "NL", "S x", "true"},
                    {"", "-17", "2024-03-01T10:15:00", "", "BE", "", "false"}});
    // Compares the whole document, prologue and line ends included. An intended change to the
    // output therefore needs the fixture changed with it.
    EXPECT_EQ(content(d, ","), odstest::readFile(fs::path(KV_FIXTURES) / "ods" / "content-small.xml"));
}

// The fills follow two sums: a row is filled with 16383 minus the number of columns, and a sheet
// with 1048574 minus its number of data rows. Two columns and one row give 16381 and 1048573.
TEST(OdsContent, RowAndSheetFill) {
    // No columns and no cells: the title row holds only its fill.
    auto none = tableLines(content(std::make_shared<Dataset>()));
    // The complete tail of the document, so that an extra or missing closing tag fails too.
    const std::vector<std::string> expectNone = {
        R"(<table:table table:name="Blad1" table:style-name="ta1">)",
        R"(<table:table-column table:style-name="co1" table:number-columns-repeated="16384" table:default-cell-style-name="ce1"/>)",
        R"(<table:table-row table:style-name="ro1">)",
        R"(<table:table-cell table:number-columns-repeated="16383"/>)",
        "</table:table-row>",
        R"(<table:table-row table:number-rows-repeated="1048574" table:style-name="ro1">)",
        R"(<table:table-cell table:number-columns-repeated="16384"/>)",
        "</table:table-row>",
        "</table:table>",
        "</office:spreadsheet>",
        "</office:body>",
        "</office:document-content>",
    };
    EXPECT_EQ(none, expectNone);

    // Two columns, one row.
    auto two = tableLines(content(table({{"A", kTypeText}, {"B", kTypeCount}}, {{"x", "1"}})));
    // Two opening lines, five for the title row, five for the data row, three for the fill row and
    // four closing tags make 19. The assertion stops the test before the unchecked indexes below
    // could run past the end.
    ASSERT_EQ(two.size(), 19u);
    EXPECT_EQ(two[5], R"(<table:table-cell table:number-columns-repeated="16381"/>)");
    EXPECT_EQ(two[7], R"(<table:table-row table:style-name="ro1">)");
    EXPECT_EQ(two[10], R"(<table:table-cell table:number-columns-repeated="16381"/>)");
    EXPECT_EQ(two[12], R"(<table:table-row table:number-rows-repeated="1048573" table:style-name="ro1">)");

    // Columns only: the titles stand, no data row.
    auto titles = tableLines(content(table({{"A", kTypeText}, {"B", kTypeDate}}, {})));
    // The title row ends at 6 and the sheet fill follows at once, with no empty data row between
    // them.
    EXPECT_EQ(titles[6], "</table:table-row>");
    EXPECT_EQ(titles[7], R"(<table:table-row table:number-rows-repeated="1048574" table:style-name="ro1">)");

    // 16383 and more columns: the fill counts would not be positive and are left out.
    for (std::int64_t columns : {16382, 16383, 16384, 16390}) {
        SCOPED_TRACE(columns);
        auto wide = std::make_shared<Dataset>();
        // AddHead appends a column by itself, while AddCell takes a row and a column that both
        // count from 1; hence the different bounds of the two loops.
        for (std::int64_t c = 0; c < columns; ++c) wide->AddHead("c", kTypeCount);
        for (std::int64_t c = 1; c <= columns; ++c) wide->AddCell("1", 1, c);
        const std::string text = content(wide);
        // 16382 columns leave a fill of 1, the smallest that is written; 16383 would give 0 and
        // 16390 would give -7.
        const bool fill = columns < 16383;
        EXPECT_EQ(text.find(R"(table:number-columns-repeated="1"/>)") != std::string::npos, fill);
        EXPECT_EQ(text.find(R"(number-columns-repeated="0")"), std::string::npos);
        EXPECT_EQ(text.find(R"(number-columns-repeated="-)"), std::string::npos);
    }
}

// Cells that the last row lacks are written as empty cells, after which the row gets its normal
// fill and end tag.
TEST(OdsContent, IncompleteLastRowIsClosed) {
    auto d = table({{"A", kTypeText}, {"B", kTypeText}, {"C", kTypeText}}, {{"a", "b", "c"}});
    d->AddCell("d", 2, 1);  // the second row holds only its first cell
    const auto lines = tableLines(content(d));
    const std::vector<std::string> row2(lines.begin() + 14, lines.begin() + 20);
    EXPECT_EQ(row2, (std::vector<std::string>{
                        R"(<table:table-row table:style-name="ro1">)", cell("string", "", "d"), kEmpty, kEmpty,
                        R"(<table:table-cell table:number-columns-repeated="16380"/>)", "</table:table-row>"}));
}

TEST(OdsContent, FullTablesContinueInTheNextSheet) {
    struct Case {
        int rows;
        std::vector<std::string> sheets;       // table names in order
        std::vector<std::string> fillRepeats;  // number-rows-repeated per sheet
    };
    // With two rows per table, five rows split into 2, 2 and 1, and the fills are 1048574 less
    // those numbers. Two rows fill Blad1 exactly, so Blad2 follows with titles only and the full
    // 1048574.
    const Case cases[] = {
        {0, {"Blad1"}, {"1048574"}},
        {1, {"Blad1"}, {"1048573"}},
        {2, {"Blad1", "Blad2"}, {"1048572", "1048574"}},  // a full table is followed by one more
        {3, {"Blad1", "Blad2"}, {"1048572", "1048573"}},
        {5, {"Blad1", "Blad2", "Blad3"}, {"1048572", "1048572", "1048573"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        auto d = table({{"Nr", kTypeCount}, {"Naam", kTypeText}}, {});
        for (int r = 1; r <= c.rows; ++r) {
            d->AddCell(std::to_string(r), r, 1);
            d->AddCell("n" + std::to_string(r), r, 2);
        }
        ODSwrite w;
        w.datasetIN = d;
        w.iRowsPerTable = 2;
        const std::string text = w.ODSmaakContent();
        // The counter covers the data rows of all sheets together; the repeated title rows do not
        // count.
        EXPECT_EQ(w.iRowCount.load(), c.rows);
        std::vector<std::string> sheets, fills;
        int titleRows = 0;
        for (const auto& line : crlfLines(text)) {
            // 25 is the length of the prefix just matched, so the name runs from there to the next
            // quote. The prefix for the fill rows below is 45 characters long in the same way;
            // changing a prefix means changing its number.
            if (line.starts_with(R"(<table:table table:name=")"))
                sheets.push_back(line.substr(25, line.find('"', 25) - 25));
            if (line.starts_with(R"(<table:table-row table:number-rows-repeated=")"))
                fills.push_back(line.substr(45, line.find('"', 45) - 45));
            // The data texts are n1, n2 and so on, so this matches titles only: one title row is
            // expected on every sheet.
            if (line.find(R"(<text:p>Naam</text:p>)") != std::string::npos) ++titleRows;
        }
        EXPECT_EQ(sheets, c.sheets);
        EXPECT_EQ(fills, c.fillRepeats);
        EXPECT_EQ(titleRows, static_cast<int>(c.sheets.size()));
    }
}

// A numeric facet that writes a decimal comma, standing in for a user's decimal-comma settings.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream that follows this locale writes 1234567 as 1.234.567, which
    // would be wrong in a value attribute.
    std::string do_grouping() const override { return "\3"; }
};

TEST(OdsContent, DecimalCommaLocaleKeepsPointInValues) {
    // The locale owns the facet and deletes it. Streams take the global locale when they are
    // constructed, so it must be in place before the writer runs.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    auto d = table({{"Bedrag", kTypeAmount}, {"Aantal", kTypeCount}}, {{"1234567.891", "1000000"}, {"-0.5", "-3"}});
    const std::string text = content(d, ",");
    // Restored before the checks, so that the tests that follow in this process get the locale
    // they expect.
    std::locale::global(previous);
    EXPECT_NE(text.find(cell("float", R"( office:value="1234567.89")", "1234567,89")), std::string::npos);
    EXPECT_NE(text.find(cell("float", R"( office:value="-0.50")", "-0,50")), std::string::npos);
    EXPECT_NE(text.find(cell("float", R"( office:value="1000000")", "1000000")), std::string::npos);
    // Anchored on the attribute, because the shown text may well hold 1234567,89; only the value
    // must have neither grouping points nor a decimal comma.
    EXPECT_EQ(text.find("office:value=\"1.234"), std::string::npos);
    EXPECT_EQ(text.find("office:value=\"1234567,"), std::string::npos);
}

TEST(OdsContent, FileRouteWritesTheSameBytes) {
    kvtest::TempDir dir("kv-ods");
    // From no columns at all, through titles without rows, to values that need repair, rounding or
    // an empty cell.
    auto tables = std::vector<std::shared_ptr<Dataset>>{
        std::make_shared<Dataset>(),
        table({{"A & B", kTypeText}}, {}),
        table(
            {{"Naam", kTypeText}, {"Bedrag", kTypeAmount}, {"Datum", kTypeDate}, {"N", kTypeCount}, {"M", kTypeMixed}},
            {{"x\x01<y>\xE9", "1e400", "2024-02-30", "0x1A", "S"},
             {"caf\xC3\xA9", "-12.345", "2024-03-01T10:15:00", "nan", ""},
             {"", "", "", "", ""}}),
    };
    auto big = table({{"Nr", kTypeCount}, {"Tekst", kTypeText}, {"Bedrag", kTypeAmount}}, {});
    for (int r = 1; r <= 3000; ++r) {
        big->AddCell(std::to_string(r), r, 1);
        // The text runs from no x at all (row 50) to 49 of them, so the rows differ in length, and
        // each one needs escaping.
        big->AddCell(std::string(r % 50, 'x') + "&", r, 2);
        big->AddCell(std::to_string(r * 1.25), r, 3);
    }
    tables.push_back(big);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(i);
        ODSwrite w;
        w.datasetIN = tables[i];
        w.sDecimalSign = ",";
        w.fContentFile = dir / ("content" + std::to_string(i) + ".xml");
        // The old file is much longer than the new content, so writing over it without truncating
        // would leave z's behind and fail the comparison.
        odstest::writeFile(w.fContentFile, std::string(5'000'000, 'z'));  // replaced, not appended to
        w.ODSmaakContentfile();
        // Read before the second run, which uses the same writer and its counter. The equality
        // below holds only if each run starts counting from zero.
        const std::int64_t fileRows = w.iRowCount.load();
        const std::string memory = w.ODSmaakContent();
        EXPECT_EQ(odstest::readFile(w.fContentFile), memory);
        EXPECT_EQ(fileRows, w.iRowCount.load());
        // Cells divided by columns gives the rows, as all rows in these tables are complete; the
        // condition avoids dividing by zero for the table without columns.
        EXPECT_EQ(w.iRowCount.load(),
                  tables[i]->colcount ? static_cast<std::int64_t>(tables[i]->sData.size()) / tables[i]->colcount : 0);
    }
}

TEST(OdsContent, FileFailuresAndCancelAreReported) {
    auto d = table({{"A", kTypeText}}, {{"x"}, {"y"}});
    {
        // The folder does not exist, so the file cannot be opened.
        ODSwrite w;
        w.datasetIN = d;
        w.fContentFile = "/nonexistent-folder-kv/content.xml";
        EXPECT_THROW(w.ODSmaakContentfile(), exportkernel::WriteFailure);
    }
    // This device opens normally but refuses every write for lack of space. With so little content
    // the error may surface only when buffers are flushed, so that step has to be checked as well.
    if (fs::exists("/dev/full")) {  // a full disk
        ODSwrite w;
        w.datasetIN = d;
        w.fContentFile = "/dev/full";
        EXPECT_THROW(w.ODSmaakContentfile(), exportkernel::WriteFailure);
    }
    {
        ODSwrite w;
        EXPECT_THROW(w.ODSmaakContent(), exportkernel::WriteFailure);  // no table
    }
    {
        // The stop is requested before the run begins, so the outcome does not depend on timing.
        // Cancelling has its own exception type, apart from the write failures above.
        std::stop_source stop;
        stop.request_stop();
        ODSwrite w;
        w.datasetIN = d;
        w.stopToken = stop.get_token();
        EXPECT_THROW(w.ODSmaakContent(), ODSwrite::Cancelled);
    }
}

TEST(OdsContent, EscapingOperation) {
    // Text that looks escaped already is escaped again, so that it reads back unchanged. CR and LF
    // become character references because an XML parser would otherwise turn the pair into a
    // single LF. A tab stays as it is, and the control byte 1A is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"a&b", "a&amp;b"},
        {"&lt;", "&amp;lt;"},
        {"\r\n", "&#xD;&#xA;"},
        {"\n", "&#xA;"},
        {"it's \"x\" <y>", "it&apos;s &quot;x&quot; &lt;y&gt;"},
        {"a\x1A\x1A"
         "b\tc",
         "ab\tc"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ODSwrite::escapeXMLdata(in), out) << in;
}

}  // namespace
