/*
 * Checks how the text in sMainFilter is turned into SQL clauses, how bytes are stripped from text
 * and how long a wait lasts. The filter text holds an account condition and a booking date
 * condition with a "|" between them, and sGetFilter reads it afresh from the global on each call.
 * The fixture therefore resets the globals around each test and points fappDATA at a small
 * database of its own. One test also runs a produced clause against real rows.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CoreTestSupport.h"
#include "core/Globals.h"
#include "core/Utilities.h"

using coretest::TempDir;

namespace {

// The outer parentheses belong to the accepted form; a date condition with more text after them is
// dropped whole.
const std::string kDates = "(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')";

// The expected mode 3 text stands before that of mode 2, so fill the initialisers in that order.
struct FilterCase {
    std::string mainFilter;
    std::string mode1;
    std::string mode3;
    std::string mode2;
};

// The data set's fact IBAN, as the import writes it.
class MainFilter : public ::testing::Test {
protected:
    // The reset comes first so that the directory assigned after it stands.
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::fappDATA = dir.path();
        coretest::makeDb(dir / "data.sqlite",
                         {"CREATE TABLE Generiek (veld TEXT, info TEXT)",
                          "INSERT INTO Generiek VALUES ('IBAN', 'NL91ABNA0417164300 | NL20INGB0001234567')"});
    }
    void TearDown() override { DECLenFUNCT::resetToInitial(); }
    TempDir dir;
};

}  // namespace

TEST_F(MainFilter, GivesTheClausesOfEachMode) {
    const std::string fact = "NL91ABNA0417164300 | NL20INGB0001234567";
    const std::string one = "StmtIBAN IN ('NL91ABNA0417164300')";
    const std::string two = "StmtIBAN IN ('NL91ABNA0417164300','NL20INGB0001234567')";
    // Without an account condition mode 2 falls back to the stored fact, as in the first, second
    // and fourth case. Mode 3 carries the dates alone and starts with AND, so it can be appended
    // to a query that already has a WHERE.
    const std::vector<FilterCase> cases = {
        {"", "", "", fact},
        {"|", "", "", fact},
        {one + "|", " WHERE " + one, "", "NL91ABNA0417164300"},
        {"|" + kDates, " WHERE " + kDates, " AND " + kDates, fact},
        {two + "|" + kDates, " WHERE " + two + " AND " + kDates, " AND " + kDates,
         "NL91ABNA0417164300 | NL20INGB0001234567"},
    };
    for (const auto& c : cases) {
        DECLenFUNCT::sMainFilter = c.mainFilter;
        EXPECT_EQ(DECLenFUNCT::sGetFilter(1), c.mode1) << c.mainFilter;
        EXPECT_EQ(DECLenFUNCT::sGetFilter(3), c.mode3) << c.mainFilter;
        EXPECT_EQ(DECLenFUNCT::sGetFilter(2), c.mode2) << c.mainFilter;
        EXPECT_EQ(DECLenFUNCT::sGetFilter(0), "") << c.mainFilter;
        EXPECT_EQ(DECLenFUNCT::sGetFilter(4), "") << c.mainFilter;
    }
}

TEST_F(MainFilter, AnAccountWithAQuoteCannotChangeTheQuery) {
    const std::vector<std::string> accounts = {"O'Brien Holding", "NL91ABNA0417164300"};
    const std::string condition = DECLenFUNCT::accountCondition(accounts);
    EXPECT_EQ(condition, "StmtIBAN IN ('O''Brien Holding','NL91ABNA0417164300')");
    DECLenFUNCT::sMainFilter = condition + "|" + kDates;
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1), " WHERE " + condition + " AND " + kDates);
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), "O'Brien Holding | NL91ABNA0417164300");

    // An account condition written with the quote left raw is still read as its accounts and
    // comes out with the quote doubled.
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('x'') OR 1=1 --','NL20INGB0001234567')|";
    const std::string mode1 = DECLenFUNCT::sGetFilter(1);
    // The doubled quote is part of the first account, so the text after it stays inside the
    // literal and the condition comes out unchanged.
    EXPECT_EQ(mode1, " WHERE StmtIBAN IN ('x'') OR 1=1 --','NL20INGB0001234567')");

    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('d'Arc','NL20INGB0001234567')|";
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1), " WHERE StmtIBAN IN ('d''Arc','NL20INGB0001234567')");
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), "d'Arc | NL20INGB0001234567");

    // The clauses run against a real Transactions table.
    Db db((dir / "data.sqlite").string());
    db.exec("CREATE TABLE Transactions (StmtIBAN TEXT, BookgDt TEXT)");
    db.exec(
        "INSERT INTO Transactions VALUES ('O''Brien Holding', '2024-02-01'), ('X', '2024-02-01'), "
        "('NL91ABNA0417164300', '2023-12-31')");
    DECLenFUNCT::sMainFilter = condition + "|" + kDates;
    // Of the three rows, X fails on the account and NL91ABNA0417164300 on its 2023 date, which
    // leaves O'Brien Holding.
    Statement st = db.prepare("SELECT count(*) FROM Transactions" + DECLenFUNCT::sGetFilter(1));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getInt64(0), 1);
}

TEST_F(MainFilter, ModeTwoWithoutADataSetIsEmpty) {
    DECLenFUNCT::fappDATA = dir / "nothing-here";
    DECLenFUNCT::sMainFilter = "";
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), "");
}

TEST_F(MainFilter, ConditionsOfAnotherFormAreNotSpliced) {
    // The start is a valid date condition, but the OR behind it makes the whole part drop out.
    // With no account part either, mode 1 is empty and not a bare WHERE.
    DECLenFUNCT::sMainFilter = "|(BookgDt BETWEEN '2024-01-01' AND '2024-03-31') OR (1=1)";
    EXPECT_EQ(DECLenFUNCT::sGetFilter(3), "");
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1), "");
    // The two parts are judged separately: the bad account part goes, the dates stay, and mode 2
    // uses the fact.
    DECLenFUNCT::sMainFilter = "1=1; DROP TABLE Transactions|" + kDates;
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1), " WHERE " + kDates);
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), "NL91ABNA0417164300 | NL20INGB0001234567");
}

TEST(CleanUFT8, KeepsPlainAsciiTabsAndLineEnds) {
    // Bytes from 0x80 up disappear one by one, so both bytes of \xC3\xA9 go. Below 0x20 tab, CR
    // and LF stay, and 0x7F stays too. The explicit length 9 is needed because that text begins
    // with a NUL byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Caf\xC3\xA9 12\xE2\x82\xAC\t", "Caf 12\t"},
        {std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08", 9), ""},
        {"", ""},
        {"a\r\nb\x7F\x1F", "a\r\nb\x7F"},
        {"Stra\xC3\x9F"
         "e \xF0\x9F\x98\x80!",
         "Strae !"},
        {"Latin-1 \xE9t\xE9", "Latin-1 t"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DECLenFUNCT::sCleanUFT8(in), out);
}

TEST(Wacht, WaitsAtLeastTheGivenTime) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    CAMTMT940::Wacht(120);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(120));
    // Zero and a negative time must both return at once; the two calls share one limit of 100 ms.
    start = clock::now();
    CAMTMT940::Wacht(0);
    CAMTMT940::Wacht(-5);
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(100));
}
