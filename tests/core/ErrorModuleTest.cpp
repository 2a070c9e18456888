/*
 * Checks the rows of the error report and the system version text that its third row repeats. The
 * fixture sets a known program name and version, then puts the shared state back so that one test
 * does not colour the next. The report tests call ResetERROR to build the header, may add rows,
 * and read the result through sErrorData. The parse tests use no fixture: they feed fixed texts to
 * AXOSVersion::parse and then hold the running system's answers against the same parse.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <string>

#include "core/AXOSVersion.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Platform.h"

namespace {

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::sProgname = "Korvalis";
        DECLenFUNCT::sProgvers = "1.7";
    }
    void TearDown() override {
        // The probe goes first, because ResetERROR asks for the appearance while it builds the
        // header; otherwise the rebuilt rows would still say "Darkmode aan" after the test that
        // sets a probe.
        Platform::setDarkAppearanceProbe({});
        ErrorModule::ResetERROR();
        DECLenFUNCT::resetToInitial();
    }
};

}  // namespace

TEST_F(ErrorReport, StartsWithTheSixHeaderRows) {
    // A raised flag and a stray row give the reset something to clear.
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow("left over from the previous run");
    ErrorModule::ResetERROR();
    // The second reset shows that the header is replaced and not appended: two calls leave 6 rows,
    // not 12.
    ErrorModule::ResetERROR();
    const auto rows = ErrorModule::sErrorData.get();
    // Fatal on purpose, since the lines below index up to rows[5].
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_FALSE(ErrorModule::bIsError);
    const std::string indent(32, ' ');
    EXPECT_EQ(rows[0], indent + "--- FOUTMELDING(EN) / ERROR(S) ---");
    EXPECT_EQ(rows[1], indent + "Korvalis 1.7");
    EXPECT_EQ(rows[2], indent + AXOSVersion::VersionString());
    EXPECT_EQ(rows[3], indent + "Darkmode uit");
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5], std::string(78, '-'));
    EXPECT_EQ(ErrorModule::sERRORLanguage, "EN");
}

// The system row against the facts of this machine, read here independently: on Debian the
// os-release name, the point release of /etc/debian_version and the kernel release of uname.
TEST_F(ErrorReport, TheSystemRowNamesThisMachinesSystemAndVersion) {
    std::ifstream debian("/etc/debian_version");
    std::string release;
    std::getline(debian, release);
    // An empty or unreadable file gives an empty string, which has no dot, so the first test ends
    // the condition before release[0] is looked at. "12.11" goes on, while a text such as
    // "trixie/sid" skips the test. The cast keeps isdigit away from negative char values.
    if (release.find('.') == std::string::npos || !std::isdigit(static_cast<unsigned char>(release[0])))
        GTEST_SKIP() << "not a Debian point release: " << release;
    std::ifstream osRelease("/etc/os-release");
    std::string name;
    // Matching at position 0 keeps out keys that merely end in NAME=, such as PRETTY_NAME=;
    // substr(5) then drops the five characters of the key.
    for (std::string line; std::getline(osRelease, line);)
        if (line.rfind("NAME=", 0) == 0) name = line.substr(5);
    // The value may be quoted, and the size check keeps size() - 2 from wrapping below zero.
    if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
    struct utsname uts {};
    ASSERT_EQ(::uname(&uts), 0);
    ErrorModule::ResetERROR();
    const auto rows = ErrorModule::sErrorData.get();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2], std::string(32, ' ') + name + " " + release + " (" + uts.release + ")");
}

TEST_F(ErrorReport, TheAppearanceRowFollowsThePalette) {
    // Set before the reset, because the row is written then and not when the rows are read.
    Platform::setDarkAppearanceProbe([] { return true; });
    ErrorModule::ResetERROR();
    EXPECT_EQ(ErrorModule::sErrorData.get()[3], std::string(32, ' ') + "Darkmode aan");
}

TEST_F(ErrorReport, RowsLoseTheirLineBreaksAndAreNeverDropped) {
    ErrorModule::ResetERROR();
    ErrorModule::AddERRORrow("one\r\ntwo");
    ErrorModule::AddERRORrow("");
    ErrorModule::AddERRORrow("\n\r\n");
    ErrorModule::AddERRORrow("a\nb\rc");
    const auto rows = ErrorModule::sErrorData.get();
    // Six header rows and four added ones; the text of only line breaks still counts as a row,
    // though nothing is left in it.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[6], "onetwo");
    EXPECT_EQ(rows[7], "");
    EXPECT_EQ(rows[8], "");
    EXPECT_EQ(rows[9], "abc");
    // Adding rows does not raise the flag; the caller does that.
    EXPECT_FALSE(ErrorModule::bIsError);
}

TEST(AXOSVersionParse, ReadsMajorMinorAndBuild) {
    struct Case {
        std::string text;
        std::int64_t major, minor;
        std::string build;
    };
    // A third version number and a suffix such as "(a)" are passed over, so "13.3.1 (a)" gives 13
    // and 3. Without a dot nothing is kept, not even the build: "Version 13 (Build 1)" gives "0".
    const std::vector<Case> cases = {
        {"Version 13.4.1 (Build 22F82)", 13, 4, "22F82"},
        {"Version 13.3.1 (a) (Build 22E772610a)", 13, 3, "22E772610a"},
        {"Version 14.0 (Build 23A344)", 14, 0, "23A344"},
        {"Version 12.11 (Build 6.1.0-18-amd64)", 12, 11, "6.1.0-18-amd64"},
        {"Version 13.4 (Build)", 13, 4, "0"},
        // Texts the parse cannot take apart give zeros, never a failure.
        {"Version 13", 0, 0, "0"},
        {"Version 13 (Build 1)", 0, 0, "0"},
        {"", 0, 0, "0"},
    };
    for (const auto& c : cases) {
        const auto parsed = AXOSVersion::parse(c.text);
        EXPECT_EQ(parsed.major, c.major) << c.text;
        EXPECT_EQ(parsed.minor, c.minor) << c.text;
        EXPECT_EQ(parsed.build, c.build) << c.text;
    }
}

TEST(AXOSVersionParse, TheRunningSystemGivesAVersionTextOfTheSameShape) {
    const std::string text = AXOSVersion::systemVersionText();
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Version ", 0), 0u) << text;
    const auto parsed = AXOSVersion::parse(text);
    EXPECT_EQ(parsed.major, AXOSVersion::MajorVersion());
    EXPECT_EQ(parsed.minor, AXOSVersion::MinorVersion());
    EXPECT_EQ(parsed.build, AXOSVersion::BuildVersion());
    EXPECT_EQ(AXOSVersion::VersionString(), AXOSVersion::systemName() + " " + std::to_string(parsed.major) + "." +
                                                std::to_string(parsed.minor) + " (" + parsed.build + ")");
}
