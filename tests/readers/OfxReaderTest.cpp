#include <gtest/gtest.h>

#include "CamtTestSupport.h"
#include "core/Language.h"
#include "readers/ofx/ReadOFX10.h"

using namespace readertest;

namespace {

class OfxReaderTest : public ReaderTest {
protected:
    void read(const fs::path& file) {
        beginFile("11");
        ReadOFX10(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
};

}  // namespace

TEST_F(OfxReaderTest, TwoStatementsWithBalances) {
    read(fixture("ofx/ofx102_two_statements.ofx"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 105);  // index of the last line
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 6);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 6);
    EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{"NL91ABNA0417164300", "123456789"}));

    auto rows = tx();
    ASSERT_EQ(rows.size(), 6u);
    const Row& t1 = rows[0];
    EXPECT_EQ(val(t1, "NTRYcount"), "1");
    EXPECT_EQ(val(t1, "StmtId"), "20240131-1");
    EXPECT_EQ(val(t1, "StmtElctrncSeqNb"), "1");
    EXPECT_EQ(val(t1, "StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(val(t1, "StmtCcy"), "EUR");
    EXPECT_EQ(val(t1, "StmtBIC"), "");
    EXPECT_EQ(val(t1, "Nm"), "");
    EXPECT_EQ(val(t1, "StmtCreDtTm"), "2024-01-31 12:00:00");
    EXPECT_EQ(val(t1, "BookgDt"), "2024-01-15");
    EXPECT_EQ(val(t1, "ValDt"), "2024-01-14");
    EXPECT_EQ(val(t1, "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(t1, "PartyType"), "Cdtr");
    EXPECT_EQ(val(t1, "Amt"), "45.99");
    EXPECT_EQ(val(t1, "NtryRef"), "2024011500001");
    EXPECT_EQ(val(t1, "PartyNm"), "Albert Heijn 1234");
    EXPECT_EQ(val(t1, "Ustrd"), "Pinbetaling  Amsterdam");
    EXPECT_EQ(val(t1, "Details"), "false");
    EXPECT_EQ(val(t1, "FileName"), "ofx102_two_statements.ofx");
    EXPECT_EQ(val(t1, "AmtDtlsAmt"), "<NULL>");

    // Closing tags, a "+" sign, a character reference decoded.
    const Row& t2 = rows[1];
    EXPECT_EQ(val(t2, "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(t2, "PartyType"), "Dbtr");
    EXPECT_EQ(val(t2, "Amt"), "1250.0");
    EXPECT_EQ(val(t2, "NtryRef"), "2024010200007");
    EXPECT_EQ(val(t2, "PartyNm"), "Werkgever BV");
    EXPECT_EQ(val(t2, "Ustrd"), "Salaris januari & bonus");
    EXPECT_EQ(val(t2, "ValDt"), "2024-01-02");
    EXPECT_EQ(val(rows[2], "Amt"), "0.1");

    // The second statement keeps its own counter, currency and account.
    EXPECT_EQ(val(rows[3], "StmtElctrncSeqNb"), "2");
    EXPECT_EQ(val(rows[3], "StmtId"), "20240131-2");
    EXPECT_EQ(val(rows[3], "StmtCcy"), "USD");
    EXPECT_EQ(val(rows[3], "NTRYcount"), "4");

    auto b = bal();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(val(b[0], "Tp"), "CLBD");
    EXPECT_EQ(val(b[0], "Amt"), "1703.91");
    EXPECT_EQ(val(b[0], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(b[0], "Dt"), "2024-01-31");
    EXPECT_EQ(val(b[0], "Ccy"), "EUR");
    EXPECT_EQ(val(b[0], "StmtId"), "20240131-1");
    EXPECT_EQ(val(b[0], "StmtElctrncSeqNb"), "1");
    EXPECT_EQ(val(b[1], "Tp"), "PRCD");
    EXPECT_EQ(val(b[1], "Amt"), "500.0");
    EXPECT_EQ(val(b[1], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(b[1], "Dt"), "2024-01-02");
    // Transactions that add up to the ledger balance in floating point leave a hair below zero:
    // the opening balance is a credit of 0.00.
    EXPECT_EQ(val(b[3], "Tp"), "PRCD");
    EXPECT_EQ(val(b[3], "Amt"), "0.0");
    EXPECT_EQ(val(b[3], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(b[3], "Dt"), "2024-01-19");
    EXPECT_EQ(val(b[2], "Dt"), "2024-01-21");
}

// The whole file on one line, as some banks write it: the same rows as the file with one element per
// line.
TEST_F(OfxReaderTest, EverythingOnOneLineGivesTheSameRows) {
    read(fixture("ofx/ofx102_two_statements.ofx"));
    read(fixture("ofx/ofx_one_line.ofx"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto without = [&](const std::string& table, const std::string& file) { return rowsOfFile(db, table, file); };
    const auto expected = without("Transactions", "ofx102_two_statements.ofx");
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(without("Transactions", "ofx_one_line.ofx"), expected);
    EXPECT_EQ(without("Balansen", "ofx_one_line.ofx"), without("Balansen", "ofx102_two_statements.ofx"));
}

// Several elements on a line: every value exactly as written, a "<" in a text is no tag.
TEST_F(OfxReaderTest, SeveralElementsOnALineKeepTheirValuesExact) {
    read(fixture("ofx/ofx102_elements_per_line.ofx"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[0], "PartyNm"), "Bol.com ");  // the blank before the closing tag stays
    EXPECT_EQ(val(rows[0], "Ustrd"), "Bestelling 5 < 6 stuks");
    EXPECT_EQ(val(rows[0], "Amt"), "19.95");
    EXPECT_EQ(val(rows[1], "NtryRef"), "L2");
    EXPECT_EQ(val(rows[1], "PartyNm"), "  Huurder B.V.");
    EXPECT_EQ(val(rows[1], "Ustrd"), "Huur <april> & mei");
    EXPECT_EQ(val(rows[2], "Amt"), "4.05");
    EXPECT_EQ(val(rows[2], "StmtIBAN"), "NL44RABO0123456789");
    EXPECT_EQ(val(rows[2], "StmtCreDtTm"), "2024-04-05 09:00:00");
    // By hand: -19.95 + 250.00 - 4.05 = 226.00; ledger 726.00, so the opening balance is 500.00.
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[0], "Amt"), "726.0");
    EXPECT_EQ(val(b[1], "Tp"), "PRCD");
    EXPECT_EQ(val(b[1], "Amt"), "500.0");
}

TEST(OfxElements, ALineIsCutAtEveryTagButALeafsOwnClosingTag) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string_view line;
        V pieces;
    };
    const Case cases[] = {
        {"<STMTTRN>", {"<STMTTRN>"}},
        {"", {""}},
        {"<NAME>Foo</NAME>", {"<NAME>Foo</NAME>"}},
        {"<NAME>Foo </NAME><MEMO>x", {"<NAME>Foo </NAME>", "<MEMO>x"}},
        {"<TRNAMT>-1.00</STMTTRN>", {"<TRNAMT>-1.00", "</STMTTRN>"}},
        {"<STMTTRN></STMTTRN>", {"<STMTTRN>", "</STMTTRN>"}},
        {"<MEMO>a < b<NAME>c", {"<MEMO>a < b", "<NAME>c"}},
        {"<MEMO>a <b> c", {"<MEMO>a <b> c"}},
        {"<MEMO>x</MEMO></MEMO>", {"<MEMO>x</MEMO>", "</MEMO>"}},
        {"  <A>1 <B>2", {"  ", "<A>1 ", "<B>2"}},
        {"<A", {"<A"}},
        {"</STMTTRN><STMTTRN>", {"</STMTTRN>", "<STMTTRN>"}},
    };
    for (const Case& c : cases) {
        const V got = ofxreader::splitElements(c.line);
        EXPECT_EQ(got, c.pieces) << c.line;
        std::string joined;
        for (std::string_view p : got) joined += p;
        EXPECT_EQ(joined, c.line);
    }
}

// A closing tag that is missing or garbled never loses a transaction or a statement: the open one is
// closed where the next begins, and each repair is reported with its line.
TEST_F(OfxReaderTest, AMissingClosingTagClosesTheOpenTransactionAndIsReported) {
    read(fixture("ofx/broken/missing_close_stmttrn.ofx"));
    const auto rows = tx();
    // Counted in the fixture: four transactions, -64.10 + 1500.00 + (no amount) - 35.90 = 1400.00.
    ASSERT_EQ(rows.size(), 4u) << errorText();
    EXPECT_EQ(val(rows[0], "PartyNm"), "Jumbo Supermarkt");
    EXPECT_EQ(val(rows[0], "Amt"), "64.1");
    EXPECT_EQ(val(rows[1], "PartyNm"), "Gemeente Utrecht");
    EXPECT_EQ(val(rows[2], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[3], "PartyNm"), "NS Reizigers");
    const auto sum =
        query(db, "SELECT SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE -Amt END) AS s FROM Transactions");
    EXPECT_EQ(val(sum[0], "s"), "1400.0");
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[1], "Amt"), "1000.0");  // opening: 2400.00 - 1400.00
    EXPECT_TRUE(ErrorModule::bIsError.load());
    const std::string report = errorText();
    for (const char* line : {"line 46: <STMTTRN> while <STMTTRN> was still open; <STMTTRN> was closed there and kept",
                             "line 54: transaction without an amount (<TRNAMT>), stored without one",
                             "line 66: </BANKTRANLIST> while <STMTTRN> was still open"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

TEST_F(OfxReaderTest, AGarbledStatementEndStillGivesBothStatements) {
    read(fixture("ofx/broken/garbled_close_statement.ofx"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 4u) << errorText();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(val(rows[i], "StmtId"), "20240405-A") << i;
        EXPECT_EQ(val(rows[i], "StmtElctrncSeqNb"), "1") << i;
        EXPECT_EQ(val(rows[i], "StmtCcy"), "EUR") << i;
    }
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(val(rows[i], "StmtId"), "20240405-B") << i;
        EXPECT_EQ(val(rows[i], "StmtElctrncSeqNb"), "2") << i;
        EXPECT_EQ(val(rows[i], "StmtCcy"), "USD") << i;
        EXPECT_EQ(val(rows[i], "StmtIBAN"), "US-0042") << i;
    }
    // Two balance rows per ledger balance; the available balance is never taken for one.
    const auto b = bal();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(val(b[0], "Amt"), "535.9");
    EXPECT_EQ(val(b[1], "Amt"), "500.0");  // 535.90 - (-64.10 + 100.00)
    EXPECT_EQ(val(b[3], "Amt"), "100.0");  // 79.75 - (-12.00 - 8.25)
    EXPECT_EQ(val(b[3], "Ccy"), "USD");
    const std::string report = errorText();
    for (const char* line : {"line 45: <AVAILBAL> while <LEDGERBAL> was still open",
                             "line 51: <STMTTRNRS> while <STMTRS> was still open; <STMTRS> was closed there and kept"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

TEST_F(OfxReaderTest, DatesAmountsAndUnfinishedTransaction) {
    std::string f =
        "<OFX>\n<DTSERVER>20240305\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>EURO\n<ACCTID> 1234 </ACCTID>\n"
        "<STMTTRN>\n<DTUSER>20240301\n<DTPOSTED>20240302\n<TRNAMT>-12,345\n<NAME> Spatie</NAME>\n</STMTTRN>\n"
        "<STMTTRN>\n<TRNAMT>3.50\n";
    read(write("edge.ofx", f));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "StmtCreDtTm"), "2024-03-05 00:00:00");
    // A currency of four letters is stored as written and told, never cut to three in silence.
    EXPECT_EQ(val(rows[0], "StmtCcy"), "EURO");
    EXPECT_NE(errorText().find("'EURO'"), std::string::npos) << errorText();
    EXPECT_EQ(val(rows[0], "StmtIBAN"), "1234 ");    // trimmed before the closing tag is removed
    EXPECT_EQ(val(rows[0], "ValDt"), "2024-03-02");  // DTPOSTED after DTUSER
    EXPECT_EQ(val(rows[0], "Amt"), "12.35");
    EXPECT_EQ(val(rows[0], "PartyNm"), " Spatie");
    EXPECT_EQ(val(rows[0], "StmtId"), "");
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 2);  // the unfinished one was counted, not written
    // ... and the file that ends inside it is reported as cut short.
    EXPECT_NE(errorText().find("the file ends inside a transaction"), std::string::npos) << errorText();
}

TEST_F(OfxReaderTest, EmptyFileAndMissingDatabase) {
    read(write("empty.ofx", ""));
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), -1);
    EXPECT_TRUE(errorRows().empty());

    beginFile("11");
    ReadOFX10(fixture("ofx/ofx102_two_statements.ofx"), dir / "none" / "data.sqlite");
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
}

TEST_F(OfxReaderTest, CreditCardStatementYieldsNoRowsAndAReport) {
    std::string f =
        "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n<CREDITCARDMSGSRSV1>\n<CCSTMTTRNRS>\n<TRNUID>1\n<CCSTMTRS>\n"
        "<CURDEF>EUR\n<CCACCTFROM>\n<ACCTID>4111111111111111\n</CCACCTFROM>\n<BANKTRANLIST>\n<STMTTRN>\n"
        "<DTPOSTED>20240301\n<TRNAMT>-9.99\n</STMTTRN>\n</BANKTRANLIST>\n</CCSTMTRS>\n</CCSTMTTRNRS>\n"
        "</CREDITCARDMSGSRSV1>\n</OFX>\n";
    read(write("card.ofx", f));
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_NE(errorText().find("card.ofx"), std::string::npos);
    // The report says what is missing (elements need no line of their own any more).
    EXPECT_NE(errorText().find("<STMTTRNRS>"), std::string::npos) << errorText();
    EXPECT_TRUE(CAMTMT940::sIBANread.get().empty());
}

// The sign of an amount is the sign of the number stored: a blank or a tab before the minus keeps it.
TEST_F(OfxReaderTest, ABlankOrTabBeforeTheMinusKeepsIt) {
    read(fixture("ofx/hostile/signs_after_blanks.ofx"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[0], "Amt"), "20.0");
    EXPECT_EQ(val(rows[0], "PartyType"), "Cdtr");
    EXPECT_EQ(val(rows[1], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[1], "Amt"), "7.5");
    EXPECT_EQ(val(rows[2], "CdtDbtInd"), "CRDT");
    // Ledger -27.50, entries -20.00 - 7.50 + 100.00: the opening balance is -100.00.
    auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[0], "Tp"), "CLBD");
    EXPECT_EQ(val(b[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(b[0], "Amt"), "27.5");
    EXPECT_EQ(val(b[1], "Tp"), "PRCD");
    EXPECT_EQ(val(b[1], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(b[1], "Amt"), "100.0");
}

// A credit-card statement beside a bank statement is reported, as a file of a card statement alone
// is; a statement whose block tag is garbled is read and reported, never dropped in silence.
TEST_F(OfxReaderTest, NoStatementIsDroppedInSilence) {
    read(fixture("ofx/hostile/card_beside_bank.ofx"));
    EXPECT_EQ(count(db, "Transactions"), 1);  // the bank statement's transaction only
    EXPECT_NE(errorText().find("Regel 55: creditcardafschrift (<CCSTMTRS>) naast het bankafschrift"),
              std::string::npos)
        << errorText();
    EXPECT_TRUE(ErrorModule::bIsError.load());

    SetUp();
    read(fixture("ofx/hostile/garbled_statement_block.ofx"));
    // The first statement's <STMTTRNRS> and the third one's <STMTRS> are garbled.
    auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[0], "StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(val(rows[0], "StmtId"), "20240430-1");
    EXPECT_EQ(val(rows[0], "Amt"), "1450.0");
    EXPECT_EQ(val(rows[1], "StmtIBAN"), "NL02ABNA0123456789");
    EXPECT_EQ(val(rows[2], "StmtIBAN"), "NL39ABNA0987654321");
    EXPECT_EQ(val(rows[2], "StmtId"), "20240430-3");
    EXPECT_EQ(val(rows[2], "StmtCcy"), "EUR");
    EXPECT_EQ(count(db, "Balansen"), 6);
    for (const char* part : {"Regel 29: afschrift (<STMTRS>) zonder leesbaar afschriftblok <STMTTRNRS> ervoor",
                             "Regel 91: <CURDEF> zonder leesbaar afschriftbegin (<STMTRS>) ervoor"})
        EXPECT_NE(errorText().find(part), std::string::npos) << errorText();
}

// Two amounts in one transaction and a transaction without a posting date are reported; the rows stay
// as read. The account, given after the transaction list, is the account of every transaction of
// the statement; the opening balance counts the amount stored, the last of the two.
TEST_F(OfxReaderTest, TransactionFaultsAreReported) {
    read(fixture("ofx/hostile/transaction_faults.ofx"));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "Amt"), "6.42");  // the last amount, as before
    EXPECT_EQ(val(rows[1], "BookgDt"), "<NULL>");
    for (const Row& r : rows) EXPECT_EQ(val(r, "StmtIBAN"), "NL12SNSB0123456789");
    // Ledger 423.58, stored -6.42 - 12.00: the opening balance is 442.00.
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[0], "StmtIBAN"), "NL12SNSB0123456789");
    EXPECT_EQ(val(b[1], "Tp"), "PRCD");
    EXPECT_EQ(val(b[1], "Amt"), "442.0");
    for (const char* part : {"Regel 40: tweede bedrag (<TRNAMT>) in één transactie",
                             "Regel 42: transactie zonder boekingsdatum (<DTPOSTED>)"})
        EXPECT_NE(errorText().find(part), std::string::npos) << errorText();
    EXPECT_EQ(errorText().find("<BANKACCTFROM>"), std::string::npos) << errorText();
}

// An entry in another currency than its statement's (<CURRENCY>) is reported with the entry; the
// currency an amount was converted from into the statement's (<ORIGCURRENCY>, line 58) is not; a
// statement without <CURDEF> takes no currency from the one before it; <CURDEF> is read in upper
// case.
TEST_F(OfxReaderTest, CurrenciesOfEntriesAndStatements) {
    read(fixture("ofx/hostile/currencies.ofx"));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(val(rows[0], "StmtCcy"), "USD");
    EXPECT_EQ(val(rows[3], "StmtCcy"), "");
    auto b = bal();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(val(b[0], "Ccy"), "USD");
    EXPECT_EQ(val(b[2], "Ccy"), "");
    for (const char* part : {"Regel 47: transactie in EUR, het afschrift is in USD",
                             "Afschrift 20240430-2 van rekening US12CITI0000123456 in bestand currencies.ofx (vanaf "
                             "regel 85) heeft geen munt (<CURDEF>)"})
        EXPECT_NE(errorText().find(part), std::string::npos) << errorText();
    EXPECT_EQ(errorText().find("transactie in USD"), std::string::npos) << errorText();
    EXPECT_EQ(errorText().find("Regel 58"), std::string::npos) << errorText();
}

// The transaction type against the sign of the amount: a credit or deposit positive; a debit,
// cheque, cash, payment, point of sale, cash machine, fee or service charge negative. Each
// contradiction is told with its line, amount and type, and the amount stored as written; other
// types, and an amount of zero, say nothing. Before, the type was not looked at.
TEST_F(OfxReaderTest, AnAmountWhoseSignContradictsItsTypeIsTold) {
    read(fixture("ofx/hostile/sign_against_type.ofx"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(val(rows[1], "CdtDbtInd") + " " + val(rows[1], "Amt"), "DBIT 250.0");  // CREDIT -250.00
    EXPECT_EQ(val(rows[3], "CdtDbtInd") + " " + val(rows[3], "Amt"), "CRDT 12.5");   // DEBIT 12.50
    const char* credit = "een bijschrijving; het bedrag is opgeslagen zoals geschreven";
    const char* debit = "een afschrijving; het bedrag is opgeslagen zoals geschreven";
    const struct {
        int line;
        const char* amount;
        const char* type;
        const char* side;
    } told[] = {
        {49, "-250,00", "CREDIT", credit}, {56, "-40,00", "DEP", credit},   {63, "12,50", "DEBIT", debit},
        {77, "75,00", "CHECK", debit},     {91, "30,00", "PAYMENT", debit}, {98, "4,95", "POS", debit},
        {105, "50,00", "ATM", debit},      {112, "1,25", "FEE", debit},
    };
    std::vector<std::string> expected;
    for (const auto& t : told)
        expected.push_back("Regel " + std::to_string(t.line) + ": bedrag " + t.amount + " bij transactiesoort " +
                           t.type + " (<TRNTYPE>), " + t.side);
    std::vector<std::string> warnings;
    for (const std::string& r : errorRows())
        if (r.find("(<TRNTYPE>)") != std::string::npos) warnings.push_back(r);
    EXPECT_EQ(warnings, expected) << errorText();
}

// The same in English: the side the type names in the user's language.
TEST_F(OfxReaderTest, AnAmountAgainstItsTypeIsToldInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(fixture("ofx/hostile/sign_against_type.ofx"));
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    for (const char* part : {"Line 49: amount -250.00 against transaction type CREDIT (<TRNTYPE>), a credit; the "
                             "amount was stored as written",
                             "Line 63: amount 12.50 against transaction type DEBIT (<TRNTYPE>), a debit; the amount "
                             "was stored as written"})
        EXPECT_NE(err.find(part), std::string::npos) << err;
}

// Character references in every text field (the statement's id, the transaction's id, name and
// remittance text): the five named ones, HTML's named characters and numeric ones decoded once,
// then folded as the reader folds every text (a no-break space is a blank, "é" an "e"); an unknown
// one or one without ";" kept as written. Before, "Jansen &amp; Zn" was stored as written, and name
// screening missed it; "Caf&eacute;" and "&nbsp;" stayed as written too.
TEST_F(OfxReaderTest, CharacterReferencesAreDecodedInEveryTextField) {
    read(fixture("ofx/hostile/entities.ofx"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "StmtId"), "20240531-1");
    EXPECT_EQ(val(rows[0], "NtryRef"), "E&1");
    EXPECT_EQ(val(rows[0], "PartyNm"), "Jansen & Zn");
    EXPECT_EQ(val(rows[0], "Ustrd"), "Factuur <2024-17> \"mei\" '24 & & cafe  &amp");
    EXPECT_EQ(val(rows[1], "PartyNm"), "Smit &amp; Co");
    EXPECT_EQ(val(rows[1], "Ustrd"), "Cafe ?5  regel");
    EXPECT_EQ(val(bal()[0], "StmtId"), "20240531-1");
}
