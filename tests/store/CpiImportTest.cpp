// The import of the corruption-perception scores: the made-up fixtures in both separators, and every
// refused file naming its line while an existing cpiindex.db stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Db.h"
#include "store/CpiImport.h"

namespace fs = std::filesystem;

namespace {

class CpiImportTest : public ::testing::Test {
protected:
    kvtest::TempDir dir{"kv-cpi-import"};
    fs::path countries() const { return dir / "countryiso.db"; }
    fs::path target() const { return dir / "cpiindex.db"; }

    void SetUp() override {
        Db db(countries().string(), {}, OpenMode::CreateReadWrite);
        db.exec(
            "CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT, numeric TEXT, NL TEXT, "
            "EN TEXT, DE TEXT, FR TEXT)");
        for (const char* row :
             {"('Netherlands','NL','NLD')", "('Belgium','BE','BEL')", "('Germany','DE','DEU')",
              "('United Kingdom','GB','GBR')", "('Korea','KR','KOR')", "('United States','US','USA')"})
            db.exec(std::string("INSERT INTO \"ISO landen\" (countryname, ISO, alpha3) VALUES ") + row);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    // "ISO2 YEAR" -> score, read back from the written database.
    std::map<std::string, std::int64_t> rows() const {
        std::map<std::string, std::int64_t> out;
        Db db(target().string(), {}, OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT ISO2, YEAR, CPIscore, typeof(YEAR), typeof(CPIscore) FROM CPIindex");
        while (st.step()) {
            EXPECT_EQ(st.getText(3), "integer");
            EXPECT_EQ(st.getText(4), "integer");
            out[st.getText(0) + " " + st.getText(1)] = st.getInt64(2);
        }
        return out;
    }
    static std::string bytes(const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

TEST_F(CpiImportTest, MadeUpFixtureGivesItsScoresPerYear) {
    const auto summary =
        cpiimport::importCpi(fs::path(KV_FIXTURES) / "cpi/made-up-cpi-test-data.csv", countries(), target());
    EXPECT_EQ(summary.years, (std::vector<int>{2025, 2024, 2023}));
    EXPECT_EQ(summary.scores, 19u);
    const std::map<std::string, std::int64_t> expected{
        {"NL 2025", 71}, {"NL 2024", 72}, {"NL 2023", 73},  {"BE 2025", 61}, {"BE 2024", 62},
        {"BE 2023", 63}, {"DE 2025", 66}, {"DE 2024", 67},  {"GB 2024", 55}, {"GB 2023", 56},
        {"KR 2025", 44}, {"KR 2024", 45}, {"KR 2023", 46},  {"XK 2025", 33}, {"XK 2024", 34},
        {"XK 2023", 35}, {"US 2025", 0},  {"US 2024", 100}, {"US 2023", 50}};
    EXPECT_EQ(rows(), expected);
    // Nothing is left beside it.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"countryiso.db", "cpiindex.db"}));
}

TEST_F(CpiImportTest, CommaSeparatedFileWithCrLfAndAnImportReplacingTheOldOne) {
    cpiimport::importCpi(fs::path(KV_FIXTURES) / "cpi/made-up-cpi-test-data.csv", countries(), target());
    cpiimport::importCpi(fs::path(KV_FIXTURES) / "cpi/made-up-cpi-test-data-comma.csv", countries(), target());
    EXPECT_EQ(rows(), (std::map<std::string, std::int64_t>{{"NL 2024", 72}, {"BE 2024", 62}}));
    // A TAB-separated heading with other spellings of the score heading.
    write("tab.csv", "ISO3\tCPI 2024 Score\tcpi_score_2023\nnld\t70\t\n");
    cpiimport::importCpi(dir / "tab.csv", countries(), target());
    EXPECT_EQ(rows(), (std::map<std::string, std::int64_t>{{"NL 2024", 70}}));
}

TEST_F(CpiImportTest, RefusedFilesNameTheLineAndKeepTheOldDatabase) {
    cpiimport::importCpi(fs::path(KV_FIXTURES) / "cpi/made-up-cpi-test-data-comma.csv", countries(), target());
    const std::string before = bytes(target());
    const std::string head = "Country;ISO3;Region;CPI score 2024\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // part of the message
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"blank lines", "\r\n\n  \n", "the file is empty"},
        {"unknown headings", "MADE-UP\nLand;Code;Score 2024\nX;NLD;5\n",
         "line 1: no heading line with a column \"ISO3\""},
        {"no score column", "Country;ISO3;Rank 2024\nA;NLD;3\n", "line 1: no column headed \"CPI score\""},
        {"year twice", "x\nCountry;ISO3;CPI score 2024;CPI Score 2024\n", "line 2: two score columns for 2024"},
        {"code column twice", "ISO3;ISO3;CPI score 2024\n", "line 1: two columns headed \"ISO3\""},
        {"above 100", head + "A;NLD;EU;101\n", "line 2: score \"101\" for NLD in 2024 is not a whole number"},
        {"negative", head + "A;NLD;EU;50\nB;BEL;EU;-5\n", "line 3: score \"-5\""},
        {"decimal point", head + "A;NLD;EU;45.5\n", "line 2: score \"45.5\""},
        {"decimal comma", head + "A;NLD;EU;\"45,5\"\n", "line 2: score \"45,5\""},
        {"text", head + "A;NLD;EU;n/a\n", "line 2: score \"n/a\""},
        {"unknown code", head + "A;NLD;EU;50\n\nB;XYZ;EU;40\n", "line 4: unknown country code \"XYZ\""},
        {"country twice", head + "A;NLD;EU;50\nB;nld;EU;51\n",
         "line 3: a second score for NLD in 2024 (first on line 2)"},
        {"score without code", head + "A;;EU;50\n", "line 2: a score without a country code"},
        {"no scores", head + "A;NLD;EU;\n;;;\n", "line 1: no scores under this heading line"},
        {"open quote", head + "\"A;NLD;EU;50\n", "line 2: a quoted field is not closed"},
    };
    for (const Case& c : cases) {
        const fs::path f = write("bad.csv", c.text);
        try {
            cpiimport::importCpi(f, countries(), target());
            ADD_FAILURE() << c.name << ": imported";
        } catch (const cpiimport::ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(bytes(target()), before) << c.name;
    }
    // A missing file or country table.
    EXPECT_THROW(cpiimport::importCpi(dir / "none.csv", countries(), target()), cpiimport::ImportError);
    const fs::path good = fs::path(KV_FIXTURES) / "cpi/made-up-cpi-test-data.csv";
    EXPECT_THROW(cpiimport::importCpi(good, dir / "missing.db", target()), cpiimport::ImportError);
    EXPECT_FALSE(fs::exists(dir / "missing.db"));
    EXPECT_THROW(cpiimport::importCpi(good, countries(), dir / "no-folder" / "cpiindex.db"), cpiimport::ImportError);
    EXPECT_EQ(bytes(target()), before);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 3u);  // countryiso.db, cpiindex.db, bad.csv
}

// A quoted field that runs over many thousand lines (a pasted note in a column the import ignores)
// is one record: the scores after it stand where they belong and every later line keeps its number.
TEST_F(CpiImportTest, QuotedFieldOfManyLinesIsOneRecord) {
    constexpr int kNoteLines = 50000;
    std::string note = "\"a note";
    for (int i = 1; i < kNoteLines; ++i)
        note += (i % 2 ? "\r\n" : "\n") + std::string("line \"\"") + std::to_string(i) + "\"\"";
    note += "\"";
    const std::string head = "Country;ISO3;Note;CPI score 2024\n";
    write("long.csv", head + "A;NLD;" + note + ";71\nB;BEL;\"x\ny\";62\nC;DEU;;66\n");
    const auto summary = cpiimport::importCpi(dir / "long.csv", countries(), target());
    EXPECT_EQ(summary.scores, 3u);
    EXPECT_EQ(rows(), (std::map<std::string, std::int64_t>{{"NL 2024", 71}, {"BE 2024", 62}, {"DE 2024", 66}}));

    // A fault after the long field names its own line: heading 1, the note 2..50001, B 50002, C 50004.
    write("long-bad.csv", head + "A;NLD;" + note + ";71\nB;BEL;\"x\ny\";62\nC;XYZ;;66\n");
    try {
        cpiimport::importCpi(dir / "long-bad.csv", countries(), target());
        ADD_FAILURE() << "imported";
    } catch (const cpiimport::ImportError& e) {
        EXPECT_NE(
            std::string(e.what()).find("line " + std::to_string(kNoteLines + 4) + ": unknown country code \"XYZ\""),
            std::string::npos)
            << e.what();
    }
    // An unclosed field of many lines names the line it starts on.
    write("long-open.csv", head + "A;NLD;EU;70\nB;BEL;" + note.substr(0, note.size() - 1) + ";62\n");
    try {
        cpiimport::importCpi(dir / "long-open.csv", countries(), target());
        ADD_FAILURE() << "imported";
    } catch (const cpiimport::ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3: a quoted field is not closed"), std::string::npos) << e.what();
    }
}
