// Command-line conversion to MT940 and OFX: MT940 in the stored bank profile, OFX as one document;
// both end with exit code 0.

#include <sstream>

#include "ReadOnlyPlace.h"
#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"
#include "core/Settings.h"

using namespace drivertest;

namespace {

class CommandlineStatementExportTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fs::create_directories(root / "work");
        fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
    }
    int convert(const std::string& kind, const fs::path& out) {
        err.str("");
        CAMTMT940class converter;
        return CommandlineExecute((root / "work" / "in.sta").string() + " -e " + kind + " -o " + out.string(), err,
                                  converter);
    }
    std::ostringstream err;
};

TEST_F(CommandlineStatementExportTest, Mt940FollowsTheStoredProfile) {
    DECLenFUNCT::SetALGEMEEN("CAMT053EXPORT", "3");
    const fs::path rabo = root / "work" / "rabo.sta";
    ASSERT_EQ(convert("MT940", rabo), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string text = readText(rabo);
    EXPECT_EQ(text.rfind(":940:\r\n:20:940S", 0), 0u) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\x1A');

    DECLenFUNCT::iBankSELECTED = 99;
    DECLenFUNCT::SetALGEMEEN("CAMT053EXPORT", "1");
    const fs::path ing = root / "work" / "ing.sta";
    ASSERT_EQ(convert("MT940", ing), 0) << err.str();
    EXPECT_EQ(readText(ing).rfind("{1:F01INGBNL2ABXXX0000000000}\r\n", 0), 0u);
}

// A settings file that may only be read: the MT940 conversion numbers its statements from the stored
// number as always and writes its file, and one warning line says which settings file could not be
// written and that the next statement number was not kept (exit 1). The settings file is unchanged.
TEST_F(CommandlineStatementExportTest, ASettingsFileThatMayOnlyBeReadIsToldAndTheFileIsWritten) {
    DECLenFUNCT::SetALGEMEEN("CAMT053EXPORT", "2");
    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "7");
    DECLenFUNCT::closeSettingsConnection();
    const kvtest::ReadOnlyPlace readOnly(DECLenFUNCT::DBfolderALG);
    if (!readOnly.ok()) GTEST_SKIP() << "no file here can be made read-only for this user";
    const std::string before = readText(DECLenFUNCT::DBfolderALG);

    const fs::path out = root / "work" / "numbered.sta";
    EXPECT_EQ(convert("MT940", out), 1) << err.str();
    EXPECT_NE(readText(out).find(":28:00007/1\r\n"), std::string::npos);
    EXPECT_EQ(err.str(), "korvalis: waarschuwing: Het instellingenbestand " + DECLenFUNCT::DBfolderALG.string() +
                             " kan niet worden beschreven (het bestand of zijn map mag alleen worden gelezen): wat "
                             "deze omzetting in de instellingen zou wijzigen (zoals het volgende afschriftnummer), is "
                             "niet bewaard.\n");
    DECLenFUNCT::closeSettingsConnection();
    EXPECT_EQ(readText(DECLenFUNCT::DBfolderALG), before);
}

TEST_F(CommandlineStatementExportTest, OfxWritesOneDocument) {
    const fs::path out = root / "work" / "out.ofx";
    ASSERT_EQ(convert("OFX", out), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string text = readText(out);
    EXPECT_EQ(text.rfind("OFXHEADER:100\r\n", 0), 0u);
    EXPECT_NE(text.find("<STMTTRN>"), std::string::npos);
    EXPECT_NE(text.find("</OFX>\r\n"), std::string::npos);
}

}  // namespace
