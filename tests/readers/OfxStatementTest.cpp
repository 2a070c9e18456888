// An OFX statement is read as a whole: its currency, account, transaction list and ledger balance may
// come in any order inside <STMTRS> and give the same rows and balances; a statement that has no
// currency at its end is told in the statement check's form; the other transaction responses of a
// file (a transfer, a bill payment) are passed over without a word; a statement given twice stores
// what the batch's repeated-statement report reads.

#include <gtest/gtest.h>

#include <algorithm>

#include "CamtTestSupport.h"
#include "convert/RepeatedStatements.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/shared/StatementFingerprint.h"

using namespace readertest;

namespace {

fs::path statementFixture(const std::string& name) { return fixture("ofx/statement/" + name); }

class OfxStatementTest : public ReaderTest {
protected:
    void read(const std::string& name) {
        beginFile("11");
        ReadOFX10(statementFixture(name), db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    // The report's rows that hold the text.
    static std::size_t rowsWith(const std::string& part) {
        const auto rows = errorRows();
        return static_cast<std::size_t>(std::count_if(
            rows.begin(), rows.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; }));
    }
};

// usual_order.ofx has its parts in the order OFX writes them: <CURDEF>, <BANKACCTFROM>,
// <BANKTRANLIST> (-42.50 + 50.00 - 12.50 = -5.00), <LEDGERBAL> 100.00, <AVAILBAL>. Each other file
// holds the same statement with its parts in another order.
TEST_F(OfxStatementTest, TheOrderOfAStatementsPartsChangesNoRowAndNoBalance) {
    read("usual_order.ofx");
    const auto usualRows = rowsOfFile(db, "Transactions", "usual_order.ofx");
    const auto usualBalances = rowsOfFile(db, "Balansen", "usual_order.ofx");
    ASSERT_EQ(usualRows.size(), 3u);
    for (const Row& r : usualRows) {
        EXPECT_EQ(val(r, "StmtIBAN"), "NL69INGB0123456789");
        EXPECT_EQ(val(r, "StmtCcy"), "EUR");
        EXPECT_EQ(val(r, "StmtId"), "20240531-1");
    }
    // By hand: the opening balance is 100.00 - (-5.00) = 105.00, dated with the first booking date.
    ASSERT_EQ(usualBalances.size(), 2u);
    EXPECT_EQ(val(usualBalances[0], "Tp"), "CLBD");
    EXPECT_EQ(val(usualBalances[0], "Amt"), "100.0");
    EXPECT_EQ(val(usualBalances[0], "Dt"), "2024-05-28");
    EXPECT_EQ(val(usualBalances[0], "Ccy"), "EUR");
    EXPECT_EQ(val(usualBalances[0], "StmtIBAN"), "NL69INGB0123456789");
    EXPECT_EQ(val(usualBalances[1], "Tp"), "PRCD");
    EXPECT_EQ(val(usualBalances[1], "Amt"), "105.0");
    EXPECT_EQ(val(usualBalances[1], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(usualBalances[1], "Dt"), "2024-05-03");

    for (const char* name : {"curdef_after_list.ofx", "ledger_before_list.ofx", "account_after_list.ofx",
                             "reversed.ofx", "other_responses.ofx"}) {
        read(name);
        EXPECT_EQ(rowsOfFile(db, "Transactions", name), usualRows) << name;
        EXPECT_EQ(rowsOfFile(db, "Balansen", name), usualBalances) << name;
    }
    // None of them is warned about; only the statement's account is listed (not the accounts of the
    // transfers and the bill payment that other_responses.ofx also holds).
    EXPECT_TRUE(errorRows().empty()) << errorText();
    EXPECT_EQ(CAMTMT940::sIBANread.get(), std::vector<std::string>{"NL69INGB0123456789"});
}

// A response that is passed over ends at its closing tag; when that tag is missing, at the next
// statement; one that stands where a statement's closing tags are missing closes the statement (which
// is told) and changes nothing of it.
TEST_F(OfxStatementTest, APassedOverResponseNeverTakesAStatementsPart) {
    const std::string statement =
        "<STMTTRNRS>\n<TRNUID>7\n<STMTRS>\n<CURDEF>EUR\n<BANKACCTFROM>\n<ACCTID>NL69INGB0123456789\n"
        "</BANKACCTFROM>\n<BANKTRANLIST>\n<STMTTRN>\n<DTPOSTED>20240503\n<TRNAMT>-42.50\n</STMTTRN>\n"
        "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>100.00\n</LEDGERBAL>\n";
    const std::string transfer =
        "<INTRATRNRS>\n<TRNUID>1001\n<INTRARS>\n<CURDEF>USD\n<XFERINFO>\n<BANKACCTFROM>\n"
        "<ACCTID>NL20INGB0001234567\n</BANKACCTFROM>\n<TRNAMT>250.00\n</XFERINFO>\n</INTRARS>\n";
    struct Case {
        const char* what;
        std::string body;
        const char* told;  // a part of the one report row, or none
    };
    const Case cases[] = {
        {"closing tag missing", transfer + statement + "</STMTRS>\n</STMTTRNRS>\n", nullptr},
        {"nested in a synchronisation response",
         "<INTRASYNCRS>\n<TOKEN>1\n" + transfer + "</INTRATRNRS>\n" + transfer + "</INTRATRNRS>\n</INTRASYNCRS>\n" +
             statement + "</STMTRS>\n</STMTTRNRS>\n",
         nullptr},
        {"statement closing response after the statement",
         statement + "</STMTRS>\n</STMTTRNRS>\n<STMTENDTRNRS>\n<TRNUID>8\n<STMTENDRS>\n<CURDEF>USD\n"
                     "<BANKACCTFROM>\n<ACCTID>NL20INGB0001234567\n</BANKACCTFROM>\n</STMTENDRS>\n</STMTENDTRNRS>\n",
         nullptr},
        {"statement's closing tags missing", statement + transfer + "</INTRATRNRS>\n",
         "<INTRATRNRS> terwijl <STMTRS> nog open was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        beginFile("11");
        ReadOFX10(write("responses.ofx", "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n<BANKMSGSRSV1>\n" + c.body +
                                             "</BANKMSGSRSV1>\n</OFX>\n"),
                  db);
        const auto rows = tx();
        ASSERT_EQ(rows.size(), 1u) << errorText();
        EXPECT_EQ(val(rows[0], "StmtIBAN"), "NL69INGB0123456789");
        EXPECT_EQ(val(rows[0], "StmtCcy"), "EUR");
        EXPECT_EQ(val(rows[0], "StmtElctrncSeqNb"), "1");
        const auto b = bal();
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(val(b[1], "Amt"), "142.5");
        EXPECT_EQ(CAMTMT940::sIBANread.get(), std::vector<std::string>{"NL69INGB0123456789"});
        if (c.told) {
            EXPECT_EQ(rowsWith(c.told), 1u) << errorText();
            EXPECT_EQ(rowsWith("Regel "), 1u) << errorText();
        } else {
            EXPECT_TRUE(errorRows().empty()) << errorText();
        }
    }
}

// A transaction's own currency given before the statement's <CURDEF> is compared with it all the
// same: the entry in USD is told, the one in EUR (the statement's currency) is not.
TEST_F(OfxStatementTest, AnEntrysCurrencyIsComparedWithACurrencyGivenAfterIt) {
    read("entry_currency_before_curdef.ofx");
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "StmtCcy"), "EUR");
    EXPECT_EQ(val(rows[1], "StmtCcy"), "EUR");
    EXPECT_EQ(rowsWith("Regel 59: transactie in USD, het afschrift is in EUR"), 1u) << errorText();
    EXPECT_EQ(rowsWith("transactie in"), 1u) << errorText();
}

// A statement without <CURDEF> anywhere: its rows and balances are stored without a currency, and the
// statement is named as the statement check names one (file, statement, account), on the command
// line as well (see CommandlineOfxTest).
TEST_F(OfxStatementTest, AStatementWithoutACurrencyIsToldWithItsFileStatementAndAccount) {
    read("no_currency.ofx");
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[2], "StmtCcy"), "");
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[0], "Ccy"), "");
    EXPECT_EQ(rowsWith("Afschrift 20240531-1 van rekening NL69INGB0123456789 in bestand no_currency.ofx (vanaf regel "
                       "29) heeft geen munt (<CURDEF>); de transacties en saldi ervan zijn zonder munt opgeslagen."),
              1u)
        << errorText();
}

// A second ledger balance in one statement (90.00 before the transactions, 100.00 after them): one
// closing balance is stored, the last, with the opening balance worked out from all transactions;
// the other is told.
TEST_F(OfxStatementTest, ASecondLedgerBalanceIsToldAndTheLastIsStored) {
    read("two_ledger_balances.ofx");
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u) << errorText();
    EXPECT_EQ(val(b[0], "Tp"), "CLBD");
    EXPECT_EQ(val(b[0], "Amt"), "100.0");
    EXPECT_EQ(val(b[1], "Tp"), "PRCD");
    EXPECT_EQ(val(b[1], "Amt"), "105.0");
    EXPECT_EQ(rowsWith("Regel 70: tweede saldo (<LEDGERBAL>) in één afschrift; het laatste saldo is opgeslagen"), 1u)
        << errorText();
}

// The same statement twice in one file (<STMTTRNRS> twice), in the usual order and with the ledger
// balance before the transactions: both copies are stored with the account, the statement number
// and the closing date, and their prints are the same, so the batch's repeated-statement report
// names the statement.
TEST_F(OfxStatementTest, AStatementGivenTwiceIsSeenByTheRepeatedStatementReport) {
    for (const char* name : {"repeated_usual_order.ofx", "repeated_ledger_first.ofx"}) {
        SCOPED_TRACE(name);
        SetUp();
        stmtprint::beginBatch();
        read(name);
        EXPECT_EQ(count(db, "Transactions"), 6);
        EXPECT_TRUE(errorRows().empty()) << errorText();
        const auto texts = importexport::repeatedInBatch(stmtprint::batch(), {statementFixture(name)});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("afschrift 20240531-1 van rekening NL69INGB0123456789 met eindsaldo op 2024-05-28 "
                                "staat 2 keer in deze bestanden (" +
                                std::string(name) + ")"),
                  std::string::npos)
            << texts[0];
    }
}

// A transaction given twice in one statement (fitid_twice.ofx: the credit of 50.00 with FITID
// 20240515001 on lines 47 and 56): the FITID names one transaction of the account, so the second is
// told with both lines; both stay stored, as read. The same FITIDs in a statement given twice are the
// batch's to tell (above), not each statement's.
TEST_F(OfxStatementTest, ATransactionIdGivenTwiceInAStatementIsTold) {
    read("fitid_twice.ofx");
    EXPECT_EQ(count(db, "Transactions"), 4);
    EXPECT_EQ(rowsWith("Regel 56: transactie-id (<FITID>) 20240515001 komt al voor op regel 47 van dit afschrift; "
                       "de transactie is nogmaals opgeslagen"),
              1u)
        << errorText();
    EXPECT_EQ(rowsWith("<FITID>"), 1u) << errorText();
}

}  // namespace
