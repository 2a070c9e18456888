// The payment-file writers: golden files with a fixed clock, well-formed and schema-valid output,
// defaults stored back, the BIC table, write -> read -> write, and failing targets.

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <csignal>

#include <clocale>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

#include "XmlSchema.h"
#include "core/Text.h"
#include "readers/CamtTestSupport.h"
#include "readers/pain/SepaPain001.h"
#include "readers/pain/SepaPain008.h"
#include "writers/ExportKernel.h"
#include "writers/SEPAtoolsMOD.h"

using namespace readertest;

namespace {

// Binary mode keeps the CR LF line ends and every byte for the exact comparisons. A file that
// cannot be opened gives an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A decimal-comma locale for C++ streams during a test.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3 groups the digits by three, so a stream that follows this locale prints
    // 1234.5 as "1.234,5".
    std::string do_grouping() const override { return "\3"; }
};

// Leaves the id, the BIC, the codes and the dates of the block as the type sets them, so that
// Write has to supply them.
PAIN01batch batch001(const std::string& name, const std::string& iban, std::vector<std::string> address = {},
                     const std::string& country = "") {
    PAIN01batch b;
    b.DEBTORname = name;
    b.DEBTORiban = iban;
    b.DEBTORadres = std::move(address);
    b.DEBTORcountry = country;
    return b;
}
// The number is the one-based place of the block in BATCHES; one that fits no block leaves the
// transfer outside all of them. The end-to-end id and the creditor's BIC are not set here.
PAIN01transactions transfer(std::int64_t nr, double amount, const std::string& name, const std::string& iban,
                            const std::string& text) {
    PAIN01transactions t;
    t.BATCHnr = nr;
    t.TRANSamount = amount;
    t.TRANScurrency = "EUR";
    t.CREDITORname = name;
    t.CREDITORiban = iban;
    t.TRANSdescription = text;
    return t;
}
PAIN08transactions debit(std::int64_t nr, double amount, const std::string& name, const std::string& iban,
                         const std::string& bic, const std::string& text) {
    PAIN08transactions t;
    t.BATCHnr = nr;
    t.TRANSamount = amount;
    t.DEBTORname = name;
    t.DEBTORiban = iban;
    t.DEBTORbic = bic;
    // The first three letters of the name make the mandate id, so "Jansen" gives "MANDAAT-Jan".
    t.DEBTORmandaatID = "MANDAAT-" + name.substr(0, 3);
    t.DEBTORmandaatDate = "2023-11-01";
    t.TRANSdescription = text;
    return t;
}

// Two blocks, transactions interleaved 2, 1, 2, one outside every block; generated ids, looked-up
// BICs (NL INGB and DE), addresses with and without a country, "&" and "<" in names.
SepaPain001 richPain001() {
    SepaPain001 p;
    p.HEADid = "KORV-2024-0042";
    p.HEADinitpartyNM = "Bakkerij De Korenschoof & Zn";
    p.BATCHES.push_back(
        batch001("Bakkerij De Korenschoof & Zn", "NL91INGB0417164300", {"Dorpsstraat 12", "1234 AB Ergens"}, "NL"));
    p.BATCHES.push_back(batch001("Korenschoof <Holding> BV", "DE89370400440532013000", {"Hauptstrasse 1"}));
    p.TRANSACTIONS.push_back(transfer(2, 1250.5, "Stichting Woonstad", "NL39RABO0300065264", "Huur maart 2024"));
    p.TRANSACTIONS.push_back(transfer(1, 89.95, "Energie & Water BV", "NL02ABNA0123456789", "Klant 77231 <maart>"));
    p.TRANSACTIONS.push_back(transfer(2, 0.1, "Gemeente Ergens", "BE68539007547034", "Aanslag 2024-001"));
    // There are two blocks, so number 9 matches neither. The tests use this transfer to tell the
    // header totals, which include it, from the blocks, which do not.
    p.TRANSACTIONS.push_back(transfer(9, 5, "Nergens", "NL91INGB0417164300", "geen blok"));
    // Index 1 is the transfer of block 1. Its own id must survive the write, while the other
    // transfers get generated ones.
    p.TRANSACTIONS[1].TRANSEndToEndId = "E2E-0001";
    // An address without a country.
    p.TRANSACTIONS[1].CREDITORadres = {"Stationsweg 5", "9999 ZZ Stad"};
    return p;
}

SepaPain008 richPain008() {
    SepaPain008 p;
    p.HEADid = "INCASSO-2024-03";
    p.HEADinitpartyNM = "Sportvereniging <De Snelle> & Co";
    PAIN08batch b1;
    b1.CREDITORname = "Sportvereniging De Snelle";
    b1.CREDITORiban = "NL91ABNA0417164300";
    b1.CREDITORbic = "ABNANL2A";
    b1.CREDITORidentifier = "NL98ZZZ999999990000";
    b1.CREDITORadres = {"Sportlaan 1", "1000 AA Amsterdam"};
    b1.CREDITORcountry = "NL";
    // The second block starts as a copy and then loses its address and gets its own sequence and
    // collection date. The first block leaves those two open, so one object covers both the
    // defaults and the given values.
    PAIN08batch b2 = b1;
    b2.CREDITORadres.clear();
    b2.BATCHsequence = "RCUR";
    b2.BATCHcollectDate = "2024-04-01";
    p.BATCHES = {b1, b2};
    p.TRANSACTIONS.push_back(debit(2, 12.5, "Jansen", "NL20INGB0001234567", "INGBNL2A", "Contributie april"));
    // The empty BIC is deliberate: this debtor must come out with the NOTPROVIDED agent.
    p.TRANSACTIONS.push_back(debit(1, 45, "De Vries & Zn", "NL44RABO0123456789", "", "Contributie maart"));
    p.TRANSACTIONS.push_back(debit(2, 12.5, "Bakker", "NL69INGB0123456789", "INGBNL2A", "Contributie april"));
    // Blocks count from 1, so number 0 belongs to none.
    p.TRANSACTIONS.push_back(debit(0, 99, "Geen", "NL69INGB0123456789", "INGBNL2A", "buiten elk blok"));
    p.TRANSACTIONS[0].DEBTORadres = {"Kerkstraat 3"};
    p.TRANSACTIONS[0].DEBTORcountry = "NL";
    return p;
}

// Pins the writers' clock, so that generated ids and dates are the same in each run and can be
// compared with golden files. The store and the folder come from ReaderTest.
class SepaPainWriterTest : public ReaderTest {
protected:
    static fs::path painSchema(const std::string& name) { return fs::path(KV_SOURCE_DIR) / "tests" / "schemas" / name; }
    void SetUp() override {
        ReaderTest::SetUp();
        // Stands for 2024-03-05 09:07:03; the expected ids and default dates in the tests below
        // are built from this instant.
        exportkernel::setClock([] { return exportkernel::CreationInstant{2024, 3, 5, 9, 7, 3}; });
    }
    void TearDown() override {
        // The clock is shared by the whole process, so it is cleared here before another test can
        // see the fixed time.
        exportkernel::setClock({});
        ReaderTest::TearDown();
    }
    // Serves both payment types. The object is taken by reference because Write stores the
    // defaults it chose back into it, and the tests inspect those afterwards.
    template <class P>
    std::string write(P& p, const std::string& name) {
        p.fSEPAfile = dir / name;
        p.Write();
        return readAll(p.fSEPAfile);
    }
    void expectGolden(const std::string& text, const std::string& golden) {
        const fs::path file = fs::path(KV_FIXTURES) / "pain_writer" / golden;
        // With the variable set, the golden file is written first, so the comparison below then
        // passes by itself; such a run renews the file and checks nothing.
        if (std::getenv("KV_WRITE_GOLDEN")) std::ofstream(file, std::ios::binary) << text;
        EXPECT_EQ(text, readAll(file)) << golden;
    }
    // Counts a file as well-formed when xmllint exits with 0. A machine without xmllint therefore
    // gives false, just like a broken file.
    static bool wellFormed(const fs::path& file) {
        return std::system(("xmllint --noout --nonet '" + file.string() + "' 2>/dev/null").c_str()) == 0;
    }
};

}  // namespace

TEST(SEPAtools, DutchBankCodes) {
    // The lookup takes the four letters behind the country code and check digits, and one code can
    // lead to another bank's BIC, as FTSB does to ABNANL2A. Other countries, unknown banks, lower
    // case, spaces and texts too short to hold a bank code all give the placeholder ZZZZZZ.
    const std::pair<const char*, const char*> cases[] = {
        {"NL91INGB0417164300", "INGBNL2A"},
        {"NL39RABO0300065264", "RABONL2U"},
        {"NL12FTSB0000000001", "ABNANL2A"},
        {"NL12FRGH0000000001", "FRGHNL2"},
        {"NL12BOFS0000000001", "BOFSNL21002"},
        {"NL12XXXX0000000001", "ZZZZZZ"},
        {"DE89370400440532013000", "ZZZZZZ"},
        {"BE68539007547034", "ZZZZZZ"},
        {"", "ZZZZZZ"},
        {"N", "ZZZZZZ"},
        {"NL", "ZZZZZZ"},
        {"NL91", "ZZZZZZ"},
        {"NL91 INGB 0417 1643 00", "ZZZZZZ"},
        {"nl91INGB0417164300", "ZZZZZZ"},
        {"NL91ingb0417164300", "ZZZZZZ"},
    };
    for (const auto& [iban, bic] : cases) EXPECT_EQ(SEPAtoolsMOD::sBIClookup(iban), bic) << iban;
}

// A payment file needs at least one payment block: an object without one writes no file (a frame
// alone is no valid document of either schema).
TEST_F(SepaPainWriterTest, ObjectsWithoutPaymentBlocksWriteNoFile) {
    SepaPain001 credit;
    credit.fSEPAfile = dir / "empty001.xml";
    EXPECT_THROW(credit.Write(), exportkernel::FormatFailure);
    EXPECT_FALSE(fs::exists(credit.fSEPAfile));
    SepaPain008 direct;
    // A transaction alone is not enough: it names block 1, but there is no such block.
    direct.TRANSACTIONS.push_back(debit(1, 5, "Jansen", "NL20INGB0001234567", "INGBNL2A", "x"));
    direct.fSEPAfile = dir / "empty008.xml";
    EXPECT_THROW(direct.Write(), exportkernel::FormatFailure);
    EXPECT_FALSE(fs::exists(direct.fSEPAfile));
}

// Checks the written text against the golden file and the schema, and then the object itself,
// since the defaults of the first write must make a later write identical.
TEST_F(SepaPainWriterTest, RichObjectsMatchTheirGoldenFilesAndKeepTheirDefaults) {
    SepaPain001 credit = richPain001();
    const std::string c = write(credit, "rich001.xml");
    expectGolden(c, "rich001.xml");
    EXPECT_TRUE(wellFormed(credit.fSEPAfile));
    // The clock's date and time, 20240305 and 090703, followed by the four-digit number 0001.
    EXPECT_EQ(credit.BATCHES[0].BATCHid, "202403050907030001");
    EXPECT_EQ(credit.BATCHES[1].DEBTORbic, "");  // no BIC found: none made up
    EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.001.001.03.xsd"), credit.fSEPAfile), "");
    // The BIC was not given; it was looked up from the INGB in the debtor's IBAN and stored in the
    // object.
    EXPECT_EQ(credit.BATCHES[0].DEBTORbic, "INGBNL2A");
    // A generated end-to-end id is the clock's date followed by a five-digit number.
    EXPECT_EQ(credit.TRANSACTIONS[2].TRANSEndToEndId, "2024030500002");
    EXPECT_EQ(credit.TRANSACTIONS[1].TRANSEndToEndId, "E2E-0001");
    EXPECT_EQ(credit.BATCHES[0].DEBTORname, "Bakkerij De Korenschoof & Zn");  // the object keeps the raw text
    EXPECT_NE(c.find("<NbOfTxs>4</NbOfTxs>"), std::string::npos);             // the header counts every transfer
    // All four transfers add up here: 1250.50 + 89.95 + 0.10 + 5.00 = 1345.55, with the one
    // outside every block included.
    EXPECT_NE(c.find("<CtrlSum>1345.55</CtrlSum>"), std::string::npos);
    EXPECT_EQ(c.find("geen blok"), std::string::npos);  // BATCHnr 9: in no block

    // A second write with another clock repeats the stored defaults byte for byte.
    exportkernel::setClock([] { return exportkernel::CreationInstant{2030, 1, 1, 0, 0, 0}; });
    // A default may be drawn from the clock only where the object has no value yet; otherwise the
    // year 2030 would appear in this text.
    EXPECT_EQ(write(credit, "rich001-again.xml"), c);

    // The golden file of the direct debits was made with the 2024 instant, so the clock must go
    // back before that write.
    exportkernel::setClock([] { return exportkernel::CreationInstant{2024, 3, 5, 9, 7, 3}; });
    SepaPain008 direct = richPain008();
    const std::string d = write(direct, "rich008.xml");
    expectGolden(d, "rich008.xml");
    EXPECT_TRUE(wellFormed(direct.fSEPAfile));
    EXPECT_EQ(direct.BATCHES[1].BATCHsequence, "RCUR");
    // The first block gave no sequence, so the default was filled in and stored.
    EXPECT_EQ(direct.BATCHES[0].BATCHsequence, "FRST");
    EXPECT_NE(d.find("\t\t\t\t\t\t<Id>NOTPROVIDED</Id>\r\n"), std::string::npos);
    EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.008.001.02.xsd"), direct.fSEPAfile), "");
}

TEST_F(SepaPainWriterTest, FilledObjectsValidateAgainstTheirSchemas) {
    const fs::path schemas = fs::path(KV_SOURCE_DIR) / "tests" / "schemas";
    SepaPain001 credit = richPain001();
    // Replaces the German account, for which no BIC can be looked up, by a Dutch one. Together
    // with the countries and the Belgian creditor's BIC this fills the parts that the rich object
    // leaves open.
    credit.BATCHES[1].DEBTORiban = "NL91INGB0417164300";
    credit.BATCHES[1].DEBTORcountry = "NL";
    credit.TRANSACTIONS[2].CREDITORbic = "GEBABEBB";
    credit.TRANSACTIONS[1].CREDITORcountry = "NL";
    write(credit, "valid001.xml");
    EXPECT_EQ(kvtest::schemaErrors(schemas / "pain.001.001.03.xsd", credit.fSEPAfile), "");
    SepaPain008 direct = richPain008();
    write(direct, "valid008.xml");  // one debtor without a BIC: the IBAN-only agent
    EXPECT_EQ(kvtest::schemaErrors(schemas / "pain.008.001.02.xsd", direct.fSEPAfile), "");
}

TEST_F(SepaPainWriterTest, HostileTextsStayWellFormedAndAmountsIgnoreTheLocale) {
    SepaPain001 credit;
    // Holds two control characters, markup and a lone 0xE9 byte, which is not valid UTF-8.
    credit.HEADid = std::string("ctl\x01\x1F & <x> \xE9 bad");
    // The name ends in the first byte of an unfinished UTF-8 character, and eight address lines
    // are one more than the schema allows.
    credit.BATCHES.push_back(batch001("A&B <C> \xC3", "NL91INGB0417164300", std::vector<std::string>(8, "regel <&>")));
    // The amount rounds to zero from below. In the text, the first two bytes of a three-byte
    // character are followed by a plain "A" (0x41): the broken start must go and the letter must
    // stay.
    credit.TRANSACTIONS.push_back(transfer(1, -0.001, "n\x0Bame", "NL91INGB0417164300", "a\xE2\x82\x41"));
    credit.TRANSACTIONS.push_back(transfer(1, 1234.5, "x", "NL91INGB0417164300", "\xF0\x9F\x98\x80"));
    const std::locale saved;
    // The new locale owns the facet and deletes it, so there is no delete here.
    std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    const std::string text = write(credit, "hostile001.xml");
    // Restored before the expectations, so that their own output and the later tests do not print
    // numbers with a comma.
    std::locale::global(saved);
    EXPECT_TRUE(wellFormed(credit.fSEPAfile)) << text;
    EXPECT_NE(text.find("<InstdAmt Ccy=\"EUR\">0.00</InstdAmt>"), std::string::npos);  // no negative zero
    // A stream that followed the global locale would have given "1.234,50" here.
    EXPECT_NE(text.find("<InstdAmt Ccy=\"EUR\">1234.50</InstdAmt>"), std::string::npos);
    EXPECT_NE(text.find("<Ustrd>aA</Ustrd>"), std::string::npos);
    // The unfinished byte is gone, but the space before it stays.
    EXPECT_NE(text.find("<Nm>A&amp;B &lt;C&gt; </Nm>"), std::string::npos);
    EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.001.001.03.xsd"), credit.fSEPAfile), "");
}

// Whatever the objects hold, both writers give files their schemas accept: no made-up or empty BIC,
// no empty country, every text cut to its element's length, characters XML forbids removed, codes
// and dates outside their forms replaced by their defaults. An amount no payment file can hold is
// never written.
TEST_F(SepaPainWriterTest, EveryInputGivesASchemaValidFile) {
    const std::string longName = "Stichting Vrienden van het Openluchtmuseum \x01te\x1F Arnhem " + std::string(200, 'n');
    const std::string longText = "Factuur \x0B" + std::string(300, 'x') + " \xC3\xA9nd";
    const std::string longId = "E2E-" + std::string(60, '7');

    SepaPain001 credit;
    credit.HEADid = std::string(50, 'M');
    credit.HEADcrtdateTime = "gisteren";
    credit.HEADinitpartyNM = longName;
    // Overlong name, spaces in the IBAN and nine address lines of about a hundred characters,
    // without a country.
    PAIN01batch b = batch001(longName, "NL91 INGB 0417 1643 00", std::vector<std::string>(9, "Lange laan " + std::string(90, '1')), "");
    b.DEBTORbic = "ZZZZZZ";
    b.BATCHmethod = "GIRO";
    b.BATCHChrgBr = "ALL";
    b.BATCHservice = "SEPA-INSTANT";
    // Has the right form but is no day of the calendar, so a check of the digits alone would let
    // it through.
    b.BATCHexecuteDate = "2024-02-30";
    credit.BATCHES.push_back(b);
    // The other extreme: name, IBAN and address line are empty, and the country is in lower case.
    credit.BATCHES.push_back(batch001("", "", {""}, "nl"));
    credit.TRANSACTIONS.push_back(transfer(1, 12.5, longName, "GB-not-an-iban", longText));
    credit.TRANSACTIONS.back().TRANSEndToEndId = longId;
    credit.TRANSACTIONS.back().CREDITORbic = "";
    credit.TRANSACTIONS.back().CREDITORadres = {"Dorpsstraat 1"};
    credit.TRANSACTIONS.back().CREDITORcountry = "";
    credit.TRANSACTIONS.push_back(transfer(2, 0.01, "", "", ""));
    // A valid code in lower case: it must be written in capitals, not dropped.
    credit.TRANSACTIONS.back().CREDITORbic = "abnanl2a";
    write(credit, "every001.xml");
    EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.001.001.03.xsd"), credit.fSEPAfile), "");
    const std::string c = readAll(credit.fSEPAfile);
    // The placeholder of the BIC lookup must stay out of the file, even when the caller put it in
    // the object.
    EXPECT_EQ(c.find("ZZZZZZ"), std::string::npos);
    EXPECT_EQ(c.find("<BIC></BIC>"), std::string::npos);
    EXPECT_EQ(c.find("<CtryOfRes></CtryOfRes>"), std::string::npos);
    // The id has 64 characters; the schema takes 35, so the first 35 remain.
    EXPECT_NE(c.find("<EndToEndId>" + longId.substr(0, 35) + "</EndToEndId>"), std::string::npos);
    EXPECT_NE(c.find("<BIC>ABNANL2A</BIC>"), std::string::npos);
    // The spaces of the given IBAN are removed; the lookup itself does not do this.
    EXPECT_NE(c.find("<IBAN>NL91INGB0417164300</IBAN>"), std::string::npos);
    // The impossible date was replaced by the clock's date, and the object holds the replacement.
    EXPECT_EQ(credit.BATCHES[0].BATCHexecuteDate, "2024-03-05");
    EXPECT_EQ(credit.BATCHES[0].BATCHmethod, "TRF");

    SepaPain008 direct;
    direct.HEADinitpartyNM = longName;
    PAIN08batch d;
    d.CREDITORname = longName;
    d.CREDITORiban = "NL91ABNA0417164300";
    // Seven letters, while a BIC has eight or eleven characters.
    d.CREDITORbic = "NOTABIC";
    d.CREDITORadres = {"Sportlaan 1"};
    d.CREDITORcountry = "Nederland";
    d.BATCHsequence = "EERSTE";
    d.BATCHBtchBookg = "ja";
    // A day-first date is not the form the schema takes, so a default has to replace it.
    d.BATCHcollectDate = "1-4-2024";
    direct.BATCHES.push_back(d);
    direct.TRANSACTIONS.push_back(debit(1, 45, longName, "NL44RABO0123456789", "ZZZZZZ", longText));
    direct.TRANSACTIONS.back().TRANSEndToEndId = longId;
    // Both mandate fields are unusable, yet the file must still pass the schema.
    direct.TRANSACTIONS.back().DEBTORmandaatID = "";
    direct.TRANSACTIONS.back().DEBTORmandaatDate = "onbekend";
    direct.TRANSACTIONS.back().DEBTORadres = std::vector<std::string>(3, "Kerkstraat \x02 3");
    write(direct, "every008.xml");
    EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.008.001.02.xsd"), direct.fSEPAfile), "");
    const std::string t = readAll(direct.fSEPAfile);
    EXPECT_EQ(t.find("ZZZZZZ"), std::string::npos);
    EXPECT_EQ(t.find("NOTABIC"), std::string::npos);
    EXPECT_EQ(t.find("<CdtrSchmeId>"), std::string::npos);  // no creditor identifier: none written
    EXPECT_EQ(direct.BATCHES[0].BATCHsequence, "FRST");

    // Amounts a payment file cannot hold: nothing is written.
    for (const double bad : {-5.0, 1e15, std::numeric_limits<double>::infinity()}) {
        // Differs from the -0.001 of the hostile texts: that one rounds to 0.00 and is written,
        // while -5 stays negative and must stop the whole file.
        SepaPain001 wrong;
        wrong.BATCHES.push_back(batch001("A", "NL91INGB0417164300"));
        wrong.TRANSACTIONS.push_back(transfer(1, bad, "B", "NL02ABNA0123456789", "x"));
        wrong.fSEPAfile = dir / "wrong.xml";
        EXPECT_THROW(wrong.Write(), exportkernel::FormatFailure) << bad;
        EXPECT_FALSE(fs::exists(wrong.fSEPAfile));
    }
}

// The read-back object cannot be compared with the first file: the header there counts the
// transfer outside every block. A third object with the same three transfers in block order gives
// the text to compare with.
TEST_F(SepaPainWriterTest, WrittenFilesReadBackAndWriteAgainByteForByte) {
    SepaPain001 credit = richPain001();
    const std::string first = write(credit, "trip001.xml");
    // A loader for the test: the reader's records of the written file make a new object.
    SepaPain001 loaded;
    // The reader calls this for each transfer, together with its block. A changed block id starts
    // a new block, which works because a block's transfers stand together in the file. The size of
    // BATCHES after that is the one-based number the transfer needs.
    loaded.onTransfer = [&](const PAIN01batch& b, const PAIN01transactions& t) {
        if (loaded.BATCHES.empty() || loaded.BATCHES.back().BATCHid != b.BATCHid) loaded.BATCHES.push_back(b);
        PAIN01transactions copy = t;
        copy.BATCHnr = static_cast<std::int64_t>(loaded.BATCHES.size());
        loaded.TRANSACTIONS.push_back(copy);
    };
    // Read also stores its rows in the data database, so the reader's state and the database path
    // must be set before it runs.
    beginFile("50");
    CAMTMT940::fDATAdb = db;
    loaded.fSEPAfile = credit.fSEPAfile;
    loaded.Read();
    auto rows = tx();
    ASSERT_EQ(rows.size(), 3u);  // the transfer outside every block was not written
    // Block 1 is written first, so its transfer comes back as the first row although it was added
    // second.
    EXPECT_EQ(val(rows[0], "PartyNm"), "Energie & Water BV");
    EXPECT_EQ(val(rows[0], "RefsEndToEndId"), "E2E-0001");
    EXPECT_EQ(val(rows[1], "PartyNm"), "Stichting Woonstad");
    // The BIC was never given for this creditor; it was looked up during the write and read back
    // from the file.
    EXPECT_EQ(val(rows[1], "PartyBIC"), "RABONL2U");
    EXPECT_DOUBLE_EQ(std::stod(val(rows[1], "Amt")), 1250.5);
    EXPECT_EQ(val(rows[2], "Ustrd"), "Aanslag 2024-001");

    // Blocks in file order, transfers grouped: the reloaded object writes the same bytes.
    loaded.HEADid = credit.HEADid;
    // The callback passes only blocks and transfers, so the header fields are copied by hand. The
    // creation time is the one the first write stored.
    loaded.HEADcrtdateTime = credit.HEADcrtdateTime;
    loaded.HEADinitpartyNM = credit.HEADinitpartyNM;
    SepaPain001 expected = credit;
    expected.TRANSACTIONS.pop_back();  // the transfer of no block
    for (auto& t : expected.TRANSACTIONS) t.TRANScurrency = "EUR";
    const std::string again = write(loaded, "trip001-again.xml");
    SepaPain001 reordered;
    reordered.HEADid = credit.HEADid;
    reordered.HEADcrtdateTime = credit.HEADcrtdateTime;
    reordered.HEADinitpartyNM = credit.HEADinitpartyNM;
    reordered.BATCHES = credit.BATCHES;
    // Walks the transfers once per block number, which turns the order 2, 1, 2, 9 into 1, 2, 2 and
    // drops the one outside every block.
    for (std::int64_t nr : {1, 2})
        for (const auto& t : credit.TRANSACTIONS)
            if (t.BATCHnr == nr) reordered.TRANSACTIONS.push_back(t);
    EXPECT_EQ(again, write(reordered, "trip001-reordered.xml"));
}

TEST_F(SepaPainWriterTest, TargetsThatCannotBeWrittenThrow) {
    SepaPain001 credit = richPain001();
    // The parent folder does not exist, and the writer must not create it.
    credit.fSEPAfile = dir / "missing-folder" / "x.xml";
    EXPECT_THROW(credit.Write(), std::exception);
    EXPECT_FALSE(fs::exists(credit.fSEPAfile));
    SepaPain008 direct = richPain008();
    // This device can be opened, but writing to it fails for lack of space, so the error comes
    // from the write itself and not from the open.
    direct.fSEPAfile = "/dev/full";
    EXPECT_THROW(direct.Write(), std::exception);
    EXPECT_TRUE(fs::exists("/dev/full"));  // a failed write never removes what is not a plain file
    // Has neither a file name nor a payment block.
    SepaPain008 unnamed;
    EXPECT_THROW(unnamed.Write(), std::exception);
}

// A write that fails half-way (here: the file-size limit) leaves no cut-off payment file behind.
TEST_F(SepaPainWriterTest, AFailedWriteLeavesNoPartFile) {
    SepaPain001 credit = richPain001();
    credit.fSEPAfile = dir / "cut.xml";
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a file grows past its limit. Ignored, it lets
    // the write fail with an error that the writer can turn into an exception.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    // Copies the hard limit unchanged, because a process without privileges can raise its soft
    // limit again only up to the hard one.
    rlimit small = before;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(credit.Write(), std::exception);
    // The limit holds for the whole process, so it goes back before anything else writes a file,
    // such as a test log.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(fs::exists(credit.fSEPAfile));
    credit.Write();  // and with room it is written whole
    EXPECT_TRUE(fs::exists(credit.fSEPAfile));
}

// A transfer whose amount the reader could not read ("1.250,75") is left out of the written file,
// its counts and its sums, and reported by its block, its place and its reference; it is never
// written as 0.00. The file stays schema-valid.
TEST_F(SepaPainWriterTest, APaymentWhoseAmountWasNotReadIsLeftOutAndReported) {
    SepaPain001 loaded;
    // Rebuilds blocks and transfers in the same way as the round-trip test above.
    loaded.onTransfer = [&](const PAIN01batch& b, const PAIN01transactions& t) {
        if (loaded.BATCHES.empty() || loaded.BATCHES.back().BATCHid != b.BATCHid) loaded.BATCHES.push_back(b);
        PAIN01transactions copy = t;
        copy.BATCHnr = static_cast<std::int64_t>(loaded.BATCHES.size());
        loaded.TRANSACTIONS.push_back(copy);
    };
    beginFile("50");
    CAMTMT940::fDATAdb = db;
    loaded.fSEPAfile = fs::path(KV_FIXTURES) / "pain_writer" / "unread_amount001.xml";
    loaded.Read();
    // The reader still delivers the transfer with the unreadable amount; leaving it out is the
    // writer's task.
    ASSERT_EQ(loaded.TRANSACTIONS.size(), 5u);
    ErrorModule::ResetERROR();
    // The report is counted from here, so that rows left from the reading do not count as the
    // writer's.
    const std::size_t before = ErrorModule::sErrorData.size();
    const std::string text = write(loaded, "unread001.xml");
    const auto rows = ErrorModule::sErrorData.get();
    ASSERT_EQ(rows.size(), before + 1) << errorText();
    // The row names the output file, not the one that was read, and then the debtor's account, the
    // block's id, the place in the block and the end-to-end id.
    EXPECT_EQ(rows.back(),
              "Bedrag ontbreekt: bestand unread001.xml, rekening NL20INGB0001234567, afschrift BATCH-0301-A, post 1, "
              "referentie E2E-0301-001: het bedrag kon bij het inlezen niet worden gelezen; de transactie staat niet "
              "in de export.");
    EXPECT_EQ(text.find("E2E-0301-001"), std::string::npos);
    // Searches for a zero amount in any element, so that neither an amount nor a sum can hide the
    // left-out transfer as 0.00.
    EXPECT_EQ(text.find(">0.00<"), std::string::npos);
    // Four of the five transfers remain, and the sum below covers those four.
    EXPECT_NE(text.find("<NbOfTxs>4</NbOfTxs>"), std::string::npos);
    EXPECT_NE(text.find("<CtrlSum>612.50</CtrlSum>"), std::string::npos) << text;
    EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.001.001.03.xsd"), loaded.fSEPAfile), "");
}

// The creation time is written as it is only when the schema takes it as a date and time: the whole
// text, its decimals and its offset included. Anything else (a word after it, an offset cut short, a
// second decimal point) takes the creation instant, and a long time is never cut into a wrong one.
TEST_F(SepaPainWriterTest, ACreationTimeIsWrittenOnlyWhenTheSchemaTakesAllOfIt) {
    // Pairs the stored time with the expected text. The first five are kept whole, including one
    // with eighteen decimals; the others must give the fixture's clock time, 2024-03-05T09:07:03.
    // Among those, "+01:60" has the right shape but a minute value out of range.
    const std::pair<std::string, std::string> cases[] = {
        {"2024-05-01T10:00:00", "2024-05-01T10:00:00"},
        {"2024-05-01T10:00:00.250", "2024-05-01T10:00:00.250"},
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00+02:00"},
        {"2024-05-01T10:00:00.123456789012345678+01:00", "2024-05-01T10:00:00.123456789012345678+01:00"},
        {"2024-05-01T10:00:00 uur", "2024-03-05T09:07:03"},
        {"2024-05-01T10:00:00+1", "2024-03-05T09:07:03"},
        {"2024-05-01T10:00:00+01:60", "2024-03-05T09:07:03"},
        {"2024-05-01T10:00:00.", "2024-03-05T09:07:03"},
        {"2024-05-01T10:00:00.5.5", "2024-03-05T09:07:03"},
        {"2024-05-01T10:00:00Zulu", "2024-03-05T09:07:03"},
    };
    for (const auto& [stored, written] : cases) {
        // A new object for each case, so that no default stored by the previous write can pass for
        // this one's result.
        SepaPain001 credit;
        credit.HEADcrtdateTime = stored;
        credit.BATCHES.push_back(batch001("A", "NL91INGB0417164300"));
        credit.TRANSACTIONS.push_back(transfer(1, 10, "B", "NL02ABNA0123456789", "x"));
        const std::string text = write(credit, "created001.xml");
        // The closing tag is part of the search, so a time that was cut short or has text behind
        // it does not match.
        EXPECT_NE(text.find("<CreDtTm>" + written + "</CreDtTm>"), std::string::npos) << stored << "\n" << text;
        EXPECT_EQ(kvtest::schemaErrors(painSchema("pain.001.001.03.xsd"), credit.fSEPAfile), "") << stored;
    }
}
