// MT940 files that are odd but readable: no entry may be lost or misread while the run says it
// succeeded. Each case below once lost an entry, stored a wrong value or filed a statement under
// the account of the one before.

#include <fstream>
#include <string>

#include "MT940TestSupport.h"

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
    EXPECT_TRUE(errorHas("Regel 4 van bestand long_amount.sta heeft een ongeldige datum of een ongeldig bedrag"))
        << errorText();
    const auto bal = balances();
    ASSERT_EQ(bal.size(), 2u);
    EXPECT_EQ(bal[1].at("Amt"), kNull);  // 400 nines would have been stored as infinity
    EXPECT_TRUE(errorHas("Regel 8 van bestand long_amount.sta: het bedrag")) << errorText();

    Db db(db_.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM Transactions WHERE Amt > 1e300 OR Amt < -1e300");
    st.step();
    EXPECT_EQ(st.getInt64(0), 0);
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
