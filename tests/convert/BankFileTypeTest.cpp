/*
 * Checks how the first bytes of a bank file lead to a two-character type code, with "00" for a
 * file that is not recognised. The table in typeCases feeds two tests: one hands the bytes
 * straight to sTypeOfBytes, the other writes them to disk and asks by index in the global
 * fBankFiles, which also brings out the error report that goes with "00". Further tests cover the
 * reason text for OFX 2, absent files, folders and a large file. The file list and the error log
 * are static, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "convert/BankFileType.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "store/StoreTestSupport.h"

using namespace storetest;

namespace {

// Five zeros and 122 blanks fill bytes 1 to 127, which puts the "2" on byte 128; the case with a
// "1" there gets "00".
std::string codaHeader() {
    std::string line = "00000" + std::string(122, ' ') + "2";  // byte 128 is "2"
    return line + "\r\n";
}

// ASCII text in UTF-16, little endian, after its byte-order mark.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        // Low byte first: 'A' becomes 41 00. A zero high byte is right for ASCII only, so callers
        // pass plain ASCII.
        out += c;
        out += '\0';
    }
    return out;
}

// CodesOfBytes ignores heading; only the test that goes through files compares it.
struct Case {
    const char* name;
    std::string bytes;
    const char* code;
    const char* heading = "BESTAND NIET HERKEND";  // of the report of a file not recognised
};

std::vector<Case> typeCases() {
    // Only the first 5000 bytes count. The marker xsd:camt.053 has 12 characters: after 4990 it
    // ends at byte 5002 and is missed, after 5000 - 12 = 4988 it ends exactly at 5000 and gives
    // "10".
    std::string pad4990(4990, 'x');
    // Nine bytes for four characters (byte-order mark, bracket, one of two bytes, one of three),
    // so byte and character offsets differ before the JSON key.
    std::string nonAscii = "\xEF\xBB\xBF[\xC3\xA9\xE2\x82\xAC";
    // The binary case needs its explicit length of 6: without it the string would stop at the
    // leading zero byte and repeat the empty case.
    return {
        {"compact CAMT.053", "<?xml version=\"1.0\"?><Document><BkToCstmrStmt><GrpHdr><MsgId>1</MsgId>", "10"},
        {"pretty CAMT.053 by namespace",
         "<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n"
         "  <BkToCstmrStmt>\n    <GrpHdr>",
         "10"},
        {"CAMT.052 namespace", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.02\">", "10"},
        {"CAMT.054 namespace", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.02\">", "10"},
        {"compact CAMT.052 report", "<Document><BkToCstmrAcctRpt><GrpHdr>", "10"},
        {"OFX SGML", "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n<OFX>", "11"},
        {"OFX 2 XML", "<?xml version=\"1.0\"?><?OFX OFXHEADER=\"200\" VERSION=\"220\"?><OFX>", "00",
         "OFX 2 (XML) wordt niet ingelezen, alleen OFX 1 (SGML): "},
        {"MT942", ":20:REF\r\n:25:NL01BANK0123456789\r\n:28C:1\r\n:34F:EURD0,\r\n", "21"},
        {"MT940", ":20:REF\r\n:25:NL01BANK0123456789\r\n:28C:1\r\n:60F:C240101EUR1,00\r\n", "20"},
        {":20: without :25:", ":20:REF\r\n:28C:1\r\n", "00"},
        {"CODA", codaHeader() + "10" + std::string(126, ' '), "30"},
        {"CODA start shorter than 128 bytes", "00000" + std::string(100, ' '), "00"},
        {"00000 with another byte 128", "00000" + std::string(122, ' ') + "1" + std::string(10, ' '), "00"},
        {"JSON export", "[{\"BankAccountId\":\"NL01\"}]", "40"},
        {"JSON with non-ASCII before the marker", nonAscii + "{\"BankAccountId\":\"NL01\"}", "40"},
        {"JSON with a space after the brace", "[{ \"BankAccountId\":\"NL01\"}]", "40"},
        {"JSON with the key after another and a space before the colon",
         "{\n  \"Owner\": {\n    \"Currency\": \"EUR\",\n    \"BankAccountId\" : 101\n  }\n}", "40"},
        {"JSON with the name as a value only", "{\"Name\": \"BankAccountId\"}", "00"},
        {"pain.001", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">", "50"},
        {"pain.008", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">", "51"},
        {"pain.001 in UTF-16 with its byte-order mark",
         utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                 "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">"),
         "50"},
        {"pain.008 in UTF-16 without a byte-order mark",
         utf16le("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">").substr(2), "00"},
        {"empty", "", "00"},
        {"binary", std::string("\x00\x01\x02\xff\xfe\x00", 6), "00"},
        {"marker shorter than itself", ":20", "00"},
        {"marker across byte 5000", pad4990 + "xsd:camt.053", "00"},
        {"marker after byte 5000", std::string(6000, 'y') + "xsd:camt.053", "00"},
        {"marker just inside", std::string(5000 - 12, 'y') + "xsd:camt.053", "10"},
    };
}

TEST(BankFileType, CodesOfBytes) {
    for (const auto& c : typeCases()) EXPECT_EQ(CAMTMT940::sTypeOfBytes(c.bytes), c.code) << c.name;
}

class FileType : public ::testing::Test {
protected:
    void SetUp() override {
        CAMTMT940::resetToInitial();
        ErrorModule::sErrorData.clear();
        ErrorModule::bIsError = false;
    }
    void TearDown() override {
        CAMTMT940::resetToInitial();
        ErrorModule::sErrorData.clear();
        ErrorModule::bIsError = false;
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto file = dir / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller gets its path. Writing the same name again replaces the
        // contents.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    TempDir dir;
};

TEST_F(FileType, FilesByIndexAndTheReportOfUnrecognisedOnes) {
    int n = 0;
    for (const auto& c : typeCases()) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so a report left by an earlier "00" file cannot decide the checks of
        // this one.
        ErrorModule::sErrorData.clear();
        ErrorModule::bIsError = false;
        CAMTMT940::fBankFiles.push_back(write("f" + std::to_string(n) + ".dat", c.bytes));
        EXPECT_EQ(CAMTMT940::sGetTypeBank(n), c.code);
        auto rows = ErrorModule::sErrorData.get();
        if (std::string(c.code) == "00") {
            EXPECT_TRUE(ErrorModule::bIsError.load());
            // ASSERT, because size() - 3 is unsigned and would wrap round with fewer rows. A
            // report ends with heading, file name and an empty row, hence the counting from the
            // back.
            ASSERT_GE(rows.size(), 3u);
            // rfind at position 0 compares the beginning only, since the OFX 2 heading runs on
            // with the file name.
            EXPECT_EQ(rows[rows.size() - 3].rfind(c.heading, 0), 0u) << rows[rows.size() - 3];
            EXPECT_EQ(rows[rows.size() - 2], "Bestandsnaam        : f" + std::to_string(n) + ".dat");
            EXPECT_EQ(rows.back(), "");
        } else {
            EXPECT_FALSE(ErrorModule::bIsError.load());
        }
        ++n;
    }
}

// OFX 2, the XML form of OFX, is not read: it is told as such, not as a file that is no bank file.
// Before, a valid OFX 2 file was "not recognised as a bank file".
TEST_F(FileType, AFormatThatIsNotReadSaysSo) {
    const std::string ofx2 = "OFX 2 (XML) wordt niet ingelezen, alleen OFX 1 (SGML): shown.ofx";
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"OFX 2", "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n<OFX>", ofx2},
        {"OFX 2 in single quotes", "<?xml version='1.0'?><?OFX OFXHEADER='200' VERSION='102'?><OFX>", ofx2},
        {"OFX 2 in UTF-16", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><?OFX OFXHEADER=\"200\"?><OFX>"), ofx2},
        {"OFX 1 is read", "OFXHEADER:100\r\nDATA:OFXSGML\r\n<OFX>", ""},
        {"another XML document", "<?xml version=\"1.0\"?><OFXNOT/>", ""},
        {"an OFX processing instruction of another header", "<?OFX OFXHEADER=\"100\"?>", ""},
        {"no bank file", "Boodschappen: melk, brood\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file on disk is f.dat while the text ends in shown.ofx: the name comes from the
        // second argument, not from the path.
        EXPECT_EQ(CAMTMT940::sNotReadReason(write("f.dat", c.bytes), "shown.ofx"), c.reason);
    }
    EXPECT_EQ(CAMTMT940::sNotReadReason(dir / "absent.ofx", "absent.ofx"), "");
    EXPECT_EQ(CAMTMT940::sNotReadReason(dir.path(), "folder"), "");
}

TEST_F(FileType, MissingUnreadableAndFolder) {
    CAMTMT940::fBankFiles = {dir / "absent.sta", dir.path()};
    EXPECT_EQ(CAMTMT940::sGetTypeBank(0), "00");
    auto rows = ErrorModule::sErrorData.get();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], "BESTAND NIET HERKEND");

    EXPECT_EQ(CAMTMT940::sGetTypeBank(1), "00");
    // The log is not cleared in between, so the rows are fetched again and counted from the end to
    // reach the report of the folder.
    rows = ErrorModule::sErrorData.get();
    EXPECT_EQ(rows[rows.size() - 3], "BESTANDSFOUT");

    // An index outside the list answers "00" instead of reading out of bounds.
    EXPECT_EQ(CAMTMT940::sGetTypeBank(7), "00");
    EXPECT_EQ(CAMTMT940::sGetTypeBank(-1), "00");
}

TEST_F(FileType, LargeFileIsTypedFromItsStart) {
    // Both tags sit in the first 19 bytes; the three million filler bytes after them must not
    // alter the answer.
    std::string big = ":20:REF\r\n:25:NL01\r\n" + std::string(3'000'000, 'z');
    auto file = write("big.sta", big);
    EXPECT_EQ(CAMTMT940::sGetTypeBankOfFile(file), "20");
}

}  // namespace
