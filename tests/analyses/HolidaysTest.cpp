#include <random>

#include "analyses/AnalysisTestSupport.h"

using namespace analysestest;

namespace {

std::vector<std::string> calendar(std::int64_t year) {
    std::vector<std::string> out;
    for (const auto& h : Dunmere::FeestdagenNL(year)) out.push_back(h.name + " " + h.date.text());
    return out;
}

TEST(HolidayCalendarTest, DutchHolidaysOfSeveralYears) {
    EXPECT_EQ(calendar(2024), (std::vector<std::string>{
                                  "Nieuwjaarsdag 2024-01-01", "Koningsdag 2024-04-27", "Bevrijdingsdag 2024-05-05",
                                  "Eerste Kerstdag 2024-12-25", "Tweede Kerstdag 2024-12-26", "Pasen 2024-03-31",
                                  "Tweede Paasdag 2024-04-01", "Hemelvaart 2024-05-09", "Pinksteren 2024-05-19",
                                  "Tweede Pinksterdag 2024-05-20", "Suikerfeest 2024-04-10"}));
    EXPECT_EQ(calendar(2019).size(), 10u);
    EXPECT_EQ(calendar(2028).size(), 10u);
    EXPECT_EQ(calendar(2025)[1], "Koningsdag 2025-04-27");  // a Sunday, not moved
    // Two holidays on one day stay two entries.
    EXPECT_EQ(calendar(2021)[7], "Hemelvaart 2021-05-13");
    EXPECT_EQ(calendar(2021)[10], "Suikerfeest 2021-05-13");
    EXPECT_EQ(calendar(2016)[7], "Hemelvaart 2016-05-05");
    EXPECT_EQ(calendar(2000)[9], "Tweede Pinksterdag 2000-06-12");
}

TEST(HolidayCalendarTest, EasterSundays) {
    struct Case {
        std::int64_t year;
        const char* easter;
    } cases[] = {{2000, "2000-04-23"}, {2008, "2008-03-23"}, {2019, "2019-04-21"}, {2024, "2024-03-31"},
                 {2025, "2025-04-20"}, {2038, "2038-04-25"}, {2039, "2039-04-10"}};
    for (const auto& c : cases) EXPECT_EQ(Dunmere::BerekenPaaszondag(c.year).text(), c.easter);
    EXPECT_EQ(calendar(2038)[6], "Tweede Paasdag 2038-04-26");
    EXPECT_EQ(Dunmere::SuikerfeestDatums().size(), 8u);
}

class HolidayAnalysisTest : public DataDbTest {
protected:
    void booking(double amount, const char* side, const char* booked, const char* valued,
                 const char* account = "NL01") {
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string(side)},
            {"BookgDt", std::string(booked)},
            {"ValDt", std::string(valued)},
            {"StmtIBAN", std::string(account)}});
    }
};

TEST_F(HolidayAnalysisTest, OneRowPerHolidayOfEveryBookedYear) {
    booking(10, "DBIT", "2024-12-25", "2024-12-24");
    booking(20, "CRDT", "2023-12-29", "2024-01-01");
    booking(0, "CRDT", "2024-03-31", "2024-03-31");
    booking(5, "CRDT", "2019-06-01", "2024-03-31", "NL07");
    for (const char* bad : {"1999-12-25", "2040-01-01", "2024-13-01", "25-12-2024", ""}) booking(1, "CRDT", bad, bad);
    setMainFilter("StmtIBAN IN ('NL01')", "");  // not applied to the counts

    auto t = Dunmere::DSfeestdagen();
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"Feestdag", "Datum", "INBookgDt", "OUTBookDt", "TOTALBookDt",
                                                   "INValDt", "OUTValDt", "TOTALValDt"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 1, 5, 5, 5, 5, 5, 5}));
    EXPECT_FALSE(t->bRowtag);
    ASSERT_EQ(t->rowcount, 10 + 11 + 11);  // 2019, 2023, 2024
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"Nieuwjaarsdag", "2019-01-01", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(row(*t, 11), (std::vector<std::string>{"Nieuwjaarsdag", "2023-01-01", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(row(*t, 22), (std::vector<std::string>{"Nieuwjaarsdag", "2024-01-01", "0", "0", "0", "1", "0", "1"}));
    EXPECT_EQ(row(*t, 25), (std::vector<std::string>{"Eerste Kerstdag", "2024-12-25", "0", "1", "1", "0", "0", "0"}));
    EXPECT_EQ(row(*t, 27), (std::vector<std::string>{"Pasen", "2024-03-31", "0", "0", "0", "1", "0", "1"}));
}

TEST_F(HolidayAnalysisTest, EmptyAndMissingDatabase) {
    auto t = Dunmere::DSfeestdagen();
    EXPECT_EQ(t->colcount, 8);
    EXPECT_EQ(t->rowcount, 0);
    std::filesystem::remove(dataPath());
    auto none = Dunmere::DSfeestdagen();
    EXPECT_EQ(none->colcount, 8);
    EXPECT_EQ(none->rowcount, 0);
}

// The counts come from one pass over the rows on any holiday; the count query run once per holiday
// must give the same table.
TEST_F(HolidayAnalysisTest, OnePassCountsEqualOneQueryPerHoliday) {
    std::mt19937 rng(3);
    const char* sides[] = {"CRDT", "DBIT", ""};
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, BookgDt, ValDt) VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < 1500; ++i) {
            st.reset();
            st.bind(1, (rng() % 4 == 0) ? 0.0 : (rng() % 10000) / 100.0);
            st.bind(2, (rng() % 100) / 10.0);
            st.bind(3, rng() % 5 == 0 ? "true" : "false");
            st.bind(4, sides[rng() % 3]);
            // Dates clustered on the turn of the year and around Easter and Christmas.
            int year = 2020 + static_cast<int>(rng() % 3);
            int month = std::vector<int>{1, 3, 4, 5, 12}[rng() % 5];
            char b[16], v[16];
            std::snprintf(b, sizeof b, "%d-%02d-%02d", year, month, static_cast<int>(rng() % 31 + 1));
            std::snprintf(v, sizeof v, "%d-%02d-%02d", year, month, static_cast<int>(rng() % 31 + 1));
            st.bind(5, b);
            st.bind(6, v);
            st.run();
        }
        // Years named only by a value date, by a date the month of which is no month, by a day past
        // the month's end, by a blob; a missing amount on a holiday; a date with a blank after it.
        db.exec(
            "INSERT INTO Transactions (Amt, Details, CdtDbtInd, BookgDt, ValDt) VALUES "
            "(5, 'false', 'CRDT', NULL, '2031-12-25'), (5, 'false', 'CRDT', '2033-13-01', '2033-12-25'), "
            "(5, 'false', 'DBIT', '2034-02-30', '2034-12-25'), (5, 'false', 'CRDT', CAST('2035-12-25' AS BLOB), "
            "'2035-12-25'), (NULL, 'false', 'CRDT', '2020-12-25', '2020-12-25'), "
            "(5, 'false', 'CRDT', '2036-12-25 ', '2036-12-25'), (5, 'false', 'CRDT', '1999-12-25', '2020-12-26')");
        t.commit();
    }
    auto t = Dunmere::DSfeestdagen();
    Db db = open();
    Statement count = db.prepare(
        "SELECT SUM(CASE WHEN BookgDt = ? AND Amount > 0 THEN 1 ELSE 0 END) AS INBookg, SUM(CASE WHEN BookgDt = ? AND "
        "Amount < 0 THEN 1 ELSE 0 END) AS OUTBook, "
        "SUM(CASE WHEN BookgDt = ? AND Amount <> 0 THEN 1 ELSE 0 END) AS TOTBook, SUM(CASE WHEN ValDt  = ? AND Amount "
        "> 0 THEN 1 ELSE 0 END) AS INVal, "
        "SUM(CASE WHEN ValDt  = ? AND Amount < 0 THEN 1 ELSE 0 END) AS OUTVal, SUM(CASE WHEN ValDt  = ? AND Amount <> "
        "0 THEN 1 ELSE 0 END) AS TOTVal "
        "FROM (   SELECT BookgDt, ValDt, ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' "
        "THEN AmtDtlsAmt ELSE Amt END)) "
        "AS Amount   FROM Transactions) t");
    std::int64_t r = 0;
    std::int64_t nonZero = 0;
    // The years as the analysis's year list finds them.
    std::vector<std::int64_t> years;
    Statement yearList = db.prepare(
        "SELECT DISTINCT strftime('%Y', BookgDt) AS Jaar FROM Transactions WHERE BookgDt GLOB "
        "'20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' AND BookgDt IS NOT NULL ORDER BY Jaar");
    while (yearList.step())
        if (!yearList.isNull(0)) years.push_back(yearList.getInt64(0));
    EXPECT_EQ(years, (std::vector<std::int64_t>{2020, 2021, 2022, 2034, 2035}));
    for (std::int64_t year : years) {
        for (const auto& h : Dunmere::FeestdagenNL(year)) {
            ++r;
            count.reset();
            for (int i = 1; i <= 6; ++i) count.bind(i, h.date.text());
            ASSERT_TRUE(count.step());
            std::vector<std::string> expected = {h.name, h.date.text()};
            for (int c = 0; c < 6; ++c) {
                expected.push_back(std::to_string(count.getInt64(c)));
                nonZero += count.getInt64(c);
            }
            EXPECT_EQ(row(*t, r), expected);
        }
    }
    EXPECT_EQ(r, t->rowcount);
    EXPECT_GT(nonZero, 0);
}

}  // namespace
