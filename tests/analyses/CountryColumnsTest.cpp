// The country-name and corruption-perception columns on small reference databases: where the column
// goes, how codes are matched, which year is read, and what a missing or broken reference file gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "analyses/CountryColumns.h"
#include "core/Db.h"

namespace fs = std::filesystem;
using enrich::CountryFailure;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own TempDir
// and with both reference databases filled afresh by SetUp. A test may add files to dir without
// another test seeing them.
class CountryColumnsTest : public ::testing::Test {
protected:
    kvtest::TempDir dir{"kv-country-columns"};
    fs::path countries() const { return dir / "countryiso.db"; }
    fs::path cpi() const { return dir / "cpiindex.db"; }

    void SetUp() override {
        {
            Db db(countries().string(), {}, OpenMode::CreateReadWrite);
            db.exec("CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, alpha3 TEXT)");
            // "nl" stored in lower case; "DE" twice (the row read last wins); "FR" with an empty name;
            // a row whose code is blank is skipped.
            db.exec(
                "INSERT INTO \"ISO landen\" VALUES ('Netherlands', 'nl', 'NLD'), ('Belgium', 'BE', 'BEL'), "
                "('Germany (old)', 'DE', 'DEU'), ('Germany', ' de ', 'DEU'), ('', 'FR', 'FRA'), "
                "('Nowhere', '  ', ''), ('Null land', NULL, NULL)");
        }
        Db db(cpi().string(), {}, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER)");
        // NL has a score in two years and GB only in 2023, so reading the wrong year shows at
        // once. FR has a NULL score, which has to come out as an empty cell, and the minus sign of
        // DE has to survive. 'be' is in lower case to test the stored side of the match too.
        db.exec(
            "INSERT INTO CPIindex VALUES ('NL', 79, 2023), ('NL', 78, 2024), ('be', 70, 2024), "
            "('DE', -3, 2024), ('GB', 71, 2023), ('FR', NULL, 2024)");
    }

    // Columns A, Country, C; rows with the given country cells and tags "1".."n".
    static std::shared_ptr<Dataset> shown(const std::vector<std::string>& codes, bool tags = true,
                                          const char* countryHead = "Country") {
        auto d = std::make_shared<Dataset>();
        d->AddHead("A", 1);
        d->AddHead(countryHead, 4);
        d->AddHead("C", 2);
        // Cells go in as one flat sequence, so each code must add exactly three, in heading order:
        // a second code "BE" gives "a2", "BE", "2.00".
        for (std::size_t r = 0; r < codes.size(); ++r) {
            d->appendCell("a" + std::to_string(r + 1));
            d->appendCell(codes[r]);
            d->appendCell(std::to_string(r + 1) + ".00");
            // The blanks around the number let a test tell a stripped tag from a plain copy.
            if (tags) d->sRowtag.push_back(" " + std::to_string(r + 1) + " ");
        }
        d->bRowtag = tags;
        d->updateRowcount();
        return d;
    }
    // Rows and columns count from 1; a table without rows gives an empty vector.
    static std::vector<std::string> column(const Dataset& d, std::int64_t c) {
        std::vector<std::string> out;
        for (std::int64_t r = 1; r <= d.rowcount; ++r) out.push_back(d.GetCell(r, c));
        return out;
    }
};

}  // namespace

TEST_F(CountryColumnsTest, NameGoesAfterTheClickedColumnMatchedByNormalisedCode) {
    // " nl " and "de" match only if blanks and case are ignored on both sides. "FR" is known but
    // has an empty name, "XX" is unknown, and the empty code must not pick up 'Nowhere', whose
    // stored code is blank as well.
    auto s = shown({" nl ", "BE", "de", "FR", "XX", "", "be"});
    auto r = enrich::addCountryName(*s, countries(), 1);
    ASSERT_EQ(r.failure, CountryFailure::None);
    ASSERT_TRUE(r.table);
    const Dataset& d = *r.table;
    EXPECT_EQ(d.sHead, (std::vector<std::string>{"A", "countryname", "Country", "C"}));
    EXPECT_EQ(d.stype, (std::vector<std::int64_t>{1, 4, 4, 2}));
    EXPECT_EQ(column(d, 2), (std::vector<std::string>{"Netherlands", "Belgium", "Germany", "", "", "", "Belgium"}));
    // The country cells move from column 2 to 3 but keep their own spelling: " nl " is normalised
    // for the lookup, not in the table.
    EXPECT_EQ(column(d, 3), column(*s, 2));
    EXPECT_EQ(d.sRowtag.front(), "1");  // tags copied, stripped
    EXPECT_TRUE(d.bRowtag);
    EXPECT_EQ(s->colcount, 3);  // the shown table is untouched
    // The last column puts it last.
    auto last = enrich::addCountryName(*s, countries(), 3);
    EXPECT_EQ(last.table->sHead.back(), "countryname");
}

TEST_F(CountryColumnsTest, ColumnOutsideTheTableAddsNothingButStillGivesACopy) {
    auto s = shown({"NL", "BE"});
    // The table has three columns, so 1 to 3 are valid positions and these values lie just below,
    // further below and just above that range.
    for (std::int64_t k : {0, -1, 4}) {
        auto r = enrich::addCountryName(*s, countries(), k);
        ASSERT_EQ(r.failure, CountryFailure::None) << k;
        EXPECT_EQ(r.table->sHead, s->sHead) << k;
        EXPECT_EQ(column(*r.table, 2), column(*s, 2));
        EXPECT_EQ(r.table->sRowtag, (std::vector<std::string>{"1", "2"}));
        EXPECT_NE(r.table, s);
    }
}

TEST_F(CountryColumnsTest, CountryColumnIsTheLeftmostOneHeadedExactlyCountry) {
    auto two = shown({"NL", "BE"});
    // With two columns headed alike the first is used, so the lookup sees "a1" and "a2", finds no
    // such codes and leaves the names empty. The real codes in column 2 would have given names.
    two->sHead[0] = "Country";  // the first column now holds a, not codes
    auto r = enrich::addCountryName(*two, countries(), 3);
    EXPECT_EQ(column(*r.table, 4), (std::vector<std::string>{"", ""}));

    auto blank = shown({"NL"}, true, " Country");
    // Columns count from 1, which leaves 0 free to mean that no heading matches; the leading blank
    // alone is enough for that.
    EXPECT_EQ(enrich::countryColumn(*blank), 0);
    EXPECT_EQ(enrich::addCountryName(*blank, countries(), 1).failure, CountryFailure::NoCountryColumn);
    EXPECT_EQ(enrich::addCpiScore(*blank, cpi(), "2024", 1).failure, CountryFailure::NoCountryColumn);
}

TEST_F(CountryColumnsTest, NoRowsOrNoTagsAreWidenedAllTheSame) {
    auto empty = shown({});
    auto r = enrich::addCpiScore(*empty, cpi(), "2024", 2);
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.table->sHead, (std::vector<std::string>{"A", "Country", "CPIscore_2024", "C"}));
    EXPECT_EQ(r.table->rowcount, 0);

    auto untagged = shown({"NL"}, false);
    auto u = enrich::addCountryName(*untagged, countries(), 2);
    EXPECT_EQ(u.table->GetCell(1, 3), "Netherlands");
    EXPECT_TRUE(u.table->sRowtag.empty());
    EXPECT_FALSE(u.table->bRowtag);
}

TEST_F(CountryColumnsTest, ScoresOfOneYearOnlyEmptyWhereThereIsNone) {
    auto s = shown({"nl", " BE ", "DE", "GB", "FR", ""});
    struct Case {
        const char* year;
        std::vector<std::string> cells;
    } cases[] = {
        {"2024", {"78", "70", "-3", "", "", ""}},
        {"2023", {"79", "", "", "71", "", ""}},
        {"2025", {"", "", "", "", "", ""}},
    };
    // The same codes are looked up for each year: "nl" gives 78 for 2024, 79 for 2023 and an empty
    // cell for 2025. A year without any scores is therefore no failure, just a column of empty
    // cells.
    for (const Case& c : cases) {
        auto r = enrich::addCpiScore(*s, cpi(), c.year, 2);
        ASSERT_EQ(r.failure, CountryFailure::None) << c.year;
        EXPECT_EQ(r.table->GetHead(3), std::string("CPIscore_") + c.year);
        EXPECT_EQ(r.table->GetType(3), 5);
        EXPECT_EQ(column(*r.table, 3), c.cells) << c.year;
    }
    // Two years side by side, each under its own heading.
    auto first = enrich::addCpiScore(*s, cpi(), "2024", 3).table;
    // The second call works on the result of the first, where the 2024 score is column 4, so
    // inserting after 4 puts 2023 to its right.
    auto both = enrich::addCpiScore(*first, cpi(), "2023", 4).table;
    EXPECT_EQ(both->sHead, (std::vector<std::string>{"A", "Country", "C", "CPIscore_2024", "CPIscore_2023"}));
}

TEST_F(CountryColumnsTest, YearMustBeFourDigits) {
    auto s = shown({"NL"});
    // The whole string has to be four digits: "2024 OR 1=1" merely starts with a year, and "2O24"
    // has a letter O in place of the zero.
    for (const char* y : {"24", "20245", "2024 OR 1=1", "abcd", "", "2O24"})
        EXPECT_EQ(enrich::addCpiScore(*s, cpi(), y, 1).failure, CountryFailure::BadYear) << y;
}

TEST_F(CountryColumnsTest, MissingOrBrokenReferenceFilesAddNothingAndAreNeverCreated) {
    auto s = shown({"NL"});
    auto missing = enrich::addCpiScore(*s, dir / "none.db", "2024", 1);
    EXPECT_EQ(missing.failure, CountryFailure::MissingFile);
    EXPECT_FALSE(missing.table);
    // Opening an SQLite file in a mode that may create it would leave an empty database behind, so
    // the absence of the file is checked after the call.
    EXPECT_FALSE(fs::exists(dir / "none.db"));
    EXPECT_EQ(enrich::addCountryName(*s, dir / "none.db", 1).failure, CountryFailure::MissingFile);

    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the lookup opens it. As the file exists, the failure is QueryFailed and not
    // MissingFile.
    std::ofstream(dir / "text.db") << "this is no database, just text that is long enough to be read as a header";
    auto text = enrich::addCountryName(*s, dir / "text.db", 1);
    EXPECT_EQ(text.failure, CountryFailure::QueryFailed);
    EXPECT_FALSE(text.detail.empty());

    {
        Db db((dir / "other.db").string(), {}, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE CPIindex (ISO2 TEXT, Score INTEGER, YEAR INTEGER)");
    }
    // This is a valid database in which CPIindex lacks the CPIscore column and the table "ISO
    // landen" is absent, so both lookups fail in their query.
    EXPECT_EQ(enrich::addCpiScore(*s, dir / "other.db", "2024", 1).failure, CountryFailure::QueryFailed);
    EXPECT_EQ(enrich::addCountryName(*s, dir / "other.db", 1).failure, CountryFailure::QueryFailed);
}
