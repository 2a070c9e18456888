#include <gtest/gtest.h>

#include "CamtTestSupport.h"
#include "readers/ReadOFX10.h"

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

    // Closing tags, a "+" sign, entities kept as written.
    const Row& t2 = rows[1];
    EXPECT_EQ(val(t2, "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(t2, "PartyType"), "Dbtr");
    EXPECT_EQ(val(t2, "Amt"), "1250.0");
    EXPECT_EQ(val(t2, "NtryRef"), "2024010200007");
    EXPECT_EQ(val(t2, "PartyNm"), "Werkgever BV");
    EXPECT_EQ(val(t2, "Ustrd"), "Salaris januari &amp; bonus");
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

TEST_F(OfxReaderTest, EverythingOnOneLineIsReported) {
    read(fixture("ofx/ofx_one_line.ofx"));
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_TRUE(ErrorModule::bIsError.load());
    EXPECT_NE(errorText().find("no bank statement found"), std::string::npos);
    EXPECT_EQ(errorRows().front(), "READ, BANKTYPE : 11");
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
    EXPECT_EQ(val(rows[0], "StmtCcy"), "EUR");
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
    EXPECT_TRUE(CAMTMT940::sIBANread.get().empty());
}
