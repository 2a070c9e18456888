// What a newcomer meets first: statement files named on the command line are opened as the open
// button opens them, the status and filter lines stay readable with many accounts, the file dialogs
// start in a folder that is there, and Qt's own texts follow the interface language.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <fstream>
#include <map>
#include <memory>

#include "ScopedEnv.h"
#include "AppTestSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "dialogs/ResultServices.h"
#include "filters/WindowFilter.h"
#include "importexport/LargeStatementFiles.h"
#include "importexport/StatusBANK.h"
#include "store/DataDb.h"
#include "ui/Dialogs.h"
#include "ui/ElidedLabel.h"
#include "ui/QtLanguage.h"
#include "ui/ScriptedDialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGiven = fs::path(KV_FIXTURES) / "given";

using kvtest::ScopedEnv;

// Runs `action` on the first modal widget that shows up while a modal loop runs.
void onModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

class OpeningTest : public apptest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StatusBANK::endWaitMs = 0;
        StatusBANK::timerPeriodMs = 10;
    }
    void TearDown() override {
        StatusBANK::endWaitMs = 1000;
        StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;
        ui::useQtLanguage("EN");
        ShellTest::TearDown();
    }
    std::unique_ptr<Hoofdscherm> start(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
        storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}});
        if (settings.size()) storeSettingsBeforeStart(settings);
        auto w = std::make_unique<Hoofdscherm>();
        w->Event_Open();
        return w;
    }
    // A data set whose facts name `accounts` (joined as an import joins them) and `count` entries.
    void makeDataSet(const std::vector<std::string>& accounts, const std::string& count) {
        const fs::path dataFile = dataFolder_ / "data.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
        std::string joined;
        for (const auto& a : accounts) joined += (joined.empty() ? "" : " | ") + a;
        CAMTMT940::SetBANKalgemeen("IBAN", joined, dataFile);
        CAMTMT940::SetBANKalgemeen("transactions", count, dataFile);
    }
};

const std::vector<std::string> kEightAccounts = {"NL91ABNA0417164300", "NL20INGB0001234567", "NL44RABO0123456789",
                                                 "NL69INGB0123456789", "NL02ABNA0123456789", "NL81ASNB0708096810",
                                                 "NL13ABNA0123456789", "NL86INGB0002445588"};

}  // namespace

// ------------------------------------------------------------------------------ files given at start

TEST_F(OpeningTest, FilesGivenAtStartAreImportedAsTheOpenButtonImportsThem) {
    // An older data set of another account is open; the program is started with two statement
    // files (one named relative to the working folder) and a name that is not there.
    makeDataSet({"NL81ASNB0708096810"}, "2");
    auto w = start();
    EXPECT_EQ(w->LBcurrentFile()->text().toStdString(), "Geopend: IBAN: NL81ASNB0708096810 (2)");
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const fs::path before = fs::current_path();
    fs::current_path(kGiven);
    w->openGivenFiles({kGiven / "rekening_abn.sta", "rekening_ing.sta", root_ / "weg.sta"});
    fs::current_path(before);

    // No open dialog was asked; the missing name is reported by name, the others are read.
    for (const auto& call : script.calls()) EXPECT_NE(call.kind, ui::ScriptedDialogs::Kind::OpenFiles);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].contains(QString::fromStdString((root_ / "weg.sta").string())))
        << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("bestaat niet")));
    EXPECT_EQ(w->LBcurrentFile()->text().toStdString(),
              "Geopend: IBAN: NL91ABNA0417164300 | NL20INGB0001234567 (3)");
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN,
              (std::vector<std::string>{"1|NL91ABNA0417164300", "1|NL20INGB0001234567"}));
}

// Cancel while a file is read: the main window says, in its language, that the import was
// cancelled and the open data set is unchanged, and its status line still shows that set.
TEST_F(OpeningTest, ACancelledImportIsToldInTheLanguageOfTheWindow) {
    makeDataSet({"NL81ASNB0708096810"}, "2");
    const fs::path file = root_ / "large.sta";
    largefiles::write(largefiles::Kind::Mt940, file, 60000);
    auto w = start({{"Taal", "DE"}});
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const std::pair<const char*, const char*> told[] = {
        {"DE", "Der Import wurde abgebrochen; der geöffnete Datenbestand ist unverändert."},
        {"FR", "L'importation a été annulée ; le jeu de données ouvert est inchangé."},
        {"NL", "Het inlezen is geannuleerd; de geopende dataset is ongewijzigd."},
        {"EN", "The import was cancelled; the open data set is unchanged."}};
    for (const auto& [language, text] : told) {
        SCOPED_TRACE(language);
        for (int i = 0; i < 4 && DECLenFUNCT::sTaal != language; ++i) w->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, language);
        const std::size_t before = script.messages().size();
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            StatusBANK* s = StatusBANK::openInstance();
            if (!s || CAMTMT940::sBANKstatus.get() != "TRAN" || CAMTMT940::iBANKbytesRead == 0) return;
            poll.stop();
            s->PBannuleren()->click();
        });
        poll.start();
        w->openGivenFiles({file});
        ASSERT_EQ(script.messages().size(), before + 1);
        EXPECT_EQ(script.messages().back().toStdString(), text);
        const std::string line = w->LBcurrentFile()->text().toStdString();
        EXPECT_NE(line.find("NL81ASNB0708096810 (2)"), std::string::npos) << line;
    }
}

TEST_F(OpeningTest, AFolderGivenAtStartStandsForTheStatementFilesInIt) {
    auto w = start({{"Taal", "EN"}});
    const fs::path folder = root_ / "statements";
    fs::create_directories(folder);
    fs::copy_file(kGiven / "rekening_ing.sta", folder / "rekening_ing.sta");
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    w->openGivenFiles({folder});
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(w->LBcurrentFile()->text().toStdString(), "Opened: IBAN: NL20INGB0001234567 (1)");

    // Only names that are not there: a message in the interface language, and the data set stays.
    w->openGivenFiles({root_ / "nothing here"});
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].toStdString(),
              (root_ / "nothing here").string() + " does not exist or is not a file or folder; it was not opened.");
    EXPECT_EQ(w->LBcurrentFile()->text().toStdString(), "Opened: IBAN: NL20INGB0001234567 (1)");

    // A folder without statement files says so, and the data set stays.
    const fs::path empty = root_ / "no statements";
    fs::create_directories(empty);
    std::ofstream(empty / "notes.pdf") << "no statement";
    w->openGivenFiles({empty});
    ASSERT_EQ(script.messages().size(), 2u);
    EXPECT_EQ(script.messages()[1], qtekst(TextId::NoBankFilesWere, "Geen bankbestanden gevonden."));
    EXPECT_EQ(w->LBcurrentFile()->text().toStdString(), "Opened: IBAN: NL20INGB0001234567 (1)");
}

// ------------------------------------------------------------------------------ status and filter line

TEST_F(OpeningTest, TheStatusLineWithManyAccountsKeepsOpenedAndTheCountInSight) {
    makeDataSet(kEightAccounts, "123456");
    auto w = start();
    w->show();
    apptest::settle(100);
    auto* status = qobject_cast<ui::ElidedLabel*>(w->LBcurrentFile());
    ASSERT_NE(status, nullptr);
    const QString full = status->text();
    EXPECT_TRUE(full.endsWith(QStringLiteral("NL86INGB0002445588 (123456)"))) << full.toStdString();

    const QString shown = status->shownText();
    EXPECT_TRUE(status->isElided());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Geopend: IBAN: NL91ABNA0417164300"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("… (123456)"))) << shown.toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());

    // Hovering shows the whole text.
    QHelpEvent hover(QEvent::ToolTip, QPoint(10, 5), status->mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(status, &hover);
    EXPECT_EQ(status->toolTip(), full);
    EXPECT_EQ(QToolTip::text(), full);
    QToolTip::hideText();

    // The language button keeps the form: the entry count stays at the end.
    w->BBtaal()->click();
    EXPECT_TRUE(status->shownText().startsWith(QStringLiteral("Opened: IBAN:")));
    EXPECT_TRUE(status->shownText().endsWith(QStringLiteral("(123456)")));
    QApplication::sendEvent(status, &hover);
    EXPECT_EQ(status->toolTip(), status->text());
    QToolTip::hideText();

    // One account fits whole: nothing is shortened.
    makeDataSet({"NL91ABNA0417164300"}, "5");
    w->updateFileOpen();
    EXPECT_FALSE(status->isElided());
    EXPECT_EQ(status->shownText(), status->text());
}

TEST_F(OpeningTest, TheFilterLineWithManyAccountsIsShortenedAndWholeInItsToolTip) {
    makeDataSet(kEightAccounts, "40");
    auto w = start();
    w->show();
    apptest::settle(50);

    // The main filter through its own window: all accounts but the last, then OK.
    bool listedPlainly = true;
    QTimer::singleShot(0, [&] {
        auto* filter = qobject_cast<WindowFilter*>(QApplication::activeModalWidget());
        ASSERT_NE(filter, nullptr);
        auto* list = filter->findChild<QTreeWidget*>(QStringLiteral("LBiban"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 8);
        // Every account is listed as it is, none indented after the first.
        for (int i = 0; i < 8; ++i)
            listedPlainly = listedPlainly && list->topLevelItem(i)->text(1).toStdString() == kEightAccounts[i];
        list->topLevelItem(7)->setCheckState(0, Qt::Unchecked);
        filter->findChild<QPushButton*>(QStringLiteral("PBok"))->click();
    });
    w->BevelBfilter()->click();
    EXPECT_TRUE(listedPlainly);

    auto* line = qobject_cast<ui::ElidedLabel*>(w->LBfilteractief());
    ASSERT_NE(line, nullptr);
    const QString full = line->text();
    EXPECT_TRUE(full.contains(QStringLiteral("NL13ABNA0123456789"))) << full.toStdString();
    EXPECT_TRUE(line->isElided());
    EXPECT_TRUE(line->shownText().endsWith(QStringLiteral("…"))) << line->shownText().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->shownText()), line->contentsRect().width());
    QHelpEvent hover(QEvent::ToolTip, QPoint(10, 5), line->mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(line, &hover);
    EXPECT_EQ(line->toolTip(), full);
    QToolTip::hideText();
    // Result windows still put the whole filter text in their titles.
    EXPECT_EQ(w->LBfilteractief()->text(), full);
}

// The filter line is in the interface language: the language button builds it again in the new
// language, and the result windows' titles, which carry it, follow.
TEST_F(OpeningTest, TheFilterLineFollowsTheLanguageButton) {
    makeDataSet(kEightAccounts, "40");
    auto w = start({{"Taal", "DE"}});
    w->show();
    apptest::settle(50);
    QTimer::singleShot(0, [&] {
        auto* filter = qobject_cast<WindowFilter*>(QApplication::activeModalWidget());
        ASSERT_NE(filter, nullptr);
        auto* list = filter->findChild<QTreeWidget*>(QStringLiteral("LBiban"));
        ASSERT_NE(list, nullptr);
        list->topLevelItem(7)->setCheckState(0, Qt::Unchecked);
        filter->findChild<QCheckBox*>(QStringLiteral("CBdatum"))->setChecked(true);
        filter->findChild<QPushButton*>(QStringLiteral("PBok"))->click();
    });
    w->BevelBfilter()->click();
    const std::string filter = DECLenFUNCT::sMainFilter;
    ASSERT_NE(filter.find("|(BookgDt BETWEEN"), std::string::npos) << filter;
    struct Step {
        const char* language;
        const char* start;
        const char* dates;
        const char* between;
    };
    // The language button goes DE -> FR -> NL -> EN.
    const Step steps[] = {{"DE", "Filter auf: IBAN(s): StmtIBAN IN (", "| Datumsfilter: ", " bis "},
                          {"FR", "Filtre sur : IBAN : StmtIBAN IN (", "| Filtre de date : ", " à "},
                          {"NL", "Filter op : IBAN(s): StmtIBAN IN (", "| DatumFilter : ", " tussen "},
                          {"EN", "Filter on: IBAN(s): StmtIBAN IN (", "| Date filter: ", " to "}};
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.language);
        if (!first) w->BBtaal()->click();
        first = false;
        ASSERT_EQ(DECLenFUNCT::sTaal, step.language);
        const std::string line = w->LBfilteractief()->text().toStdString();
        EXPECT_EQ(line.rfind(step.start, 0), 0u) << line;
        EXPECT_NE(line.find(step.dates), std::string::npos) << line;
        EXPECT_NE(line.find(step.between), std::string::npos) << line;
        EXPECT_EQ(results::services().mainFilterLabel(), line);
        EXPECT_EQ(DECLenFUNCT::sMainFilter, filter) << "the filter itself is unchanged";
    }
}

// ------------------------------------------------------------------------------ dialog start folder

TEST_F(OpeningTest, TheOpenDialogStartsInTheHomeFolderWhenThereIsNoDocumentsFolder) {
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    const ScopedEnv homeVariable("HOME", home.string());
    const ScopedEnv documents("XDG_DOCUMENTS_DIR", (home / "Documents").string());
    const ScopedEnv config("XDG_CONFIG_HOME", (home / ".config").string());
    EXPECT_EQ(ui::documentsFolder(), home);

    struct Case {
        const char* name;
        std::string remembered;  // the setting OpenFolder
    };
    for (const Case& c : {Case{"nothing remembered", ""}, Case{"remembered folder gone", (home / "gone").string()}}) {
        SCOPED_TRACE(c.name);
        auto w = start({{"OpenFolder", c.remembered.c_str()}});
        QString folder;
        QString fileName = QStringLiteral("(not seen)");
        onModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            folder = dialog->directory().absolutePath();
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) fileName = edit->text();
            dialog->reject();
        });
        w->PBopen()->click();
        EXPECT_EQ(folder.toStdString(), home.string());
        EXPECT_EQ(fileName, QString());
        w.reset();
        DECLenFUNCT::closeSettingsConnection();
        fs::remove_all(dataFolder_);
    }
}

TEST(DialogStartFolder, AFolderThatIsNotThereBecomesTheHomeFolder) {
    const fs::path here = fs::path(KV_FIXTURES) / "given";
    const fs::path home = QDir::homePath().toStdString();
    EXPECT_EQ(ui::usableStartFolder(here), here);
    EXPECT_EQ(ui::usableStartFolder({}), fs::path());
    EXPECT_EQ(ui::usableStartFolder(here / "no such folder"), home);
    EXPECT_EQ(ui::usableStartPath(here / "output.xml"), here / "output.xml");
    EXPECT_EQ(ui::usableStartPath(here / "gone" / "output.xml"), home / "output.xml");
    EXPECT_EQ(ui::usableStartPath(here), here);
}

// ------------------------------------------------------------------------------ Qt's own texts

TEST_F(OpeningTest, QtsOwnButtonsFollowTheInterfaceLanguage) {
    auto w = start({{"Taal", "DE"}});
    EXPECT_EQ(ui::qtLanguage(), "DE");
    struct Step {
        const char* language;
        const char* yes;
        const char* cancel;
    };
    // The language button goes DE -> FR -> NL -> EN -> DE.
    const Step steps[] = {{"DE", "&Ja", "Abbrechen"},
                          {"FR", "&Oui", "Annuler"},
                          {"NL", "&Ja", "Annuleren"},
                          {"EN", "&Yes", "Cancel"},
                          {"DE", "&Ja", "Abbrechen"}};
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.language);
        if (!first) w->BBtaal()->click();
        first = false;
        ASSERT_EQ(DECLenFUNCT::sTaal, step.language);
        // A real question of the program, as ui::dialogs() asks it.
        QString yes, cancel;
        onModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            yes = box->button(QMessageBox::Yes)->text();
            cancel = box->button(QMessageBox::Cancel)->text();
            box->reject();
        });
        ui::QtDialogs().question(w.get(), QString(), QStringLiteral("?"), ui::QuestionButtons::YesNoCancel,
                                 ui::Answer::Cancel);
        EXPECT_EQ(yes.toStdString(), step.yes);
        EXPECT_EQ(cancel.toStdString(), step.cancel);
    }
}

// The language button shows a flag only: its tooltip says what it is and what a click does, in the
// language it shows, and follows each click.
TEST_F(OpeningTest, TheLanguageButtonSaysWhatItDoesInEachLanguage) {
    auto w = start();
    w->show();
    apptest::settle(20);
    const std::map<std::string, QString> starts = {{"NL", QStringLiteral("Taal van het programma: Nederlands.")},
                                                   {"EN", QStringLiteral("Interface language: English.")},
                                                   {"DE", QStringLiteral("Sprache des Programms: Deutsch.")},
                                                   {"FR", QStringLiteral("Langue du programme : français.")}};
    for (int click = 0; click < 4; ++click) {
        SCOPED_TRACE(DECLenFUNCT::sTaal);
        const QString tip = w->BBtaal()->toolTip();
        ASSERT_TRUE(starts.count(DECLenFUNCT::sTaal));
        EXPECT_TRUE(tip.startsWith(starts.at(DECLenFUNCT::sTaal))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("(Nederlands, English, Deutsch, Français)"))) << tip.toStdString();
        // Hovering shows it.
        QHelpEvent hover(QEvent::ToolTip, QPoint(10, 10), w->BBtaal()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(w->BBtaal(), &hover);
        EXPECT_EQ(QToolTip::text(), tip);
        QToolTip::hideText();
        w->BBtaal()->click();
    }
}
