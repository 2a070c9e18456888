// The conversion of the data database: fixed and daily rates, detail rows, balances and the
// currency fact, rows without a rate, and a failure that rolls everything back.

#include <gtest/gtest.h>

#include <cmath>

#include "FaultTriggers.h"
#include "CurrencyTestSupport.h"
#include "TempDir.h"
#include "core/Text.h"
#include "currency/CurrencyConversion.h"
#include "currency/ECBfunctions.h"

using Currency::ConversionOutcome;
using currencytest::dump;
using currencytest::makeDataSet;

namespace {

// A NaN detail equals nothing, so an EXPECT_DOUBLE_EQ on the detail of a NULL row fails instead of
// passing by chance.
struct Amounts {
    std::string ccy;
    double amt;
    double detail;  // NaN when NULL
};

// Currency, Amt and AmtDtlsAmt of every Transactions row by ROWID (1-based, as loaded).
std::vector<Amounts> transactions(const std::filesystem::path& file) {
    // Read-only, so that checking the result cannot alter the data under test.
    Db db(file.string(), std::string(), OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT StmtCcy, Amt, AmtDtlsAmt FROM Transactions ORDER BY ROWID");
    std::vector<Amounts> rows;
    while (st.step()) rows.push_back({st.getText(0), st.getDouble(1), st.isNull(2) ? NAN : st.getDouble(2)});
    return rows;
}

// Currency and amount of the balances in the order they were loaded; the tests address them by
// that position, counted from 0.
std::vector<std::pair<std::string, double>> balances(const std::filesystem::path& file) {
    Db db(file.string(), std::string(), OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT Ccy, Amt FROM Balansen ORDER BY ROWID");
    std::vector<std::pair<std::string, double>> rows;
    while (st.step()) rows.push_back({st.getText(0), st.getDouble(1)});
    return rows;
}

// GoogleTest builds a new fixture object for each test, so a conversion in one test does not reach
// the data of the next.
class ConversionTest : public ::testing::Test {
protected:
    // makeDataSet stops with a fatal failure when the database cannot be created, and GoogleTest
    // then skips the test body.
    void SetUp() override { makeDataSet(file); }
    // The rate function receives the booking date as text and returns the factor for the amount;
    // -1 means that there is no rate for that date.
    Currency::ConversionReport convert(const std::string& source, const std::string& target,
                                       std::function<double(const std::string&)> rate) {
        return Currency::convertDataDb({file, source, target, std::move(rate)});
    }
    kvtest::TempDir dir{"kv-currency"};
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // declaration.
    std::filesystem::path file = dir / "data.sqlite";
};

}  // namespace

TEST_F(ConversionTest, FixedRateConvertsTheSourceRowsDetailsBalancesAndFact) {
    const auto report = convert("EUR", "GBP", [](const std::string&) { return 0.85; });
    ASSERT_EQ(report.outcome, ConversionOutcome::Converted) << report.message;
    // Five of the seven rows are in EUR; the two in USD count neither as converted nor as rows
    // without a rate.
    EXPECT_EQ(report.converted, 5);
    EXPECT_EQ(report.withoutRate, 0);
    EXPECT_EQ(report.balancesConverted, 4);

    const auto rows = transactions(file);
    // Fatal on a wrong count, because the lines below index up to rows[6].
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].ccy, "GBP");
    EXPECT_DOUBLE_EQ(rows[0].amt, 170.0);  // 200 EUR at 0.85
    EXPECT_DOUBLE_EQ(rows[1].amt, 85.0);
    // The two detail rows of one entry: the entry amount and each row's own amount.
    EXPECT_DOUBLE_EQ(rows[2].amt, 297.5);
    // The entry of 350 is split into 150 and 200. At 0.85 these become 127.5 and 170, which add up
    // to the converted entry amount of 297.5.
    EXPECT_DOUBLE_EQ(rows[2].detail, 127.5);
    EXPECT_DOUBLE_EQ(rows[3].detail, 170.0);
    EXPECT_EQ(rows[4].ccy, "GBP");  // a fixed rate has no date limit
    EXPECT_DOUBLE_EQ(rows[4].amt, 75.5 * 0.85);
    // The dollar account is not touched.
    EXPECT_EQ(rows[5].ccy, "USD");
    EXPECT_DOUBLE_EQ(rows[5].amt, 500.0);
    EXPECT_EQ(rows[6].ccy, "USD");
    EXPECT_DOUBLE_EQ(rows[6].amt, 42.0);

    const auto bal = balances(file);
    // Comparing pairs uses plain equality on the amount, without the small tolerance of
    // EXPECT_DOUBLE_EQ, so 1000 * 0.85 and 750 * 0.85 must give exactly these values.
    EXPECT_EQ(bal[2], (std::pair<std::string, double>{"GBP", 850.0}));
    EXPECT_EQ(bal[3], (std::pair<std::string, double>{"GBP", 637.5}));
    EXPECT_EQ(bal[4], (std::pair<std::string, double>{"USD", 0.0}));
    EXPECT_EQ(bal[5], (std::pair<std::string, double>{"USD", 458.0}));
    // The fact as an import derives it: the first currency of GROUP BY (GBP before USD).
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency", file), "GBP");
    // Other amounts keep their values (the instructed amounts of the detail rows).
    {
        Db db(file.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT SUM(InstdAmt) FROM Transactions");
        ASSERT_TRUE(st.step());
        // Had the rate been applied here too, 350 would have become 297.5.
        EXPECT_DOUBLE_EQ(st.getDouble(0), 350.0);
    }
    // Nothing else of the facts changed.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("transactions", file), "7");
}

TEST_F(ConversionTest, DailyRatesUseTheBookingDateAndLeaveRowsWithoutARate) {
    // The series is parsed straight from the fixture, so this test needs no rate server.
    const auto rates = ECBfunctions::GetExchangeRatesFromXML(
        currencytest::readFile(currencytest::fixture("ecb/usd-easter-2024-generic.xml")));
    ASSERT_TRUE(rates);
    ECBfunctions ecb;
    // Assigning the series directly takes the place of a fetch; GetRateForDate then looks up in
    // it.
    ecb.ExchangeRates = rates;
    // The lambda holds ecb by reference, which is fine as convert finishes while ecb is still in
    // scope.
    const auto report = convert("EUR", "USD", [&ecb](const std::string& d) { return ecb.GetRateForDate(d); });
    ASSERT_EQ(report.outcome, ConversionOutcome::Converted) << report.message;
    // Four converted and one without a rate make up the same five EUR rows as in the fixed-rate
    // test.
    EXPECT_EQ(report.converted, 4);
    EXPECT_EQ(report.withoutRate, 1);          // the row of 2018
    EXPECT_EQ(report.balancesWithoutRate, 2);  // the balances of 2018

    const auto rows = transactions(file);
    EXPECT_DOUBLE_EQ(rows[0].amt, 200 * 1.0811);
    EXPECT_DOUBLE_EQ(rows[1].amt, 100 * 1.0811);  // Good Friday takes the rate of the day before
    // This entry is booked on a later date than the first two, hence the other rate: 350 * 1.0765
    // = 376.775.
    EXPECT_DOUBLE_EQ(rows[2].amt, 350 * 1.0765);
    EXPECT_DOUBLE_EQ(rows[3].detail, 200 * 1.0765);
    // Currency and amount must stay behind together; a new code beside the old amount would
    // misstate the row.
    EXPECT_EQ(rows[4].ccy, "EUR");
    EXPECT_DOUBLE_EQ(rows[4].amt, 75.5);
    const auto bal = balances(file);
    EXPECT_EQ(bal[0].first, "EUR");
    EXPECT_DOUBLE_EQ(bal[0].second, 924.5);
    EXPECT_EQ(bal[3].first, "USD");
    EXPECT_DOUBLE_EQ(bal[3].second, 750 * 1.0765);
    // EUR rows remain, so the derived fact stays EUR.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency", file), "EUR");
}

TEST_F(ConversionTest, ConvertingThereAndBackGivesTheAmountAgain) {
    {
        // The inner block closes this connection before the conversion opens the same file.
        Db db(file.string());
        // With the fixture rows gone, index 0 is the one row inserted below.
        db.exec("DELETE FROM Transactions; DELETE FROM Balansen;");
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtCcy, Amt, CdtDbtInd, BookgDt, Details) VALUES "
            "('NL91ABNA0417164300', 'EUR', 100.00, 'CRDT', '2024-06-03', 'false')");
    }
    ASSERT_EQ(convert("EUR", "USD", [](const std::string&) { return 1.0850; }).outcome, ConversionOutcome::Converted);
    EXPECT_NEAR(transactions(file)[0].amt, 108.50, 1e-9);
    // The inverse 1 / 1.0850 has no exact binary form, so the way back from 108.50 to 100.00 is
    // compared within 1e-9.
    ASSERT_EQ(convert("USD", "EUR", [](const std::string&) { return 1 / 1.0850; }).outcome,
              ConversionOutcome::Converted);
    EXPECT_NEAR(transactions(file)[0].amt, 100.00, 1e-9);
    EXPECT_EQ(transactions(file)[0].ccy, "EUR");
}

TEST_F(ConversionTest, NoRateAtAllConvertsNothingAndCountsEveryRow) {
    const auto before = dump(file, "Transactions");
    // -1 is also what GetRateForDate answers for a date it has no rate for.
    const auto report = convert("EUR", "USD", [](const std::string&) { return -1.0; });
    // The outcome is still Converted, since source rows were found; a caller learns from the
    // counts that no amount changed. NoRows is kept for a currency without rows.
    ASSERT_EQ(report.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(report.converted, 0);
    EXPECT_EQ(report.withoutRate, 5);
    // The dump covers all columns, so this also shows that no currency code was replaced.
    EXPECT_TRUE(dump(file, "Transactions") == before);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Currency", file), "EUR");
}

TEST_F(ConversionTest, NothingToConvertOrNoDatabaseChangesNothing) {
    const auto before = dump(file, "Transactions");
    // A factor of 2 would double an amount, so a row converted by mistake shows up in the dump.
    auto one = [](const std::string&) { return 2.0; };
    // The comparison is SQLite's: letter case counts.
    EXPECT_EQ(convert("CHF", "EUR", one).outcome, ConversionOutcome::NoRows);
    EXPECT_EQ(convert("eur", "USD", one).outcome, ConversionOutcome::NoRows);
    EXPECT_TRUE(dump(file, "Transactions") == before);

    EXPECT_EQ(Currency::convertDataDb({dir / "missing.sqlite", "EUR", "USD", one}).outcome,
              ConversionOutcome::NoDatabase);
    // Opening a missing file must not leave a new empty database behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));

    // A file that is not a database cannot be opened; a database without Transactions gives a
    // database error.
    { std::ofstream(dir / "text.sqlite") << "this is not a database, just some text that is long enough to matter"; }
    // The file exists here, yet the outcome is the same as for a missing one.
    EXPECT_EQ(Currency::convertDataDb({dir / "text.sqlite", "EUR", "USD", one}).outcome, ConversionOutcome::NoDatabase);
    Currency::ConversionReport report;
    {
        // The block closes the new database before the conversion opens it.
        Db db((dir / "empty.sqlite").string(), std::string(), OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Generiek (veld TEXT, info TEXT)");
    }
    // This file opens without trouble, so the error comes from the missing table, and the message
    // has to name it.
    report = Currency::convertDataDb({dir / "empty.sqlite", "EUR", "USD", one});
    EXPECT_EQ(report.outcome, ConversionOutcome::DatabaseError);
    EXPECT_NE(report.message.find("Transactions"), std::string::npos) << report.message;
}

TEST_F(ConversionTest, AFailureAtTheHundredthRowRollsEverythingBack) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    {
        Db db(file.string());
        Statement ins = db.prepare(
            "INSERT INTO Transactions (StmtIBAN, StmtCcy, Amt, CdtDbtInd, BookgDt, Details) "
            "VALUES ('NL91ABNA0417164300', 'EUR', ?, 'DBIT', '2024-04-03', 'false')");
        // One transaction around the 150 inserts, committed before the trigger is made, so the
        // trigger cannot touch this setup.
        Transaction tx(db);
        for (int i = 0; i < 150; ++i) {
            ins.bind(1, 10.0 + i);
            ins.run();
            // SQLite refuses new values on a statement that has run until it is reset.
            ins.reset();
        }
        tx.commit();
        // The hundredth row of the source currency cannot be written.
        Statement hundredth =
            db.prepare("SELECT ROWID FROM Transactions WHERE StmtCcy = 'EUR' ORDER BY ROWID LIMIT 1 OFFSET 99");
        // OFFSET 99 skips 99 rows. The fixture holds 5 EUR rows, so the hundredth is the 95th
        // inserted here, with an amount of 10 + 94 = 104.
        ASSERT_TRUE(hundredth.step());
        // RAISE(ABORT) undoes the failing statement but leaves the transaction open with its
        // earlier changes. The unchanged dumps below therefore depend on the conversion rolling
        // back by itself.
        db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Transactions WHEN old.ROWID = " +
                std::to_string(hundredth.getInt64(0)) + " BEGIN SELECT RAISE(ABORT, 'disk full at row 100'); END");
    }
    // Taken after the inserts and the trigger, so that the dumps show the state right before the
    // conversion.
    const auto transactionsBefore = dump(file, "Transactions");
    const auto balancesBefore = dump(file, "Balansen");
    const auto factsBefore = dump(file, "Generiek");
    const auto report = convert("EUR", "GBP", [](const std::string&) { return 0.85; });
    EXPECT_EQ(report.outcome, ConversionOutcome::DatabaseError);
    // Only the end is compared, which leaves room for text in front of SQLite's own message.
    EXPECT_TRUE(endsWith(report.message, "disk full at row 100")) << report.message;
    // Rows written before the failure must not be reported, as the rollback has taken them back.
    EXPECT_EQ(report.converted, 0);
    EXPECT_TRUE(dump(file, "Transactions") == transactionsBefore);
    EXPECT_TRUE(dump(file, "Balansen") == balancesBefore);
    EXPECT_TRUE(dump(file, "Generiek") == factsBefore);
}

TEST(CurrencyRules, RateTextAndEuroTest) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Comma and point both serve as the decimal mark, and spaces around the number are ignored.
    // "-1" is read as a number, so this function does not judge whether a rate makes sense.
    for (const Case& c : std::vector<Case>{{"1,0", true, 1.0},
                                           {"0,92", true, 0.92},
                                           {"0.92", true, 0.92},
                                           {" 1,0850 ", true, 1.085},
                                           {"1,000,5", false, 0},  // only the first comma is a decimal mark
                                           {"abc", false, 0},
                                           {"", false, 0},
                                           {"-1", true, -1}}) {
        // Starts as false, so a valid text passes only if the function sets the flag itself.
        bool ok = false;
        const double v = Currency::readRateText(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // Letter case is ignored but a space is not. The currency match in convertDataDb differs:
    // there "eur" finds no EUR rows.
    EXPECT_TRUE(Currency::isEuro("EUR"));
    EXPECT_TRUE(Currency::isEuro("eur"));
    EXPECT_FALSE(Currency::isEuro(" EUR"));
    EXPECT_FALSE(Currency::isEuro("USD"));
}
