// The main filter made from the window's choice: the filter string, the date option, the label,
// and what the analyses then read of it through sGetFilter.

#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/MainFilterChoice.h"
#include "core/Utilities.h"

namespace {

using DECLenFUNCT::MainFilterChoice;

// Puts account ticks and a date range through confirmMainFilter, then checks the label it returns,
// the globals it sets and the clauses sGetFilter builds from them. Those globals are shared by the
// whole process, so each test resets them before it confirms a choice and again when it is done.
// An account entry is a tick, '1' or '0', then a bar and the account itself; the three here are
// all ticked, which filters no more than ticking none.
const std::vector<std::string> kThree = {"1|NL01BANK0000000001", "1|NL02BANK0000000002", "1|NL03BANK0000000003"};

// Swaps the first character of each entry for its flag: "010" leaves only the second account
// ticked. The flags need at least one character per account, since they are indexed without a
// check.
std::vector<std::string> ticks(const std::vector<std::string>& accounts, const std::string& flags) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < accounts.size(); ++i) out.push_back(std::string(1, flags[i]) + accounts[i].substr(1));
    return out;
}

// Each case gives one choice and the four texts it must lead to. The bar in the main filter
// separates the account part from the date part and stays when either is empty, so no filter at
// all is "|".
TEST(MainFilterChoice, TheFourFormsTheirLabelsAndWhatTheAnalysesRead) {
    const std::string dates = "(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')";
    const struct {
        const char* what;
        std::vector<std::string> accounts;
        bool dateFilter;
        std::string start, end;
        std::string mainFilter, label, where, andDates;
    } cases[] = {
        {"nothing ticked", ticks(kThree, "000"), false, "", "", "|", "", "", ""},
        {"everything ticked", kThree, false, "", "", "|", "", "", ""},
        {"no accounts at all", {}, false, "", "", "|", "", "", ""},
        {"one of three", ticks(kThree, "010"), false, "", "", "StmtIBAN IN ('NL02BANK0000000002')|",
         "Filter op : IBAN(s): StmtIBAN IN ('NL02BANK0000000002')|", " WHERE StmtIBAN IN ('NL02BANK0000000002')", ""},
        {"two of three in list order", ticks(kThree, "101"), false, "", "",
         "StmtIBAN IN ('NL01BANK0000000001','NL03BANK0000000003')|",
         "Filter op : IBAN(s): StmtIBAN IN ('NL01BANK0000000001','NL03BANK0000000003')|",
         " WHERE StmtIBAN IN ('NL01BANK0000000001','NL03BANK0000000003')", ""},
        {"dates only", kThree, true, "2024-01-01", "2024-03-31", "|" + dates,
         "Filter op : DatumFilter : 2024-01-01' tussen '2024-03-31'", " WHERE " + dates, " AND " + dates},
        {"swapped dates", ticks(kThree, "000"), true, "2024-03-31", "2024-01-01", "|" + dates,
         "Filter op : DatumFilter : 2024-01-01' tussen '2024-03-31'", " WHERE " + dates, " AND " + dates},
        {"one day", kThree, true, "2024-02-29", "2024-02-29", "|(BookgDt BETWEEN '2024-02-29' AND '2024-02-29')",
         "Filter op : DatumFilter : 2024-02-29' tussen '2024-02-29'",
         " WHERE (BookgDt BETWEEN '2024-02-29' AND '2024-02-29')",
         " AND (BookgDt BETWEEN '2024-02-29' AND '2024-02-29')"},
        {"accounts and dates", ticks(kThree, "100"), true, "2024-01-01", "2024-03-31",
         "StmtIBAN IN ('NL01BANK0000000001')|" + dates,
         "Filter op : IBAN(s): StmtIBAN IN ('NL01BANK0000000001')| DatumFilter : 2024-01-01' tussen '2024-03-31'",
         " WHERE StmtIBAN IN ('NL01BANK0000000001') AND " + dates, " AND " + dates},
        {"blanks around an account",
         {"1| NL01BANK0000000001 ", "0|NL02"},
         false,
         "",
         "",
         "StmtIBAN IN ('NL01BANK0000000001')|",
         "Filter op : IBAN(s): StmtIBAN IN ('NL01BANK0000000001')|",
         " WHERE StmtIBAN IN ('NL01BANK0000000001')",
         ""},
        {"a quote in an account",
         {"1|O'Brien Spaar", "0|NL02"},
         false,
         "",
         "",
         "StmtIBAN IN ('O''Brien Spaar')|",
         "Filter op : IBAN(s): StmtIBAN IN ('O''Brien Spaar')|",
         " WHERE StmtIBAN IN ('O''Brien Spaar')",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainFilterChoice choice{c.accounts, c.dateFilter, c.start, c.end};
        // Without this reset a case could pass on what the previous one left in the globals.
        DECLenFUNCT::resetToInitial();
        // This period occurs in none of the cases, so below it shows whether confirming replaced
        // the dates or left them alone.
        DECLenFUNCT::sStartDATE = "2023-01-01";
        DECLenFUNCT::sEndDATE = "2023-12-31";
        const std::string label = DECLenFUNCT::confirmMainFilter(choice);
        EXPECT_EQ(DECLenFUNCT::sMainFilter, c.mainFilter);
        EXPECT_EQ(label, c.label);
        // Form 1 is a whole WHERE clause with accounts and dates; form 3 holds just the dates, led
        // by AND, and is empty for a choice of accounts alone.
        EXPECT_EQ(DECLenFUNCT::sGetFilter(1), c.where);
        EXPECT_EQ(DECLenFUNCT::sGetFilter(3), c.andDates);
        if (c.dateFilter) {
            // The earlier date comes first everywhere.
            const std::string earlier = std::min(c.start, c.end), later = std::max(c.start, c.end);
            // Comparing the dates as text is enough, because year-month-day with fixed widths
            // sorts by time. The "swapped dates" case relies on it.
            EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "true|" + earlier + "|" + later);
            EXPECT_EQ(DECLenFUNCT::sStartDATE, earlier);
            EXPECT_EQ(DECLenFUNCT::sEndDATE, later);
        } else {
            EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "false||");
            EXPECT_EQ(DECLenFUNCT::sStartDATE, "2023-01-01");  // the period keeps its value
            EXPECT_EQ(DECLenFUNCT::sEndDATE, "2023-12-31");
        }
    }
    DECLenFUNCT::resetToInitial();
}

// The quote inside the account is doubled, so the SQL after it stays part of the literal. Form 2
// is no SQL and gives the account back with its single quote.
TEST(MainFilterChoice, AnAccountThatLooksLikeSqlStaysOneQuotedValue) {
    DECLenFUNCT::resetToInitial();
    MainFilterChoice choice{{"1|x') OR 1=1 --", "0|NL02"}, false, "", ""};
    DECLenFUNCT::confirmMainFilter(choice);
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1), " WHERE StmtIBAN IN ('x'') OR 1=1 --')");
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), "x') OR 1=1 --");
    DECLenFUNCT::resetToInitial();
}

TEST(MainFilterChoice, TheRunningBalanceChartGetsTheChosenAccounts) {
    DECLenFUNCT::resetToInitial();
    DECLenFUNCT::confirmMainFilter({ticks(kThree, "101"), true, "2024-01-01", "2024-03-31"});
    // The ticked accounts come in list order with " | " between them, and the chosen dates do not
    // show up here.
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), "NL01BANK0000000001 | NL03BANK0000000003");
    DECLenFUNCT::resetToInitial();
}

}  // namespace
