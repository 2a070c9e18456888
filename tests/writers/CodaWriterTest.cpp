// The CODA writer: one file per account whose records all have 128 characters with their fields in
// place, totals that agree, and that our CODA reader reads back; long texts are cut and reported,
// an amount too large stops the run.
#include <cmath>
#include <cstdlib>
#include <functional>

#include "WriterTestSupport.h"
#include "core/Language.h"
#include "core/Text.h"
#include "readers/coda/ReadCODA.h"
#include "writers/CodaText.h"

using namespace writertest;

namespace {

std::vector<std::string> recordsOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find("\r\n", from);
        EXPECT_NE(end, std::string::npos) << "every record ends with CR LF";
        if (end == std::string::npos) break;
        out.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return out;
}

std::string field(const std::string& record, std::size_t from, std::size_t to) {
    // positions count characters from 1
    const std::string rest = exportkernel::lastChars(record, exportkernel::charCount(record) - (from - 1));
    return exportkernel::cutChars(rest, to - from + 1);
}

double amountField(const std::string& s) { return std::strtod(s.c_str(), nullptr) / 1000.0; }

// Checks a file's records and answers its movements as (signed amount) per record 21.
void checkFile(const std::string& text, const std::string& iban) {
    const auto records = recordsOf(text);
    ASSERT_GE(records.size(), 7u);
    for (const auto& r : records) EXPECT_EQ(exportkernel::charCount(r), 128u) << r;
    EXPECT_EQ(records.front().substr(0, 5), "00000");
    EXPECT_EQ(field(records.front(), 128, 128), "2");
    const std::string& r1 = records[1];
    EXPECT_EQ(r1[0], '1');
    EXPECT_EQ(trim(field(r1, 6, 39)), iban);
    double balance = amountField(field(r1, 44, 58)) * (r1[42] == '1' ? -1 : 1);
    double debit = 0, credit = 0;
    std::size_t movements = 0;
    for (std::size_t i = 2; i + 2 < records.size(); i += 3) {
        const std::string& a = records[i];
        ASSERT_EQ(a.substr(0, 2), "21");
        EXPECT_EQ(records[i + 1].substr(0, 2), "22");
        EXPECT_EQ(records[i + 2].substr(0, 2), "23");
        EXPECT_EQ(a.substr(2, 4), exportkernel::zeroPad(static_cast<std::int64_t>(movements + 1), 4));
        EXPECT_EQ(field(a, 54, 62), "00101000" + std::string("0"));
        const double v = amountField(field(a, 33, 47));
        (a[31] == '1' ? debit : credit) += v;
        balance += a[31] == '1' ? -v : v;
        ++movements;
    }
    const std::string& r8 = records[records.size() - 2];
    const std::string& r9 = records.back();
    EXPECT_EQ(r8.substr(0, 4), "8000");
    EXPECT_NEAR(amountField(field(r8, 43, 57)) * (r8[41] == '1' ? -1 : 1), balance, 0.0051);
    EXPECT_EQ(r9[0], '9');
    EXPECT_EQ(field(r9, 17, 22), exportkernel::zeroPad(static_cast<std::int64_t>(3 * movements + 2), 6));
    EXPECT_NEAR(amountField(field(r9, 23, 37)), debit, 0.0051);
    EXPECT_NEAR(amountField(field(r9, 38, 52)), credit, 0.0051);
}

struct Row {
    std::string iban, date, party, ustrd;
    double amount;
    bool operator<(const Row& o) const {
        return std::tie(iban, date, amount, party, ustrd) < std::tie(o.iban, o.date, o.amount, o.party, o.ustrd);
    }
};

std::vector<Row> rowsOf(const fs::path& data) {
    Db db(data.string());
    Statement st = db.prepare(
        "SELECT StmtIBAN, BookgDt, CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END * "
        "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END), ifnull(PartyIBAN,''), ifnull(Ustrd,'') "
        "FROM Transactions");
    std::vector<Row> out;
    while (st.step())
        out.push_back({trim(st.getText(0)), st.getText(1).substr(0, 10), trim(st.getText(3)), trim(st.getText(4)),
                       std::round(st.getDouble(2) * 100) / 100});
    std::sort(out.begin(), out.end());
    return out;
}

class CodaTest : public ExportTest {
protected:
    fs::path folder() const { return tmp.path() / "coda"; }
    void exportCoda(const std::string& name = "out.cod") {
        fs::create_directories(folder());
        CAMTMT940::fBankFiles = {folder() / name};
        CAMTMT940::sBANKtype.set("30");
        CAMTMT940::bBANKklaar = false;
        WriteCODA();
        EXPECT_TRUE(CAMTMT940::bBANKklaar);
    }
    // One entry of account BE68539007547034 whose amount (a trillion) does not fit CODA's 15 positions.
    void insertAmountTooLarge() {
        insertRow({{"StmtIBAN", "BE68539007547034"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-01-02"},
                   {"CdtDbtInd", "CRDT"},
                   {"Details", "false"},
                   {"Amt", "1000000000000"}});
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(CodaTest, OneFilePerAccountWithRecordsInPlaceThatReadBack) {
    importCamt({fixture("camt053_export/three_accounts.xml")});
    const std::vector<Row> original = rowsOf(data);
    exportCoda();
    EXPECT_TRUE(errorRows().empty()) << join(errorRows(), "\n");
    EXPECT_FALSE(fs::exists(folder() / "out.cod"));
    const auto written = files();
    ASSERT_EQ(written.size(), 3u);
    const bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    for (const auto& f : written) {
        SCOPED_TRACE(f.filename().string());
        const std::string name = f.filename().string();
        const std::string iban = name.substr(0, name.find('_'));
        EXPECT_EQ(name, iban + "_out.cod");
        const std::string text = readFile(f);
        checkFile(text, iban);
        const fs::path golden = fixture("coda_export/golden/" + name);
        if (update) writeFile(golden, text);
        EXPECT_EQ(text, readFile(golden));
    }
    // Read back all three files into one data set.
    freshDataDb();
    for (const auto& f : written) {
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKtype.set("30");
        ReadCODA(f, data);
        EXPECT_EQ(CAMTMT940::sERROR.get(), "");
    }
    const std::vector<Row> back = rowsOf(data);
    ASSERT_EQ(back.size(), original.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].iban, original[i].iban);
        EXPECT_EQ(back[i].date, original[i].date);
        EXPECT_NEAR(back[i].amount, original[i].amount, 0.001);
        EXPECT_EQ(back[i].party, original[i].party);
        // Our reader folds characters outside ASCII; plain texts come back whole.
        const std::string& u = original[i].ustrd;
        if (std::all_of(u.begin(), u.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            EXPECT_EQ(back[i].ustrd, exportkernel::cutChars(u, 149)) << i;
        }
    }
}

// The communication runs over three records (53 + 53 + 43 characters), cut wherever the count
// falls: a blank that lands at a boundary, at a part's end or start, must still part two words when
// the file is read back, and a word cut in two must come back whole.
TEST_F(CodaTest, ACommunicationCutAtARecordBoundaryReadsBackAsWritten) {
    freshDataDb();
    const std::string a52(52, 'a'), a53(53, 'a'), b(53, 'b');
    const std::vector<std::string> texts = {
        a52 + " volgende woorden",                 // the blank is the 53rd character
        a53 + " volgende woorden",                 // the blank is the 54th: the record 22 starts with it
        a53 + b + " derde deel",                   // the record 23 starts with a blank
        a52 + " " + std::string(52, 'b') + " x",   // a blank at the end of the parts 21 and 22
        "Factuur 2024/017 meel en bloem en nog veel meer tekst, geleverd in januari",  // a word cut in two
        "kort",
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        insertRow({{"StmtIBAN", "BE68539007547034"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-01-0" + std::to_string(i + 1)},
                   {"CdtDbtInd", "CRDT"},
                   {"Details", "false"},
                   {"Amt", std::to_string(10 + i)},
                   {"Ustrd", texts[i]}});
    exportCoda();
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    freshDataDb();
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKtype.set("30");
    ReadCODA(written.front(), data);
    EXPECT_EQ(CAMTMT940::sERROR.get(), "");
    const std::vector<Row> back = rowsOf(data);
    ASSERT_EQ(back.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(back[i].ustrd, texts[i]) << i;
}

TEST_F(CodaTest, FieldForms) {
    using namespace codatext;
    std::string s;
    ASSERT_TRUE(codaAmount(1234.5, s));
    EXPECT_EQ(s, "000000001234500");
    ASSERT_TRUE(codaAmount(-1234.5, s));
    EXPECT_EQ(s, "000000001234500");
    ASSERT_TRUE(codaAmount(0, s));
    EXPECT_EQ(s, std::string(15, '0'));
    ASSERT_TRUE(codaAmount(999999999999.99, s));
    EXPECT_FALSE(codaAmount(1e12, s));
    EXPECT_EQ(codaDate("2024-03-15"), "150324");
    EXPECT_EQ(sEscapeFileName("a\\b/c:d*e?f\"g<h>i|j\r\nk"), "abcdefghijk");
    EXPECT_EQ(sEscapeFileName(".."), "_");
    Field f;
    EXPECT_EQ(f.take("ab", 4), "ab  ");
    EXPECT_EQ(f.take("abcdef", 4), "abcd");
    EXPECT_EQ(f.counter(12345, 4), "2345");
    EXPECT_EQ(f.counter(7, 4), "0007");
    EXPECT_EQ(f.cuts, 2);
}

TEST_F(CodaTest, HostileValuesKeepEveryRecordAt128AndTheNameInItsFolder) {
    freshDataDb();
    const std::string iban = "BE68/53:90\r\n0754703412345678901234567890XYZ";  // 43 characters, with specials
    insertRow({{"StmtIBAN", iban},
               {"StmtElctrncSeqNb", "1"},
               {"StmtCcy", "EUR&"},
               {"BookgDt", "2024-01-02"},
               {"ValDt", "2024-01-02"},
               {"CdtDbtInd", "CRDT"},
               {"Details", "false"},
               {"Amt", "10"},
               {"Ustrd", "21\r\n" + std::string(400, 'x')},
               {"PartyNm", "\xC3\x89toile " + std::string(50, 'n')},
               {"PartyIBAN", std::string(40, '9')}});
    exportCoda("name\x01?.cod");
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].parent_path(), folder());
    const std::string text = readFile(written[0]);
    for (const auto& r : recordsOf(text)) EXPECT_EQ(exportkernel::charCount(r), 128u) << r;
    const auto rows = errorRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(written[0].filename().string()), std::string::npos);
    // A note of a finished export, not an error: the file is whole.
    EXPECT_FALSE(ErrorModule::bIsError);

    // An amount too large for its field stops the run with the report block.
    freshDataDb();
    fs::remove_all(folder());
    ErrorModule::ResetERROR();
    const std::size_t header = ErrorModule::sErrorData.size();
    insertAmountTooLarge();
    exportCoda();
    EXPECT_TRUE(files().empty());
    const auto all = ErrorModule::sErrorData.get();
    ASSERT_EQ(all.size(), header + 8);
    EXPECT_EQ(all[header], "WRITE, BANKTYPE : 30");
}

// An amount too large for CODA's field: the sentence the user is shown says, in the interface
// language and its numbers, that the export has stopped and which amount of which account did not fit.
TEST_F(CodaTest, AnAmountTooLargeIsNamedInTheUsersLanguage) {
    const struct {
        const char* language;
        const char* told;
    } cases[] = {
        {"NL", "Een waarde past niet in het bestandsformaat; de export is gestopt. Het bedrag 1.000.000.000.000,00 van "
               "rekening BE68539007547034 past niet in de 15 posities van een CODA-bedrag."},
        {"EN", "A value does not fit the file format; the export has stopped. The amount 1,000,000,000,000.00 of "
               "account BE68539007547034 does not fit the 15 positions of a CODA amount."},
        {"DE", "Ein Wert passt nicht in das Dateiformat; der Export wurde beendet. Der Betrag 1.000.000.000.000,00 von "
               "Konto BE68539007547034 passt nicht in die 15 Stellen eines CODA-Betrags."},
        {"FR", "Une valeur ne tient pas dans le format du fichier ; l'exportation est arr\u00eat\u00e9e. Le montant "
               "1\u00a0000\u00a0000\u00a0000\u00a0000,00 du compte BE68539007547034 ne tient pas dans les 15 positions "
               "d'un montant CODA."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        freshDataDb();
        fs::remove_all(folder());
        ErrorModule::ResetERROR();
        insertAmountTooLarge();
        exportCoda();
        EXPECT_TRUE(files().empty());
        EXPECT_TRUE(ErrorModule::bIsError);
        EXPECT_EQ(exportkernel::failureSentences(ErrorModule::sErrorData.get()), std::vector<std::string>{c.told});
    }
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}

TEST_F(CodaTest, AccountsWhoseFileNamesComeOutTheSameGetDistinctNames) {
    // Account numbers that differ only in a character a file name drops, or only in letter case.
    struct Account {
        std::string iban;
        std::string amount;
        std::string file;  // the name it is written under, in account order
    };
    const std::vector<Account> accounts = {
        {"BE68/539007547034", "11", "BE68539007547034_out.cod"},
        {"BE68539007547034", "22", "BE68539007547034_out_2.cod"},
        {"be68539007547034", "33", "be68539007547034_out_3.cod"},
        {"NL91ABNA0417164300", "44", "NL91ABNA0417164300_out.cod"},
    };
    freshDataDb();
    for (const Account& a : accounts)
        insertRow({{"StmtIBAN", a.iban},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-01-02"},
                   {"ValDt", "2024-01-02"},
                   {"CdtDbtInd", "CRDT"},
                   {"Details", "false"},
                   {"Amt", a.amount}});
    exportCoda();
    std::vector<std::string> names;
    for (const auto& f : files()) names.push_back(f.filename().string());
    std::vector<std::string> expected;
    for (const Account& a : accounts) expected.push_back(a.file);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(names, expected);
    // Each file holds its own account's movement.
    for (const Account& a : accounts) {
        SCOPED_TRACE(a.iban);
        const auto records = recordsOf(readFile(folder() / a.file));
        ASSERT_GE(records.size(), 3u);
        EXPECT_EQ(trim(field(records[1], 6, 39)), a.iban);
        EXPECT_EQ(amountField(field(records[2], 33, 47)), std::stod(a.amount));
    }
}

// The progress window's file counter counts the account files of the run.
TEST_F(CodaTest, TheFileCounterCountsAccountFiles) {
    importCamt({fixture("camt053_export/three_accounts.xml")});
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;
    exportCoda();
    EXPECT_EQ(files().size(), 3u);
    EXPECT_EQ(CAMTMT940::iBANKfileCount.load(), 3);
    EXPECT_EQ(CAMTMT940::iBANKfileCurrent.load(), 3);
}

TEST_F(CodaTest, UnwritableFolderGivesTheReportBlock) {
    importCamt({fixture("camt053_export/three_accounts.xml")});
    ErrorModule::ResetERROR();
    const std::size_t header = ErrorModule::sErrorData.size();
    CAMTMT940::fBankFiles = {tmp.path() / "missing" / "x.cod"};
    CAMTMT940::sBANKtype.set("30");
    CAMTMT940::bBANKklaar = false;
    WriteCODA();
    EXPECT_TRUE(CAMTMT940::bBANKklaar);
    const auto all = ErrorModule::sErrorData.get();
    ASSERT_EQ(all.size(), header + 8);
    EXPECT_EQ(all[header], "WRITE, BANKTYPE : 30");
}

}  // namespace
