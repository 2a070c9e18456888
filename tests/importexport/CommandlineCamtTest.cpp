// Command-line conversion to CAMT.053 with the program's own reader and writer: the stored export
// profile shapes the file, as it does after a start-up.

#include <sstream>

#include "XmlSchema.h"
#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"

using namespace drivertest;

namespace {

using kvtest::validates;

class CommandlineCamtTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fs::create_directories(root / "work");
        fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
    }
    int convert(const fs::path& out) {
        err.str("");
        CAMTMT940class converter;
        return CommandlineExecute((root / "work" / "in.sta").string() + " -e CAMT53 -o " + out.string(), err,
                                  converter);
    }
    std::ostringstream err;
};

TEST_F(CommandlineCamtTest, TheStoredProfileShapesTheFile) {
    const fs::path xsd = fs::path(KV_SOURCE_DIR) / "tests" / "schemas" / "camt.053.001.02.xsd";
    // As the menu stores it after choosing Rabobank (MICAMT053B03).
    DECLenFUNCT::SetALGEMEEN("CAMT053EXPORT", "3");
    const fs::path out = root / "work" / "rabo.xml";
    ASSERT_EQ(convert(out), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 3);
    const std::string text = readText(out);
    EXPECT_NE(text.find("<MsgId>CAMT053PRO000000000001</MsgId>"), std::string::npos);
    EXPECT_NE(text.find(":CI000DI</AcctSvcrRef>"), std::string::npos);
    EXPECT_TRUE(validates(xsd, out));

    // A stored value the menu never writes gives ING, as the start-up does; not the generic 99.
    DECLenFUNCT::iBankSELECTED = 99;
    DECLenFUNCT::SetALGEMEEN("CAMT053EXPORT", "99");
    const fs::path ing = root / "work" / "ing.xml";
    ASSERT_EQ(convert(ing), 0) << err.str();
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 1);
    EXPECT_NE(readText(ing).find("<BIC>INGBNL2A</BIC>"), std::string::npos);
    EXPECT_TRUE(validates(xsd, ing));
}

TEST_F(CommandlineCamtTest, AFailedWriteGivesAMessageAndNoFile) {
    const fs::path out = root / "work" / "no folder" / "out.xml";
    EXPECT_NE(convert(out), 0);
    // Which file and why, in words (before: the report window's "WRITE, BANKTYPE : 10" and codes).
    EXPECT_NE(err.str().find("Het bestand " + out.string() + " kon niet worden geschreven: het bestand of de map "
                             "bestaat niet (No such file or directory)."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("BANKTYPE"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
