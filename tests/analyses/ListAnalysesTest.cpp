/*
 * Checks three lists against a small test database: opening and closing balances per statement,
 * counterparty IBANs that fail validation, and transaction amounts that are multiples of a given
 * unit. Tests put rows in through short helpers or run the MT940 and CAMT readers on fixture
 * files, then call the list function and compare its cells as text, counting rows and columns from
 * 1. The list functions take no database argument and find it through shared state, so filters and
 * globals must be set before the call. Where a test deletes the database file it does so last,
 * because nothing can be listed from it afterwards.
 */
#include "analyses/AnalysisTestSupport.h"
#include "readers/camt/CamtEventReader.h"
#include "readers/mt940/ReadMT940.h"
#include "store/Statements.h"

using namespace analysestest;

namespace {

// ------------------------------------------------------------------ balances per statement

class BalanceOverviewTest : public DataDbTest {
protected:
    // Stores one balance row. The amount goes in without a sign, and the side tells the overview
    // which sign to show. The currency is EUR unless a test passes another.
    void balance(const char* iban, const char* id, const char* tp, const char* dt, double amt, const char* side,
                 const char* ccy = "EUR") {
        insert("Balansen", {{"StmtIBAN", std::string(iban)},
                            {"StmtId", std::string(id)},
                            {"Tp", std::string(tp)},
                            {"Dt", std::string(dt)},
                            {"Amt", amt},
                            {"CdtDbtInd", std::string(side)},
                            {"Ccy", std::string(ccy)}});
    }
};

// Statement ids sort as text, so "10" comes before "9". Statement 9 holds both PRCD 1 and OPBD 2
// and shows 2.0, so OPBD wins; its CLAV and FWAV amounts of 99 and 98 must not replace the CLBD of
// 3. Amounts whose side is not CRDT come out negative, as in both amounts of statement 10.
TEST_F(BalanceOverviewTest, OneRowPerAccountAndStatementInTextOrder) {
    balance("NL02", "1", "OPBD", "2024-01-01", 10, "CRDT");
    balance("NL02", "1", "CLBD", "2024-01-31", 20, "CRDT");
    // Only the opening is in USD; the closing below takes the default EUR. The expected row says
    // USD, so the currency shown is that of the opening balance.
    balance("NL01", "10", "OPBD", "2024-02-01", 1500.25, "DBIT", "USD");
    balance("NL01", "10", "CLBD", "2024-02-29", 5, "");
    balance("NL01", "9", "PRCD", "2024-01-01", 1, "CRDT");
    balance("NL01", "9", "OPBD", "2024-01-02", 2, "CRDT");
    balance("NL01", "9", "CLAV", "2024-01-31", 99, "CRDT");
    balance("NL01", "9", "FWAV", "2024-01-31", 98, "CRDT");
    balance("NL01", "9", "CLBD", "2024-01-31", 3, "CRDT");
    auto t = Dunmere::DSSaldoOverzicht();
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"StmtIBAN", "StmtId", "Ccy", "OpeningDt", "OpeningAmt", "ClosingDt",
                                                   "ClosingAmt"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 1, 4, 3, 2, 3, 2}));
    ASSERT_EQ(t->rowcount, 3);
    EXPECT_EQ(row(*t, 1),
              (std::vector<std::string>{"NL01", "10", "USD", "2024-02-01", "-1500.25", "2024-02-29", "-5.0"}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"NL01", "9", "EUR", "2024-01-02", "2.0", "2024-01-31", "3.0"}));
    EXPECT_EQ(row(*t, 3), (std::vector<std::string>{"NL02", "1", "EUR", "2024-01-01", "10.0", "2024-01-31", "20.0"}));
}

// Both statements belong to one account and each has only half of a pair. Joining on the account
// alone would put the opening of A beside the closing of B; instead each gets its own row with the
// other half left blank.
TEST_F(BalanceOverviewTest, OpeningAndClosingOfDifferentStatementsNeverShareARow) {
    balance("NL01", "A", "OPBD", "2024-01-01", 10, "CRDT");
    balance("NL01", "B", "CLBD", "2024-02-28", 20, "CRDT");
    auto t = Dunmere::DSSaldoOverzicht();
    ASSERT_EQ(t->rowcount, 2);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"NL01", "A", "EUR", "2024-01-01", "10.0", "", ""}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"NL01", "B", "", "", "", "2024-02-28", "20.0"}));
}

// Daily statements of two accounts read from an MT940 file, then numbered per day: every account
// and value date is a statement of its own, its day number its identification, with the balances
// of that day. The same day of two years (2023-02-01 and 2024-02-01, both day 032) stays two rows.
TEST_F(BalanceOverviewTest, DayStatementsGiveOneRowPerAccountAndDay) {
    const auto statements = std::filesystem::path(KV_FIXTURES) / "day_statements" / "daily_two_accounts.sta";
    ASSERT_FALSE(ReadMT940(statements, dataPath(), false).failed());
    ASSERT_EQ(Dunmere::DSSaldoOverzicht()->rowcount, 4);  // as imported: one row per statement
    // Renumbering changes the identifications in the database itself, so the overview has to be
    // requested again afterwards. The same import then gives five rows instead of four.
    ASSERT_EQ(CAMTMT940::mUPDATE_StmtElctrncSeqNb(dataPath()), "");
    auto t = Dunmere::DSSaldoOverzicht();
    const std::vector<std::vector<std::string>> expected = {
        {"NL20INGB0001234567", "032", "EUR", "2023-02-01", "500.0", "2023-02-01", "475.0"},
        {"NL20INGB0001234567", "032", "EUR", "2024-02-01", "475.0", "2024-02-01", "550.0"},
        {"NL91ABNA0417164300", "032", "EUR", "2024-02-01", "1000.0", "2024-02-01", "1150.0"},
        {"NL91ABNA0417164300", "033", "EUR", "2024-02-02", "1150.0", "2024-02-02", "1100.0"},
        {"NL91ABNA0417164300", "036", "EUR", "2024-02-05", "1100.0", "2024-02-05", "1120.0"},
    };
    // Stops the test on a wrong count, so that the loop below does not ask for rows the table does
    // not have.
    ASSERT_EQ(t->rowcount, static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(row(*t, static_cast<int>(i) + 1), expected[i]) << i;
}

// When one identification holds several closings, each closing leads a row and takes the opening
// that belongs to it, here the PRCD of the same date because there is no OPBD. Rows follow the
// closing date, not the order of insertion. The opening of 2022 has no closing and comes after the
// others, although its date is the earliest.
TEST_F(BalanceOverviewTest, SeveralClosingBalancesOfOneStatementIdEachGetTheirOwnRow) {
    balance("NL01", "032", "PRCD", "2024-02-01", 30, "CRDT");
    balance("NL01", "032", "CLBD", "2024-02-01", 40, "CRDT");
    balance("NL01", "032", "PRCD", "2023-02-01", 10, "CRDT");
    balance("NL01", "032", "CLBD", "2023-02-01", 20, "DBIT");
    balance("NL01", "032", "OPBD", "2022-02-01", 5, "CRDT");  // no closing of its own
    auto t = Dunmere::DSSaldoOverzicht();
    ASSERT_EQ(t->rowcount, 3);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"NL01", "032", "EUR", "2023-02-01", "10.0", "2023-02-01", "-20.0"}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"NL01", "032", "EUR", "2024-02-01", "30.0", "2024-02-01", "40.0"}));
    EXPECT_EQ(row(*t, 3), (std::vector<std::string>{"NL01", "032", "EUR", "2022-02-01", "5.0", "", ""}));
}

// A statement that gives its opening balance twice, as PRCD and as OPBD of the same date (as the
// CAMT.053 export writes it), shows the OPBD, also when its identification holds several closings.
TEST_F(BalanceOverviewTest, AnOpeningGivenAsPrcdAndOpbdIsOneOpeningAlsoForSeveralClosings) {
    // The amounts 7, 8 and 9 differ so that the result shows which balance was picked: 8.0 means
    // OPBD, 7.0 would mean PRCD.
    for (const char* year : {"2023", "2024"}) {
        const std::string day = std::string(year) + "-02-01";
        balance("NL01", "032", "PRCD", day.c_str(), 7, "CRDT");
        balance("NL01", "032", "OPBD", day.c_str(), 8, "CRDT");
        balance("NL01", "032", "CLBD", day.c_str(), 9, "CRDT");
    }
    auto t = Dunmere::DSSaldoOverzicht();
    ASSERT_EQ(t->rowcount, 2);
    EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"NL01", "032", "EUR", "2023-02-01", "8.0", "2023-02-01", "9.0"}));
    EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"NL01", "032", "EUR", "2024-02-01", "8.0", "2024-02-01", "9.0"}));
}

// A CAMT statement whose pages each give their own opening and closing balance: page 2 opens on the
// day page 1 closes, with page 1's closing amount. Each page's opening stands beside its own closing,
// whether the pages come in one file or in two.
TEST_F(BalanceOverviewTest, PagesOfOneStatementEachShowTheirOwnOpeningAndClosing) {
    const std::vector<std::vector<const char*>> cases = {{"both_own_balances.xml"},
                                                         {"p1_own_balances.xml", "p2_own_balances.xml"}};
    for (const auto& files : cases) {
        // The second case stores the same two pages again, so the balances of the first must go or
        // they would be counted with them.
        exec("DELETE FROM Balansen");
        for (const char* file : files)
            camtreader::readCamtFile(std::filesystem::path(KV_FIXTURES) / "camt_pages" / file, dataPath(),
                                     camtreader::kPieceSize);
        auto t = Dunmere::DSSaldoOverzicht();
        ASSERT_EQ(t->rowcount, 2) << files.front();
        // Both closings are dated 2024-11-04, as is the opening of page 2. Matching on equal dates
        // alone would give page 1 the opening of page 2 (1011.2) instead of its own 1250.0 of the
        // day before.
        EXPECT_EQ(row(*t, 1), (std::vector<std::string>{"DE89370400440532013000", "2024-11-04-0042", "", "2024-11-03",
                                                        "1250.0", "2024-11-04", "1011.2"}))
            << files.front();
        EXPECT_EQ(row(*t, 2), (std::vector<std::string>{"DE89370400440532013000", "2024-11-04-0042", "", "2024-11-04",
                                                        "1011.2", "2024-11-04", "1335.95"}))
            << files.front();
    }
}

// A bank that dates its balances with a date and time (two daily CAMT statements, an interim and an
// available balance beside them): each statement shows the days of its opening and closing.
TEST_F(BalanceOverviewTest, BalancesDatedWithATimeShowTheirDays) {
    camtreader::readCamtFile(std::filesystem::path(KV_FIXTURES) / "camt" / "camt053_v08_balance_datetimes.xml",
                             dataPath(), camtreader::kPieceSize);
    // The expected dates hold the day only. The interim and available balances in the file must
    // neither add rows nor replace an opening or closing, so two rows remain, the second opening
    // with the 2944.75 on which the first closed.
    auto t = Dunmere::DSSaldoOverzicht();
    const std::vector<std::vector<std::string>> expected = {
        {"DE89370400440532013000", "DE89370400440532013000-2024-04-02", "", "2024-04-02", "1250.0", "2024-04-02",
         "2944.75"},
        {"DE89370400440532013000", "DE89370400440532013000-2024-04-03", "", "2024-04-03", "2944.75", "2024-04-03",
         "1780.25"},
    };
    ASSERT_EQ(t->rowcount, static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(row(*t, static_cast<int>(i) + 1), expected[i]) << i;
}

// An empty table still gives the seven columns, whereas a missing database gives a table without
// columns. Callers can tell the two apart by colcount.
TEST_F(BalanceOverviewTest, EmptyTableAndMissingDatabase) {
    auto t = Dunmere::DSSaldoOverzicht();
    EXPECT_EQ(t->colcount, 7);
    EXPECT_EQ(t->rowcount, 0);
    std::filesystem::remove(dataPath());
    EXPECT_EQ(Dunmere::DSSaldoOverzicht()->colcount, 0);
}

// ------------------------------------------------------------------ invalid IBANs

class InvalidIbanTest : public DataDbTest {};

TEST_F(InvalidIbanTest, EachDistinctFailingValueOnceAsStored) {
    for (int i = 0; i < 5; ++i) entry(1, "CRDT", "2024-01-01", "NL91ABNA0417164300");  // valid
    // Differs from the valid number in its last digit only. In the mod 97 check that digit weighs
    // 1000000, which leaves 27, so the remainder becomes 28 instead of the required 1. It is
    // stored twice and expected once.
    entry(1, "CRDT", "2024-01-01", "NL91ABNA0417164301");
    entry(1, "CRDT", "2024-01-02", "NL91ABNA0417164301");
    entry(1, "CRDT", "2024-01-01", "NL91 ABNA 0417 1643 00");  // blanks are not removed
    entry(1, "CRDT", "2024-01-01", "");
    // No PartyIBAN is given here. The expected column still has a line for this row, not merged
    // with the entry above it.
    tx({{"Amt", 1.0}, {"CdtDbtInd", std::string("CRDT")}, {"BookgDt", std::string("2024-01-01")}});
    // Cleared first, so that the value checked at the end can only come from the call below.
    DECLenFUNCT::sExtraInfo.clear();
    auto t = Dunmere::DSongeldigeIBAN();
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"PartyIBAN"}));
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"", "", "NL91 ABNA 0417 1643 00", "NL91ABNA0417164301"}));
    EXPECT_EQ(DECLenFUNCT::sExtraInfo, "T360");
}

TEST_F(InvalidIbanTest, MainFilterAndMissingDatabase) {
    entry(1, "CRDT", "2024-01-01", "BAD1", "x", "NL01");
    entry(1, "CRDT", "2024-01-01", "BAD2", "x", "NL07");
    // Keeps the transactions of statement account NL01, so BAD2, which is booked under NL07, drops
    // out although it fails the check as well.
    setMainFilter("StmtIBAN IN ('NL01')", "");
    EXPECT_EQ(column(*Dunmere::DSongeldigeIBAN(), 1), (std::vector<std::string>{"BAD1"}));
    std::filesystem::remove(dataPath());
    // Cleared again because the call above ran before the file was removed. The marker is set even
    // when there is no database to read.
    DECLenFUNCT::sExtraInfo.clear();
    EXPECT_EQ(Dunmere::DSongeldigeIBAN()->colcount, 0);
    EXPECT_EQ(DECLenFUNCT::sExtraInfo, "T360");
}

// ------------------------------------------------------------------ round amounts

class RoundAmountsTest : public DataDbTest {};

// The test for a multiple works on whole cents: 16999.999 rounds to 1700000 cents, a multiple of
// 100000, and is listed, while 17000.01 gives 1700001 and is not. The amount shown is the stored
// one, not the rounded one. Zero is a multiple of everything but is left out.
TEST_F(RoundAmountsTest, MultiplesOfTheUnitInRoundedCents) {
    struct Case {
        double amount;
        const char* side;
        bool listed;
        const char* shown;
    } cases[] = {
        {1000.0, "CRDT", true, "1000"}, {25000.0, "DBIT", true, "-25000"},
        {1000.5, "CRDT", false, ""},    {999.99, "DBIT", false, ""},
        {500.0, "CRDT", false, ""},     {0.0, "CRDT", false, ""},
        {17000.01, "CRDT", false, ""},  {16999.999, "CRDT", true, "16999.999"},
        {2000.0, "", true, "-2000"},
    };
    // Booked under NL07, which the filter set below excludes. If the list applied that filter,
    // these rows would be missing.
    for (const auto& c : cases) entry(c.amount, c.side, "2024-01-01", "NL02", "x", "NL07");
    // The entry amount is 3, no multiple of 1000, but its detail amount is 3000. The row is listed
    // with 3000, so the detail amount is the one tested and shown.
    tx({{"Amt", 3.0}, {"AmtDtlsAmt", 3000.0}, {"Details", std::string("true")}, {"CdtDbtInd", std::string("CRDT")}});
    setMainFilter("StmtIBAN IN ('NL01')", "");  // not applied to this list

    auto t = Dunmere::DSrondeBedragen(1000);
    EXPECT_EQ(heads(*t), (std::vector<std::string>{"StmtIBAN", "BookgDt", "ValDt", "Ustrd", "Amount", "PartyNm",
                                                   "PartyIBAN", "AddtlNtryInf"}));
    EXPECT_EQ(types(*t), (std::vector<std::int64_t>{1, 3, 3, 1, 2, 1, 1, 1}));
    EXPECT_TRUE(t->bRowtag);
    std::vector<std::string> expectedTags, expectedAmounts;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].listed) {
            // The row tag is the number of the transaction in order of insertion, counted from 1.
            // Cases 1, 2, 8 and 9 are listed.
            expectedTags.push_back(std::to_string(i + 1));
            expectedAmounts.push_back(cases[i].shown);
        }
    // The detail transaction was inserted after the nine cases, which makes it number 10.
    expectedTags.push_back("10");
    expectedAmounts.push_back("3000");
    EXPECT_EQ(t->sRowtag, expectedTags);
    // Column 5 is Amount. Whole amounts appear here without decimals, unlike the 20.0 of the
    // balance overview.
    EXPECT_EQ(column(*t, 5), expectedAmounts);
}

// Unlike the other two lists, this one keeps its columns when the database is missing. Only
// bRowtag tells that case from an empty data set.
TEST_F(RoundAmountsTest, EmptyDataSetKeepsHeadsAndRowTags) {
    auto t = Dunmere::DSrondeBedragen(1000);
    EXPECT_EQ(t->colcount, 8);
    EXPECT_EQ(t->rowcount, 0);
    EXPECT_TRUE(t->bRowtag);
    std::filesystem::remove(dataPath());
    auto none = Dunmere::DSrondeBedragen(1000);
    EXPECT_EQ(none->colcount, 8);
    EXPECT_FALSE(none->bRowtag);
}

}  // namespace
