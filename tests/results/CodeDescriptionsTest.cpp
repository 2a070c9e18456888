// Descriptions of the bank's own and the ISO 20022 transaction codes of a transaction row.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/Db.h"
#include "results/CodeDescriptions.h"

namespace fs = std::filesystem;
using CAMTMT940::bankCodeDescription;
using CAMTMT940::isoCodeDescription;

namespace {

// Runs both lookups against two small SQLite files that are built anew for each test: a
// Transactions table that supplies the codes of a row, and a reference database that supplies the
// texts. A call names the data file, the reference file, a row id and whether Dutch is wanted, and
// an empty string stands for every way of finding nothing. The tests address the transactions by
// the row ids 1 to 5 that follow from the insert order, so a new row belongs after the last one.
class CodeDescriptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side out of each other's folder.
        // Clearing it first matters when an aborted run left files under the same id: CREATE TABLE
        // would fail on a table that already exists.
        dir = fs::temp_directory_path() / ("kv-codes-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        data = dir / "data.sqlite";
        ref = dir / "banktransactioncodes.db";
        Db d(data.string(), "", OpenMode::CreateReadWrite);
        d.exec("CREATE TABLE Transactions (PrtryCd TEXT, PrtryIssr TEXT, DomnCd TEXT, FmlyCd TEXT, SubFmlyCd TEXT)");
        // The stray blanks and lower case have to be cleaned before the lookup: ' 541 ' must
        // become 541 to meet the key RABOBANK|541, and ' pmnt', 'rcdt ' and 'esct' must become
        // PMNT, RCDT and ESCT.
        d.exec("INSERT INTO Transactions VALUES (' 541 ', 'RABOBANK', ' pmnt', 'rcdt ', 'esct')");  // 1
        d.exec("INSERT INTO Transactions VALUES ('100', 'ing group', 'PMNT', 'ICDT', 'ESCT')");     // 2
        d.exec("INSERT INTO Transactions VALUES ('', 'RABOBANK', 'PMNT', 'RCDT', '')");             // 3
        d.exec("INSERT INTO Transactions VALUES ('77', 'rabobank', 'ACMT', 'MDOP', 'CHRG')");       // 4
        d.exec("INSERT INTO Transactions VALUES ('0541', 'RABOBANK', NULL, NULL, NULL)");           // 5
        Db r(ref.string(), "", OpenMode::CreateReadWrite);
        r.exec(
            "CREATE TABLE BankTransCodes (Key TEXT, Issuer TEXT, Code TEXT, Description_EN TEXT, Description_NL TEXT)");
        r.exec(
            "INSERT INTO BankTransCodes VALUES ('RABOBANK|541', 'RABOBANK', '541', ' SEPA credit transfer ', "
            "'SEPA-overboeking')");
        r.exec("INSERT INTO BankTransCodes VALUES ('ING_BANK_GROUP|100', 'ING_BANK_GROUP', '100', 'Transfer', '')");
        // Row 4 leads to rabobank|77, which differs from this key in case alone, so an empty
        // answer for it shows that the comparison minds case.
        r.exec("INSERT INTO BankTransCodes VALUES ('RABOBANK|77', ' RABOBANK ', '77', 'Charges', '')");
        r.exec(
            "CREATE TABLE ISO20022Codetabel (Code TEXT, Domain TEXT, Family TEXT, Subfamily TEXT, DescriptionEN TEXT, "
            "DescriptionNL TEXT)");
        r.exec(
            "INSERT INTO ISO20022Codetabel VALUES ('PMNT.RCDT.ESCT', 'PMNT', 'RCDT', 'ESCT', 'SEPA Credit Transfer', "
            "'')");
        r.exec(
            "INSERT INTO ISO20022Codetabel VALUES ('PMNT.ICDT.ESCT', 'pmnt', 'ICDT', 'ESCT', 'SEPA Credit Transfer', "
            "'SEPA-overboeking')");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir, data, ref;
};

}  // namespace

TEST_F(CodeDescriptionsTest, BankCodeByIssuerAndCodeAsStored) {
    EXPECT_EQ(bankCodeDescription(data, ref, 1, false), "SEPA credit transfer");
    EXPECT_EQ(bankCodeDescription(data, ref, 1, true), "SEPA-overboeking");
    // "ING GROUP" in any case is looked up as ING_BANK_GROUP; the Dutch text is empty, so English.
    EXPECT_EQ(bankCodeDescription(data, ref, 2, false), "Transfer");
    EXPECT_EQ(bankCodeDescription(data, ref, 2, true), "Transfer");
    // An empty code part, a code stored in another form, a missing row or row id below 1: empty.
    EXPECT_EQ(bankCodeDescription(data, ref, 3, false), "");
    // '0541' and '541' are equal as numbers but not as texts, and the lookup compares texts.
    EXPECT_EQ(bankCodeDescription(data, ref, 5, false), "");
    EXPECT_EQ(bankCodeDescription(data, ref, 99, false), "");
    EXPECT_EQ(bankCodeDescription(data, ref, 0, false), "");
    EXPECT_EQ(bankCodeDescription(data, ref, -4, false), "");
    // The key is exact: an issuer stored in lower case finds no row and gets no second attempt.
    EXPECT_EQ(bankCodeDescription(data, ref, 4, true), "");
    EXPECT_EQ(bankCodeDescription(data, ref, 4, false), "");
}

TEST_F(CodeDescriptionsTest, IsoCodeTrimmedUpperCasedWithSecondQueryAndDutchFallback) {
    EXPECT_EQ(isoCodeDescription(data, ref, 1, false), "SEPA Credit Transfer");
    EXPECT_EQ(isoCodeDescription(data, ref, 1, true), "SEPA Credit Transfer");  // Dutch empty: English
    // Found through domain, family and sub-family when Code is written with points.
    EXPECT_EQ(isoCodeDescription(data, ref, 2, true), "SEPA-overboeking");
    EXPECT_EQ(isoCodeDescription(data, ref, 3, false), "");  // empty sub-family
    EXPECT_EQ(isoCodeDescription(data, ref, 4, false), "");  // not in the table
    EXPECT_EQ(isoCodeDescription(data, ref, 5, false), "");
    EXPECT_EQ(isoCodeDescription(data, ref, 0, false), "");
}

TEST_F(CodeDescriptionsTest, MissingFilesAndBrokenTablesGiveEmptyTexts) {
    EXPECT_EQ(bankCodeDescription(dir / "none.sqlite", ref, 1, false), "");
    EXPECT_EQ(bankCodeDescription(data, dir / "none.db", 1, false), "");
    EXPECT_EQ(isoCodeDescription(data, dir / "none.db", 1, false), "");
    fs::path broken = dir / "broken.db";
    {
        // The inner block ends the connection before the lookups open the file. What remains is a
        // readable database without either reference table, so here the query fails and not the
        // opening.
        Db b(broken.string(), "", OpenMode::CreateReadWrite);
        b.exec("CREATE TABLE Other (x)");
    }
    EXPECT_EQ(bankCodeDescription(data, broken, 1, false), "");
    EXPECT_EQ(isoCodeDescription(data, broken, 1, false), "");
    fs::path notData = dir / "notdata.sqlite";
    {
        Db b(notData.string(), "", OpenMode::CreateReadWrite);
        b.exec("CREATE TABLE Other (x)");
    }
    EXPECT_EQ(bankCodeDescription(notData, ref, 1, false), "");
}

TEST_F(CodeDescriptionsTest, TheShippedReferenceDatabaseDescribesIsoCodesInBothLanguages) {
    fs::path shipped = fs::path(KV_BINARY_DIR) / "resources" / "banktransactioncodes.db";
    // Stop here if the file is absent: a lookup in a missing file answers an empty text, and the
    // checks below would then look like wrong descriptions.
    ASSERT_TRUE(fs::exists(shipped));
    EXPECT_EQ(isoCodeDescription(data, shipped, 1, false), "SEPA Credit Transfer");
    EXPECT_EQ(isoCodeDescription(data, shipped, 1, true), "SEPA-overboeking");
    // Row 4 holds ACMT, MDOP and CHRG, which the small table of the fixture lacks, so this text
    // can come from the shipped table alone.
    EXPECT_EQ(isoCodeDescription(data, shipped, 4, false), "Charges (Generic)");
    Db s(shipped.string(), "", OpenMode::ReadOnly);
    // COUNT(DescriptionNL) skips NULL, so equal counts mean that no row has a NULL Dutch text; an
    // empty string would still be counted. Both expected numbers change with the number of rows in
    // the table.
    auto st = s.prepare("SELECT COUNT(*), COUNT(DescriptionNL) FROM ISO20022Codetabel");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getInt64(0), 1527);
    EXPECT_EQ(st.getInt64(1), 1527);
    // The code column is dotted and upper case, so a lookup by the joined code finds it.
    auto dotted = s.prepare("SELECT COUNT(*) FROM ISO20022Codetabel WHERE Code = 'PMNT.RCDT.ESCT'");
    ASSERT_TRUE(dotted.step());
    EXPECT_EQ(dotted.getInt64(0), 1);
}
