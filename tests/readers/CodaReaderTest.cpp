#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CamtTestSupport.h"
#include "core/Language.h"
#include "readers/coda/ReadCODA.h"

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
    // The file's own totals do not add up to what it holds, even to the thousandth the file is
    // compared at: records 8 and 9 carry 3364.496 and 135.504 where the movements (one of 10.005,
    // stored as 10.01) give 3364.495 and 135.505; the second statement's record 9 counts 4 records of
    // its 3 (1, 21, 8).
    EXPECT_EQ(
        errorRows(),
        (std::vector<std::string>{
            "READ, BANKTYPE : 30", "", "Bestandnaam / filename  : coda_two_statements.cod",
            "Afschrift 031 van rekening BE68539007547034 in bestand coda_two_statements.cod klopt niet: eindsaldo "
            "volgens het bestand 3.364,496, ingelezen 3.364,495, verschil -0,001.",
            "Afschrift 031 van rekening BE68539007547034 in bestand coda_two_statements.cod klopt niet: som van de "
            "afschrijvingen volgens het bestand 135,504, ingelezen 135,505, verschil +0,001.",
            "Afschrift 007 van rekening US64SVBKUS6S3300958879 in bestand coda_two_statements.cod klopt niet: "
            "aantal records volgens het bestand 4, ingelezen 3, verschil -1.",
            "", std::string(78, '-')}));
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
    EXPECT_EQ(val(m1, "Ustrd"), "Factuur 2024/017 meel en bloem januari levering 12 Bijkomende informatie TWEEDE INFO");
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
    EXPECT_EQ(val(b[1], "StmtElctrncSeqNb"), "031");  // from the record 8 itself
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
    EXPECT_EQ(val(rows[0], "BookgDt"), "<NULL>");  // the line ends before it (once stored as "20--")
    EXPECT_EQ(val(rows[0], "Ustrd"), "");
    // The last movement of the file is written, with its record 31. Its sign is blank: no side, so
    // no amount either (it was once stored as a debit of 1.01).
    EXPECT_EQ(val(rows[1], "Ustrd"), "Laatste beweging slot");
    EXPECT_EQ(val(rows[1], "CdtDbtInd"), "<NULL>");
    EXPECT_EQ(val(rows[1], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[1], "PartyType"), "<NULL>");
    EXPECT_EQ(val(rows[1], "StmtElctrncSeqNb"), "012");
    EXPECT_NE(errorText().find("Regel 4 van bestand short_line_stray_31_last_movement.cod: '' is geen datum; "
                               "opgeslagen zonder datum."),
              std::string::npos)
        << errorText();
    EXPECT_NE(errorText().find("Regel 6 van bestand short_line_stray_31_last_movement.cod: de credit/debet-aanduiding "
                               "ontbreekt of is onbekend (' '); opgeslagen zonder bedrag en zonder aanduiding."),
              std::string::npos)
        << errorText();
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
        EXPECT_EQ(errorText().find("128"), std::string::npos) << errorText();  // every record is 128 characters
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
                  "\xC3\xA9t\xC3\xA9 \xC3\xA0 Li\xC3\xA8ge M\xC3\xBCller & S\xC3\xB6hne");
        // The fields after the names are still found at their positions.
        EXPECT_EQ(val(m, "PartyIBAN"), "BE71096123456769");
        EXPECT_EQ(val(m, "PartyBIC"), "KREDBEBB");
        EXPECT_EQ(val(m, "Amt"), "125.5");
        EXPECT_EQ(val(m, "BookgDt"), "2024-01-31");
    }
}

// Faults that once stored wrong rows while the run said it succeeded. The entries and their signed
// sum are counted by hand from each fixture (in the comments); the reader must store exactly those
// and report every value it could not read, with its line.
namespace {

class CodaTrust : public CodaReaderTest {
protected:
    // Rows, entries (NTRYcount values), signed sum as the data set's facts count it (a detail row
    // by its own amount), and rows without amount.
    struct Totals {
        std::int64_t rows = 0, entries = 0, withoutAmount = 0;
        double sum = 0, debits = 0;
    };
    Totals totals() {
        const auto r = query(db,
                             "SELECT COUNT(*) AS n, COUNT(DISTINCT NTRYcount) AS e, "
                             "SUM(CASE WHEN Amt IS NULL THEN 1 ELSE 0 END) AS missing, "
                             "TOTAL((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * "
                             "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS s, "
                             "TOTAL(CASE WHEN CdtDbtInd='DBIT' THEN (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE "
                             "Amt END) END) AS d FROM Transactions");
        Totals t;
        t.rows = std::stoll(val(r[0], "n"));
        t.entries = std::stoll(val(r[0], "e"));
        t.withoutAmount = std::stoll(val(r[0], "missing"));
        t.sum = std::stod(val(r[0], "s"));
        t.debits = std::stod(val(r[0], "d"));
        return t;
    }
    bool reported(const std::string& part) { return errorText().find(part) != std::string::npos; }
    std::vector<Row> rowsOf(const std::string& table, const std::string& fileName) {
        return rowsOfFile(db, table, fileName);
    }
};

// A blank line (line 5) between a movement and its record 22, a NUL line (9) and records 23 and 22
// in swapped order (10, 11) leave each continuation with its movement; the record 23 of line 3 has
// no movement and is reported. Movements: -250.00 (line 4), +1500.00 (line 8): 2, sum 1250.00.
TEST_F(CodaTrust, ContinuationRecordsAreToldApartByTheirArticle) {
    read(fixture("coda/broken/continuations_out_of_place.cod"));
    const Totals t = totals();
    EXPECT_EQ(t.rows, 2);
    EXPECT_NEAR(t.sum, 1250.00, 1e-9);
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "Amt"), "250.0");
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[0], "PartyBIC"), "KREDBEBB");
    EXPECT_EQ(val(rows[0], "PartyIBAN"), "BE71096123456769");
    EXPECT_EQ(val(rows[0], "PartyNm"), "VERHUUR NV");
    EXPECT_EQ(val(rows[0], "Ustrd"), "Huur maart 12345678901234567890123456789012345 januari");
    EXPECT_EQ(val(rows[1], "Amt"), "1500.0");
    EXPECT_EQ(val(rows[1], "PartyIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(val(rows[1], "PartyNm"), "WERKGEVER BV");
    EXPECT_EQ(val(rows[1], "PartyBIC"), "ABNANL2A");
    EXPECT_EQ(val(rows[1], "Ustrd"), "Loon maart en bonus Extra uitleg");
    EXPECT_TRUE(reported("Regel 3 van bestand continuations_out_of_place.cod: record 23 zonder beweging (record 21) "
                         "ervoor; de gegevens ervan zijn niet opgeslagen."))
        << errorText();

    // CR CR LF line ends put an empty line after every record: the same rows.
    read(fixture("coda/broken/continuations_cr_cr_lf.cod"));
    EXPECT_EQ(rowsOf("Transactions", "continuations_cr_cr_lf.cod"),
              rowsOf("Transactions", "continuations_out_of_place.cod"));
    EXPECT_EQ(rowsOf("Balansen", "continuations_cr_cr_lf.cod"), rowsOf("Balansen", "continuations_out_of_place.cod"));
}

// A global movement of -300.00 (globalisation code 1) with its details -100.00 and -200.00, and a
// movement of +1000.00: the statement moves by +700.00 (5000.00 to 5700.00), debits 300.00. The
// details are stored as the rows of one entry, the global movement not beside them.
TEST_F(CodaTrust, GlobalisedMovementCountsOnce) {
    read(fixture("coda/coda_globalised.cod"));
    // Its record 9 counts 8 records of its 9 (1, four 21, a 22, two 23 and 8); the balances agree.
    std::size_t warnings = 0;
    for (const std::string& r : errorRows()) warnings += r.find("klopt niet") != std::string::npos;
    EXPECT_EQ(warnings, 1u) << errorText();
    EXPECT_TRUE(reported("aantal records volgens het bestand 8, ingelezen 9, verschil +1.")) << errorText();
    const Totals t = totals();
    EXPECT_EQ(t.rows, 3);
    EXPECT_EQ(t.entries, 2);
    EXPECT_NEAR(t.sum, 700.00, 1e-9);
    EXPECT_NEAR(t.debits, 300.00, 1e-9);
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(val(rows[0], "Details"), "true");
    EXPECT_EQ(val(rows[0], "Amt"), "300.0");
    EXPECT_EQ(val(rows[0], "AmtDtlsAmt"), "100.0");
    EXPECT_EQ(val(rows[0], "PartyNm"), "JAN PEETERS");
    EXPECT_EQ(val(rows[0], "Ustrd"), "Loon Jan");
    EXPECT_EQ(val(rows[0], "AddtlNtryInf"), "Verzamelbetaling lonen maart (2 betalingen)");
    EXPECT_EQ(val(rows[1], "AmtDtlsAmt"), "200.0");
    EXPECT_EQ(val(rows[1], "PartyNm"), "PIET CLAES");
    EXPECT_EQ(val(rows[1], "NTRYcount"), val(rows[0], "NTRYcount"));
    EXPECT_EQ(val(rows[2], "Details"), "false");
    EXPECT_EQ(val(rows[2], "Amt"), "1000.0");
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 2);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3);
}

// Line 1: creation date "ABCDEF"; line 2: opening balance dated "300223"; line 3: sign "2"; line 4:
// a letter O in the amount; line 5: value date "ABCDEF", booking date "300223"; line 6: a global
// movement of -50.00 whose details (lines 7, 8) add up to -40.00; line 9: closing balance with the
// sign "X". Stored: 4 movements, two without amount, +25.00 and -50.00: sum -25.00.
TEST_F(CodaTrust, UnreadableValuesAreReportedNeverStoredAsSomethingElse) {
    read(fixture("coda/broken/bad_values.cod"));
    const Totals t = totals();
    EXPECT_EQ(t.rows, 4);
    EXPECT_EQ(t.withoutAmount, 2);
    EXPECT_NEAR(t.sum, -25.00, 1e-9);
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(val(rows[0], "CdtDbtInd"), "<NULL>");
    EXPECT_EQ(val(rows[0], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[1], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[1], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[2], "BookgDt"), "2023-02-30");
    EXPECT_EQ(val(rows[2], "ValDt"), "<NULL>");
    EXPECT_EQ(val(rows[2], "StmtCreDtTm"), "");
    EXPECT_EQ(val(rows[3], "Amt"), "50.0");
    EXPECT_EQ(val(rows[3], "Details"), "false");
    for (const auto& r : rows)
        for (const char* column : {"BookgDt", "ValDt", "StmtCreDtTm"})
            EXPECT_EQ(val(r, column).find_first_of("ABCDEF"), std::string::npos) << column << " " << val(r, column);
    const auto b = bal();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(val(b[0], "Dt"), "2023-02-30");
    EXPECT_EQ(val(b[0], "Amt"), "100.0");
    EXPECT_EQ(val(b[1], "Amt"), "<NULL>");
    EXPECT_EQ(val(b[1], "CdtDbtInd"), "<NULL>");
    for (const char* part :
         {"Regel 1 van bestand bad_values.cod: 'ABCDEF' is geen datum; opgeslagen zonder datum.",
          "Regel 2 van bestand bad_values.cod: de datum '300223' bestaat niet; opgeslagen zoals geschreven "
          "(2023-02-30).",
          "Regel 3 van bestand bad_values.cod: de credit/debet-aanduiding ontbreekt of is onbekend ('2'); opgeslagen "
          "zonder bedrag en zonder aanduiding.",
          "Regel 4 van bestand bad_values.cod: het bedrag '00000000001O000' is geen geldig bedrag en is niet "
          "opgeslagen.",
          "Regel 5 van bestand bad_values.cod: 'ABCDEF' is geen datum",
          "Regel 5 van bestand bad_values.cod: de datum '300223' bestaat niet",
          "Regel 6 van bestand bad_values.cod: de 2 detailbewegingen tellen niet op tot het bedrag van de globale "
          "beweging (-50,00 tegen -40,00); de globale beweging is opgeslagen, de details niet.",
          "Regel 9 van bestand bad_values.cod: de credit/debet-aanduiding ontbreekt of is onbekend ('X')"})
        EXPECT_TRUE(reported(part)) << part << "\n" << errorText();
}

// An unknown record type and a detail movement without its global movement are reported; the
// detail is stored as a movement of its own.
TEST_F(CodaTrust, UnknownRecordsAndLoneDetailsAreReported) {
    std::string f = record({{1, "0"}, {6, "010424"}}) + "\n" +
                    record({{1, "1"}, {3, "001"}, {43, "0"}, {44, "000000000000000"}, {59, "310324"}}) + "\n" +
                    record({{1, "21"}, {3, "0001"}, {7, "0003"}, {32, "0"}, {33, "000000000007000"},
                            {48, "010424"}, {116, "010424"}}) +
                    "\n" + record({{1, "24"}, {3, "0001"}}) + "\n" + record({{1, "5"}}) + "\n" + record({{1, "9"}}) +
                    "\n";
    read(write("lone.cod", f));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(val(rows[0], "Amt"), "7.0");
    EXPECT_EQ(val(rows[0], "Details"), "false");
    EXPECT_TRUE(reported("Regel 3 van bestand lone.cod: detailbeweging zonder globale beweging ervoor; opgeslagen als "
                         "gewone beweging."))
        << errorText();
    EXPECT_TRUE(reported("Regel 4 van bestand lone.cod: onbekend recordtype '24'; de regel is niet ingelezen."))
        << errorText();
    EXPECT_TRUE(reported("Regel 5 van bestand lone.cod: onbekend recordtype '5 '")) << errorText();
}

}  // namespace

// Every statement checks itself against the totals it carries: the old balance plus the movements
// as stored against the new balance (record 8), and record 9's count of records 1, 2x, 3x and 8 and
// its debit and credit sums. One warning per figure that differs, naming the file, the account, the
// statement and the figures; a statement that adds up, or whose totals are blank, gives none.
TEST_F(CodaReaderTest, EveryStatementIsCheckedAgainstItsOwnTotals) {
    const std::string acct = "BE68539007547034                  EUR";
    auto opening = [&](const std::string& v) {
        return record({{1, "12"}, {3, "054"}, {6, acct}, {43, "0"}, {44, v}, {59, "030424"}, {126, "054"}});
    };
    auto movement = [](const std::string& seq, const std::string& sign, const std::string& v) {
        return record({{1, "21"}, {3, seq}, {7, "0000"}, {32, sign}, {33, v}, {48, "040424"}, {116, "040424"}});
    };
    auto closing = [&](const std::string& v) {
        return record({{1, "8"}, {2, "054"}, {5, acct}, {42, "0"}, {43, v}, {58, "040424"}});
    };
    auto trailer = [](const std::string& count, const std::string& debit, const std::string& credit) {
        return record({{1, "9"}, {17, count}, {23, debit}, {38, credit}, {128, "2"}});
    };
    const std::string header = record({{1, "00000"}, {6, "040424"}, {128, "2"}});
    // 1065.01 - 12.35 + 250.00 = 1302.66; records 1, 21, 22, 21 and 8.
    const std::string body = opening("000000001065010") + "\n" + movement("0001", "1", "000000000012350") + "\n" +
                             record({{1, "22"}, {3, "0001"}, {11, "Kantoorbenodigdheden"}}) + "\n" +
                             movement("0002", "0", "000000000250000") + "\n";
    struct Case {
        const char* name;
        std::string closingAmount, count, debit, credit;
        std::vector<std::string> warnings;  // parts of each expected warning, in order
    };
    const Case cases[] = {
        {"adds up", "000000001302660", "000005", "000000000012350", "000000000250000", {}},
        {"closing a cent off",
         "000000001302670",
         "000005",
         "000000000012350",
         "000000000250000",
         {"Afschrift 054 van rekening BE68539007547034 in bestand case.cod klopt niet: eindsaldo volgens het "
          "bestand 1.302,67, ingelezen 1.302,66, verschil -0,01."}},
        {"debit sum a cent off",
         "000000001302660",
         "000005",
         "000000000012340",
         "000000000250000",
         {"som van de afschrijvingen volgens het bestand 12,34, ingelezen 12,35, verschil +0,01."}},
        {"count differs",
         "000000001302660",
         "000006",
         "000000000012350",
         "000000000250000",
         {"aantal records volgens het bestand 6, ingelezen 5, verschil -1."}},
        {"totals missing", "000000001302660", "      ", "               ", "               ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        read(write("case.cod", header + "\n" + body + closing(c.closingAmount) + "\n" +
                                   trailer(c.count, c.debit, c.credit) + "\n"));
        EXPECT_EQ(count(db, "Transactions"), 2);  // the rows stay as read
        if (c.warnings.empty()) {
            EXPECT_TRUE(errorRows().empty()) << errorText();
            continue;
        }
        std::size_t warnings = 0;
        for (const std::string& r : errorRows()) warnings += r.find("klopt niet") != std::string::npos;
        EXPECT_EQ(warnings, c.warnings.size()) << errorText();
        for (const std::string& part : c.warnings) EXPECT_NE(errorText().find(part), std::string::npos) << errorText();
        EXPECT_TRUE(ErrorModule::bIsError.load());
    }
}

// CODA amounts have three decimals: the statement is compared at that precision, though the store
// keeps cents. Two charges of 10.005 and 0.005 that add up to records 8 and 9 exactly were said not
// to when each was rounded first (10.01 + 0.01 against 10.010).
TEST_F(CodaReaderTest, AmountsInThousandthsAreComparedToTheThousandth) {
    read(fixture("coda/totals/thousandths.cod"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(val(rows[0], "Amt"), "10.01");  // stored rounded to the cent, as before
    EXPECT_EQ(val(rows[1], "Amt"), "0.01");

    // A thousandth off is still a difference, said at the file's precision.
    std::ifstream in(fixture("coda/totals/thousandths.cod"), std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t closing = file.find("000000000089990");
    ASSERT_NE(closing, std::string::npos);
    file.replace(closing, 15, "000000000089991");
    SetUp();
    read(write("thousandth_off.cod", file));
    EXPECT_NE(errorText().find("klopt niet: eindsaldo volgens het bestand 89,991, ingelezen 89,99, verschil -0,001."),
              std::string::npos)
        << errorText();
}

// A statement without its old balance (record 1) or without its new balance (record 8) is reported:
// its rows lack the account and currency, or the statement its closing balance.
TEST_F(CodaReaderTest, AStatementWithoutOldOrNewBalanceIsReported) {
    read(fixture("coda/hostile/no_old_balance.cod"));
    EXPECT_EQ(count(db, "Transactions"), 2);
    EXPECT_NE(errorText().find("Regel 2 van bestand no_old_balance.cod: beweging zonder oud saldo (record 1) ervoor"),
              std::string::npos)
        << errorText();
    EXPECT_EQ(errorText().find("klopt niet"), std::string::npos) << errorText();  // record 9 agrees

    SetUp();
    read(fixture("coda/hostile/no_new_balance.cod"));
    EXPECT_EQ(count(db, "Transactions"), 1);
    EXPECT_NE(errorText().find("Bestand no_new_balance.cod: afschrift 053 van rekening BE68539007547034 heeft geen "
                               "nieuw saldo (record 8)"),
              std::string::npos)
        << errorText();
    EXPECT_EQ(errorText().find("klopt niet"), std::string::npos) << errorText();

    // Totals that differ from what was read: one warning per figure, the rows as read.
    SetUp();
    read(fixture("coda/hostile/totals_differ.cod"));
    EXPECT_EQ(count(db, "Transactions"), 2);
    for (const char* part : {"eindsaldo volgens het bestand 1.302,67, ingelezen 1.302,66, verschil -0,01.",
                             "aantal records volgens het bestand 5, ingelezen 4, verschil -1.",
                             "som van de afschrijvingen volgens het bestand 12,34, ingelezen 12,35, verschil +0,01."})
        EXPECT_NE(errorText().find(part), std::string::npos) << errorText();
}

// The new balance (record 8) names its account and currency: both must be the statement's (record
// 1's). 060 adds up; 061 has its new balance in USD, 062 for another account, each of the right
// amount, so before only the sums were compared and both passed. The balance is stored as its record
// names it, and not compared.
TEST_F(CodaReaderTest, TheNewBalanceIsOfTheStatementsAccountAndCurrency) {
    read(fixture("coda/hostile/balances.cod"));
    const std::string head = " van rekening BE68539007547034 in bestand balances.cod klopt niet: ";
    const struct {
        const char* statement;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"060", nullptr},
        {"061", "saldo record 8 staat in USD, het afschrift in EUR; dit saldo is niet vergeleken."},
        {"062", "saldo record 8 is van rekening BE71096123456769; dit saldo is niet vergeleken."},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        const std::string name = std::string("Afschrift ") + c.statement + " van rekening";
        if (!c.warning) {
            EXPECT_EQ(errorText().find(name), std::string::npos) << c.statement << "\n" << errorText();
            continue;
        }
        ++expected;
        EXPECT_NE(errorText().find(std::string("Afschrift ") + c.statement + head + c.warning), std::string::npos)
            << c.statement << "\n" << errorText();
    }
    std::size_t warnings = 0;
    for (const std::string& r : errorRows()) warnings += r.rfind("Afschrift ", 0) == 0;
    EXPECT_EQ(warnings, expected) << errorText();
    EXPECT_EQ(count(db, "Transactions"), 3);
    const auto closing = bal("WHERE Tp = 'CLBD'");
    ASSERT_EQ(closing.size(), 3u);
    EXPECT_EQ(val(closing[1], "Ccy") + " " + val(closing[1], "StmtIBAN"), "USD BE68539007547034");
    EXPECT_EQ(val(closing[2], "Ccy") + " " + val(closing[2], "StmtIBAN"), "EUR BE71096123456769");
}

// The statement number record 8 names against record 1's: another number is told (the balance is
// still compared, as it is of the statement's account); a blank number names none. Before, record 8's
// number was not looked at.
TEST_F(CodaReaderTest, TheNewBalanceNamesTheStatementsNumber) {
    read(fixture("coda/hostile/statement_number.cod"));
    std::vector<std::string> warnings;
    for (const std::string& r : errorRows())
        if (r.rfind("Afschrift ", 0) == 0) warnings.push_back(r);
    ASSERT_EQ(warnings.size(), 1u) << errorText();
    EXPECT_EQ(warnings[0],
              "Afschrift 070 van rekening BE68539007547034 in bestand statement_number.cod klopt niet: saldo record 8 "
              "noemt afschriftnummer 071; het saldo is met dit afschrift vergeleken.");
    EXPECT_EQ(count(db, "Transactions"), 3);
}

// The count of short lines is written as the language writes numbers, as every count of the
// readers' warnings is: a file whose records lost their trailing blanks has as many short lines as
// records. Before: "1000 line(s) shorter than 128 characters".
TEST_F(CodaReaderTest, TheCountOfShortLinesIsInTheLanguagesNumberForm) {
    const auto trimmed = [](std::string line) {
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    };
    std::string file = record({{1, "1"}, {3, "001"}, {43, "0"}, {44, "000000000000000"}, {59, "010124"}}) + "\n";
    for (int i = 0; i < 1000; ++i)
        file += trimmed(record({{1, "21"}, {32, "0"}, {33, "000000000001000"}, {48, "010124"}, {116, "010124"}})) + "\n";
    const fs::path path = write("trimmed.cod", file);
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(path);
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_EQ(tx().size(), 1000u);
    EXPECT_NE(err.find("1,000 line(s) shorter than 128 characters, first: line 2"), std::string::npos) << err;
}
