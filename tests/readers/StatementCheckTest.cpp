// The statement check that every reader runs: what was stored of a statement against the totals the
// statement carries, one warning per difference with the figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Language.h"
#include "readers/shared/StatementCheck.h"

namespace {

using stmtcheck::Side;
using stmtcheck::StatementCheck;
using texttool::ExactAmount;

// The result of readAmount is dereferenced without a check, so text must be an amount it can read.
// That is why balance() below skips the call for an empty text.
ExactAmount amt(const char* text) { return texttool::readAmount(text)->exact; }

// Credit 105.00, debits 0.10 and 0.20: net 104.70.
void threeEntries(StatementCheck& c) {
    c.stored(Side::Credit, amt("105.00"));
    c.stored(Side::Debit, amt("0.10"));
    c.stored(Side::Debit, amt("0.20"));
}

// Each case feeds its own check and then compares the outcome of finish() with mustHold: as many
// warnings as entries, in the same order, with the parts of one entry found in one warning.
TEST(StatementCheck, BalancesCountsAndSums) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything: all
        // they work on comes in through the parameter.
        void (*feed)(StatementCheck&);
        // The parts of one warning are looked up separately, so their order within the text is not
        // tested. An empty outer list means that the case must give no warning at all.
        std::vector<std::vector<std::string>> mustHold;  // one entry per expected warning: parts of its text
    };
    const std::vector<Case> cases = {
        {"adds up",
         [](StatementCheck& c) {
             c.opening(amt("1000.00"));
             threeEntries(c);
             // Opening plus credits minus debits: 1000.00 + 105.00 - 0.10 - 0.20 = 1104.70.
             c.closing(amt("1104.70"));
             c.expectCount(Side::Credit, 1);
             c.expectSum(Side::Credit, amt("105.00"));
             c.expectCount(Side::Debit, 2);
             // 0.10 and 0.20 must add up to exactly 0.30. In binary floating point they would not,
             // and this correct total would then be reported as a difference.
             c.expectSum(Side::Debit, amt("0.30"));
             c.expectEntryCount(3);
             // The net sum is signed, credits minus debits: 105.00 - 0.30 = 104.70. The sums per
             // side above are magnitudes.
             c.expectNetSum(amt("104.70"));
         },
         {}},
        {"closing differs by a cent",
         [](StatementCheck& c) {
             c.opening(amt("1000.00"));
             threeEntries(c);
             // A difference is what was stored minus what the statement says: 1104.70 - 1104.71 =
             // -0.01. The warning writes figures with a point for thousands and a comma for
             // decimals, and the comma that ends the expected parts makes sure the figure stops
             // there.
             c.closing(amt("1104.71"));
         },
         {{"1.104,71,", "1.104,70,", "-0,01"}}},
        {"a debit balance",
         [](StatementCheck& c) {
             // A debit balance is a negative amount: -200.00 + 104.70 = -95.30, so the closing
             // below agrees.
             c.opening(amt("-200.00"));
             threeEntries(c);
             c.closing(amt("-95.30"));
         },
         {}},
        {"count differs",
         [](StatementCheck& c) {
             threeEntries(c);
             // Two debits were stored where three are announced, so the difference is 2 - 3 = -1.
             // The debit sum on the next line is right, which shows that count and sum are judged
             // apart.
             c.expectCount(Side::Debit, 3);
             c.expectSum(Side::Debit, amt("0.30"));
         },
         {{" 3,", " 2,", " -1."}}},
        {"sum of credits differs",
         [](StatementCheck& c) {
             threeEntries(c);
             // The sign is dropped before comparing: 105.00 - 106.00 = -1.00. If the sign were
             // kept, the difference would be 211.00.
             c.expectSum(Side::Credit, amt("-106.00"));  // a magnitude, whatever its sign
         },
         {{"106,00", "105,00", "-1,00"}}},
        {"totals missing: nothing to compare",
         [](StatementCheck& c) {
             threeEntries(c);
             // An opening without a closing leaves the balance unchecked, and the three entries
             // have no announced count or sum to be held against.
             c.opening(amt("1.00"));
         },
         {}},
        {"an entry without amount counts but adds nothing",
         [](StatementCheck& c) {
             // The entry makes the count 1, as announced, so that line stays silent. It adds
             // nothing to the sum, which remains 0.00 and differs from 5.00 by -5.00.
             c.stored(Side::Credit, std::nullopt);
             c.expectEntryCount(1);
             c.expectEntrySum(amt("5.00"));
         },
         {{"5,00", "0,00", "-5,00"}}},
        {"two differences, two warnings",
         [](StatementCheck& c) {
             threeEntries(c);
             c.expectEntryCount(4);
             // The announced number comes first and the number found second: 9 - 10 = -1. The
             // entry count, 3 stored against 4 announced, gives its own warning ahead of this one.
             c.expectRecords(10, 9);
         },
         {{" 4,", " 3,", " -1."}, {" 10,", " 9,", " -1."}}},
        {"batches: one that adds up, one short of a transaction and a cent, one with a total only",
         [](StatementCheck& c) {
             // The arguments are the batch's name, the announced and the stored count, then the
             // announced and the stored total. Both pairs agree here, so PMT-1 gives no warning.
             c.batch("PMT-1", 3, 3, amt("300.00"), amt("300.00"));
             // Both pairs differ, which gives two warnings for one batch, count first: 2 - 3 = -1
             // and 299.99 - 300.00 = -0.01.
             c.batch("PMT-2", 3, 2, amt("300.00"), amt("299.99"));
             // Without an announced count the stored 0 is not judged. The total still is: 12.00 -
             // 10.00 = +2.00, with the plus sign written out.
             c.batch("PMT-3", std::nullopt, 0, amt("10.00"), amt("12.00"));
             // Nothing is announced for this batch, so the stored 12.00 has no counterpart and no
             // warning follows.
             c.batch("PMT-4", std::nullopt, 0, std::nullopt, amt("12.00"));
         },
         {{"batch PMT-2", " 3,", " 2,", " -1."},
          {"batch PMT-2", "300,00,", "299,99,", "-0,01"},
          {"batch PMT-3", "10,00,", "12,00,", "+2,00"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new check per case keeps the figures of one case out of the next.
        StatementCheck check;
        check.begin("afschrift.sta", "NL91ABNA0417164300", "00042");
        k.feed(check);
        const std::vector<std::string> warnings = check.finish();
        // The loop below indexes mustHold by the number of warnings, so a difference in size must
        // stop here. ASSERT leaves the whole test function, which means the cases after a failing
        // one are not run.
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

// Builds a balance as a reader would hand it over. Fields not set here, such as date, account,
// statement, hasSide and page, keep their defaults until a case changes them.
stmtcheck::Balance balance(stmtcheck::BalanceKind kind, const char* label, const char* amount, const char* ccy = "EUR") {
    stmtcheck::Balance b;
    b.kind = kind;
    b.label = label;
    // The text as it stood in the file is kept beside the amount, because a warning about a
    // balance without a valid currency or side quotes this text.
    b.written = amount;
    if (*amount) b.amount = amt(amount);
    b.currency = ccy;
    return b;
}

// The balances a statement carries, fed as a reader feeds them: which ones are compared, and what
// is said of the others.
TEST(StatementCheck, EveryBalanceIsComparedWithTheStatement) {
    using stmtcheck::BalanceKind;
    using K = BalanceKind;
    struct Case {
        const char* name;
        void (*feed)(StatementCheck&);
        // Unlike the first test, one part per warning is enough here; the loop below checks the
        // fixed beginning of each warning separately.
        std::vector<std::string> mustHold;  // one part of each expected warning, in order
    };
    const std::vector<Case> cases = {
        {"opening and closing in one currency, written in another case",
         [](StatementCheck& c) {
             c.balance(balance(K::Opening, ":60F:", "100.00"));
             c.stored(Side::Credit, amt("10.00"));
             // 100.00 + 10.00 = 110.00, and "eur" counts as the same currency as "EUR", so nothing
             // is reported.
             c.balance(balance(K::Closing, ":62F:", "110.00", "eur"));
         },
         {}},
        {"the statement's own currency against the first balance",
         [](StatementCheck& c) {
             // A currency set for the statement goes before that of its balances. Both balances
             // are then refused with a warning each, and the gap between 100.00 and 90.00 is not
             // reported as a third.
             c.statementCurrency("EUR");
             c.balance(balance(K::Opening, "OPBD", "100.00", "USD"));
             c.balance(balance(K::Closing, "CLBD", "90.00", "USD"));
         },
         {"saldo OPBD staat in USD, het afschrift in EUR", "saldo CLBD staat in USD, het afschrift in EUR"}},
        {"a closing balance in another currency is not compared",
         [](StatementCheck& c) {
             c.balance(balance(K::Opening, ":60F:", "100.00"));
             // With no statementCurrency call, the first balance sets the currency to EUR. This
             // one is in USD, so the warning is about the currency and not about 999.00 against
             // 100.00.
             c.balance(balance(K::Closing, ":62F:", "999.00", "USD"));
         },
         {"saldo :62F: staat in USD, het afschrift in EUR; dit saldo is niet vergeleken."}},
        {"no currency, no side",
         [](StatementCheck& c) {
             // A :60F: field holds the side, a date, a currency and an amount. Here the currency
             // is left out, so the three characters in its place are the digits 105, which are no
             // currency code.
             auto b = balance(K::Opening, ":60F:", "C240101105000,00", "105");
             c.balance(b);
             b = balance(K::Closing, "CLBD", "5.00");
             // Without credit or debit the sign is unknown, so the amount is cleared too. The
             // warning then shows the written text, '5.00'.
             b.hasSide = false;
             b.amount.reset();
             c.balance(b);
         },
         {"saldo :60F: ('C240101105000,00') heeft geen geldige munt", "saldo CLBD ('5.00') heeft geen credit/debet"}},
        {"the account a balance names",
         [](StatementCheck& c) {
             auto b = balance(K::Closing, "record 8", "1.00");
             // The trailing blank is part of the test input; the account still differs from the
             // statement's and is named in the warning.
             b.account = "BE71096123456769 ";
             c.balance(b);
             b.account = "be68539007547034";  // the statement's, written in another case
             c.balance(b);
         },
         {"saldo record 8 is van rekening BE71096123456769"}},
        {"OPBD before PRCD whatever their order; a second OPBD that differs",
         [](StatementCheck& c) {
             // PRCD is fed first but must give way to OPBD: 100.00 - 10.00 = 90.00 matches the
             // closing, while 50.00 would have led to 40.00 and an extra warning.
             c.balance(balance(K::OpeningFallback, "PRCD", "50.00"));
             c.balance(balance(K::Opening, "OPBD", "100.00"));
             c.balance(balance(K::Opening, "OPBD", "100.00"));
             // The repeated OPBD of 100.00 above is silent because it says the same. This one has
             // another sign and is reported, but the first one stays the opening.
             c.balance(balance(K::Opening, "OPBD", "-100.00"));
             c.stored(Side::Debit, amt("10.00"));
             c.balance(balance(K::Closing, "CLBD", "90.00"));
         },
         {"een tweede saldo OPBD van -100,00 naast het eerste van 100,00"}},
        {"a second balance of one kind under another label; the first one closes",
         [](StatementCheck& c) {
             c.balance(balance(K::Opening, ":60F:", "100.00"));
             // Both labels are openings, so a differing amount is reported across labels. The sum
             // uses the first: 100.00 + 10.00 = 110.00. The two closings agree with each other and
             // give no warning.
             c.balance(balance(K::Opening, ":60M:", "90.00"));
             c.stored(Side::Credit, amt("10.00"));
             c.balance(balance(K::Closing, ":62M:", "110.00"));
             c.balance(balance(K::Closing, ":62F:", "110.00"));
         },
         {"een tweede saldo :60M: van 90,00 naast het eerste van 100,00; vergeleken is het eerste."}},
        {"the statement number a balance names",
         [](StatementCheck& c) {
             auto b = balance(K::Closing, "record 8", "1.00");
             // Blanks around the number are ignored, so " 7 " is the statement's own number 7. The
             // 8 further on is reported, yet that balance still takes part in the comparison.
             b.statement = " 7 ";
             c.balance(b);
             b.statement = "8";
             c.balance(b);
         },
         {"saldo record 8 noemt afschriftnummer 8; het saldo is met dit afschrift vergeleken."}},
        {"an interim balance in a report without closing balance",
         [](StatementCheck& c) {
             // With no OPBD present the fallback serves as the opening: 100.00 + 10.00 = 110.00,
             // against 120.00 in the file, a difference of -10.00.
             c.balance(balance(K::OpeningFallback, "PRCD", "100.00"));
             auto b = balance(K::Interim, "ITBD", "120.00");
             b.date = "2024-04-01T12:00:00";
             c.balance(b);
             c.stored(Side::Credit, amt("10.00"));
             // stored() adds the entry to the totals and bookedOn() gives its place in time, so an
             // entry needs both calls. This entry has a day but no time; as the interim closes the
             // report, it is counted in full and the warning names one figure, not a choice.
             c.bookedOn("2024-04-01", Side::Credit, amt("10.00"));
         },
         {"tussensaldo ITBD van 2024-04-01T12:00:00 volgens het bestand 120,00, ingelezen 110,00, verschil -10,00."}},
        {"an interim balance before an entry is the opening",
         [](StatementCheck& c) {
             c.balance(balance(K::Opening, "OPBD", "100.00"));
             auto b = balance(K::Interim, "ITBD", "100.00");
             // The entry is booked a day later, so this interim does not close the report, even
             // though there is no closing balance. It must equal the bare opening of 100.00.
             b.date = "2024-04-01";
             c.balance(b);
             c.stored(Side::Credit, amt("10.00"));
             c.bookedOn("2024-04-02", Side::Credit, amt("10.00"));
         },
         {}},
        {"an entry without booking date",
         [](StatementCheck& c) {
             c.balance(balance(K::Opening, "OPBD", "100.00"));
             auto b = balance(K::Interim, "ITBD", "120.00");
             b.date = "2024-04-01";
             c.balance(b);
             c.stored(Side::Credit, amt("10.00"));
             // An empty date means the entry cannot be placed before or after the interim. The
             // 120.00 is therefore not compared, although opening and entry make 110.00.
             c.bookedOn("", Side::Credit, amt("10.00"));
         },
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StatementCheck check;
        check.begin("afschrift.xml", "BE68539007547034", "7");
        k.feed(check);
        const std::vector<std::string> warnings = check.finish();
        // The first warning is printed to help on a mismatch in size; the test for empty keeps
        // that message from indexing an empty list.
        ASSERT_EQ(warnings.size(), k.mustHold.size()) << (warnings.empty() ? "" : warnings[0]);
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(k.mustHold[i]), std::string::npos) << warnings[i];
            // rfind with start position 0 can match only at the very beginning, so this checks
            // that the warning opens with these words.
            EXPECT_EQ(warnings[i].rfind("Afschrift 7 van rekening BE68539007547034 in bestand afschrift.xml", 0), 0u)
                << warnings[i];
        }
        EXPECT_TRUE(check.finish().empty());
    }
}

// An interim booked balance against the opening plus the entries booked before it, wherever it
// stands: beside a closing balance, with entries booked after it. An entry's place is certain on
// another day, or by two times (both with a zone or both without); the entries on the balance's day
// whose place is not certain were booked in some order, so the balance is one of the running totals
// through them in the order given (before, these balances were not compared); the latest one of a
// statement without a closing balance that no entry follows closes an intraday report: all entries
// are in it.
TEST(StatementCheck, AnInterimBalanceHoldsTheEntriesBookedBeforeIt) {
    using K = stmtcheck::BalanceKind;
    struct Entry {
        // A day, a date-time with or without a zone, or an empty text for an entry without a
        // booking date.
        const char* when;
        const char* amount;  // signed
    };
    struct Case {
        const char* name;
        // Several interims in one case are judged one by one. In the case with one a day, the
        // third is 105.00 on a day with an entry of 5.00: the totals possible there are 105.00 and
        // 110.00, and the first of them fits.
        std::vector<std::pair<const char*, const char*>> interims;  // date, amount
        bool closing;                                               // a CLBD that adds up
        // Times with a zone are compared as moments: 10:30+02:00 is 08:30Z and comes before a
        // balance of 09:00Z, while 09:30Z comes after it. Only the 10.00 counts, giving 100.00 +
        // 10.00 = 110.00.
        std::vector<Entry> entries;
        // Where the place of entries is uncertain, the warning lists the possible totals. For
        // 999.00 with entries of 10.00 and 5.00 these are 100.00, 110.00 and 115.00, and the
        // difference shown is 115.00 - 999.00 = -884.00, that of the last and closest total.
        std::vector<std::string> mustHold;
    };
    // All cases start from an opening of 100.00, fed in the loop below, so the expected figures
    // are 100.00 plus the entries counted.
    const Case cases[] = {
        {"beside a closing balance, the days before it count",
         {{"2024-04-02", "110.00"}},
         true,
         {{"2024-04-01", "10.00"}, {"2024-04-03", "-5.00"}},
         {}},
        {"beside a closing balance, a wrong one is told",
         {{"2024-04-02", "115.00"}},
         true,
         {{"2024-04-01", "10.00"}, {"2024-04-03", "-5.00"}},
         {"tussensaldo ITBD van 2024-04-02 volgens het bestand 115,00, ingelezen 110,00, verschil -5,00."}},
        {"one a day, each compared",
         {{"2024-04-01", "110.00"}, {"2024-04-02", "105.00"}, {"2024-04-03", "105.00"}},
         true,
         {{"2024-04-01", "10.00"}, {"2024-04-02", "-5.00"}, {"2024-04-03", "5.00"}},
         {}},
        {"an entry on the balance's own day without a time: before or after it",
         {{"2024-04-02", "999.00"}},
         true,
         {{"2024-04-02", "10.00"}},
         {"volgens het bestand 999,00, ingelezen een van 100,00; 110,00, verschil -889,00."}},
        {"an entry on the balance's own day without a time: after it",
         {{"2024-04-02", "100.00"}},
         true,
         {{"2024-04-02", "10.00"}},
         {}},
        {"a date-time balance and a date entry on its day: before or after it",
         {{"2024-04-02T12:00:00", "999.00"}},
         true,
         {{"2024-04-02", "10.00"}},
         {"volgens het bestand 999,00, ingelezen een van 100,00; 110,00, verschil -889,00."}},
        {"times decide on the day",
         {{"2024-04-02T12:00:00", "110.00"}},
         true,
         {{"2024-04-02T09:00:00", "10.00"}, {"2024-04-02T15:00:00", "-5.00"}},
         {}},
        {"times decide on the day: a wrong one",
         {{"2024-04-02T12:00:00", "105.00"}},
         true,
         {{"2024-04-02T09:00:00", "10.00"}, {"2024-04-02T15:00:00", "-5.00"}},
         {"tussensaldo ITBD van 2024-04-02T12:00:00 volgens het bestand 105,00, ingelezen 110,00, verschil +5,00."}},
        {"zones: 10:30+02:00 stands before 09:00Z",
         {{"2024-04-02T09:00:00Z", "110.00"}},
         true,
         {{"2024-04-02T10:30:00+02:00", "10.00"}, {"2024-04-02T09:30:00Z", "-5.00"}},
         {}},
        {"a time with a zone and one without: before or after it",
         {{"2024-04-02T12:00:00Z", "999.00"}},
         true,
         {{"2024-04-02T09:00:00", "10.00"}},
         {"volgens het bestand 999,00, ingelezen een van 100,00; 110,00, verschil -889,00."}},
        {"the same moment: before or after it",
         {{"2024-04-02T12:00:00", "999.00"}},
         true,
         {{"2024-04-02T12:00:00", "10.00"}},
         {"volgens het bestand 999,00, ingelezen een van 100,00; 110,00, verschil -889,00."}},
        {"a report without closing: the latest interim after every entry holds them all",
         {{"2024-04-02", "115.00"}},
         false,
         {{"2024-04-02", "10.00"}, {"2024-04-02", "5.00"}},
         {}},
        {"a report without closing: an earlier interim on the day of entries, one of the day's totals",
         {{"2024-04-02T08:00:00", "999.00"}, {"2024-04-02T18:00:00", "115.00"}},
         false,
         {{"2024-04-02", "10.00"}, {"2024-04-02", "5.00"}},
         {"volgens het bestand 999,00, ingelezen een van 100,00; 110,00; 115,00, verschil -884,00."}},
        {"an undated entry: none compared",
         {{"2024-04-02", "999.00"}},
         true,
         {{"2024-04-01", "10.00"}, {"", "5.00"}},
         {}},
        {"a balance whose date cannot be read: not compared",
         {{"2024-04-02T25:00:00", "999.00"}},
         true,
         {{"2024-04-01", "10.00"}},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StatementCheck check;
        check.begin("afschrift.xml", "NL91ABNA0417164300", "7");
        check.balance(balance(K::Opening, "OPBD", "100.00"));
        // The closing is worked out from the entries, so it agrees by construction and a warning
        // can come only from the interims. With 10.00 and -5.00 it is 105.00.
        ExactAmount closing = amt("100.00");
        for (const Entry& e : k.entries) closing += amt(e.amount);
        if (k.closing) check.balance(balance(K::Closing, "CLBD", closing.text().c_str()));
        // The interims are fed before the entries, so the check cannot judge them on arrival and
        // has to wait for finish().
        for (const auto& [date, amount] : k.interims) {
            auto b = balance(K::Interim, "ITBD", amount);
            b.date = date;
            check.balance(b);
        }
        for (const Entry& e : k.entries) {
            const ExactAmount a = amt(e.amount);
            // stored() and bookedOn() take a side and a magnitude, so the sign is split off: -5.00
            // becomes a debit of 5.00.
            const Side side = a.negative() ? Side::Debit : Side::Credit;
            check.stored(side, a.abs());
            check.bookedOn(e.when, side, a.abs());
        }
        const std::vector<std::string> warnings = check.finish();
        ASSERT_EQ(warnings.size(), k.mustHold.size()) << (warnings.empty() ? "" : warnings[0]);
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_NE(warnings[i].find(k.mustHold[i]), std::string::npos) << warnings[i];
    }
}

// Pages of one statement: a page's opening (:60M:) against the closing of the page before it of the
// same account (:62M:), across the statements the check begins; pages of other accounts between
// them change nothing, and a statement that closes for good leaves nothing open.
TEST(StatementCheck, APageOpensWithTheClosingOfThePageBefore) {
    using K = stmtcheck::BalanceKind;
    using stmtcheck::Page;
    // Adds to a balance whether it continues the page before, is continued on the next page, or
    // neither.
    auto paged = [](K kind, const char* label, const char* amount, Page page, const char* ccy = "EUR") {
        auto b = balance(kind, label, amount, ccy);
        b.page = page;
        return b;
    };
    // One check serves the whole test, unlike the tests above: the closing of a page has to
    // outlive finish() and begin() to be compared with the next page of that account.
    StatementCheck check;
    // The pages have no entries, so opening and closing must be equal on each; otherwise a closing
    // difference would add a warning to the ones tested here.
    auto page = [&](const char* account, const char* statement, stmtcheck::Balance opening,
                    stmtcheck::Balance closing) {
        check.begin("pages.sta", account, statement);
        check.balance(opening);
        check.balance(closing);
        return check.finish();
    };
    const char* a = "NL91ABNA0417164300";
    const char* b = "NL69INGB0123456789";
    // Opens as a first page and leaves 100.00 waiting for the account's next page. The page of the
    // other account that follows must not replace it.
    EXPECT_TRUE(page(a, "1/1", paged(K::Opening, ":60F:", "100.00", Page::None),
                     paged(K::Closing, ":62M:", "100.00", Page::ContinuedAfter))
                    .empty());
    EXPECT_TRUE(page(b, "9/1", paged(K::Opening, ":60F:", "7.00", Page::None),
                     paged(K::Closing, ":62M:", "7.00", Page::ContinuedAfter))
                    .empty());
    // Account a continues: 150.00 where its page before closed at 100.00.
    auto w = page(a, "1/2", paged(K::Opening, ":60M:", "150.00", Page::ContinuesBefore),
                  paged(K::Closing, ":62M:", "150.00", Page::ContinuedAfter));
    ASSERT_EQ(w.size(), 1u);
    // The difference is this page's opening minus the earlier closing: 150.00 - 100.00 = +50.00.
    // The full text is compared, so a change of wording must be made here as well.
    EXPECT_EQ(w[0],
              "Afschrift 1/2 van rekening NL91ABNA0417164300 in bestand pages.sta sluit niet aan op de vorige "
              "pagina: beginsaldo :60M: 150,00, eindsaldo :62M: van afschrift 1/1 100,00, verschil +50,00.");
    // Account b continues as it closed; account a in another currency.
    EXPECT_TRUE(page(b, "9/2", paged(K::Opening, ":60M:", "7.00", Page::ContinuesBefore),
                     paged(K::Closing, ":62F:", "7.00", Page::None))
                    .empty());
    // The amount equals the 150.00 on which page 1/2 closed, but that was in EUR. The single
    // warning is about the currency, which is carried over from the page before.
    w = page(a, "1/3", paged(K::Opening, ":60M:", "150.00", Page::ContinuesBefore, "USD"),
             paged(K::Closing, ":62F:", "150.00", Page::None, "USD"));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("saldo :60M: staat in USD, het afschrift in EUR"), std::string::npos) << w[0];
    // Both closed for good: a page that continues nothing before it is compared with nothing.
    EXPECT_TRUE(page(b, "10/2", paged(K::Opening, ":60M:", "1.00", Page::ContinuesBefore),
                     paged(K::Closing, ":62F:", "1.00", Page::None))
                    .empty());
}

TEST(StatementCheck, TheWarningNamesEveryFigureInTheWording) {
    // The figures go in as ready text and must come out unchanged, with no formatting applied to
    // them.
    const std::string w = stmtcheck::differenceText("f.xml", "BE68539007547034", "7", stmtcheck::Figure::ClosingBalance,
                                                    "10.00", "9.99", "-0.01");
    for (const char* part : {"f.xml", "BE68539007547034", "7", "10.00", "9.99", "-0.01"})
        EXPECT_NE(w.find(part), std::string::npos) << w;
    // A percent sign left in the text would point to a placeholder of the wording that was not
    // filled in.
    EXPECT_EQ(w.find('%'), std::string::npos) << w;
}

}  // namespace
