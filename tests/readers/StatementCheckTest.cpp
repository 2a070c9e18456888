// The statement check that every reader runs: what was stored of a statement against the totals the
// statement carries, one warning per difference with the figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Language.h"
#include "readers/StatementCheck.h"

namespace {

using stmtcheck::Side;
using stmtcheck::StatementCheck;
using texttool::ExactAmount;

ExactAmount amt(const char* text) { return texttool::readAmount(text)->exact; }

// Credit 105.00, debits 0.10 and 0.20: net 104.70.
void threeEntries(StatementCheck& c) {
    c.stored(Side::Credit, amt("105.00"));
    c.stored(Side::Debit, amt("0.10"));
    c.stored(Side::Debit, amt("0.20"));
}

TEST(StatementCheck, BalancesCountsAndSums) {
    struct Case {
        const char* name;
        void (*feed)(StatementCheck&);
        std::vector<std::vector<std::string>> mustHold;  // one entry per expected warning: parts of its text
    };
    const std::vector<Case> cases = {
        {"adds up",
         [](StatementCheck& c) {
             c.opening(amt("1000.00"));
             threeEntries(c);
             c.closing(amt("1104.70"));
             c.expectCount(Side::Credit, 1);
             c.expectSum(Side::Credit, amt("105.00"));
             c.expectCount(Side::Debit, 2);
             c.expectSum(Side::Debit, amt("0.30"));
             c.expectEntryCount(3);
             c.expectNetSum(amt("104.70"));
         },
         {}},
        {"closing differs by a cent",
         [](StatementCheck& c) {
             c.opening(amt("1000.00"));
             threeEntries(c);
             c.closing(amt("1104.71"));
         },
         {{"1104.71,", "1104.70,", "-0.01"}}},
        {"a debit balance",
         [](StatementCheck& c) {
             c.opening(amt("-200.00"));
             threeEntries(c);
             c.closing(amt("-95.30"));
         },
         {}},
        {"count differs",
         [](StatementCheck& c) {
             threeEntries(c);
             c.expectCount(Side::Debit, 3);
             c.expectSum(Side::Debit, amt("0.30"));
         },
         {{" 3,", " 2,", " -1."}}},
        {"sum of credits differs",
         [](StatementCheck& c) {
             threeEntries(c);
             c.expectSum(Side::Credit, amt("-106.00"));  // a magnitude, whatever its sign
         },
         {{"106.00", "105.00", "-1.00"}}},
        {"totals missing: nothing to compare",
         [](StatementCheck& c) {
             threeEntries(c);
             c.opening(amt("1.00"));
         },
         {}},
        {"an entry without amount counts but adds nothing",
         [](StatementCheck& c) {
             c.stored(Side::Credit, std::nullopt);
             c.expectEntryCount(1);
             c.expectEntrySum(amt("5.00"));
         },
         {{"5.00", "0.00", "-5.00"}}},
        {"two differences, two warnings",
         [](StatementCheck& c) {
             threeEntries(c);
             c.expectEntryCount(4);
             c.expectRecords(10, 9);
         },
         {{" 4,", " 3,", " -1."}, {" 10,", " 9,", " -1."}}},
        {"batches: one that adds up, one short of a transaction and a cent, one with a total only",
         [](StatementCheck& c) {
             c.batch("PMT-1", 3, 3, amt("300.00"), amt("300.00"));
             c.batch("PMT-2", 3, 2, amt("300.00"), amt("299.99"));
             c.batch("PMT-3", std::nullopt, 0, amt("10.00"), amt("12.00"));
             c.batch("PMT-4", std::nullopt, 0, std::nullopt, amt("12.00"));
         },
         {{"batch PMT-2", " 3,", " 2,", " -1."},
          {"batch PMT-2", "300.00,", "299.99,", "-0.01"},
          {"batch PMT-3", "10.00,", "12.00,", "+2.00"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StatementCheck check;
        check.begin("afschrift.sta", "NL91ABNA0417164300", "00042");
        k.feed(check);
        const std::vector<std::string> warnings = check.finish();
        ASSERT_EQ(warnings.size(), k.mustHold.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            for (const std::string& part : k.mustHold[i])
                EXPECT_NE(warnings[i].find(part), std::string::npos) << part << " in " << warnings[i];
            EXPECT_NE(warnings[i].find("afschrift.sta"), std::string::npos);
            EXPECT_NE(warnings[i].find("NL91ABNA0417164300"), std::string::npos);
            EXPECT_NE(warnings[i].find("00042"), std::string::npos);
        }
        // finish() ends the statement: nothing is carried into the next one.
        EXPECT_TRUE(check.finish().empty());
    }
}

TEST(StatementCheck, TheWarningNamesEveryFigureInTheWording) {
    const std::string w = stmtcheck::differenceText("f.xml", "BE68539007547034", "7", stmtcheck::Figure::ClosingBalance,
                                                    "10.00", "9.99", "-0.01");
    for (const char* part : {"f.xml", "BE68539007547034", "7", "10.00", "9.99", "-0.01"})
        EXPECT_NE(w.find(part), std::string::npos) << w;
    EXPECT_EQ(w.find('%'), std::string::npos) << w;
}

}  // namespace
