// The statement converter's own text operations, its row-set test and its database creation.

#include "convert/DriverTestSupport.h"

using namespace drivertest;

namespace {

// Checks the converter's static text, date and amount helpers on literal values, then its database
// work on a real SQLite file. The helper tests need no set-up because they call static methods.
// The database tests run on the DriverTest fixture, which resets the run globals and gives each
// test its own temporary folder. There CreateDatabase has to come first, as the inserts and the
// reader work on the tables it makes.
TEST(ConverterText, RepeatTabsAndSpaces) {
    EXPECT_EQ(CAMTMT940class::Repeat("ab", 3), "ababab");
    EXPECT_EQ(CAMTMT940class::Repeat("ab", 0), "");
    EXPECT_EQ(CAMTMT940class::Repeat("ab", -2), "");
    EXPECT_EQ(CAMTMT940class::sTabs(2), "\t\t");
    // Each level is two spaces wide, so 3 gives six.
    EXPECT_EQ(CAMTMT940class::sSpatie(3), "      ");
    EXPECT_EQ(CAMTMT940class::sSpatie(0), "");
}

TEST(ConverterText, Escaping) {
    // Carriage return and line feed become character references, and both kinds of quote are
    // escaped; the OFX variant below leaves quotes as they are.
    EXPECT_EQ(CAMTMT940class::escapeXMLdata("A&B \"q\" <x> it's\r\n"),
              "A&amp;B &quot;q&quot; &lt;x&gt; it&apos;s&#xD;&#xA;");
    EXPECT_EQ(CAMTMT940class::escapeOFXdata("A&B <x> \"q\" it's"), "A&amp;B &lt;x&gt; \"q\" it's");
    // The nine characters are dropped, not replaced, while the dot before the extension stays.
    EXPECT_EQ(CAMTMT940class::sEscapeFileName("a\\b/c:d*e?f\"g<h>i|j.sta"), "abcdefghij.sta");
}

TEST(ConverterText, Dates) {
    EXPECT_EQ(CAMTMT940class::sGetMT940date("2024-02-29"), "240229");
    EXPECT_EQ(CAMTMT940class::sGetMT940date("1999-12-31"), "991231");
    EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA("2024-03-01"), "2024-02-29");
    EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA("2023-03-01"), "2023-02-28");
    EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA("2024-01-01"), "2023-12-31");
    EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA("2024-05-17"), "2024-05-16");
    // Not a date: returned unchanged rather than made up.
    EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA(""), "");
    EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA("2023-02-30"), "2023-02-30");
    EXPECT_EQ(CAMTMT940class::sGetMT940date("20240229"), "20240229");
}

TEST(ConverterText, Mt940Conversions) {
    EXPECT_EQ(CAMTMT940class::sConvDatumMT940("240229", ""), "2024-02-29");
    // Four digits carry no year, so it comes from the reference date: 1231 beside 2024-01-02 falls
    // in 2023, and 0102 beside 2023-12-30 in 2024.
    EXPECT_EQ(CAMTMT940class::sConvDatumMT940("1231", "2024-01-02"), "2023-12-31");
    EXPECT_EQ(CAMTMT940class::sConvDatumMT940("0102", "2023-12-30"), "2024-01-02");
    EXPECT_EQ(CAMTMT940class::sConvDatumMT940("0315", "2024-03-14"), "2024-03-15");
    EXPECT_EQ(CAMTMT940class::sConvAmntMT940("1234,5"), "1234.50");
    // A trailing letter after the amount is ignored.
    EXPECT_EQ(CAMTMT940class::sConvAmntMT940("12,34N"), "12.34");
    EXPECT_EQ(CAMTMT940class::sConvAmntMT940(""), "0.00");
}

class ConverterDbTest : public DriverTest {};

TEST_F(ConverterDbTest, IsNieuwAfschriftComparesAccountAndStatementNumber) {
    CAMTMT940class converter;
    converter.fDatabase = dataDb();
    converter.CreateDatabase();
    ASSERT_TRUE(fs::exists(dataDb()));
    Db db(dataDb().string());
    db.exec("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb) VALUES ('NL01BANK0123456789', '005')");
    Statement rs = db.prepare("SELECT * FROM Transactions");
    ASSERT_TRUE(rs.step());
    EXPECT_FALSE(CAMTMT940class::IsNieuwAfschrift(rs, "NL01BANK0123456789", "005", false));
    EXPECT_TRUE(CAMTMT940class::IsNieuwAfschrift(rs, "NL01BANK0123456789", "006", false));
    // With the last argument true a different number no longer counts as new; only another account
    // does, as the next check shows.
    EXPECT_FALSE(CAMTMT940class::IsNieuwAfschrift(rs, "NL01BANK0123456789", "006", true));
    EXPECT_TRUE(CAMTMT940class::IsNieuwAfschrift(rs, "NL02BANK0123456789", "005", true));
    // This row has neither the account nor the number column, and the answer is then false instead
    // of an error.
    Statement other = db.prepare("SELECT Amt FROM Transactions");
    ASSERT_TRUE(other.step());
    EXPECT_FALSE(CAMTMT940class::IsNieuwAfschrift(other, "X", "Y", false));
}

TEST_F(ConverterDbTest, ADatabaseThatCannotBeCreatedIsReported) {
    // A regular file stands where the database's parent folder would be, so creation fails
    // whatever the user's rights.
    writeText(root / "blocker", "a file where a folder should be");
    CAMTMT940class converter;
    converter.fDatabase = root / "blocker" / "data.sqlite";
    converter.CreateDatabase();
    EXPECT_TRUE(ErrorModule::bIsError);
    const auto rows = ErrorModule::sErrorData.get();
    ASSERT_FALSE(rows.empty());
    // rfind from position 0 tests the prefix only, leaving the error text after it free.
    EXPECT_EQ(rows.back().rfind("Fout met aanmaken database. Fout : ", 0), 0u);
}

TEST_F(ConverterDbTest, ReadersAndWritersForwardToTheirModules) {
    // The placeholder modules answer through the run globals; the converter passes fFile on.
    CAMTMT940class converter;
    converter.fFile = fixture("mt940_two_entries.sta");
    converter.fDatabase = dataDb();
    converter.CreateDatabase();
    CAMTMT940::bBANKklaar = false;
    converter.ReadMT940(false);
    EXPECT_TRUE(CAMTMT940::bBANKklaar);
    // Cleared again so that the flag can only come from WriteExcel, not from the read before it.
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::fBankFiles = {root / "out.xlsx"};
    converter.WriteExcel();
    EXPECT_TRUE(CAMTMT940::bBANKklaar);
}

}  // namespace
