/*
 * Checks two analyses over the Transactions table: the distribution of first digits against
 * Benford's law, and the counts per weekday by booking and value date. A test inserts rows, sets
 * the main filter where it needs one, runs the analysis and compares the cells of the returned
 * table. The first-digit analysis also leaves its explanation in the static
 * DECLenFUNCT::sExtraInfo, which has to be read before a next run replaces it. Its number format
 * follows the static sTaal, so tests that switch language set it back to "NL". For each analysis
 * one test with pseudo-random rows compares the counts with a plain SQL statement.
 */
#include <algorithm>
#include <random>

#include "analyses/AnalysisTestSupport.h"

using namespace analysestest;

namespace {

class BenfordTest : public DataDbTest {
protected:
    // n amounts whose first digit in cents is d.
    void amounts(int d, int n) {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, CdtDbtInd, Details, BookgDt) VALUES (?, 'CRDT', 'false', '2024-01-01')");
        for (int i = 0; i < n; ++i) {
            st.reset();
            // Even i gives exactly d, odd i adds i cents: d = 1 and i = 3 give 1.03, or 103 cents,
            // with first digit 1. The digit holds as long as less than a whole unit is added, so
            // for n up to 101.
            st.bind(1, d * 1.0 + i * 0.01 * (i % 2));
            st.run();
        }
        t.commit();
    }
};

TEST_F(BenfordTest, DigitsAreTakenInCentsFromTheOwnAmount) {
    entry(0.05, "CRDT", "2024-01-01");
    entry(123.45, "DBIT", "2024-01-01");
    // Details 'true' makes AmtDtlsAmt the row's own amount, so this counts 700 cents under 7;
    // taking Amt would count it under 9.
    tx({{"Amt", 999.0}, {"AmtDtlsAmt", 7.0}, {"Details", std::string("true")}, {"CdtDbtInd", std::string("CRDT")}});
    entry(0.0, "CRDT", "2024-01-01");
    // This is 0.4 of a cent: not zero, but its text starts with '0', so it falls under none of the
    // nine digits.
    entry(0.004, "CRDT", "2024-01-01");
    auto t = Dunmere::DSbenfordLaw(false, false);
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"T329", "Freq. IST", "Freq. SOLL", "% IST", "% SOLL"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{4, 5, 5, 2, 2}));
    ASSERT_EQ(t->rowcount, 9);
    EXPECT_FALSE(t->bRowtag);
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(column(*t, 2), (std::vector<std::string>{"1", "0", "0", "0", "1", "0", "1", "0", "0"}));
    // Benford's share of digit d is log10(1 + 1/d): 30.103% for 1 and 4.576% for 9.
    EXPECT_NEAR(std::stod(t->GetCell(1, 5)), 30.103, 1e-3);
    EXPECT_NEAR(std::stod(t->GetCell(9, 5)), 4.576, 1e-3);
}

TEST_F(BenfordTest, CloseFitIsAcceptedWithItsChiSquareExplanation) {
    // The counts add up to 100, so each is also its own percentage.
    const int counts[] = {30, 18, 12, 10, 8, 7, 6, 5, 4};
    for (int d = 1; d <= 9; ++d) amounts(d, counts[d - 1]);
    auto t = Dunmere::DSbenfordLaw();
    // The expected counts are shown rounded, 4.576 as "5", but the statistic uses the unrounded
    // ones. Digit 9 then adds (4 - 4.576)² / 4.576 = 0.07 to a total of 0.14; with the rounded 5
    // it would add 0.2 by itself.
    EXPECT_EQ(column(*t, 3), (std::vector<std::string>{"30", "18", "12", "10", "8", "7", "6", "5", "5"}));
    EXPECT_EQ(t->GetCell(1, 4), "30");
    const std::string& info = DECLenFUNCT::sExtraInfo;
    // Numbers as the interface language (Dutch here) writes them: a decimal comma.
    EXPECT_EQ(info.rfind("T334 0,14 T335 ", 0), 0u) << info;
    EXPECT_EQ(info.substr(info.size() - 7), ".  T337") << info;
    // The prefix checked above is 15 characters long, so the p-value starts at position 15 and
    // runs to the next ". ". Its decimal comma has to become a point before std::stod can read
    // past it.
    std::string pText = info.substr(15, info.find(". ", 15) - 15);
    std::replace(pText.begin(), pText.end(), ',', '.');
    EXPECT_NEAR(std::stod(pText), 1.0, 1e-3);  // a statistic near 0 is no evidence against the law
}

TEST_F(BenfordTest, UniformDigitsAreRejectedNamingTheDigitThatDeviatesMost) {
    // With 90 amounts the law expects 27.1 for digit 1 and 10 are found, which adds 10.8 to the
    // statistic of 36.15. The next largest share, 8.4, comes from digit 9, so 1 is the digit
    // named.
    for (int d = 1; d <= 9; ++d) amounts(d, 10);
    Dunmere::DSbenfordLaw();
    const std::string& info = DECLenFUNCT::sExtraInfo;
    // A p-value far below the last decimal reads as such, not in scientific notation ("1.7e-05").
    EXPECT_EQ(info.rfind("T334 36,15 T335 < 0,0001. ", 0), 0u) << info;
    EXPECT_EQ(info.substr(info.size() - 10), ".  T336 1.") << info;
    for (const auto& [language, expected] : std::vector<std::pair<std::string, std::string>>{
             {"EN", "T334 36.15 T335 < 0.0001. "}, {"DE", "T334 36,15 T335 < 0,0001. "},
             {"FR", "T334 36,15 T335 < 0,0001. "}}) {
        // The language is read during the run, so the analysis has to be repeated after each
        // switch.
        DECLenFUNCT::sTaal = language;
        Dunmere::DSbenfordLaw();
        EXPECT_EQ(DECLenFUNCT::sExtraInfo.rfind(expected, 0), 0u) << language << ": " << DECLenFUNCT::sExtraInfo;
    }
    // sTaal outlives the test. The checks in the loop are EXPECT and not ASSERT, so this line is
    // still reached when one of them fails.
    DECLenFUNCT::sTaal = "NL";
}

// On a large set the p-value underflows to zero: it reads "< 0,0001" as every p-value below that
// does, never "0,0000".
TEST_F(BenfordTest, APValueOfZeroReadsBelowTheLastDecimal) {
    // For the same shares per digit the chi-square grows in proportion to the number of rows,
    // which is why a large set is needed to push the p-value down to zero.
    for (int d = 1; d <= 9; ++d) amounts(d, 1000);
    for (const auto& [language, expected] : std::vector<std::pair<std::string, std::string>>{
             {"NL", " T335 < 0,0001. "}, {"EN", " T335 < 0.0001. "}, {"FR", " T335 < 0,0001. "}}) {
        DECLenFUNCT::sTaal = language;
        Dunmere::DSbenfordLaw();
        EXPECT_NE(DECLenFUNCT::sExtraInfo.find(expected), std::string::npos) << language << ": " << DECLenFUNCT::sExtraInfo;
    }
    DECLenFUNCT::sTaal = "NL";
}

TEST_F(BenfordTest, MainFilterLimitsTheCountsAndEmptySetsStayReadable) {
    entry(1.0, "CRDT", "2024-01-01", "NL02", "x", "NL01");
    entry(2.0, "CRDT", "2024-01-01", "NL02", "x", "NL07");
    entry(3.0, "CRDT", "2023-01-01", "NL02", "x", "NL01");
    // Only the first entry passes both conditions: the second has another StmtIBAN and the third
    // is booked in 2023.
    setMainFilter("StmtIBAN IN ('NL01')", "(BookgDt BETWEEN '2024-01-01' AND '2024-12-31')");
    auto t = Dunmere::DSbenfordLaw();
    EXPECT_EQ(column(*t, 2), (std::vector<std::string>{"1", "0", "0", "0", "0", "0", "0", "0", "0"}));

    setMainFilter("StmtIBAN IN ('NL99')", "");
    auto empty = Dunmere::DSbenfordLaw();
    ASSERT_EQ(empty->rowcount, 9);
    // Without any rows there is no total to divide by, yet all nine rows remain, the expected
    // counts read "0" and the explanation ends in T337, as it does for a close fit.
    EXPECT_EQ(column(*empty, 3), (std::vector<std::string>(9, "0")));
    EXPECT_EQ(DECLenFUNCT::sExtraInfo.substr(DECLenFUNCT::sExtraInfo.size() - 4), "T337");
}

TEST_F(BenfordTest, MissingDatabaseGivesAnEmptyTableAndKeepsTheExplanation) {
    std::filesystem::remove(dataPath());
    DECLenFUNCT::sExtraInfo = "before";
    EXPECT_EQ(Dunmere::DSbenfordLaw()->colcount, 0);
    EXPECT_EQ(DECLenFUNCT::sExtraInfo, "before");
}

// The counts come from one pass that takes each row's digit once; the statement with nine
// conditional sums over the same expression must count the same.
TEST_F(BenfordTest, SinglePassCountsEqualTheNineSumStatement) {
    // The fixed seed gives the same rows on every run, so a difference can be reproduced.
    std::mt19937 rng(7);
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, StmtIBAN, BookgDt) VALUES (?, ?, ?, ?, ?, "
            "?)");
        for (int i = 0; i < 3000; ++i) {
            st.reset();
            // The scale runs from 0.001 to 1000 so that first digits occur in amounts of very
            // different length; the next line rounds to whole cents, making 12344 * 0.001 into
            // 12.34.
            double scale = std::pow(10.0, static_cast<int>(rng() % 7) - 3);
            st.bind(1, std::round((rng() % 100000) * scale * 100) / 100);
            st.bind(2, (rng() % 1000) * 0.37);
            st.bind(3, rng() % 4 == 0 ? "true" : "false");
            st.bind(4, rng() % 2 ? "CRDT" : "DBIT");
            st.bind(5, rng() % 2 ? "NL01" : "NL07");
            st.bind(6, rng() % 2 ? "2024-05-01" : "2023-05-01");
            st.run();
        }
        t.commit();
    }
    setMainFilter("StmtIBAN IN ('NL01')", "(BookgDt BETWEEN '2024-01-01' AND '2024-12-31')");
    std::string own = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
    // The total takes column 0 of the result, which puts the sum for digit d in column d. The
    // comparison at the end relies on this: getText(d) belongs to table row d.
    std::string sql = "SELECT COUNT(" + own + ") AS T";
    for (int d = 1; d <= 9; ++d)
        sql += ", SUM (CASE WHEN substr(cast(abs(" + own + " * 100) as text),1,1)='" + std::to_string(d) +
               "' THEN 1 ELSE 0 END) AS N" + std::to_string(d);
    sql += " FROM Transactions WHERE " + own +
           " <> 0  AND StmtIBAN IN ('NL01') AND (BookgDt BETWEEN '2024-01-01' AND '2024-12-31')";
    Db db = open();
    Statement st = db.prepare(sql);
    ASSERT_TRUE(st.step());
    auto t = Dunmere::DSbenfordLaw();
    for (int d = 1; d <= 9; ++d) EXPECT_EQ(t->GetCell(d, 2), st.getText(d)) << d;
}

// ------------------------------------------------------------------ day of the week

class WeekdayTest : public DataDbTest {};

TEST_F(WeekdayTest, CountsPerWeekdayByBookingAndValueDate) {
    // 2024-06-01 is a Saturday, 2024-06-03 a Monday.
    tx({{"Amt", 100.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-06-01")},
        {"ValDt", std::string("2024-06-03")}});
    tx({{"Amt", 5.0},
        {"CdtDbtInd", std::string("DBIT")},
        {"BookgDt", std::string("2024-06-03")},
        {"ValDt", std::string("2024-06-03")}});
    // The amount comes from AmtDtlsAmt, and any indicator other than 'CRDT' makes it outgoing, so
    // this row counts as OUT on Monday. Its empty value date has no weekday and adds nothing to
    // the second half.
    tx({{"Amt", 0.0},
        {"AmtDtlsAmt", 5.0},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("")},
        {"BookgDt", std::string("2024-06-03")},
        {"ValDt", std::string("")}});
    // An amount of zero is neither incoming nor outgoing and is left out of the totals too, so
    // Monday stays at 2.
    tx({{"Amt", 0.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-06-03")},
        {"ValDt", std::string("2024-06-03")}});
    auto t = Dunmere::DSdayoftheweek();
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"T328", "INBookDt", "OUTBookDt", "TOTALBookDt", "INValDt",
                                                   "OUTValDt", "TOTALValDt"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{4, 5, 5, 5, 5, 5, 5}));
    ASSERT_EQ(t->rowcount, 7);
    // Weekdays are numbered from Sunday = 0, as in strftime('%w'), and table rows from 1, so
    // Saturday, number 6, is row 7.
    EXPECT_EQ(row(*t, 7), (std::vector<std::string>{"6 T344", "1", "0", "1", "0", "0", "0"}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"1 T339", "0", "2", "2", "1", "1", "2"}));
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"0 T338", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(WeekdayTest, DateFilterLimitsBookingDatesInBothHalvesAndEmptySetsGiveEmptyCounts) {
    tx({{"Amt", 1.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-06-01")},
        {"ValDt", std::string("2024-07-03")}});
    // This row is booked outside June. The filter looks at the booking date only, so the row drops
    // out of both halves although its value date, a Saturday, lies within the period.
    tx({{"Amt", 1.0},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2024-07-03")},
        {"ValDt", std::string("2024-06-01")}});
    setMainFilter("", "(BookgDt BETWEEN '2024-06-01' AND '2024-06-30')");
    auto t = Dunmere::DSdayoftheweek();
    EXPECT_EQ(t->GetCell(7, 4), "1");  // booked Saturday
    EXPECT_EQ(t->GetCell(4, 7), "1");  // valued Wednesday, outside the period, yet counted
    EXPECT_EQ(t->GetCell(7, 7), "0");

    setMainFilter("StmtIBAN IN ('NL99')", "");
    auto empty = Dunmere::DSdayoftheweek();
    ASSERT_EQ(empty->rowcount, 7);
    // Unlike the digit counts, these cells are empty and not "0": a SUM over no rows is NULL in
    // SQL, and the table keeps to that.
    EXPECT_EQ(row(*empty, 4), (std::vector<std::string>{"3 T341", "", "", "", "", "", ""}));
}

// Both halves come from one pass counted in the program; the statement per date column with 21
// conditional sums must count the same.
TEST_F(WeekdayTest, OnePassCountsEqualTheTwentyOneSumStatements) {
    std::mt19937 rng(9);
    // Everything but "CRDT" counts as outgoing, so "" and "XX" have to land with "DBIT".
    const char* sides[] = {"CRDT", "DBIT", "", "XX"};
    {
        Db db = open();
        Transaction t(db);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, AmtDtlsAmt, Details, CdtDbtInd, StmtIBAN, BookgDt, ValDt) VALUES (?, ?, ?, "
            "?, ?, ?, ?)");
        for (int i = 0; i < 2000; ++i) {
            st.reset();
            // A NULL amount fails each of the comparisons >0, <0 and <>0, so it must be counted
            // nowhere, unless Details is 'true' and AmtDtlsAmt is used instead.
            if (rng() % 20 == 0)
                st.bind(1, nullptr);
            else
                st.bind(1, (rng() % 3 == 0) ? 0.0 : (rng() % 10000) / 100.0);
            st.bind(2, (rng() % 100) / 10.0);
            st.bind(3, rng() % 5 == 0 ? "true" : "false");
            st.bind(4, sides[rng() % 4]);
            st.bind(5, rng() % 2 ? "NL01" : "NL07");
            char b[16], v[16];
            // Days stop at 28 so that each generated date exists in every month; the unusable
            // dates are put in separately below.
            std::snprintf(b, sizeof b, "2024-%02d-%02d", static_cast<int>(rng() % 12 + 1),
                          static_cast<int>(rng() % 28 + 1));
            std::snprintf(v, sizeof v, "2024-%02d-%02d", static_cast<int>(rng() % 12 + 1),
                          static_cast<int>(rng() % 28 + 1));
            // An empty date and "2024-02-30x" both give a NULL weekday. Such a row drops out of
            // that date's half only and can still count in the other.
            st.bind(6, rng() % 30 == 0 ? "" : b);
            st.bind(7, rng() % 30 == 0 ? "2024-02-30x" : v);
            st.run();
        }
        t.commit();
    }
    // Gives the 21 counts for one date column as text: three per weekday, in the order incoming,
    // outgoing, total, starting with Sunday.
    auto literal = [&](const char* column, const std::string& filter) {
        std::string sql = "SELECT ";
        for (int w = 0; w <= 6; ++w) {
            std::string d = std::to_string(w);
            if (w) sql += ", ";
            sql += "SUM(CASE WHEN WDay='" + d + "' AND Amount>0 THEN 1 ELSE 0 END), SUM(CASE WHEN WDay='" + d +
                   "' AND Amount<0 THEN 1 ELSE 0 END), SUM(CASE WHEN WDay='" + d + "' AND Amount<>0 THEN 1 ELSE 0 END)";
        }
        sql += std::string(" FROM (   SELECT strftime('%w', ") + column +
               ") AS WDay, ((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' THEN "
               "AmtDtlsAmt ELSE Amt END)) "
               "AS Amount   FROM Transactions" +
               filter + ") t";
        Db db = open();
        Statement st = db.prepare(sql);
        std::vector<std::string> out;
        // An aggregate without GROUP BY gives one row even when nothing matches, so the vector has
        // 21 entries for the 2030 period too, all of them empty.
        if (st.step())
            for (int c = 0; c < 21; ++c) out.push_back(st.getText(c));
        return out;
    };
    // The three cases are no date condition, a period that holds part of the rows and one that
    // holds none.
    for (const char* filterDates :
         {"", "(BookgDt BETWEEN '2024-03-01' AND '2024-08-31')", "(BookgDt BETWEEN '2030-01-01' AND '2030-12-31')"}) {
        setMainFilter("StmtIBAN IN ('NL01')", filterDates);
        std::string filter =
            std::string(" WHERE StmtIBAN IN ('NL01')") + (*filterDates ? std::string(" AND ") + filterDates : "");
        auto booked = literal("BookgDt", filter);
        // The filter is the same as for the booking dates, so it still tests BookgDt while the
        // weekday comes from ValDt.
        auto valued = literal("ValDt", filter);
        auto t = Dunmere::DSdayoftheweek();
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 3; ++k) {
                // Outgoing on Saturday is r = 6 and k = 1: entry 3 * 6 + 1 = 19 of each vector,
                // against row 7, column 3 for booking dates and column 6 for value dates.
                EXPECT_EQ(t->GetCell(r + 1, 2 + k), booked[static_cast<std::size_t>(3 * r + k)]) << filterDates;
                EXPECT_EQ(t->GetCell(r + 1, 5 + k), valued[static_cast<std::size_t>(3 * r + k)]) << filterDates;
            }
    }
}

}  // namespace
