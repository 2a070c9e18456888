// The in-memory CAMT.053 document builder and the text routines of the payment-file writers.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "XmlSchema.h"
#include "convert/CAMTMT940class.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "readers/camt/ReadCAMT053.h"
#include "readers/coda/ReadCODA.h"
#include "readers/json/ReadJSON.h"
#include "readers/mt940/ReadMT940.h"
#include "readers/ofx/ReadOFX10.h"
#include "readers/pain/ReadSepaPain.h"
#include "store/DataDb.h"
#include "writers/CAMTWRITER.h"
#include "writers/PaymentText.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as stored, so golden comparisons work byte for byte. A file that
// cannot be opened gives an empty string here, and the failure shows only in the caller's
// comparison.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pass false for indent when the result is searched for neighbouring elements: with indentation,
// line breaks between tags would keep a search such as "<Ntry><Amt" from matching.
std::string serialise(xmlDoc* doc, bool indent = true) {
    xmlChar* text = nullptr;
    int size = 0;
    // libxml2 allocates the buffer and reports its length in bytes. The text is copied with that
    // length, and the buffer has to go back through xmlFree.
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", indent ? 1 : 0);
    std::string out(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return out;
}

// The schema's messages for a document (empty when it is valid).
std::string schemaErrors(xmlDoc* doc) {
    const std::string xsd = std::string(KV_SOURCE_DIR) + "/tests/schemas/camt.053.001.02.xsd";
    std::string errors;
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    // Errors and warnings go to the same handler, with the address of errors as its context, so
    // the messages end up in the string this function returns.
    xmlSchemaSetValidErrors(vctx, &kvtest::collectSchemaMessage, &kvtest::collectSchemaMessage, &errors);
    // A validation that fails without a message still has to give a non-empty result, because
    // callers compare with "" to mean valid.
    if (xmlSchemaValidateDoc(vctx, doc) != 0 && errors.empty()) errors = "invalid";
    // The validation context refers to the schema, so it is freed first.
    xmlSchemaFreeValidCtxt(vctx);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(pctx);
    return errors;
}

// The last field is the offset from UTC in minutes, here one hour. Giving the writer this fixed
// clock makes its output repeatable, which the golden comparison depends on.
LocalDateTime fixedClock() { return {2025, 12, 31, 14, 5, 9, 60}; }

// Gives each test its own application data folder. The writer gets no path from the tests: it
// finds data.sqlite through the global DECLenFUNCT::fappDATA, so SetUp points that global at a
// temporary folder and TearDown puts the old value back. The process id and test name in the
// folder name keep test processes that run side by side apart.
class CamtDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DECLenFUNCT::fappDATA;
        dir = fs::temp_directory_path() / ("kv-camtdoc-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id and test name may have left behind,
        // so no old data.sqlite is picked up.
        fs::remove_all(dir);
        fs::create_directories(dir);
        DECLenFUNCT::fappDATA = dir;
    }
    void TearDown() override {
        DECLenFUNCT::fappDATA = saved;
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(dir, ec);
    }
    fs::path data() const { return dir / "data.sqlite"; }
    // Creates the tables first and then runs the given SQL; an empty string leaves the data set
    // without added rows. The local Db goes out of scope on return, before the test starts the
    // writer. A failing ASSERT_EQ leaves only this helper, not the calling test.
    void createDataSet(const std::string& sql) {
        ASSERT_EQ(CAMTMT940::CreateDatabase(data()), "");
        Db db(data().string());
        db.exec(sql);
    }
    void createFullDataSet() { createDataSet(readFile(fs::path(KV_FIXTURES) / "camtdoc" / "full.sql")); }

    fs::path dir, saved;
};

}  // namespace

TEST(PaymentText, TabsAndRepeat) {
    EXPECT_EQ(sTabs(0), "");
    // A negative count gives the same empty text as zero.
    EXPECT_EQ(sTabs(-3), "");
    EXPECT_EQ(sTabs(4), "\t\t\t\t");
    EXPECT_EQ(Repeat("ab", 3), "ababab");
    EXPECT_EQ(Repeat("ab", 2), "abab");
    EXPECT_EQ(Repeat("ab", 1), "ab");
    EXPECT_EQ(Repeat("", 10), "");
    EXPECT_EQ(Repeat("x", 5), "xxxxx");
    EXPECT_EQ(Repeat("\xC3\xA9", 7), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // whole characters
    // The size is checked in bytes over a run of counts, starting with the empty result: for n =
    // 39 it must be 117.
    for (int n = 0; n < 40; ++n) EXPECT_EQ(Repeat("abc", n).size(), 3u * static_cast<unsigned>(n)) << n;
}

TEST(PaymentText, Utf8RepairDropsWhatCannotBeKept) {
    // Pairs of input and expected output. Some literals are split in two because a hex escape
    // takes every hex digit that follows: without the split, "\xE9" and "bcd" would be read as one
    // escape.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // valid text unchanged
        {"a\xE9"
         "bcd",
         "abcd"},  // E9 62 63 is no sequence
        {"a\xE9"
         "b",
         "ab"},  // sequence would run past the end
        {"a\x80"
         "b",
         "ab"},            // lone continuation byte
        {"ab\xC3", "ab"},  // lead byte at the end
        {"\xFE"
         "a\xFF",
         "a"},
        {"\xC3\xC3\xA9", "\xC3\xA9"},                  // stray lead before a valid pair
        {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80"},  // four-byte sequence kept whole
        {"\xE2\x82\x41", "A"},
        {"\x80\xBF\xFE", ""},                                            // only invalid bytes
        {std::string("\t\r\n\0x\x80", 6), std::string("\t\r\n\0x", 5)},  // bytes below 0x80 survive
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MakeValidUTF8(in), out) << in;
    // With true as second argument the pair C0 80 is accepted and comes out as a single NUL byte;
    // FF is dropped either way. The expected string needs its explicit length of 2, since a plain
    // literal would end at the NUL.
    EXPECT_EQ(MakeValidUTF8("a\xC0\x80\xFF", true), std::string("a\0", 2));
    EXPECT_EQ(MakeValidUTF8("a\xC0\x80\xFF", false), "a");  // overlong form is invalid
}

TEST(CamtDocument, AmountAndTimeTexts) {
    // The whole part is padded with zeros to 15 digits and followed by a point and two decimals. A
    // minus sign comes in front of the padding and adds to the width, 5.678 is rounded to 5.68,
    // and a number of 16 digits widens the text instead of losing a digit.
    EXPECT_EQ(camtAmountText(1234.5), "000000000001234.50");
    EXPECT_EQ(camtAmountText(0), "000000000000000.00");
    EXPECT_EQ(camtAmountText(0.07), "000000000000000.07");
    EXPECT_EQ(camtAmountText(5.678), "000000000000005.68");
    EXPECT_EQ(camtAmountText(-12.5), "-000000000000012.50");
    EXPECT_EQ(camtAmountText(1234567890123456.0), "1234567890123456.00");
    // The offset in minutes becomes the zone suffix: 60 gives +01:00, 120 gives +02:00 and -300
    // gives -05:00. The milliseconds are written as 000.
    EXPECT_EQ(camtCreationTime({2024, 3, 5, 9, 7, 3, 60}), "2024-03-05T09:07:03.000+01:00");
    EXPECT_EQ(camtCreationTime({2025, 7, 1, 23, 59, 0, 120}), "2025-07-01T23:59:00.000+02:00");  // summer time
    EXPECT_EQ(camtCreationTime({2025, 7, 1, 8, 0, 0, -300}), "2025-07-01T08:00:00.000-05:00");
}

TEST_F(CamtDocumentTest, FullDataSetMatchesGoldenTextAndValidates) {
    createFullDataSet();
    CAMTWRITER w(fixedClock);
    // Reads the data set and leaves the finished tree in CAMTXML, which the checks below serialise
    // and validate.
    w.maakbestand();
    ASSERT_TRUE(w.CAMTXML);
    const std::string text = serialise(w.CAMTXML.get());
    const fs::path golden = fs::path(KV_FIXTURES) / "camtdoc" / "full.golden.xml";
    // Setting KV_WRITE_GOLDEN replaces the expected file with the current output, so the
    // comparison that follows then passes by construction. The temporary stream closes at the end
    // of this statement, before the file is read again.
    if (std::getenv("KV_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, readFile(golden));

    // The tree itself validates, and so does its text read back through xmllint's schema check.
    const std::string xsd = std::string(KV_SOURCE_DIR) + "/tests/schemas/camt.053.001.02.xsd";
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    EXPECT_EQ(xmlSchemaValidateDoc(vctx, w.CAMTXML.get()), 0);
    xmlSchemaFreeValidCtxt(vctx);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(pctx);

    const fs::path written = dir / "camt.xml";
    std::ofstream(written, std::ios::binary) << text;
    // The quotes keep paths with spaces whole, and --nonet stops xmllint from fetching anything
    // over the network. The program must be on the PATH, otherwise the command returns a non-zero
    // status and the test fails.
    const std::string cmd = "xmllint --noout --nonet --schema '" + xsd + "' '" + written.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(CamtDocumentTest, RoundTripThroughOurReaderKeepsAmountsAndNames) {
    createFullDataSet();
    CAMTWRITER w(fixedClock);
    w.maakbestand();
    ASSERT_TRUE(w.CAMTXML);
    const fs::path written = dir / "camt.xml";
    std::ofstream(written, std::ios::binary) << serialise(w.CAMTXML.get());

    // The reader fills a second data set, so the one the document was built from stays intact for
    // the comparison.
    const fs::path back = dir / "back.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(back), "");
    // The readers use process-wide state, so settings, error report, finished flag and bank type
    // are set afresh before the import; values from an earlier test could otherwise carry over.
    CAMTMT940::resetToInitial();
    ErrorModule::ResetERROR();
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKtype.set("10");
    ReadCAMT053(written, back);

    // Turns a data set into one comparable text per row, in a fixed order. Both data sets pass
    // through the same query, so differences in the lists come from writing and reading back.
    auto rows = [](const fs::path& db) {
        Db d(db.string(), "", OpenMode::ReadOnly);
        Statement st =
            d.prepare("SELECT Amt, AmtDtlsAmt, PartyNm, Details FROM Transactions ORDER BY BookgDt, NTRYcount, rowid");
        // Amount and counterparty of every row: a row without details keeps its counterparty too.
        std::vector<std::string> out;
        while (st.step()) {
            const bool detail = st.getText(3) == "true";
            // A row without details puts Amt in both amount places, so its AmtDtlsAmt plays no
            // part in the comparison.
            out.push_back(st.getText(0) + "|" + (detail ? st.getText(1) : st.getText(0)) + "|" + st.getText(2));
        }
        return out;
    };
    std::vector<std::string> original = rows(data());
    std::vector<std::string> reread = rows(back);
    EXPECT_EQ(reread, original);
    // Guards against two empty lists counting as equal.
    EXPECT_EQ(original.size(), 3u);
}

TEST_F(CamtDocumentTest, MissingDataSetBuildsNothingQuietly) {
    CAMTWRITER w(fixedClock);
    // The folder exists but holds no data.sqlite: the call returns normally and CAMTXML stays
    // empty.
    EXPECT_NO_THROW(w.maakbestand());
    EXPECT_FALSE(w.CAMTXML);

    // An empty application folder is a different case from a missing data set and does throw.
    // TearDown restores the global afterwards.
    DECLenFUNCT::fappDATA.clear();
    EXPECT_THROW(w.maakbestand(), std::exception);
    EXPECT_FALSE(w.CAMTXML);
}

TEST_F(CamtDocumentTest, FailureKeepsThePreviousDocument) {
    createFullDataSet();
    CAMTWRITER w(fixedClock);
    w.maakbestand();
    ASSERT_TRUE(w.CAMTXML);
    // Kept only to compare identity: the same address after the failure shows that the old tree
    // was neither replaced nor released. The table is dropped in its own block so that this
    // connection is gone before the writer runs again.
    xmlDoc* previous = w.CAMTXML.get();
    {
        Db db(data().string());
        db.exec("DROP TABLE Balansen");
    }
    EXPECT_THROW(w.maakbestand(), DbError);
    EXPECT_EQ(w.CAMTXML.get(), previous);
}

// Data sets that hold little or hostile data still give a valid document: no empty elements, no
// made-up agent, the currency of the data, forbidden characters removed, long texts cut.
TEST_F(CamtDocumentTest, EmptyAndPainLikeDataSetsBuildValidDocuments) {
    // A data set without rows and balances: the frame, headers and an opening and closing of 0.
    createDataSet("");
    CAMTWRITER empty(fixedClock);
    empty.maakbestand();
    ASSERT_TRUE(empty.CAMTXML);
    EXPECT_EQ(schemaErrors(empty.CAMTXML.get()), "");
    const std::string text = serialise(empty.CAMTXML.get());
    EXPECT_EQ(text.find("<MsgId></MsgId>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<Ntry>"), std::string::npos);

    // Rows as a payment file stores them: most columns NULL, no balances; hostile texts.
    fs::remove(data());
    // The first row has an address with one filled part among empty ones. The second has a byte
    // that is not valid UTF-8, two control characters that XML 1.0 forbids, nine address lines and
    // a remittance text of 300 characters.
    createDataSet(
        "INSERT INTO Transactions (MsgId, StmtCcy, Amt, PartyType, PartyNm, PartyAdress, Details, Ustrd) VALUES "
        "('PAIN-1', 'USD', 10.5, 'Dbtr', 'A & B <C>', '||x|', 'true', NULL),"
        "(NULL, NULL, 0, 'Dbtr', 'bad \xE9 byte \x01\x1F', 'l1|l2|l3|l4|l5|l6|l7|l8|l9', 'true', '" +
        std::string(300, 'u') + "')");
    CAMTWRITER pain(fixedClock);
    pain.maakbestand();
    ASSERT_TRUE(pain.CAMTXML);
    EXPECT_EQ(schemaErrors(pain.CAMTXML.get()), "");
    const std::string p = serialise(pain.CAMTXML.get(), false);
    EXPECT_NE(p.find("<Nm>A &amp; B &lt;C&gt;</Nm>"), std::string::npos) << p;
    // Removing the bad byte leaves the blanks on both sides of it, hence two spaces in the middle,
    // and the blank before the control characters stays at the end.
    EXPECT_NE(p.find("<Nm>bad  byte </Nm>"), std::string::npos) << p;  // repaired and cleaned
    // Empty parts between the bars give no AdrLine, so '||x|' yields exactly one.
    EXPECT_NE(p.find("<PstlAdr><AdrLine>x</AdrLine></PstlAdr>"), std::string::npos) << p;
    // The closing tag directly after l7 proves that l8 and l9 were left out.
    EXPECT_NE(p.find("<AdrLine>l7</AdrLine></PstlAdr>"), std::string::npos) << p;  // at most seven lines
    EXPECT_EQ(p.find("<Refs/>"), std::string::npos);
    EXPECT_EQ(p.find("ABNANL2A"), std::string::npos);  // no agent made up
    EXPECT_NE(p.find("<Ccy>USD</Ccy>"), std::string::npos);
    EXPECT_NE(p.find("<Ntry><Amt Ccy=\"USD\">000000000000010.50</Amt>"), std::string::npos) << p;
    // The 300 characters are spread over elements of at most 140: 140 + 140 + 20, with nothing
    // lost.
    EXPECT_NE(p.find("<Ustrd>" + std::string(140, 'u') + "</Ustrd><Ustrd>" + std::string(140, 'u') +
                     "</Ustrd><Ustrd>" + std::string(20, 'u') + "</Ustrd>"),
              std::string::npos);
}

// A data set imported by each of our readers builds a document its schema accepts; the opening
// balance is found whether the reader stored it as PRCD or OPBD, and rows without details keep
// their counterparty.
TEST_F(CamtDocumentTest, DataSetsOfEveryReaderBuildValidDocuments) {
    const fs::path fixtures(KV_FIXTURES);
    // Pairs a fixture with a call that takes the source file and the data set, so readers with
    // different parameter lists can run in one loop.
    struct Case {
        const char* file;
        std::function<void(const fs::path&, const fs::path&)> read;
    };
    const auto camt = [](const fs::path& f, const fs::path& d) { ReadCAMT053(f, d); };
    const auto mt940 = [](const fs::path& f, const fs::path& d) { ReadMT940(f, d, false); };
    // ReadSepaPain takes no target path, so the data set is passed through the global fDATAdb just
    // before the call. The code is captured by value because the returned function outlives this
    // one's parameter.
    const auto pain = [](const std::string& code) {
        return [code](const fs::path& f, const fs::path& d) {
            CAMTMT940::fDATAdb = d;
            ReadSepaPain(f, code);
        };
    };
    const Case cases[] = {
        {"camt/camt053_v02_full.xml", camt},
        {"camt/camt053_v04.xml", camt},
        {"camt/camt053_v08.xml", camt},
        {"camt/camt052_v02.xml", camt},
        {"camt/camt054_v02.xml", camt},
        {"writer_faults/no_account_currency_v04.xml", camt},
        {"writer_faults/pending_entry_v02.xml", camt},
        {"mt940/ing.sta", mt940},
        {"mt940/rabobank.sta", mt940},
        {"mt940/abnamro.sta", mt940},
        {"mt940/asn.sta", mt940},
        {"coda/coda_two_statements.cod", [](const fs::path& f, const fs::path& d) { ReadCODA(f, d); }},
        {"ofx/ofx102_two_statements.ofx", [](const fs::path& f, const fs::path& d) { ReadOFX10(f, d); }},
        {"json/transactions_export.json", [](const fs::path& f, const fs::path& d) { ReadJSON(f, d); }},
        {"pain/pain001_two_blocks.xml", pain("50")},
        {"pain/pain008_two_blocks.xml", pain("51")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::error_code ec;
        // Each case starts from a new database, otherwise the rows of the previous reader would be
        // counted with its own.
        fs::remove(data(), ec);
        ASSERT_EQ(CAMTMT940::CreateDatabase(data()), "");
        CAMTMT940::resetToInitial();
        ErrorModule::ResetERROR();
        CAMTMT940::bBANKklaar = false;
        c.read(fixtures / c.file, data());
        // These counts come straight from the database and are the expected values for the
        // elements counted in the document further down.
        std::int64_t rows = 0, parties = 0;
        {
            Db db(data().string(), "", OpenMode::ReadOnly);
            // The rows whose amount was read: a row whose amount the reader could not read (stored
            // empty) is left out of the document and reported.
            Statement st = db.prepare(
                "SELECT COUNT(*), COUNT(CASE WHEN ifnull(PartyNm, '') <> '' THEN 1 END) FROM Transactions "
                "WHERE typeof(Amt) IN ('integer', 'real')");
            ASSERT_TRUE(st.step());
            rows = st.getInt64(0);
            parties = st.getInt64(1);
        }
        // Without this check, a reader that stored nothing would pass, as zero rows would match
        // zero entries.
        ASSERT_GT(rows, 0);
        CAMTWRITER w(fixedClock);
        w.maakbestand();
        ASSERT_TRUE(w.CAMTXML);
        EXPECT_EQ(schemaErrors(w.CAMTXML.get()), "");
        const std::string text = serialise(w.CAMTXML.get(), false);
        std::size_t entries = 0, names = 0;
        // Each row with a readable amount must give one Ntry, and each of those rows with a
        // PartyNm must give one name, as creditor or as debtor. Unindented text is needed because
        // the searches expect Nm directly after the opening tag.
        for (std::size_t at = text.find("<Ntry>"); at != std::string::npos; at = text.find("<Ntry>", at + 1)) ++entries;
        for (std::size_t at = text.find("<Cdtr><Nm>"); at != std::string::npos; at = text.find("<Cdtr><Nm>", at + 1))
            ++names;
        for (std::size_t at = text.find("<Dbtr><Nm>"); at != std::string::npos; at = text.find("<Dbtr><Nm>", at + 1))
            ++names;
        EXPECT_EQ(static_cast<std::int64_t>(entries), rows);
        EXPECT_EQ(static_cast<std::int64_t>(names), parties);
    }

    // An opening balance stored as OPBD is the opening balance.
    fs::remove(data());
    // The figures agree: a debit opening of 321.50 and a credit of 5.00 leave a debit closing of
    // 316.50.
    createDataSet(
        "INSERT INTO Transactions (StmtIBAN, StmtCcy, Amt, CdtDbtInd, BookgDt) VALUES ('NL91ABNA0417164300', 'EUR', 5, "
        "'CRDT', '2024-02-01');"
        "INSERT INTO Balansen (Tp, Dt, Amt, Ccy, CdtDbtInd) VALUES ('OPBD', '2024-01-31', 321.5, 'EUR', 'DBIT'),"
        "('CLBD', '2024-02-01', 316.5, 'EUR', 'DBIT');");
    CAMTWRITER w(fixedClock);
    w.maakbestand();
    ASSERT_TRUE(w.CAMTXML);
    EXPECT_EQ(schemaErrors(w.CAMTXML.get()), "");
    const std::string text = serialise(w.CAMTXML.get(), false);
    // One unbroken search text ties code, amount, sign and date to the same balance; separate
    // searches could each match in a different one.
    EXPECT_NE(text.find("<Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">000000000000321.50</Amt><CdtDbtInd>DBIT"
                        "</CdtDbtInd><Dt><Dt>2024-01-31</Dt>"),
              std::string::npos)
        << text;
}

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// An account with a statement in EUR and one in USD under one number is written as two statements,
// each with its own currency, entries and balances (the USD entry was written as EUR 10.00 in one
// statement that went from 100 to 80); the document stays valid, and an amount with three decimals
// is told, never rounded in silence.
TEST_F(CamtDocumentTest, AStatementPerAccountAndCurrency) {
    // Both currencies share the account number and the statement number '1', and their rows are
    // interleaved, so only the currency can separate them. EUR runs 100 - 20 + 1234.567 =
    // 1314.567, USD runs 50 + 10 = 60.
    createDataSet(
        "INSERT INTO Transactions (StmtIBAN, StmtCcy, StmtElctrncSeqNb, NTRYcount, Amt, CdtDbtInd, BookgDt, FileName) "
        "VALUES ('NL91ABNA0417164300', 'EUR', '1', 1, 20, 'DBIT', '2024-01-02', 'eur_usd.sta'),"
        "('NL91ABNA0417164300', 'USD', '1', 2, 10, 'CRDT', '2024-01-02', 'eur_usd.sta'),"
        "('NL91ABNA0417164300', 'EUR', '1', 3, 1234.567, 'CRDT', '2024-01-03', 'eur_usd.sta');"
        "INSERT INTO Balansen (StmtIBAN, Tp, Dt, Amt, Ccy, CdtDbtInd, StmtElctrncSeqNb) VALUES "
        "('NL91ABNA0417164300', 'OPBD', '2024-01-02', 100, 'EUR', 'CRDT', '1'),"
        "('NL91ABNA0417164300', 'CLBD', '2024-01-03', 1314.567, 'EUR', 'CRDT', '1'),"
        "('NL91ABNA0417164300', 'OPBD', '2024-01-02', 50, 'USD', 'CRDT', '1'),"
        "('NL91ABNA0417164300', 'CLBD', '2024-01-02', 60, 'USD', 'CRDT', '1');");
    // The error report is inspected at the end, so rows from earlier tests must be gone first.
    ErrorModule::ResetERROR();
    CAMTWRITER w(fixedClock);
    w.maakbestand();
    ASSERT_TRUE(w.CAMTXML);
    EXPECT_EQ(schemaErrors(w.CAMTXML.get()), "");
    const std::string text = serialise(w.CAMTXML.get(), false);
    EXPECT_EQ(occurrences(text, "<Stmt>"), 2u) << text;
    // The first account currency of USD serves as the dividing point. This relies on the EUR
    // statement being written first: what comes before belongs to EUR, what follows to USD.
    const std::size_t usd = text.find("<Ccy>USD</Ccy>");
    ASSERT_NE(usd, std::string::npos) << text;
    const std::string eurStatement = text.substr(0, usd), usdStatement = text.substr(usd);
    // No amount may carry the other statement's currency, in either direction.
    EXPECT_EQ(occurrences(eurStatement, "Ccy=\"USD\""), 0u) << text;
    EXPECT_EQ(occurrences(usdStatement, "Ccy=\"EUR\""), 0u) << text;
    EXPECT_NE(usdStatement.find("<Amt Ccy=\"USD\">000000000000050.00</Amt>"), std::string::npos) << text;
    EXPECT_NE(usdStatement.find("<Amt Ccy=\"USD\">000000000000060.00</Amt>"), std::string::npos) << text;
    EXPECT_NE(usdStatement.find("<Amt Ccy=\"USD\">000000000000010.00</Amt>"), std::string::npos) << text;
    EXPECT_NE(eurStatement.find("<Amt Ccy=\"EUR\">000000000000100.00</Amt>"), std::string::npos) << text;
    // Both EUR rows must end up here, although the USD row stands between them in the data set.
    EXPECT_EQ(occurrences(eurStatement, "<Ntry>"), 2u) << text;
    const auto rows = ErrorModule::sErrorData.get();
    // Exactly one report row may mention the rounding of the third entry, from 1234.567 to
    // 1234.57. The amounts are matched in Dutch notation, with a point for thousands and a comma
    // for decimals.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& r) {
                                return r.find("post 3: bedrag EUR 1.234,567 is geschreven als 1.234,57") !=
                                       std::string::npos;
                            }),
              1);
}
