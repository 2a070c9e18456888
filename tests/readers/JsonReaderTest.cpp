#include <gtest/gtest.h>

#include "CamtTestSupport.h"
#include "core/Language.h"
#include "readers/json/ReadJSON.h"

using namespace readertest;

namespace {

class JsonReaderTest : public ReaderTest {
protected:
    void read(const fs::path& file) {
        beginFile("40");
        ReadJSON(file, db);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
};

}  // namespace

TEST_F(JsonReaderTest, ExportWithEveryKind) {
    read(fixture("json/transactions_export.json"));
    // The first transaction has two amounts: the last is stored, the other is told. The null element
    // is no transaction: no row, and said so. The two elements without owner or amounts are stored
    // and the row check names what they lack, by their place in "Transactions".
    EXPECT_EQ(errorRows(),
              (std::vector<std::string>{
                  "READ, BANKTYPE : 40", "", "Bestandnaam / filename  : transactions_export.json",
                  "Transactie 1 (post 1): \"Amounts\" heeft 2 bedragen; opgeslagen is het laatste (25,50), niet "
                  "opgeslagen: -10,00",
                  "Element 3 van \"Transactions\" is geen transactie maar null en is niet opgeslagen",
                  "Afschrift - van rekening - in bestand transactions_export.json: post 4 is opgeslagen zonder "
                  "boekingsdatum, zonder bedrag, zonder credit/debet-aanduiding, zonder rekening, zonder munt.",
                  "Afschrift - van rekening - in bestand transactions_export.json: post 5 is opgeslagen zonder "
                  "boekingsdatum, zonder bedrag, zonder credit/debet-aanduiding, zonder rekening.",
                  "", std::string(78, '-')}));
    // The file is read as it is parsed: the window shows its entries being read, not its opening.
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "TRAN");
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 4);  // every transaction, not the null
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 4);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 4);
    EXPECT_EQ(CAMTMT940::sIBANread.get(), (std::vector<std::string>{"NL91ABNA0417164300", ""}));

    auto rows = tx();
    ASSERT_EQ(rows.size(), 4u);
    const Row& r1 = rows[0];
    EXPECT_EQ(val(r1, "NTRYcount"), "1");
    EXPECT_EQ(val(r1, "Ustrd"), "Huur maart");
    EXPECT_EQ(val(r1, "BookgDt"), "2024-03-01");
    EXPECT_EQ(val(r1, "NtryRef"), "TRX-0001");
    EXPECT_EQ(val(r1, "RefsEndToEndId"), "E2E-HUUR-03");
    EXPECT_EQ(val(r1, "StmtIBAN"), "NL91ABNA0417164300");
    EXPECT_EQ(val(r1, "StmtCcy"), "EUR");
    EXPECT_EQ(val(r1, "StmtBIC"), "ABNANL2A");
    // The last element of Amounts gives amount, sign and date.
    EXPECT_EQ(val(r1, "Amt"), "25.5");
    EXPECT_EQ(val(r1, "AmtDtlsAmt"), "25.5");
    EXPECT_EQ(val(r1, "CdtDbtInd"), "CRDT");
    EXPECT_EQ(val(r1, "ValDt"), "2024-03-02");
    EXPECT_EQ(val(r1, "PartyNm"), "M\xC3\xBCller Vastgoed");  // written as an escape: kept
    EXPECT_EQ(val(r1, "PartyIBAN"), "DE89370400440532013000");
    EXPECT_EQ(val(r1, "Details"), "false");
    EXPECT_EQ(val(r1, "FileName"), "transactions_export.json");
    EXPECT_EQ(val(r1, "StmtId"), "<NULL>");

    const Row& r2 = rows[1];
    EXPECT_EQ(val(r2, "Ustrd"), "Pinbetaling M\xC3\xBCller");  // a plain UTF-8 letter is kept
    EXPECT_EQ(val(r2, "BookgDt"), "2024-01-31");                 // the date of a date and time
    EXPECT_EQ(val(r2, "NtryRef"), "4711");
    EXPECT_EQ(val(r2, "RefsEndToEndId"), "<NULL>");
    EXPECT_EQ(val(r2, "Amt"), "12.5");
    EXPECT_EQ(val(r2, "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(r2, "AmtDtlsAmt"), "12.5");
    EXPECT_EQ(val(r2, "PartyNm"), "M\xC3\xBCller");
    EXPECT_EQ(val(r2, "PartyIBAN"), "<NULL>");
    EXPECT_EQ(val(r2, "StmtBIC"), "<NULL>");

    // Null parts, RawData that is no JSON, empty Amounts.
    const Row& r3 = rows[2];
    EXPECT_EQ(val(r3, "NTRYcount"), "3");
    EXPECT_EQ(val(r3, "StmtIBAN"), "<NULL>");
    EXPECT_EQ(val(r3, "Amt"), "<NULL>");
    EXPECT_EQ(val(r3, "RefsEndToEndId"), "<NULL>");
    const Row& r4 = rows[3];
    EXPECT_EQ(val(r4, "Amt"), "<NULL>");
    EXPECT_EQ(val(r4, "ValDt"), "<NULL>");
    EXPECT_EQ(val(r4, "CdtDbtInd"), "<NULL>");
    EXPECT_EQ(val(r4, "StmtIBAN"), "");
    EXPECT_EQ(val(r4, "RefsEndToEndId"), "123");
    EXPECT_EQ(val(r4, "PartyNm"), "ABN AMRO");
    EXPECT_EQ(val(r4, "PartyIBAN"), "<NULL>");

    EXPECT_EQ(count(db, "Balansen"), 0);
}

TEST_F(JsonReaderTest, BrokenDocumentsAreReportedAndKeepNothing) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"json/broken/invalid_json.json", "invalid JSON"},
        {"json/broken/truncated.json", "invalid JSON"},
        {"json/broken/transactions_not_array.json", "\"Transactions\" is not an array"},
        {"json/broken/transactions_null.json", "\"Transactions\" is not an array"},
        {"json/broken/root_is_array.json", "the document is not a JSON object"},
        {"json/broken/no_transactions.json", "no \"Transactions\" list found"},
    };
    for (const Case& c : cases) {
        SetUp();
        CAMTMT940::iDETAILcount = 3;
        read(fixture(c.file));
        EXPECT_EQ(count(db, "Transactions"), 0) << c.file;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3) << c.file;
        EXPECT_TRUE(ErrorModule::bIsError.load()) << c.file;
        EXPECT_NE(errorText().find(c.message), std::string::npos) << c.file << "\n" << errorText();
        EXPECT_EQ(errorRows().front(), "READ, BANKTYPE : 40");
        EXPECT_EQ(errorRows().back(), std::string(78, '-'));
    }
}

TEST_F(JsonReaderTest, NumbersContinueOverFilesAndMissingFileIsQuiet) {
    const auto transaction = [](const char* value) {
        return std::string(R"({"TransactionDate": "2024-03-01", "Owner": {"BankEntity": {"AccountIdentification": )"
                           R"("NL91ABNA0417164300", "Currency": "EUR"}}, "Amounts": [{"Value": ")") +
               value + R"(", "Date": "2024-03-01"}]})";
    };
    std::string five = "{\"Transactions\": [";
    for (int i = 0; i < 5; ++i) five += (i ? ", " : "") + transaction("1");
    five += "]}";
    const std::string three =
        "{\"Transactions\": [" + transaction("-1") + ", " + transaction("2") + ", " + transaction("3") + "]}";
    read(write("five.json", five));
    read(write("three.json", three));
    auto rows = tx();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(val(rows[0], "NTRYcount"), "1");
    EXPECT_EQ(val(rows[5], "NTRYcount"), "6");
    EXPECT_EQ(val(rows[5], "CdtDbtInd"), "DBIT");
    EXPECT_EQ(val(rows[7], "NTRYcount"), "8");

    read(dir / "missing.json");
    EXPECT_TRUE(errorRows().empty()) << errorText();
    EXPECT_EQ(count(db, "Transactions"), 8);

    read(write("empty-list.json", R"({"Transactions": []})"));
    EXPECT_TRUE(errorRows().empty());
}

TEST_F(JsonReaderTest, LargeExportIsReadAsAStream) {
    std::string doc = "{\"Transactions\": [";
    for (int i = 0; i < 20000; ++i) {
        if (i) doc += ",";
        doc += R"({"Description": "t)" + std::to_string(i) +
               R"(", "TransactionDate": "2024-01-01", "RawData": "{}", "Owner": {"BankEntity": )"
               R"({"AccountIdentification": "NL91ABNA0417164300", "Currency": "EUR"}}, )"
               R"("Amounts": [{"Value": 1.5, "Date": "2024-01-01"}], "CounterParty": null})";
    }
    doc += "]}";
    read(write("large.json", doc));
    EXPECT_EQ(count(db, "Transactions"), 20000);
    EXPECT_TRUE(errorRows().empty());
}

// JSON text is UTF-8: letters written plainly stay as written (a name screened against the
// sanctions lists must be the name in the file), a byte that is no UTF-8 is read as Latin-1, and only
// control characters are dropped. Amounts that cannot be stored exactly are reported with their
// element and not stored; the rest of the element is kept.
TEST_F(JsonReaderTest, Utf8TextIsKeptAndAmountsThatCannotBeStoredAreReported) {
    read(fixture("json/json_utf8_and_amounts.json"));
    const auto rows = tx();
    // Counted in the fixture: ten elements of "Transactions".
    ASSERT_EQ(rows.size(), 10u) << errorText();
    EXPECT_EQ(val(rows[0], "PartyNm"), "Hausverwaltung M\xC3\xBCller GmbH");
    EXPECT_EQ(val(rows[1], "Ustrd"),
              "\xC3\x9C"
              "berweisung Caf\xC3\xA9 Stra\xC3\x9F"
              "e");
    EXPECT_EQ(val(rows[1], "PartyNm"), "J\xC3\xBCrgen Wei\xC3\x9F");
    EXPECT_EQ(val(rows[2], "Ustrd"), "Caf\xC3\xA9 Latin-1");  // the byte E9 read as Latin-1
    EXPECT_EQ(val(rows[2], "PartyNm"),
              "Ren\xC3\xA9"
              "e");
    EXPECT_EQ(val(rows[3], "Ustrd"), "Steuerzeichen");  // the control character dropped
    EXPECT_EQ(val(rows[3], "PartyNm"), "Zo\xC3\xAB");

    // Stored amounts as the file writes them, by hand: -850.00 + 125.5 - 3.20 + 1.5e2 - 123456789012.345.
    EXPECT_EQ(val(rows[3], "Amt"), "150.0");
    EXPECT_EQ(val(rows[9], "Amt"), "123456789012.345");
    const auto sum = query(db,
                           "SELECT COUNT(Amt) AS n, SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE -Amt END) AS s, "
                           "SUM(typeof(Amt) = 'text') AS texts FROM Transactions");
    EXPECT_EQ(val(sum[0], "n"), "5");
    EXPECT_NEAR(std::stod(val(sum[0], "s")), -123456789590.045, 1e-4);
    EXPECT_EQ(val(sum[0], "texts"), "0");

    // 5e-324, "1e400", 1e308, "12,50" and a 16-digit number: no amount, the rest of the element kept.
    const std::pair<int, const char*> refused[] = {
        {4, "5e-324"}, {5, "1e400"}, {6, "1e308"}, {7, "12,50"}, {8, "1234567890123456"}};
    for (const auto& [i, written] : refused) {
        EXPECT_EQ(val(rows[static_cast<std::size_t>(i)], "Amt"), "<NULL>") << written;
        EXPECT_EQ(val(rows[static_cast<std::size_t>(i)], "AmtDtlsAmt"), "<NULL>") << written;
        EXPECT_EQ(val(rows[static_cast<std::size_t>(i)], "BookgDt"), "2024-04-02") << written;
        const std::string line = "transaction " + std::to_string(i + 1) + " (entry " + std::to_string(i + 1) +
                                 "): invalid amount, not stored '" + written + "'";
        EXPECT_NE(errorText().find(line), std::string::npos) << line << "\n" << errorText();
    }
    EXPECT_TRUE(ErrorModule::bIsError.load());
    EXPECT_NE(errorText().find("json_utf8_and_amounts.json"), std::string::npos);
}

// An amount written as a text with blanks before its sign is read with its sign: a debit stays a
// debit (it was stored as a credit of the same amount, without a word).
TEST_F(JsonReaderTest, TheSignOfAnAmountWithBlanksBeforeItIsKept) {
    read(fixture("json/json_signs_with_blanks.json"));
    EXPECT_TRUE(errorRows().empty()) << errorText();
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"12.5", "DBIT"}, {"3.0", "DBIT"}, {"7.25", "CRDT"}, {"4.0", "DBIT"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(val(rows[i], "Amt"), expected[i].first) << i;
        EXPECT_EQ(val(rows[i], "CdtDbtInd"), expected[i].second) << i;
    }
}

// A character whose bytes are split over two reads of the file stays whole.
TEST_F(JsonReaderTest, ACharacterAcrossTheReadBufferStaysWhole) {
    for (std::size_t shift = 0; shift < 4; ++shift) {
        SetUp();
        const std::string head = "{\"Transactions\": [{\"Description\": \"";
        std::string text(64 * 1024 - head.size() - 1 + shift, 'a');
        text += "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x92\xB6";  // u-umlaut, euro sign, a four-byte character
        const std::string rest =
            R"(", "TransactionDate": "2024-03-01", "Owner": {"BankEntity": {"AccountIdentification": )"
            R"("NL91ABNA0417164300", "Currency": "EUR"}}, "Amounts": [{"Value": 1}]}]})";
        read(write("edge.json", head + text + rest));
        const auto rows = tx();
        ASSERT_EQ(rows.size(), 1u) << errorText();
        EXPECT_EQ(val(rows[0], "Ustrd"), text) << shift;
        EXPECT_TRUE(errorRows().empty()) << errorText();
    }
}

// "Value" as an object or an array, a key given twice in one transaction, an amount in another
// currency than the account's and a second "Transactions" array are reported with the transaction;
// the rows stay as read. Control characters written as escapes are dropped as raw ones are.
TEST_F(JsonReaderTest, AmountFormsRepeatedKeysCurrenciesAndASecondListAreReported) {
    read(fixture("json/hostile/value_forms_and_repeats.json"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 6u);  // both lists, as before
    EXPECT_EQ(val(rows[0], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[1], "Amt"), "<NULL>");
    EXPECT_EQ(val(rows[2], "Amt"), "95.0");  // the last value, as before
    EXPECT_EQ(val(rows[3], "StmtIBAN"), "NL02ABNA0123456789");
    EXPECT_EQ(val(rows[4], "Ustrd"), "Conference fee");
    EXPECT_EQ(val(rows[4], "PartyNm"), "Events Inc\tBoston");
    EXPECT_EQ(val(rows[4], "StmtCcy"), "EUR");
    EXPECT_EQ(val(rows[5], "Amt"), "42.0");
    for (const char* part : {"Transactie 1 (post 1): het bedrag (\"Value\") is geen getal (object)",
                             "Transactie 2 (post 2): het bedrag (\"Value\") is geen getal (lijst)",
                             "Transactie 3 (post 3): \"Value\" staat er twee keer in",
                             "Transactie 4 (post 4): \"AccountIdentification\" staat er twee keer in",
                             "Transactie 5 (post 5): bedrag in USD, de rekening is in EUR",
                             "Het bestand heeft meer dan één lijst \"Transactions\""})
        EXPECT_NE(errorText().find(part), std::string::npos) << errorText();
    EXPECT_EQ(errorText().find("Transactie 6"), std::string::npos) << errorText();
    EXPECT_TRUE(ErrorModule::bIsError.load());
}

// A transaction has one amount: of an "Amounts" with more, the last is stored and the ones before it
// are told (never lost in silence). A "Description" that is an object or a list is no text: told,
// not stored (a scalar such as true is read as its text).
TEST_F(JsonReaderTest, OtherAmountsAndADescriptionThatIsNoTextAreTold) {
    read(fixture("json/hostile/amounts_and_description.json"));
    const auto rows = tx();
    ASSERT_EQ(rows.size(), 6u);
    const struct {
        const char* amount;
        const char* side;
        const char* description;
        const char* told;  // nullptr: nothing
    } cases[] = {
        {"25.5", "CRDT", "Huur april",
         "Transactie 1 (post 1): \"Amounts\" heeft 2 bedragen; opgeslagen is het laatste (25,50), niet opgeslagen: "
         "-10,00"},
        {"3.75", "CRDT", "Drie bedragen",
         "Transactie 2 (post 2): \"Amounts\" heeft 3 bedragen; opgeslagen is het laatste (3,75), niet opgeslagen: "
         "1,00, -2,50"},
        {"30.0", "DBIT", "<NULL>", "Transactie 3 (post 3): \"Description\" is geen tekst (object); niet opgeslagen"},
        {"40.0", "DBIT", "<NULL>", "Transactie 4 (post 4): \"Description\" is geen tekst (lijst); niet opgeslagen"},
        {"50.0", "CRDT", "Een bedrag, een tekst", nullptr},
        {"60.0", "DBIT", "true", nullptr},  // a scalar is read as its text
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(val(rows[i], "Amt"), cases[i].amount);
        EXPECT_EQ(val(rows[i], "CdtDbtInd"), cases[i].side);
        EXPECT_EQ(val(rows[i], "Ustrd"), cases[i].description);
        const std::string own = "Transactie " + std::to_string(i + 1) + " ";
        if (cases[i].told)
            EXPECT_NE(errorText().find(cases[i].told), std::string::npos) << errorText();
        else
            EXPECT_EQ(errorText().find(own), std::string::npos) << errorText();
    }
}

// An element of "Transactions" that is no object (null, a number, a text, true) is no transaction: it
// gives no row and is reported, and the transactions around it keep their rows and numbers. A list
// inside the list holds transactions too: they are read, and the file says it held such a list.
TEST_F(JsonReaderTest, NoTransactionIsStoredForAnElementThatIsNoObjectAndAListInTheListIsRead) {
    struct Case {
        const char* file;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"rowcheck/json_not_entries.json",
         {"Element 1 van \"Transactions\" is geen transactie maar null en is niet opgeslagen",
          "Element 3 van \"Transactions\" is geen transactie maar het getal 42 en is niet opgeslagen"}},
        {"rowcheck/json_nested_list.json",
         {"\"Transactions\" bevat 1 lijst(en) in de lijst; de transacties daarin zijn gelezen als transacties van "
          "\"Transactions\""}},
    };
    for (const Case& c : cases) {
        SetUp();
        read(fixture(c.file));
        const auto rows = tx();
        ASSERT_EQ(rows.size(), 2u) << c.file << "\n" << errorText();
        EXPECT_EQ(val(rows[0], "Ustrd") + "|" + val(rows[0], "Amt") + "|" + val(rows[0], "NTRYcount"), "Eerste|10.0|1")
            << c.file;
        EXPECT_EQ(val(rows[1], "Ustrd") + "|" + val(rows[1], "Amt") + "|" + val(rows[1], "NTRYcount"), "Tweede|20.0|2")
            << c.file;
        const std::vector<std::string> report = errorRows();
        ASSERT_GE(report.size(), 5u) << errorText();
        const std::vector<std::string> own(report.begin() + 3, report.end() - 2);  // within the file's frame
        EXPECT_EQ(own, c.reports) << c.file;
    }

    // A text and a truth value are named as what they are.
    SetUp();
    read(write("scalars.json", R"({"Transactions": ["Huur", true]})"));
    EXPECT_EQ(count(db, "Transactions"), 0);
    for (const char* part : {"Element 1 van \"Transactions\" is geen transactie maar de tekst \"Huur\"",
                             "Element 2 van \"Transactions\" is geen transactie maar de waarheidswaarde true"})
        EXPECT_NE(errorText().find(part), std::string::npos) << part << "\n" << errorText();
}

// What each transaction of the row check's fixture is stored as: an amount that is null or missing
// gives neither amount nor side, a "TransactionDate" that is no ISO date is not stored as a booking
// date (and said so), a date and time gives its date, a transaction without "Owner" has neither
// account nor currency, a currency in small letters is stored in capitals.
TEST_F(JsonReaderTest, EachTransactionIsStoredWithWhatItCarriesAndNothingElse) {
    read(fixture("rowcheck/json_rows.json"));
    struct Case {
        const char* reference;
        const char* stored;  // BookgDt|Amt|CdtDbtInd|StmtIBAN|StmtCcy
    };
    const Case cases[] = {
        {"TRX-0001", "2024-03-01|10.0|CRDT|NL91ABNA0417164300|EUR"},
        {"TRX-0002", "2024-03-01|<NULL>|<NULL>|NL91ABNA0417164300|EUR"},
        {"TRX-0003", "2024-03-01|<NULL>|<NULL>|NL91ABNA0417164300|EUR"},
        {"TRX-0004", "<NULL>|40.0|CRDT|NL91ABNA0417164300|EUR"},
        {"TRX-0005", "2024-03-01|50.0|CRDT|<NULL>|<NULL>"},
        {"TRX-0006", "2024-03-01|60.0|CRDT|NL91ABNA0417164300|EUR"},
        {"TRX-0007", "2024-03-07|70.0|CRDT|NL91ABNA0417164300|EUR"},
    };
    for (const Case& c : cases) {
        const auto rows = tx("WHERE NtryRef = '" + std::string(c.reference) + "'");
        ASSERT_EQ(rows.size(), 1u) << c.reference;
        const Row& r = rows[0];
        EXPECT_EQ(val(r, "BookgDt") + "|" + val(r, "Amt") + "|" + val(r, "CdtDbtInd") + "|" + val(r, "StmtIBAN") + "|" +
                      val(r, "StmtCcy"),
                  c.stored)
            << c.reference;
    }
    EXPECT_NE(errorText().find("Transactie 4 (post 4): \"TransactionDate\" '13/03/2024' is geen datum JJJJ-MM-DD; "
                                "opgeslagen zonder boekingsdatum"),
              std::string::npos)
        << errorText();
}

// The count of lists inside "Transactions" is written as the language writes numbers, as every
// count of the readers' warnings is. Before: "holds 1000 list(s) inside the list".
TEST_F(JsonReaderTest, TheCountOfListsInTheListIsInTheLanguagesNumberForm) {
    std::string lists;
    for (int i = 0; i < 1000; ++i) lists += "[{\"Description\": \"Rij\", \"Amounts\": [{\"Value\": 1, \"Currency\": \"EUR\"}]}],";
    lists.pop_back();
    const fs::path path = write("lists.json", "{\"Transactions\": [" + lists + "]}");
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    read(path);
    const std::string err = errorText();
    DECLenFUNCT::resetToInitial();
    EXPECT_EQ(tx().size(), 1000u);
    EXPECT_NE(err.find("\"Transactions\" holds 1,000 list(s) inside the list;"), std::string::npos) << err;
}
