// The application shell: start-up with the general database, the main window, the menu bar and
// its handlers, the status line, the .KVS transfer and the update check.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "AppTestSupport.h"
#include "MenuEffects.h"
#include "ReadOnlyPlace.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "analyses/Screening.h"
#include "app/GeneralDb.h"
#include "app/Hoofdscherm.h"
#include "app/MainMenuBar.h"
#include "app/ReferenceLists.h"
#include "app/UpdateCheck.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/ISOloader.h"
#include "store/BICloader.h"
#include "core/Settings.h"
#include "currency/TlsTestSupport.h"
#include "store/DataDb.h"
#include "store/DatasetCache.h"
#include "store/KvsTransfer.h"
#include "ui/ScriptedDialogs.h"
#include "ui/SpecialFolders.h"

namespace fs = std::filesystem;
using apptest::ShellTest;
using apptest::TinyHttpServer;

namespace {

using kvtest::ScopedEnv;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> tablesOf(Db& db) {
    std::vector<std::string> names;
    auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (st.step()) names.push_back(st.getText(0));
    return names;
}

// A data database with the two-account facts of a finished import.
void makeDataSet(const fs::path& dataFile, const std::string& iban, const std::string& count) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
    CAMTMT940::SetBANKalgemeen("IBAN", iban, dataFile);
    CAMTMT940::SetBANKalgemeen("transactions", count, dataFile);
    CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-02", dataFile);
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31", dataFile);
    CAMTMT940::SetBANKalgemeen("Currency", "", dataFile);
    // One entry, so that the set holds data (an export of a set without entries has nothing to write).
    Db db(dataFile.string());
    db.exec("INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt, ValDt) VALUES ('" + iban +
            "', 12.5, 'DBIT', '2024-01-02', '2024-01-02')");
}

class MainWindowTest : public ShellTest {
protected:
    // Starts a main window on the test's data folder. Settings given here are stored first (which
    // creates main.sqlite); the update host always points at a closed port unless given.
    std::unique_ptr<Hoofdscherm> start(std::initializer_list<std::pair<const char*, const char*>> settings = {},
                                       bool pointUpdateHostAway = true) {
        if (pointUpdateHostAway) storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}});
        if (settings.size()) storeSettingsBeforeStart(settings);
        auto w = std::make_unique<Hoofdscherm>();
        w->Event_Open();
        return w;
    }
    std::string setting(const char* key) { return DECLenFUNCT::sGetALGEMEEN(key); }
};

}  // namespace

// ------------------------------------------------------------------------------ general database

// A start that finds every setting stored as it would store it writes nothing to the general
// database: the file stays byte for byte as the start before left it.
TEST_F(MainWindowTest, AStartWithEverySettingStoredWritesNothing) {
    const fs::path mainDb = dataFolder_ / "main.sqlite";
    {
        auto first = start();
        first->joinUpdateCheck();
    }
    DECLenFUNCT::closeSettingsConnection();
    const std::string before = readAll(mainDb);
    {
        auto second = start({}, /*pointUpdateHostAway=*/false);
        second->joinUpdateCheck();
        EXPECT_EQ(setting("DAGAFSLUITINGAAN"), "true");
        EXPECT_TRUE(second->MIexpDafAFLaan()->isChecked());
    }
    DECLenFUNCT::closeSettingsConnection();
    EXPECT_EQ(readAll(mainDb), before);
}

TEST_F(MainWindowTest, FirstStartCreatesEncryptedGeneralDatabaseAndDefaults) {
    auto w = start({}, /*pointUpdateHostAway=*/false);
    const fs::path mainDb = dataFolder_ / "main.sqlite";
    ASSERT_TRUE(fs::exists(mainDb));

    // Only the key opens it.
    EXPECT_THROW(Db(mainDb.string(), "", OpenMode::ReadOnly).prepare("SELECT * FROM sqlite_master").step(), DbError);
    EXPECT_THROW(Db(mainDb.string(), "wrong-key-123456", OpenMode::ReadOnly), DbError);
    Db db(mainDb.string(), DECLenFUNCT::kGeneralDatabaseKey, OpenMode::ReadOnly);
    EXPECT_EQ(tablesOf(db), (std::vector<std::string>{"Algemeen", "Filters", "Swap", "Zoekgroep", "Zoektermen"}));
    EXPECT_EQ(db.columnNames("Zoekgroep"), (std::vector<std::string>{"Zoektgroep", "GroepAanUit", "versie"}));

    // Defaults written back; the language is not stored.
    EXPECT_EQ(setting("Progversion"), "1.7");
    EXPECT_EQ(setting("DAGAFSLUITINGAAN"), "true");
    EXPECT_EQ(setting("MT940EXTENSION"), "swi");
    EXPECT_EQ(setting("MT940EXTENSIONCAPS"), "true");
    EXPECT_EQ(setting("NIEUWVENSTER"), "false");
    EXPECT_EQ(setting("Taal"), "");

    EXPECT_EQ(DECLenFUNCT::sTaal, "NL");
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED.load(), 1);
    EXPECT_FALSE(DECLenFUNCT::bUSEvalDT.load());
    EXPECT_FALSE(DECLenFUNCT::bNewWindow.load());
    EXPECT_TRUE(w->MICAMT053B01()->isChecked());
    EXPECT_TRUE(w->MIdatumEXPsoortBOEK()->isChecked());
    EXPECT_TRUE(w->MIexpDafAFLaan()->isChecked());
    EXPECT_TRUE(w->MIexpEXTENSIEswi()->isChecked());
    EXPECT_TRUE(w->MiextentieCapital()->isChecked());
    EXPECT_TRUE(w->MInieuwVensterUIT()->isChecked());
    EXPECT_TRUE(w->RBexportExcel()->isChecked());
    EXPECT_EQ(w->windowTitle(), "Korvalis 1.7");
    EXPECT_EQ(w->LBcurrentFile()->text(), "geen bankbestand geopend");
    EXPECT_TRUE(w->acceptDrops());
    EXPECT_EQ(DECLenFUNCT::sProgvers, "1.7");
}

TEST_F(ShellTest, InstanceAccessorCreatesAndOpensTheOneMainWindow) {
    storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}});
    ASSERT_EQ(Hoofdscherm::existing(), nullptr);
    Hoofdscherm* first = Hoofdscherm::instance();
    EXPECT_EQ(Hoofdscherm::instance(), first);
    EXPECT_EQ(Hoofdscherm::existing(), first);
    EXPECT_EQ(first->windowTitle(), "Korvalis 1.7");
    EXPECT_EQ(first->menuBar(), MainMenuBar());
    delete first;
    EXPECT_EQ(Hoofdscherm::existing(), nullptr);
}

TEST_F(ShellTest, GeneralDatabaseCreatesOnlyMissingTablesAndKeepsRows) {
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    fs::create_directories(dataFolder_);
    {
        Db db((dataFolder_ / "main.sqlite").string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
        db.exec("INSERT INTO Algemeen VALUES ('Taal', 'FR')");
        db.exec("CREATE TABLE Extra (x TEXT)");
    }
    auto opened = GeneralDb::createOrOpen(dataFolder_);
    ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
    EXPECT_EQ(tablesOf(opened.connection),
              (std::vector<std::string>{"Algemeen", "Extra", "Filters", "Swap", "Zoekgroep", "Zoektermen"}));
    auto st = opened.connection.prepare("SELECT Info FROM Algemeen WHERE Tag = 'Taal'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(0), "FR");
    EXPECT_EQ(DECLenFUNCT::DBfolderALG, dataFolder_ / "main.sqlite");
    EXPECT_EQ(DECLenFUNCT::fSWAPfolder, dataFolder_);
}

// The general database opened on a thread of its own while the window is built: the connection
// handed over is the file's, with what it holds; a background open that failed (a file that is no
// database) or was for another key leaves createOrOpen to open the file itself and report as always.
TEST_F(ShellTest, GeneralDatabaseOpenedInTheBackgroundIsHandedOverOrOpenedAgain) {
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    fs::create_directories(dataFolder_);
    const fs::path file = dataFolder_ / "main.sqlite";
    auto writeSettings = [&] {
        fs::remove(file);
        Db db(file.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
        db.exec("INSERT INTO Algemeen VALUES ('Taal', 'DE')");
    };
    auto language = [](Db& db) {
        auto st = db.prepare("SELECT Info FROM Algemeen WHERE Tag = 'Taal'");
        return st.step() ? st.getText(0) : std::string("-");
    };

    writeSettings();
    GeneralDb::openInBackground(dataFolder_, DECLenFUNCT::sALGkey);
    auto opened = GeneralDb::createOrOpen(dataFolder_);
    ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
    EXPECT_EQ(language(opened.connection), "DE");
    EXPECT_EQ(tablesOf(opened.connection),
              (std::vector<std::string>{"Algemeen", "Filters", "Swap", "Zoekgroep", "Zoektermen"}));
    opened.connection = Db();

    // Started with another key: not used; the file is opened with the program's key.
    writeSettings();
    GeneralDb::openInBackground(dataFolder_, "another key");
    opened = GeneralDb::createOrOpen(dataFolder_);
    ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
    EXPECT_EQ(language(opened.connection), "DE");
    opened.connection = Db();

    // A file that is no database: the background open fails quietly, createOrOpen reports it.
    fs::remove(file);
    {
        std::ofstream out(file, std::ios::binary);
        out << "this is not a database at all, just some text that fills a page......";
    }
    GeneralDb::openInBackground(dataFolder_, DECLenFUNCT::sALGkey);
    EXPECT_EQ(GeneralDb::createOrOpen(dataFolder_).outcome, GeneralDb::Outcome::NotConnected);

    // No file yet: nothing starts in the background, createOrOpen makes it as before.
    fs::remove(file);
    GeneralDb::openInBackground(dataFolder_, DECLenFUNCT::sALGkey);
    opened = GeneralDb::createOrOpen(dataFolder_);
    ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
    EXPECT_TRUE(fs::exists(file));
}

// The reference lists loaded ahead of the main window's start are what its start finds: not loaded
// a second time (the ISO lists would hold every row twice); a start with none started ahead loads
// them itself, as it always did.
TEST_F(ShellTest, ReferenceListsLoadedAheadAreLoadedOnce) {
    ISOloader::clearLists();
    BICloader::clear();
    app::startLoadingReferenceLists();
    app::loadReferenceLists();
    const std::size_t countries = ISOloader::sLANDISOCODE.size(), currencies = ISOloader::sCURISOCODE.size();
    const std::size_t banks = BICloader::sBICCODE.size();
    ASSERT_GT(countries, 0u);
    ASSERT_GT(currencies, 0u);
    ASSERT_GT(banks, 0u);
    EXPECT_FALSE(ISOloader::sISOcountryNAME("NL").empty());
    app::loadReferenceLists();  // none ahead: loaded as the start always did
    EXPECT_EQ(ISOloader::sLANDISOCODE.size(), 2 * countries);
    EXPECT_EQ(BICloader::sBICCODE.size(), banks);
    ISOloader::clearLists();
    BICloader::clear();
    // Started ahead and taken by the window's own start.
    app::startLoadingReferenceLists();
    Hoofdscherm w;
    w.Event_Open();
    EXPECT_EQ(ISOloader::sLANDISOCODE.size(), countries);
    EXPECT_EQ(ISOloader::sCURISOCODE.size(), currencies);
    EXPECT_EQ(BICloader::sBICCODE.size(), banks);
    ISOloader::clearLists();
}

TEST_F(ShellTest, UnreadableGeneralDatabaseStartsWithoutSettingsAndWithoutCrash) {
    fs::create_directories(dataFolder_);
    {
        std::ofstream out(dataFolder_ / "main.sqlite", std::ios::binary);
        out << "this is not a database at all, just some text that fills a page......";
    }
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm w;
    w.Event_Open();
    // The built-in search groups cannot be seeded either: one message, and the start goes on.
    EXPECT_EQ(dialogs.messages(), (std::vector<QString>{"Kan geen verbinding maken met de database."}));
    // No settings, no language texts, no check marks; the rest of the start-up ran.
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED.load(), 99);
    EXPECT_FALSE(w.MICAMT053B01()->isChecked());
    EXPECT_EQ(w.windowTitle(), "Korvalis 1.7");
    EXPECT_TRUE(w.acceptDrops());
    w.joinUpdateCheck();
}

TEST_F(ShellTest, GeneralDatabaseThatCannotBeCreatedShowsTheStartUpMessage) {
    // The application-data "folder" is a file: nothing can be created inside it.
    { std::ofstream(root_ / "blocked") << "x"; }
    ui::setApplicationDataOverride(root_ / "blocked");
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    Hoofdscherm w;
    w.Event_Open();
    // One sentence: which file, why in words (no library text), and what follows.
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(),
              "Het instellingenbestand " + (root_ / "blocked" / "main.sqlite").string() +
                  " kan niet worden gemaakt (een deel van het pad is geen map (Not a directory)): Korvalis start "
                  "zonder zijn instellingen, en instellingen die u wijzigt, worden niet bewaard.");
    EXPECT_EQ(w.windowTitle(), "Korvalis");
    EXPECT_FALSE(w.acceptDrops());
}

// ------------------------------------------------------------------------------ layout and language

TEST_F(MainWindowTest, WindowHasFixedLayoutAndOneExportChoice) {
    auto w = start();
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->centralWidget()->size(), QSize(745, 532));
    EXPECT_EQ(w->PBopen()->geometry(), QRect(23, 108, 378, 42));
    EXPECT_EQ(w->BBtaal()->geometry(), QRect(650, 419, 75, 66));
    EXPECT_EQ(w->LBcurrentFile()->parentWidget(), w->RRecHuidigeADF());
    EXPECT_EQ(w->RRecHuidigeADF()->fillColor(), QColor(177, 251, 248));
    EXPECT_EQ(w->RectangleBodem()->fillColor(), QColor(187, 187, 187));
    EXPECT_FALSE(w->CBfolderOPEN()->isChecked());
    EXPECT_FALSE(w->CBspecialTekens()->isChecked());

    w->RBexportMT940()->setChecked(true);
    int on = 0;
    for (auto* r : {w->RBexportExcel(), w->RBexportHTML(), w->RBexportCAMT(), w->RBexportMT940(), w->RBexportOFX(),
                    w->RBexportCODA()})
        on += r->isChecked();
    EXPECT_EQ(on, 1);
    EXPECT_EQ(w->exportFormatCode(), "20");

    w->CBspecialTekens()->setChecked(true);
    EXPECT_TRUE(CAMTMT940::bDeleteSpecial.load());
    w->CBspecialTekens()->setChecked(false);
    EXPECT_FALSE(CAMTMT940::bDeleteSpecial.load());
}

TEST_F(MainWindowTest, StoredLanguageAndExportChoiceAreTakenAtStart) {
    struct Case {
        const char* taal;
        const char* open;
        const char* fileMenu;
        const char* flag;
    };
    for (const Case& c :
         {Case{"NL", "Open", "Bestand", "Netherlands_flat"}, Case{"EN", "Open", "File", "UnitedKingdom_flat"},
          Case{"DE", "Öffnen", "Datei", "Germany_flat"}, Case{"FR", "Ouvrir", "Fichier", "France_flat"}}) {
        SCOPED_TRACE(c.taal);
        DECLenFUNCT::resetToInitial();
        auto w = start({{"Taal", c.taal}, {"LASTEXPORT", "30"}, {"CAMT053EXPORT", "3"}});
        EXPECT_EQ(DECLenFUNCT::sTaal, c.taal);
        EXPECT_EQ(w->PBopen()->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(w->FileMenu()->text(), QString::fromUtf8(c.fileMenu));
        EXPECT_EQ(w->languageFlag(), c.flag);
        EXPECT_TRUE(w->RBexportCODA()->isChecked());
        EXPECT_TRUE(w->MICAMT053B03()->isChecked());
        EXPECT_EQ(DECLenFUNCT::iBankSELECTED.load(), 3);
        // Profile names and separators keep their captions in every language.
        EXPECT_EQ(w->MICAMT053B02()->text(), "ABN AMRO Bank (NL)");
        EXPECT_EQ(w->MIzoektermen()->text(),
                  QString::fromStdString(DECLenFUNCT::sTeksten[373] + " (" + DECLenFUNCT::sTeksten[400] + ")"));
        w.reset();
        DECLenFUNCT::closeSettingsConnection();
        fs::remove_all(dataFolder_);
    }
}

TEST_F(MainWindowTest, FourPressesOfTheLanguageButtonComeBackToDutch) {
    auto w = start();
    const QString dutchOpen = w->PBopen()->text();
    const char* expected[4][3] = {{"EN", "UnitedKingdom_flat", "File"},
                                  {"DE", "Germany_flat", "Datei"},
                                  {"FR", "France_flat", "Fichier"},
                                  {"NL", "Netherlands_flat", "Bestand"}};
    for (const auto& step : expected) {
        w->BBtaal()->click();
        EXPECT_EQ(DECLenFUNCT::sTaal, step[0]);
        EXPECT_EQ(setting("Taal"), step[0]);
        EXPECT_EQ(w->languageFlag(), step[1]);
        EXPECT_EQ(w->FileMenu()->text(), step[2]);
        EXPECT_EQ(w->LBcurrentFile()->text(), QString::fromStdString(DECLenFUNCT::sTeksten[104]));
    }
    EXPECT_EQ(w->PBopen()->text(), dutchOpen);
}

// A settings file that may only be read, or whose folder may only be read (no journal can be made
// beside it): a change of the language or of a menu setting applies for the session, is told once in
// one sentence of the language now chosen (which file, why in words, what is kept), and nothing of it
// reaches the file.
TEST_F(MainWindowTest, ASettingsFileThatMayOnlyBeReadIsToldOnceAndTheChangesApplyForTheSession) {
    const fs::path mainDb = dataFolder_ / "main.sqlite";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        fs::remove(mainDb);
        auto w = start();
        w->joinUpdateCheck();
        ui::ScriptedDialogs script;
        ui::ScopedDialogs installed(script);
        DECLenFUNCT::closeSettingsConnection();  // opened again as the file now is
        const kvtest::ReadOnlyPlace readOnly(folder ? dataFolder_ : mainDb);
        if (!readOnly.ok()) GTEST_SKIP() << "no file here can be made read-only for this user";

        w->BBtaal()->click();  // NL -> EN
        w->item("MIexpEXTENSIEsta")->trigger();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(DECLenFUNCT::sTaal, "EN");
        EXPECT_EQ(w->FileMenu()->text(), "File");
        // For this session the new values hold, also where they are read from the store.
        EXPECT_EQ(setting("Taal"), "EN");
        EXPECT_EQ(setting("MT940EXTENSION"), "sta");
        EXPECT_TRUE(w->MIexpEXTENSIEsta()->isChecked());
        EXPECT_EQ(script.messages(),
                  (std::vector<QString>{QString::fromStdString(
                      "The settings file " + mainDb.string() +
                      " cannot be written (the file or its folder may only be read): settings you change apply "
                      "until Korvalis closes, but are not kept.")}));

        // Nothing reached the file: read as a new start reads it.
        Db db(mainDb.string(), DECLenFUNCT::kGeneralDatabaseKey, OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT Tag, Info FROM Algemeen WHERE Tag IN ('Taal', 'MT940EXTENSION')");
        while (st.step()) EXPECT_NE(st.getText(1), st.getText(0) == "Taal" ? "EN" : "sta") << st.getText(0);
        w.reset();
        DECLenFUNCT::closeSettingsConnection();
    }
}

TEST_F(MainWindowTest, DarkAppearanceAtStartPaintsPanelAndBandBlackAndStatusWhite) {
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    auto w = start();
    QApplication::setPalette(saved);
    EXPECT_EQ(w->RRecHuidigeADF()->fillColor(), QColor(Qt::black));
    EXPECT_EQ(w->RectangleBodem()->fillColor(), QColor(Qt::black));
    EXPECT_TRUE(w->LBcurrentFile()->styleSheet().contains("#FFFFFF"));
    // Light appearance keeps the layout's colours.
    w.reset();
    auto light = start();
    EXPECT_EQ(light->RRecHuidigeADF()->fillColor(), QColor(177, 251, 248));
}

// ------------------------------------------------------------------------------ menu bar

TEST_F(MainWindowTest, EveryMenuNameResolvesAndEveryCommandDispatchesToItsOwnHandler) {
    auto w = start();
    int menus = 0, submenus = 0, separators = 0, commands = 0;
    for (const auto& spec : MainMenu::items()) {
        const QString name = QString::fromLatin1(spec.name);
        QAction* a = w->item(name);
        ASSERT_NE(a, nullptr) << spec.name;
        EXPECT_EQ(a->objectName(), name);
        EXPECT_EQ(w->item(name), a);  // the same live item every time
        switch (spec.kind) {
            case MainMenu::ItemKind::Menu: ++menus; break;
            case MainMenu::ItemKind::Submenu:
                ++submenus;
                EXPECT_NE(a->menu(), nullptr);
                break;
            case MainMenu::ItemKind::Separator:
                ++separators;
                EXPECT_TRUE(a->isSeparator());
                break;
            default: ++commands; break;
        }
    }
    EXPECT_EQ(menus, 5);
    EXPECT_EQ(submenus, 7);
    EXPECT_EQ(separators, 7);
    EXPECT_EQ(commands, 50);  // with the AI key and AI service items
    EXPECT_EQ(w->FileQuit()->menuRole(), QAction::QuitRole);
    EXPECT_FALSE(w->FileQuit()->shortcut().isEmpty());
    EXPECT_EQ(w->menuBar(), MainMenuBar());
    EXPECT_EQ(w->item("MICAMT053B99"), nullptr);
    EXPECT_EQ(w->item("MisanctiesPARTYNM"), nullptr);

    // Choosing an item runs the real handler bound to exactly its name, and that handler does what
    // the user would see (an item whose handler does nothing fails here); titles, submenu holders
    // and separators run nothing. Quitting has its own test. The handlers run on a small data set
    // with a result cache; dialogs are answered as cancelled and windows closed as they open.
    makeDataSet(dataFolder_ / "data.sqlite", "NL91ABNA0417164300", "0");
    // What each command shows (a part of the recorded effect); a choice puts its own mark.
    const std::map<QString, QString> shows = {
        {"MexportDatabase", "file dialog: "},
        {"MimportDatabase", "file dialog: "},
        {"MItoolsMergeFiles", "window WindowMergeText"},
        {"MIinfoBANKfile", "modal ADFWindowDetails: Details - Info bankbestand"},
        {"MIsmartfilter", "modal Filter: "},
        {"MIriscSCOREcalc", "modal WindowRiskScore"},
        // Before the first risk calculation the summaries say where to calculate the scores.
        {"MIriscSCOREsummary", "message: Bereken eerst de risicoscores"},
        {"MIriscSCOREflags", "message: Bereken eerst de risicoscores"},
        {"MIDoubleTransactions", "modal WindowDoubleTRANsettings"},
        {"MIzoektermen", "modal WindowSTATUSgeneral"},
        {"MIzoektermenDETAILS", "modal WindowSTATUSgeneral"},
        {"MisanctiesPartyNM", "modal WindowSTATUSgeneral"},
        {"MIGrapverloop", "modal BANKWindowGraphic: Grafisch verloop"},
        {"MIGrapBijAf", "modal BANKWindowGraphic: Grafisch bij / af per maand"},
        {"MIafschriftnumDAG", "question: Afschriftnummers per dag"},
        {"MIbeheerBANKrekeningen", "modal WindowSHOWbankacc"},
        {"MIconverteerValuta", "modal WindowCURconversion"},
        {"MIafschriftNRinstel", "modal WindowsAfschriftnrINST"},
        {"MIcasheverwijderen", "message: Cache verwijderd!"},
        {"MIzoektermenSetup", "modal WindowZoektermen"},
        {"MIaiSleutel", "modal chat::WindowAIService"},
        {"MIaiDienst", "modal chat::WindowAIService"},
        {"MIinfoshow", "window info"},
    };
    // The analyses that open a result window under the item's own caption.
    const QStringList resultWindows = {"MItoonTransactiesDetails",
                                       "MItransPerPartyIBAN",
                                       "MItegenrekeningPerPeriode",
                                       "MIsaldoRek",
                                       "MIbenfordLaw",
                                       "MIdayofweek",
                                       "MIfeestdagen",
                                       "MIrondeBedragen",
                                       "MIdoubleUseIBAN",
                                       "MInameAndDoubeIBAN",
                                       "MIinvalidIBAN"};
    // Commands whose window is not built yet: they may still do nothing.
    const QStringList notBuiltYet = {};
    QStringList seen;
    w->setMenuDispatchObserver([&](const QString& name) { seen << name; });
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    apptest::MenuEffects effects(script);
    for (const auto& spec : MainMenu::items()) {
        if (spec.kind == MainMenu::ItemKind::Quit) continue;
        const QString name = QString::fromLatin1(spec.name);
        SCOPED_TRACE(spec.name);
        if (name == "MIcasheverwijderen") {
            ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(std::make_shared<Dataset>(), "cached", "", "", "",
                                                               dataFolder_ / "data.sqlite"));
        }
        seen.clear();
        QAction* action = w->item(name);
        // Triggering a checkable item flips its mark first; the handler must put it back.
        if (spec.kind == MainMenu::ItemKind::Choice) action->setChecked(true);
        effects.mark();
        action->trigger();
        const QString done = effects.take().join("\n");
        const bool isCommand = spec.kind == MainMenu::ItemKind::Action || spec.kind == MainMenu::ItemKind::Choice ||
                               spec.kind == MainMenu::ItemKind::Quit;
        if (isCommand)
            EXPECT_EQ(seen, QStringList{QString::fromLatin1(spec.name)}) << spec.name;
        else
            EXPECT_TRUE(seen.isEmpty()) << spec.name;
        if (!isCommand) {
            EXPECT_TRUE(done.isEmpty()) << done.toStdString();
        } else if (spec.kind == MainMenu::ItemKind::Choice) {
            EXPECT_TRUE(action->isChecked());
        } else if (resultWindows.contains(name)) {
            EXPECT_TRUE(done.contains("modal ADFWindowDetails: Details - " + QString::fromUtf8(spec.caption)))
                << done.toStdString();
        } else if (shows.count(name)) {
            EXPECT_TRUE(done.contains(shows.at(name))) << done.toStdString();
        } else if (!notBuiltYet.contains(name)) {
            ADD_FAILURE() << "the handler showed nothing; add what it shows to this table";
        }
    }
    // The binding list: the 50 commands and MICAMT053B99.
    QStringList bound = w->boundMenuNames();
    EXPECT_EQ(bound.size(), 51);
    EXPECT_EQ(bound.removeDuplicates(), 0);
    EXPECT_TRUE(bound.contains("MICAMT053B99"));
    for (const QString& name : MainMenu::commandNames()) EXPECT_TRUE(bound.contains(name)) << name.toStdString();
    EXPECT_FALSE(w->dispatchMenuItem("MIanalyse"));
}

// An analysis that cannot read the data set (another program holds it, or it is damaged) says so in
// the user's language; the table of what it could read, empty, is not shown as its result, which
// would read as "nothing found". Once the data set can be read, the same items show their results.
TEST_F(MainWindowTest, AnAnalysisThatCannotReadTheDataSetSaysSoInsteadOfShowingNothingFound) {
    auto w = start();
    const fs::path dataFile = dataFolder_ / "data.sqlite";
    makeDataSet(dataFile, "NL91ABNA0417164300", "0");
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    apptest::MenuEffects effects(script);
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    const char* const items[] = {"MIinvalidIBAN", "MIinfoBANKfile"};
    {
        Db holder(dataFile.string());
        holder.exec("BEGIN EXCLUSIVE");
        for (const char* item : items) {
            SCOPED_TRACE(item);
            effects.mark();
            w->item(item)->trigger();
            EXPECT_EQ(effects.take().join("\n").toStdString(),
                      "message: The analysis could not run: another program holds the file");
        }
        holder.exec("ROLLBACK");
    }
    for (const char* item : items) {
        SCOPED_TRACE(item);
        effects.mark();
        w->item(item)->trigger();
        const QString done = effects.take().join("\n");
        EXPECT_TRUE(done.startsWith("modal ADFWindowDetails: ")) << done.toStdString();
        EXPECT_FALSE(done.contains("message: ")) << done.toStdString();
    }
    // A data set whose file is no database any more.
    const fs::path saved = dataFolder_ / "kept.sqlite";
    fs::copy_file(dataFile, saved);
    {
        std::FILE* f = std::fopen(dataFile.string().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputs("not a database at all, a page of text", f);
        std::fclose(f);
    }
    effects.mark();
    w->item("MIinvalidIBAN")->trigger();
    EXPECT_EQ(effects.take().join("\n").toStdString(),
              "message: The analysis could not run: the file is damaged or the key does not fit");
    fs::copy_file(saved, dataFile, fs::copy_options::overwrite_existing);
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}

TEST_F(MainWindowTest, QuitClosesTheWindowsAndEndsTheEventLoop) {
    auto w = start();
    w->show();
    QTimer guard;  // a quit item that does nothing ends the loop with 99
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    QTimer::singleShot(0, w->FileQuit(), &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    guard.stop();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, SettingsChoiceSetsMarkGlobalAndStoredValueAndSurvivesARestart) {
    struct Case {
        const char* item;
        std::vector<const char*> cleared;
        const char* key;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"MICAMT053B03", {"MICAMT053B01", "MICAMT053B02", "MICAMT053B05"}, "CAMT053EXPORT", "3"},
        {"MICAMT053B05", {"MICAMT053B01", "MICAMT053B02", "MICAMT053B03"}, "CAMT053EXPORT", "5"},
        {"MIdatumEXPsoortRENTE", {"MIdatumEXPsoortBOEK"}, "DATETYPEEXPORT", "true"},
        {"MIexpDafAFLuit", {"MIexpDafAFLaan"}, "DAGAFSLUITINGAAN", "false"},
        {"MIexpEXTENSIEsta", {"MIexpEXTENSIEtxt", "MIexpEXTENSIEswi"}, "MT940EXTENSION", "sta"},
        {"MiextentieSmall", {"MiextentieCapital"}, "MT940EXTENSIONCAPS", "false"},
        {"MInieuwVensterAAN", {"MInieuwVensterUIT"}, "NIEUWVENSTER", "true"},
    };
    auto w = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        w->item(c.item)->trigger();
        EXPECT_TRUE(w->item(c.item)->isChecked());
        for (const char* other : c.cleared) EXPECT_FALSE(w->item(other)->isChecked()) << other;
        EXPECT_EQ(setting(c.key), c.value);
    }
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED.load(), 5);
    EXPECT_TRUE(DECLenFUNCT::bUSEvalDT.load());
    EXPECT_TRUE(DECLenFUNCT::bNewWindow.load());
    // The extension choice left the letter-case group alone.
    EXPECT_TRUE(w->MiextentieSmall()->isChecked());

    // The unreachable profile 99 clears the profile marks.
    EXPECT_TRUE(w->dispatchMenuItem("MICAMT053B99"));
    EXPECT_FALSE(w->MICAMT053B05()->isChecked());
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED.load(), 99);

    // A restart marks what was stored ("99" falls back to profile 1 and is not rewritten).
    w.reset();
    DECLenFUNCT::resetToInitial();
    DECLenFUNCT::closeSettingsConnection();
    auto again = start();
    EXPECT_TRUE(again->MICAMT053B01()->isChecked());
    EXPECT_EQ(setting("CAMT053EXPORT"), "99");
    EXPECT_TRUE(again->MIdatumEXPsoortRENTE()->isChecked());
    EXPECT_TRUE(again->MIexpDafAFLuit()->isChecked());
    EXPECT_TRUE(again->MIexpEXTENSIEsta()->isChecked());
    EXPECT_TRUE(again->MiextentieSmall()->isChecked());
    EXPECT_TRUE(again->MInieuwVensterAAN()->isChecked());
    EXPECT_FALSE(again->MInieuwVensterUIT()->isChecked());
}

// ------------------------------------------------------------------------------ status line, drop, delete

TEST_F(MainWindowTest, StatusLineForNoDataSetAndForATwoAccountDataSet) {
    auto w = start();
    EXPECT_EQ(w->LBcurrentFile()->text(), "geen bankbestand geopend");

    DECLenFUNCT::sValuta = "USD";
    makeDataSet(dataFolder_ / "data.sqlite", "NL91ABNA0417164300 | NL20INGB0001234567", "1234");
    w->updateFileOpen();
    EXPECT_EQ(w->LBcurrentFile()->text(), "Geopend: IBAN: NL91ABNA0417164300 | NL20INGB0001234567 (1234)");
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN,
              (std::vector<std::string>{"1|NL91ABNA0417164300", "1|NL20INGB0001234567"}));
    EXPECT_EQ(DECLenFUNCT::sStartDATE, "2024-01-02");
    EXPECT_EQ(DECLenFUNCT::sEndDATE, "2024-03-31");
    EXPECT_EQ(DECLenFUNCT::sValuta, "EUR");

    // An older data set gets the later columns.
    EXPECT_TRUE(CAMTMT940::bBestaatKOLOM("Transactions", "RmtInfRef", dataFolder_ / "data.sqlite"));

    // Delete asks with OK and Cancel: Cancel keeps the file, OK removes only data.sqlite and the
    // status line follows.
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    script.queueAnswer(ui::Answer::Cancel);
    w->PBdeleteDB()->click();
    EXPECT_TRUE(fs::exists(dataFolder_ / "data.sqlite"));
    ASSERT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(script.calls()[0].buttons, ui::QuestionButtons::OkCancel);
    EXPECT_EQ(script.calls()[0].title, "");
    script.queueAnswer(ui::Answer::Yes);  // no such button: nothing is deleted
    w->PBdeleteDB()->click();
    EXPECT_TRUE(fs::exists(dataFolder_ / "data.sqlite"));
    script.queueAnswer(ui::Answer::Ok);
    w->PBdeleteDB()->click();
    EXPECT_FALSE(fs::exists(dataFolder_ / "data.sqlite"));
    EXPECT_TRUE(fs::exists(dataFolder_ / "main.sqlite"));
    EXPECT_EQ(w->LBcurrentFile()->text(), "geen bankbestand geopend");
    // The account list of the deleted data set stays.
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN.size(), 2u);
    // No data set: the button asks nothing and says there is nothing to delete.
    w->PBdeleteDB()->click();
    EXPECT_EQ(script.questions().size(), 3u);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], "Er is geen database om te verwijderen.");
    // A data set that cannot be removed (here a folder with content in its place): the user is told
    // why instead of nothing, and the folder stays as it was.
    fs::create_directories(dataFolder_ / "data.sqlite" / "kept");
    script.queueAnswer(ui::Answer::Ok);
    w->PBdeleteDB()->click();
    EXPECT_TRUE(fs::exists(dataFolder_ / "data.sqlite" / "kept"));
    ASSERT_EQ(script.messages().size(), 2u);
    EXPECT_TRUE(script.messages()[1].startsWith("De database kan niet worden verwijderd: "))
        << script.messages()[1].toStdString();
}

TEST_F(MainWindowTest, DroppedFileIsHandedToTheImportAndTheStatusLineRefreshed) {
    auto w = start();
    const fs::path file = root_ / "statement.sta";
    { std::ofstream(file) << ":20:TEST\r\n"; }
    fs::path handed;
    bool withFile = false;
    int calls = 0;
    w->setImportEntry([&] {
        ++calls;
        handed = DECLenFUNCT::fOpenAppdirect;
        withFile = DECLenFUNCT::bOpenAppWithFile;
        makeDataSet(dataFolder_ / "data.sqlite", "NL91ABNA0417164300", "3");
    });
    w->Event_DropObject({file, root_ / "second.sta"});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handed, file);
    EXPECT_TRUE(withFile);
    EXPECT_EQ(w->LBcurrentFile()->text(), "Geopend: IBAN: NL91ABNA0417164300 (3)");

    w->Event_DropObject({root_ / "gone.sta"});
    w->Event_DropObject({});
    EXPECT_EQ(calls, 1);

    EXPECT_TRUE(app::KorvalisFTgroup::matches("a/b/x.STA"));
    EXPECT_TRUE(app::KorvalisFTgroup::matches("x.xml"));
    EXPECT_FALSE(app::KorvalisFTgroup::matches("x.pdf"));
    EXPECT_EQ(app::KorvalisFTgroup::All(), "text/BANK");
}

TEST_F(MainWindowTest, CancelledOpenStillRefreshesTheStatusLineAndExportDoesNot) {
    auto w = start();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // A data set appears behind the window's back; the open button's refresh shows it even when
    // the file choice is cancelled.
    makeDataSet(dataFolder_ / "data.sqlite", "NL91ABNA0417164300", "5");
    script.queueOpenFiles({});
    w->PBopen()->click();
    EXPECT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(w->LBcurrentFile()->text(), "Geopend: IBAN: NL91ABNA0417164300 (5)");

    fs::remove(dataFolder_ / "data.sqlite");
    script.clear();
    script.queueSaveFile({});
    w->PBexport()->click();
    EXPECT_EQ(w->LBcurrentFile()->text(), "Geopend: IBAN: NL91ABNA0417164300 (5)");
}

// ------------------------------------------------------------------------------ .KVS

TEST_F(MainWindowTest, KvsExportThenImportGivesTheDataSetBackWithoutItsCachedResults) {
    auto w = start();
    const fs::path dataFile = dataFolder_ / "data.sqlite";
    makeDataSet(dataFile, "NL91ABNA0417164300", "7");
    {
        Db db(dataFile.string());
        db.exec(
            "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, sourceFile TEXT, companyIdent TEXT, "
            "fiscalYear TEXT, createdAt TEXT, progversie TEXT, jsonData TEXT)");
        db.exec("INSERT INTO DatasetCacheJSON (cacheName, jsonData) VALUES ('ZOEKT', '{}')");
    }
    const std::string original = readAll(dataFile);
    const fs::path exportFolder = root_ / "out";
    fs::create_directories(exportFolder);
    const fs::path target = exportFolder / "copy.KVS";
    { std::ofstream(target) << "old contents"; }  // an existing target is replaced

    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    script.queueSaveFile(target);
    w->MexportDatabase()->trigger();
    EXPECT_EQ(readAll(target), original);
    EXPECT_EQ(script.calls().back().start, ui::documentsFolder() / "Export database");
    EXPECT_EQ(setting("SaveFolder"), exportFolder.string());
    EXPECT_TRUE(script.messages().empty());

    // Replace the data set, then bring the copy back.
    fs::remove(dataFile);
    makeDataSet(dataFile, "DE89370400440532013000", "1");
    { std::ofstream(dataFolder_ / "data.sqlite-journal") << "stale journal of the replaced file"; }
    script.queueOpenFiles({target});
    w->MimportDatabase()->trigger();
    EXPECT_TRUE(script.messages().empty());
    // The copy is back; only its cached results are gone, as after every change of the data set.
    EXPECT_EQ(readAll(target), original);
    {
        Db back(dataFile.string(), "", OpenMode::ReadOnly);
        EXPECT_FALSE(back.tableExists("DatasetCacheJSON"));
        EXPECT_TRUE(back.tableExists("Transactions"));
    }
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN", dataFile), "NL91ABNA0417164300");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("transactions", dataFile), "7");
    const std::string imported = readAll(dataFile);
    EXPECT_EQ(setting("OpenFolder"), exportFolder.string());
    EXPECT_EQ(w->LBcurrentFile()->text(), "Geopend: IBAN: NL91ABNA0417164300 (7)");
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dataFolder_)) files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // main.sqlite and data.sqlite

    // A chosen name without extension gets ".KVS".
    script.queueSaveFile(exportFolder / "Export database");
    w->MexportDatabase()->trigger();
    EXPECT_EQ(readAll(exportFolder / "Export database.KVS"), imported);
    EXPECT_FALSE(fs::exists(exportFolder / "Export database"));
    EXPECT_EQ(script.calls().back().start, exportFolder / "Export database");  // the remembered folder

    // Export with no data set, or one without transactions: it says so before any file name is asked
    // for; nothing written, SaveFolder unchanged.
    for (bool emptyFile : {false, true}) {
        fs::remove(dataFile);
        if (emptyFile) {
            ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
        }
        script.clear();
        w->MexportDatabase()->trigger();
        ASSERT_EQ(script.calls().size(), 1u) << emptyFile;  // the message only, no save dialog
        ASSERT_EQ(script.messages().size(), 1u) << emptyFile;
        EXPECT_EQ(script.messages()[0].toStdString(),
                  "Er zijn geen gegevens om te exporteren: lees eerst bankbestanden in.");
    }
    EXPECT_FALSE(fs::exists(root_ / "none.KVS"));
    EXPECT_EQ(setting("SaveFolder"), exportFolder.string());
}

TEST_F(MainWindowTest, KvsImportRefusesFilesThatAreNotDataDatabasesAndKeepsTheDataSet) {
    auto w = start();
    const fs::path dataFile = dataFolder_ / "data.sqlite";
    makeDataSet(dataFile, "NL91ABNA0417164300", "7");
    const std::string original = readAll(dataFile);

    const fs::path text = root_ / "notes.KVS";
    { std::ofstream(text) << "just text\n"; }
    const fs::path withTrigger = root_ / "trigger.KVS";
    ASSERT_EQ(CAMTMT940::CreateDatabase(withTrigger), "");
    {
        Db db(withTrigger.string());
        db.exec("CREATE TRIGGER t AFTER INSERT ON Generiek BEGIN DELETE FROM Transactions; END");
    }
    const fs::path withView = root_ / "view.KVS";
    ASSERT_EQ(CAMTMT940::CreateDatabase(withView), "");
    { Db(withView.string()).exec("CREATE VIEW v AS SELECT * FROM Generiek"); }
    const fs::path foreign = root_ / "foreign.KVS";
    { Db(foreign.string(), "", OpenMode::CreateReadWrite).exec("CREATE TABLE Stuff (a TEXT)"); }
    const fs::path truncated = root_ / "truncated.KVS";
    {
        const fs::path big = root_ / "big.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(big), "");
        Db db(big.string());
        db.exec("CREATE TABLE RisicoclassificatieKV (a TEXT)");
        db.exec("BEGIN");
        for (int i = 0; i < 300; ++i)
            db.exec("INSERT INTO Generiek VALUES ('k" + std::to_string(i) + "', '" + std::string(200, 'x') + "')");
        db.exec("COMMIT");
        db.close();
        const std::string bytes = readAll(big);
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const fs::path encrypted = dataFolder_ / "main.sqlite";

    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    for (const fs::path& bad : {text, withTrigger, withView, foreign, truncated, encrypted}) {
        SCOPED_TRACE(bad.filename().string());
        script.clear();
        script.queueOpenFiles({bad});
        w->MimportDatabase()->trigger();
        EXPECT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(readAll(dataFile), original);
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(dataFolder_)) files += e.is_regular_file();
    EXPECT_EQ(files, 2);

    // Cancelling changes nothing, the folder setting included.
    const std::string openFolder = setting("OpenFolder");
    script.clear();
    script.queueOpenFiles({});
    w->MimportDatabase()->trigger();
    EXPECT_EQ(setting("OpenFolder"), openFolder);
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(MainWindowTest, KvsImportOfAnOlderDataSetIsUpgradedAndAnExportThatCannotReplaceItsTargetSaysSo) {
    auto w = start();
    // A data set of an older version: Transactions without the later column groups.
    const fs::path old = root_ / "old.KVS";
    {
        Db db(old.string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Generiek (veld TEXT, info TEXT)");
        db.exec("CREATE TABLE Transactions (MsgId TEXT, StmtIBAN TEXT, Amt REAL, CdtDbtInd TEXT, BookgDt TEXT)");
        db.exec("CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL)");
        db.exec("INSERT INTO Generiek VALUES ('IBAN', 'NL91ABNA0417164300'), ('transactions', '2')");
        db.exec(
            "INSERT INTO Transactions VALUES ('M1', 'NL91ABNA0417164300', 5, 'DBIT', '2020-01-02'), "
            "('M1', 'NL91ABNA0417164300', 7, 'CRDT', '2020-01-03')");
    }
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    script.queueOpenFiles({old});
    w->MimportDatabase()->trigger();
    EXPECT_TRUE(script.messages().empty());
    const fs::path dataFile = dataFolder_ / "data.sqlite";
    for (const char* column : {"InstdAmt", "BtchPmtInfId", "RmtInfRef"})
        EXPECT_TRUE(CAMTMT940::bBestaatKOLOM("Transactions", column, dataFile)) << column;
    EXPECT_EQ(w->LBcurrentFile()->text(), "Geopend: IBAN: NL91ABNA0417164300 (2)");

    // The target is a folder with content: it cannot be replaced; text 235, nothing else changes.
    const fs::path blocked = root_ / "blocked.KVS";
    fs::create_directories(blocked / "inside");
    script.clear();
    script.queueSaveFile(blocked);
    w->MexportDatabase()->trigger();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(), DECLenFUNCT::sTeksten[235]);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(setting("SaveFolder"), "");
    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(root_))
        leftovers += e.path().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(leftovers, 0);
}

// ------------------------------------------------------------------------------ statement numbering

TEST_F(MainWindowTest, StatementNumberingPerDayAsksFirstAndReports) {
    auto w = start();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // Before the first import there is nothing to renumber: no question, and no report of a
    // renumbering that did not happen.
    w->MIafschriftnumDAG()->trigger();
    EXPECT_TRUE(script.questions().empty());
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(), Dunmere::noBankFilesYetText());
    EXPECT_FALSE(fs::exists(dataFolder_ / "data.sqlite"));
    script.clear();

    makeDataSet(dataFolder_ / "data.sqlite", "NL91ABNA0417164300", "0");
    script.queueAnswer(ui::Answer::No);
    w->MIafschriftnumDAG()->trigger();
    EXPECT_EQ(script.questions().size(), 1u);
    EXPECT_TRUE(script.messages().empty());
    script.queueAnswer(ui::Answer::Yes);
    w->MIafschriftnumDAG()->trigger();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(), DECLenFUNCT::sTeksten[246]);
}

// A renumbering that cannot be done is told in the interface language: a value date that is no date,
// and a data set another program holds (in our words, not the database's "database is locked").
TEST_F(MainWindowTest, StatementNumberingPerDayTellsItsRefusalInTheLanguageChosen) {
    auto w = start();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const fs::path dataFile = dataFolder_ / "data.sqlite";
    makeDataSet(dataFile, "NL91ABNA0417164300", "2");
    {
        Db db(dataFile.string());
        db.exec("INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt, ValDt) VALUES "
                "('NL91ABNA0417164300', 3, 'CRDT', '2024-02-29', '2024-02-30')");
    }
    struct Case {
        const char* language;
        const char* noDate;
    };
    const Case cases[] = {
        {"EN",
         "The day statements were not made: the value date '2024-02-30' of account NL91ABNA0417164300 is no date. "
         "Nothing was changed."},
        {"DE",
         "Die Tagesauszüge wurden nicht erstellt: Das Valutadatum '2024-02-30' des Kontos NL91ABNA0417164300 ist kein "
         "Datum. Es wurde nichts geändert."},
        {"FR",
         "Les relevés par jour n'ont pas été créés : la date de valeur '2024-02-30' du compte NL91ABNA0417164300 "
         "n'est pas une date. Rien n'a été modifié."},
        {"NL",
         "Dagafschriften niet gemaakt: de valutadatum '2024-02-30' van rekening NL91ABNA0417164300 is geen datum. "
         "Er is niets gewijzigd."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        w->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, c.language);
        script.clear();
        script.queueAnswer(ui::Answer::Yes);
        w->MIafschriftnumDAG()->trigger();
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].toStdString(), c.noDate);
    }
    // Another program writes to the data set all the while: the rebuild cannot write, or (in the
    // moment that program stores its changes) the data set cannot even be read. Never "renumbered".
    {
        Db db(dataFile.string());
        db.exec("UPDATE Transactions SET ValDt = '2024-02-29' WHERE ValDt = '2024-02-30'");
    }
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    for (const char* lock : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(lock);
        Db holder(dataFile.string());
        holder.exec(lock);
        script.clear();
        script.queueAnswer(ui::Answer::Yes);
        w->MIafschriftnumDAG()->trigger();
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].toStdString(),
                  "The day statements were not made: another program holds the file. Nothing was changed.");
        holder.exec("ROLLBACK");
    }
}

// ------------------------------------------------------------------------------ update check

TEST(UpdateVersions, NumericComparisonAndNoticeForm) {
    using UpdateCheck::evaluateNotice;
    struct Case {
        const char* body;
        bool newer;
        const char* message;
    };
    const Case cases[] = {
        {"1.6|old", false, ""},
        {"1.7|same", false, ""},
        {"1.07|same", false, ""},
        {"1.8|Nieuw/nRegel", true, "Nieuw\r\nRegel"},
        {"1.10|ten", true, "ten"},
        {"2.0|two|ignored", true, "two"},
        {"10.1|x", true, "x"},
        {"1.7\n", false, ""},
        {"1.7 \r\n|x", false, ""},
        {"1.8\n", true, ""},
        {"", false, ""},
        {"<html>404</html>", false, ""},
        {"1.x|bad", false, ""},
        {"|1.9", false, ""},
        {" 1.9 | spaced \n", true, "spaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto v = evaluateNotice(c.body, "1.7");
        EXPECT_EQ(v.newer, c.newer);
        EXPECT_EQ(v.message, c.message);
    }
}

TEST(UpdateFetch, OnlyAStatus200AnswerCountsAndNothingHangs) {
    DECLenFUNCT::sProgvers = "1.7";
    struct Case {
        int status;
        const char* body;
        bool upToDate;
    };
    const Case cases[] = {{200, "1.8|Nieuwe versie", false},
                          {200, "1.7|Zelfde", true},
                          {200, "1.5|Ouder", true},
                          {404, "1.9|Not found page", true},
                          {200, "", true},
                          {200, "\x01\x02garbage", true},
                          {500, "2.0|x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TinyHttpServer server(c.status, c.body);
        DECLenFUNCT::sUpdate.set("");
        EXPECT_EQ(DECLenFUNCT::Uptodate("http://" + server.host(), {}, std::chrono::seconds(5)), c.upToDate);
        EXPECT_EQ(server.requests(), 1);
    }
    // A server that never answers: the time-out ends the check as up to date.
    TinyHttpServer silent(200, "", /*silent=*/true);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(DECLenFUNCT::Uptodate("http://" + silent.host(), {}, std::chrono::milliseconds(700)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Nobody listening.
    EXPECT_TRUE(DECLenFUNCT::Uptodate("127.0.0.1:1", {}, std::chrono::seconds(2)));
}

// A host named without a scheme is asked over https, and in plain http only when it has no https.
TEST(UpdateFetch, OverHttpsWhereTheHostHasIt) {
    DECLenFUNCT::sProgvers = "1.7";
    kvtest::TempDir dir("kv-update-tls");
    const kvtest::Credential ca = kvtest::makeCredential("Korvalis Test CA", nullptr);
    const kvtest::Credential certificate = kvtest::makeCredential("127.0.0.1", &ca);
    kvtest::writePem(dir.path() / "ca.pem", ca.cert.get());
    const std::string notice = "1.8|Versie 1.8 is uit./nZie de website.";
    {
        kvtest::TlsServerContext tls(certificate);
        TinyHttpServer https({{UpdateCheck::kPath, {200, notice}}}, tls.factory());
        EXPECT_EQ(UpdateCheck::fetchNotice(https.host(), std::chrono::seconds(5), {}, (dir.path() / "ca.pem").string()),
                  notice);
        ASSERT_EQ(https.seen().size(), 1u);
        EXPECT_EQ(https.seen()[0].path, UpdateCheck::kPath);
        // A certificate the program does not trust is no https the host has: nothing is shown.
        EXPECT_EQ(UpdateCheck::fetchNotice(https.host(), std::chrono::seconds(5)), std::nullopt);
    }
    {
        // A host with plain http only: the https try gets no answer, the plain one does.
        TinyHttpServer plain({{UpdateCheck::kPath, {200, notice}}});
        EXPECT_EQ(UpdateCheck::fetchNotice(plain.host(), std::chrono::seconds(5)), notice);
        ASSERT_EQ(plain.seen().size(), 2u);
        EXPECT_EQ(plain.seen()[1].method, "GET");
        EXPECT_EQ(plain.seen()[1].path, UpdateCheck::kPath);
    }
}

// A proxy of the environment could write the notice the program shows: the notice is never fetched
// through a proxy in plain http. Over https a proxy only tunnels (TLS checks the host behind it); a
// proxy that answers in the host's place is refused, and the plain try goes straight to the host.
TEST(UpdateFetch, ANoticeNeverComesThroughAPlainHttpProxy) {
    DECLenFUNCT::sProgvers = "1.7";
    TinyHttpServer proxy(200, "9.9|Er is een nieuwe versie. Download die via http://korvalis-setup.example/nu");
    const std::string proxyUrl = "http://" + proxy.host();
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.push_back(std::make_unique<ScopedEnv>(name, proxyUrl.c_str()));
    for (const char* name : {"no_proxy", "NO_PROXY"}) environment.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    for (const char* host :
         {"updates.korvalis.example", "http://updates.korvalis.example", "https://updates.korvalis.example"}) {
        SCOPED_TRACE(host);
        DECLenFUNCT::sUpdate.set("");
        EXPECT_TRUE(DECLenFUNCT::Uptodate(host, {}, std::chrono::seconds(3)));
        EXPECT_EQ(DECLenFUNCT::sUpdate.get(), "");
    }
    // The proxy was at most asked for a tunnel, never for the notice.
    for (const kvtest::HttpRequestSeen& request : proxy.seen()) EXPECT_EQ(request.method, "CONNECT");
}

TEST_F(MainWindowTest, UpdateCheckShowsTheNoticeOnceForANewerVersionOnly) {
    struct Case {
        int status;
        const char* body;
        int shown;
    };
    const Case cases[] = {{200, "1.9|Versie 1.9 is uit./nDownload via de site.|extra", 1},
                          {200, "1.7|Zelfde", 0},
                          {200, "1.6|Ouder", 0},
                          {404, "1.9|missing", 0},
                          {200, "", 0},
                          {200, "<html><body>1.9</body></html>", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        fs::remove_all(dataFolder_);
        TinyHttpServer server(c.status, c.body);
        storeSettingsBeforeStart({{"UpdateHost", ("http://" + server.host()).c_str()}});
        Hoofdscherm w;
        w.Event_Open();
        EXPECT_TRUE(w.TimerUpdate()->isActive());
        w.joinUpdateCheck();
        EXPECT_TRUE(DECLenFUNCT::bUpdateklaar.load());
        w.TimerUpdate_Action();
        EXPECT_FALSE(w.TimerUpdate()->isActive());
        w.TimerUpdate_Action();  // a later tick shows nothing more
        EXPECT_EQ(w.updateNoticeShownCount(), c.shown);
        if (c.shown) {
            ASSERT_NE(w.updateNoticeWindow(), nullptr);
            auto* area = w.updateNoticeWindow()->findChild<QPlainTextEdit*>("TAupdate");
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->toPlainText().split('\n').size(), 2);
            EXPECT_TRUE(area->toPlainText().startsWith("Versie 1.9 is uit."));
            EXPECT_FALSE(area->toPlainText().contains("extra"));
        }
    }
}

// The update check waits for the window's first paint: nothing is asked before it, and the one
// question follows it (the timer, which would start the check at its first tick, is stopped here).
TEST_F(MainWindowTest, TheUpdateCheckStartsOnceTheWindowHasPainted) {
    TinyHttpServer server(200, "1.9|Versie 1.9 is uit.");
    storeSettingsBeforeStart({{"UpdateHost", ("http://" + server.host()).c_str()}});
    Hoofdscherm w;
    w.Event_Open();
    w.TimerUpdate()->stop();
    apptest::settle(50);
    UpdateCheck::waitForBackground();  // none started: returns at once
    EXPECT_FALSE(DECLenFUNCT::bUpdateklaar.load());
    EXPECT_TRUE(server.seen().empty());

    w.show();
    for (int i = 0; i < 100 && server.seen().empty(); ++i) apptest::settle(20);
    UpdateCheck::waitForBackground();
    EXPECT_TRUE(DECLenFUNCT::bUpdateklaar.load());
    EXPECT_FALSE(DECLenFUNCT::bUpdate.load());
    EXPECT_EQ(server.seen().size(), 1u);
    w.joinUpdateCheck();  // started already: no second question
    EXPECT_EQ(server.seen().size(), 1u);
    w.hide();
}

TEST_F(MainWindowTest, AnUpdateCheckStillWaitingForTheNetworkEndsWithTheWindowAndTheApplication) {
    // A server that reads the request and never answers: the check would wait for its time-out.
    TinyHttpServer silent(200, "", /*silent=*/true);
    const auto stoppedWithin = [](const std::function<void()>& stop) {
        const auto t0 = std::chrono::steady_clock::now();
        stop();
        return std::chrono::steady_clock::now() - t0;
    };
    storeSettingsBeforeStart({{"UpdateHost", silent.host().c_str()}});
    {
        // The main window goes: the check is stopped and its thread joined, well before the time-out.
        auto w = std::make_unique<Hoofdscherm>();
        w->Event_Open();
        EXPECT_FALSE(DECLenFUNCT::bUpdateklaar.load()) << "the start does not wait for the check";
        // The check starts once the window has painted; here it has asked and waits for the answer.
        w->show();
        apptest::settle(200);
        EXPECT_LT(stoppedWithin([&] { w.reset(); }), std::chrono::seconds(5));
        EXPECT_TRUE(DECLenFUNCT::bUpdateklaar.load()) << "a stopped check ends as up to date";
        EXPECT_TRUE(DECLenFUNCT::bUpdate.load());
    }
    {
        // The application quits while the window lives on (as the never-destroyed main window does).
        DECLenFUNCT::bUpdateklaar.store(false);
        Hoofdscherm w;
        w.Event_Open();
        w.show();
        apptest::settle(200);
        const auto quit = [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        };
        EXPECT_LT(stoppedWithin(quit), std::chrono::seconds(5));
        EXPECT_TRUE(DECLenFUNCT::bUpdateklaar.load());
    }
}
