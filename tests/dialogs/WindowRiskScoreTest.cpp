// The risk settings window: first opening, the instruction string it builds and reads back, what
// "OK", a run and the close box store, the typing rules, and the keys that must do nothing.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "TempDir.h"
#include "analyses/Dunmere.h"
#include "analyses/RiskClassification.h"
#include "core/Db.h"
#include "store/DataDb.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowRiskScore.h"
#include "results/ModalHelper.h"

namespace {

// The 26 pairs "OK" stores right after the first opening.
const char* const kLayoutString =
    "feestdag|true|round|true|weekend|true|zterm|true|z2|true|ForeignIBAN|true|amnt|true|RareParty|true|Currency|true|"
    "Batch|true|missendeCP|true|date|VALUE|fct_feestdag|1|fct_round|1|fct_weekend|1|fct_zterm|1|fct_amnt|1|fct_rare|1|"
    "fct_NOIBAN|1|fct_OTHCUR|1|fct_BATCH|1|fct_OntbrCP|1|fct_zscore1|1|fct_zscore2|2|fct_zscore3|3|amntsize|100000";

// Replaces the surroundings of the window: settings live in a map, writes are counted, and a
// started run is only recorded, not carried out. Tests put text into the map, open a window with
// fresh(), work its controls and then look at the map, the counter and the recorded runs.
class RiskWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        // Indexing the map makes a missing tag read as an empty string, which is how a first
        // opening looks to the window.
        results::services().getSetting = [this](const std::string& tag) { return settings[tag]; };
        results::services().setSetting = [this](const std::string& tag, const std::string& value) {
            settings[tag] = value;
            ++writes;
        };
        // Stands in for the real run. The instruction string is taken from sSHARE and the task
        // number from iTaskprogressBar, so the window must have set both before it calls the
        // starter.
        WindowRiskScore::setTaskStarter([this](QWidget*) {
            runs.push_back(DECLenFUNCT::sSHARE);
            taskCode = DECLenFUNCT::iTaskprogressBar.load();
        });
    }
    void TearDown() override {
        // The starter and the two services hold a pointer to this fixture, so they are dropped
        // before it is destroyed.
        WindowRiskScore::setTaskStarter({});
        results::resetServices();
        testsupport::pump();
    }
    // A line edit inserts the text an event carries, not its key code, so typing needs the text as
    // well.
    static void key(QWidget* w, int k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }
    // Opens a fresh instance (the previous one is closed first).
    WindowRiskScore* fresh() {
        // instance() hands out the open window or makes one, so with none open this makes one just
        // to close it. The pump completes the close, and the second call then builds a window from
        // the settings as they are now. Change the map before calling fresh(), not after.
        WindowRiskScore::instance()->close();
        testsupport::pump();
        return WindowRiskScore::instance();
    }

    std::map<std::string, std::string> settings;
    // Counts every store, so that writing an unchanged value is noticed too.
    int writes = 0;
    // One instruction string for each started run, in order.
    std::vector<std::string> runs;
    std::int64_t taskCode = 0;
};

TEST_F(RiskWindowTest, TheAmountLabelEndsBeforeItsFieldInEveryLanguage) {
    // Taalkeuze() loads the interface texts from here, so the folder is set before the first
    // language is chosen.
    Platform::setResourcesFolder(std::filesystem::path(KV_BINARY_DIR) / "resources");
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        // The window is made after the language is chosen, so its captions are in that language.
        WindowRiskScore* w = fresh();
        w->show();
        testsupport::pump();
        QLabel* label = w->LBbedrag();
        const QRect field = w->TFamnthigher()->geometry();
        EXPECT_LT(label->geometry().right(), field.left());
        // The whole caption fits in the label's box (on a second line where it must).
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        // The height check is not enough by itself: a single word wider than the label cannot
        // wrap, so the width of the wrapped text is measured too.
        EXPECT_LE(label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, label->text()).width(),
                  label->contentsRect().width());
        // The label stays beside its row: its box is centred on the field.
        EXPECT_NEAR(label->geometry().center().y(), field.center().y(), 2);
        w->close();
    }
    DECLenFUNCT::resetToInitial();
    // SetUp does not reset the resources folder, so it is put back here for the tests that follow.
    Platform::setResourcesFolder({});
}

// One test, one name: each check box carries the name that the summary per risk flag (and with it
// the risk explanation) gives its flag, in every interface language.
TEST_F(RiskWindowTest, EveryTestHasTheNameOfItsFlagInTheFlagSummary) {
    kvtest::TempDir dir{"kv-risk-names"};
    // The analysis looks for data.sqlite in this folder.
    DECLenFUNCT::fappDATA = dir.path();
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    const char* const flags[] = {"flag_Z2",       "flag_Round", "flag_words",        "flag_weekend",
                                 "flag_holiday",  "flag_amnt",  "flag_rare_party",   "flag_foreign_iban",
                                 "flag_currency", "flag_batch", "flag_missing_party"};
    {
        // One risk row per flag, each with only its own flag set.
        Db data((dir.path() / "data.sqlite").string(), "", OpenMode::ReadWrite);
        // The risk table is built by hand with only a few fixed columns and the eleven flags, so
        // no classification run is needed.
        std::string columns = "trRowID INTEGER, Amt REAL, RiskScore INTEGER";
        for (const char* f : flags) columns += std::string(", ") + f + " INTEGER";
        data.exec("CREATE TABLE RisicoclassificatieKV (" + columns + ")");
        int row = 0;
        for (const char* f : flags) {
            ++row;
            // Row n sets the n-th flag to 1 and leaves the other flags NULL, so each flag turns up
            // in the summary on its own.
            data.exec("INSERT INTO RisicoclassificatieKV (trRowID, Amt, RiskScore, " + std::string(f) + ") VALUES (" +
                      std::to_string(row) + ", -100.5, 1, 1)");
        }
    }
    Platform::setResourcesFolder(std::filesystem::path(KV_BINARY_DIR) / "resources");
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        // Asked again for each language, because the names in the summary follow the chosen one.
        // Rows and columns count from 1: column 1 holds the flag, column 2 its name.
        const std::shared_ptr<Dataset> summary = Dunmere::DSanalyse(71);
        ASSERT_EQ(summary->rowcount, 11);
        std::map<std::string, std::string> nameOfFlag;
        for (std::int64_t r = 1; r <= summary->rowcount; ++r)
            nameOfFlag[summary->GetCell(r, 1)] = summary->GetCell(r, 2);

        WindowRiskScore* w = fresh();
        // Ties each check box to its flag column. A flag the summary lacks would yield an empty
        // name from the map and fail the comparison.
        const std::pair<QCheckBox*, const char*> tests[] = {{w->CBzscore(), "flag_Z2"},
                                                            {w->CBzeldzaam(), "flag_rare_party"},
                                                            {w->CBamount(), "flag_amnt"},
                                                            {w->CBround(), "flag_Round"},
                                                            {w->CBzoektermen(), "flag_words"},
                                                            {w->CBForeignIBAN(), "flag_foreign_iban"},
                                                            {w->CBweekend(), "flag_weekend"},
                                                            {w->CBfeestdag(), "flag_holiday"},
                                                            {w->CBCurrency(), "flag_currency"},
                                                            {w->CBBatch(), "flag_batch"},
                                                            {w->CBmissingParty(), "flag_missing_party"}};
        // A set drops repeats, so two boxes with the same caption would bring the count below
        // eleven, even if the summary repeated that caption as well.
        std::set<std::string> names;
        for (const auto& [box, flag] : tests) {
            EXPECT_EQ(box->text().toStdString(), nameOfFlag[flag]) << flag;
            names.insert(box->text().toStdString());
        }
        EXPECT_EQ(names.size(), 11u) << "eleven tests, eleven different names";
        w->show();
        // The boxes get their final widths once the window is shown and its events are processed,
        // so the fit is measured after this.
        testsupport::pump();
        // Each name fits its box in full.
        for (const auto& [box, flag] : tests) EXPECT_LE(box->sizeHint().width(), box->width()) << flag;
        w->close();
    }
    // The fixed Dutch names stay the Dutch ones.
    DECLenFUNCT::sTaal = "NL";
    // The loop ended on French, so Dutch has to be loaded again before the window is made.
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    WindowRiskScore* w = fresh();
    EXPECT_EQ(w->CBzeldzaam()->text(), QStringLiteral("Zeldzame tegenpartij"));
    EXPECT_EQ(w->CBForeignIBAN()->text(), QStringLiteral("Niet IBAN tegenrekening"));
    EXPECT_EQ(w->CBzscore()->text(), QStringLiteral("Z-score"));
    w->close();
    DECLenFUNCT::resetToInitial();
    Platform::setResourcesFolder({});
}

TEST_F(RiskWindowTest, FirstOpeningShowsTheLayoutAndOkStoresTwentySixPairs) {
    WindowRiskScore* w = fresh();
    EXPECT_EQ(w->size(), QSize(848, 542));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Risicoclassificatie berekenen"));
    const QRect screen = QGuiApplication::screens().first()->geometry();
    // Centred on the first screen: on one 1920 pixels wide that starts at 0, x is (1920 - 848) / 2
    // = 536.
    EXPECT_EQ(w->x(), screen.x() + (screen.width() - 848) / 2);
    for (QCheckBox* c :
         {w->CBzscore(), w->CBzeldzaam(), w->CBamount(), w->CBround(), w->CBzoektermen(), w->CBForeignIBAN(),
          w->CBweekend(), w->CBfeestdag(), w->CBCurrency(), w->CBBatch(), w->CBmissingParty()})
        EXPECT_TRUE(c->isChecked()) << c->text().toStdString();
    EXPECT_EQ(w->TFzscore2()->text(), "2");
    EXPECT_EQ(w->TFamnthigher()->text(), "100000");
    EXPECT_TRUE(w->RBValDt()->isChecked());
    EXPECT_FALSE(w->RBBookgDt()->isChecked() || w->RBbeidedates()->isChecked());
    EXPECT_EQ(w->CBForeignIBAN()->toolTip(), "Flag indien tegenrekening geen IBAN nummer is.\r");
    EXPECT_TRUE(w->PBok()->font().bold() && w->LBbedrag()->font().bold() && w->GBweekendenfeestdag()->font().bold());

    w->show();
    const QPointer<WindowRiskScore> open(w);  // the window deletes itself once closed
    w->PBok()->click();
    testsupport::pump();
    EXPECT_EQ(settings["riskSetting"], kLayoutString);
    // 26 pairs make 52 pieces. The string has no bar at its end, so no empty piece is added.
    EXPECT_EQ(split(settings["riskSetting"], "|").size(), 52u);
    // The window may already be deleted or only hidden at this point; the pointer is tested first
    // so that a deleted one is not touched.
    EXPECT_TRUE(!open || !open->isVisible());
}

TEST_F(RiskWindowTest, StoredStringIsReadBackIntoTheControls) {
    struct Case {
        const char* stored;
        std::function<void(WindowRiskScore*)> check;
    } cases[] = {
        {"z2|false",
         [](WindowRiskScore* w) {
             // A stored string may be partial: only the keys in it change controls, and the rest
             // keep their layout values.
             EXPECT_FALSE(w->CBzscore()->isChecked());
             EXPECT_TRUE(w->CBround()->isChecked());
             EXPECT_EQ(w->TFzscore3()->text(), "3");
         }},
        {"fct_round||fct_weekend|2",
         [](WindowRiskScore* w) {
             // An empty value keeps its place between the two bars. If it were dropped,
             // "fct_weekend" would be taken as the value of "fct_round" and all later pairs would
             // shift by one.
             EXPECT_EQ(w->TFround()->text(), "");
             EXPECT_EQ(w->TFweekend()->text(), "2");
         }},
        {"round||weekend|ja|Batch|TRUE|bogus|1|date|BOTH|amntsize|123456789012345",
         [](WindowRiskScore* w) {
             // Only the word "true", in capitals or not, ticks a box, so both an empty value and
             // "ja" clear it. The unknown key "bogus" is skipped together with its value, and the
             // pairs after it are still read.
             EXPECT_FALSE(w->CBround()->isChecked());
             EXPECT_FALSE(w->CBweekend()->isChecked());
             EXPECT_TRUE(w->CBBatch()->isChecked());
             EXPECT_TRUE(w->RBbeidedates()->isChecked());
             EXPECT_EQ(w->TFamnthigher()->text(), "123456789012345");
         }},
        {"date|BOOK|date|zondag|fct_amnt|27|z2",  // another date word changes nothing; a last key alone is skipped
         [](WindowRiskScore* w) {
             EXPECT_TRUE(w->RBBookgDt()->isChecked());
             EXPECT_EQ(w->TFamount()->text(), "27");  // shown as stored
             EXPECT_TRUE(w->CBzscore()->isChecked());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Stored before fresh(), because the window reads the setting when it opens.
        settings["riskSetting"] = c.stored;
        c.check(fresh());
    }
    // The round trip: what the window builds it reads back unchanged.
    settings["riskSetting"] = "fct_round||fct_weekend|2|date|BOOK|Currency|false";
    WindowRiskScore* w = fresh();
    // Makeinstuctions() leaves its result in sInstructies. Called twice, it must give the same
    // string and not append a second set of pairs.
    w->Makeinstuctions();
    const std::string built = w->sInstructies;
    w->Makeinstuctions();
    EXPECT_EQ(w->sInstructies, built) << "a second build starts from scratch";
    EXPECT_NE(built.find("fct_round||fct_weekend|2"), std::string::npos);
    settings["riskSetting"] = built;
    w = fresh();
    w->Makeinstuctions();
    // The string built from a partial setting is complete, so opening a window on it and building
    // again must give it back exactly.
    EXPECT_EQ(w->sInstructies, built);
    w->close();
}

TEST_F(RiskWindowTest, RunUsesTheScreenAndStoresNothingCloseBoxStoresNothing) {
    settings["riskSetting"] = kLayoutString;
    WindowRiskScore* w = fresh();
    w->show();
    // Changed on screen only. The first run has to carry this change although the stored setting
    // still has the test on.
    w->CBzscore()->setChecked(false);
    w->PBuitvoeren()->click();
    w->TFround()->setText("");
    w->RBBookgDt()->setChecked(true);
    w->PBuitvoeren()->click();
    // Stops the test if a run is missing, because the lines below index both entries.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(taskCode, 60);
    EXPECT_NE(runs[0].find("z2|false"), std::string::npos);
    EXPECT_NE(runs[0].find("fct_round|1"), std::string::npos);
    // The next key directly after the two bars shows that the cleared weight was sent as empty,
    // not as 0 or 1.
    EXPECT_NE(runs[1].find("fct_round||fct_weekend"), std::string::npos);
    EXPECT_NE(runs[1].find("date|BOOK"), std::string::npos);
    EXPECT_TRUE(w->isVisible()) << "the window stays open after a run";
    // Comparing the stored text alone would miss a store that wrote the same string again.
    EXPECT_EQ(writes, 0);
    w->close();  // the close box
    testsupport::pump();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(settings["riskSetting"], kLayoutString);
    // Closing dropped the unticked box, so the new window goes back to the stored string.
    EXPECT_TRUE(fresh()->CBzscore()->isChecked()) << "the next opening shows the stored setting";
    WindowRiskScore::instance()->close();
}

TEST_F(RiskWindowTest, TypingRulesAndKeysThatDoNothing) {
    WindowRiskScore* w = fresh();
    w->show();
    w->TFround()->clear();
    w->TFround()->setFocus();
    // The minus, the point and the letter are refused, "7" is taken, and "8" is refused because
    // typing stops after one digit.
    for (const char* t : {"-", ".", "a", "7", "8"}) key(w->TFround(), QChar(t[0]).unicode(), QString::fromLatin1(t));
    EXPECT_EQ(w->TFround()->text(), "7");
    w->TFamnthigher()->clear();
    // Of the twenty digits typed, fifteen stay.
    for (int i = 0; i < 20; ++i) key(w->TFamnthigher(), Qt::Key_9, QStringLiteral("9"));
    key(w->TFamnthigher(), Qt::Key_Comma, QStringLiteral(","));
    EXPECT_EQ(w->TFamnthigher()->text(), QString(15, QLatin1Char('9')));

    // Sent to the window itself: Return must not press a button, and Escape must not close the
    // window as a QDialog normally would.
    key(w, Qt::Key_Return, QStringLiteral("\r"));
    key(w, Qt::Key_Escape, QString());
    testsupport::pump();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(writes, 0);
    w->close();
}

}  // namespace

// ------------------------------------------------------------------ the progress window of a run

namespace {

// Runs the real classification on a database in a temporary folder, with the settings still in the
// base class's map. Search terms come from a replaceable loader, and messages are collected
// instead of shown.
class RiskRunWindowTest : public RiskWindowTest {
protected:
    void SetUp() override {
        RiskWindowTest::SetUp();
        // Has to follow the base SetUp, which installs the recording starter; an empty function
        // brings the real run back.
        WindowRiskScore::setTaskStarter({});  // the real run: task 60 under the task window
        DECLenFUNCT::fappDATA = dir.path();
        // The first list holds the search terms, the second the notices to show, so each run here
        // has one term and no notice.
        risk::setTermLoader([] { return risk::TermLoad{{"huur"}, {}}; });
    }
    void TearDown() override {
        // Reset first, so the loader does not stay in force for tests outside this fixture.
        risk::setTermLoader({});
        RiskWindowTest::TearDown();
    }
    std::int64_t riskRows() {
        // Opened read-only, so that counting cannot create the database file or change it.
        Db db((dir.path() / "data.sqlite").string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM RisicoclassificatieKV");
        return st.step() ? st.getInt64(0) : -1;
    }
    kvtest::TempDir dir{"kv-risk-window"};
    ui::ScriptedDialogs shown;
    // Declared after shown, because it refers to it: it is built later and destroyed earlier.
    ui::ScopedDialogs installed{shown};
};

TEST_F(RiskRunWindowTest, MissingDataDatabaseShowsOneMessageAfterTheWindowCloses) {
    WindowRiskScore* w = fresh();
    w->show();
    w->PBuitvoeren()->click();  // returns when the task window has closed
    // The comparison takes in the whole list, so a second message about the same failure would
    // fail the test.
    EXPECT_EQ(shown.messages(), (std::vector<QString>{QStringLiteral("Database connectie mislukt.")}));
    // A failed run must not leave a new, empty database behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.sqlite"));
    EXPECT_TRUE(w->isVisible());
    w->close();
}

TEST_F(RiskRunWindowTest, SearchTermNoticeIsShownAndTheRunGoesOn) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    // Replaces the loader from SetUp with one that has a notice and no terms, as when the terms
    // cannot be read.
    risk::setTermLoader([] { return risk::TermLoad{{}, {"Kan geen verbinding maken met de database."}}; });
    WindowRiskScore* w = fresh();
    w->show();
    w->PBuitvoeren()->click();
    // The notice, then the word that the calculation has finished.
    EXPECT_EQ(shown.messages(),
              (std::vector<QString>{QStringLiteral("Kan geen verbinding maken met de database."),
                                    QStringLiteral("Risicoscores berekend. Aantal geclassificeerde transacties: 0.")}));
    EXPECT_EQ(riskRows(), 0) << "the run finished: an empty, existing risk table";
    w->close();
}

TEST_F(RiskRunWindowTest, AFinishedRunSaysHowManyTransactionsItClassified) {
    const auto file = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
    {
        Db db(file.string(), "", OpenMode::ReadWrite);
        db.exec(
            "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, ValDt, PartyNm) VALUES (10, 'DBIT', '2024-03-04', "
            "'2024-03-04', 'A'), (20, 'CRDT', '2024-03-05', '2024-03-05', 'B'), (30, 'DBIT', '2024-03-06', "
            "'2024-03-06', 'C')");
    }
    WindowRiskScore* w = fresh();
    w->show();
    w->PBuitvoeren()->click();
    EXPECT_EQ(shown.messages(),
              (std::vector<QString>{QStringLiteral("Risicoscores berekend. Aantal geclassificeerde transacties: 3.")}));
    // One risk row for each transaction, the incoming CRDT one included.
    EXPECT_EQ(riskRows(), 3);
    w->close();
}

// The progress window shows the run's counts from its opening to its end, never a bare "/", also
// when the run ends before the window's first tick.
TEST_F(RiskRunWindowTest, TheProgressWindowShowsItsCounts) {
    const auto file = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
    {
        Db db(file.string(), "", OpenMode::ReadWrite);
        db.exec(
            "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, ValDt, PartyNm) VALUES (10, 'DBIT', '2024-03-04', "
            "'2024-03-04', 'A'), (20, 'CRDT', '2024-03-05', '2024-03-05', 'B'), (30, 'DBIT', '2024-03-06', "
            "'2024-03-06', 'C')");
    }
    QStringList seen;
    QString last;
    int lastBar = -1;
    testsupport::ModalScript script;
    // Runs while the click on the run button below is still blocked in the task window. It notes
    // the first count and hooks into the end of the run, when the final values can be read.
    script.add([&](QWidget* m) {
        auto* t = qobject_cast<WindowSTATUSgeneral*>(m);
        if (!t) return false;
        seen << t->LBstatus()->text();
        // The finished signal comes while the dialog still exists, so its label and bar can be
        // read. The local variables are captured by reference, which works because the run ends
        // before the test function does.
        QObject::connect(t, &QDialog::finished, [&, t] {
            last = t->LBstatus()->text();
            lastBar = t->ProgressBaruitv()->value();
        });
        return true;
    });
    WindowRiskScore* w = fresh();
    w->show();
    w->PBuitvoeren()->click();
    ASSERT_EQ(seen.size(), 1);
    // How far the run is at the first look depends on timing, so only the form "number / number"
    // is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ / \\d+$")).match(seen[0]).hasMatch()) << seen[0].toStdString();
    // Three transactions were inserted, so both sides end on 3 and the bar stands at 100.
    EXPECT_EQ(last, QStringLiteral("3 / 3"));
    EXPECT_EQ(lastBar, 100);
    w->close();
}

TEST_F(RiskRunWindowTest, CancelStopsTheRunAndKeepsThePreviousTable) {
    const auto file = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(file), "");
    {
        Db db(file.string(), "", OpenMode::ReadWrite);
        // 400000 rows keep the run busy long enough to be cancelled halfway. The day is 1 + i % 9,
        // so it stays between 1 and 9 and fits the single digit after the 0: i = 8 gives
        // 2024-03-09, i = 9 gives 2024-03-01. Each text starts with "huur", the search term set in
        // SetUp.
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) INSERT INTO "
            "Transactions (Amt, CdtDbtInd, BookgDt, ValDt, Ustrd, PartyNm) SELECT i, 'DBIT', '2024-03-0' || (1 + i % "
            "9), "
            "'2024-03-05', 'huur ' || i, 'P' || (i % 500) FROM n");
        db.exec(risk::kCreateRiskTable);
        // Stands for the result of an earlier run, which a cancelled run has to leave in place.
        db.exec("INSERT INTO RisicoclassificatieKV (trRowID, Amt, RiskScore) VALUES (1, -1, 99)");
    }
    bool sawProgress = false;
    testsupport::ModalScript script;
    script.add([&](QWidget* m) {
        auto* t = qobject_cast<WindowSTATUSgeneral*>(m);
        if (!t) return false;
        // False means "ask again later", so Cancel is not pressed before the count shows that work
        // is under way.
        if (t->status().count.load() < 1) return false;  // wait until the pass runs
        sawProgress = true;
        EXPECT_EQ(t->code(), 60);
        EXPECT_EQ(t->LBtaskDESC()->text(), QStringLiteral("Risicoclassificatie berekenen"));
        // This is the cancel button; after the click the run has to end without finishing its
        // table.
        t->PushButton1()->click();
        return true;
    });
    WindowRiskScore* w = fresh();
    w->show();
    w->PBuitvoeren()->click();
    // The checks inside the script count only if it ran, so this confirms that the progress window
    // was met.
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(shown.messages().empty()) << "a cancelled run says nothing";
    // One row is the earlier result. A replaced or partly filled table would give another number.
    EXPECT_EQ(riskRows(), 1) << "the previous table stays";
    w->close();
}

}  // namespace
