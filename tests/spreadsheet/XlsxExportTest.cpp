// The XLSX export of a result table, read back with openpyxl: the sheet, bold titles, typed cells and
// their formats, blank cells, part files at a split, hostile and unreadable cell texts, and the
// failures that must leave nothing half-written (too many columns, an unwritable folder, a cancel).

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "LimitedChild.h"
#include "TempDir.h"
#include "XlsxDump.h"
#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/TaskRun.h"
#include "spreadsheet/SpreadsheetTask.h"
#include "store/DataDb.h"
#include "store/PagedRows.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"
#include "tables/ResultLogic.h"
#include "writers/ExportKernel.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

json load(const fs::path& file) { return kvtest::loadWorkbook(file); }

const json& onlySheet(const json& book) {
    static const json none = json::object({{"cells", json::object()}, {"widths", json::object()}, {"name", ""}});
    EXPECT_EQ(book.size(), 1u);
    return book.empty() ? none : book[0];
}

json cell(const json& sheet, const std::string& at) {
    return sheet["cells"].contains(at) ? sheet["cells"][at] : json();
}

std::string value(const json& sheet, const std::string& at) {
    const json c = cell(sheet, at);
    if (c.is_null()) return "<blank>";
    return c["value"].is_string() ? c["value"].get<std::string>() : c["value"].dump();
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::shared_ptr<Dataset> table(const std::vector<std::pair<std::string, std::int64_t>>& columns,
                               const std::vector<std::vector<std::string>>& rows) {
    auto d = std::make_shared<Dataset>();
    for (const auto& [title, type] : columns) d->AddHead(title, type);
    for (const auto& row : rows)
        for (const auto& c : row) d->appendCell(c);
    d->updateRowcount();
    return d;
}

std::shared_ptr<Dataset> rowsOfEveryType(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({"naam " + std::to_string(i), std::to_string(i) + ".5", "2024-01-0" + std::to_string(i % 9 + 1),
                        "NL", std::to_string(i), "x", "true"});
    return table({{"Naam", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Code", 4}, {"Aantal", 5}, {"Gemengd", 6}, {"Vlag", 7}},
                 rows);
}

void write(std::shared_ptr<Dataset> t, const fs::path& target, std::int64_t split = 0) {
    ODSwrite w;
    w.datasetIN = std::move(t);
    w.fODSfileOUT = target;
    w.splitRows = split;
    w.XLSXcreate();
}

TEST(XlsxExport, WorkbookOfEveryColumnType) {
    kvtest::TempDir tmp;
    auto t = table({{"Naam", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Code", 4}, {"Aantal", 5}, {"Gemengd", 6}, {"Vlag", 7}},
                   {{"Café", "1234.5", "2024-02-29", "NL", "1234567", "R12.5", "true"},
                    {"", "-12", "", "", "", "", ""},
                    {"b", "abc", "x", "BE", "7", "y", "false"}});
    write(t, tmp / "Export.xlsx");
    EXPECT_EQ(filesIn(tmp.path()), std::set<std::string>{"Export.xlsx"});
    const json book = load(tmp / "Export.xlsx");
    const json& s = onlySheet(book);
    EXPECT_EQ(s["name"], "Mutaties");
    EXPECT_NE(s["grid"], false);  // shown (the default, so not written)
    for (std::string col : {"A", "B", "C", "D", "E", "F", "G"})
        EXPECT_NEAR(s["widths"][col].get<double>(), 14, 1) << col;
    EXPECT_FALSE(s["widths"].contains("H"));
    // Titles: bold, left, in table order, also over the mixed and check-box columns.
    const char* titles[] = {"Naam", "Bedrag", "Datum", "Code", "Aantal", "Gemengd", "Vlag"};
    for (int c = 0; c < 7; ++c) {
        const std::string at = std::string(1, static_cast<char>('A' + c)) + "1";
        EXPECT_EQ(value(s, at), titles[c]);
        EXPECT_EQ(cell(s, at)["bold"], true) << at;
        EXPECT_EQ(cell(s, at)["align"], "left") << at;
    }
    // Texts, numbers in formats 4 and 3, dates as yyyy-mm-dd.
    EXPECT_EQ(value(s, "A2"), "Café");
    EXPECT_EQ(cell(s, "A2")["type"], "text");
    EXPECT_EQ(cell(s, "A2")["bold"], false);
    EXPECT_EQ(cell(s, "B2")["type"], "number");
    EXPECT_DOUBLE_EQ(cell(s, "B2")["value"].get<double>(), 1234.5);
    EXPECT_EQ(cell(s, "B2")["format"], "#,##0.00");
    EXPECT_EQ(cell(s, "B2")["align"], "right");
    EXPECT_EQ(value(s, "C2"), "2024-02-29");
    EXPECT_EQ(cell(s, "C2")["type"], "date");
    EXPECT_EQ(cell(s, "C2")["format"], "yyyy-mm-dd");
    EXPECT_EQ(value(s, "D2"), "NL");
    EXPECT_DOUBLE_EQ(cell(s, "E2")["value"].get<double>(), 1234567);
    EXPECT_EQ(cell(s, "E2")["format"], "#,##0");
    EXPECT_EQ(cell(s, "E2")["align"], "right");
    // Mixed and check-box columns, and empty texts of any type, stay blank.
    for (std::string at : {"F2", "G2", "A3", "C3", "D3", "E3", "F3", "G3", "F4", "G4"})
        EXPECT_EQ(value(s, at), "<blank>") << at;
    EXPECT_DOUBLE_EQ(cell(s, "B3")["value"].get<double>(), -12);
    EXPECT_DOUBLE_EQ(cell(s, "B4")["value"].get<double>(), 0);  // "abc"
    EXPECT_EQ(value(s, "C4"), "x");                             // no date: the text the list shows
    EXPECT_EQ(cell(s, "C4")["type"], "text");
    EXPECT_EQ(s["cells"].size(), 7u + 5u + 1u + 5u);
}

TEST(XlsxExport, PartFilesAtASplit) {
    struct Case {
        int rows;
        std::string chosen;
        std::int64_t split;
        // file -> data rows (-1: an empty sheet without titles)
        std::vector<std::pair<std::string, int>> files;
    };
    const std::vector<Case> cases = {
        {0, "Export.xlsx", 3, {{"Export.xlsx", -1}}},
        {1, "Export.xlsx", 3, {{"Export.xlsx", 1}}},
        {3, "Export.xlsx", 3, {{"Export_001.XLSX", 3}, {"Export_002.XLSX", -1}}},
        {4, "Export.xlsx", 3, {{"Export_001.XLSX", 3}, {"Export_002.XLSX", 1}}},
        {7, "Export2024.XLSX", 3, {{"Export2024_001.XLSX", 3}, {"Export2024_002.XLSX", 3}, {"Export2024_003.XLSX", 1}}},
        {2, "a.Xlsx.xlsx", 1, {{"a.xlsx_001.XLSX", 1}, {"a.xlsx_002.XLSX", 1}, {"a.xlsx_003.XLSX", -1}}},
        {2, "noext", 1, {{"noext_001.XLSX", 1}, {"noext_002.XLSX", 1}, {"noext_003.XLSX", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows into " + c.chosen);
        kvtest::TempDir tmp;
        ODSwrite w;
        w.datasetIN = rowsOfEveryType(c.rows);
        w.fODSfileOUT = tmp / c.chosen;
        w.splitRows = c.split;
        w.XLSXcreate();
        EXPECT_EQ(w.iRowCount.load(), c.rows);
        std::set<std::string> expected;
        for (const auto& f : c.files) expected.insert(f.first);
        EXPECT_EQ(filesIn(tmp.path()), expected);
        int first = 1;
        for (const auto& [name, rows] : c.files) {
            const json book = load(tmp / name);
            const json& s = onlySheet(book);
            EXPECT_EQ(s["name"], "Mutaties") << name;
            if (rows < 0) {
                EXPECT_TRUE(s["cells"].empty()) << name;
                continue;
            }
            EXPECT_EQ(value(s, "A1"), "Naam") << name;
            EXPECT_EQ(value(s, "G1"), "Vlag") << name;
            EXPECT_EQ(value(s, "A2"), "naam " + std::to_string(first)) << name;
            EXPECT_EQ(value(s, "A" + std::to_string(rows + 1)), "naam " + std::to_string(first + rows - 1)) << name;
            EXPECT_EQ(value(s, "A" + std::to_string(rows + 2)), "<blank>") << name;
            first += rows;
        }
    }
    // The global split size is the default.
    kvtest::TempDir tmp;
    const std::int64_t saved = DECLenFUNCT::ISplitSET;
    DECLenFUNCT::ISplitSET = 2;
    write(rowsOfEveryType(3), tmp / "g.xlsx");
    DECLenFUNCT::ISplitSET = saved;
    EXPECT_EQ(filesIn(tmp.path()), (std::set<std::string>{"g_001.XLSX", "g_002.XLSX"}));
    EXPECT_EQ(ODSwrite::partFileName("/x/Export.XLSX", 1000), fs::path("/x/Export_1000.XLSX"));
}

TEST(XlsxExport, HostileAndUnreadableCellTexts) {
    const std::string longText(40000, 'w');
    struct Case {
        std::int64_t type;
        std::string text;
        std::string expected;  // as openpyxl reads it
    };
    const std::vector<Case> cases = {
        {1, "a&b<c>d\"e'f", "a&b<c>d\"e'f"},
        {1, "x\x01y\x1Fz\x7F", "xyz\x7F"},
        {1, "tab\there\nnext", "tab\there\nnext"},
        {1,
         "A\xE9"
         "BC",
         "ABC"},
        {1,
         "A\x80"
         "B",
         "AB"},
        {1, "A\xC3", "A"},
        {1, "\xF8\x88\x80\x80\x80", "<blank>"},
        {1, "<script>alert(1)</script>", "<script>alert(1)</script>"},
        {4, "=1+1", "=1+1"},
        {2, "1,234.50", "1"},
        {2, "abc", "0"},
        {2, "1e400", "1e400"},
        {2, "-1e400", "-1e400"},
        {2, "1e-400", "0"},
        {2, "nan", "0"},
        {2, "inf", "0"},
        {2, "0x1A", "0"},
        {2, "+7.25e2x", "725"},
        {2, ".5", "0.5"},
        {5, "12.9", "12.9"},
        {3, "2024-02-30", "2024-02-30"},
        {3, "x", "x"},
        {3, "2024-03-01T10:15:00", "2024-03-01"},
        {3, "2024-03-01 10:15:00", "2024-03-01"},
    };
    kvtest::TempDir tmp;
    std::vector<std::pair<std::string, std::int64_t>> columns;
    std::vector<std::string> row;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        columns.push_back({"k" + std::to_string(i), cases[i].type});
        row.push_back(cases[i].text);
    }
    // A title from data (a pivot) is repaired like a cell; a text too long for a cell is cut.
    columns.push_back({"Ti\x01tel\xFF&<", 1});
    row.push_back(longText);
    write(table(columns, {row}), tmp / "bad.xlsx");
    const json book = load(tmp / "bad.xlsx");
    const json& s = onlySheet(book);
    auto column = [](std::size_t i) {
        std::string name;
        for (std::size_t n = i + 1; n > 0; n = (n - 1) / 26)
            name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
        return name;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string at = column(i) + "2";
        const std::string got = value(s, at);
        if (cases[i].type == 2 || cases[i].type == 5) {
            const json c = cell(s, at);
            if (c["type"] == "number")
                EXPECT_DOUBLE_EQ(c["value"].get<double>(), std::stod(cases[i].expected)) << cases[i].text;
            else
                EXPECT_EQ(got, cases[i].expected) << cases[i].text;
            EXPECT_EQ(c["type"] == "number", cases[i].expected.find('e') == std::string::npos) << cases[i].text;
        } else {
            EXPECT_EQ(got, cases[i].expected) << "case " << i;
        }
    }
    const std::string last = column(cases.size());
    EXPECT_EQ(value(s, last + "1"), "Titel&<");
    EXPECT_EQ(value(s, last + "2").size(), 32767u);
}

// Every figure of the workbook is the one the list shows: a number cell where a spreadsheet's number
// keeps the figure, else the text as stored (an infinity, more digits than a spreadsheet keeps); a date
// cell only for a day a sheet can hold. Before, "Inf" (an analysis's division by zero, a pivot sum) and
// an amount behind blanks became 0, an amount of seventeen digits lost its cents, and a day before
// 1900 became another day or none.
TEST(XlsxExport, EveryFigureIsTheOneTheListShows) {
    struct Case {
        std::int64_t type;
        std::string text;
        bool number;  // a number (or date) cell; else a text cell holding `text`
    };
    const std::vector<Case> cases = {
        // Infinities as the analyses write them, and as the list shows them.
        {2, "Inf", false},
        {2, "-Inf", false},
        {5, "Inf", false},
        {2, "1e400", false},
        // Read as the list reads them.
        {2, " 12.5", true},
        {5, "\t7", true},
        {2, "-0.00", true},
        {2, "1.23456789", true},           // a converted amount keeps every decimal
        {2, "0.30000000000000004", true},  // a pivot's sum of 0.1 and 0.2
        {2, "9999999999999.99", true},     // fifteen digits
        {2, "1e+20", true},
        {5, "123456789012345", true},
        // More digits than a spreadsheet keeps of a number: the text, every digit kept.
        {2, "12345678901234.56", false},
        {2, "123456789012345.67", false},
        {2, "-90071992547409.93", false},
        {5, "1234567890123456789", false},
        // Texts a spreadsheet would read as another value stay texts.
        {1, "=1+1", false},
        {1, "+31 6 12345678", false},
        {4, "0012", false},
        {1, "1E5", false},
        {4, "00123456789", false},
        {1, "1/2", false},
        // Dates: a day a sheet holds is a date; an earlier one stays its text.
        {3, "1900-01-01", true},
        {3, "9999-12-31", true},
        {3, "1899-12-31", false},
        {3, "1800-06-01T10:00:00", false},
        {3, "0001-01-01", false},
    };
    kvtest::TempDir tmp;
    std::vector<std::pair<std::string, std::int64_t>> columns;
    std::vector<std::string> row;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        columns.push_back({"k" + std::to_string(i), cases[i].type});
        row.push_back(cases[i].text);
    }
    write(table(columns, {row}), tmp / "figures.xlsx");
    const json book = load(tmp / "figures.xlsx");
    const json& s = onlySheet(book);
    const results::NumberSigns signs{',', '.'};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.text);
        std::string at;
        for (std::size_t n = i + 1; n > 0; n = (n - 1) / 26) at.insert(at.begin(), static_cast<char>('A' + (n - 1) % 26));
        const json c = cell(s, at + "2");
        ASSERT_FALSE(c.is_null());
        if (!k.number) {
            EXPECT_EQ(c["type"], "text");
            EXPECT_EQ(value(s, at + "2"), k.text);
        } else if (k.type == 3) {
            EXPECT_EQ(c["type"], "date");
            EXPECT_EQ(value(s, at + "2"), k.text.substr(0, 10));
        } else {
            ASSERT_EQ(c["type"], "number");
            // The cell's number, as a spreadsheet keeps it (fifteen digits), shows what the list shows.
            char kept[64];
            std::snprintf(kept, sizeof kept, "%.15g", c["value"].get<double>());
            EXPECT_EQ(results::cellDisplayText(kept, k.type, signs), results::cellDisplayText(k.text, k.type, signs));
        }
    }
}

TEST(XlsxExport, FailuresLeaveNothingHalfWritten) {
    kvtest::TempDir tmp;
    // Wider than a sheet: refused before anything is written.
    {
        auto wide = std::make_shared<Dataset>();
        for (int c = 0; c < 16385; ++c) wide->AddHead("c", 1);
        wide->appendCell("x");
        wide->updateRowcount();
        try {
            write(wide, tmp / "wide.xlsx");
            ADD_FAILURE() << "no failure";
        } catch (const exportkernel::WriteFailure& e) {
            // The counts in the language's number form (Dutch here).
            EXPECT_NE(std::string(e.what()).find("16.385 kolommen"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("hoogstens 16.384"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(filesIn(tmp.path()).empty());
    }
    // A folder that cannot take the file: a missing folder, a file in place of the folder.
    std::FILE* f = std::fopen((tmp / "plain").c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    for (const fs::path& target : {tmp / "missing" / "x.xlsx", tmp / "plain" / "x.xlsx"}) {
        EXPECT_THROW(write(rowsOfEveryType(3), target), exportkernel::WriteFailure) << target;
        EXPECT_EQ(filesIn(tmp.path()), std::set<std::string>{"plain"});
    }
    // A part that cannot be saved (a folder holds its name): the export fails there and leaves no
    // temporary file behind.
    {
        kvtest::TempDir parts;
        fs::create_directories(parts / "p_002.XLSX" / "inhoud");
        EXPECT_THROW(write(rowsOfEveryType(5), parts / "p.xlsx", 2), exportkernel::WriteFailure);
        EXPECT_EQ(filesIn(parts.path()), (std::set<std::string>{"p_001.XLSX", "p_002.XLSX"}));
        EXPECT_TRUE(fs::is_directory(parts / "p_002.XLSX"));
    }
    // An existing file at the target stays until the new workbook is complete.
    const std::int64_t before = static_cast<std::int64_t>(fs::file_size(tmp / "plain"));
    EXPECT_THROW(write(nullptr, tmp / "plain"), exportkernel::WriteFailure);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(tmp / "plain")), before);
}

TEST(XlsxExport, CancelKeepsFinishedPartsOnly) {
    kvtest::TempDir tmp;
    auto openHandles = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const std::size_t handles = openHandles();
    // Cancelled before the first row: nothing at all.
    {
        std::stop_source stop;
        stop.request_stop();
        ODSwrite w;
        w.datasetIN = rowsOfEveryType(10);
        w.fODSfileOUT = tmp / "c.xlsx";
        w.stopToken = stop.get_token();
        EXPECT_THROW(w.XLSXcreate(), ODSwrite::Cancelled);
        EXPECT_TRUE(filesIn(tmp.path()).empty());
    }
    // Cancelled in the middle: the parts saved so far stay and open; the part being filled is gone,
    // and so are its temporary files and handles.
    std::stop_source stop;
    std::atomic<std::int64_t> rows{0};
    ODSwrite w;
    w.datasetIN = rowsOfEveryType(100000);
    w.fODSfileOUT = tmp / "c.xlsx";
    w.splitRows = 1000;
    w.stopToken = stop.get_token();
    w.progress = &rows;
    std::jthread watcher([&] {
        while (rows.load() < 2500) std::this_thread::yield();
        stop.request_stop();
    });
    EXPECT_THROW(w.XLSXcreate(), ODSwrite::Cancelled);
    watcher.join();
    const std::set<std::string> files = filesIn(tmp.path());
    ASSERT_GE(files.size(), 2u);
    EXPECT_LT(files.size(), 100u);
    std::int64_t n = 0;
    for (const std::string& name : files) EXPECT_EQ(name, ODSwrite::partFileName("c.xlsx", ++n).string());
    const json book = load(tmp / "c_001.XLSX");
    const json& s = onlySheet(book);
    EXPECT_EQ(value(s, "A1001"), "naam 1000");
    EXPECT_EQ(value(s, "A1002"), "<blank>");
    EXPECT_GE(w.iRowCount.load(), 2500);
    EXPECT_EQ(openHandles(), handles);
}

TEST(Utf8Repair, Examples) {
    struct Case {
        std::string in;
        bool zeroByteForm;
        TextEncoding encoding;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"", false, TextEncoding::Unknown, ""},
        {"plain ASCII", false, TextEncoding::Unknown, "plain ASCII"},
        {"caf\xC3\xA9", false, TextEncoding::Unknown, "caf\xC3\xA9"},
        {"\xE9", false, TextEncoding::Latin1, "\xC3\xA9"},
        {"\xE9", false, TextEncoding::Windows1252, "\xC3\xA9"},
        {"\x80 5", false, TextEncoding::Windows1252, "\xE2\x82\xAC 5"},
        {"\x81", false, TextEncoding::Windows1252, ""},  // undefined there: repaired as bytes
        {"caf\xC3\xA9", false, TextEncoding::Utf8, "caf\xC3\xA9"},
        {"\x41\xE9\x42\x43", false, TextEncoding::Unknown, "ABC"},
        {"\x41\xE9\x42", false, TextEncoding::Unknown, "AB"},
        {"\x41\x80\x42", false, TextEncoding::Unknown, "AB"},
        {"\x41\xC3", false, TextEncoding::Unknown, "A"},
        {"\xC0\x80", true, TextEncoding::Unknown, std::string(1, '\0')},
        {"\xC0\x80", false, TextEncoding::Unknown, ""},
        {"\xF8\x88\x80\x80\x80", false, TextEncoding::Unknown, ""},
        {"\xED\xA0\x80x", false, TextEncoding::Unknown, "x"},      // a surrogate
        {"\xF4\x90\x80\x80y", false, TextEncoding::Unknown, "y"},  // above U+10FFFF
        {"\xFF\xFE\x80\xBF", false, TextEncoding::Unknown, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ODSwrite::MakeValidUTF8(c.in, c.zeroByteForm, c.encoding), c.out) << c.in;
}

// A data set in the folder, made the program's, whose transactions (amount, side, booking date,
// account, name, details) are the rows of the SQL given; its transaction list, read by page.
std::shared_ptr<Dataset> pagedTransactionList(const kvtest::TempDir& tmp, const std::string& rows) {
    DECLenFUNCT::resetToInitial();
    DECLenFUNCT::fappDATA = tmp.path();
    const fs::path data = tmp / "data.sqlite";
    if (!CAMTMT940::CreateDatabase(data).empty()) return nullptr;
    Db(data.string(), std::string(), OpenMode::ReadWrite)
        .exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, StmtIBAN, PartyNm, Details) " + rows);
    return Dunmere::DSanalyse(1);
}

}  // namespace

// The result table's workbook (and its ODS package) under a file-size limit and on a disk that
// fills up, each in a child process under the real limit: the write fails with the system's reason
// (the file-size limit, a full disk), the old file stays as it was and nothing is left beside it.
// Before, the workbook came out cut short under the limit, and on a full disk its library printed
// its own lines on the terminal.
TEST(XlsxExport, AFullDiskOrAFileSizeLimitLeavesTheOldFileAndNothingElse) {
    kvtest::TempDir tmp;
    struct Case {
        std::string name;
        bool ods, limit;
    };
    const Case cases[] = {{"workbook, file-size limit", false, true},
                          {"workbook, full disk", false, false},
                          {"ODS, file-size limit", true, true},
                          {"ODS, full disk", true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = tmp.path() / ("case" + std::to_string(++n));
        const fs::path target = folder / (c.ods ? "uit.ods" : "uit.xlsx");
        kvtest::ChildLimits limits;
        if (c.limit) {
            fs::create_directories(folder);
            limits.fileSize = 256 * 1024;
            limits.ignoreFileSizeSignal = true;
        } else {
            limits.small.push_back({folder, 256 * 1024, false, 0});
        }
        const kvtest::ChildOutcome out = kvtest::runLimited(limits, [&](std::string& text) {
            {
                std::ofstream(target) << "an older file";
            }
            ODSwrite w;
            w.datasetIN = rowsOfEveryType(40000);
            w.fODSfileOUT = target;
            try {
                if (c.ods)
                    w.maakODSbestand();
                else
                    w.XLSXcreate();
                text += "written\n";
            } catch (const exportkernel::WriteFailure& e) {
                text += "code " + std::to_string(e.code()) + "\n";
            }
            for (const std::string& name : filesIn(folder)) text += "file " + name + "\n";
            std::ifstream in(target);
            text += "content " + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
            return 0;
        });
        if (!out.skip.empty()) GTEST_SKIP() << out.skip;
        EXPECT_EQ(out.text, "code " + std::to_string(c.limit ? EFBIG : ENOSPC) + "\nfile " + target.filename().string() +
                                "\ncontent an older file\n");
        EXPECT_EQ(out.stderrText, "");
    }
}

TEST(XlsxExport, ATransactionListReadByPageIsWrittenAsTheDatabaseOrdersIt) {
    // More rows than one thread's cache of pages holds, so the export walks page after page.
    kvtest::TempDir tmp;
    const fs::path data = tmp / "data.sqlite";
    const auto list = pagedTransactionList(
        tmp, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4500) SELECT i, 'DBIT', "
             "'2024-' || printf('%02d-01', 1 + (i * 5) % 12), 'NL01', 'Naam ' || i, 'false' FROM n");
    ASSERT_TRUE(list && list->isPaged());
    write(list, tmp / "Lijst.xlsx");
    const json book = load(tmp / "Lijst.xlsx");
    const json& s = onlySheet(book);
    EXPECT_EQ(value(s, "H1"), "PartyNm");
    Db db(data.string(), std::string(), OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT PartyNm FROM Transactions ORDER BY BookgDt, rowid");
    int row = 1;
    int wrong = 0;
    while (st.step()) {
        ++row;
        if (value(s, "H" + std::to_string(row)) != st.getText(0)) ++wrong;
    }
    EXPECT_EQ(row, 4501);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(value(s, "H4502"), "<blank>");
    DECLenFUNCT::resetToInitial();
}

// A page of a list read by page that cannot be read (another program holds the data set past the
// wait) gives empty cells: the export says it is incomplete and why, instead of finishing as if the
// blank rows were the list. Once the data set can be read, the same export finishes.
TEST(XlsxExport, APageThatCannotBeReadMakesTheExportIncompleteNotSilent) {
    kvtest::TempDir tmp;
    const fs::path data = tmp / "data.sqlite";
    const auto list = pagedTransactionList(tmp, "VALUES (12.5, 'DBIT', '2024-03-01', 'NL01', 'Jansen', 'false'), "
                                                "(40, 'CRDT', '2024-03-02', 'NL01', 'De Vries', 'false')");
    ASSERT_TRUE(list && list->isPaged());
    const fs::path target = tmp / "Lijst.xlsx";
    auto run = [&] {
        TaskInputs inputs;
        inputs.table = list;
        inputs.file = target;
        TaskWorker worker;
        worker.start(&spreadsheet::exportTask, std::move(inputs));
        worker.join();
        return worker.result();
    };
    {
        Db holder(data.string(), std::string(), OpenMode::ReadWrite);
        holder.exec("BEGIN EXCLUSIVE");
        const TaskResult held = run();
        EXPECT_EQ(held.outcome, TaskOutcome::Failed);
        EXPECT_EQ(held.message, "De export naar " + target.string() +
                                    " is onvolledig: een deel van de lijst kon niet uit de dataset worden gelezen (een "
                                    "ander programma houdt het bestand bezet). Voer de analyse opnieuw uit en "
                                    "exporteer de nieuwe lijst.");
        holder.exec("ROLLBACK");
    }
    const TaskResult read = run();
    EXPECT_EQ(read.outcome, TaskOutcome::Finished) << read.message;
    EXPECT_EQ(value(onlySheet(load(target)), "H2"), "Jansen");
    DECLenFUNCT::resetToInitial();
}
