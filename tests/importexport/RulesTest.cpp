// Pure rules of the driver: folder scan, export target names, progress display, placement,
// the error report text and the mail link.

#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "importexport/ImportExport.h"
#include "importexport/MaitoLink.h"

using namespace drivertest;

namespace {

class FolderScanTest : public DriverTest {};

std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.filename().string());
    return out;
}

TEST_F(FolderScanTest, CollectsStatementFilesOfTheFolderAndItsSubfolders) {
    const fs::path top = root / "scan";
    writeText(top / "a.XML", "x");
    writeText(top / "sub" / "c.940", "x");
    writeText(top / "b.Sta", "x");
    writeText(top / "notes.doc", "x");
    writeText(top / "readme", "x");
    std::vector<fs::path> files;
    importexport::ListAllFiles(top, files);
    auto got = names(files);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a.XML", "b.Sta", "c.940"}));

    // The list is appended to, never emptied; an absent folder or a file adds nothing.
    importexport::ListAllFiles(root / "missing", files);
    importexport::ListAllFiles(top / "b.Sta", files);
    importexport::ListAllFiles({}, files);
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(FolderScanTest, ScansDepthFirst) {
    const fs::path top = root / "deep";
    writeText(top / "sub" / "inner.sta", "x");
    std::vector<fs::path> files = {root / "earlier.sta"};
    importexport::ListAllFiles(top, files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], top / "sub" / "inner.sta");
}

TEST_F(FolderScanTest, FileNameRulesForTheTenExtensions) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.xml", true},   {"A.TXT", true},           {"b.940", true},    {"c.swi", true},
        {"d.STA", true},   {"e.pcc", true},           {"f.cod", true},    {"g.CODA", true},
        {"h.mt940", true}, {"i.ofx", true},           {"ofx", true},  // no dot: the whole name is the extension
        {"x.ta", false},   {"x.co", false},           {"report.", false}, {"export.json", false},
        {"readme", false}, {"archive.sta.zip", false}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(importexport::isBankFileName(name), expected) << name;
}

TEST_F(FolderScanTest, LinksAreFollowedButALoopEndsAndBrokenLinksAreSkipped) {
    const fs::path top = root / "links";
    writeText(top / "own.sta", "x");
    writeText(root / "elsewhere" / "far.sta", "x");
    writeText(root / "elsewhere" / "more" / "deeper.swi", "x");
    fs::create_directories(top / "sub");
    fs::create_directory_symlink(top, top / "sub" / "back-to-top");   // loop
    fs::create_directory_symlink(top / "sub", top / "sub" / "self");  // loop onto itself
    fs::create_symlink(root / "elsewhere" / "far.sta", top / "link-to-far.sta");
    fs::create_directory_symlink(root / "elsewhere" / "more", top / "more-link");
    fs::create_symlink(root / "nothing-here.sta", top / "broken.sta");

    std::vector<fs::path> files;
    importexport::ListAllFiles(top, files);
    auto got = names(files);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"deeper.swi", "far.sta", "own.sta"}));
    // A link to a file stands for the file it points to.
    bool farResolved = false;
    for (const auto& f : files)
        if (f.filename() == "far.sta") farResolved = f == fs::canonical(root / "elsewhere" / "far.sta");
    EXPECT_TRUE(farResolved);
}

TEST_F(FolderScanTest, AFolderWithThousandsOfFilesIsScannedCompletely) {
    const fs::path top = root / "many";
    fs::create_directories(top);
    for (int i = 0; i < 3000; ++i) std::ofstream(top / ("f" + std::to_string(i) + (i % 2 ? ".sta" : ".pdf")));
    std::vector<fs::path> files;
    importexport::ListAllFiles(top, files);
    EXPECT_EQ(files.size(), 1500u);
}

TEST(ExportTarget, SuggestedNamesAndFileTypes) {
    using importexport::exportFormatFor;
    struct Case {
        std::string code, ext, caps;
        std::string typeName, typeCode, extensions, suggested;
    };
    const std::vector<Case> cases = {
        {"95", "", "", "XLSX/Excel", "XLSX", "xlsx", "xlsx"},
        {"96", "", "", "HTM/Webpage", "HTM", "htm", "HTM"},
        {"10", "", "", "XML/CAMT053", "XML", "xml", "xml"},
        {"11", "", "", "OFX/Open Financial Exchange", "OFX", "ofx", "OFX"},
        {"30", "", "", "TEXT/CODA", "COD", "cod", "COD"},
        {"20", "sta", "true", "TEXT/MT940", "STA", "STA", "STA"},
        {"20", "sta", "false", "TEXT/MT940", "STA", "sta", "sta"},
        {"20", "sta", "", "TEXT/MT940", "STA", "sta", "sta"},
        {"20", "swi", "true", "TEXT/MT940", "SWI", "SWI", "SWI"},
        {"20", "txt", "TRUE", "TEXT/MT940", "TXT", "TXT", "TXT"},
        {"20", "doc", "true", "bankbestand/excel", "ADF", "", ""},
        {"20", "", "true", "bankbestand/excel", "ADF", "", ""},
    };
    for (const auto& c : cases) {
        const auto f = exportFormatFor(c.code, c.ext, c.caps);
        EXPECT_EQ(f.typeName, c.typeName) << c.code << c.ext << c.caps;
        EXPECT_EQ(f.typeCode, c.typeCode) << c.code << c.ext << c.caps;
        EXPECT_EQ(f.extensions, c.extensions) << c.code << c.ext << c.caps;
        EXPECT_EQ(f.ext, c.suggested) << c.code << c.ext << c.caps;
    }
}

TEST(ProgressDisplay, StagesPerGroupAndNoDivisionByZero) {
    using importexport::ADFtimerView;
    using importexport::TickInput;
    struct Case {
        TickInput in;
        bool drawStage;
        int text;
        std::string counter;
        double percent;
        bool finish;
    };
    // An import shows the bytes of its file read against the file's size, whatever the reader
    // counts in entries or lines (current, total): kB below 10 MB, MB with one decimal above, in the
    // interface language's number form (Dutch here).
    const std::vector<Case> cases = {
        {{"READ", "10", "START", false, 5, 9, 1, 3, 700, 4000}, true, 300, "0 / 4 kB", 0, false},
        {{"READ", "10", "TRAN", false, 2, 8, 1, 3, 1000, 4000}, true, 301, "1 / 4 kB", 25, false},
        {{"READ", "20", "TRAN", false, 3, 12, 2, 3, 30'000'000, 120'000'000}, true, 303, "30,0 / 120,0 MB", 25,
         false},
        // A JSON export holds transactions, a payment file payments: each says what it reads.
        {{"READ", "40", "TRAN", false, 0, 0, 1, 1, 1'234'000, 9'872'000}, true, 2305, "1.234 / 9.872 kB",
         1234.0 / 9872.0 * 100, false},
        // The size not known yet: the stage text alone, no "0 / 0".
        {{"READ", "40", "START", false, 0, 0, 1, 1}, true, 300, "", 0, false},
        {{"READ", "50", "TRAN", false, 0, 0, 1, 1, 1000, 4000}, true, 2306, "1 / 4 kB", 25, false},
        {{"READ", "51", "TRAN", false, 0, 0, 1, 1, 1000, 4000}, true, 2306, "1 / 4 kB", 25, false},
        {{"READ", "30", "TRAN", false, 0, 0, 1, 1, 1000, 4000}, true, 303, "1 / 4 kB", 25, false},
        // Finished: the whole file, whatever was published last.
        {{"READ", "20", "TRAN", true, 3, 12, 1, 1, 1000, 2500}, true, 302, "3 / 3 kB", 100, true},
        {{"READ", "30", "FINISH", true, 1, 7, 1, 1, 7'000'000, 7'000'000}, true, 302, "7.000 / 7.000 kB", 100, true},
        // A pipe has no size: the bytes read stand for it; a place never shows beyond the size.
        {{"READ", "10", "TRAN", false, 6, 0, 1, 1, 5000, 0}, true, 301, "5 / 5 kB", 0, false},
        {{"READ", "10", "TRAN", false, 6, 0, 1, 1, 9000, 4000}, true, 301, "4 / 4 kB", 100, false},
        {{"READ", "20", "HEAD", false, 0, 0, 1, 1}, false, 0, "", 0, false},  // word of the other direction
        {{"READ", "00", "START", false, 0, 0, 1, 1}, false, 0, "", 0, false},
        {{"READ", "", "", false, 0, 0, 1, 1}, false, 0, "", 0, false},
        // The rows not counted yet: the stage text alone.
        {{"WRITE", "95", "HEAD", false, 0, 0, 1, 1}, true, 304, "", 0, false},
        {{"WRITE", "95", "SQL", false, 0, 0, 1, 1}, true, 305, "", 0, false},
        {{"WRITE", "96", "TRAN", false, 1, 3, 1, 1}, true, 306, "1 / 3", 100.0 / 3, false},
        {{"WRITE", "10", "TRAN", false, 0, 0, 1, 1}, true, 306, "0 / 0", 0, false},  // export of no rows
        {{"WRITE", "96", "TRAN", false, 12345, 67890, 1, 1}, true, 306, "12.345 / 67.890", 12345.0 / 67890 * 100,
         false},
        {{"WRITE", "10", "START", false, 0, 0, 1, 1}, false, 0, "", 0, false},       // left from an import
        {{"WRITE", "21", "TRAN", false, 1, 2, 1, 1}, false, 0, "", 0, false},
        {{"WRITE", "20", "TRAN", true, 1, 2, 1, 1}, true, 302, "2 / 2", 100, true},
    };
    for (const auto& c : cases) {
        const auto v = ADFtimerView(c.in);
        const std::string label = c.in.actie + "/" + c.in.type + "/" + c.in.status;
        EXPECT_EQ(v.drawStage, c.drawStage) << label;
        EXPECT_EQ(static_cast<int>(v.stageText), c.text) << label;
        EXPECT_EQ(v.counterLabel, c.counter) << label;
        EXPECT_DOUBLE_EQ(v.percent, c.percent) << label;
        EXPECT_EQ(v.writeFinish, c.finish) << label;
        // An export counts its files too (one for most kinds, one per account for CODA).
        EXPECT_EQ(v.drawFile, c.in.actie == "READ" || (c.in.actie == "WRITE" && c.in.type != "21")) << label;
    }
}

// The counters in the number form of the interface language (the texts themselves are not loaded
// here, so the unit is the Dutch fallback's).
TEST(ProgressDisplay, CountersInTheNumberFormOfTheLanguage) {
    struct Case {
        const char* language;
        std::string large, small, rows;
    };
    const std::vector<Case> cases = {
        {"NL", "12,3 / 1.045,7 MB", "1.234 / 9.872 kB", "12.345 / 67.890"},
        {"EN", "12.3 / 1,045.7 MB", "1,234 / 9,872 kB", "12,345 / 67,890"},
        {"DE", "12,3 / 1.045,7 MB", "1.234 / 9.872 kB", "12.345 / 67.890"},
        {"FR", "12,3 / 1\u00a0045,7 MB", "1\u00a0234 / 9\u00a0872 kB", "12\u00a0345 / 67\u00a0890"},
    };
    for (const Case& c : cases) {
        DECLenFUNCT::sTaal = c.language;
        EXPECT_EQ(importexport::bytesCounterText(12'345'678, 1'045'678'901), c.large) << c.language;
        EXPECT_EQ(importexport::bytesCounterText(1'234'000, 9'872'000), c.small) << c.language;
        EXPECT_EQ(importexport::counterText(12345, 67890), c.rows) << c.language;
    }
    DECLenFUNCT::sTaal.clear();
}

TEST(ProgressDisplay, FileCounter) {
    importexport::TickInput in{"READ", "20", "START", false, 0, 0, 2, 3};
    auto v = importexport::ADFtimerView(in);
    EXPECT_EQ(v.fileLabel, "2 / 3");
    EXPECT_NEAR(v.filePercent, 66.667, 0.001);
    in.fileCount = 0;
    in.fileCurrent = 0;
    v = importexport::ADFtimerView(in);
    EXPECT_EQ(v.fileLabel, "");  // no batch known yet: no "0 / 0"
    EXPECT_EQ(v.filePercent, 0.0);
    // A CODA export writes one file per account.
    v = importexport::ADFtimerView({"WRITE", "30", "TRAN", false, 5, 9, 2, 4});
    EXPECT_TRUE(v.drawFile);
    EXPECT_EQ(v.fileLabel, "2 / 4");
    EXPECT_EQ(v.filePercent, 50.0);
}

TEST(Placement, ProgressWindowCentresOnTheMainWindow) {
    auto pos = importexport::progressWindowPosition({100, 80, 745, 532}, 472, 220);
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(pos->first, 236);
    EXPECT_EQ(pos->second, 236);
    EXPECT_FALSE(importexport::progressWindowPosition({0, 80, 745, 532}, 472, 220).has_value());
    EXPECT_FALSE(importexport::progressWindowPosition({100, 80, 745, 0}, 472, 220).has_value());
}

TEST(Placement, ErrorWindowsCentreAndTheReportWindowStaysOnScreen) {
    // Main window 600 high at the top: the 558-high report fits; a 300-high main window does not.
    EXPECT_EQ(importexport::errorWindowPosition({10, 0, 900, 600}, 680, 558, true), std::make_pair(120, 21));
    EXPECT_EQ(importexport::errorWindowPosition({10, 5, 600, 300}, 680, 558, true), std::make_pair(0, 0));
    // Truncated toward zero, and the import error window is not corrected.
    EXPECT_EQ(importexport::errorWindowPosition({10, 5, 600, 300}, 680, 558, false), std::make_pair(-30, -124));
    EXPECT_EQ(importexport::errorWindowPosition({0, 0, 473, 299}, 472, 298, false), std::make_pair(0, 0));
}

TEST(ErrorReportText, OneLinePerRowEndingWithALineEnd) {
    EXPECT_EQ(importexport::errorReportText({"one", "two", "three"}), "one\ntwo\nthree\n");
    EXPECT_EQ(importexport::errorReportText({}), "");
    EXPECT_EQ(importexport::errorReportText({"a\r\nb", "c\rd"}), "a\nb\nc\nd\n");
}

TEST(MailLink, EncodesSubjectAndBodyAndCleansEveryPart) {
    MaitoLink empty;
    EXPECT_EQ(empty.Create(), "mailto:?SUBJECT=&BODY=");

    MaitoLink link;
    link.email = "support@korvalis.example.org";
    link.subject = "Error: Korvalis Pro";
    link.body = "100% / 50%\r\nline\ttwo caf\xC3\xA9 @home";
    EXPECT_EQ(link.Create(),
              "mailto:support@korvalis.example.org?SUBJECT=Error%3A%20Korvalis%20Pro"
              "&BODY=100%25%20%2F%2050%25%0D%0Aline\ttwo%20caf%20%40home");
}

TEST(MailLink, TheSixteenReplacementsAndWhatPassesUnchanged) {
    EXPECT_EQ(MaitoLink::sHTMLproof("%;/?:@=& \r\"#|\\~\n"), "%25%3B%2F%3F%3A%40%3D%26%20%0D%22%23%7C%5C%7E%0A");
    EXPECT_EQ(MaitoLink::sHTMLproof("+,'!$*()<>[]{}\t\x7f"), "+,'!$*()<>[]{}\t\x7f");
    EXPECT_EQ(MaitoLink::sHTMLproof("%41"), "%2541");
}

TEST(MailLink, AnAddressCannotAddParametersToTheLink) {
    MaitoLink link;
    link.email = "help@x.example?cc=evil@y.example&bcc=z";
    link.subject = "s";
    link.body = "b";
    EXPECT_EQ(link.Create(), "mailto:help@x.example%3Fcc%3Devil@y.example%26bcc%3Dz?SUBJECT=s&BODY=b");
}

TEST(DialogFolders, StartFolderAndRememberedFolder) {
    using importexport::dialogStartFolder;
    using importexport::rememberedFolderOf;
    EXPECT_EQ(dialogStartFolder("", "/docs", "/desk"), fs::path("/docs"));
    EXPECT_EQ(dialogStartFolder("  ", "/docs", "/desk"), fs::path("/docs"));
    EXPECT_EQ(dialogStartFolder("/x/y", "/docs", "/desk"), fs::path("/x/y"));
    EXPECT_EQ(dialogStartFolder("not a path", "/docs", "/desk"), fs::path("/desk"));
    EXPECT_EQ(rememberedFolderOf("/a/b/c.sta"), fs::path("/a/b"));
    EXPECT_EQ(rememberedFolderOf("/x/y"), fs::path("/x"));
    EXPECT_EQ(rememberedFolderOf("/x/y/"), fs::path("/x"));
    EXPECT_EQ(rememberedFolderOf("/"), fs::path());
}

}  // namespace
