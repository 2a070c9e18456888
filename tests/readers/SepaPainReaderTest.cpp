// The pain.001 and pain.008 readers: the rows of the two-block fixtures column by column, the rules
// of the walk, the records the walk fills, and files that are broken or hostile.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <clocale>
#include <locale>

#include "CamtTestSupport.h"
#include "FaultTriggers.h"
#include "core/RunStop.h"
#include "readers/pain/ReadSepaPain.h"
#include "readers/pain/SepaPain001.h"
#include "readers/pain/SepaPain008.h"
#include "readers/pain/SepaPainWalk.h"

using namespace readertest;

namespace {

// The 25 columns the payment files fill, in the order of the expected rows below.
const std::vector<std::string> kFilled = {"MsgId",      "CreDtTm",        "StmtCreDtTm", "Nm",         "BtchNbOfTxs",
                                          "BtchTtlAmt", "PmtInfId",       "StmtId",      "StmtIBAN",   "StmtBIC",
                                          "StmtCcy",    "BookgDt",        "ValDt",       "AmtDtlsAmt", "Amt",
                                          "CdtDbtInd",  "RefsEndToEndId", "PartyType",   "PartyNm",    "PartyIBAN",
                                          "PartyBIC",   "PartyCtry",      "PartyAdress", "Ustrd",      "FileName"};

// The lines of the error report besides its frame and besides what the row check says of rows
// without an account or a currency (RowCheckTest): what the walk itself reported.
std::vector<std::string> walkReports() {
    // Keeps what remains after the blank lines, the heading lines, the rule of exactly 78 dashes
    // and the row check's " is opgeslagen " lines are dropped. That last filter needs the word
    // "is" right before "opgeslagen", so the walk's own date report, which says "; opgeslagen
    // zoals geschreven", still comes through.
    std::vector<std::string> out;
    // rfind with position 0 looks at the start of the line alone, so it serves as a "begins with"
    // test; a line that merely contains "Bestandnaam" further on is kept.
    for (const std::string& r : errorRows())
        if (!r.empty() && r.rfind("READ, BANKTYPE", 0) != 0 && r.rfind("Bestandnaam", 0) != 0 &&
            r != std::string(78, '-') && r.find(" is opgeslagen ") == std::string::npos)
            out.push_back(r);
    return out;
}

// A decimal-comma locale for C++ streams (and for C when one is installed) during a test.
struct CommaNumpunct : std::numpunct<char> {
    // With this facet a stream writes 1250.75 as 1.250,75 and takes a comma as the decimal sign
    // when it reads, which is what would spoil number handling that leans on the global locale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
// Scope guard for process-wide state: the locale changes on construction and is put back on
// destruction, also when an ASSERT leaves the test early. Streams take the global locale when they
// are constructed, so the guard has to stand before the code under test runs.
class DecimalCommaLocale {
public:
    // setlocale with a null locale only asks for the current setting. The text it points to may be
    // overwritten by a later setlocale call, so it is copied into savedC_ before the body changes
    // anything.
    DecimalCommaLocale() : saved_(std::locale()), savedC_(std::setlocale(LC_NUMERIC, nullptr)) {
        // The new locale takes ownership of the facet and deletes it, so there is no delete here.
        // A locale combined with a custom facet has no name, and installing one without a name
        // does not reliably change the C locale; hence the separate call below.
        std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
        // The Dutch locale is tried first and the German one only if that is not installed. When
        // neither exists the C locale stays as it was and the test covers the C++ side alone.
        if (!std::setlocale(LC_NUMERIC, "nl_NL.UTF-8")) std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    // The order matters: installing a named C++ locale also resets the whole C locale, so
    // LC_NUMERIC is put back after it and has the last word.
    ~DecimalCommaLocale() {
        std::locale::global(saved_);
        std::setlocale(LC_NUMERIC, savedC_.c_str());
    }

private:
    std::locale saved_;
    std::string savedC_;
};

// The readers work on process-wide state in CAMTMT940 and ErrorModule, so this fixture resets it
// around each test. Tests with a table of cases also call SetUp() themselves per case to get an
// empty table and report, so it must bear being run several times before the one TearDown().
class PainReaderTest : public ReaderTest {
protected:
    // A stop request left standing would make a reader end without rows, as
    // ACancelledRunLandsNothingAndReportsNothing shows, so the flag is cleared before a test
    // begins.
    void SetUp() override {
        ReaderTest::SetUp();
        CAMTMT940::clearStop();
    }
    // Clears the stop flag again so that a test which requested a stop does not pass it on to
    // whatever runs next in the same process.
    void TearDown() override {
        CAMTMT940::clearStop();
        ReaderTest::TearDown();
    }
    // Reads a file as the import worker does and checks that the reader ended it.
    void read(const fs::path& file, const std::string& typeCode) {
        // The type code picks the reader: "50" for credit transfers, "51" for direct debits.
        // Neither beginFile nor the lines after it may clear a stop request or reset iDETAILcount,
        // since tests set both before calling this. The check on bBANKklaar runs for broken,
        // missing and cancelled files too: the reader must report its end whatever happened.
        beginFile(typeCode);
        CAMTMT940::fDATAdb = db;
        ReadSepaPain(file, typeCode);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    // Takes the reader object from the test instead of going through ReadSepaPain, so that the
    // test can hang a callback on it beforehand and look at its records afterwards. The path is
    // handed over in fSEPAfile, which must be set before Read().
    void read001(SepaPain001& r, const fs::path& file) {
        beginFile("50");
        CAMTMT940::fDATAdb = db;
        r.fSEPAfile = file;
        r.Read();
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    // The direct-debit counterpart of read001; PieceBordersAnywhereGiveTheSameRows also uses it to
    // set the piece size before reading.
    void read008(SepaPain008& r, const fs::path& file) {
        beginFile("51");
        CAMTMT940::fDATAdb = db;
        r.fSEPAfile = file;
        r.Read();
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }

    // Every row: the 25 filled columns as text, then the storage class of the four numbers.
    std::vector<std::vector<std::string>> filledRows() {
        // quote() keeps apart what plain text would blur: a NULL comes out as NULL, an empty text
        // as '' and a text 3 as '3' against the number 3. That is why the expected rows carry
        // single quotes inside their strings.
        std::string sql = "SELECT ";
        for (const auto& c : kFilled) sql += "quote(" + c + ") AS " + c + ", ";
        // typeof is asked separately because it names the storage class outright; the four answers
        // are joined with slashes into one 26th element, such as integer/real/real/real. Sorting
        // by rowid gives the rows in the order they were stored.
        sql +=
            "typeof(BtchNbOfTxs) AS t1, typeof(BtchTtlAmt) AS t2, typeof(AmtDtlsAmt) AS t3, typeof(Amt) AS t4 "
            "FROM Transactions ORDER BY rowid";
        std::vector<std::vector<std::string>> out;
        // Each row ends up with 26 elements: indexes 0 to 24 follow kFilled and index 25 holds the
        // storage classes. The expected tables and withFileName rely on these positions.
        for (const Row& r : query(db, sql)) {
            std::vector<std::string> v;
            for (const auto& c : kFilled) v.push_back(val(r, c));
            v.push_back(val(r, "t1") + "/" + val(r, "t2") + "/" + val(r, "t3") + "/" + val(r, "t4"));
            out.push_back(std::move(v));
        }
        return out;
    }
    // Number of rows in which any of the 27 columns the payment files leave alone is not NULL.
    std::int64_t rowsWithOtherColumns() {
        // Builds one condition out of the full column list minus kFilled, so a column added to
        // kTransactionColumns is checked here without further work, and a column the readers begin
        // to fill must be added to kFilled.
        std::string where;
        for (auto name : CAMTMT940::kTransactionColumns) {
            if (std::find(kFilled.begin(), kFilled.end(), std::string(name)) != kFilled.end()) continue;
            where += (where.empty() ? "" : " OR ") + std::string(name) + " IS NOT NULL";
        }
        // The conditions are joined with OR, so a row counts once however many of these columns it
        // fills; 0 means the readers left them all NULL.
        auto r = query(db, "SELECT COUNT(*) AS n FROM Transactions WHERE " + where);
        return std::stoll(val(r[0], "n"));
    }
    std::string pain001(const std::string& body) {
        return "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">"
               "<CstmrCdtTrfInitn>" +
               body + "</CstmrCdtTrfInitn></Document>";
    }
    // The same wrapping for direct debits, with their own namespace and initiation element.
    std::string pain008(const std::string& body) {
        return "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">"
               "<CstmrDrctDbtInitn>" +
               body + "</CstmrDrctDbtInitn></Document>";
    }
};

using Rows = std::vector<std::vector<std::string>>;
// Storage classes of BtchNbOfTxs, BtchTtlAmt, AmtDtlsAmt and Amt, in that order. A whole amount
// must still be stored as a real, so 500 is expected as 500.0.
const std::string kNumbers = "integer/real/real/real";

// One row per transfer, with the block's values repeated on each of them. The totals add up:
// 1250.75 + 99.99 + 0.01 = 1350.75 and 500.00 + 12.50 = 512.50. StmtId repeats PmtInfId, both
// booking dates take the creation time of the group header, and a text missing from the file is ''
// and not NULL. 'FILE' is a placeholder for withFileName.
const Rows kPain001Rows = {
    {"'KV-CT-20240301-01'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Bakkerij De Korenaar B.V.'",
     "3",
     "1350.75",
     "'BATCH-0301-A'",
     "'BATCH-0301-A'",
     "'NL91ABNA0417164300'",
     "'ABNANL2A'",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "1250.75",
     "1250.75",
     "'DBIT'",
     "'E2E-0301-001'",
     "'Cdtr'",
     "'Meelfabriek Noord'",
     "'NL20INGB0001234567'",
     "'INGBNL2A'",
     "'NL'",
     "'Havenweg 4  9711 AA Groningen Postbus 77'",
     "'Factuur 2024-117'",
     "'FILE'",
     kNumbers},
    {"'KV-CT-20240301-01'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Bakkerij De Korenaar B.V.'",
     "3",
     "1350.75",
     "'BATCH-0301-A'",
     "'BATCH-0301-A'",
     "'NL91ABNA0417164300'",
     "'ABNANL2A'",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "99.99",
     "99.99",
     "'DBIT'",
     "'E2E-0301-002'",
     "'Cdtr'",
     "'Drukkerij & Co'",
     "'NL39RABO0300065264'",
     "''",
     "''",
     "'Kerkplein 1'",
     "'Flyers maart'",
     "'FILE'",
     kNumbers},
    {"'KV-CT-20240301-01'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Bakkerij De Korenaar B.V.'",
     "3",
     "1350.75",
     "'BATCH-0301-A'",
     "'BATCH-0301-A'",
     "'NL91ABNA0417164300'",
     "'ABNANL2A'",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "0.01",
     "0.01",
     "'DBIT'",
     "'NOTPROVIDED'",
     "'Cdtr'",
     "'Testbetaling'",
     "''",
     "'RABONL2U'",
     "''",
     "''",
     "''",
     "'FILE'",
     kNumbers},
    {"'KV-CT-20240301-01'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Bakkerij De Korenaar B.V.'",
     "2",
     "512.5",
     "'BATCH-0301-B'",
     "'BATCH-0301-B'",
     "'NL02RABO0123456789'",
     "''",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "500.0",
     "500.0",
     "'DBIT'",
     "'E2E-0305-001'",
     "'Cdtr'",
     "'Müller Backtechnik GmbH'",
     "'DE89370400440532013000'",
     "'DEUTDEFF'",
     "'DE'",
     "'Industriestraße 9 60311 Frankfurt am Main'",
     "'Ersatzteile Ofen 3'",
     "'FILE'",
     kNumbers},
    {"'KV-CT-20240301-01'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Bakkerij De Korenaar B.V.'",
     "2",
     "512.5",
     "'BATCH-0301-B'",
     "'BATCH-0301-B'",
     "'NL02RABO0123456789'",
     "''",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "12.5",
     "12.5",
     "'DBIT'",
     "'E2E-0305-002'",
     "'Cdtr'",
     "'Gemeente Amersfoort'",
     "'NL86INGB0002445588'",
     "''",
     "'NL'",
     "''",
     "'Precariobelasting 2024'",
     "'FILE'",
     kNumbers},
};

// Direct debits bring money in, so these rows say CRDT and name the debtor as the other party,
// where the credit transfers say DBIT and Cdtr. The block totals hold here as well: 12.50 +
// 1250.75 + 236.75 = 1500.00 and 15.00 + 15.00 = 30.00. Two debits that share an IBAN still give
// two rows.
const Rows kPain008Rows = {
    {"'KV-DD-20240301-07'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Sportvereniging Vooruit'",
     "3",
     "1500.0",
     "'DD-0305-RCUR'",
     "'DD-0305-RCUR'",
     "'NL44RABO0123456789'",
     "'RABONL2U'",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "12.5",
     "12.5",
     "'CRDT'",
     "'LID-2024-0042'",
     "'Dbtr'",
     "'J. de Vries'",
     "'NL20INGB0001234567'",
     "'INGBNL2A'",
     "'NL'",
     "'Main Street 1 1000 Town'",
     "'Lid 42'",
     "'FILE'",
     kNumbers},
    {"'KV-DD-20240301-07'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Sportvereniging Vooruit'",
     "3",
     "1500.0",
     "'DD-0305-RCUR'",
     "'DD-0305-RCUR'",
     "'NL44RABO0123456789'",
     "'RABONL2U'",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "1250.75",
     "1250.75",
     "'CRDT'",
     "'LID-2024-0043'",
     "'Dbtr'",
     "'Bakker Sport B.V.'",
     "'NL91ABNA0417164300'",
     "'ABNANL2A'",
     "''",
     "'Stationsweg 10'",
     "''",
     "'FILE'",
     kNumbers},
    {"'KV-DD-20240301-07'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Sportvereniging Vooruit'",
     "3",
     "1500.0",
     "'DD-0305-RCUR'",
     "'DD-0305-RCUR'",
     "'NL44RABO0123456789'",
     "'RABONL2U'",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "236.75",
     "236.75",
     "'CRDT'",
     "'LID-2024-0044'",
     "'Dbtr'",
     "'Jörg Schäfer'",
     "'DE89370400440532013000'",
     "'DEUTDEFF'",
     "'DE'",
     "''",
     "'Jahresbeitrag'",
     "'FILE'",
     kNumbers},
    {"'KV-DD-20240301-07'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Sportvereniging Vooruit'",
     "2",
     "30.0",
     "'DD-0305-FRST'",
     "'DD-0305-FRST'",
     "'NL44RABO0123456789'",
     "''",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "15.0",
     "15.0",
     "'CRDT'",
     "'LID-2024-0050'",
     "'Dbtr'",
     "'A. Jansen'",
     "'NL12SNSB0123456789'",
     "'SNSBNL2A'",
     "'NL'",
     "''",
     "'Inschrijfgeld'",
     "'FILE'",
     kNumbers},
    {"'KV-DD-20240301-07'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "'Sportvereniging Vooruit'",
     "2",
     "30.0",
     "'DD-0305-FRST'",
     "'DD-0305-FRST'",
     "'NL44RABO0123456789'",
     "''",
     "'EUR'",
     "'2024-03-01T10:15:00'",
     "'2024-03-01T10:15:00'",
     "15.0",
     "15.0",
     "'CRDT'",
     "'LID-2024-0051'",
     "'Dbtr'",
     "'B. Jansen'",
     "'NL12SNSB0123456789'",
     "'SNSBNL2A'",
     "''",
     "''",
     "''",
     "'FILE'",
     kNumbers},
};

// Takes the table by value, so the shared constant keeps its placeholder for the next case.
Rows withFileName(Rows rows, const std::string& name) {
    // Index 24 is FileName, the last entry of kFilled. The quotes are added because filledRows()
    // compares quote() output; a column inserted in kFilled moves this index.
    for (auto& r : rows) r[24] = "'" + name + "'";
    return rows;
}

// Answers true only if the schema loads, the file parses and libxml2 finds it valid. A missing or
// unreadable schema or file gives false through the null checks, so a wrong path shows up as a
// failed test and not as a crash.
bool validates(const std::string& xsd, const std::string& xml) {
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = pctx ? xmlSchemaParse(pctx) : nullptr;
    xmlSchemaValidCtxtPtr vctx = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it parses the
    // file.
    xmlDocPtr doc = xmlReadFile(xml.c_str(), nullptr, XML_PARSE_NONET);
    // xmlSchemaValidateDoc returns 0 for a valid document, a positive code for an invalid one and
    // -1 for an internal error; comparing with 0 treats both others as failure.
    bool ok = vctx && doc && xmlSchemaValidateDoc(vctx, doc) == 0;
    if (doc) xmlFreeDoc(doc);
    // The validation context refers to the schema, so it is freed before the schema is.
    if (vctx) xmlSchemaFreeValidCtxt(vctx);
    if (schema) xmlSchemaFree(schema);
    if (pctx) xmlSchemaFreeParserCtxt(pctx);
    return ok;
}

}  // namespace

// Proves that the expected rows below rest on files of the proper form. A plain TEST is enough,
// since neither the database nor the shared reader state is touched.
TEST(PainSchema, FixturesValidateAgainstTheirSchema) {
    const fs::path schemas = fs::path(KV_SOURCE_DIR) / "tests" / "schemas";
    const std::pair<const char*, const char*> cases[] = {
        {"pain001_two_blocks.xml", "pain.001.001.03.xsd"},
        {"pain001_two_blocks_oneline.xml", "pain.001.001.03.xsd"},
        {"pain008_two_blocks.xml", "pain.008.001.02.xsd"},
        {"pain008_two_blocks_oneline.xml", "pain.008.001.02.xsd"},
    };
    for (const auto& [xml, xsd] : cases)
        EXPECT_TRUE(validates((schemas / xsd).string(), fixture(std::string("pain/") + xml).string())) << xml;
}

// The direct-debit file's group header states a control sum of 246.40 for debits of 1530.00 (its
// blocks add up): the one warning of these files.
TEST_F(PainReaderTest, BothFormsOfBothFilesGiveTheirRowsColumnByColumn) {
    // Both forms of a file point to the same table of rows: line breaks and indentation between
    // elements must make no difference to what is stored.
    struct Case {
        const char* file;
        const char* type;
        const Rows* rows;
        const char* warning;  // nullptr: the file adds up
    };
    // %1 stands for the file name, which differs between the two forms. The difference is what was
    // read minus what was stated: 1530.00 - 246.40 = +1283.60. The header's total belongs to no
    // single account, hence the dash after "rekening".
    const char* const kHeaderSum =
        "Afschrift KV-DD-20240301-07 van rekening - in bestand %1 klopt niet: som van de posten volgens het bestand "
        "246,40, ingelezen 1.530,00, verschil +1.283,60.";
    const Case cases[] = {
        {"pain001_two_blocks.xml", "50", &kPain001Rows, nullptr},
        {"pain001_two_blocks_oneline.xml", "50", &kPain001Rows, nullptr},
        {"pain008_two_blocks.xml", "51", &kPain008Rows, kHeaderSum},
        {"pain008_two_blocks_oneline.xml", "51", &kPain008Rows, kHeaderSum},
    };
    // Stands over all four cases: amounts with a decimal point must be read right, and the report
    // must keep its Dutch notation, while the program's locale uses a comma.
    DecimalCommaLocale comma;
    for (const Case& c : cases) {
        // Starts each case with an empty table and report; without it the rows of the earlier form
        // would be counted along.
        SetUp();
        CAMTMT940::iDETAILcount = 4;  // rows of earlier files of the batch
        read(fixture(std::string("pain/") + c.file), c.type);
        if (c.warning) {
            std::string warning = c.warning;
            // Replaces the two characters of %1 in a copy, as the constant is used again for the
            // other form.
            warning.replace(warning.find("%1"), 2, c.file);
            const std::vector<std::string> rows = errorRows();
            EXPECT_EQ(std::count(rows.begin(), rows.end(), warning), 1) << c.file << "\n" << errorText();
            // The first and the last "klopt niet" must be at the same place, so there is exactly
            // one such warning. The blocks add up and must not be reported next to the header.
            EXPECT_EQ(errorText().find("klopt niet"), errorText().rfind("klopt niet")) << errorText();
        } else {
            EXPECT_TRUE(errorRows().empty()) << c.file << "\n" << errorText();
        }
        // The row count is asserted before the cells are compared, because the loops below index
        // got by the size of want.
        const Rows got = filledRows();
        const Rows want = withFileName(*c.rows, c.file);
        ASSERT_EQ(got.size(), want.size()) << c.file;
        // Cell by cell, so that a failure names the file, the row counted from 1 and the column;
        // the element after the 25 columns is reported as "types".
        for (std::size_t i = 0; i < want.size(); ++i)
            for (std::size_t k = 0; k < want[i].size(); ++k)
                EXPECT_EQ(got[i][k], want[i][k])
                    << c.file << " row " << i + 1 << " column " << (k < kFilled.size() ? kFilled[k] : "types");
        EXPECT_EQ(rowsWithOtherColumns(), 0) << c.file;
        // Payment files carry orders and no balances, so the balance table must stay empty.
        EXPECT_EQ(count(db, "Balansen"), 0) << c.file;
        // 4 from before plus 5 rows of this file: the reader adds to the running count of the
        // batch and does not start it again.
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 9) << c.file;
        // The reader says it reads the entries (the window shows that stage, not the opening) and
        // leaves the counters of entries and the account list alone.
        EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "TRAN") << c.file;
        EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 0) << c.file;
        EXPECT_TRUE(CAMTMT940::sIBANread.get().empty()) << c.file;
    }
}

// Each payment block against its NbOfTxs and CtrlSum, and the whole file against the group header's:
// a block that adds up (TOT-A), a control sum a cent off (TOT-B), a block short of a payment (TOT-C),
// a block without totals (TOT-D), a group header that counts one payment too many; in the
// direct-debit file a payment whose amount cannot be read (the block's sum then differs by it) and a
// header without control sum. The rows stay as read.
TEST_F(PainReaderTest, EveryBlockAndTheWholeFileAreComparedWithTheirTotals) {
    // rows guards against a failed total costing payments: a warning leaves what was read in
    // place. warnings holds complete report lines, which must each appear once.
    struct Case {
        const char* file;
        const char* type;
        std::int64_t rows;
        std::vector<std::string> warnings;
    };
    // Differences are read minus stated: 50.00 - 50.01 = -0.01, 2 - 3 = -1 and 6 - 7 = -1. In the
    // direct-debit case 70.00 is stated and 25.00 read, so the -45.00 is the payment whose amount
    // could not be read. A block's warning names its PmtInfId and account, the header's names the
    // MsgId and a dash.
    const Case cases[] = {
        {"pain/totals/pain001_totals.xml",
         "50",
         6,
         {"Afschrift TOT-B van rekening NL91ABNA0417164300 in bestand pain001_totals.xml klopt niet: som van de posten "
          "volgens het bestand 50,01, ingelezen 50,00, verschil -0,01.",
          "Afschrift TOT-C van rekening NL02RABO0123456789 in bestand pain001_totals.xml klopt niet: aantal posten "
          "volgens het bestand 3, ingelezen 2, verschil -1.",
          "Afschrift KV-CT-20240601-01 van rekening - in bestand pain001_totals.xml klopt niet: aantal posten volgens "
          "het bestand 7, ingelezen 6, verschil -1."}},
        {"pain/totals/pain008_totals.xml",
         "51",
         2,
         {"Afschrift DD-0605-RCUR van rekening NL44RABO0123456789 in bestand pain008_totals.xml klopt niet: som van de "
          "posten volgens het bestand 70,00, ingelezen 25,00, verschil -45,00."}},
    };
    for (const Case& c : cases) {
        SetUp();
        read(fixture(c.file), c.type);
        const std::vector<std::string> rows = errorRows();
        // Counts the lines that contain "klopt niet"; find() != npos adds 1 or 0. Comparing this
        // number with the expected one catches surplus warnings, for instance one about TOT-D,
        // which the search for the expected texts would miss.
        std::size_t found = 0;
        for (const std::string& row : rows) found += row.find("klopt niet") != std::string::npos;
        EXPECT_EQ(found, c.warnings.size()) << c.file << "\n" << errorText();
        for (const std::string& w : c.warnings)
            EXPECT_EQ(std::count(rows.begin(), rows.end(), w), 1) << w << "\n" << errorText();
        EXPECT_EQ(count(db, "Transactions"), c.rows) << c.file;
    }
    // Wrong totals do not make a file invalid: the schema checks the form of NbOfTxs and CtrlSum,
    // not whether they match the payments. The comparison in the reader is what finds them.
    EXPECT_TRUE(validates((fs::path(KV_SOURCE_DIR) / "tests" / "schemas" / "pain.001.001.03.xsd").string(),
                          fixture("pain/totals/pain001_totals.xml").string()));
}

TEST_F(PainReaderTest, CreditTransferRecordsHoldWhatNoRowShows) {
    SepaPain001 r;
    std::vector<PAIN01batch> blocks;
    std::vector<PAIN01transactions> transfers;
    // Called once per transfer with the block as known at that moment. The records are copied
    // because the reader keeps no list of them: BATCHES and TRANSACTIONS are empty after the read,
    // as checked below.
    r.onTransfer = [&](const PAIN01batch& b, const PAIN01transactions& t) {
        blocks.push_back(b);
        transfers.push_back(t);
    };
    read001(r, fixture("pain/pain001_two_blocks.xml"));
    EXPECT_EQ(r.HEADid, "KV-CT-20240301-01");
    EXPECT_EQ(r.HEADcrtdateTime, "2024-03-01T10:15:00");
    // The header's own totals over both blocks: 3 + 2 transfers and 1350.75 + 512.50 = 1863.25.
    EXPECT_EQ(r.TRANitotalitems, 5);
    EXPECT_DOUBLE_EQ(r.TRANctrlSUM, 1863.25);
    EXPECT_EQ(r.HEADinitpartyNM, "Bakkerij De Korenaar B.V.");
    EXPECT_TRUE(r.BATCHES.empty());
    EXPECT_TRUE(r.TRANSACTIONS.empty());
    // Five, one entry per transfer and not per block: indexes 0 to 2 repeat the first block, 3 and
    // 4 the second. The assert protects the indexing that follows.
    ASSERT_EQ(blocks.size(), 5u);
    const PAIN01batch& a = blocks[0];
    EXPECT_EQ(a.BATCHmethod, "TRF");
    EXPECT_EQ(a.BATCHservice, "SEPA");
    // The requested execution date lives in the record alone; the row of the same transfer has the
    // header's creation time in BookgDt and ValDt.
    EXPECT_EQ(a.BATCHexecuteDate, "2024-03-04");
    EXPECT_EQ(a.DEBTORname, "Bakkerij De Korenaar B.V.");
    // The record keeps the address lines apart, while a row holds them joined by blanks.
    EXPECT_EQ(a.DEBTORadres, (std::vector<std::string>{"Molenstraat 12", "3811 AB Amersfoort"}));
    EXPECT_EQ(a.DEBTORcountry, "NL");
    EXPECT_EQ(a.BATCHChrgBr, "SLEV");
    // The second block starts empty: nothing of the first carries over.
    const PAIN01batch& b = blocks[3];
    EXPECT_EQ(b.BATCHid, "BATCH-0301-B");
    EXPECT_EQ(b.BATCHservice, "");
    EXPECT_TRUE(b.DEBTORadres.empty());
    EXPECT_EQ(b.DEBTORcountry, "");
    EXPECT_EQ(b.DEBTORbic, "");
    EXPECT_EQ(b.BATCHChrgBr, "");
    // The number is 1 for the transfers of the second block too, so it cannot be used to tell the
    // blocks apart; BATCHid does that.
    for (const auto& t : transfers) EXPECT_EQ(t.BATCHnr, 1);
    EXPECT_EQ(transfers[0].CREDITORadres.size(), 3u);
    EXPECT_EQ(transfers[1].TRANSdescription, "Flyers maart");  // the last Ustrd
}

TEST_F(PainReaderTest, DirectDebitRecordsHoldWhatNoRowShows) {
    SepaPain008 r;
    std::vector<PAIN08batch> blocks;
    std::vector<PAIN08transactions> debits;
    // Same arrangement as onTransfer: one call per debit with the block's record beside it, copied
    // here for the checks after the read.
    r.onDirectDebit = [&](const PAIN08batch& b, const PAIN08transactions& t) {
        blocks.push_back(b);
        debits.push_back(t);
    };
    // Reads the one-line form, whereas the credit-transfer test reads the form with line breaks,
    // so the records are covered for both layouts.
    read008(r, fixture("pain/pain008_two_blocks_oneline.xml"));
    EXPECT_EQ(r.TRANitotalitems, 5);
    EXPECT_DOUBLE_EQ(r.TRANctrlSUM, 246.40);  // stated, not checked against the debits
    EXPECT_TRUE(r.BATCHES.empty());
    EXPECT_TRUE(r.TRANSACTIONS.empty());
    ASSERT_EQ(blocks.size(), 5u);
    const PAIN08batch& a = blocks[0];
    EXPECT_EQ(a.BATCHmethod, "DD");
    // Kept as the text in the file. An absent element is an empty text, as the second block shows,
    // and so stays distinct from a stated false.
    EXPECT_EQ(a.BATCHBtchBookg, "true");
    EXPECT_EQ(a.BATCHservice, "SEPA");
    EXPECT_EQ(a.BATCHincassoINSTR, "CORE");
    EXPECT_EQ(a.BATCHsequence, "RCUR");
    EXPECT_EQ(a.BATCHcollectDate, "2024-03-05");
    EXPECT_EQ(a.CREDITORname, "Sportvereniging Vooruit");
    EXPECT_EQ(a.CREDITORadres, (std::vector<std::string>{"Sportlaan 3", "3521 AZ Utrecht"}));
    EXPECT_EQ(a.CREDITORcountry, "NL");
    EXPECT_EQ(a.BATCHChrgBr, "SLEV");
    EXPECT_EQ(a.CREDITORidentifier, "NL98ZZZ302591110000");
    // Index 3 is the first debit of the second block, after the three of the first. Its empty
    // fields show that the block record is cleared in between, as for credit transfers.
    const PAIN08batch& b = blocks[3];
    EXPECT_EQ(b.BATCHsequence, "FRST");
    EXPECT_EQ(b.BATCHBtchBookg, "");
    EXPECT_EQ(b.CREDITORidentifier, "");  // given under OrgId, not PrvtId
    EXPECT_TRUE(b.CREDITORadres.empty());
    EXPECT_EQ(debits[0].DEBTORmandaatID, "MANDAAT-0042");
    EXPECT_EQ(debits[0].DEBTORmandaatDate, "2019-08-15");
    // The second debit has no mandate of its own and must not show the MANDAAT-0042 of the one
    // before it.
    EXPECT_EQ(debits[1].DEBTORmandaatID, "");
    for (const auto& t : debits) EXPECT_EQ(t.BATCHnr, 1);
    // The mandate reaches no column.
    EXPECT_EQ(query(db, "SELECT COUNT(*) AS n FROM Transactions WHERE RefsMndtId IS NULL")[0].at("n"), "5");
}

// Small credit-transfer documents, each with what its rows must show.
TEST_F(PainReaderTest, TheCreditTransferWalkReadsEachElementOnlyAtItsPlace) {
    // A complete header, so that a case can tell by its rows whether the header arrived before or
    // after a transfer. Nm in a row comes from InitgPty.
    const std::string hdr =
        "<GrpHdr><MsgId>M1</MsgId><CreDtTm>2024-03-01T10:15:00</CreDtTm>"
        "<InitgPty><Nm>Init</Nm></InitgPty></GrpHdr>";
    const std::string acct = "<DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></DbtrAcct>";
    // Inside this test the lambda hides the tx() with which DatesAreStoredAsWritten fetches its
    // rows.
    auto tx = [](const std::string& inner) { return "<CdtTrfTxInf>" + inner + "</CdtTrfTxInf>"; };
    // sql is one expression over Transactions, often several columns glued together with ||. In
    // SQL a NULL makes the whole result NULL, so columns that may be NULL go through quote() or
    // ifnull(), and the bare text columns have to be '' for a case to pass.
    struct Case {
        const char* what;
        std::string doc;
        const char* sql;  // one text per row
        std::vector<std::string> want;
        const char* report = nullptr;  // part of what is reported; nothing is when none
    };
    // Most of these payments leave out the amount because the case is about something else, hence
    // the repeated report. In "a second block starts empty" the absent NbOfTxs gives 0, whereas a
    // count that cannot be read gives NULL. In the amount case the empty USD element changes
    // nothing (3.1|EUR), but a filled one without Ccy replaces both parts (4.0 with no currency).
    const std::vector<Case> cases = {
        {"two MsgId: the later counts, an empty later one keeps the earlier",
         pain001("<GrpHdr><MsgId>A</MsgId><MsgId>B</MsgId><MsgId/><MsgId></MsgId></GrpHdr><PmtInf>" + tx("") +
                 "</PmtInf>"),
         "MsgId",
         {"B"},
         "has no amount and was stored without one"},
        {"a group header after the block reaches only later transfers",
         pain001("<PmtInf>" + tx("") + "</PmtInf>" + hdr + "<PmtInf>" + tx("") + "</PmtInf>"),
         "MsgId || '|' || CreDtTm || '|' || Nm || '|' || BookgDt",
         {"|||", "M1|2024-03-01T10:15:00|Init|2024-03-01T10:15:00"},
         "has no amount and was stored without one"},
        {"a debtor account after the first transfer",
         pain001(hdr + "<PmtInf>" + tx("") + acct + tx("") + "</PmtInf>"),
         "StmtIBAN",
         {"", "NL91ABNA0417164300"},
         "has no amount and was stored without one"},
        {"a second block starts empty",
         pain001(hdr + "<PmtInf><PmtInfId>P1</PmtInfId><NbOfTxs>1</NbOfTxs>" + acct + tx("") + "</PmtInf><PmtInf>" +
                 tx("") + "</PmtInf>"),
         "PmtInfId || '|' || StmtIBAN || '|' || BtchNbOfTxs",
         {"P1|NL91ABNA0417164300|1", "||0"},
         "has no amount and was stored without one"},
        {"a transfer with nothing known still gives a row, reported for its missing amount",
         pain001(hdr + "<PmtInf>" + tx("<Purp><Cd>SALA</Cd></Purp>") + "</PmtInf>"),
         "quote(Amt) || quote(AmtDtlsAmt) || StmtCcy || RefsEndToEndId || PartyNm || PartyIBAN || PartyBIC || "
         "PartyCtry || PartyAdress || Ustrd || CdtDbtInd || PartyType",
         {"NULLNULLDBITCdtr"},
         "line 1: payment '' has no amount and was stored without one"},
        {"a transfer not directly under a block gives no row and is reported",
         pain001(hdr + tx("") + "<PmtInf><Other>" + tx("") + "</Other></PmtInf>"),
         "MsgId",
         {},
         "line 1: CdtTrfTxInf outside a payment block (PmtInf) was not read"},
        {"elements one level off are not read",
         pain001(hdr + "<PmtInf><DbtrAcct><IBAN>NL00WRONG</IBAN></DbtrAcct><DbtrAgt><BIC>WRONGBIC</BIC></DbtrAgt>" +
                 tx("<CdtrAgt><BIC>X</BIC></CdtrAgt><Cdtr><AdrLine>X</AdrLine><PstlAdr><Ctry>NL</Ctry></PstlAdr></Cdtr>"
                    "<CdtrAcct><IBAN>X</IBAN></CdtrAcct><InstdAmt Ccy=\"EUR\">5</InstdAmt><Ustrd>X</Ustrd>") +
                 "</PmtInf>"),
         "StmtIBAN || StmtBIC || PartyBIC || PartyAdress || PartyCtry || PartyIBAN || ifnull(Amt, 'none') || StmtCcy "
         "|| "
         "Ustrd",
         {"none"},
         "has no amount and was stored without one"},
        {"texts keep their blanks; the value ends at the first comment or element",
         pain001(hdr + "<PmtInf>" +
                 tx("<Cdtr><Nm>Jan<!-- note -->sen</Nm></Cdtr><RmtInf><Ustrd>  ruimte  </Ustrd></RmtInf>"
                    "<PmtId><EndToEndId>E<x/>2</EndToEndId></PmtId>") +
                 tx("<Cdtr><Nm><!-- note -->Piet</Nm></Cdtr><RmtInf><Ustrd><![CDATA[A & <B>]]></Ustrd></RmtInf>") +
                 "</PmtInf>"),
         "PartyNm || '|' || Ustrd || '|' || RefsEndToEndId",
         {"Jan|  ruimte  |E", "|A & <B>|"},
         "has no amount and was stored without one"},
        {"address lines: empty lines add nothing, one line stands alone",
         pain001(hdr + "<PmtInf>" +
                 tx("<Cdtr><PstlAdr><AdrLine/><AdrLine>Dorp 1</AdrLine><AdrLine></AdrLine>"
                    "</PstlAdr></Cdtr>") +
                 "</PmtInf>"),
         "'[' || PartyAdress || ']'",
         {"[Dorp 1]"},
         "has no amount and was stored without one"},
        {"two creditor elements: lines of both, the later name",
         pain001(hdr + "<PmtInf>" +
                 tx("<Cdtr><Nm>Oud</Nm><PstlAdr><AdrLine>L1</AdrLine></PstlAdr></Cdtr>"
                    "<Cdtr><Nm/><PstlAdr><AdrLine>L2</AdrLine></PstlAdr></Cdtr>"
                    "<Cdtr><Nm>Nieuw</Nm></Cdtr>") +
                 "</PmtInf>"),
         "PartyNm || '|' || PartyAdress",
         {"Nieuw|L1 L2"},
         "has no amount and was stored without one"},
        {"an amount without content keeps amount and currency; one without Ccy empties the currency",
         pain001(hdr + "<PmtInf>" + tx("<Amt><InstdAmt Ccy=\"EUR\">3.10</InstdAmt><InstdAmt Ccy=\"USD\"/></Amt>") +
                 tx("<Amt><InstdAmt Ccy=\"EUR\">3.10</InstdAmt><InstdAmt>4</InstdAmt></Amt>") + "</PmtInf>"),
         "Amt || '|' || StmtCcy",
         {"3.1|EUR", "4.0|"}},
        {"prefixed names are read by their local name; the letter case counts",
         "<?xml version=\"1.0\"?><p:Document xmlns:p=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">"
         "<p:CstmrCdtTrfInitn><p:GrpHdr><p:MsgId>PFX</p:MsgId></p:GrpHdr><p:PmtInf><p:CdtTrfTxInf>"
         "<p:Cdtr><p:Nm>Prefixed</p:Nm><p:nm>lower</p:nm></p:Cdtr></p:CdtTrfTxInf></p:PmtInf>"
         "<p:pmtinf><p:CdtTrfTxInf/></p:pmtinf></p:CstmrCdtTrfInitn></p:Document>",
         "MsgId || '|' || PartyNm",
         {"PFX|Prefixed"},
         "CdtTrfTxInf outside a payment block"},
        {"a root named otherwise is read; the initiation as root is not",
         "<Envelope><CstmrCdtTrfInitn><PmtInf><CdtTrfTxInf/></PmtInf></CstmrCdtTrfInitn></Envelope>",
         "PartyType",
         {"Cdtr"},
         "has no amount and was stored without one"},
        {"the initiation as root gives nothing, and says so",
         "<CstmrCdtTrfInitn><PmtInf><CdtTrfTxInf/></PmtInf></CstmrCdtTrfInitn>",
         "PartyType",
         {},
         "no payment initiation found (CstmrCdtTrfInitn); nothing was read"},
        {"a newer version's BICFI is not read",
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.09\"><CstmrCdtTrfInitn><PmtInf>"
         "<DbtrAgt><FinInstnId><BICFI>ABNANL2A</BICFI></FinInstnId></DbtrAgt><CdtTrfTxInf><CdtrAgt><FinInstnId>"
         "<BICFI>INGBNL2A</BICFI></FinInstnId></CdtrAgt><Cdtr><Nm>V09</Nm></Cdtr></CdtTrfTxInf></PmtInf>"
         "</CstmrCdtTrfInitn></Document>",
         "StmtBIC || PartyBIC || PartyNm",
         {"V09"},
         "has no amount and was stored without one"},
    };
    // Each document is written, read and judged on its own; c.what in the messages tells which
    // rule failed.
    for (const Case& c : cases) {
        SetUp();
        read(write("case.xml", c.doc), "50");
        // An expected report is looked for in the whole text. For "nothing reported" walkReports()
        // is used instead, since rows without an account bring lines of the row check that are not
        // the walk's.
        if (c.report)
            EXPECT_NE(errorText().find(c.report), std::string::npos) << c.what << "\n" << errorText();
        else
            EXPECT_TRUE(walkReports().empty()) << c.what << "\n" << errorText();
        std::vector<std::string> got;
        // The order of the rows is part of the expectation: many cases differ only in what the
        // first and the second transfer know.
        for (const Row& r : query(db, std::string("SELECT ") + c.sql + " AS v FROM Transactions ORDER BY rowid"))
            got.push_back(val(r, "v"));
        EXPECT_EQ(got, c.want) << c.what;
        // The counter must match the rows stored, so a transfer that was refused a place, as the
        // one outside a block, is not counted either.
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), static_cast<std::int64_t>(c.want.size())) << c.what;
    }
}

TEST_F(PainReaderTest, TheDirectDebitWalkFollowsTheSameRules) {
    // Has no InitgPty, unlike the header of the credit-transfer test, so Nm stays empty here.
    const std::string hdr = "<GrpHdr><MsgId>M8</MsgId><CreDtTm>2024-03-01T10:15:00</CreDtTm></GrpHdr>";
    // In a direct debit InstdAmt stands directly under the transaction, while a credit transfer
    // has it inside Amt; the case bodies of the two tests differ for that reason.
    auto dd = [](const std::string& inner) { return "<DrctDbtTxInf>" + inner + "</DrctDbtTxInf>"; };
    struct Case {
        const char* what;
        std::string doc;
        const char* sql;
        std::vector<std::string> want;
        const char* report = nullptr;  // part of what is reported; nothing is when none
    };
    // Traces worth knowing: the header read in the first initiation still holds in the second, so
    // both rows say M8. An empty InstdAmt gives neither amount nor currency, not even the EUR of
    // its attribute. NbOfTxs and CtrlSum are judged separately: 2.9 leaves the count NULL while
    // 1500.00 beside it is stored.
    const std::vector<Case> cases = {
        {"the later of country of residence and postal-address country",
         pain008(hdr + "<PmtInf>" + dd("<Dbtr><CtryOfRes>DE</CtryOfRes><PstlAdr><Ctry>NL</Ctry></PstlAdr></Dbtr>") +
                 dd("<Dbtr><PstlAdr><Ctry>NL</Ctry></PstlAdr><CtryOfRes>DE</CtryOfRes></Dbtr>") + "</PmtInf>"),
         "PartyCtry",
         {"NL", "DE"},
         "has no amount and was stored without one"},
        {"two initiations under the root are both read",
         "<Document><CstmrDrctDbtInitn>" + hdr + "<PmtInf>" + dd("") +
             "</PmtInf></CstmrDrctDbtInitn>"
             "<CstmrDrctDbtInitn><PmtInf>" +
             dd("") + "</PmtInf></CstmrDrctDbtInitn></Document>",
         "MsgId",
         {"M8", "M8"},
         "has no amount and was stored without one"},
        {"a group header after the blocks reaches no row",
         pain008("<PmtInf>" + dd("") + "</PmtInf>" + hdr),
         "MsgId || CreDtTm || StmtCreDtTm || Nm || BookgDt || ValDt",
         {""},
         "has no amount and was stored without one"},
        {"a creditor agent after the debits reaches only later debits",
         pain008(hdr + "<PmtInf>" + dd("") + "<CdtrAgt><FinInstnId><BIC>RABONL2U</BIC></FinInstnId></CdtrAgt>" +
                 dd("") + "</PmtInf>"),
         "StmtBIC",
         {"", "RABONL2U"},
         "has no amount and was stored without one"},
        {"an empty amount, then one without Ccy",
         pain008(hdr + "<PmtInf>" + dd("<InstdAmt Ccy=\"EUR\"/>") +
                 dd("<InstdAmt Ccy=\"EUR\">2</InstdAmt><InstdAmt>3.5</InstdAmt>") + "</PmtInf>"),
         "quote(Amt) || '|' || StmtCcy",
         {"NULL|", "3.5|"},
         "line 1: payment '' has no amount and was stored without one"},
        {"a debit without children; a count that is no whole number is reported, not stored",
         pain008(hdr + "<PmtInf><NbOfTxs>2.9</NbOfTxs><CtrlSum>1500.00</CtrlSum>" + dd("") + "</PmtInf>"),
         "quote(BtchNbOfTxs) || '|' || quote(BtchTtlAmt) || '|' || CdtDbtInd || PartyType || '|' || PartyAdress || "
         "StmtCcy || Ustrd",
         {"NULL|1500.0|CRDTDbtr|"},
         "line 1: '2.9' in PmtInf/NbOfTxs is not a whole number and was not stored"},
        {"the last Ustrd counts; the next debit starts without one",
         pain008(hdr +
                 "<PmtInf><CdtrSchmeId><Id><PrvtId><Othr><Id>ID1</Id><SchmeNm><Prtry>SEPA</Prtry></SchmeNm>"
                 "</Othr></PrvtId></Id></CdtrSchmeId>" +
                 dd("<RmtInf><Ustrd>a</Ustrd><Ustrd>b</Ustrd></RmtInf>") + dd("") + "</PmtInf>"),
         "Ustrd",
         {"b", ""},
         "has no amount and was stored without one"},
    };
    // The same procedure as for credit transfers with type "51": fresh state, one document, its
    // report and then its rows in the order stored.
    for (const Case& c : cases) {
        SetUp();
        read(write("case.xml", c.doc), "51");
        if (c.report)
            EXPECT_NE(errorText().find(c.report), std::string::npos) << c.what << "\n" << errorText();
        else
            EXPECT_TRUE(walkReports().empty()) << c.what << "\n" << errorText();
        std::vector<std::string> got;
        for (const Row& r : query(db, std::string("SELECT ") + c.sql + " AS v FROM Transactions ORDER BY rowid"))
            got.push_back(val(r, "v"));
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// Amounts and counts that are not wholly a decimal number (a decimal comma, thousands separators, a
// word, an exponent) are reported with their line and not stored, whatever the locale; a payment
// without an amount is reported too. The rest of each payment is kept.
TEST_F(PainReaderTest, NumbersThatAreNotPlainDecimalsAreReportedNotStored) {
    // Under a comma locale 12,50 would be a proper number to a locale-aware conversion. It must
    // still be refused, or the same file would give other rows on another machine.
    DecimalCommaLocale comma;
    read(fixture("pain/broken/pain001_bad_amounts.xml"), "50");
    // A cell reads id=amount/storage class/currency/count/sum. NO-CCY=7.25/real//NULL/NULL thus
    // has an amount but no currency, and the two NULLs are the block's unreadable totals 2.9 and
    // 1,250.75, which come back in all six rows.
    std::vector<std::string> got;
    for (const Row& r : query(db,
                              "SELECT RefsEndToEndId || '=' || quote(Amt) || '/' || typeof(Amt) || '/' || "
                              "StmtCcy || '/' || quote(BtchNbOfTxs) || '/' || quote(BtchTtlAmt) AS v "
                              "FROM Transactions ORDER BY rowid"))
        got.push_back(val(r, "v"));
    EXPECT_EQ(got,
              (std::vector<std::string>{"DECIMAL-COMMA=NULL/null/EUR/NULL/NULL", "THOUSANDS=NULL/null/EUR/NULL/NULL",
                                        "NOT-A-NUMBER=NULL/null/EUR/NULL/NULL", "EMPTY=NULL/null//NULL/NULL",
                                        "NO-CCY=7.25/real//NULL/NULL", "EXPONENT=NULL/null/EUR/NULL/NULL"}));
    // The line numbers below are positions in the fixture file, so adding or removing a line there
    // shifts them.
    const std::string report = errorText();
    for (const char* line :
         {"line 7: '2.9' in GrpHdr/NbOfTxs is not a whole number and was not stored",
          "line 8: '1,250.75' in GrpHdr/CtrlSum is not a decimal number and was not stored",
          "line 14: '2.9' in PmtInf/NbOfTxs is not a whole number", "line 15: '1,250.75' in PmtInf/CtrlSum is not a",
          "line 20: '12,50' in InstdAmt is not a decimal number and was not stored", "line 21: '1,250.75' in InstdAmt",
          "line 22: 'twaalf' in InstdAmt", "line 23: payment 'EMPTY' has no amount and was stored without one",
          "line 25: ' 1.5e2xyz' in InstdAmt"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // NO-CCY's amount is sound: the one line that names it is the row check's of its currency.
    const std::string noCurrency = "post 5 (referentie NO-CCY) is opgeslagen zonder munt.";
    // The three checks together allow one mention: the line is present, the first NO-CCY in the
    // report is the one inside it, and none follows after its end. "post 5" is the fifth payment
    // of the file.
    EXPECT_NE(report.find(noCurrency), std::string::npos) << report;
    EXPECT_EQ(report.find("NO-CCY"), report.find(noCurrency) + std::string("post 5 (referentie ").size()) << report;
    EXPECT_EQ(report.find("NO-CCY", report.find(noCurrency) + noCurrency.size()), std::string::npos) << report;
    EXPECT_TRUE(ErrorModule::bIsError.load());

    // The records hold no number for a value that could not be read.
    SepaPain001 r;
    // Reads the same file again without a new SetUp(), so its rows come on top of the earlier
    // ones; from here on only the reader's records are looked at. Where a column can be NULL, the
    // record's plain numbers stay 0.
    read001(r, fixture("pain/broken/pain001_bad_amounts.xml"));
    EXPECT_EQ(r.TRANitotalitems, 0);
    EXPECT_DOUBLE_EQ(r.TRANctrlSUM, 0.0);

    // Blanks around the digits are accepted; a sign, a fraction, a word or nothing at all is not.
    // The two long values mark the limit: 18 digits are taken, 19 are refused, and any number of
    // 18 digits fits in 64 bits.
    const std::pair<const char*, std::optional<std::int64_t>> whole[] = {{"3", 3},
                                                                         {" 12 ", 12},
                                                                         {"2.9", std::nullopt},
                                                                         {"-3", std::nullopt},
                                                                         {"", std::nullopt},
                                                                         {"drie", std::nullopt},
                                                                         {"999999999999999999", 999999999999999999},
                                                                         {"1000000000000000000", std::nullopt}};
    for (const auto& [text, want] : whole) EXPECT_EQ(sepapain::wholeCount(text), want) << text;
}

// A direct-debit file with the same faults: the count of what is stored, by hand: four debits, of
// which LID-101 (25.00) and LID-104 (20.00) have an amount that can be read.
TEST_F(PainReaderTest, DirectDebitNumbersThatCannotBeReadAreReported) {
    read(fixture("pain/broken/pain008_unreadable_numbers.xml"), "51");
    // COUNT(column) skips NULL, so n against amounts shows how many debits were kept without an
    // amount. SUM skips NULL as well, and the sign follows CdtDbtInd: 25.00 + 20.00 = 45.0.
    const auto rows = query(db,
                            "SELECT COUNT(*) AS n, COUNT(Amt) AS amounts, "
                            "SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE -Amt END) AS s, "
                            "COUNT(BtchNbOfTxs) AS counts, COUNT(BtchTtlAmt) AS sums FROM Transactions");
    EXPECT_EQ(val(rows[0], "n"), "4");
    EXPECT_EQ(val(rows[0], "amounts"), "2");
    EXPECT_EQ(val(rows[0], "s"), "45.0");
    // Both block totals are NULL in all four rows: 4.0 is refused although its value is whole,
    // because a count must be written in digits alone, and 1.095,00 is no plain decimal.
    EXPECT_EQ(val(rows[0], "counts"), "0");
    EXPECT_EQ(val(rows[0], "sums"), "0");
    const std::string report = errorText();
    for (const char* line : {"line 7: 'vier' in GrpHdr/NbOfTxs is not a whole number",
                             "line 8: '95,00' in GrpHdr/CtrlSum is not a decimal number",
                             "line 14: '4.0' in PmtInf/NbOfTxs is not a whole number",
                             "line 15: '1.095,00' in PmtInf/CtrlSum is not a decimal number",
                             "line 28: '25,00' in InstdAmt is not a decimal number and was not stored",
                             "line 35: payment 'LID-103' has no amount and was stored without one"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // The report must also name the file, since a batch can hold several and line numbers alone
    // would not lead to the right one.
    EXPECT_NE(report.find("pain008_unreadable_numbers.xml"), std::string::npos);
}

// A payment the walk cannot place in a block, and a file without a payment initiation, are
// reported instead of landing nothing in silence.
TEST_F(PainReaderTest, PaymentsOutsideABlockAndFilesWithoutAnInitiationAreReported) {
    read(fixture("pain/broken/pain001_transfer_outside_block.xml"), "50");
    // By hand: two transfers in the block, 480.00 and 250.50, paid from the account.
    const auto rows = query(db,
                            "SELECT COUNT(*) AS n, SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE -Amt END) AS s "
                            "FROM Transactions");
    EXPECT_EQ(val(rows[0], "n"), "2");
    // Transfers are DBIT and count as negative: -(480.00 + 250.50) = -730.5. The transfer outside
    // the block is missing from both the count and the sum.
    EXPECT_EQ(val(rows[0], "s"), "-730.5");
    EXPECT_TRUE(ErrorModule::bIsError.load());
    EXPECT_NE(errorText().find("line 32: CdtTrfTxInf outside a payment block (PmtInf) was not read"), std::string::npos)
        << errorText();

    // Empties the table and the report so that the checks on the second file are not met by what
    // the first left behind.
    SetUp();
    read(fixture("pain/broken/pain008_no_initiation.xml"), "51");
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_TRUE(ErrorModule::bIsError.load());
    EXPECT_NE(errorText().find("no payment initiation found (CstmrDrctDbtInitn); nothing was read"), std::string::npos)
        << errorText();
    EXPECT_NE(errorText().find("pain008_no_initiation.xml"), std::string::npos);
}

// A date that is none is stored as written; the requested date that is none is told (it was not).
TEST_F(PainReaderTest, DatesAreStoredAsWritten) {
    read(fixture("pain/broken/pain008_bad_dates.xml"), "51");
    // Comparing the whole list proves two things: the requested date is reported once, in both
    // languages, and the impossible CreDtTm of the same file is not mentioned by the walk.
    EXPECT_EQ(walkReports(), std::vector<std::string>{"Regel 6: 'gisteren' in ReqdColltnDt is geen datum; opgeslagen "
                                                      "zoals geschreven / line 6: 'gisteren' in ReqdColltnDt is no "
                                                      "date; stored as written"})
        << errorText();
    auto rows = tx();
    ASSERT_EQ(rows.size(), 1u);
    // These four columns have the same source, the creation time in the group header, so its
    // unreadable text must appear unchanged in each.
    for (const char* c : {"CreDtTm", "StmtCreDtTm", "BookgDt", "ValDt"})
        EXPECT_EQ(val(rows[0], c), "30-02-2024 25:61") << c;
}

// Covers input that is cut off, is no XML, has wrongly nested tags or brings a DOCTYPE. Each must
// end without rows, leave the running count alone and be reported with the file's name and a
// reason.
TEST_F(PainReaderTest, BrokenAndHostileFilesLandNothingAndAreReported) {
    // A file next to the hostile ones that an entity would read.
    const std::string marker = "SECRET-MARKER-7731";
    struct Case {
        std::string name;
        std::string content;  // empty: copy the fixture of that name
        const char* type;
        const char* reason;  // part of the report
    };
    // An empty content already means "copy the fixture", so "-" is the sign for a file of zero
    // bytes. The reasons are the parser's own words, except for DOCTYPE, where the declaration
    // itself is named as the cause.
    const std::vector<Case> cases = {
        {"pain001_truncated.xml", "", "50", "no element found"},
        {"pain001_bare_ampersand.xml", "", "50", "not well-formed"},
        {"pain001_billion_laughs.xml", "", "50", "DOCTYPE"},
        {"pain008_external_entity.xml", "", "51", "DOCTYPE"},
        {"empty.xml", "-", "50", "no element found"},
        {"notes.xml", "Betalingen maart: zie bijlage\n", "51", "syntax error"},
        {"mismatch.xml", pain008("<GrpHdr><MsgId>M</MsgId></GrpHdr><PmtInf><DrctDbtTxInf></PmtInf>"), "51",
         "mismatched tag"},
    };
    for (const Case& c : cases) {
        SetUp();
        // Written for each case after SetUp(), beside the file to be read, so that a relative
        // reference from that file would find it.
        write("secret.txt", marker);
        fs::path file = dir / c.name;
        if (c.content.empty())
            fs::copy_file(fixture("pain/broken/" + c.name), file);
        else
            write(c.name, c.content == "-" ? "" : c.content);
        // A value other than 0, so that the check below can tell "left alone" from "reset to
        // zero".
        CAMTMT940::iDETAILcount = 3;
        read(file, c.type);
        EXPECT_EQ(count(db, "Transactions"), 0) << c.name;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3) << c.name;
        EXPECT_TRUE(ErrorModule::bIsError.load()) << c.name;
        const std::string report = errorText();
        EXPECT_NE(report.find(c.name), std::string::npos) << c.name << "\n" << report;
        EXPECT_NE(report.find(c.reason), std::string::npos) << c.name << "\n" << report;
        // The marker would be in the report if an external entity had been read into it, and
        // "lollol" if nested entities had been expanded there.
        EXPECT_EQ(report.find(marker), std::string::npos) << c.name;
        EXPECT_EQ(report.find("lollol"), std::string::npos) << c.name;
    }
}

// Contrast with a broken file: one that is not there is passed over without an error. read() still
// checks that the reader signals its end, or whoever waits for bBANKklaar would go on waiting.
TEST_F(PainReaderTest, AMissingFileReadsNothingAndSaysNothing) {
    CAMTMT940::iDETAILcount = 2;
    read(dir / "gone.xml", "50");
    read(dir / "gone.xml", "51");
    // An empty path takes the same quiet way out as a path that leads nowhere.
    SepaPain001 none;
    read001(none, fs::path());
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 2);
    EXPECT_TRUE(errorRows().empty()) << errorText();
}

TEST_F(PainReaderTest, ARefusedRowDropsTheWholeFile) {
    const testsupport::FaultTriggers faultTriggers;  // the test makes a write fail through one
    {
        // The inner block closes this connection before the reader opens the database for writing.
        Db d(db.string());
        // The condition is judged before the insert: with 0 and 1 rows present it lets the row
        // through, with 2 it refuses the third. An empty table afterwards therefore means that the
        // two rows already accepted were rolled back too.
        d.exec(
            "CREATE TRIGGER refuse_third BEFORE INSERT ON Transactions "
            "WHEN (SELECT COUNT(*) FROM Transactions) >= 2 BEGIN SELECT RAISE(ABORT, 'third row refused'); END");
    }
    for (const char* type : {"50", "51"}) {
        // The report is reset by hand instead of through SetUp(), because the database with its
        // trigger has to stay in use for the second type. The second read again starts from 0
        // rows, which the check on the first one has just confirmed.
        ErrorModule::ResetERROR();
        // Notes how many lines the report holds right after the reset, so that the helpers count
        // from there.
        reportHeaderRows() = ErrorModule::sErrorData.size();
        CAMTMT940::iDETAILcount = 1;
        read(fixture(std::string(type) == "50" ? "pain/pain001_two_blocks.xml" : "pain/pain008_two_blocks.xml"), type);
        EXPECT_EQ(count(db, "Transactions"), 0) << type;
        // Rows that are rolled back must not stay in the count, which the two accepted ones would
        // otherwise have raised to 3.
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 1) << type;
        EXPECT_NE(errorText().find("third row refused"), std::string::npos) << errorText();
    }
}

// The stop is requested before the file is begun. Unlike a broken file, a cancelled one leaves no
// error lines: stopping is the user's wish and not a fault of the file.
TEST_F(PainReaderTest, ACancelledRunLandsNothingAndReportsNothing) {
    CAMTMT940::requestStop();
    read(fixture("pain/pain001_two_blocks.xml"), "50");
    EXPECT_EQ(count(db, "Transactions"), 0);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 0);
    EXPECT_TRUE(errorRows().empty()) << errorText();
}

TEST_F(PainReaderTest, PieceBordersAnywhereGiveTheSameRows) {
    // The reference comes from a read at the reader's own piece size; the assert on 5 rows keeps
    // two empty results from passing as equal.
    read(fixture("pain/pain008_two_blocks.xml"), "51");
    const Rows whole = filledRows();
    ASSERT_EQ(whole.size(), 5u);
    // With pieces of 1 the border falls between any two characters, so tags, numbers and names are
    // all cut. The small odd sizes move the cut through the file, and 64 leaves whole elements
    // within a piece while still splitting some.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        SetUp();
        SepaPain008 r;
        // Must be set before Read(); this is why the test uses read008 with its own reader object
        // and not ReadSepaPain.
        r.pieceSize = piece;
        read008(r, fixture("pain/pain008_two_blocks.xml"));
        EXPECT_EQ(filledRows(), whole) << piece;
    }
}
