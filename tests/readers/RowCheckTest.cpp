// The one row check of every reader: a stored row that lacks its booking date, amount, side, account
// or currency is reported with its file, account, statement and entry, whichever reader stored it,
// and only for the fields its format carries (rowcheck::kAsked).

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "CamtTestSupport.h"
#include "FaultTriggers.h"
#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/pain/ReadSepaPain.h"
#include "readers/shared/RowCheck.h"

using namespace readertest;

namespace {

// The lines of a run's report that the row check wrote.
std::vector<std::string> rowWarnings(const RunReport& report) {
    std::vector<std::string> lines = report.rows;
    std::istringstream message(report.message);
    for (std::string line; std::getline(message, line);) lines.push_back(line);
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if ((l.rfind("Afschrift ", 0) == 0 && l.find(": post ") != std::string::npos) ||
            l.find("posten zijn onvolledig opgeslagen") != std::string::npos)
            out.push_back(l);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

class RowCheckTest : public ReaderTest {
protected:
    // The file read by the reader of its kind, as the import worker calls it.
    RunReport read(const fs::path& file, rowcheck::Format format) {
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus.set("START");
        CAMTMT940::fDATAdb = db;
        RunReport report;
        switch (format) {
            case rowcheck::Format::Mt940: report = ReadMT940(file, db, false); break;
            case rowcheck::Format::Mt942: report = ReadMT940(file, db, true); break;
            case rowcheck::Format::Camt: report = ReadCAMT053(file, db); break;
            case rowcheck::Format::Coda: report = ReadCODA(file, db); break;
            case rowcheck::Format::Ofx: report = ReadOFX10(file, db); break;
            case rowcheck::Format::Json: report = ReadJSON(file, db); break;
            case rowcheck::Format::Pain001: report = ReadSepaPain(file, "50"); break;
            case rowcheck::Format::Pain008: report = ReadSepaPain(file, "51"); break;
        }
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << file;
        return report;
    }
};

// Per reader a fixture with one entry per fault, and the warnings it must give. `shown` are the
// fields its cases miss and `cannotMiss` those the format always gives a value; together they are
// exactly what the table asks of the format, so every field a reader asks for has its case.
struct ReaderCase {
    rowcheck::Format format;
    const char* fixture;
    rowcheck::Fields shown;
    rowcheck::Fields cannotMiss;
    std::vector<std::string> warnings;
};

const std::vector<ReaderCase>& readerCases() {
    using namespace rowcheck;
    static const std::vector<ReaderCase> cases = {
        {Format::Mt940,
         "rowcheck/mt940_rows.sta",
         kEveryField,
         0,
         {"Afschrift 1/1 van rekening NL91ABNA0417164300 in bestand mt940_rows.sta: post 2 is opgeslagen zonder "
          "boekingsdatum.",
          "Afschrift 1/1 van rekening NL91ABNA0417164300 in bestand mt940_rows.sta: post 3 is opgeslagen met "
          "boekingsdatum '2024-02-30', die geen datum JJJJ-MM-DD van de kalender is.",
          "Afschrift 1/1 van rekening NL91ABNA0417164300 in bestand mt940_rows.sta: post 4 is opgeslagen zonder "
          "bedrag, zonder credit/debet-aanduiding.",
          "Afschrift 1/1 van rekening NL91ABNA0417164300 in bestand mt940_rows.sta: post 5 is opgeslagen zonder "
          "bedrag.",
          "Afschrift 2/1 van rekening - in bestand mt940_rows.sta: post 1 is opgeslagen zonder rekening.",
          // A currency that is no code of three letters is none: the rows are stored without it.
          "Afschrift 4/1 van rekening NL91ABNA0417164300 in bestand mt940_rows.sta: post 1 is opgeslagen zonder "
          "munt."}},
        {Format::Mt942,
         "rowcheck/mt942_rows.sta",
         kEveryField,
         0,
         {"Afschrift 00043 van rekening NL69INGB0123456789 in bestand mt942_rows.sta: post 2 is opgeslagen zonder "
          "bedrag, zonder credit/debet-aanduiding.",
          "Afschrift 00043 van rekening NL69INGB0123456789 in bestand mt942_rows.sta: post 3 is opgeslagen met "
          "boekingsdatum '2024-13-32', die geen datum JJJJ-MM-DD van de kalender is.",
          "Afschrift 00044 van rekening - in bestand mt942_rows.sta: post 1 is opgeslagen zonder rekening, met munt "
          "'E1R', die geen code van drie hoofdletters is."}},
        // The pending entry without a booking date (post 5) is not booked yet: no warning.
        {Format::Camt,
         "rowcheck/camt_rows.xml",
         kEveryField,
         0,
         {"Afschrift 1 van rekening NL91ABNA0417164300 in bestand camt_rows.xml: post 2 (referentie VALUE-DATE-ONLY) "
          "is "
          "opgeslagen zonder boekingsdatum.",
          "Afschrift 1 van rekening NL91ABNA0417164300 in bestand camt_rows.xml: post 3 (referentie TOO-LARGE) is "
          "opgeslagen met bedrag 9.999.999.999.999.999,99, in de database afgerond tot 10.000.000.000.000.000,00.",
          "Afschrift 2 van rekening NL91ABNA0417164300 in bestand camt_rows.xml: post 1 (referentie NO-SIDE) is "
          "opgeslagen zonder credit/debet-aanduiding.",
          "Afschrift 3 van rekening - in bestand camt_rows.xml: post 1 (referentie NO-ACCOUNT) is opgeslagen zonder "
          "rekening.",
          "Afschrift 4 van rekening NL91ABNA0417164300 in bestand camt_rows.xml: post 1 (referentie NO-CURRENCY) is "
          "opgeslagen zonder munt."}},
        {Format::Coda,
         "rowcheck/coda_rows.cod",
         kEveryField,
         0,
         {"Afschrift 031 van rekening BE68539007547034 in bestand coda_rows.cod: post 2 is opgeslagen zonder "
          "boekingsdatum.",
          "Afschrift 031 van rekening BE68539007547034 in bestand coda_rows.cod: post 3 is opgeslagen zonder bedrag, "
          "zonder credit/debet-aanduiding.",
          "Afschrift 031 van rekening BE68539007547034 in bestand coda_rows.cod: post 4 is opgeslagen zonder bedrag.",
          "Afschrift - van rekening - in bestand coda_rows.cod: post 1 is opgeslagen zonder rekening, zonder munt."}},
        {Format::Ofx,
         "rowcheck/ofx_rows.ofx",
         kEveryField,
         0,
         // Each transaction by its number in its statement and its FITID.
         {"Afschrift ROWS-1 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 2 (referentie R2) is "
          "opgeslagen met bedrag 9.999.999.999.999.999,99, in de database afgerond tot 10.000.000.000.000.000,00.",
          "Afschrift ROWS-1 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 3 (referentie R3) is "
          "opgeslagen zonder boekingsdatum.",
          "Afschrift ROWS-1 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 4 (referentie R4) is "
          "opgeslagen zonder bedrag, zonder credit/debet-aanduiding.",
          "Afschrift ROWS-1 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 5 (referentie R5) is "
          "opgeslagen met boekingsdatum '20240230', die geen datum JJJJ-MM-DD van de kalender is.",
          "Afschrift ROWS-2 van rekening - in bestand ofx_rows.ofx: post 1 (referentie R6) is opgeslagen zonder "
          "rekening.",
          "Afschrift ROWS-3 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 1 (referentie R7) is "
          "opgeslagen zonder munt.",
          // ROWS-4 gives its currency and account after its transactions: its rows get them at its
          // end and are judged there, so only its second transaction's own lack is told (with the
          // account).
          "Afschrift ROWS-4 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 2 (referentie R9) is "
          "opgeslagen zonder boekingsdatum.",
          "Afschrift ROWS-5 van rekening NL91ABNA0417164300 in bestand ofx_rows.ofx: post 1 (referentie R10) is "
          "opgeslagen zonder munt."}},
        {Format::Json,
         "rowcheck/json_rows.json",
         kEveryField,
         0,
         // A transaction by its place in "Transactions" and its TransactionNumber.
         {"Afschrift - van rekening NL91ABNA0417164300 in bestand json_rows.json: post 2 (referentie TRX-0002) is "
          "opgeslagen zonder bedrag, zonder credit/debet-aanduiding.",
          "Afschrift - van rekening NL91ABNA0417164300 in bestand json_rows.json: post 3 (referentie TRX-0003) is "
          "opgeslagen zonder bedrag, zonder credit/debet-aanduiding.",
          "Afschrift - van rekening NL91ABNA0417164300 in bestand json_rows.json: post 4 (referentie TRX-0004) is "
          "opgeslagen zonder boekingsdatum.",
          "Afschrift - van rekening - in bestand json_rows.json: post 5 (referentie TRX-0005) is opgeslagen zonder "
          "rekening, zonder munt."}},
        // A payment file's side is its kind's (pain.001 pays, pain.008 collects), and its rows' booking
        // date column holds the creation time: neither is asked.
        {Format::Pain001,
         "rowcheck/pain001_rows.xml",
         kAmount | kAccount | kCurrency,
         kSide,
         // A payment by its number in its block and its EndToEndId.
         {"Afschrift BATCH-A van rekening NL91ABNA0417164300 in bestand pain001_rows.xml: post 2 (referentie "
          "E2E-NO-CURRENCY) is opgeslagen zonder munt.",
          "Afschrift BATCH-A van rekening NL91ABNA0417164300 in bestand pain001_rows.xml: post 3 (referentie "
          "E2E-COMMA) is opgeslagen zonder bedrag.",
          "Afschrift BATCH-A van rekening NL91ABNA0417164300 in bestand pain001_rows.xml: post 4 (referentie "
          "E2E-TOO-LARGE) is opgeslagen met bedrag 9.999.999.999.999.999,99, in de database afgerond tot "
          "10.000.000.000.000.000,00.",
          "Afschrift BATCH-B van rekening - in bestand pain001_rows.xml: post 1 (referentie E2E-NO-ACCOUNT) is "
          "opgeslagen zonder rekening."}},
        {Format::Pain008,
         "rowcheck/pain008_rows.xml",
         kAmount | kAccount | kCurrency,
         kSide,
         // An amount element without a value gives its row neither an amount nor the currency.
         {"Afschrift DD-A van rekening NL44RABO0123456789 in bestand pain008_rows.xml: post 2 (referentie LID-2) is "
          "opgeslagen zonder bedrag, zonder munt.",
          "Afschrift DD-A van rekening NL44RABO0123456789 in bestand pain008_rows.xml: post 3 (referentie LID-3) is "
          "opgeslagen met munt 'EURO', die geen code van drie hoofdletters is.",
          "Afschrift DD-B van rekening - in bestand pain008_rows.xml: post 1 (referentie LID-4) is opgeslagen zonder "
          "rekening."}},
    };
    return cases;
}

}  // namespace

TEST_F(RowCheckTest, EveryReaderReportsTheRowsThatLackAFieldItsFormatCarries) {
    for (const rowcheck::Asked& asked : rowcheck::kAsked) {
        SCOPED_TRACE(std::string(asked.name));
        const ReaderCase* c = nullptr;
        for (const ReaderCase& candidate : readerCases())
            if (candidate.format == asked.format) c = &candidate;
        ASSERT_NE(c, nullptr) << "every reader of the table has its cases";
        // The cases follow the table: every field asked is shown missing or cannot be missing.
        EXPECT_EQ(c->shown | c->cannotMiss, asked.fields);
        EXPECT_EQ(c->shown & ~asked.fields, 0u);

        SetUp();
        const RunReport report = read(fixture(c->fixture), asked.format);
        EXPECT_EQ(joined(rowWarnings(report)), joined(c->warnings)) << joined(report.rows) << report.message;
        EXPECT_GT(count(db, "Transactions"), 0);
    }
}

// A currency code written in small letters is read in capitals, for the rows and the balances alike.
TEST_F(RowCheckTest, ACurrencyInSmallLettersIsStoredInCapitals) {
    struct Case {
        rowcheck::Format format;
        const char* fixture;
        const char* where;  // the rows written in small letters
    };
    const Case cases[] = {
        {rowcheck::Format::Mt940, "rowcheck/mt940_rows.sta", "StmtId = '3/1'"},
        {rowcheck::Format::Mt942, "rowcheck/mt942_rows.sta", "StmtId = '00043'"},
        {rowcheck::Format::Camt, "rowcheck/camt_rows.xml", "StmtElctrncSeqNb = '2'"},
        {rowcheck::Format::Coda, "rowcheck/coda_rows.cod", "StmtId = '032'"},
        {rowcheck::Format::Json, "rowcheck/json_rows.json", "NtryRef = 'TRX-0006'"},
        {rowcheck::Format::Pain008, "rowcheck/pain008_rows.xml", "RefsEndToEndId = 'LID-1'"},
    };
    for (const Case& c : cases) {
        SetUp();
        read(fixture(c.fixture), c.format);
        const auto rows = tx("WHERE " + std::string(c.where));
        ASSERT_FALSE(rows.empty()) << c.fixture;
        for (const Row& r : rows) EXPECT_EQ(val(r, "StmtCcy"), "EUR") << c.fixture;
        EXPECT_TRUE(tx("WHERE StmtCcy = 'eur'").empty()) << c.fixture;
        EXPECT_TRUE(bal("WHERE Ccy = 'eur'").empty()) << c.fixture;
    }
}

// Each field as the check judges it.
TEST(RowCheckFields, DatesAmountsSidesAccountsAndCurrencies) {
    using rowcheck::Values;
    struct Case {
        const char* what;
        Values values;
        rowcheck::Fields faults;
    };
    const std::string_view date = "2024-03-01", side = "CRDT", account = "NL91ABNA0417164300", ccy = "EUR";
    const auto row = [&](std::optional<std::string_view> d, std::optional<std::string_view> amount,
                         std::optional<std::string_view> s, std::optional<std::string_view> a,
                         std::optional<std::string_view> c) {
        Values v;
        v.bookingDate = d;
        v.amountText = amount;
        v.side = s;
        v.account = a;
        v.currency = c;
        return v;
    };
    using namespace rowcheck;
    const Case cases[] = {
        {"complete", row(date, "12.50", side, account, ccy), 0},
        {"29 February of a leap year", row("2024-02-29", "1", side, account, ccy), 0},
        {"29 February of another year", row("2023-02-29", "1", side, account, ccy), kBookingDate},
        {"a date and time", row("2024-03-01T10:00:00", "1", side, account, ccy), kBookingDate},
        {"day, month, year", row("13/03/2024", "1", side, account, ccy), kBookingDate},
        {"no date", row(std::nullopt, "1", side, account, ccy), kBookingDate},
        {"an amount of 15 digits", row(date, "9999999999999.99", side, account, ccy), 0},
        {"just below 2^46", row(date, "70368744177663.99", side, account, ccy), 0},
        {"2^46 itself", row(date, "70368744177664", side, account, ccy), 0},
        {"a cent above 2^46", row(date, "70368744177664.01", side, account, ccy), kAmount},
        {"18 digits the column rounds", row(date, "9999999999999999.99", side, account, ccy), kAmount},
        {"18 digits the column holds", row(date, "1000000000000000.00", side, account, ccy), 0},
        {"five decimals", row(date, "1.23456", side, account, ccy), 0},
        {"a decimal comma", row(date, "12,50", side, account, ccy), kAmount},
        {"no amount", row(date, std::nullopt, side, account, ccy), kAmount},
        {"a side in small letters", row(date, "1", "crdt", account, ccy), kSide},
        {"no side", row(date, "1", std::nullopt, account, ccy), kSide},
        {"an account of blanks", row(date, "1", side, "  ", ccy), kAccount},
        {"a currency in small letters", row(date, "1", side, account, "eur"), kCurrency},
        {"a currency of four letters", row(date, "1", side, account, "EURO"), kCurrency},
        {"an empty currency", row(date, "1", side, account, ""), kCurrency},
        {"nothing at all", Values{}, kEveryField},
    };
    for (const Case& c : cases) EXPECT_EQ(faults(c.values, kEveryField), c.faults) << c.what;

    // An amount held as a number or exactly.
    Values number = row(date, std::nullopt, side, account, ccy);
    number.amountNumber = true;
    EXPECT_EQ(faults(number, kEveryField), 0u);
    Values exact = row(date, std::nullopt, side, account, ccy);
    exact.amountExact = texttool::readAmount("-9999999999999999.99")->exact;
    EXPECT_EQ(faults(exact, kEveryField), kAmount);
    // Only the fields asked count.
    EXPECT_EQ(faults(Values{}, kAmount | kSide), kAmount | kSide);

    EXPECT_EQ(currencyCode("eur"), "EUR");
    EXPECT_EQ(currencyCode("Usd"), "USD");
    EXPECT_EQ(currencyCode("e1r"), "E1R");
}

// After kMaxTold rows of a file the rest are counted; the details of one entry are told once.
TEST(RowCheckCount, TheRowsBeyondTheFirstAreCountedAndAnEntryIsToldOnce) {
    rowcheck::RowCheck check(rowcheck::Format::Json, "many.json");
    const rowcheck::Values empty;
    for (std::int64_t entry = 1; entry <= 25; ++entry) {
        check.row(empty, "", {entry, entry, {}});
        check.row(empty, "", {entry, entry, {}});  // a second detail of the same entry
    }
    const std::vector<std::string> told = check.finish();
    ASSERT_EQ(told.size(), rowcheck::RowCheck::kMaxTold + 1);
    EXPECT_NE(told[0].find("post 1 is opgeslagen zonder boekingsdatum, zonder bedrag"), std::string::npos) << told[0];
    EXPECT_EQ(told.back(), "Bestand many.json: nog 5 posten zijn onvolledig opgeslagen; ze zijn niet afzonderlijk "
                           "genoemd.");
}

namespace {

// An MT940 statement of `entries` entries (enough for the storing thread's groups of sixteen rows),
// entries first..last without a debit/credit mark; it adds up.
std::string mt940Statement(int entries, int first, int last) {
    std::string s = ":20:GROUPS\n:25:NL91ABNA0417164300\n:28C:1/1\n:60F:C240102EUR0,00\n";
    int credits = 0;
    for (int e = 1; e <= entries; ++e) {
        const bool unmarked = e >= first && e <= last;
        if (!unmarked) ++credits;
        s += std::string(":61:2401020102") + (unmarked ? "X" : "C") + "1,00NTRFNONREF\n:86:Post " + std::to_string(e) +
             "\n";
    }
    s += ":62F:C240102EUR" + std::to_string(credits) + ",00\n";
    return s;
}

std::string unmarked(int entry) {
    return "Afschrift 1/1 van rekening NL91ABNA0417164300 in bestand groups.sta: post " + std::to_string(entry) +
           " is opgeslagen zonder bedrag, zonder credit/debet-aanduiding.";
}

}  // namespace

// The MT940 storing thread tells the rows it stored, in groups of sixteen as one by one, each right
// after the reader's own warning of its line; after twenty it counts them.
TEST_F(RowCheckTest, TheMT940StoringThreadTellsEachRowInItsPlaceAndCountsTheRest) {
    const RunReport report = read(write("groups.sta", mt940Statement(40, 5, 34)), rowcheck::Format::Mt940);
    EXPECT_EQ(count(db, "Transactions"), 40);
    std::vector<std::string> expected;
    for (int e = 5; e < 25; ++e) expected.push_back(unmarked(e));
    expected.push_back("Bestand groups.sta: nog 10 posten zijn onvolledig opgeslagen; ze zijn niet afzonderlijk "
                       "genoemd.");
    EXPECT_EQ(joined(rowWarnings(report)), joined(expected));
    // Each in its place: right after the warning of its line.
    const std::string& text = report.message;
    const std::size_t line = text.find("Regel 13 van bestand groups.sta: de credit/debet-aanduiding ontbreekt");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_LT(text.find(unmarked(5)), text.find("Regel 15 van bestand groups.sta")) << text;
    EXPECT_GT(text.find(unmarked(5)), line) << text;
}

// The storing thread names an entry by its number within its statement, also in its groups of sixteen
// rows and across statements (and files) of a batch.
TEST_F(RowCheckTest, TheMT940StoringThreadNamesAnEntryWithinItsStatement) {
    const auto statement = [](const std::string& number, const std::vector<int>& unmarkedEntries) {
        std::string s = ":20:GROUPS\n:25:NL91ABNA0417164300\n:28C:" + number + "\n:60F:C240102EUR0,00\n";
        int credits = 0;
        for (int e = 1; e <= 20; ++e) {
            const bool unmarked = std::find(unmarkedEntries.begin(), unmarkedEntries.end(), e) != unmarkedEntries.end();
            if (!unmarked) ++credits;
            s += std::string(":61:2401020102") + (unmarked ? "X" : "C") + "1,00NTRFNONREF\n:86:Post " +
                 std::to_string(e) + "\n";
        }
        return s + ":62F:C240102EUR" + std::to_string(credits) + ",00\n";
    };
    const auto told = [](const std::string& number, int entry) {
        return "Afschrift " + number + " van rekening NL91ABNA0417164300 in bestand groups.sta: post " +
               std::to_string(entry) + " is opgeslagen zonder bedrag, zonder credit/debet-aanduiding.";
    };
    // Another file first, so that the batch's running numbers are well past the statement's.
    read(write("before.sta", statement("9/1", {})), rowcheck::Format::Mt940);
    const RunReport report =
        read(write("groups.sta", statement("1/1", {3}) + statement("2/1", {2, 17, 18})), rowcheck::Format::Mt940);
    EXPECT_EQ(count(db, "Transactions"), 60);
    EXPECT_EQ(joined(rowWarnings(report)), joined({told("1/1", 3), told("2/1", 2), told("2/1", 17), told("2/1", 18)}));
}

// A row the database refuses ends the file there: the rows stored before it are told, none after it.
TEST_F(RowCheckTest, TheMT940RowsAfterARowTheDatabaseRefusedAreNotTold) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    {
        Db d(db.string());
        d.exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.NTRYcount = 30 "
               "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END");
    }
    const RunReport report = read(write("groups.sta", mt940Statement(40, 5, 34)), rowcheck::Format::Mt940);
    EXPECT_EQ(count(db, "Transactions"), 29);
    std::vector<std::string> expected;
    for (int e = 5; e < 25; ++e) expected.push_back(unmarked(e));
    expected.push_back("Bestand groups.sta: nog 5 posten zijn onvolledig opgeslagen; ze zijn niet afzonderlijk "
                       "genoemd.");
    EXPECT_EQ(joined(rowWarnings(report)), joined(expected)) << report.message;
    EXPECT_NE(report.message.find("geweigerd"), std::string::npos) << report.message;
}

namespace {

// An OFX statement of `entries` transactions whose account (and, with `currency`, currency) come
// after its transaction list; entry `undated` has no <DTPOSTED> (0: none).
std::string ofxListFirst(int entries, bool currency, int undated) {
    std::string s = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>LATE\n"
                    "<STMTRS>\n<BANKTRANLIST>\n";
    for (int e = 1; e <= entries; ++e) {
        s += "<STMTTRN>\n<TRNTYPE>CREDIT\n";
        if (e != undated) s += "<DTPOSTED>20240301\n";
        s += "<TRNAMT>1.00\n<FITID>L" + std::to_string(e) + "\n</STMTTRN>\n";
    }
    s += "</BANKTRANLIST>\n";
    if (currency) s += "<CURDEF>EUR\n";
    s += "<BANKACCTFROM>\n<BANKID>ABNANL2A\n<ACCTID>NL91ABNA0417164300\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n"
         "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    return s;
}

std::string late(int entry, const char* lack) {
    return "Afschrift LATE van rekening NL91ABNA0417164300 in bestand late.ofx: post " + std::to_string(entry) +
           " (referentie L" + std::to_string(entry) + ") is opgeslagen " + lack + ".";
}

}  // namespace

// The OFX rows stored before their statement's account and currency were read are judged at the
// statement's end, with what they got there, beyond the rows kept to tell one by one as well.
TEST_F(RowCheckTest, OfxRowsStoredBeforeTheirAccountAndCurrencyAreJudgedAtTheStatementsEnd) {
    struct Case {
        const char* what;
        bool currency;
        int undated;
        std::vector<std::string> warnings;
    };
    std::vector<std::string> noCurrency;
    for (int e = 1; e <= 20; ++e) noCurrency.push_back(late(e, "zonder munt"));
    noCurrency.push_back("Bestand late.ofx: nog 5 posten zijn onvolledig opgeslagen; ze zijn niet afzonderlijk genoemd.");
    const Case cases[] = {
        {"account and currency after the list", true, 0, {}},
        {"one row beyond those kept without a date", true, 23,
         {"Bestand late.ofx: nog 1 posten zijn onvolledig opgeslagen; ze zijn niet afzonderlijk genoemd."}},
        {"one row among those kept without a date", true, 3, {late(3, "zonder boekingsdatum")}},
        {"no currency at all", false, 0, noCurrency},
    };
    for (const Case& c : cases) {
        SetUp();
        const RunReport report = read(write("late.ofx", ofxListFirst(25, c.currency, c.undated)), rowcheck::Format::Ofx);
        EXPECT_EQ(count(db, "Transactions"), 25) << c.what;
        EXPECT_EQ(joined(rowWarnings(report)), joined(c.warnings)) << c.what;
    }
}
