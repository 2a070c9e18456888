// MT940 files that are odd but readable: no entry may be lost or misread while the run says it
// succeeded. Each case below once lost an entry, stored a wrong value or filed a statement under
// the account of the one before.

#include <fstream>
#include <string>
#include <vector>

#include "MT940TestSupport.h"
#include "core/Language.h"

using namespace mt940test;

namespace {

class MT940Integrity : public MT940Test {
protected:
    bool errorHas(const std::string& part) const { return errorText().find(part) != std::string::npos; }
};

TEST_F(MT940Integrity, AmountEndsAtAnyTransactionTypeLetter) {
    read(fixture("swift_type_s.sta"));
    EXPECT_EQ(errorText(), "");
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Amt"), "5000.00");  // "5000,00S0516..." : the S type begins the rest
    EXPECT_EQ(rows[0].at("CdtDbtInd"), "CRDT");
    EXPECT_EQ(rows[1].at("Amt"), "250.00");
}

TEST_F(MT940Integrity, StatementWithoutClosingLineEndsAtTheNextStatement) {
    read(fixture("missing_closing.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(rows[0].at("StmtId"), "00007/001");
    EXPECT_EQ(rows[0].at("AddtlNtryInf"), ":86:Eerste rekening");  // no header lines of the next one
    EXPECT_EQ(rows[1].at("StmtIBAN"), "NL20RABO0300065264");
    EXPECT_EQ(rows[1].at("StmtId"), "00012/001");
    const auto bal = balances();
    ASSERT_EQ(bal.size(), 3u);  // first: opening only; second: opening and closing
    EXPECT_EQ(bal[0].at("StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(bal[1].at("StmtIBAN"), "NL20RABO0300065264");
    EXPECT_EQ(bal[1].at("Tp"), "PRCD");
    EXPECT_EQ(bal[1].at("CdtDbtInd"), "DBIT");
    EXPECT_EQ(bal[2].at("Tp"), "CLBD");
    EXPECT_TRUE(errorHas("Afschrift zonder eindsaldo")) << errorText();
    EXPECT_TRUE(errorHas("NL91ABNA0417164300")) << errorText();
}

TEST_F(MT940Integrity, UnknownTagAfterAStatementLineKeepsTheEntry) {
    read(fixture("bank_tag.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("Amt"), "10.00");
    EXPECT_EQ(rows[0].at("AddtlNtryInf"), ":86:Met bankveld:NS:22Eigen veld van de bank");
    EXPECT_EQ(rows[1].at("Amt"), "3.00");
    EXPECT_EQ(rows[1].at("AddtlNtryInf"), ":68:Tikfout in de tag");
    EXPECT_EQ(rows[2].at("AddtlNtryInf"), ":86:Laatste");
    EXPECT_EQ(balances().size(), 2u);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3);
}

TEST_F(MT940Integrity, StatementLineAsTheLastLineIsStoredAndTheMissingClosingReported) {
    read(fixture("cut_after_entry.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("Amt"), "4.00");
    EXPECT_EQ(rows[1].at("CdtDbtInd"), "DBIT");
    EXPECT_TRUE(errorHas("Afschrift zonder eindsaldo")) << errorText();
    EXPECT_FALSE(errorHas("Er is een fout opgetreden")) << errorText();
}

TEST_F(MT940Integrity, AmountsBeyondFifteenDigitsAreReportedNeverStoredAsNumbers) {
    read(fixture("long_amount.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Amt"), kNull);
    EXPECT_EQ(rows[1].at("Amt"), "1.50");
    EXPECT_TRUE(errorHas("Regel 5 van bestand long_amount.sta: het bedrag '12345678901234567890,00' is geen geldig "
                         "bedrag en is niet opgeslagen."))
        << errorText();
    const auto bal = balances();
    ASSERT_EQ(bal.size(), 2u);
    EXPECT_EQ(bal[1].at("Amt"), kNull);  // 400 nines would have been stored as infinity
    EXPECT_TRUE(errorHas("Regel 9 van bestand long_amount.sta: het bedrag")) << errorText();

    Db db(db_.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM Transactions WHERE Amt > 1e300 OR Amt < -1e300");
    st.step();
    EXPECT_EQ(st.getInt64(0), 0);
}

// Entries that share their dates with the entry before keep them, each checked as its own: a date
// that does not exist is reported at every entry that has it, a value date is read against its own
// booking date (the same "0101" is 2023-01-01 after 230615 and 2025-01-01 after 241215), an entry
// without dates between two with the same ones leaves no date behind, and an entry without value
// date takes its own booking date.
TEST_F(MT940Integrity, RepeatedDatesAreReadAndCheckedForEveryEntry) {
    read(fixture("edges/repeated_dates.sta"));
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 14u);
    const char* const expected[][2] = {{"2023-02-30", "2023-02-30"},
                                       {"2023-02-30", "2023-02-30"},
                                       {"2023-02-30", "2023-02-30"},
                                       {"2023-02-30", "2023-03-01"},
                                       {kNull, kNull},
                                       {"2023-02-30", "2023-03-01"},
                                       {"2023-12-31", "2024-01-01"},
                                       {"2023-12-31", "2024-01-01"},
                                       {"2023-06-15", "2023-01-01"},
                                       {"2024-12-15", "2025-01-01"},
                                       {"2024-12-15", "2025-01-01"},
                                       {"2024-12-15", "2024-12-15"},
                                       {"2024-12-15", "2024-12-15"},
                                       {"2024-12-15", "2024-12-16"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("BookgDt"), expected[i][0]) << "entry " << i + 1;
        EXPECT_EQ(rows[i].at("ValDt"), expected[i][1]) << "entry " << i + 1;
    }
    const std::string err = errorText();
    const auto noDay = [](int line, const char* raw) {
        return "Regel " + std::to_string(line) + " van bestand repeated_dates.sta: de datum '" + raw +
               "' bestaat niet; opgeslagen zoals geschreven (2023-02-30).";
    };
    const std::string reports[] = {noDay(5, "230230"),
                                   noDay(5, "0230"),
                                   noDay(6, "230230"),
                                   noDay(6, "0230"),
                                   noDay(7, "230230"),
                                   noDay(8, "230230"),
                                   "Regel 9 van bestand repeated_dates.sta: '23AB01' is geen datum",
                                   noDay(10, "230230")};
    std::size_t from = 0;
    for (const std::string& r : reports) {
        const std::size_t at = err.find(r, from);
        ASSERT_NE(at, std::string::npos) << r << "\n" << err;
        from = at + r.size();  // in this order
    }
    EXPECT_EQ(err.find("bestaat niet", from), std::string::npos) << err;
    EXPECT_EQ(err.find("Regel 11 "), std::string::npos) << err;
}

// The amount of a statement line is stored as the number its text gives, to the last bit, at the
// edges of its form: no decimals, no whole part, leading zeros, fifteen digits.
TEST_F(MT940Integrity, AmountsAtTheEdgesOfTheirFormAreStoredExactly) {
    read(fixture("edges/amounts.sta"));
    Db db(db_.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT quote(Amt), typeof(Amt) FROM Transactions ORDER BY rowid");
    std::vector<std::string> stored;
    while (st.step()) stored.push_back(st.getText(0) + " " + st.getText(1));
    const std::vector<std::string> expected = {"0.0 real",
                                               "0.5 real",
                                               "1.0 real",
                                               "12.3 real",
                                               "1.0 real",
                                               "9999999999999.99 real",
                                               "99999999999999.9 real",
                                               "999999999999999.0 real",
                                               "4909.26 real",
                                               "2.67 real"};
    EXPECT_EQ(stored, expected);
    Statement bits = db.prepare("SELECT Amt FROM Transactions ORDER BY rowid");
    const double numbers[] = {0.0,     0.5, 1.0, 12.3, 1.0, 9999999999999.99, 99999999999999.9, 999999999999999.0,
                              4909.26, 2.67};
    for (const double n : numbers) {
        ASSERT_TRUE(bits.step());
        EXPECT_EQ(bits.getDouble(0), n);
    }
}

TEST_F(MT940Integrity, OversizedAccountLineIsCutAndReported) {
    // 200,000 characters of account copied into 200 rows would be 40 MB; cut it is a few kB.
    const fs::path file = dir_ / "huge_account.sta";
    {
        std::ofstream out(file, std::ios::binary);
        out << ":20:STARTUMSE\r\n:25:NL91ABNA0417164300" << std::string(200000, 'X') << "\r\n"
            << ":28C:00001/001\r\n:60F:C240101EUR0,00\r\n";
        for (int i = 0; i < 200; ++i) out << ":61:2401010101C1,00NTRFNONREF\r\n:86:x\r\n";
        out << ":62F:C240101EUR200,00\r\n";
    }
    read(file);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_LE(rows[0].at("StmtIBAN").size(), 70u);
    EXPECT_EQ(rows[0].at("StmtIBAN").substr(0, 18), "NL91ABNA0417164300");
    EXPECT_TRUE(errorHas("het veld :25: is langer dan 70 tekens")) << errorText().substr(0, 500);
    EXPECT_LT(fs::file_size(db_), 1u << 20);
}

}  // namespace

// Faults that once stored wrong rows while the run said it succeeded. For each fixture the number
// of entries and their signed sum are counted by hand from the file (in the comments); the reader
// must store exactly those, and report every value it could not read, with the line as an editor
// numbers it.
namespace {

class MT940Trust : public MT940Test {
protected:
    bool errorHas(const std::string& part) const { return errorText().find(part) != std::string::npos; }
    // Number of entries, their signed sum (credit +, debit -, no amount 0), and how many have no amount.
    struct Totals {
        std::size_t entries = 0;
        double sum = 0;
        std::size_t withoutAmount = 0;
    };
    Totals totals() const {
        Totals t;
        for (const auto& r : transactions()) {
            ++t.entries;
            if (r.at("Amt") == kNull) {
                ++t.withoutAmount;
                continue;
            }
            const double a = std::stod(r.at("Amt"));
            t.sum += r.at("CdtDbtInd") == "CRDT" ? a : -a;
        }
        return t;
    }
};

// Statement 1 has no ":25:" (line 2 opens it), statement 3 neither ":25:" nor ":28C:" (line 18).
// Entries: +100.00 -30.00 (statement 1), -12.50 (statement 2), +7.25 (statement 3): 4, sum 64.75.
TEST_F(MT940Trust, StatementWithoutAccountLineKeepsItsEntries) {
    read(fixture("no_account_line.sta"));
    const Totals t = totals();
    EXPECT_EQ(t.entries, 4u);
    EXPECT_NEAR(t.sum, 64.75, 1e-9);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("StmtIBAN"), "");
    EXPECT_EQ(rows[0].at("StmtId"), "00001/001");
    EXPECT_EQ(rows[0].at("Ustrd"), ":86:Zonder rekening een");
    EXPECT_EQ(rows[2].at("StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(rows[3].at("StmtIBAN"), "");
    EXPECT_EQ(rows[3].at("StmtId"), "");
    EXPECT_EQ(balances().size(), 6u);
    EXPECT_TRUE(errorHas("Regel 2 van bestand no_account_line.sta: afschrift zonder rekeningregel (:25:); de "
                         "transacties van dit afschrift zijn opgeslagen zonder rekening."))
        << errorText();
    EXPECT_TRUE(errorHas("Regel 18 van bestand no_account_line.sta: afschrift zonder rekeningregel")) << errorText();
    EXPECT_FALSE(errorHas("geen afschrift gevonden")) << errorText();
}

// The entry of line 9 stands after the closing line of statement 00031/001. Entries: -200.00,
// +45.10, -10.00: 3, sum -164.90.
TEST_F(MT940Trust, EntryAfterTheClosingLineIsStoredWithItsStatement) {
    read(fixture("entry_after_closing.sta"));
    const Totals t = totals();
    EXPECT_EQ(t.entries, 3u);
    EXPECT_NEAR(t.sum, -164.90, 1e-9);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("Amt"), "45.10");
    EXPECT_EQ(rows[1].at("StmtId"), "00031/001");
    EXPECT_EQ(rows[1].at("AddtlNtryInf"), ":86:Na het eindsaldo");
    EXPECT_EQ(rows[2].at("StmtId"), "00032/001");
    EXPECT_EQ(rows[2].at("AddtlNtryInf"), ":86:Tweede dag");
    EXPECT_EQ(balances().size(), 4u);
    EXPECT_TRUE(errorHas("Regel 9 van bestand entry_after_closing.sta: transactie (:61:) na het eindsaldo van het "
                         "afschrift (rekening NL91ABNA0417164300, afschrift 00031/001); de transactie is opgeslagen "
                         "bij dat afschrift."))
        << errorText();
    EXPECT_FALSE(errorHas("zonder eindsaldo")) << errorText();
}

// Readable: +0.50 (",5"), +12.30 ("12,3"), -7.00 ("7,"), +20.00 (funds code E): sum 25.80.
// Not amounts of the format: "5,001", "1E5", "1.000,00" (lines 7, 9, 11): stored without amount.
TEST_F(MT940Trust, AmountsAreReadWholeOrReported) {
    read(fixture("amount_forms.sta"));
    const Totals t = totals();
    EXPECT_EQ(t.entries, 7u);
    EXPECT_EQ(t.withoutAmount, 3u);
    EXPECT_NEAR(t.sum, 25.80, 1e-9);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 7u);
    const char* amounts[] = {"0.50", kNull, kNull, kNull, "12.30", "7.00", "20.00"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].at("Amt"), amounts[i]) << i;
    EXPECT_EQ(rows[2].at("CdtDbtInd"), "CRDT");  // the mark was read; only the amount is missing
    for (const char* part :
         {"Regel 7 van bestand amount_forms.sta: het bedrag '5,001' is geen geldig bedrag en is niet opgeslagen.",
          "Regel 9 van bestand amount_forms.sta: het bedrag '1E5' is geen geldig bedrag",
          "Regel 11 van bestand amount_forms.sta: het bedrag '1.000,00' is geen geldig bedrag"})
        EXPECT_TRUE(errorHas(part)) << part << "\n" << errorText();
    EXPECT_FALSE(errorHas("Regel 5 ")) << errorText();
}

// RC (reversal of a credit) is a debit, RD a credit; a lower-case d is a debit. Lines 7 (no mark:
// "25,50" once read as 5.50), 8 ("X") and 9 (a damaged byte where the mark belongs) have no side:
// stored without amount. Entries: -10.00 +4.00 -2.00 and three without amount: 6, sum -8.00.
TEST_F(MT940Trust, DebitCreditMarksAreReadAsTheFormatDefines) {
    read(fixture("marks.sta"));
    const Totals t = totals();
    EXPECT_EQ(t.entries, 6u);
    EXPECT_EQ(t.withoutAmount, 3u);
    EXPECT_NEAR(t.sum, -8.00, 1e-9);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].at("CdtDbtInd"), "DBIT");
    EXPECT_EQ(rows[1].at("CdtDbtInd"), "CRDT");
    for (std::size_t i : {2u, 3u, 4u}) {
        EXPECT_EQ(rows[i].at("Amt"), kNull) << i;
        EXPECT_EQ(rows[i].at("CdtDbtInd"), kNull) << i;
    }
    EXPECT_EQ(rows[5].at("CdtDbtInd"), "DBIT");
    EXPECT_EQ(rows[5].at("Amt"), "2.00");
    for (const char* part : {"Regel 7 van bestand marks.sta: de credit/debet-aanduiding ontbreekt of is onbekend "
                             "('25,50NTRFNONREF'); opgeslagen zonder bedrag en zonder aanduiding.",
                             "Regel 8 van bestand marks.sta: de credit/debet-aanduiding ontbreekt of is onbekend ('X3,00",
                             "Regel 9 van bestand marks.sta: de credit/debet-aanduiding ontbreekt of is onbekend ('9,00"})
        EXPECT_TRUE(errorHas(part)) << part << "\n" << errorText();
}

// MT942: EC is an expected credit, ED an expected debit. Entries +15.00 -6.00 +1.00: 3, sum 10.00.
TEST_F(MT940Trust, ExpectedEntriesOfMt942) {
    read(fixture("marks.mt942.sta"), true);
    EXPECT_EQ(errorText(), "");
    const Totals t = totals();
    EXPECT_EQ(t.entries, 3u);
    EXPECT_NEAR(t.sum, 10.00, 1e-9);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("CdtDbtInd"), "CRDT");
    EXPECT_EQ(rows[0].at("Amt"), "15.00");
    EXPECT_EQ(rows[1].at("CdtDbtInd"), "DBIT");
    EXPECT_EQ(rows[1].at("Amt"), "6.00");
}

// An opening balance without amount (line 4), a closing balance with the mark "X" (line 7) and one
// with the amount "1E1" (line 13) are stored without amount, never as 0.00, 1.00 or a debit.
TEST_F(MT940Trust, BalanceWithoutReadableAmountIsStoredWithoutAmountAndReported) {
    read(fixture("bad_balance.sta"));
    const auto bal = balances();
    ASSERT_EQ(bal.size(), 4u);
    EXPECT_EQ(bal[0].at("Tp"), "PRCD");
    EXPECT_EQ(bal[0].at("Amt"), kNull);
    EXPECT_EQ(bal[0].at("CdtDbtInd"), "CRDT");
    EXPECT_EQ(bal[1].at("Tp"), "CLBD");
    EXPECT_EQ(bal[1].at("Amt"), kNull);
    EXPECT_EQ(bal[1].at("CdtDbtInd"), kNull);
    EXPECT_EQ(bal[2].at("Amt"), "10.00");
    EXPECT_EQ(bal[3].at("Amt"), kNull);
    EXPECT_EQ(transactions().size(), 1u);
    for (const char* part : {"Regel 4 van bestand bad_balance.sta: het bedrag '' is geen geldig bedrag",
                             "Regel 7 van bestand bad_balance.sta: de credit/debet-aanduiding ontbreekt of is onbekend "
                             "('X240701EUR10,00')",
                             "Regel 13 van bestand bad_balance.sta: het bedrag '1E1' is geen geldig bedrag"})
        EXPECT_TRUE(errorHas(part)) << part << "\n" << errorText();
}

// The warnings come in the user's language, with the line as an editor shows it and what was stored.
TEST_F(MT940Trust, WarningsInTheUsersLanguageSayWhatWasStored) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(fixture("marks.sta"));
    read(fixture("no_account_line.sta"));
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_NE(err.find("Line 7 of file marks.sta: the debit/credit mark is missing or unknown ('25,50NTRFNONREF'); "
                       "stored without an amount and without a mark."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Line 2 of file no_account_line.sta: statement without an account line (:25:); the entries of "
                       "this statement are stored without an account."),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Regel"), std::string::npos) << err;
}

}  // namespace
