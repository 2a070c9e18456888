#include <gtest/gtest.h>

#include "CamtTestSupport.h"
#include "readers/ReadCODA.h"

using namespace readertest;

namespace {

class CodaReaderTest : public ReaderTest {
protected:
    void read(const fs::path& file) {
        beginFile("30");
        ReadCODA(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
};

std::string record(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string line(128, ' ');
    for (const auto& [pos, value] : fields) line.replace(static_cast<std::size_t>(pos - 1), value.size(), value);
    return line;
}

}  // namespace

TEST_F(CodaReaderTest, TwoStatementsWithAllRecordKinds) {
    read(fixture("coda/coda_two_statements.cod"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "TRAN");
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 18);  // index of the last line
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 4);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 4);
    EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{"BE68539007547034", "US64SVBKUS6S3300958879"}));

    auto rows = tx();
    ASSERT_EQ(rows.size(), 4u);
    // Movement with records 22, 23, two records 31 and a record 32: one row with every text.
    const Row& m1 = rows[0];
    EXPECT_EQ(val(m1, "NTRYcount"), "1");
    EXPECT_EQ(val(m1, "StmtId"), "031");
    EXPECT_EQ(val(m1, "Nm"), "BAKKERIJ JANSSENS");
    EXPECT_EQ(val(m1, "StmtElctrncSeqNb"), "031");
    EXPECT_EQ(val(m1, "StmtIBAN"), "BE68539007547034");
    EXPECT_EQ(val(m1, "StmtBIC"), "GEBABEBB");
    EXPECT_EQ(val(m1, "StmtCcy"), "EUR");
    EXPECT_EQ(val(m1, "StmtCreDtTm"), "2024-01-31");
    EXPECT_EQ(val(m1, "FileName"), "coda_two_statements.cod");
    EXPECT_EQ(val(m1, "Details"), "false");
    EXPECT_EQ(val(m1, "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(m1, "PartyType"), "Cdtr");
    EXPECT_EQ(val(m1, "Amt"), "125.5");
    EXPECT_EQ(val(m1, "BookgDt"), "2024-01-31");
    EXPECT_EQ(val(m1, "ValDt"), "2024-01-31");
    EXPECT_EQ(val(m1, "PartyBIC"), "KREDBEBB");
    EXPECT_EQ(val(m1, "PartyIBAN"), "BE71096123456769");
    EXPECT_EQ(val(m1, "PartyNm"), "MOLENS VAN DEINZE NV");
    EXPECT_EQ(val(m1, "Ustrd"), "Factuur 2024/017 meel enbloem januarilevering 12 Bijkomende informatie TWEEDE INFO");
    EXPECT_EQ(val(m1, "NtryRef"), "<NULL>");
    EXPECT_EQ(val(m1, "AmtDtlsAmt"), "<NULL>");

    // Value date 000000 takes the booking date; no continuation records.
    const Row& m2 = rows[1];
    EXPECT_EQ(val(m2, "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(m2, "PartyType"), "Dbtr");
    EXPECT_EQ(val(m2, "Amt"), "2000.0");
    EXPECT_EQ(val(m2, "ValDt"), "2024-01-31");
    EXPECT_EQ(val(m2, "PartyBIC"), "<NULL>");
    EXPECT_EQ(val(m2, "PartyIBAN"), "<NULL>");

    // Record 23 without record 22; another currency stays in the counterparty account; half a cent up.
    const Row& m3 = rows[2];
    EXPECT_EQ(val(m3, "Amt"), "10.01");
    EXPECT_EQ(val(m3, "ValDt"), "2024-01-29");
    EXPECT_EQ(val(m3, "PartyIBAN"), "FR1420041010050500013M02606     USD");
    EXPECT_EQ(val(m3, "PartyNm"), "BANQUE DE FRANCE");
    EXPECT_EQ(val(m3, "PartyBIC"), "<NULL>");

    // Second statement of another account and currency.
    const Row& m4 = rows[3];
    EXPECT_EQ(val(m4, "NTRYcount"), "4");
    EXPECT_EQ(val(m4, "StmtIBAN"), "US64SVBKUS6S3300958879");
    EXPECT_EQ(val(m4, "StmtCcy"), "USD");
    EXPECT_EQ(val(m4, "StmtId"), "007");
    EXPECT_EQ(val(m4, "StmtCreDtTm"), "2024-02-01");

    auto b = bal();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(val(b[0], "Tp"), "PRCD");
    EXPECT_EQ(val(b[0], "Amt"), "1500.0");
    EXPECT_EQ(val(b[0], "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(b[0], "Ccy"), "EUR");
    EXPECT_EQ(val(b[0], "Dt"), "2024-01-30");
    EXPECT_EQ(val(b[0], "StmtId"), "031");
    EXPECT_EQ(val(b[0], "StmtElctrncSeqNb"), "031");
    EXPECT_EQ(val(b[1], "Tp"), "CLBD");
    EXPECT_EQ(val(b[1], "Amt"), "3364.5");
    EXPECT_EQ(val(b[1], "StmtElctrncSeqNb"), "032");  // from the record 8 itself
    EXPECT_EQ(val(b[1], "StmtIBAN"), "BE68539007547034");
    EXPECT_EQ(val(b[2], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(b[2], "Ccy"), "USD");
    EXPECT_EQ(val(b[3], "FileName"), "coda_two_statements.cod");
}

TEST_F(CodaReaderTest, MovementAtTheEndStrayInformationAndShortLines) {
    read(fixture("coda/broken/short_line_stray_31_last_movement.cod"));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    // A line shorter than its layout is read as far as it goes.
    EXPECT_EQ(val(rows[0], "Amt"), "5.13");
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[0], "ValDt"), "2024-03-05");
    EXPECT_EQ(val(rows[0], "BookgDt"), "20--");
    EXPECT_EQ(val(rows[0], "Ustrd"), "");
    // The last movement of the file is written, with its record 31; a blank sign is a debit.
    EXPECT_EQ(val(rows[1], "Ustrd"), "Laatste beweging slot");
    EXPECT_EQ(val(rows[1], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[1], "PartyType"), "Cdtr");
    EXPECT_EQ(val(rows[1], "StmtElctrncSeqNb"), "012");
    // The short line is reported; the file is still read.
    EXPECT_TRUE(ErrorModule::bIsError.load());
    EXPECT_NE(errorText().find("1 line(s) shorter than 128 characters, first: line 4"), std::string::npos)
        << errorText();
    EXPECT_EQ(errorRows().front(), "READ, BANKTYPE : 30");
}

TEST_F(CodaReaderTest, MovementBeforeAnyBalanceAndBlankAccount) {
    std::string f = record({{1, "1"}, {3, "001"}, {43, "0"}, {44, "000000000000000"}, {59, "010124"}}) + "\n" +
                    record({{1, "21"}, {32, "0"}, {33, "000000000001000"}, {48, "010124"}, {116, "010124"}}) + "\n";
    std::string before = record({{1, "21"}, {32, "0"}, {33, "000000000002000"}, {116, "020124"}}) + "\n";
    read(write("first.cod", before + f));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "StmtElctrncSeqNb"), "");
    EXPECT_EQ(val(rows[0], "StmtIBAN"), "");
    EXPECT_EQ(val(rows[1], "StmtCcy"), "EUR");  // blank account and currency
    EXPECT_EQ(val(rows[1], "StmtIBAN"), "");
    EXPECT_EQ(val(rows[1], "StmtElctrncSeqNb"), "   ");  // positions 126-128 as they stand
    EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{""}));
}

TEST_F(CodaReaderTest, EmptyFileMissingFileAndMissingDatabase) {
    read(write("empty.cod", ""));
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), -1);
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_TRUE(errorRows().empty());

    read(dir / "missing.cod");
    EXPECT_NE(errorText().find("missing.cod"), std::string::npos);

    beginFile("30");
    ReadCODA(fixture("coda/coda_two_statements.cod"), dir / "none" / "data.sqlite");
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
}

TEST_F(CodaReaderTest, EntryNumbersContinueOverFiles) {
    read(fixture("coda/coda_two_statements.cod"));
    read(fixture("coda/coda_two_statements.cod"));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(val(rows[7], "NTRYcount"), "8");
    EXPECT_EQ(CAMTMT940::sIBANread.size(), 2u);
}

// Banks deliver CODA in UTF-8 or in a one-byte code page; both keep accented names. The two fixtures
// hold the same records (positions counted in characters), one as Windows-1252 bytes (with "–" and
// "€" from its 80..9F range), one as UTF-8.
TEST_F(CodaReaderTest, AccentedNamesAreStoredAsUtf8FromEitherEncoding) {
    const char* files[] = {"coda/coda_windows1252_names.cod", "coda/coda_utf8_names.cod"};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(files[k]);
        read(fixture(files[k]));
        EXPECT_TRUE(errorRows().empty()) << errorText();  // every record is 128 characters
        auto rows = tx();
        ASSERT_EQ(rows.size(), k + 1);
        const Row& m = rows[k];
        EXPECT_EQ(val(m, "Nm"), "CAF\xC3\x89 M\xC3\x9CLLER & FILS");
        EXPECT_EQ(val(m, "PartyNm"),
                  "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale Stra\xC3\x9F"
                  "e \xC3\x96l");
        EXPECT_EQ(val(m, "Ustrd"),
                  "Facture n\xC2\xB0 12 r\xC3\xA9gl\xC3\xA9"
                  "e \xE2\x80\x93 merci \xE2\x82\xAC "
                  "\xC3\xA9t\xC3\xA9\xC3\xA0 Li\xC3\xA8geM\xC3\xBCller & S\xC3\xB6hne");
        // The fields after the names are still found at their positions.
        EXPECT_EQ(val(m, "PartyIBAN"), "BE71096123456769");
        EXPECT_EQ(val(m, "PartyBIC"), "KREDBEBB");
        EXPECT_EQ(val(m, "Amt"), "125.5");
        EXPECT_EQ(val(m, "BookgDt"), "2024-01-31");
    }
}
