// The data behind the charts: running-balance points, the year list and the monthly sums.
#include <gtest/gtest.h>

#include "AnalysisTestSupport.h"
#include "analyses/ChartData.h"
#include "core/Utilities.h"
#include "store/Statements.h"

using namespace analysestest;

namespace {

// Builds the two halves of a running balance: opening balances in Balansen and bookings in
// Transactions. Account and statement number tie them together, so a test has to give both helpers
// the same pair for a balance to be found.
class ChartDataTest : public DataDbTest {
protected:
    // An opening balance of an account's statement.
    void opening(const char* account, const char* statement, const char* date, double amount,
                 const char* side = "CRDT") {
        // The amount is stored without a sign and the side decides: 40 with DBIT counts as -40 in
        // the balance.
        insert("Balansen", {{"StmtIBAN", std::string(account)},
                            {"Tp", std::string("PRCD")},
                            {"Amt", amount},
                            {"Ccy", std::string("EUR")},
                            {"CdtDbtInd", std::string(side)},
                            {"Dt", std::string(date)},
                            {"StmtElctrncSeqNb", std::string(statement)}});
    }
    // Booking date and value date are the same day, so no expected point depends on which of the
    // two is read.
    void booking(const char* account, const char* statement, const char* day, double amount, const char* side) {
        tx({{"Amt", amount},
            {"CdtDbtInd", std::string(side)},
            {"BookgDt", std::string(day)},
            {"ValDt", std::string(day)},
            {"StmtIBAN", std::string(account)},
            {"StmtElctrncSeqNb", std::string(statement)},
            {"Details", std::string("false")}});
    }
    // Draws the curve for a period. The query is built without arguments and takes period and
    // account filter from shared state, so the dates are set here first, and a test must call
    // setMainFilter before it calls this.
    std::vector<std::pair<std::string, double>> points(const std::string& start, const std::string& end) {
        DECLenFUNCT::sStartDATE = start;
        DECLenFUNCT::sEndDATE = end;
        auto result =
            charts::runningBalancePoints(dataPath(), charts::currentBalanceQuery(),
                                         [](const std::string& iban, const std::string& nr, const std::string& date) {
                                             // The chart code asks for the opening balance through
                                             // this callback, once it knows account, statement
                                             // number and date.
                                             return CAMTMT940::dGetSaldo(iban, nr, date, false);
                                         });
        std::vector<std::pair<std::string, double>> out;
        // A missing result becomes an empty list here, so this helper cannot tell a missing
        // database from a period without bookings. The test that needs the difference calls
        // runningBalancePoints itself.
        if (result)
            for (const auto& p : *result) out.emplace_back(p.date, p.value);
        return out;
    }
    using P = std::vector<std::pair<std::string, double>>;
};

}  // namespace

// The expected curve: 500 is carried over the quiet days, then 3 March gets two points, 500 before
// its bookings and 500 + 150 - 50 = 600 after them. Both bookings of that day fall into one step,
// and 600 is carried to the end of the period.
TEST_F(ChartDataTest, RunningBalanceWalksEveryDayWithBeforeAndAfterPoints) {
    opening("NL01BANK0000000001", "1", "2024-03-01", 500);
    booking("NL01BANK0000000001", "1", "2024-03-03", 150, "CRDT");
    booking("NL01BANK0000000001", "1", "2024-03-03", 50, "DBIT");
    setMainFilter("StmtIBAN IN ('NL01BANK0000000001')", "");
    EXPECT_EQ(points("2024-03-01", "2024-03-05"), (P{{"2024-03-01", 500},
                                                     {"2024-03-02", 500},
                                                     {"2024-03-03", 500},
                                                     {"2024-03-03", 600},
                                                     {"2024-03-04", 600},
                                                     {"2024-03-05", 600}}));
    // A period of one day with bookings that day: the opening point and the day's point.
    EXPECT_EQ(points("2024-03-03", "2024-03-03"), (P{{"2024-03-03", 500}, {"2024-03-03", 600}}));
}

// With a booking on the first day the opening point serves as the point before it: 500, then 500 -
// 50 = 450 on the same date. The days after the last booking are still filled up to the end date.
TEST_F(ChartDataTest, BookingsOnTheFirstDayAndTheLastDaysFilled) {
    opening("NL01BANK0000000001", "1", "2024-03-01", 500);
    booking("NL01BANK0000000001", "1", "2024-03-01", 50, "DBIT");
    setMainFilter("StmtIBAN IN ('NL01BANK0000000001')", "");
    EXPECT_EQ(points("2024-03-01", "2024-03-05"), (P{{"2024-03-01", 500},
                                                     {"2024-03-01", 450},
                                                     {"2024-03-02", 450},
                                                     {"2024-03-03", 450},
                                                     {"2024-03-04", 450},
                                                     {"2024-03-05", 450}}));
}

// Each account brings its own opening balance from its own statement, 7 and 3 here, and the curve
// is their sum.
TEST_F(ChartDataTest, AccountsOfTheFilterOrOfTheDataSetAreSummed) {
    opening("NL01BANK0000000001", "7", "2024-01-01", 100);
    opening("NL02BANK0000000002", "3", "2024-01-01", 40, "DBIT");
    booking("NL01BANK0000000001", "7", "2024-01-02", 10, "CRDT");
    booking("NL02BANK0000000002", "3", "2024-01-02", 5, "CRDT");
    // Two accounts of the main filter: the separators and quotes give no extra account.
    setMainFilter("StmtIBAN IN ('NL01BANK0000000001','NL02BANK0000000002')", "");
    // 100 - 40 = 60 at the start, and 60 + 10 + 5 = 75 after the bookings of both accounts on the
    // second day.
    EXPECT_EQ(points("2024-01-01", "2024-01-02"), (P{{"2024-01-01", 60}, {"2024-01-02", 60}, {"2024-01-02", 75}}));
    // Without an account filter: the data set's own account list (" | " between them).
    setMainFilter("", "");
    // With an empty main filter the accounts come from this stored list, which has to give the
    // same curve as the filter did.
    CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001 | NL02BANK0000000002", dataPath());
    EXPECT_EQ(points("2024-01-01", "2024-01-02"), (P{{"2024-01-01", 60}, {"2024-01-02", 60}, {"2024-01-02", 75}}));
    // An account list without any IBAN starts at 0.
    CAMTMT940::SetBANKalgemeen("IBAN", " | ", dataPath());
    // Both pieces around the separator are blank, so no opening balance is looked up, though the
    // bookings still give a curve.
    EXPECT_EQ(points("2024-01-01", "2024-01-02").front(), (std::pair<std::string, double>{"2024-01-01", 0}));
}

TEST_F(ChartDataTest, NoBookingsNoDatabaseAndPaymentFiles) {
    setMainFilter("StmtIBAN IN ('NL01BANK0000000001')", "");
    EXPECT_TRUE(points("2024-01-01", "2024-01-31").empty());  // no booking day: no point at all

    // A payment-file data set: date and time in BookgDt, a fixed account word without statements.
    booking("PAIN", "", "2024-03-01T10:15:00", 25, "DBIT");
    setMainFilter("", "");
    CAMTMT940::SetBANKalgemeen("IBAN", "PAIN", dataPath());
    // The start carries a time but the points carry days only. No statement means no opening
    // balance, so the curve starts at 0 and the debit takes it to -25.
    EXPECT_EQ(points("2024-03-01T10:15:00", "2024-03-02"),
              (P{{"2024-03-01", 0}, {"2024-03-01", -25}, {"2024-03-02", -25}}));

    // An account holding % or _ matches itself only, not as a pattern.
    booking("NL9_", "1", "2024-03-01", 1, "CRDT");
    // As a LIKE pattern, NL9_ would also match NL9X and bring in its 999; the first point of 0
    // shows that it does not.
    opening("NL9X", "1", "2024-03-01", 999);
    CAMTMT940::SetBANKalgemeen("IBAN", "NL9_", dataPath());
    EXPECT_EQ(points("2024-03-01", "2024-03-01").front().second, 0);

    std::filesystem::remove(dataPath());
    // A missing file gives no result at all, unlike an empty period, and the null callback is not
    // needed because no balance is looked up. The year list has no such state and is just empty.
    EXPECT_FALSE(charts::runningBalancePoints(dataPath(), charts::currentBalanceQuery(), nullptr));
    EXPECT_TRUE(charts::chartYears(dataPath(), "").empty());
    EXPECT_FALSE(charts::monthlySums(dataPath(), "2024"));
}

TEST_F(ChartDataTest, UnreadableBookingDateIsAFailure) {
    // The empty date cannot be placed on a day of the curve, so the failure has to reach the
    // caller instead of a curve that lacks this booking.
    booking("NL01BANK0000000001", "1", "", 10, "CRDT");
    EXPECT_THROW(points("2024-01-01", "2024-01-02"), std::exception);
    // The year list shows it as an empty year; choosing it gives twelve zero months.
    EXPECT_EQ(charts::chartYears(dataPath(), ""), std::vector<std::string>{""});
    // The result exists although the year is empty. The booking of 10 has no month to go to, so it
    // appears in none of the twelve.
    auto sums = charts::monthlySums(dataPath(), "");
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->credit, (std::array<double, 12>{}));
}

TEST_F(ChartDataTest, YearsFollowTheFilterAndMonthsCoverTheWholeYear) {
    booking("NL02BANK0000000002", "1", "2023-01-10", 100, "CRDT");
    booking("NL01BANK0000000001", "1", "2023-03-15", 200, "CRDT");
    booking("NL01BANK0000000001", "1", "2023-03-20", 250, "DBIT");
    booking("NL01BANK0000000001", "1", "2022-12-31", 7, "CRDT");
    // A detail row counts with its detail amount: December shows 30.5, not 999.
    tx({{"Amt", 999.0},
        {"AmtDtlsAmt", 30.5},
        {"Details", std::string("true")},
        {"CdtDbtInd", std::string("CRDT")},
        {"BookgDt", std::string("2023-12-01")},
        {"StmtIBAN", std::string("NL01BANK0000000001")}});
    // A side that is neither CRDT nor DBIT goes into neither series, so June stays 0 in both.
    tx({{"Amt", 5.0},
        {"CdtDbtInd", std::string("BOTH")},
        {"BookgDt", std::string("2023-06-01")},
        {"StmtIBAN", std::string("NL01BANK0000000001")},
        {"Details", std::string("false")}});

    // Years in the database's order; the filter limits the years only.
    EXPECT_EQ(charts::chartYears(dataPath(), ""), (std::vector<std::string>{"2023", "2022"}));
    setMainFilter("StmtIBAN IN ('NL02BANK0000000002')", "");
    EXPECT_EQ(charts::chartYears(dataPath(), DECLenFUNCT::sGetFilter(1)), std::vector<std::string>{"2023"});

    // The main filter still names NL02 only, yet March holds 200 and 250 from NL01: the monthly
    // sums take every account.
    auto sums = charts::monthlySums(dataPath(), "2023");
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->credit, (std::array<double, 12>{100, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 30.5}));
    EXPECT_EQ(sums->debit, (std::array<double, 12>{0, 0, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Values are bound: a quote in the year is just a year that does not occur.
    auto quoted = charts::monthlySums(dataPath(), "2023' OR '1'='1");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->credit, (std::array<double, 12>{}));
}

// Both formats treat small numbers in their own way. One decimal drops the zero before the point,
// so 0.5 gives .5 and 0 gives .0. The whole format rounds, groups by thousands and keeps at least
// two digits: 1234567.8 gives 1,234,568 and 5 gives 05.
TEST(ChartFormats, LabelNumberFormats) {
    const std::pair<double, const char*> oneDecimal[] = {
        {1234.56, "1234.6"}, {0.5, ".5"}, {0, ".0"}, {-0.5, "-.5"}, {12, "12.0"}};
    for (const auto& [v, t] : oneDecimal) EXPECT_EQ(charts::formatOneDecimal(v), t) << v;
    const std::pair<double, const char*> grouped[] = {
        {5, "05"}, {1234567.8, "1,234,568"}, {999.4, "999"}, {-1500, "-1,500"}, {0, "00"}};
    for (const auto& [v, t] : grouped) EXPECT_EQ(charts::formatGroupedWhole(v, ','), t) << v;
}
