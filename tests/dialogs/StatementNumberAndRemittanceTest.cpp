// The statement-number dialog (settings AFSCHRNR / AFSCHRNRTYPE) and the remittance-kind dialog
// (answer "S" or "U" in sSHARE): what they show, store and answer, where they open, and the keys
// and close requests that must not end them.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "TempDir.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "dialogs/Placement.h"
#include "dialogs/WindowSTRUCUNST.h"
#include "dialogs/WindowsAfschriftnrINST.h"
#include "results/ModalHelper.h"
#include "store/Statements.h"

namespace {

// The events go straight to the widget through sendEvent, so neither focus nor a visible window is
// needed, and the handlers have run when this returns. Qt passes a key the widget leaves unhandled
// on to its parent, so a key sent to a field can still reach the dialog.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// A stand-in for the main window: its content area at a given place, 745 x 532.
struct MainStandIn {
    // Members are built in declaration order. This reference has to stay above the window, because
    // Qt aborts when a QWidget is made before the application object.
    QApplication& application = testsupport::app();  // before the first widget
    QWidget window;
    // setGeometry places the content area without the window frame, which is the rectangle the
    // expected dialog positions are worked out from.
    explicit MainStandIn(QPoint at) { window.setGeometry(at.x(), at.y(), 745, 532); }
};

// Gives each test its own general database in a temporary folder and a main window at (100, 50).
// The dialogs and the helpers below meet only in that database and in the DECLenFUNCT globals, so
// both SetUp and TearDown put the globals back.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        DECLenFUNCT::resetToInitial();
        // Closed before the path changes, so that later settings calls open this test's file and
        // not one from an earlier test.
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::DBfolderALG = dir.path() / "main.sqlite";
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        // The table has no unique key on Tag, so nothing in the database itself prevents two rows
        // for one setting. That is why rows() is worth checking next to setting().
        db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
    }
    void TearDown() override {
        // Closed dialogs finish going away here, while the database and the texts are still in
        // place.
        testsupport::pump();
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::resetToInitial();
    }
    static std::string setting(const char* tag) { return DECLenFUNCT::sGetALGEMEEN(tag); }
    // Rows stored under a tag (to tell "not stored" from "stored empty").
    static int rows(const char* tag) {
        // A separate read-only connection sees what has really reached the file. COUNT yields a
        // row even for an absent tag, so 0 means "not stored", and -1 can match no expected count.
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Algemeen WHERE Tag = ?");
        st.bind(1, tag);
        return st.step() ? static_cast<int>(st.getInt64(0)) : -1;
    }
    // Returns the letter that OK would store for the checked button, or "?" when none is checked,
    // which no test expects.
    static QString kindShown(WindowsAfschriftnrINST* d) {
        return d->RBautonummering()->isChecked() ? "A"
               : d->RBgelijk()->isChecked()      ? "G"
               : d->RBuitbron()->isChecked()     ? "B"
                                                 : "?";
    }

    kvtest::TempDir dir{"kv-dialogs"};
    // Built before SetUp runs and, being declared last, destroyed before the temporary folder.
    MainStandIn main{QPoint(100, 50)};
};

}  // namespace

// The centre is cut toward zero after the main window's position is added. For 464 x 181 on 745 x
// 532 at (100, 50): x = 100 + 281 / 2 = 240.5, so 240, and y = 50 + 351 / 2 = 225.5, so 225.
TEST(DialogPlacement, CentredOnTheMainWindowCutTowardZero) {
    const QRect main(100, 50, 745, 532);
    EXPECT_EQ(dialogs::centredOn(main, QSize(464, 181)), QPoint(240, 225));
    EXPECT_EQ(dialogs::centredOn(main, QSize(350, 154)), QPoint(297, 239));
    // The negative side shows where the cut happens: -400 + 395 / 2 = -202.5 becomes -202. Halving
    // in whole numbers first would give -400 + 197 = -203.
    EXPECT_EQ(dialogs::centredOn(QRect(-400, 50, 745, 532), QSize(350, 154)), QPoint(-202, 239));
    EXPECT_EQ(dialogs::centredOn(QRect(-400, -300, 745, 532), QSize(464, 181)), QPoint(-259, -124));
}

// ------------------------------------------------------------------------------ statement number

TEST_F(SettingsDialogTest, FreshDatabaseShowsZeroAndSameAndOkStoresThem) {
    // The texts are set before the window is made. Number 238, the caption of the "same" button,
    // is left out on purpose so that its fallback to the design caption shows.
    DECLenFUNCT::sTeksten[236] = "Afschriftnummer instellen";
    DECLenFUNCT::sTeksten[237] = "Nummer";
    DECLenFUNCT::sTeksten[239] = "Doornummeren!";
    auto* d = WindowsAfschriftnrINST::instance(&main.window);
    EXPECT_EQ(d->windowTitle(), "Afschriftnummer instellen");
    EXPECT_EQ(d->LBnummer()->text(), "Nummer");
    EXPECT_EQ(d->RBautonummering()->text(), "Doornummeren!");
    EXPECT_EQ(d->RBgelijk()->text(), "Atijd hetzelde") << "design caption when the text is missing";
    EXPECT_EQ(d->size(), QSize(464, 181));
    // 140 and 175 are the halves of 745 - 464 = 281 and 532 - 181 = 351, cut to whole pixels.
    EXPECT_EQ(d->geometry().topLeft(), QPoint(100 + 140, 50 + 175));
    // Both flags matter: in a QDialog, Return presses the default button, and an autoDefault
    // button can take that role.
    EXPECT_FALSE(d->ButOK()->isDefault());
    EXPECT_FALSE(d->ButOK()->autoDefault());
    EXPECT_EQ(d->TFgetal()->text(), "0");
    EXPECT_EQ(kindShown(d), "G");
    d->ButOK()->click();
    EXPECT_EQ(setting("AFSCHRNR"), "0");
    EXPECT_EQ(setting("AFSCHRNRTYPE"), "G");
    // Proves that OK wrote the row, since the value read back could also be a default.
    EXPECT_EQ(rows("AFSCHRNRTYPE"), 1);
}

TEST_F(SettingsDialogTest, StoredTextsComeBackAsTypedAndUnknownKindsOpenOnSame) {
    struct Case {
        const char* number;
        const char* kind;
        const char* shown;
        const char* kindShown;
        const char* kindStored;
    };
    // The number is plain text and comes back untouched, spaces and letters included; only an
    // empty one is shown as "0". The kind ignores case and is stored as a capital ("b" gives "B"),
    // while "AB", "X" and "" open on "G" and are stored as "G". The first case returns after "AB"
    // to show that "A" is picked again after a fallback.
    const Case cases[] = {
        {"12", "A", "12", "A", "A"}, {"3", "b", "3", "B", "B"},     {"4", "AB", "4", "G", "G"},
        {"12", "A", "12", "A", "A"}, {"abc", "B", "abc", "B", "B"}, {" 5 ", "G", " 5 ", "G", "G"},
        {"", "X", "0", "G", "G"},    {"7", "", "7", "G", "G"},      {"9", "a", "9", "A", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.number + "' '" + c.kind + "'");
        DECLenFUNCT::SetALGEMEEN("AFSCHRNR", c.number);
        DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", c.kind);
        auto* d = WindowsAfschriftnrINST::instance(&main.window);
        EXPECT_EQ(d->TFgetal()->text(), c.shown);
        EXPECT_EQ(kindShown(d), c.kindShown);
        // Needed for the empty case: the field then shows "0", and OK would store "0" instead of
        // the empty text that is checked below.
        d->TFgetal()->setText(QString::fromUtf8(c.number));
        d->ButOK()->click();
        // Lets the closed window go, so that the next round gets one that reads the settings
        // stored for it.
        testsupport::pump();
        EXPECT_EQ(setting("AFSCHRNR"), c.number) << "stored exactly as typed";
        EXPECT_EQ(setting("AFSCHRNRTYPE"), c.kindStored);
    }
    // An emptied field is stored empty and shows "0" next time.
    auto* d = WindowsAfschriftnrINST::instance(&main.window);
    d->TFgetal()->clear();
    d->ButOK()->click();
    testsupport::pump();
    // After all the writes above there is still one row, so saving replaces. It also shows that
    // the empty text was stored, which the empty value on the next line could not tell from a
    // missing row.
    EXPECT_EQ(rows("AFSCHRNR"), 1);
    EXPECT_EQ(setting("AFSCHRNR"), "");
    EXPECT_EQ(WindowsAfschriftnrINST::instance(&main.window)->TFgetal()->text(), "0");
    WindowsAfschriftnrINST::instance()->close();
}

TEST_F(SettingsDialogTest, TheCloseBoxAndTheKeysWriteNothing) {
    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "5");
    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
    auto* d = WindowsAfschriftnrINST::instance(&main.window);
    // The QPointer becomes null when the window is deleted, which tells a window that is gone from
    // one that is only hidden.
    QPointer<WindowsAfschriftnrINST> alive(d);
    d->show();
    d->TFgetal()->setText("99");
    d->RBuitbron()->setChecked(true);
    key(d, Qt::Key_Return);
    // Sent to the field as well, because a Return the field does not use up travels on to the
    // dialog.
    key(d->TFgetal(), Qt::Key_Return);
    // An assertion that stops the test, because d is used again below and would dangle if Return
    // had closed the window.
    ASSERT_TRUE(alive && d->isVisible()) << "Return presses nothing";
    EXPECT_EQ(setting("AFSCHRNR"), "5");
    d->close();  // the close box
    testsupport::pump();
    EXPECT_FALSE(alive);
    EXPECT_EQ(setting("AFSCHRNR"), "5");
    EXPECT_EQ(setting("AFSCHRNRTYPE"), "A");

    // Escape closes the window as the close box does, and writes nothing either.
    d = WindowsAfschriftnrINST::instance(&main.window);
    alive = d;
    d->show();
    d->TFgetal()->setText("77");
    key(d->TFgetal(), Qt::Key_Escape);
    testsupport::pump();
    EXPECT_FALSE(alive);
    EXPECT_EQ(setting("AFSCHRNR"), "5");
    EXPECT_EQ(setting("AFSCHRNRTYPE"), "A");
}

TEST_F(SettingsDialogTest, CountingOnNumbersThreeStatementsAndTheDialogShowsTheNext) {
    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "5");
    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
    // The argument is the width, not the number. Under "A" each call returns the stored number
    // padded with zeros and stores the next one: 5 gives "00005" and leaves 6, then "00006" leaves
    // 7, then width 3 gives "007" and leaves 8.
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), "00005");
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), "00006");
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(3), "007");
    auto* d = WindowsAfschriftnrINST::instance(&main.window);
    EXPECT_EQ(d->TFgetal()->text(), "8");
    EXPECT_TRUE(d->RBautonummering()->isChecked());
    d->close();
    // Texts that are not plain numbers: read as a number, 0 when there is none.
    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "G");
    // Leading spaces are skipped and reading stops at the first character that does not fit a
    // whole number, so "12.9" counts as 12 and "abc" as 0.
    for (auto [stored, number] : {std::pair{"abc", "00000"}, {" 5 ", "00005"}, {"", "00000"}, {"12.9", "00012"}}) {
        DECLenFUNCT::SetALGEMEEN("AFSCHRNR", stored);
        EXPECT_EQ(CAMTMT940::sAFSCHRNR(5), number) << stored;
        EXPECT_EQ(setting("AFSCHRNR"), stored) << "\"G\" leaves the setting alone";
    }
}

TEST_F(SettingsDialogTest, AnUnreachableGeneralDatabaseShowsTheDefaultsAndOkWritesNothing) {
    DECLenFUNCT::closeSettingsConnection();
    // The folder "missing" does not exist, and SQLite does not create folders, so this database
    // can be neither opened nor made.
    DECLenFUNCT::DBfolderALG = dir.path() / "missing" / "main.sqlite";
    auto* d = WindowsAfschriftnrINST::instance(&main.window);
    EXPECT_EQ(d->TFgetal()->text(), "0");
    EXPECT_EQ(kindShown(d), "G");
    QPointer<WindowsAfschriftnrINST> alive(d);
    d->ButOK()->click();
    testsupport::pump();
    EXPECT_FALSE(alive) << "OK closes as usual";
    EXPECT_FALSE(std::filesystem::exists(DECLenFUNCT::DBfolderALG));

    // A general database without the settings table: the same.
    DECLenFUNCT::closeSettingsConnection();
    DECLenFUNCT::DBfolderALG = dir.path() / "empty.sqlite";
    {
        // The inner block closes this connection before the dialog opens the same file.
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Other (x)");
    }
    d = WindowsAfschriftnrINST::instance(&main.window);
    EXPECT_EQ(d->TFgetal()->text(), "0");
    EXPECT_EQ(kindShown(d), "G");
    // Nothing is compared after this click; the test would fail if the missing table made OK
    // throw.
    d->ButOK()->click();
}

TEST_F(SettingsDialogTest, ThePlaceIsUsedEvenLeftOfAndAboveTheScreen) {
    MainStandIn far(QPoint(-400, -300));
    auto* d = WindowsAfschriftnrINST::instance(&far.window);
    // -259.5 and -124.5 cut toward zero. This dialog keeps negative positions, unlike the
    // remittance dialog, which stops at 0.
    EXPECT_EQ(d->geometry().topLeft(), QPoint(-259, -124));
    d->close();
}

// ------------------------------------------------------------------------------ remittance kind

TEST_F(SettingsDialogTest, RemittanceKindAnswersStructuredAtOnceAndUnstructuredAfterChoosing) {
    // sSHARE is one slot shared between dialogs, so a dialog may write to it only when it is
    // answered.
    DECLenFUNCT::sSHARE = "true|DBIT|14";  // another dialog's answer
    DECLenFUNCT::sTeksten[208] = "Akkoord";
    auto* d = WindowSTRUCUNST::instance(&main.window);
    EXPECT_EQ(DECLenFUNCT::sSHARE, "true|DBIT|14") << "opening leaves the slot alone";
    EXPECT_EQ(d->windowTitle(), "Structured / unstructured");
    EXPECT_EQ(d->PBok()->text(), "Akkoord");
    EXPECT_EQ(d->RBstructured()->text(), "Structured");
    EXPECT_EQ(d->RBunstructured()->text(), "Unstructured");
    EXPECT_TRUE(d->RBstructured()->isChecked());
    EXPECT_EQ(d->size(), QSize(350, 154));
    EXPECT_EQ(d->geometry().topLeft(), QPoint(297, 239));
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    // The answer is in the slot as soon as the click returns, before any events are processed.
    d->PBok()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "S");
    testsupport::pump();

    d = WindowSTRUCUNST::instance(&main.window);
    EXPECT_TRUE(d->RBstructured()->isChecked()) << "every showing starts on Structured";
    d->RBunstructured()->setChecked(true);
    d->PBok()->click();
    EXPECT_EQ(DECLenFUNCT::sSHARE, "U");
    testsupport::pump();

    // Shown modally, as the export driver asks.
    testsupport::ModalScript script;
    // The step has to be queued before ask(), which blocks until the dialog is answered. Returning
    // false for another widget leaves the step waiting; true marks it done.
    script.add([](QWidget* modal) {
        auto* w = qobject_cast<WindowSTRUCUNST*>(modal);
        if (!w) return false;
        w->PBok()->click();
        return true;
    });
    EXPECT_EQ(WindowSTRUCUNST::ask(&main.window), "S");
    EXPECT_TRUE(script.done());
}

TEST_F(SettingsDialogTest, RemittanceKindOpensAtLeftZeroWhenTheMainWindowIsFarLeft) {
    MainStandIn far(QPoint(-400, 50));
    auto* d = WindowSTRUCUNST::instance(&far.window);
    // Centred, x would be -202, which is raised to 0; y is not affected. The second window below
    // works the other way round: y = -300 + 189 = -111 becomes 0 and x stays 297.
    EXPECT_EQ(d->geometry().topLeft(), QPoint(0, 239));
    d->PBok()->click();
    testsupport::pump();
    MainStandIn high(QPoint(100, -300));
    d = WindowSTRUCUNST::instance(&high.window);
    EXPECT_EQ(d->geometry().topLeft(), QPoint(297, 0));
    d->PBok()->click();
}

TEST_F(SettingsDialogTest, RemittanceKindCannotBeLeftButWithOk) {
    DECLenFUNCT::sSHARE = "old";
    auto* d = WindowSTRUCUNST::instance(&main.window);
    QPointer<WindowSTRUCUNST> alive(d);
    d->show();
    key(d, Qt::Key_Return);
    key(d->PBok(), Qt::Key_Return);
    key(d, Qt::Key_Escape);
    key(d->RBstructured(), Qt::Key_Escape);
    d->close();  // a close request from the window manager
    QCloseEvent request;
    // Delivers the close event directly, without going through close(), so the dialog's own event
    // handling has to refuse it.
    QApplication::sendEvent(d, &request);
    // reject() is what QDialog calls for Escape, tried here without a key.
    d->reject();
    testsupport::pump();
    ASSERT_TRUE(alive && d->isVisible());
    EXPECT_EQ(DECLenFUNCT::sSHARE, "old");
    d->PBok()->click();
    testsupport::pump();
    EXPECT_FALSE(alive);
    EXPECT_EQ(DECLenFUNCT::sSHARE, "S");
}

// scripts/screenshot-dialogs asks for pictures of both dialogs through KV_DIALOG_SCREENSHOTS.
TEST_F(SettingsDialogTest, Screenshots) {
    const char* folder = std::getenv("KV_DIALOG_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_DIALOG_SCREENSHOTS not set";
    const QString out = QString::fromLocal8Bit(folder);
    const std::pair<int, const char*> texts[] = {{208, "OK"},
                                                 {236, "Afschriftnummer instellen"},
                                                 {237, "Afschriftnummer"},
                                                 {238, "Altijd hetzelfde"},
                                                 {239, "Doornummeren"},
                                                 {240, "Uit bronbestand"}};
    for (auto [n, t] : texts) DECLenFUNCT::sTeksten[n] = t;
    DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "17");
    DECLenFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
    main.window.show();
    auto* number = WindowsAfschriftnrINST::instance(&main.window);
    number->show();
    testsupport::pump(300);
    EXPECT_TRUE(number->grab().save(out + "/statement-number.png", "PNG"));
    number->close();
    testsupport::pump();
    auto* kind = WindowSTRUCUNST::instance(&main.window);
    kind->show();
    testsupport::pump(300);
    EXPECT_TRUE(kind->grab().save(out + "/remittance-kind.png", "PNG"));
    // This dialog refuses close(), so OK is the way to end it.
    kind->PBok()->click();
}

TEST_F(SettingsDialogTest, AskingAgainRightAfterAnAnswerStartsAfresh) {
    // Two exports in a row, with no event processing between them.
    testsupport::ModalScript script;
    std::vector<bool> startedStructured;
    for (bool structured : {false, true}) {
        // The loop variable is captured by value because the steps run after the loop has ended;
        // the vector is captured by reference and outlives both calls of ask().
        script.add([&startedStructured, structured](QWidget* modal) {
            auto* w = qobject_cast<WindowSTRUCUNST*>(modal);
            if (!w) return false;
            startedStructured.push_back(w->RBstructured()->isChecked());
            if (!structured) w->RBunstructured()->setChecked(true);
            w->PBok()->click();
            return true;
        });
    }
    EXPECT_EQ(WindowSTRUCUNST::ask(&main.window), "U");
    EXPECT_EQ(WindowSTRUCUNST::ask(&main.window), "S");
    // The second dialog starts on Structured although "Unstructured" was chosen just before, so no
    // state of the first window is carried over.
    EXPECT_EQ(startedStructured, (std::vector<bool>{true, true}));
    EXPECT_TRUE(script.done());
}
