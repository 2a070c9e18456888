// Values that must never reach a statement file as something else: a statement without a currency
// of its own, a pending entry without booking date, amounts no file can hold, characters outside
// the OFX character set, names with "/" in the SNS / ASN dialect, and the CAMT header's time and
// schema location. Each case is exported by the writers and, where our readers read the format,
// read back.
#include <cmath>
#include <functional>
#include <sstream>

#include "WriterTestSupport.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "readers/coda/ReadCODA.h"
#include "readers/ofx/ReadOFX10.h"
#include "writers/OfxText.h"

using namespace writertest;

namespace {

class WriterFaultsTest : public ExportWithSettingsTest {
protected:
    struct Back {
        std::int64_t rows = 0;
        double signedSum = 0;
        std::vector<std::string> entries;  // "date|signed amount" by date (a pending entry by its value date)
        std::string iban, currency;
        double closing = NAN;  // the last CLBD balance, signed
    };
    // What a data database holds: count, signed sum, entries, account, currency, closing balance.
    static Back contents(const fs::path& db) {
        Back b;
        Db d(db.string(), "", OpenMode::ReadOnly);
        Statement st = d.prepare(
            "SELECT substr(ifnull(nullif(BookgDt, ''), ValDt), 1, 10) AS d, CASE WHEN CdtDbtInd = 'DBIT' THEN -1 "
            "ELSE 1 END * (CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END), ifnull(StmtIBAN, ''), "
            "ifnull(StmtCcy, '') FROM Transactions ORDER BY d, rowid");
        while (st.step()) {
            ++b.rows;
            const double v = std::round(st.getDouble(1) * 100) / 100;
            b.signedSum += v;
            b.entries.push_back(st.getText(0) + "|" + exportkernel::formatAmount(v, true));
            b.iban = trim(st.getText(2));
            b.currency = st.getText(3);
        }
        Statement bal = d.prepare(
            "SELECT CASE WHEN CdtDbtInd = 'DBIT' THEN -1 ELSE 1 END * Amt FROM Balansen WHERE Tp = 'CLBD' "
            "ORDER BY rowid DESC LIMIT 1");
        if (bal.step()) b.closing = bal.getDouble(0);
        return b;
    }
    void reimport(const std::string& code, const fs::path& file) {
        freshDataDb();
        CAMTMT940::bBANKklaar = false;
        if (code == "20") {
            CAMTMT940::sBANKtype.set("20");
            ReadMT940(file, data, false);
        } else if (code == "11") {
            CAMTMT940::sBANKtype.set("11");
            ReadOFX10(file, data);
        } else if (code == "30") {
            CAMTMT940::sBANKtype.set("30");
            ReadCODA(file, data);
        } else {
            CAMTMT940::sBANKtype.set("10");
            ReadCAMT053(file, data);
        }
    }
    // The currency a statement of the data set is written in when its rows name none.
    std::string balanceCurrencyOrNone() {
        Db db(data.string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT Ccy FROM Balansen WHERE Ccy IS NOT NULL");
        while (st.step())
            if (const std::string c = exportkernel::currencyCode(st.getText(0)); !c.empty()) return c;
        return "XXX";
    }
};

// A camt.053 statement without Acct/Ccy, as a data set of an older import stores it: no currency in
// its rows. The balance lines still carry a currency, so the account, the balances and every entry
// come back exactly.
TEST_F(WriterFaultsTest, AStatementWithoutItsOwnCurrencyWritesBalancesThatReadBack) {
    const fs::path source = fixture("writer_faults/no_account_currency_v04.xml");
    ASSERT_EQ(schemaErrors(schema("camt.053.001.04.xsd"), source), "");
    auto prepare = [&] {
        importCamt({source});
        Db db(data.string());
        db.exec("UPDATE Transactions SET StmtCcy = NULL");
    };
    prepare();
    const Back original = contents(data);
    ASSERT_EQ(original.rows, 2);
    EXPECT_NEAR(original.signedSum, 1286.18, 0.001);
    const std::string currency = balanceCurrencyOrNone();

    struct Case {
        std::string code;
        std::int64_t profile;
    };
    const Case cases[] = {{"20", 1}, {"20", 2}, {"20", 3}, {"20", 5}, {"20", 6}, {"11", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " profile " + std::to_string(c.profile));
        prepare();
        const fs::path out = exportTo(c.code, c.profile, "out-" + c.code + "-" + std::to_string(c.profile));
        EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
        const std::string text = readFile(out);
        if (c.code == "20") {
            EXPECT_NE(text.find(":60F:C240310" + currency + (c.profile == 3 ? "000000321234,56" : "321234,56")),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(":62F:C240311" + currency), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("<CURDEF>" + currency + "\r\n"), std::string::npos) << text;
        }
        reimport(c.code, out);
        const Back back = contents(data);
        EXPECT_EQ(back.rows, original.rows);
        EXPECT_NEAR(back.signedSum, original.signedSum, 0.001);
        EXPECT_EQ(back.entries, original.entries);
        EXPECT_EQ(back.iban, "NL44RABO0123456789");
        EXPECT_EQ(back.currency, currency);
        EXPECT_NEAR(back.closing, 322520.74, 0.001);
    }

    // Rows without a currency whose balances name one: the balances' currency.
    freshDataDb();
    insertRow({{"StmtIBAN", "NL44RABO0123456789"},
               {"StmtElctrncSeqNb", "42"},
               {"BookgDt", "2024-03-11"},
               {"ValDt", "2024-03-11"},
               {"Amt", "12.5"},
               {"CdtDbtInd", "CRDT"},
               {"Details", "false"}});
    insertBalance("NL44RABO0123456789", "PRCD", "100", "CRDT", "2024-03-10", "42");
    EXPECT_NE(readFile(exportTo("20", 1, "eur.sta")).find(":60F:C240310EUR100,00\r\n"), std::string::npos);
    EXPECT_NE(readFile(exportTo("11", 0, "eur.ofx")).find("<CURDEF>EUR\r\n"), std::string::npos);
    const fs::path camt = exportTo("10", 1, "eur.xml");
    Xml x(camt);
    EXPECT_EQ(x.one("//c:Acct/c:Ccy"), "EUR");
    EXPECT_EQ(schemaErrors(schemaOfProfile(1), camt), "");
}

// A pending camt.053 entry has no booking date. It never stops an export: in value-date mode the
// value date dates it and no booking date is made up; in booking-date mode it takes its value date
// and the report says so.
TEST_F(WriterFaultsTest, APendingEntryWithoutBookingDateNeverStopsAnExport) {
    const fs::path source = fixture("writer_faults/pending_entry_v02.xml");
    ASSERT_EQ(schemaErrors(schema("camt.053.001.02.xsd"), source), "");
    struct Case {
        std::string code;
        std::int64_t profile;
    };
    std::vector<Case> cases = {{"20", 1}, {"20", 2}, {"20", 3}, {"20", 5}, {"20", 6},
                               {"11", 0}, {"30", 0}, {"95", 0}, {"96", 0}};
    for (std::int64_t p : allProfiles()) cases.push_back({"10", p});
    for (const bool byValue : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code + " profile " + std::to_string(c.profile) + (byValue ? " value date" : " booking date"));
            importCamt({source});
            const Back original = contents(data);
            ASSERT_EQ(original.rows, 2);
            DECLenFUNCT::bUSEvalDT = byValue;
            ErrorModule::ResetERROR();
            ErrorModule::bIsError = false;
            const fs::path out = exportTo(c.code, c.profile, "pending-" + c.code + "-" + std::to_string(c.profile));
            EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
            const std::vector<std::string> notes = errorRows();
            if (byValue) {
                EXPECT_TRUE(notes.empty()) << join(notes, "\n");
            } else {
                ASSERT_EQ(notes.size(), 1u) << join(notes, "\n");
                EXPECT_NE(notes[0].find("pending_entry_v02.xml"), std::string::npos) << notes[0];
                EXPECT_NE(notes[0].find("2024-04-05"), std::string::npos) << notes[0];
            }
            if (c.code == "30") {
                EXPECT_TRUE(fs::exists(out.parent_path() / ("NL91ABNA0417164300_" + out.filename().string())));
                continue;
            }
            ASSERT_TRUE(fs::exists(out));
            if (c.code == "10") {
                EXPECT_EQ(schemaErrors(schemaOfProfile(c.profile), out), "");
                Xml x(out);
                EXPECT_EQ(x.all("//c:Ntry").size(), 2u);
                const std::vector<std::string> bookings =
                    byValue ? std::vector<std::string>{"2024-04-04"} : std::vector<std::string>{"2024-04-04", "2024-04-05"};
                EXPECT_EQ(x.all("//c:Ntry/c:BookgDt/c:Dt"), bookings);
                EXPECT_EQ(x.all("//c:Ntry/c:ValDt/c:Dt"), (std::vector<std::string>{"2024-04-04", "2024-04-05"}));
            }
            if (c.code == "20" || c.code == "11" || c.code == "10") {
                reimport(c.code, out);
                const Back back = contents(data);
                EXPECT_EQ(back.rows, 2);
                EXPECT_NEAR(back.signedSum, original.signedSum, 0.001);
            }
        }
    }
}

// Amounts that are not finite, or need more than 15 digits, are reported and never written: no
// 309-digit amount, no "inf", no made-up 0.00.
TEST_F(WriterFaultsTest, AmountsNoFileCanHoldAreReportedAndLeftOut) {
    auto prepare = [&] {
        freshDataDb();
        Db db(data.string());
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, StmtCcy, BookgDt, ValDt, Amt, CdtDbtInd, Details, "
            "PartyNm, FileName) VALUES "
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-02', '2024-05-02', 75.25, 'CRDT', 'false', 'Gewoon', 'b.xml'),"
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-03', '2024-05-03', 1e307, 'CRDT', 'false', 'Reus', 'b.xml'),"
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-03', '2024-05-03', 1e999, 'DBIT', 'false', 'Oneindig', 'b.xml'),"
            "('NL91ABNA0417164300', '1', 'EUR', '2024-05-04', '2024-05-04', 12345678901234.5, 'DBIT', 'false', "
            "'Zestien', 'b.xml')");
    };
    struct Case {
        std::string code;
        std::int64_t profile;
    };
    std::vector<Case> cases = {{"20", 1}, {"20", 3}, {"20", 5}, {"11", 0}, {"30", 0}, {"96", 0}};
    for (std::int64_t p : allProfiles()) cases.push_back({"10", p});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " profile " + std::to_string(c.profile));
        prepare();
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        fs::path out = exportTo(c.code, c.profile, "amounts-" + c.code + "-" + std::to_string(c.profile));
        EXPECT_FALSE(ErrorModule::bIsError);
        const std::vector<std::string> notes = errorRows();
        ASSERT_EQ(notes.size(), 3u) << join(notes, "\n");
        EXPECT_NE(notes[0].find("e+307"), std::string::npos) << notes[0];
        EXPECT_NE(notes[1].find("Inf"), std::string::npos) << notes[1];
        EXPECT_NE(notes[2].find("12.345.678.901.234,50"), std::string::npos) << notes[2];
        if (c.code == "30") out = out.parent_path() / ("NL91ABNA0417164300_" + out.filename().string());
        const std::string text = readFile(out);
        for (const char* never : {"e+", "1234567890123", "nan", "NaN", ">inf", ">Inf"})
            EXPECT_EQ(text.find(never), std::string::npos) << never;
        for (const char* name : {"Reus", "Oneindig", "Zestien"}) EXPECT_EQ(text.find(name), std::string::npos) << name;
        if (c.code == "10") {
            EXPECT_EQ(schemaErrors(schemaOfProfile(c.profile), out), "");
            EXPECT_EQ(Xml(out).all("//c:Ntry").size(), 1u);
        }
        if (c.code == "20" || c.code == "11") {
            reimport(c.code, out);
            const Back back = contents(data);
            EXPECT_EQ(back.rows, 1);
            EXPECT_NEAR(back.signedSum, 75.25, 0.001);
        }
    }
}

// OFX is written in Windows-1252: a letter it lacks becomes its plain letter, anything else "?",
// and the report counts them.
TEST_F(WriterFaultsTest, OfxReplacesWhatWindows1252LacksAndCountsIt) {
    using ofxtext::toWindows1252;
    const std::pair<std::string, std::string> cases[] = {
        {"\xC5\x81\xC3\xB3""d\xC5\xBA", "L\xF3" "dz"},          // Łódź
        {"\xC5\xBC\xC3\xB3\xC5\x82w", "z\xF3lw"},                // żółw
        {"\xC8\x98tefan \xC8\x9Airiac", "Stefan Tiriac"},       // Romanian comma letters
        {"\xC4\xB2sselmeer", "IJsselmeer"},                      // the Dutch ligature
        {"\xC5\xA0koda \xE2\x82\xAC", "\x8Akoda \x80"},          // in Windows-1252 itself
        {"\xCE\xA9 \xE4\xB8\xAD", "? ?"},                        // no plain letter
        {"Cafe\xCC\x81 Mu\xCC\x88ller", "Caf\xE9 M\xFCller"},  // accents as marks of their own
        {"z\xCC\x87o\xCC\x81\xC5\x82w", "z\xF3lw"},           // the same, żółw
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(toWindows1252(in), out) << in;
    ofxtext::Replaced counted;
    toWindows1252("\xC5\x81\xC3\xB3""d\xC5\xBA \xCE\xA9", &counted);
    EXPECT_EQ(counted.byLetter, 2);
    EXPECT_EQ(counted.byQuestion, 1);
    // An accent written as a mark of its own is no character lacking: é is in Windows-1252.
    ofxtext::Replaced none;
    toWindows1252("Cafe\xCC\x81", &none);
    EXPECT_EQ(none.byLetter + none.byQuestion, 0);

    freshDataDb();
    insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
               {"StmtElctrncSeqNb", "1"},
               {"StmtCcy", "PLN"},
               {"BookgDt", "2024-06-03"},
               {"ValDt", "2024-06-03"},
               {"Amt", "99.99"},
               {"CdtDbtInd", "CRDT"},
               {"Details", "false"},
               {"PartyNm", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},  // Łukasz Żółć
               {"Ustrd", "Zam\xC3\xB3wienie \xCE\xA9-12"}});
    const fs::path out = exportTo("11", 0, "polski.ofx");
    const std::string text = readFile(out);
    EXPECT_NE(text.find("<NAME>Lukasz Z\xF3lc\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<MEMO>Zam\xF3wienie ?-12\r\n"), std::string::npos) << text;
    const auto notes = errorRows();
    ASSERT_EQ(notes.size(), 1u) << join(notes, "\n");
    EXPECT_NE(notes[0].find("polski.ofx"), std::string::npos);
    EXPECT_NE(notes[0].find(": 5 "), std::string::npos) << notes[0];  // 4 letters and one "?"
    EXPECT_NE(notes[0].find(" 4 "), std::string::npos) << notes[0];
    EXPECT_FALSE(ErrorModule::bIsError);
}

// The SNS / ASN dialect writes counterparty names with "*" for "/", as the other dialects do.
TEST_F(WriterFaultsTest, SnsAsnNamesCarryNoSlash) {
    freshDataDb();
    insertRow({{"StmtIBAN", "NL12ASNB0123456789"},
               {"StmtElctrncSeqNb", "3"},
               {"StmtCcy", "EUR"},
               {"BookgDt", "2024-02-01"},
               {"ValDt", "2024-02-01"},
               {"Amt", "40"},
               {"CdtDbtInd", "DBIT"},
               {"Details", "false"},
               {"PartyIBAN", "NL02ABNA0123456789"},
               {"PartyNm", "Stichting A/B /Zorg"},
               {"Ustrd", "Gift 1/2"}});
    const auto lines = crlfLines(readFile(exportTo("20", 5, "asn.sta")));
    bool nameLine = false, infoLine = false;
    for (const auto& l : lines) {
        nameLine = nameLine || l == "Stichting A*B *Zorg";
        infoLine = infoLine || l == ":86:NL02ABNA0123456789 Stichting A*B *Zorg";
        EXPECT_EQ(l.find("A/B"), std::string::npos) << l;
    }
    EXPECT_TRUE(nameLine);
    EXPECT_TRUE(infoLine);
}

// The CAMT header names no folder of some machine, and its times carry the real offset from UTC.
TEST_F(WriterFaultsTest, CamtCreationTimeCarriesTheOffsetAndTheSchemaLocationNoLocalPath) {
    importCamt({fixture("writer_faults/pending_entry_v02.xml")});
    const std::pair<int, std::string> offsets[] = {{-300, "-05:00"}, {120, "+02:00"}, {0, "+00:00"}};
    for (const auto& [minutes, text] : offsets) {
        exportkernel::setClock([m = minutes] { return exportkernel::CreationInstant{2024, 7, 1, 9, 30, 0, m}; });
        for (std::int64_t p : allProfiles()) {
            SCOPED_TRACE(p);
            const fs::path out = exportTo("10", p, "offset.xml");
            const std::string doc = readFile(out);
            EXPECT_EQ(doc.find("C:/"), std::string::npos);
            EXPECT_EQ(doc.find("file:"), std::string::npos);
            Xml x(out);
            for (const auto& created : x.all("//c:CreDtTm")) EXPECT_EQ(created, "2024-07-01T09:30:00.000" + text);
            EXPECT_EQ(schemaErrors(schemaOfProfile(p), out), "");
        }
    }
}

}  // namespace

#include "convert/Commandline.h"

namespace {

// The command line converts a statement with a pending entry: the file is written, the note is a
// warning (status 1), and the round trip keeps count, sum, dates and amounts.
TEST_F(WriterFaultsTest, CommandLineWritesAPendingEntryWithAWarning) {
    const fs::path source = fixture("writer_faults/pending_entry_v02.xml");
    importCamt({source});
    const Back original = contents(data);
    struct Case {
        std::string kind, name;
        std::string code;
    };
    const Case cases[] = {{"MT940", "out.sta", "20"}, {"OFX", "out.ofx", "11"}, {"CAMT53", "out.xml", "10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path out = tmp.path() / "cli" / c.name;
        fs::create_directories(out.parent_path());
        std::ostringstream err;
        CAMTMT940class converter;
        const int status = CommandlineExecute(source.string() + " -e " + c.kind + " -o " + out.string(), err, converter);
        EXPECT_EQ(status, 1) << err.str();
        EXPECT_NE(err.str().find("2024-04-05"), std::string::npos) << err.str();
        ASSERT_TRUE(fs::exists(out));
        if (c.code == "10") {
            EXPECT_EQ(schemaErrors(schemaOfProfile(DECLenFUNCT::iBankSELECTED), out), "");
        }
        reimport(c.code, out);
        const Back back = contents(data);
        EXPECT_EQ(back.rows, original.rows);
        EXPECT_NEAR(back.signedSum, original.signedSum, 0.001);
        EXPECT_EQ(back.entries, original.entries);
    }
}

// MT940 and CODA write a year with two digits, which our readers (as the banks' programs) take as
// 20YY, and MT940 a value date as month and day in the year of its booking date (or the one
// beside it, across the turn of the year). A date such a file cannot hold is written in the
// format's form and told with what it reads back as; every other date comes back as it was.
TEST_F(WriterFaultsTest, ADateTheFileCannotHoldIsToldWithWhatItReadsBackAs) {
    const fs::path source = fixture("writer_faults/century_dates_v02.xml");
    ASSERT_EQ(schemaErrors(schema("camt.053.001.02.xsd"), source), "");
    const std::string head = "bestand century_dates_v02.xml, rekening NL91ABNA0417164300, afschrift 7";
    const auto entry = [&](int n, const std::string& date, const std::string& kind, const std::string& value,
                           const std::string& written, const std::string& back) {
        return "Datum die het bestand niet kan bevatten: " + head + ", datum " + date + ", post " +
               std::to_string(n) + ", referentie CEN-" + std::to_string(n) + ": de " + kind + " " + value +
               " is geschreven als '" + written + "' en wordt teruggelezen als " + back + ".";
    };
    const auto balance = [&](const std::string& kind, const std::string& value, const std::string& written,
                             const std::string& back) {
        return "Saldodatum die het bestand niet kan bevatten: " + head + ": de datum van het " + kind + " " + value +
               " is geschreven als '" + written + "' en wordt teruggelezen als " + back + ".";
    };
    struct Case {
        std::string code;
        std::int64_t profile;
        std::vector<std::string> told;
        std::vector<std::string> back;  // "booking|value" of each entry read back
    };
    const std::vector<std::string> mt940Told = {
        balance("beginsaldo", "1999-12-30", "991230", "2099-12-30"),
        entry(1, "1999-12-31", "boekdatum", "1999-12-31", "991231", "2099-12-31"),
        entry(1, "1999-12-31", "valutadatum", "1999-12-31", "1231", "2099-12-31"),
        entry(3, "2024-02-29", "valutadatum", "2025-03-01", "0301", "2024-03-01"),
        entry(4, "2100-01-04", "boekdatum", "2100-01-04", "000104", "2000-01-04"),
        entry(4, "2100-01-04", "valutadatum", "2100-01-04", "0104", "2000-01-04"),
        balance("eindsaldo", "2100-01-04", "000104", "2000-01-04")};
    const std::vector<std::string> mt940Back = {"2099-12-31|2099-12-31", "2000-01-03|1999-12-31",
                                                "2024-02-29|2024-03-01", "2000-01-04|2000-01-04"};
    const Case cases[] = {
        {"20", 1, mt940Told, mt940Back},
        {"20", 5, mt940Told, mt940Back},
        {"30", 0,
         {balance("beginsaldo", "1999-12-31", "311299", "2099-12-31"),
          entry(1, "1999-12-31", "valutadatum", "1999-12-31", "311299", "2099-12-31"),
          entry(1, "1999-12-31", "boekdatum", "1999-12-31", "311299", "2099-12-31"),
          entry(2, "2000-01-03", "valutadatum", "1999-12-31", "311299", "2099-12-31"),
          entry(4, "2100-01-04", "valutadatum", "2100-01-04", "040100", "2000-01-04"),
          entry(4, "2100-01-04", "boekdatum", "2100-01-04", "040100", "2000-01-04"),
          balance("eindsaldo", "2100-01-04", "040100", "2000-01-04")},
         {"2099-12-31|2099-12-31", "2000-01-03|2099-12-31", "2024-02-29|2025-03-01", "2000-01-04|2000-01-04"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " profile " + std::to_string(c.profile));
        CAMTMT940::iNTRYcount = 0;  // the entries numbered from 1 in every import
        importCamt({source});
        ErrorModule::ResetERROR();
        ErrorModule::bIsError = false;
        const fs::path out = exportTo(c.code, c.profile, "century-" + c.code + "-" + std::to_string(c.profile));
        EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
        EXPECT_EQ(errorRows(), c.told);
        reimport(c.code, c.code == "30" ? out.parent_path() / ("NL91ABNA0417164300_" + out.filename().string()) : out);
        std::vector<std::string> back;
        Db d(data.string(), "", OpenMode::ReadOnly);
        Statement st = d.prepare("SELECT BookgDt || '|' || ValDt FROM Transactions ORDER BY rowid");
        while (st.step()) back.push_back(st.getText(0));
        EXPECT_EQ(back, c.back);
    }
}

// A balance with more decimals than a file writes (a dinar's three, a balance a currency conversion
// left unrounded) is told as an entry is, by every writer that writes two: the opening balance where
// the file writes it, the bank's closing balance where entries were left out, and a closing balance
// reckoned through an opening the file leaves out (OFX). A closing reckoned from an opening and
// entries that are told themselves says nothing more, and neither does the binary noise of a sum
// (0.10 + 0.20); a workbook keeps every digit and tells nothing.
TEST_F(WriterFaultsTest, ABalanceWithMoreDecimalsIsToldNotRoundedInSilence) {
    const auto note = [](const std::string& file, const std::string& account, const std::string& statement,
                         bool opening, const std::string& value, const std::string& written) {
        return "Saldo met meer decimalen dan het bestand of de munt neemt: bestand " + file + ", rekening " + account +
               ", afschrift " + statement + ": het " + (opening ? "beginsaldo " : "eindsaldo ") + value +
               " is geschreven als " + written + ".";
    };
    const auto balanceNotes = [&] {
        std::vector<std::string> told;
        for (const std::string& row : errorRows())
            if (row.rfind("Saldo met meer decimalen", 0) == 0 || row.rfind("Nog meer saldi", 0) == 0)
                told.push_back(row);
        return told;
    };
    struct Case {
        std::string code;
        std::int64_t profile;
        std::vector<std::string> told;
    };
    const auto run = [&](const std::function<void()>& prepare, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code + " profile " + std::to_string(c.profile));
            prepare();
            ErrorModule::ResetERROR();
            ErrorModule::bIsError = false;
            exportTo(c.code, c.profile, "balances-" + c.code + "-" + std::to_string(c.profile));
            EXPECT_FALSE(ErrorModule::bIsError) << join(errorRows(), "\n");
            EXPECT_EQ(balanceNotes(), c.told) << join(errorRows(), "\n");
        }
    };

    // Dinars: KWD opening 100.005 with the entries 8.315 and -2.000 (closing 106.320), BHD opening
    // -50.125 with the entry 10.00 (closing -40.125).
    const fs::path source = fixture("rounded_balances/three_decimal_balances_v02.xml");
    ASSERT_EQ(schemaErrors(schema("camt.053.001.02.xsd"), source), "");
    const std::string file = "three_decimal_balances_v02.xml";
    const std::string bhd = "BH17BBKU00200000004321", kwd = "KW55NBOK0000000000002010987654";
    const std::vector<std::string> openings = {note(file, bhd, "1", true, "BHD -50,125", "-50,13"),
                                               note(file, kwd, "1", true, "KWD 100,005", "100,01")};
    std::vector<Case> cases = {{"20", 1, openings}, {"20", 3, openings}, {"20", 5, openings},
                               {"30", 0, openings}, {"96", 0, openings}, {"95", 0, {}},
                               {"11", 0, {note(file, bhd, "1", false, "BHD -40,125", "-40,13")}}};
    for (std::int64_t p : allProfiles()) cases.push_back({"10", p, openings});
    run([&] { importCamt({source}); }, cases);

    // A balance converted at 1.0856789 (1000.00 became 1085.6789), and an entry left out: the closing
    // written is the bank's, converted too. A second account reckons 0.10 + 0.20.
    const auto converted = [&] {
        freshDataDb();
        const auto row = [&](const std::string& iban, const std::string& day, const std::string& amount) {
            insertRow({{"StmtIBAN", iban}, {"StmtElctrncSeqNb", "7"}, {"StmtCcy", "EUR"}, {"BookgDt", day},
                       {"ValDt", day}, {"Amt", amount}, {"CdtDbtInd", "CRDT"}, {"Details", "false"},
                       {"FileName", "c.xml"}});
        };
        row("NL20RABO0300065264", "2024-05-02", "0.1");
        row("NL20RABO0300065264", "2024-05-03", "0.2");
        insertBalance("NL20RABO0300065264", "PRCD", "0.1", "CRDT", "2024-05-01", "7");
        row("NL91ABNA0417164300", "2024-05-02", "10.5");
        row("NL91ABNA0417164300", "2024-05-03", "");  // not read: left out
        insertBalance("NL91ABNA0417164300", "PRCD", "1085.6789", "CRDT", "2024-05-01", "7");
        insertBalance("NL91ABNA0417164300", "CLBD", "1132.46742", "CRDT", "2024-05-03", "7");
    };
    const std::string nl = "NL91ABNA0417164300";
    const std::vector<std::string> both = {note("c.xml", nl, "7", true, "EUR 1.085,6789", "1.085,68"),
                                           note("c.xml", nl, "7", false, "EUR 1.132,46742", "1.132,47")};
    cases = {{"20", 1, both}, {"30", 0, both}, {"96", 0, both}, {"10", 1, both}, {"10", 4, both},
             {"95", 0, {}},   {"11", 0, {note("c.xml", nl, "7", false, "EUR 1.132,46742", "1.132,47")}}};
    run(converted, cases);

    // The first ones one by one, the rest counted.
    const auto many = [&] {
        freshDataDb();
        for (int i = 10; i < 22; ++i) {
            const std::string iban = "NL" + std::to_string(i) + "TEST0000000001";
            insertRow({{"StmtIBAN", iban}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"}, {"BookgDt", "2024-05-02"},
                       {"ValDt", "2024-05-02"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"}, {"Details", "false"},
                       {"FileName", "m.xml"}});
            insertBalance(iban, "PRCD", "0.125", "CRDT", "2024-05-01", "1");
        }
    };
    std::vector<std::string> first;
    for (int i = 10; i < 20; ++i)
        first.push_back(note("m.xml", "NL" + std::to_string(i) + "TEST0000000001", "1", true, "EUR 0,125", "0,13"));
    first.push_back("Nog meer saldi met hetzelfde probleem: 2.");
    run(many, {{"20", 1, first}, {"10", 1, first}});

    // In the user's language and numbers.
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    importCamt({source});
    ErrorModule::ResetERROR();
    exportTo("11", 0, "balances-en.ofx");
    const std::vector<std::string> rows = errorRows();
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "Balance with more decimals than the file or its currency takes: file " + file + ", account " +
                            bhd + ", statement 1: the closing balance BHD -40.125 was written as -40.13."),
              rows.end())
        << join(rows, "\n");
}

}  // namespace
