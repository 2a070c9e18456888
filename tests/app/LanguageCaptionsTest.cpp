// The language texts and the captions they put on the main window's menu (from the menu table) and
// controls, against a stand-in window.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>

#include "app/MainMenuBar.h"
#include "core/CoreTestSupport.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"

using coretest::TempDir;

namespace {

// Stands in for the main window: records the captions and the menu bar's visibility, and fails
// like the real one for a name it does not hold.
struct FakeMainWindow {
    std::map<std::string, std::string> captions;  // "FileMenu/MIhulpTools/MItoolsMergeFiles" -> caption
    // Keeps the order of the calls, which the sorted `captions` map cannot show and where a
    // repeated name overwrites its earlier entry.
    std::vector<std::string> events;
    bool menuBarVisible = true;
    // Left empty, it matches no real name, so every caption is accepted.
    std::string missing;  // a name that "does not exist"

    // The callbacks hold `this`, so the window must stay at its address and outlive the installed
    // target.
    DECLenFUNCT::LanguageCaptionTarget target() {
        DECLenFUNCT::LanguageCaptionTarget t;
        // The paths come from the program's own menu table, so the tests check that table and not
        // a copy of it.
        t.menuCaptions = MainMenu::languageCaptions();
        t.setMenuBarVisible = [this](bool visible) {
            menuBarVisible = visible;
            events.push_back(visible ? "show" : "hide");
        };
        t.setMenuCaption = [this](const std::vector<std::string>& path, const std::string& caption) {
            // Only the last part of the path is compared, so a path must not be empty. The throw
            // comes before the recording: a refused item leaves neither a caption nor an event.
            if (path.back() == missing) throw std::runtime_error("menu item not found: " + missing);
            captions[join(path, "/")] = caption;
            events.push_back("menu");
        };
        t.setControlCaption = [this](const std::string& control, const std::string& caption) {
            if (control == missing) throw std::runtime_error("control not found: " + missing);
            captions[control] = caption;
            events.push_back("control");
        };
        return t;
    }
};

// Texts, language code, resources folder and caption target are all global to the process, so each
// test sets them up afresh and puts them back afterwards.
class LanguageTexts : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        Platform::setResourcesFolder(dir.path());
        DECLenFUNCT::setLanguageCaptionTarget(window.target());
    }
    void TearDown() override {
        // Must come before the fixture's members are destroyed, because the installed callbacks
        // point into `window`.
        DECLenFUNCT::setLanguageCaptionTarget({});
        Platform::setResourcesFolder({});
        DECLenFUNCT::resetToInitial();
    }
    // Each row is a complete bracketed value list in the order ID, NL, EN, DE, FR. It goes into
    // the SQL as it stands, so it brings its own quotes.
    void writeLanguageDb(const std::vector<std::string>& rows) {
        std::vector<std::string> sql = {"CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT, FR TEXT)"};
        for (const auto& row : rows) sql.push_back("INSERT INTO language VALUES " + row);
        coretest::makeDb(dir / "Language.db", sql);
    }
    TempDir dir;
    FakeMainWindow window;
};

}  // namespace

TEST_F(LanguageTexts, LoadsTheTextsOfEachLanguageByNumber) {
    writeLanguageDb({"(1, 'Bestand', 'File', 'Datei', 'Fichier')",
                     "(2, 'Instellingen', 'Settings', 'Einstellungen', 'Paramètres')",
                     "(500, 'laatste', 'last', 'letzte', 'dernier')"});
    // The lower-case "en" comes last on purpose: the checks after the loop read the state it
    // leaves behind, such as text 500 being "last".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NL", "Bestand"}, {"EN", "File"}, {"DE", "Datei"}, {"FR", "Fichier"}, {"en", "File"}};
    for (const auto& [code, first] : cases) {
        DECLenFUNCT::sTaal = code;
        EXPECT_TRUE(DECLenFUNCT::Taalkeuze()) << code;
        EXPECT_EQ(DECLenFUNCT::sTeksten[1], first) << code;
        EXPECT_EQ(window.captions["FileMenu"], first) << code;
        EXPECT_EQ(DECLenFUNCT::sTeksten.size(), static_cast<std::size_t>(DECLenFUNCT::kTextCount));
    }
    EXPECT_EQ(DECLenFUNCT::sTeksten[500], "last");
    EXPECT_EQ(window.captions["MIinstellingen"], "Settings");
    EXPECT_EQ(DECLenFUNCT::sTaal, "EN");  // "en" is taken as EN
    // A number the database lacks stays empty, also after several switches.
    EXPECT_EQ(DECLenFUNCT::sTeksten[3], "");
    EXPECT_EQ(window.captions["MIanalyse"], "");
}

TEST_F(LanguageTexts, AnUnknownLanguageCodeFallsBackToDutch) {
    writeLanguageDb({"(1, 'Bestand', 'File', 'Datei', 'Fichier')"});
    for (const std::string code : {"XX", "", "NL, EN FROM language; --", "ES"}) {
        // Emptied each round, so that "Bestand" from the round before cannot satisfy the check
        // below.
        DECLenFUNCT::sTeksten[1] = "";
        DECLenFUNCT::sTaal = code;
        EXPECT_TRUE(DECLenFUNCT::Taalkeuze()) << code;
        // The fallback is also written back to the global code, so later readers see NL and not
        // the unknown value.
        EXPECT_EQ(DECLenFUNCT::sTaal, "NL") << code;
        EXPECT_EQ(DECLenFUNCT::sTeksten[1], "Bestand") << code;
    }
}

TEST_F(LanguageTexts, SetsEveryCaptionInOrderWithTheMenuBarHiddenMeanwhile) {
    writeLanguageDb({"(373, 'Zoektermen', 'Search terms', 'Suchbegriffe', 'Termes')",
                     "(401, 'details', 'details', 'Details', 'détails')",
                     "(104, 'geen bankbestand geopend', 'no bank file', 'keine Bankdatei', 'aucun fichier')",
                     "(397, NULL, 'Merge text files', NULL, NULL)"});
    DECLenFUNCT::sTaal = "DE";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(window.captions["MIanalyse/MIzoektermenDETAILS"], "Suchbegriffe (Details)");
    // Text 400 is missing: the caption ends in an empty pair of brackets.
    EXPECT_EQ(window.captions["MIanalyse/MIzoektermen"], "Suchbegriffe ()");
    // Text 397 is NULL in German; the caption becomes empty and does not borrow the English "Merge
    // text files".
    EXPECT_EQ(window.captions["FileMenu/MIhulpTools/MItoolsMergeFiles"], "");
    EXPECT_EQ(window.captions["LBcurrentFile"], "keine Bankdatei");
    // 55 menu and 9 control captions give 64 different keys. Looking up an unset name above would
    // have added a key and raised this count.
    EXPECT_EQ(window.captions.size(), 64u);
    // hide, 55 menu captions, show, 9 controls.
    ASSERT_EQ(window.events.size(), 66u);
    EXPECT_EQ(window.events.front(), "hide");
    // Position 0 is the hide, 1 to 55 are menu captions, 56 is the show and 57 to 65 are controls.
    // The size is asserted first so that these positions exist.
    EXPECT_EQ(window.events[56], "show");
    EXPECT_EQ(window.events[55], "menu");
    EXPECT_EQ(window.events[57], "control");
    EXPECT_TRUE(window.menuBarVisible);
}

TEST_F(LanguageTexts, AMissingOrDamagedDatabaseChangesNothing) {
    DECLenFUNCT::sTeksten[1] = "before";
    DECLenFUNCT::sTaal = "EN";
    EXPECT_FALSE(DECLenFUNCT::Taalkeuze());  // no file at all
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(dir / "Language.db") << "garbage that is not an SQLite database, long enough to be read";
    EXPECT_FALSE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(DECLenFUNCT::sTeksten[1], "before");
    // Not even a "hide" was recorded: both failures came before the window was touched.
    EXPECT_TRUE(window.events.empty());
    EXPECT_TRUE(window.menuBarVisible);
}

TEST_F(LanguageTexts, AFailureKeepsTheLoadedTextsAndTheMenuBarVisible) {
    // No table language.
    coretest::makeDb(dir / "Language.db", {"CREATE TABLE other (x)"});
    DECLenFUNCT::sTaal = "EN";
    EXPECT_FALSE(DECLenFUNCT::Taalkeuze());
    EXPECT_TRUE(window.menuBarVisible);
    EXPECT_TRUE(window.captions.empty());

    // A menu item that the menu bar does not hold: the texts are loaded, the captions before it
    // are set, and the menu bar comes back.
    std::filesystem::remove(dir / "Language.db");
    writeLanguageDb({"(1, 'Bestand', 'File', 'Datei', 'Fichier')", "(13, 'Export', 'Export', 'Export', 'Export')"});
    window.missing = "MimportDatabase";
    EXPECT_FALSE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(DECLenFUNCT::sTeksten[1], "File");
    EXPECT_EQ(window.captions["FileMenu/MexportDatabase"], "Export");
    // Uses `count`, because indexing the map would itself create the entry. This item comes after
    // the refused one, so it is never reached.
    EXPECT_EQ(window.captions.count("FileMenu/FileQuit"), 0u);
    EXPECT_TRUE(window.menuBarVisible);
}

TEST_F(LanguageTexts, WorksWithoutAMainWindow) {
    // Replaces the target that SetUp installed; having no window to caption must not count as a
    // failure.
    DECLenFUNCT::setLanguageCaptionTarget({});
    writeLanguageDb(
        {"(1, 'Bestand', 'File', 'Datei', 'Fichier')", "(9999, 'x', 'x', 'x', 'x')", "(-1, 'x', 'x', 'x', 'x')"});
    DECLenFUNCT::sTaal = "FR";
    EXPECT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(DECLenFUNCT::sTeksten[1], "Fichier");
    // The numbers 9999 and -1 must neither enlarge the list of texts nor make the load fail.
    EXPECT_EQ(DECLenFUNCT::sTeksten.size(), static_cast<std::size_t>(DECLenFUNCT::kTextCount));
}
