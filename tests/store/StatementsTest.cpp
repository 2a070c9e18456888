/*
 * Checks the balance lookup, the rebuild of balances per day, the running statement number and the
 * Repeat helper. A balance is asked in two ways, by the literal queries of dGetSaldo and by a
 * SaldoIndex, and the answers must agree on worked examples as well as on random data. The rebuild
 * replaces the imported rows of Balansen by an opening and a closing row for each account and
 * value date, and renumbers the transactions to match. These tests work on the data file of a
 * DataSet, while the statement number tests use a keyed settings database found through globals.
 */
#include <gtest/gtest.h>

#include <random>

#include "StoreTestSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "store/Statements.h"

using namespace storetest;

namespace {

// Also serves the day rebuild tests, which need only its data set. The global bUSEvalDT is put
// back to false on both sides of each test because the short form of dGetSaldo goes by it, and one
// test switches it on.
class Saldo : public ::testing::Test {
protected:
    void SetUp() override { DECLenFUNCT::bUSEvalDT = false; }
    void TearDown() override { DECLenFUNCT::bUSEvalDT = false; }

    // Both forms must agree on every answer.
    double both(const std::string& account, const std::string& statement, const std::string& date, bool all,
                bool useValDt = false) {
        double literal = CAMTMT940::dGetSaldo(account, statement, date, all, useValDt, ds.file());
        // A new index for each question, so rows that a test has added since the last one are
        // seen.
        CAMTMT940::SaldoIndex index(ds.file(), useValDt);
        double fast = index.dGetSaldo(account, statement, date, all);
        // A mismatch is reported without stopping, so the caller still compares the literal answer
        // with its own expected value and both faults show up at once.
        EXPECT_NEAR(literal, fast, 1e-9) << account << " " << statement << " " << date << " " << all;
        return literal;
    }
    DataSet ds;
};

// Opening PRCD 100.00 CRDT on 2024-01-31; credits 50 (01-31) and 20 (02-01), a debit of 30 (02-02)
// and a debit of 10 (01-20).
void exampleData(const std::filesystem::path& file) {
    // The fields are account, type, amount, credit or debit, date and statement number.
    addBalances(file, {{"NL01BANK", "PRCD", 100.0, "CRDT", "2024-01-31", "1"}});
    // The fields are account, statement, date, value date, amount and credit or debit. The three
    // later movements share the value date 02-05, which moves them together once value dates are
    // used.
    addTransactions(file, {
                              {"NL01BANK", "1", "2024-01-31", "2024-02-05", 50.0, "CRDT"},
                              {"NL01BANK", "1", "2024-02-01", "2024-02-05", 20.0, "CRDT"},
                              {"NL01BANK", "1", "2024-02-02", "2024-02-05", 30.0, "DBIT"},
                              {"NL01BANK", "1", "2024-01-20", "2024-01-20", 10.0, "DBIT"},
                          });
}

// The balance is the one at the start of the asked day. Going forwards, movements from the opening
// date up to but not including that day are added: for 02-03 that is 100 + 50 + 20 - 30 = 140.
// Going backwards, movements from the asked day up to but not including the opening date are taken
// back: for 01-15 the debit of 10 is undone, 100 + 10 = 110.
TEST_F(Saldo, ForwardsAndBackwardsFromTheOpeningDate) {
    exampleData(ds.file());
    struct Case {
        const char* date;
        double expected;
    };
    const std::vector<Case> cases = {
        {"2024-01-31", 100.0},                         // the opening date itself: no movements
        {"2024-02-01", 150.0},                         // the credit of 01-31 counts, not the one of 02-01
        {"2024-02-02", 170.0},                         // the debit of that day is not in it
        {"2024-02-03", 140.0}, {"2024-01-15", 110.0},  // movements from 01-15 up to 01-31 are taken back
        {"2023-06-01", 110.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(both("NL01BANK", "1", c.date, true), c.expected, 1e-9) << c.date;
        // With a single statement in the data, restricting the question to it must not change the
        // answer.
        EXPECT_NEAR(both("NL01BANK", "1", c.date, false), c.expected, 1e-9) << c.date;
    }
}

TEST_F(Saldo, ValueDatesSelectTheMovements) {
    exampleData(ds.file());
    // By value date all three February movements fall on 02-05; the opening keeps its own Dt.
    EXPECT_NEAR(both("NL01BANK", "1", "2024-02-05", true, true), 100.0, 1e-9);
    // One day later the three movements count: 100 + 50 + 20 - 30 = 140. The debit with value date
    // 01-20 lies before the opening and stays out.
    EXPECT_NEAR(both("NL01BANK", "1", "2024-02-06", true, true), 140.0, 1e-9);
    // The short form has no arguments for the kind of date and the data file; it takes them from
    // bUSEvalDT and from the folder in fappDATA, so both are set first.
    DECLenFUNCT::bUSEvalDT = true;
    DECLenFUNCT::fappDATA = ds.dir.path();
    EXPECT_NEAR(CAMTMT940::dGetSaldo("NL01BANK", "1", "2024-02-06", true), 140.0, 1e-9);
}

TEST_F(Saldo, OpeningRowsAndTheirChoice) {
    // NL01BANK has PRCD rows and an earlier OPBD row of 999, which must lose to them. BE02CAMT has
    // no PRCD row, so its OPBD row is the opening; its CLBD row is never one.
    addBalances(ds.file(), {
                               {"NL01BANK", "PRCD", 25.0, "DBIT", "2024-03-01", "5"},
                               {"NL01BANK", "PRCD", 500.0, "CRDT", "2024-04-01", "6"},
                               {"NL01BANK", "OPBD", 999.0, "CRDT", "2024-01-01", "5"},
                               {"BE02CAMT", "OPBD", 80.0, "CRDT", "2024-03-01", "A1"},
                               {"BE02CAMT", "CLBD", 70.0, "CRDT", "2024-03-31", "A1"},
                               {"NL01BANK00LONG", "PRCD", 7.0, "CRDT", "2024-02-01", "9"},
                           });
    // The value dates are left empty because this test asks by the ordinary date only.
    addTransactions(ds.file(), {
                                   {"NL01BANK", "5", "2024-03-10", "", 5.0, "CRDT"},
                                   {"NL01BANK", "6", "2024-04-10", "", 6.0, "DBIT"},
                                   {"BE02CAMT", "A1", "2024-03-15", "", 10.0, "DBIT"},
                                   {"NL01BANK00LONG", "9", "2024-02-10", "", 100.0, "CRDT"},
                               });
    struct Case {
        const char* name;
        const char* account;
        const char* statement;
        const char* date;
        bool all;
        double expected;
    };
    // A DBIT opening counts as negative: statement 5 starts at -25 and the credit of 5 brings it
    // to -20. BE02CAMT goes from 80 to 70 by its debit of 10. The lower-case account is asked on
    // the opening date itself, so that case tests the choice of the opening and not of the
    // movements.
    const std::vector<Case> cases = {
        // A longer stored account beginning with the given one supplies the earliest opening (02-01);
        // its own movements are not counted (exact account), those of NL01BANK are.
        {"prefix opening, exact movements", "NL01BANK", "", "2024-05-01", true, 7.0 + 5.0 - 6.0},
        {"statement 5 only", "NL01BANK", "5", "2024-03-20", false, -25.0 + 5.0},
        {"statement 6 ignores statement 5", "NL01BANK", "6", "2024-04-20", false, 500.0 - 6.0},
        {"DBIT opening without movements", "NL01BANK", "5", "2024-03-01", false, -25.0},
        {"unknown statement", "NL01BANK", "77", "2024-03-20", false, 0.0},
        // The CAMT account has only OPBD rows; a PRCD row of another account must not zero it.
        {"OPBD account in a mixed data set", "BE02CAMT", "A1", "2024-03-20", false, 70.0},
        {"OPBD account, all statements", "BE02CAMT", "", "2024-04-01", true, 70.0},
        {"unknown account", "DE99", "", "2024-04-01", true, 0.0},
        {"case-insensitive prefix", "be02camt", "A1", "2024-03-01", false, 80.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(both(c.account, c.statement, c.date, c.all), c.expected, 1e-9) << c.name;
}

TEST_F(Saldo, ValuesWithQuotesAndWildcardsAreData) {
    // The second account has the earlier opening, so it would be chosen if the signs worked as
    // wildcards, and the answer would be 99 + 1 = 100 in place of 10 + 1 = 11.
    addBalances(ds.file(), {{"NL'01%_", "PRCD", 10.0, "CRDT", "2024-01-01", "1'"},
                            {"NL'01XY", "PRCD", 99.0, "CRDT", "2023-01-01", "1'"}});
    addTransactions(ds.file(), {{"NL'01%_", "1'", "2024-01-02", "", 1.0, "CRDT"}});
    // "%" and "_" are not wildcards: NL'01XY does not begin with NL'01%_.
    EXPECT_NEAR(both("NL'01%_", "1'", "2024-01-05", false), 11.0, 1e-9);
    // As plain text this is an account that nobody has, so the answer is 0; read as SQL, its OR
    // part would match every row.
    EXPECT_NEAR(both("x' OR '1'='1", "1", "2024-01-05", true), 0.0, 1e-9);
}

TEST_F(Saldo, NoDatabaseOrNoBalancesGiveZero) {
    EXPECT_EQ(CAMTMT940::dGetSaldo("NL01", "1", "2024-01-01", true, false, ds.dir / "absent.sqlite"), 0.0);
    // Building an index on a file that does not exist must not throw; its questions are answered
    // with 0.
    CAMTMT940::SaldoIndex absent(ds.dir / "absent.sqlite", false);
    EXPECT_EQ(absent.dGetSaldo("NL01", "1", "2024-01-01", true), 0.0);
    addTransactions(ds.file(), {{"NL01", "1", "2024-01-02", "", 1.0, "CRDT"}});
    // The data file now has a credit of 1 but no opening row. Without an opening the movements are
    // not summed, so the answer is 0 and not 1.
    EXPECT_EQ(both("NL01", "1", "2024-03-01", true), 0.0);
}

TEST_F(Saldo, EmptyOrNullOpeningDateAnswersTheOpeningAmount) {
    addBalances(ds.file(), {{"NL01", "PRCD", 12.5, "CRDT", "", "1"}});
    addTransactions(ds.file(), {{"NL01", "1", "2024-01-02", "", 1.0, "CRDT"}});
    // There is no date to count from, so the credit of 1 is left out: 12.5, not 13.5.
    EXPECT_NEAR(both("NL01", "1", "2024-03-01", true), 12.5, 1e-9);
    {
        Db db(ds.file().string());
        // Written in SQL to get a real NULL into Dt, which is a different value from the empty
        // text used above.
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL02', 'PRCD', 3, 'DBIT', NULL, '1'), ('NL02', 'PRCD', 4, 'CRDT', '2024-01-01', '1')");
    }
    // NULL sorts first, like the database's ORDER BY.
    EXPECT_NEAR(both("NL02", "1", "2024-03-01", true), -3.0, 1e-9);
}

// Random small data sets: the fast path answers exactly what the literal queries answer.
TEST_F(Saldo, FastPathMatchesLiteralQueriesOnRandomData) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(20240131);
    // Chosen to collide: one account begins with another, and one differs from another only in
    // case. That exercises the prefix match for openings against the exact match for movements.
    const std::vector<std::string> accounts = {"NL01AAAA", "NL01AAAA2", "BE02BBBB", "nl01aaaa", "DE03"};
    // "10" begins with "1", so a statement compared by its beginning would pick up the wrong rows.
    const std::vector<std::string> statements = {"1", "2", "3", "10"};
    const std::vector<std::string> types = {"PRCD", "OPBD", "CLBD"};
    auto pick = [&](const auto& list) { return list[rng() % list.size()]; };
    // Only 84 different dates, so equal dates for openings, movements and questions come up often.
    // Days stop at 28 to stay valid in February.
    auto date = [&]() {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "2024-%02u-%02u", static_cast<unsigned>(1 + rng() % 3),
                      static_cast<unsigned>(1 + rng() % 28));
        return std::string(buffer);
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A data set of its own for each round, so rows do not pile up from one round to the next.
        DataSet local;
        std::vector<Bal> balances;
        int balanceCount = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < balanceCount; ++i)
            balances.push_back({pick(accounts), pick(types), (rng() % 100000) / 100.0, rng() % 2 ? "CRDT" : "DBIT",
                                rng() % 10 == 0 ? "" : date(), pick(statements)});
        addBalances(local.file(), balances);
        std::vector<Tx> rows;
        // From 0 to 59 rows; a data set without movements is a case too.
        int rowCount = static_cast<int>(rng() % 60);
        for (int i = 0; i < rowCount; ++i) {
            // About a third of the rows are debits; of the others one in five has no indicator at
            // all, which both ways must treat alike.
            Tx t{pick(accounts), pick(statements),         date(),
                 date(),         (rng() % 100000) / 100.0, rng() % 3 == 0 ? "DBIT" : (rng() % 5 == 0 ? "" : "CRDT")};
            // About a quarter of the rows also carry a detail amount, so both ways must handle
            // such rows the same.
            if (rng() % 4 == 0) {
                t.details = "true";
                t.detailAmount = (rng() % 5000) / 100.0;
            }
            rows.push_back(t);
        }
        addTransactions(local.file(), rows);
        for (bool useValDt : {false, true}) {
            // Unlike in both(), one index answers all 60 questions here, so an answer that was
            // affected by an earlier question would show up.
            CAMTMT940::SaldoIndex index(local.file(), useValDt);
            for (int q = 0; q < 60; ++q) {
                std::string account = pick(accounts);
                // Cut to four characters, "NL01" is the beginning of several stored accounts but
                // equal to none of them, so an opening may be found while no movement belongs to
                // it.
                if (q % 7 == 0) account = account.substr(0, 4);
                std::string statement = pick(statements), when = date();
                bool all = rng() % 2;
                double literal = CAMTMT940::dGetSaldo(account, statement, when, all, useValDt, local.file());
                // The tolerance is wider than in both(): the sums can run over dozens of amounts,
                // and adding doubles in another order can change the last digits.
                EXPECT_NEAR(index.dGetSaldo(account, statement, when, all), literal, 1e-6)
                    << account << " " << statement << " " << when << " " << all << " " << useValDt;
            }
        }
    }
}

// ---------------------------------------------------------------- day rebuild

struct BalanceRow {
    std::string account, type;
    double amount;
    std::string ccy, indicator, date, stmtId, number;
    // Asked in SQL as FileName IS NULL, so that a NULL is not confused with an empty text.
    bool fileNameNull;
};

// Sorting by rowid gives the rows in the order they were written, which lets the tests check the
// order of the rebuild too.
std::vector<BalanceRow> balances(const std::filesystem::path& file) {
    Db db(file.string());
    Statement st = db.prepare(
        "SELECT StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName IS NULL FROM Balansen "
        "ORDER BY rowid");
    std::vector<BalanceRow> out;
    while (st.step())
        out.push_back({st.getText(0), st.getText(1), st.getDouble(2), st.getText(3), st.getText(4), st.getText(5),
                       st.getText(6), st.getText(7), st.getInt64(8) == 1});
    return out;
}

TEST_F(Saldo, DayRebuildOfTwoAccountsOverAYearEnd) {
    // The CLBD row of 999 fits none of the movements; it must be gone afterwards, replaced by
    // computed balances.
    addBalances(ds.file(), {
                               {"NL01", "PRCD", 100.0, "CRDT", "2023-12-30", "50"},
                               {"NL01", "CLBD", 999.0, "CRDT", "2024-01-02", "50"},
                               {"BE02", "PRCD", 10.0, "CRDT", "2023-12-31", "7"},
                           });
    addTransactions(ds.file(), {
                                   // NL01, one imported statement over three value days across the year end
                                   {"NL01", "50", "2023-12-30", "2023-12-30", 40.0, "CRDT"},
                                   {"NL01", "50", "2023-12-31", "2023-12-31", 30.0, "DBIT"},
                                   {"NL01", "50", "2023-12-31", "2023-12-31", 0, "CRDT", "true", 5.0},
                                   {"NL01", "50", "2024-01-02", "2024-01-02", 115.0, "DBIT"},
                                   // BE02 on the same value date as NL01, ending at exactly 0
                                   {"BE02", "7", "2023-12-31", "2023-12-31", 10.0, "DBIT"},
                               });
    // An empty text means that no error is reported; any other text is the message.
    EXPECT_EQ(CAMTMT940::mUPDATE_StmtElctrncSeqNb(ds.file()), "");

    auto rows = balances(ds.file());
    // NL01 runs 100 + 40 = 140, then 140 - 30 + 5 = 115, where the 5 comes from the detail amount,
    // then 115 - 115 = 0. Each PRCD repeats the CLBD before it, also across the year end.
    // 2024-01-01 has no movements and gets no rows. The number is the day of the year in three
    // digits, so 12-31 is 365 and 01-02 is 002. A closing balance of exactly 0 is marked DBIT.
    const std::vector<std::tuple<std::string, std::string, double, std::string, std::string, std::string>> expected = {
        {"BE02", "PRCD", 10.0, "CRDT", "2023-12-31", "365"},  {"BE02", "CLBD", 0.0, "DBIT", "2023-12-31", "365"},
        {"NL01", "PRCD", 100.0, "CRDT", "2023-12-30", "364"}, {"NL01", "CLBD", 140.0, "CRDT", "2023-12-30", "364"},
        {"NL01", "PRCD", 140.0, "CRDT", "2023-12-31", "365"}, {"NL01", "CLBD", 115.0, "CRDT", "2023-12-31", "365"},
        {"NL01", "PRCD", 115.0, "CRDT", "2024-01-02", "002"}, {"NL01", "CLBD", 0.0, "DBIT", "2024-01-02", "002"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].account, std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].type, std::get<1>(expected[i]));
        EXPECT_NEAR(rows[i].amount, std::get<2>(expected[i]), 1e-9);
        EXPECT_EQ(rows[i].indicator, std::get<3>(expected[i]));
        EXPECT_EQ(rows[i].date, std::get<4>(expected[i]));
        EXPECT_EQ(rows[i].number, std::get<5>(expected[i]));
        EXPECT_EQ(rows[i].ccy, "EUR");
        EXPECT_EQ(rows[i].stmtId, std::get<5>(expected[i]));  // the day number identifies the statement
        EXPECT_TRUE(rows[i].fileNameNull);
    }
    // All five transactions carry the number of their own value date, in the same three digits as
    // the balance rows, so the two tables still match on it.
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM Transactions WHERE StmtElctrncSeqNb = strftime('%j', ValDt)"),
              5);
    // The working table must not stay behind in the user's data file.
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'BalansenTIJD'"), 0);
}

// The day balances are stored to the cent, as imported balances are: sums of REAL amounts carry a
// binary remainder (100.10 + 45.32 is 145.41999999999999 as a double) that is not stored.
TEST_F(Saldo, DayRebuildStoresBalancesToTheCent) {
    // None of these amounts has an exact binary form. The first day closes at 0.1 + 100.1 + 45.32
    // = 145.52, the second at 145.52 - 0.7 - 0.1 = 144.72.
    addBalances(ds.file(), {{"NL01", "PRCD", 0.1, "CRDT", "2023-01-02", "1"}});
    addTransactions(ds.file(), {
                                   {"NL01", "1", "2023-01-02", "2023-01-02", 100.1, "CRDT"},
                                   {"NL01", "1", "2023-01-02", "2023-01-02", 45.32, "CRDT"},
                                   {"NL01", "1", "2023-01-03", "2023-01-03", 0.7, "DBIT"},
                                   {"NL01", "1", "2023-01-03", "2023-01-03", 0.1, "DBIT"},
                               });
    ASSERT_EQ(CAMTMT940::mUPDATE_StmtElctrncSeqNb(ds.file()), "");
    Db db(ds.file().string());
    // The text form is read beside the number, so a remainder in the stored value would be visible
    // in a failure message.
    Statement st = db.prepare("SELECT Dt, Tp, Amt, CAST(Amt AS TEXT) FROM Balansen ORDER BY rowid");
    std::vector<std::tuple<std::string, std::string, double, std::string>> got;
    while (st.step()) got.emplace_back(st.getText(0), st.getText(1), st.getDouble(2), st.getText(3));
    const std::vector<std::tuple<std::string, std::string, double, std::string>> expected = {
        {"2023-01-02", "PRCD", 0.1, "0.1"},    {"2023-01-02", "CLBD", 145.52, "145.52"},
        {"2023-01-03", "PRCD", 145.52, "145.52"}, {"2023-01-03", "CLBD", 144.72, "144.72"}};
    // Compared without a tolerance on purpose; EXPECT_NEAR would let through the very remainder
    // this test is about.
    EXPECT_EQ(got, expected);  // the exact doubles of the amounts in cents
}

TEST_F(Saldo, DayRebuildDayNumbersAndSameDayOfTwoYears) {
    // February 1 is day 32 in both years, and 2024 is a leap year, so its last day is 366. There
    // are no balances at all here, and the rebuild must manage without an opening.
    addTransactions(ds.file(), {
                                   {"NL01", "1", "2024-02-01", "2024-02-01", 1.0, "CRDT"},
                                   {"NL01", "1", "2024-12-31", "2024-12-31", 1.0, "CRDT"},
                                   {"NL01", "1", "2023-02-01", "2023-02-01", 1.0, "CRDT"},
                               });
    {
        Db db(ds.file().string());  // a leftover working table of an interrupted run
        db.exec(
            "CREATE TABLE BalansenTIJD (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, "
            "StmtId TEXT, StmtElctrncSeqNb TEXT, FileName TEXT)");
        db.exec("INSERT INTO BalansenTIJD (StmtIBAN) VALUES ('stale')");
    }
    EXPECT_EQ(CAMTMT940::mUPDATE_StmtElctrncSeqNb(ds.file()), "");
    Db db(ds.file().string());
    Statement st = db.prepare("SELECT ValDt, StmtElctrncSeqNb FROM Transactions ORDER BY ValDt");
    std::vector<std::pair<std::string, std::string>> got;
    while (st.step()) got.emplace_back(st.getText(0), st.getText(1));
    // Two dates share the number 032; the number alone does not tell the year.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"2023-02-01", "032"}, {"2024-02-01", "032"}, {"2024-12-31", "366"}}));
    // The leftover row must not be copied into the rebuilt balances along with the new ones.
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM Balansen WHERE StmtIBAN = 'stale'"), 0);
    // Three value dates with an opening and a closing row each. Grouping by day number without the
    // year would merge the two dates numbered 032 and give 4.
    EXPECT_EQ(countOf(ds.file(), "SELECT COUNT(*) FROM Balansen"), 6);
}

TEST_F(Saldo, DayRebuildStopsOnAnUnreadableValueDateAndChangesNothing) {
    for (const char* bad : {"31-12-2023", "2023-02-30", "NULL"}) {
        SCOPED_TRACE(bad);
        DataSet local;
        addBalances(local.file(), {{"NL01", "PRCD", 100.0, "CRDT", "2023-12-30", "50"}});
        // The first row is fine and only the second is bad, so a rebuild that wrote as it went
        // would leave half its work behind.
        addTransactions(local.file(), {{"NL01", "50", "2023-12-30", "2023-12-30", 40.0, "CRDT"},
                                       {"NL01", "50", "2023-12-31", bad, 40.0, "CRDT"}});
        {
            Db db(local.file().string());
            // The helper takes texts, so the word is replaced by a real NULL here. In the other
            // two rounds no row matches and nothing changes.
            db.exec("UPDATE Transactions SET ValDt = NULL WHERE ValDt = 'NULL'");
        }
        std::string message = CAMTMT940::mUPDATE_StmtElctrncSeqNb(local.file());
        EXPECT_NE(message, "");
        auto rows = balances(local.file());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].type, "PRCD");
        // Both transactions keep their imported number, also the one whose value date could be
        // read.
        EXPECT_EQ(countOf(local.file(), "SELECT COUNT(*) FROM Transactions WHERE StmtElctrncSeqNb = '50'"), 2);
        EXPECT_EQ(countOf(local.file(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'BalansenTIJD'"), 0);
    }
    // No database: nothing happens.
    EXPECT_EQ(CAMTMT940::mUPDATE_StmtElctrncSeqNb(ds.dir / "absent.sqlite"), "");
    // The empty answer for an absent file means there was nothing to do; the call must not create
    // the file either.
    EXPECT_FALSE(std::filesystem::exists(ds.dir / "absent.sqlite"));
}

// ---------------------------------------------------------------- statement number

class StatementNumber : public ::testing::Test {
protected:
    // The reset comes first, so that it cannot undo the key and the path set after it. The
    // settings table starts empty and each test fills in the tags it needs.
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        DECLenFUNCT::DBfolderALG = dir / "main.sqlite";
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
    }
    void TearDown() override {
        // The settings connection stays open between calls. It is closed before the globals are
        // reset and before the folder with its file goes away.
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::resetToInitial();
    }
    TempDir dir;
};

TEST_F(StatementNumber, KindsAndWidths) {
    // The number and its kind are two separate settings, both stored as text.
    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "17");
    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "G");
    // Kind G hands out the stored number and leaves it alone, so a second call gives the same
    // answer.
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), "00017");
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), "00017");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "17");

    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
    // Kind A hands out the stored number first and then stores the next one: after 17 and 18 the
    // setting holds 19.
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), "00017");
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), "00018");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "19");

    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "");
    // An empty setting counts as 0. The kind is still A, so that 0 is handed out in three digits
    // and 1 is stored.
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(3), "000");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "1");

    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "B");
    // The width is a minimum: "123456" is not cut to five digits, and width 0 adds nothing. Text
    // that is not a number counts as 0, and "7.9" loses its fraction without being rounded up.
    for (const auto& [stored, width, expected] : std::vector<std::tuple<std::string, int, std::string>>{
             {"123456", 5, "123456"}, {"abc", 3, "000"}, {"7.9", 3, "007"}, {"42", 0, "42"}}) {
        DECLenFUNCT::SetALGEMEEN("AFSCHRNR", stored);
        EXPECT_EQ(CAMTMT940::sAFSCHRNR(width), expected) << stored;
    }
}

// A count of zero or less gives an empty text and no error, and so does repeating an empty text.
// The long expected value is seven adjacent literals, which the compiler joins into one.
TEST(Repeat, Cases) {
    EXPECT_EQ(SEPAtoolsMOD::Repeat("0", 5), "00000");
    EXPECT_EQ(SEPAtoolsMOD::Repeat("0", 0), "");
    EXPECT_EQ(SEPAtoolsMOD::Repeat("0", -1), "");
    EXPECT_EQ(SEPAtoolsMOD::Repeat("ab", 3), "ababab");
    EXPECT_EQ(SEPAtoolsMOD::Repeat("xyz", 1), "xyz");
    EXPECT_EQ(SEPAtoolsMOD::Repeat("ab", 7),
              "ab"
              "ab"
              "ab"
              "ab"
              "ab"
              "ab"
              "ab");
    EXPECT_EQ(SEPAtoolsMOD::Repeat("", 4), "");
}

}  // namespace
