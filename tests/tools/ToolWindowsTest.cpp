// The tool windows, driven through the main window's real button and menu handlers: parked data
// sets, account renaming, the merge tool, the about window and the update notice.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "ReadOnlyPlace.h"
#include "ToolsTestSupport.h"
#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/MainFilterChoice.h"
#include "dialogs/WindowCURconversion.h"
#include "store/DatasetCache.h"
#include "results/ADFtextInputWindow.h"
#include "store/ParkedDataSets.h"
#include "tools/SWAPwindow.h"
#include "tools/ToolWindowSupport.h"
#include "tools/ToolWindowsLogic.h"
#include "tools/Updatebeschikbaar.h"
#include "tools/WindowMergeText.h"
#include "tools/WindowSHOWbankacc.h"
#include "tools/info.h"
#include "ui/Opener.h"
#include "ui/ScriptedDialogs.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;
using toolstest::readAll;
using toolstest::ToolsTest;
using toolstest::writeFile;

namespace {

// Gives the language text with this number as sTeksten holds it at the moment of the call. A test
// that switches the language must therefore call it after the switch to get the wording the
// windows then show.
QString lt(int n) { return QString::fromStdString(DECLenFUNCT::sTeksten[n]); }

// Reads one column of the top-level rows from top to bottom. A position in the result is also the
// row number, which is why tests can pass the outcome of indexOf straight on to topLevelItem.
QStringList column(QTreeWidget* list, int col) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(col);
    return out;
}

// The counterpart of column for a plain list: positions in the result are row numbers that
// setCurrentRow accepts.
QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Presses a button once the current handler has returned (a press that opens a modal window
// would otherwise run inside the step that made it).
void pressLater(QPushButton* button) {
    // A timer of 0 ms fires on the next turn of the event loop, after the running step has
    // returned. The button is also the timer's context object, so Qt drops the call if the button
    // is destroyed first and the captured pointer is then not used.
    QTimer::singleShot(0, button, [button] { button->click(); });
}

}  // namespace

// ------------------------------------------------------------------------------ pure rules

TEST(ToolWindowRules, PlacementLogoRectAndWebAddresses) {
    using tools::centredOn;
    // One placement: the left, top, width and height of the window to centre on, the width and
    // height of the window to place, whether negative results become 0, and the left and top that
    // must come out.
    struct Place {
        int l, t, w, h, ow, oh;
        bool clamp;
        int left, top;
    };
    // Each coordinate is the start plus half the difference in size, cut off toward zero at the
    // end. For the parking window that is 100 + (745 - 686) / 2 = 129.5, so 129, and 80 + (532 -
    // 542) / 2 = 75. The last row pins the cutting: -300 + 84.5 = -215.5 gives -215, where halving
    // in whole numbers first would give -216.
    const Place places[] = {
        {100, 80, 745, 532, 686, 542, true, 129, 75},    // parking window
        {100, 2, 745, 532, 686, 542, true, 129, 0},      // its negative top becomes 0
        {-300, 80, 745, 532, 686, 542, true, 0, 75},     // and its negative left
        {100, 80, 745, 532, 550, 272, true, 197, 210},   // renaming window
        {100, 80, 745, 532, 576, 350, false, 184, 171},  // about window
        {-300, 80, 745, 532, 576, 350, false, -215, 171},
    };
    for (const Place& p : places) {
        const tools::Point got = centredOn(p.l, p.t, p.w, p.h, p.ow, p.oh, p.clamp);
        EXPECT_EQ(got.left, p.left) << p.l << "," << p.t << " " << p.ow;
        EXPECT_EQ(got.top, p.top) << p.l << "," << p.t << " " << p.ow;
    }

    // A picture of pw by ph drawn in an area of cw by ch, with the expected corner and size. The
    // corner is in whole pixels while the size keeps its fraction, hence the different types and
    // the tolerance in the comparisons below.
    struct Logo {
        int pw, ph, cw, ch;
        int x, y;
        double w, h;
    };
    // A picture that fits keeps its size and is centred: 100 wide in 289 leaves 189, half of it is
    // 94.5, so x is 94. A larger one shrinks by the tighter of the two ratios: 300x150 becomes
    // 289x144.5 and y is (297 - 144.5) / 2 = 76.25, so 76. For 100x400 the height decides: 297
    // high, 74.25 wide, and x is 107.
    const Logo logos[] = {
        {289, 297, 289, 297, 0, 0, 289, 297},    {100, 100, 289, 297, 94, 98, 100, 100},
        {300, 300, 289, 297, 0, 4, 289, 289},    {550, 297, 289, 297, 0, 70, 289, 297 * (289.0 / 550)},
        {300, 150, 289, 297, 0, 76, 289, 144.5}, {200, 100, 98, 79, 0, 15, 98, 49},
        {90, 79, 98, 79, 4, 0, 90, 79},          {100, 400, 289, 297, 107, 0, 100 * (297.0 / 400), 297},
    };
    for (const Logo& l : logos) {
        SCOPED_TRACE(std::to_string(l.pw) + "x" + std::to_string(l.ph));
        const tools::LogoRect r = tools::logoRect(l.pw, l.ph, l.cw, l.ch);
        EXPECT_TRUE(r.drawn);
        EXPECT_EQ(r.x, l.x);
        EXPECT_EQ(r.y, l.y);
        EXPECT_NEAR(r.w, l.w, 1e-9);
        EXPECT_NEAR(r.h, l.h, 1e-9);
    }
    // A picture without width has no ratio to scale by, so nothing may be drawn for it.
    EXPECT_FALSE(tools::logoRect(0, 10, 289, 297).drawn);

    // The scheme must be http or https in either letter case, followed by a host. The refused list
    // below covers other schemes, a missing scheme, an empty host, and a space or line break
    // inside the address.
    for (const char* good : {"https://www.korvalis.example/", "http://maker.example.org/product?x=1", "HTTPS://a.b"})
        EXPECT_TRUE(tools::isWebAddress(good)) << good;
    for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "ftp://x.org/", "https://", "http:///x",
                            "https://a b/", "https://a\n/", "mailto:a@b.c", "//x.org"})
        EXPECT_FALSE(tools::isWebAddress(bad)) << bad;
}

// ------------------------------------------------------------------------------ parking

TEST_F(ToolsTest, SwapButtonParksRestoresAndRefreshesTheStatusLine) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"NL91ABNA0417164300"});
    // The data set was made after the main window started, so the window has to be told to read it
    // before its status line can be compared.
    w->updateFileOpen();
    const std::string parkedBytes = readAll(dataFile());
    // The script must be declared before the object that installs it: locals are destroyed in
    // reverse order, so the installation ends while the script still exists.
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);

    // Park the current set, then let another set take its place and restore the parked one.
    testsupport::ModalScript modal;
    // The step runs while the window is open, and its widgets are read there and copied into these
    // locals. The checks come after the click on the park button has returned, when the window is
    // no longer relied on.
    QString seenTitle, seenName, seenHead;
    QStringList afterPark;
    // A step returns false when the window handed to it is not the one it is waiting for, and true
    // when its work is done. The same pattern is used for the other modal windows in these tests.
    modal.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        seenTitle = sw->windowTitle();
        seenName = sw->TFnaam()->text();
        seenHead = sw->LBswapFiles()->headerItem()->text(2);
        sw->PBchooseSWAP()->click();  // nothing selected: nothing happens
        sw->PBaddSWAP()->click();
        // With one parked set the three columns joined end to end are simply that row's code, name
        // and period, which is the list compared below. A second row would show up as extra
        // entries.
        afterPark = column(sw->LBswapFiles(), 0) + column(sw->LBswapFiles(), 1) + column(sw->LBswapFiles(), 2);
        makeDataSet({"OTHER1", "OTHER2"});
        sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(0));
        sw->PBchooseSWAP()->click();  // the other set is not parked: asked first; replaced; closes
        return true;
    });
    // The answer has to be queued before the click, because the click does not return until the
    // parking window has closed. No means that the open set is replaced without being parked.
    script.queueAnswer(ui::Answer::No);
    w->PBswap()->click();
    ASSERT_TRUE(modal.done());
    // One question in all: the press without a selection and the parking itself asked nothing, and
    // restoring over the two OTHER accounts asked once.
    EXPECT_EQ(script.questions().size(), 1u);
    EXPECT_EQ(seenTitle, lt(102));
    EXPECT_EQ(seenName, "NL91ABNA0417164300");
    EXPECT_EQ(seenHead, lt(153));
    // The code is made from the first four characters of the name and a number of two digits: NL91
    // with 01 gives NL9101. In the same way Tweede becomes TWEE01 further down.
    EXPECT_EQ(afterPark, (QStringList{"NL9101", "NL91ABNA0417164300", "2024-01-02/2024-03-31"}));
    EXPECT_EQ(readAll(dataFile()), parkedBytes);
    // The number in brackets counts the entries. makeDataSet gives 2 for one account here, and a
    // data set of two accounts shows 4 in the renaming test.
    EXPECT_EQ(w->LBcurrentFile()->text(), lt(150) + " IBAN: NL91ABNA0417164300 (2)");
    EXPECT_TRUE(script.messages().empty());
    testsupport::pump(10);

    // A missing parked file: the message, the row goes, data.sqlite stays, the window stays open.
    // Then delete the other row (its file goes too, after the question) and cancel.
    script.clear();
    script.queueAnswer(ui::Answer::Yes);
    // Parks the open set a second time under another name, so that the list has two rows and one
    // remains after the row with the missing file has gone.
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Tweede", "2024-06-01").ok());
    fs::remove(dataFolder_ / "NL9101.swap");
    testsupport::ModalScript modal2;
    QStringList afterMissing, afterDelete;
    modal2.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(0));
        sw->PBchooseSWAP()->click();
        afterMissing = column(sw->LBswapFiles(), 0);
        // The same index now means another row: NL9101 has been taken out, so TWEE01 has moved up
        // to the top. The queued Yes is used by the delete that follows.
        sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(0));
        sw->PBdeleteSWAP()->click();
        afterDelete = column(sw->LBswapFiles(), 0);
        EXPECT_TRUE(sw->isVisible());
        sw->PBannuleren()->click();
        return true;
    });
    w->PBswap()->click();
    ASSERT_TRUE(modal2.done());
    // One message for both actions: the missing file is reported, and the confirmed delete
    // succeeds without a report.
    EXPECT_EQ(script.messages(), std::vector<QString>{"Bestand is niet meer aanwezig!"});
    EXPECT_EQ(afterMissing, QStringList{"TWEE01"});
    EXPECT_TRUE(afterDelete.isEmpty());
    EXPECT_FALSE(fs::exists(dataFolder_ / "TWEE01.swap"));
    EXPECT_EQ(readAll(dataFile()), parkedBytes);
}

// A settings file that may only be read: the park button keeps no copy and no row, and says which
// settings file refused and why, as every refused write of the settings file is told.
TEST_F(ToolsTest, AParkTheSettingsFileRefusesNamesTheSettingsFile) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"NL91ABNA0417164300"});
    w->updateFileOpen();
    const std::string before = readAll(dataFile());
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // A connection that is already open keeps the access it was opened with. It is closed before
    // the file becomes read-only, so that parking has to open the settings file again and meets
    // the refusal.
    DECLenFUNCT::closeSettingsConnection();
    const kvtest::ReadOnlyPlace readOnly(DECLenFUNCT::DBfolderALG);
    // Some users, such as an administrator account, may write whatever the permissions say. The
    // refusal cannot be provoked then, so the test is skipped instead of failing.
    if (!readOnly.ok()) GTEST_SKIP() << "no file here can be made read-only for this user";

    testsupport::ModalScript modal;
    // Starts with a marker value, so the empty list expected at the end can come from nothing but
    // the step having read the window.
    QStringList listed{"not read"};
    modal.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        sw->PBaddSWAP()->click();
        listed = column(sw->LBswapFiles(), 0);
        sw->PBannuleren()->click();
        return true;
    });
    w->PBswap()->click();
    ASSERT_TRUE(modal.done());
    const QString file = QString::fromStdString(DECLenFUNCT::DBfolderALG.string());
    // The expected message is nested: the inner text takes the settings file and the reason, and
    // the result is filled into the outer text about parking. Building it from the text table
    // keeps the check independent of the wording.
    const QString told = qtekst(TextId::CouldNotParkThe, "", {tekst(TextId::TheSettingsFile1_2820, "",
                                                                    {file.toStdString(), lt(2500).toStdString()})});
    EXPECT_EQ(script.messages(), std::vector<QString>{told});
    EXPECT_TRUE(told.contains(file)) << told.toStdString();
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_EQ(readAll(dataFile()), before);
    // Parking has to leave both halves undone. A copy without its row could not be chosen from the
    // list, so no .swap file may stay in the folder either.
    for (const auto& entry : fs::directory_iterator(dataFolder_))
        EXPECT_NE(entry.path().extension(), ".swap") << entry.path();
}

TEST_F(ToolsTest, WithoutADataSetTheNameFieldSaysSoInTheUsersLanguage) {
    // Setting sTaal alone does not change the texts; Taalkeuze loads them. Both happen before the
    // main window is made.
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    Hoofdscherm* w = startMainWindow();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    testsupport::ModalScript modal;
    QString name;
    modal.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        name = sw->TFnaam()->text();
        sw->PBannuleren()->click();
        return true;
    });
    w->PBswap()->click();
    ASSERT_TRUE(modal.done());
    EXPECT_EQ(name, QStringLiteral("no bank file opened"));
    // SQLite by default creates a database file that is opened but does not exist. Showing the
    // window without a data set must not leave such an empty file behind.
    EXPECT_FALSE(fs::exists(dataFile()));
}

// Points the program at a settings database it cannot open, in two ways, and drives the parking
// window each time. Afterwards the real place is put back and the earlier parked copy, its row and
// the open data set are compared with what they were before.
TEST_F(ToolsTest, AProgramDatabaseThatDoesNotOpenIsExplainedAndNothingIsLost) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"ACC1"});
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Eerste", "2024-06-01").ok());
    const std::string data = readAll(dataFile());
    const std::string parked = readAll(dataFolder_ / "EERS01.swap");
    const std::filesystem::path general = DECLenFUNCT::DBfolderALG;
    // One way to fail: the path and the key to use, and the number of the language text that must
    // explain it. The wrong key is tried on the real file, the missing file with the real key, so
    // each case has one cause.
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string key;
        int text;  // the language text that explains it
    };
    const Case cases[] = {
        {"wrong key", general, "0123456789abcdef", 417},
        {"missing", dataFolder_ / "elders" / "main.sqlite", DECLenFUNCT::kGeneralDatabaseKey, 416},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScriptedDialogs script;
        ui::ScopedDialogs installed(script);
        // The old connection has to go before the path and key change. Otherwise the window could
        // still be served by the database that was opened with the right key.
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::DBfolderALG = c.file;
        DECLenFUNCT::sALGkey = c.key;
        testsupport::ModalScript modal;
        // -1 cannot be a row count, so the 0 expected below proves that the step counted the rows
        // of the window.
        int rows = -1;
        modal.add([&](QWidget* top) {
            auto* sw = qobject_cast<SWAPwindow*>(top);
            if (!sw) return false;
            rows = sw->LBswapFiles()->topLevelItemCount();
            // This click gives the second of the two messages; the first came from filling the
            // list when the window opened.
            sw->PBaddSWAP()->click();  // park: refused with the reason
            sw->PBannuleren()->click();
            return true;
        });
        w->PBswap()->click();
        ASSERT_TRUE(modal.done());
        EXPECT_EQ(rows, 0);
        // The empty list and the refused park are both explained, naming the file.
        const QString reason = lt(c.text).section(QLatin1Char('%'), 0, 0);
        // ASSERT stops this test when the count is wrong, so a failed case ends here and the loop
        // below deals with exactly two messages.
        ASSERT_EQ(script.messages().size(), 2u);
        for (const QString& m : script.messages()) {
            EXPECT_TRUE(m.startsWith(reason)) << m.toStdString();
            EXPECT_TRUE(m.contains(QString::fromStdString(c.file.string()))) << m.toStdString();
        }
    }
    // Back on the real file with its key: the parked copy, its row and the data set are as they were.
    DECLenFUNCT::closeSettingsConnection();
    // Path and key are restored by hand because the later checks read the real settings database
    // through them.
    DECLenFUNCT::DBfolderALG = general;
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    const auto listed = ParkedDataSets::list(ParkedDataSets::currentPlace());
    ASSERT_EQ(listed.rows.size(), 1u);
    EXPECT_EQ(listed.rows[0].code, "EERS01");
    EXPECT_EQ(readAll(dataFolder_ / "EERS01.swap"), parked);
    EXPECT_EQ(readAll(dataFile()), data);
    EXPECT_FALSE(fs::exists(dataFolder_ / "EERS02.swap"));
    // The missing database was looked for in a folder that does not exist. Neither attempt may
    // have created that folder.
    EXPECT_FALSE(fs::exists(dataFolder_ / "elders"));
}

// One of two parked copies is spoiled. Choosing it must leave the open data set and the window as
// they are, after which the good copy can still be restored in the same window.
TEST_F(ToolsTest, RestoringAFileThatIsNoDataDatabaseKeepsTheDataSetAndSaysSo) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"ACC1"});
    const std::string before = readAll(dataFile());
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Kapot", "2024-06-01").ok());
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Goed", "2024-06-01").ok());
    // Overwrites the parked file while its row stays in the settings, so the window offers the
    // copy and the fault shows when it is chosen.
    writeFile(dataFolder_ / "KAPO01.swap", "not a database at all");
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    testsupport::ModalScript modal;
    modal.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        // The codes are read once and serve both selections. The second one relies on the failed
        // restore having left the rows in place, because it uses a row number from before it.
        const QStringList codes = column(sw->LBswapFiles(), 0);
        sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(codes.indexOf("KAPO01")));
        sw->PBchooseSWAP()->click();
        EXPECT_TRUE(sw->isVisible());
        // The comparison is made while the window is still open, directly after the failure, since
        // the same file is removed and replaced a few lines later.
        EXPECT_EQ(readAll(dataFile()), before);
        // Without a data set the good copy is put in place and the window closes.
        fs::remove(dataFile());
        sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(codes.indexOf("GOED01")));
        sw->PBchooseSWAP()->click();
        return true;
    });
    w->PBswap()->click();
    ASSERT_TRUE(modal.done());
    // Exactly one message belongs to the spoiled copy. The good copy is restored without a report
    // and without a question: there was no open data set left to lose.
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith("Terugzetten mislukt")) << script.messages()[0].toStdString();
    EXPECT_EQ(readAll(dataFile()), before);
    EXPECT_EQ(w->LBcurrentFile()->text(), lt(150) + " IBAN: ACC1 (2)");
    // A restore that fails halfway must not leave a work file behind in the data folder.
    for (const auto& entry : fs::directory_iterator(dataFolder_))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

namespace {

// Every file of the folder with its bytes.
std::map<std::string, std::string> folderBytes(const fs::path& folder) {
    // The map sorts by file name, so two snapshots are equal when names and bytes agree, whatever
    // order the folder is read in. Subfolders are passed over.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = readAll(entry.path());
    return files;
}

// Selects the row of a code in the parked list; false when it is not listed.
bool selectCode(SWAPwindow* sw, const QString& code) {
    // Looks the code up by text because the row order shifts when copies are added or deleted. The
    // selection is what the restore and delete buttons act on, so callers check the result before
    // they press.
    const int row = column(sw->LBswapFiles(), 0).indexOf(code);
    if (row < 0) return false;
    sw->LBswapFiles()->setCurrentItem(sw->LBswapFiles()->topLevelItem(row));
    return true;
}

}  // namespace

// Goes through the answers to the question that guards an unparked data set: refusing, closing the
// box, parking first and replacing without parking. The parts build on each other, because each
// restore decides which set is open for the next.
TEST_F(ToolsTest, RestoringOverADataSetThatIsNotParkedAsksFirst) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"NL91ABNA0417164300"});
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Eerste", "2024-06-01").ok());
    const std::string first = readAll(dataFile());
    // The 3 gives this set three entries instead of the usual two, so the status line tells it
    // apart from the others.
    makeDataSet({"DE89370400440532013000"}, 3);  // analysed, never parked
    const std::string analysed = readAll(dataFile());
    w->updateFileOpen();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);

    // Each answer in turn: the question names the open set and the chosen copy.
    struct Case {
        const char* name;
        std::optional<ui::Answer> answer;  // none: the box is closed (Escape)
        bool restored;
        const char* newCode;  // the code the open set was parked under, or ""
    };
    // The two refusals come first because they must change nothing and so leave the starting
    // position for the next case. Parking first comes last, since it replaces the open set. Its
    // code DE8901 is DE89 from the account number plus 01.
    const Case cases[] = {
        {"cancel", ui::Answer::Cancel, false, ""},
        {"box closed", std::nullopt, false, ""},
        {"park first", ui::Answer::Yes, true, "DE8901"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        // With no answer queued the scripted question behaves like a box that was closed, which
        // must count as a cancel.
        if (c.answer) script.queueAnswer(*c.answer);
        // Taken before the window opens, so the comparison covers opening it, choosing the copy
        // and refusing the question.
        const auto before = folderBytes(dataFolder_);
        testsupport::ModalScript modal;
        bool stillOpen = false;
        modal.add([&](QWidget* top) {
            auto* sw = qobject_cast<SWAPwindow*>(top);
            if (!sw) return false;
            EXPECT_TRUE(selectCode(sw, "EERS01"));
            sw->PBchooseSWAP()->click();
            stillOpen = sw->isVisible();
            // After a refusal the window stays open and has to be closed here, otherwise the click
            // on the park button would not return. After a restore it has closed itself.
            if (stillOpen) sw->PBannuleren()->click();
            return true;
        });
        w->PBswap()->click();
        ASSERT_TRUE(modal.done());
        // calls holds messages as well as questions, so a count of 1 also shows that neither a
        // refusal nor a restore adds a report.
        ASSERT_EQ(script.calls().size(), 1u);
        const auto& asked = script.calls()[0];
        EXPECT_EQ(asked.kind, ui::ScriptedDialogs::Kind::Question);
        EXPECT_TRUE(asked.text.contains("DE89370400440532013000")) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains("EERS01 (Eerste)")) << asked.text.toStdString();
        EXPECT_EQ(asked.explanation, lt(591));
        EXPECT_EQ(asked.captions.action, lt(592));
        EXPECT_EQ(asked.captions.alternative, lt(593));
        EXPECT_EQ(asked.captions.cancel, lt(207));
        EXPECT_EQ(stillOpen, !c.restored);
        if (!c.restored) {
            EXPECT_EQ(folderBytes(dataFolder_), before);  // nothing at all changed
            continue;
        }
        // Both directions are checked by bytes: the chosen copy is now the open set, and the set
        // that was open lies in the new parked file.
        EXPECT_EQ(readAll(dataFile()), first);
        EXPECT_EQ(readAll(dataFolder_ / (std::string(c.newCode) + ".swap")), analysed);
        const auto listed = ParkedDataSets::list(ParkedDataSets::currentPlace());
        ASSERT_EQ(listed.rows.size(), 2u);
        EXPECT_EQ(listed.rows[1].code, c.newCode);
        EXPECT_EQ(listed.rows[1].name, "DE89370400440532013000");
    }

    // The restored set is parked (EERS01 holds it): choosing the other copy asks nothing.
    script.clear();
    testsupport::ModalScript modal;
    modal.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        EXPECT_TRUE(selectCode(sw, "DE8901"));
        // No answer is queued here. If a question did appear, it would count as cancelled, and the
        // checks on the calls and on the bytes would both fail.
        sw->PBchooseSWAP()->click();
        return true;
    });
    w->PBswap()->click();
    ASSERT_TRUE(modal.done());
    EXPECT_TRUE(script.calls().empty());
    EXPECT_EQ(readAll(dataFile()), analysed);
    EXPECT_EQ(w->LBcurrentFile()->text(), lt(150) + " IBAN: DE89370400440532013000 (3)");

    // Replacing without parking: the open set goes, nothing else is parked.
    makeDataSet({"FR7630006000011234567890189"});
    script.clear();
    script.queueAnswer(ui::Answer::No);
    testsupport::ModalScript modal2;
    modal2.add([&](QWidget* top) {
        auto* sw = qobject_cast<SWAPwindow*>(top);
        if (!sw) return false;
        EXPECT_TRUE(selectCode(sw, "EERS01"));
        sw->PBchooseSWAP()->click();
        return true;
    });
    w->PBswap()->click();
    ASSERT_TRUE(modal2.done());
    EXPECT_EQ(script.questions().size(), 1u);
    // The French set is now gone: the open file equals EERS01 and the list below still has its two
    // rows, so nothing was parked on the way.
    EXPECT_EQ(readAll(dataFile()), first);
    EXPECT_EQ(ParkedDataSets::list(ParkedDataSets::currentPlace()).rows.size(), 2u);
}

// Deletes the same copy four times. Three answers refuse and must leave rows and files alone; the
// fourth confirms and must remove that copy and leave its neighbour.
TEST_F(ToolsTest, DeletingAParkedCopyAsksFirst) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"NL91ABNA0417164300"});
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Jaarrekening 2023", "2024-06-01").ok());
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Tweede", "2024-06-02").ok());
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // Opens the parking window with its real button, deletes JAAR01 there and answers what the list
    // then shows.
    const auto deleteJaar01 = [&] {
        // Script and list are made anew on each call, so the helper can be used once per answer.
        // Its caller must have queued the answer already, because the question appears inside the
        // click.
        testsupport::ModalScript modal;
        QStringList listed;
        modal.add([&](QWidget* top) {
            auto* sw = qobject_cast<SWAPwindow*>(top);
            if (!sw) return false;
            EXPECT_TRUE(selectCode(sw, "JAAR01"));
            sw->PBdeleteSWAP()->click();
            listed = column(sw->LBswapFiles(), 0);
            sw->PBannuleren()->click();
            return true;
        });
        w->PBswap()->click();
        // This has to be EXPECT: the ASSERT macros of GoogleTest return without a value, and this
        // lambda returns the list.
        EXPECT_TRUE(modal.done());
        return listed;
    };
    // The empty optional stands for a box that is closed without a choice. It queues nothing and
    // must have the same effect as No and Cancel.
    for (const std::optional<ui::Answer> refused : {std::optional<ui::Answer>(ui::Answer::No),
                                                     std::optional<ui::Answer>(ui::Answer::Cancel),
                                                     std::optional<ui::Answer>()}) {
        script.clear();
        if (refused) script.queueAnswer(*refused);
        const auto before = folderBytes(dataFolder_);
        const QStringList listed = deleteJaar01();
        ASSERT_EQ(script.questions().size(), 1u);
        // The question names both the code and the full name, since codes such as JAAR01 say
        // little by themselves.
        EXPECT_EQ(script.questions()[0], lt(594).arg("JAAR01", "Jaarrekening 2023"));
        EXPECT_EQ(script.calls()[0].explanation, lt(595));
        EXPECT_EQ(script.calls()[0].captions.action, lt(206));
        EXPECT_EQ(listed, (QStringList{"JAAR01", "TWEE01"}));
        EXPECT_EQ(folderBytes(dataFolder_), before);
    }
    script.clear();
    script.queueAnswer(ui::Answer::Yes);
    EXPECT_EQ(deleteJaar01(), QStringList{"TWEE01"});
    EXPECT_FALSE(fs::exists(dataFolder_ / "JAAR01.swap"));
    EXPECT_TRUE(fs::exists(dataFolder_ / "TWEE01.swap"));
}

// ------------------------------------------------------------------------------ renaming

TEST_F(ToolsTest, RenameThroughTheEditMenuUpdatesDataAndStatusLine) {
    Hoofdscherm* w = startMainWindow();
    makeDataSet({"ACC1", "ACC2"});
    w->updateFileOpen();
    testsupport::ModalScript modal;
    QString prompt, initial;
    QStringList before, after;
    // The first of three steps: it picks the account and has the rename button pressed after it
    // returns. The prompt is modal, so pressing at once would hold this step open until the prompt
    // had closed.
    modal.add([&](QWidget* top) {
        auto* rw = qobject_cast<WindowSHOWbankacc*>(top);
        if (!rw) return false;
        EXPECT_EQ(rw->windowTitle(), lt(253));
        before = rows(rw->LBbankrekening());
        rw->LBbankrekening()->setCurrentRow(before.indexOf("ACC1"));
        pressLater(rw->PBhernoem());
        return true;
    });
    modal.add([&](QWidget* top) {
        auto* ask = qobject_cast<ADFtextInputWindow*>(top);
        if (!ask) return false;
        prompt = ask->LBdialoog()->text();
        initial = ask->TFinput()->text();
        // Typed with spaces on both sides; the checks on the list and the stored text expect them
        // to be gone.
        ask->TFinput()->setText("  Savings ");
        ask->PBok()->click();
        return true;
    });
    modal.add([&](QWidget* top) {
        auto* rw = qobject_cast<WindowSHOWbankacc*>(top);
        // The renaming window is also on top before the list has been refilled. Returning false
        // while ACC1 is still listed, or while the row count is not 2, makes the step wait for the
        // new list.
        if (!rw || rw->LBbankrekening()->count() != 2 || rows(rw->LBbankrekening()).contains("ACC1")) return false;
        after = rows(rw->LBbankrekening());
        EXPECT_TRUE(rw->LBbankrekening()->selectedItems().isEmpty());
        rw->PBok()->click();
        return true;
    });
    EXPECT_FALSE(w->dispatchMenuItem("MIbeheerBANKrekeningen"));
    ASSERT_TRUE(modal.done());
    EXPECT_EQ(prompt, lt(255));
    EXPECT_EQ(initial, "ACC1");
    EXPECT_EQ(before.size(), 2);
    EXPECT_TRUE(after.contains("Savings"));
    EXPECT_TRUE(after.contains("ACC2"));
    // The new name takes the place of the old one in the joined text, so the order of the accounts
    // is kept.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN", dataFile()), "Savings | ACC2");
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Type", dataFile()), "B");
    EXPECT_EQ(w->LBcurrentFile()->text(), lt(150) + " IBAN: Savings | ACC2 (4)");
    // An entry of the account filter is a mark, a bar and the name. Both accounts carry the mark
    // 1, and the renamed one appears under its new name, so no option for ACC1 is left over.
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN, (std::vector<std::string>{"1|Savings", "1|ACC2"}));
}

// Runs the prompt through its different outcomes on one data set, then through a rename without a
// selection, one the database refuses, and a window without a data set.
TEST_F(ToolsTest, RenameAnswersUnchangedCancelledBlankAndFailing) {
    startMainWindow();
    makeDataSet({"ACC1", "ACC2"});
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // The cases are not independent: each starts from the name that the one before it stored. The
    // account goes from ACC1 to acc1 to Savings, so changing the order of the table means changing
    // the expected names.
    struct Case {
        const char* answer;  // nullptr: cancel
        bool viaReturn;
        int listRefreshed;   // 1 when the list was filled again
        const char* stored;  // the account afterwards
    };
    // An unchanged name is the one outcome that leaves the list alone. Cancelling and a blank
    // answer also write nothing, but the list is filled again after them.
    const Case cases[] = {
        {"ACC1", false, 0, "ACC1"},         // unchanged: nothing written, no refresh
        {nullptr, false, 1, "ACC1"},        // cancelled
        {"   ", false, 1, "ACC1"},          // blank only
        {"acc1", false, 1, "acc1"},         // a change of letter case is a rename
        {" Savings ", true, 1, "Savings"},  // Return gives the text untrimmed; the window trims
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "(cancel)");
        WindowSHOWbankacc* rw = WindowSHOWbankacc::instance(nullptr);
        rw->show();
        // Finds the account that is not ACC2, whatever the earlier cases have made of its name.
        // The pattern matches the start of a text unless the whole text is ACC2, so the filter
        // drops that one row.
        const QString current = rows(rw->LBbankrekening()).filter(QRegularExpression("^(?!ACC2$)")).value(0);
        rw->LBbankrekening()->setCurrentRow(rows(rw->LBbankrekening()).indexOf(current));
        // A mark on the first item, not its address: a refilled list may reuse the freed address.
        rw->LBbankrekening()->item(0)->setData(Qt::UserRole + 99, QStringLiteral("marker"));
        testsupport::ModalScript modal;
        modal.add([&](QWidget* top) {
            auto* ask = qobject_cast<ADFtextInputWindow*>(top);
            if (!ask) return false;
            if (!c.answer) {
                ask->PBannuleren()->click();
            } else {
                ask->TFinput()->setText(c.answer);
                if (c.viaReturn)
                    emit ask->TFinput()->returnPressed();
                else
                    ask->PBok()->click();
            }
            return true;
        });
        // Calling the handler directly means that it returns after the prompt has closed and the
        // rename is finished, so the list can be checked at once. The step above has to be added
        // before this call.
        rw->PBhernoem_Action();
        ASSERT_TRUE(modal.done());
        // The list's first item survives only when the list was not filled again.
        EXPECT_EQ(rw->LBbankrekening()->item(0)->data(Qt::UserRole + 99).toString() != QLatin1String("marker"),
                  c.listRefreshed == 1);
        EXPECT_TRUE(rows(rw->LBbankrekening()).contains(c.stored));
        // The window is closed and the event loop run after every case, so that work queued by the
        // close is done before instance is asked for a window again.
        rw->close();
        testsupport::pump(10);
    }

    // No row selected: no prompt, nothing changes.
    WindowSHOWbankacc* rw = WindowSHOWbankacc::instance(nullptr);
    rw->PBhernoem()->click();
    // Asking for the instance may itself make the prompt. What counts is that it is not visible,
    // and the next line closes it again.
    EXPECT_EQ(ADFtextInputWindow::instance(nullptr)->isVisible(), false);
    ADFtextInputWindow::instance(nullptr)->close();

    // A statement the database refuses: rolled back, the message, the window still usable.
    {
        Db db(dataFile().string());
        // Takes away a table that the rename has to update, so one of its statements fails. The
        // enclosing block destroys this connection before the window uses the database.
        db.exec("DROP TABLE Balansen");
    }
    rw->LBbankrekening()->setCurrentRow(rows(rw->LBbankrekening()).indexOf("ACC2"));
    testsupport::ModalScript modal;
    modal.add([&](QWidget* top) {
        auto* ask = qobject_cast<ADFtextInputWindow*>(top);
        if (!ask) return false;
        ask->TFinput()->setText("Other");
        ask->PBok()->click();
        return true;
    });
    rw->PBhernoem_Action();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith("Hernoemen mislukt: ")) << script.messages()[0].toStdString();
    // The old name is still listed, and the accounts can still be read after the failed rename.
    EXPECT_TRUE(rows(rw->LBbankrekening()).contains("ACC2"));
    rw->close();
    testsupport::pump(10);

    // No data set: an empty list.
    fs::remove(dataFile());
    // The window has to cope with a data file that is not there: it opens with no rows and no
    // account to choose.
    WindowSHOWbankacc* empty = WindowSHOWbankacc::instance(nullptr);
    EXPECT_EQ(empty->LBbankrekening()->count(), 0);
    empty->close();
    testsupport::pump(10);
}

// ------------------------------------------------------------------------------ the data set changed

namespace {

// A cached search-term table that shows the first entry as it was imported: 12.50 EUR.
void cacheSearchTerms(const fs::path& dataFile) {
    // Cells are appended row by row, so these two cells under two headings are one row. The
    // content is of no importance to the test beyond being an old result that must not be served
    // after the data has changed.
    auto table = std::make_shared<Dataset>();
    table->AddHead("Amount", 2);
    table->AddHead("StmtCcy", 4);
    table->appendCell("-12.50");
    table->appendCell("EUR");
    table->updateRowcount();
    ASSERT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(table, DatasetCACHE::kZOEKT, "", "", "", dataFile));
}

// The value of a field of "Info bankbestand".
std::string infoValue(const std::string& field) {
    // The table is built afresh from the open data set at each call. It has two columns stored as
    // one run of cells, so row r has its field at 2r and its value at 2r + 1: row 3 is cells 6 and
    // 7. A field that is not there gives a text that fits no expected value.
    const Dunmere::DrillDown info = Dunmere::ShowInfoTable();
    for (std::int64_t r = 0; r < info.table->rowcount; ++r)
        if (info.table->sData.view(static_cast<std::size_t>(r * 2)) == field)
            return std::string(info.table->sData.view(static_cast<std::size_t>(r * 2 + 1)));
    return "(missing)";
}

}  // namespace

// Restoring a parked copy, a .KVS import, an account rename, a currency conversion and the
// statement numbering per day, each through its real handler: no cached result survives, "Info
// bankbestand" and the status line show the data as it now is, and a main filter on an account that
// is gone is reset.
TEST_F(ToolsTest, EveryChangeOfTheDataSetDropsTheCacheAndShowsTheDataAsItNowIs) {
    Hoofdscherm* w = startMainWindow();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // Another analysed data set, parked and exported, each with a cached table of its own.
    makeDataSet({"BE68539007547034"});
    // The cached table goes in before the set is parked and copied, so both the parked copy and
    // the exported file carry one. Restoring or importing them must drop that table as well.
    cacheSearchTerms(dataFile());
    ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Andere", "2024-06-01").ok());
    const fs::path kvs = dataFolder_.parent_path() / "andere.KVS";
    fs::copy_file(dataFile(), kvs);

    // One change of the data set as a function to run, with what the program must show afterwards.
    // filterReset says whether the account the main filter stands on, ACC2, has gone.
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* iban;         // "IBAN(s)" of Info and the status line afterwards
        const char* debitTotal;   // "DEBIT Amnt total" of Info afterwards (nullptr: the other set has none)
        bool filterReset;
    };
    // The open set is made anew for each case and is not parked, so this route always meets the
    // question and needs its answer queued.
    auto restore = [&] {
        script.queueAnswer(ui::Answer::No);  // the open set is not parked: replace it
        testsupport::ModalScript modal;
        modal.add([&](QWidget* top) {
            auto* sw = qobject_cast<SWAPwindow*>(top);
            if (!sw) return false;
            EXPECT_TRUE(selectCode(sw, "ANDE01"));
            sw->PBchooseSWAP()->click();
            return true;
        });
        w->PBswap()->click();
        EXPECT_TRUE(modal.done());
    };
    auto importKvs = [&] {
        // The file dialog is answered from the queue, so the path has to be there before the menu
        // item runs.
        script.queueOpenFiles({kvs});
        w->dispatchMenuItem("MimportDatabase");
    };
    auto rename = [&] {
        testsupport::ModalScript modal;
        modal.add([&](QWidget* top) {
            auto* rw = qobject_cast<WindowSHOWbankacc*>(top);
            if (!rw) return false;
            rw->LBbankrekening()->setCurrentRow(rows(rw->LBbankrekening()).indexOf("ACC2"));
            pressLater(rw->PBhernoem());
            return true;
        });
        modal.add([&](QWidget* top) {
            auto* ask = qobject_cast<ADFtextInputWindow*>(top);
            if (!ask) return false;
            ask->TFinput()->setText("Savings");
            ask->PBok()->click();
            return true;
        });
        modal.add([&](QWidget* top) {
            auto* rw = qobject_cast<WindowSHOWbankacc*>(top);
            // Waits for the refilled list; until the new name is in it, the window still shows the
            // state before the rename.
            if (!rw || !rows(rw->LBbankrekening()).contains("Savings")) return false;
            rw->PBok()->click();
            return true;
        });
        w->dispatchMenuItem("MIbeheerBANKrekeningen");
        EXPECT_TRUE(modal.done());
    };
    auto convert = [&] {
        testsupport::ModalScript modal;
        modal.add([&](QWidget* top) {
            auto* d = qobject_cast<WindowCURconversion*>(top);
            if (!d) return false;
            // The rate typed below has to be the one used, so the box is unticked first. With 0,5
            // the debit total of 50.00 must become 25.00. The rate is written with a decimal
            // comma, as the field accepts it.
            d->CBuseECB()->setChecked(false);
            d->CBtargetCUR()->setEditText(QStringLiteral("GBP"));
            d->TFkoers()->setText(QStringLiteral("0,5"));
            d->PBOK()->click();
            return true;
        });
        w->dispatchMenuItem("MIconverteerValuta");
        EXPECT_TRUE(modal.done());
    };
    auto numberPerDay = [&] {
        // The numbering asks for confirmation first; without a queued Yes nothing would be changed
        // and the case would prove nothing.
        script.queueAnswer(ui::Answer::Yes);
        w->dispatchMenuItem("MIafschriftnumDAG");
    };
    // The filter stands on ACC2. Restoring and importing bring another account, and the rename
    // turns ACC2 into Savings, so the filter must go. The currency and the numbering leave the
    // accounts as they are, so it must stay. Only the currency case alters the total.
    const Case cases[] = {
        {"restore", restore, "BE68539007547034", nullptr, true},
        {"KVS import", importKvs, "BE68539007547034", nullptr, true},
        {"rename", rename, "ACC1 | Savings", "50.00", true},
        {"currency", convert, "ACC1 | ACC2", "25.00", false},
        {"numbering per day", numberPerDay, "ACC1 | ACC2", "50.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The open data set: two accounts, four entries of 12.50 EUR, analysed (a cached table),
        // filtered on ACC2.
        makeDataSet({"ACC1", "ACC2"});
        {
            Db db(dataFile().string());
            // Gives the entries the currency that the conversion starts from. The block ends the
            // connection before the lines below use the same file.
            db.exec("UPDATE Transactions SET StmtCcy = 'EUR', ValDt = BookgDt");
        }
        // Writes the totals that belong to this data: four debit entries of 12.50 make 50.00, and
        // there are no credits.
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"TOTamtCdt", "0.00"}, {"TOTamtDbt", "50.00"}, {"Currency", "EUR"}})
            CAMTMT940::SetBANKalgemeen(key, value, dataFile());
        // Comes after the statements above, so the cached table is in the file at the moment the
        // change starts.
        cacheSearchTerms(dataFile());
        w->updateFileOpen();
        DECLenFUNCT::MainFilterChoice choice;
        choice.accountOptions = {"0|ACC1", "1|ACC2"};
        w->LBfilteractief()->setText(QString::fromStdString(DECLenFUNCT::confirmMainFilter(choice)));
        // A precondition of the case: were the filter label empty already, the check that it is
        // reset would pass without the change having done anything.
        ASSERT_FALSE(w->LBfilteractief()->text().isEmpty());
        // Clears what the preparation may have recorded, so that the messages counted below come
        // from the change.
        script.clear();

        c.change();

        EXPECT_TRUE(script.messages().size() <= 1u);  // at most the change's own report
        for (const QString& m : script.messages()) EXPECT_FALSE(m.contains("mislukt")) << m.toStdString();
        EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKT, dataFile()));
        EXPECT_EQ(infoValue("IBAN(s)"), c.iban);
        // The other set has no stored debit total to compare, so the restore and the import are
        // judged by their account alone.
        if (c.debitTotal) {
            EXPECT_EQ(infoValue("DEBIT Amnt total"), c.debitTotal);
        }
        EXPECT_TRUE(w->LBcurrentFile()->text().contains(QString::fromUtf8(c.iban)))
            << w->LBcurrentFile()->text().toStdString();
        // The label on the main window and the filter condition itself are checked together, since
        // one without the other would show the user a filter that is not applied.
        EXPECT_EQ(w->LBfilteractief()->text().isEmpty(), c.filterReset);
        EXPECT_EQ(DECLenFUNCT::sMainFilter.empty(), c.filterReset);
    }
}

// ------------------------------------------------------------------------------ merge tool

TEST_F(ToolsTest, MergeToolFromTheMenuAddsOrdersSortsAndMerges) {
    Hoofdscherm* w = startMainWindow();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const fs::path folder = dataFolder_.parent_path() / "in";
    fs::create_directories(folder / "X");
    fs::create_directories(folder / "Y");
    // Each file has its own content, so the merged text shows which file was used at which place.
    // The two files named b.txt differ in nothing but folder and content.
    writeFile(folder / "file10.txt", "ten");
    writeFile(folder / "file2.txt", "two\r\n");
    writeFile(folder / "X" / "b.txt", "bx");
    writeFile(folder / "Y" / "b.txt", "by");

    EXPECT_FALSE(w->dispatchMenuItem("MItoolsMergeFiles"));
    WindowMergeText* m = WindowMergeText::existing();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->windowTitle(), "Samenvoegen tekstbestanden");
    EXPECT_EQ(m->LBfiles()->headerItem()->text(0), "Bestand");

    // Empty list: the message and no save dialog.
    m->PBmerge()->click();
    EXPECT_EQ(script.messages(), std::vector<QString>{"Er zijn geen bestanden geselecteerd."});
    // The one call recorded is the message. A save dialog would have been recorded as a second
    // call.
    EXPECT_TRUE(script.calls().size() == 1);

    script.queueOpenFiles({folder / "file10.txt", folder / "X" / "b.txt"});
    m->PBadd()->click();
    script.queueOpenFiles({});  // cancelled
    m->PBadd()->click();
    script.queueOpenFiles({folder / "Y" / "b.txt", folder / "file10.txt", folder / "file2.txt"});
    m->PBadd()->click();
    // file10.txt was chosen twice and is listed once, at its first place, while the second b.txt
    // stays because it comes from another folder. The cancelled dialog in between added nothing
    // and removed nothing.
    EXPECT_EQ(column(m->LBfiles(), 0), (QStringList{"file10.txt", "b.txt", "b.txt", "file2.txt"}));
    EXPECT_EQ(m->LBfiles()->topLevelItem(1)->text(1), QString::fromStdString((folder / "X").string()));
    // Call 0 was the message about the empty list, so call 1 is the first open dialog.
    EXPECT_EQ(script.calls()[1].title, "Selecteer tekstbestanden");
    EXPECT_TRUE(script.calls()[1].multiple);

    // The menu item again: the same window, the list kept.
    w->MItoolsMergeFiles()->trigger();
    EXPECT_EQ(WindowMergeText::existing(), m);
    EXPECT_EQ(m->LBfiles()->topLevelItemCount(), 4);

    // Up and down follow the moved row; at the ends and without a selection nothing happens.
    m->PBup()->click();
    m->PBdown()->click();
    m->PBremove()->click();
    EXPECT_EQ(m->LBfiles()->topLevelItemCount(), 4);
    m->LBfiles()->setCurrentItem(m->LBfiles()->topLevelItem(3));
    m->PBup()->click();
    EXPECT_EQ(column(m->LBfiles(), 0), (QStringList{"file10.txt", "b.txt", "file2.txt", "b.txt"}));
    // The selection moves with the row: file2.txt went from 3 to 2 and is still selected, so a
    // second press would move the same file on.
    EXPECT_EQ(m->LBfiles()->indexOfTopLevelItem(m->LBfiles()->selectedItems().value(0)), 2);
    m->PBdown()->click();
    m->PBdown()->click();  // the last row: nothing
    // The names cannot tell whether the row moved back properly on their own, so the folder is
    // read too: the last row lies in the folder itself, not in X or Y.
    EXPECT_EQ(column(m->LBfiles(), 1).value(3), QString::fromStdString(folder.string()));
    m->LBfiles()->setCurrentItem(m->LBfiles()->topLevelItem(0));
    m->PBup()->click();  // the first row: nothing
    EXPECT_EQ(column(m->LBfiles(), 0).value(0), "file10.txt");

    // Sort of file10, b (X), b (Y), file2: natural order by name only, each row keeping its folder
    // and file; no row selected afterwards.
    m->PBsort()->click();
    EXPECT_EQ(column(m->LBfiles(), 0), (QStringList{"b.txt", "b.txt", "file2.txt", "file10.txt"}));
    // The two b.txt files compare as equal by name and keep the order they had, X before Y. The
    // numbers inside the names are compared as numbers, which puts file2 before file10.
    EXPECT_EQ(column(m->LBfiles(), 1).value(0), QString::fromStdString((folder / "X").string()));
    EXPECT_EQ(column(m->LBfiles(), 1).value(1), QString::fromStdString((folder / "Y").string()));
    EXPECT_TRUE(m->LBfiles()->selectedItems().isEmpty());

    // Merge: the save dialog proposes samengevoegd.txt; the bytes are joined in list order.
    script.clear();
    const fs::path target = folder / "out.txt";
    script.queueSaveFile(target);
    m->PBmerge()->click();
    // The contents are joined without anything in between: bx, by, two with its line end, ten. The
    // CR LF of the input is kept as it is.
    EXPECT_EQ(readAll(target), "bxbytwo\r\nten");
    EXPECT_EQ(script.calls()[0].start.filename(), "samengevoegd.txt");
    EXPECT_EQ(script.messages(),
              std::vector<QString>{"Bestanden zijn samengevoegd.\n\n" + QString::fromStdString(target.string())});

    // A cancelled save dialog writes nothing; a target that is one of the inputs is refused; a
    // deleted input stops the merge with the failure message and leaves the earlier merge whole.
    script.clear();
    script.queueSaveFile({});
    m->PBmerge()->click();
    EXPECT_TRUE(script.messages().empty());
    // Writing to an input would destroy it before or while it is read, so this target must be
    // refused and the file keep its content.
    script.queueSaveFile(folder / "file2.txt");
    m->PBmerge()->click();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith("Fout bij samenvoegen:\n"));
    EXPECT_EQ(readAll(folder / "file2.txt"), "two\r\n");
    fs::remove(folder / "file2.txt");
    script.clear();
    // The target already holds the earlier merge. The failure must be noticed without that file
    // being emptied or half overwritten, which the comparison at the end of this part shows.
    script.queueSaveFile(target);
    m->PBmerge()->click();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith("Fout bij samenvoegen:\n"));
    // Guards against the success text, which ends in this word and a full stop, appearing together
    // with the failure.
    EXPECT_FALSE(script.messages()[0].contains("samengevoegd."));
    EXPECT_TRUE(script.messages()[0].endsWith("\nHet doelbestand is niet gewijzigd.")) << script.messages()[0].toStdString();
    EXPECT_EQ(readAll(target), "bxbytwo\r\nten");

    // Remove takes the selected row; closing and reopening starts with an empty list.
    m->LBfiles()->setCurrentItem(m->LBfiles()->topLevelItem(0));
    m->PBremove()->click();
    EXPECT_EQ(m->LBfiles()->topLevelItemCount(), 3);
    m->PBclose()->click();
    testsupport::pump(10);
    // The list lives in the window, so the window must really be gone after closing; the event
    // loop is run first to let that happen.
    EXPECT_EQ(WindowMergeText::existing(), nullptr);
    w->MItoolsMergeFiles()->trigger();
    ASSERT_NE(WindowMergeText::existing(), nullptr);
    EXPECT_EQ(WindowMergeText::existing()->LBfiles()->topLevelItemCount(), 0);
}

// ------------------------------------------------------------------------------ about window

TEST_F(ToolsTest, TheMergeToolsButtonsFollowTheLanguageButton) {
    Hoofdscherm* w = startMainWindow();
    // One language with its seven captions, in the same order as the array of buttons in the loop.
    struct Case {
        const char* language;
        std::vector<const char*> buttons;  // add, remove, up, down, sort, merge, close
    };
    // The rows follow the order in which the language button steps: from the start language to EN,
    // then DE, FR and back to NL. Each round presses it once, so a row cannot be moved without
    // breaking the sequence.
    const Case cases[] = {
        {"EN", {"Add", "Remove", "Move up", "Move down", "Sort", "Merge", "OK / Cancel"}},
        {"DE", {"Hinzufügen", "Entfernen", "Nach oben", "Nach unten", "Sortieren", "Zusammenführen", "OK / Abbrechen"}},
        {"FR", {"Ajouter", "Retirer", "Monter", "Descendre", "Trier", "Fusionner", "OK / Annuler"}},
        {"NL", {"Toevoegen", "Verwijderen", "Omhoog", "Omlaag", "Sorteren", "Samenvoegen", "OK / Annuleren"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        w->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, c.language);
        w->dispatchMenuItem("MItoolsMergeFiles");
        WindowMergeText* m = WindowMergeText::existing();
        ASSERT_NE(m, nullptr);
        const QPushButton* buttons[] = {m->PBadd(),  m->PBremove(), m->PBup(),   m->PBdown(),
                                        m->PBsort(), m->PBmerge(),  m->PBclose()};
        for (std::size_t i = 0; i < std::size(buttons); ++i) {
            EXPECT_EQ(buttons[i]->text().toStdString(), c.buttons[i]);
            // Each caption fits its button.
            EXPECT_LE(buttons[i]->fontMetrics().horizontalAdvance(buttons[i]->text()) + 8, buttons[i]->width());
        }
        // Closing the tool in every round means that the next language is checked on a window
        // opened after the switch.
        m->close();
        testsupport::pump(20);
    }
}

TEST_F(ToolsTest, AboutWindowFromTheInfoMenuIsOneWindowWithTheLinkToTheSite) {
    Hoofdscherm* w = startMainWindow();
    w->move(100, 80);
    // Takes the place of the real opener and records the addresses, so pressing the link starts no
    // browser.
    ui::RecordingOpener opener;
    ui::ScopedOpener installed(opener);

    EXPECT_TRUE(w->dispatchMenuItem("MIinfoshow"));
    info* about = info::existing();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "Korvalis 1.7");
    EXPECT_EQ(about->LBhead()->text(), "Korvalis 1.7");
    EXPECT_EQ(about->Label2()->text(), lt(171));
    EXPECT_EQ(about->OKknop()->text(), lt(208));
    EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The centring starts from the content area in screen coordinates, not from the outer frame,
    // so the expected place does not depend on the height of the title bar.
    const QPoint body = w->centralWidget()->mapToGlobal(QPoint(0, 0));
    const tools::Point expected = tools::centredOn(body.x(), body.y(), 745, 532, 576, 350, false);
    EXPECT_EQ(about->geometry().topLeft(), QPoint(expected.left, expected.top));

    // A second choice, after the main window moved: the same window, not moved.
    const QPoint before = about->geometry().topLeft();
    w->move(300, 200);
    w->MIinfoshow()->trigger();
    EXPECT_EQ(info::existing(), about);
    EXPECT_EQ(about->geometry().topLeft(), before);

    // The link: red and half transparent under the mouse, black again when it leaves; a press
    // opens the home page (the default, or a valid http(s) setting; never another scheme).
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so the colour can be read on the next line without a
    // real mouse or a turn of the event loop.
    QApplication::sendEvent(about->Label2(), &move);
    EXPECT_EQ(about->Label2()->currentColour(), QColor(255, 0, 0, 91));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about->Label2(), &leave);
    EXPECT_EQ(about->Label2()->currentColour(), QColor(0, 0, 0));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 80), QPointF(200, 80), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(about->Label2(), &press);
    // The setting is read again at each press while the same window stays open. An address with
    // another scheme is passed over and the default used, so the second recorded address equals
    // the first.
    DECLenFUNCT::SetALGEMEEN(tools::kHomePageSetting, "javascript:alert(1)");
    QApplication::sendEvent(about->Label2(), &press);
    DECLenFUNCT::SetALGEMEEN(tools::kHomePageSetting, "https://maker.example.org/");
    QApplication::sendEvent(about->Label2(), &press);
    ASSERT_EQ(opener.urls.size(), 3u);
    EXPECT_EQ(opener.urls[0], QUrl("https://www.korvalis.example/"));
    EXPECT_EQ(opener.urls[1], QUrl("https://www.korvalis.example/"));
    EXPECT_EQ(opener.urls[2], QUrl("https://maker.example.org/"));

    // The logos are there and drawn.
    EXPECT_FALSE(tools::resourcePicture("LogoDunmere300").isNull());
    EXPECT_FALSE(tools::resourcePicture("Velloran.jpg").isNull());

    about->OKknop()->click();
    testsupport::pump(10);
    EXPECT_EQ(info::existing(), nullptr);
}

// The window takes its colours from the application's palette when it is made. That palette is
// shared by the whole program, so it is put back before the light window is opened and before
// other tests run.
TEST_F(ToolsTest, AboutWindowInTheDarkAppearanceIsBlackWithLegibleLinkText) {
    startMainWindow();
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    info* about = info::instance(nullptr);
    EXPECT_EQ(about->palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(about->Label2()->currentColour(), QColor(255, 255, 255));
    about->close();
    testsupport::pump(10);
    QApplication::setPalette(saved);
    // The next opening in the light appearance is white again.
    info* light = info::instance(nullptr);
    EXPECT_EQ(light->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(light->Label2()->currentColour(), QColor(0, 0, 0));
    light->close();
    testsupport::pump(10);
}

// ------------------------------------------------------------------------------ update notice

TEST_F(ToolsTest, UpdateTimerOffersTheNoticeOnceAsPlainTextWithTheProductPage) {
    // The notice is produced by the main window's timer handler, which is called directly here so
    // that the test does not wait for a tick. The second half repeats the call for a program that
    // is up to date.
    Hoofdscherm* w = startMainWindow();
    ui::RecordingOpener opener;
    ui::ScopedOpener installed(opener);
    // A faked newer version, as the update thread leaves it.
    DECLenFUNCT::sUpdate.set("Versie 1.9: <b>sneller</b>\r\n<a href=\"https://evil.example/\">klik</a>");
    // false stands for a newer version being there; the second half stores true for a program that
    // is up to date. The other flag is set in both halves, as after a finished check.
    DECLenFUNCT::bUpdate.store(false);
    DECLenFUNCT::bUpdateklaar.store(true);
    w->TimerUpdate()->start();
    w->TimerUpdate_Action();
    // The second call stands for a tick that was still under way. It must open no second notice,
    // which the count of 1 confirms.
    w->TimerUpdate_Action();
    EXPECT_FALSE(w->TimerUpdate()->isActive());
    EXPECT_EQ(w->updateNoticeShownCount(), 1);
    Updatebeschikbaar* u = Updatebeschikbaar::existing();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u, w->updateNoticeWindow());
    EXPECT_TRUE(u->isVisible());
    EXPECT_EQ(u->windowTitle(), lt(175));
    EXPECT_EQ(u->LBnewversion()->text(), lt(176));
    EXPECT_EQ(u->PBtowebsite()->text(), lt(174));
    EXPECT_EQ(u->BPannuleren()->text(), lt(207));
    // The tags come back as typed, so the text was taken as plain text and the link in it cannot
    // be clicked. The CR LF reads back as a single line feed.
    EXPECT_EQ(u->TAupdate()->toPlainText(), "Versie 1.9: <b>sneller</b>\n<a href=\"https://evil.example/\">klik</a>");
    EXPECT_FALSE(u->TAupdate()->isReadOnly());

    u->PBtowebsite()->click();
    u->PBtowebsite()->click();
    // Pressing the button twice opens the product page twice, since the window stays open after
    // the first press.
    ASSERT_EQ(opener.urls.size(), 2u);
    EXPECT_EQ(opener.urls[0], QUrl("https://www.korvalis.example/korvalis/"));
    EXPECT_TRUE(u->isVisible());
    u->BPannuleren()->click();
    testsupport::pump(10);
    EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);

    // Up to date: no window.
    Hoofdscherm* w2 = startMainWindow();
    DECLenFUNCT::bUpdate.store(true);
    DECLenFUNCT::bUpdateklaar.store(true);
    w2->TimerUpdate_Action();
    EXPECT_EQ(w2->updateNoticeShownCount(), 0);
    EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);
}

TEST_F(ToolsTest, TheUpdateNoticeAtItsSmallestSizeKeepsItsTextAndButtonsWhole) {
    // Made as small as the notice lets itself be made (a user dragging its edge in): the notice and
    // both buttons stay whole inside the window.
    Hoofdscherm* w = startMainWindow();
    Updatebeschikbaar* u = Updatebeschikbaar::instance(w);
    u->show();
    // Qt raises a requested size to the widget's minimum, so asking for 1 by 1 gives the smallest
    // size the notice allows. The event loop then lets the layout settle before positions are
    // read.
    u->resize(1, 1);
    testsupport::pump();
    // rect is in the window's own coordinates, the same ones the geometry of its direct children
    // uses, so the two can be compared without conversion.
    const QRect inside = u->rect();
    for (QWidget* c : {static_cast<QWidget*>(u->LBnewversion()), static_cast<QWidget*>(u->TAupdate()),
                       static_cast<QWidget*>(u->PBtowebsite()), static_cast<QWidget*>(u->BPannuleren())})
        EXPECT_TRUE(inside.contains(c->geometry())) << c->objectName().toStdString() << " lies outside a window of "
                                                    << u->width() << " x " << u->height();
    u->close();
    testsupport::pump(10);
}

// ------------------------------------------------------------------------------ pictures

// scripts/screenshot-tools asks for pictures of the five windows through KV_TOOLS_SCREENSHOTS (a
// folder); without it the test has nothing to do.
TEST_F(ToolsTest, Screenshots) {
    const char* folder = std::getenv("KV_TOOLS_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_TOOLS_SCREENSHOTS not set";
    const QString out = QString::fromLocal8Bit(folder);
    Hoofdscherm* w = startMainWindow();
    w->show();
    makeDataSet({"NL91ABNA0417164300", "NL20INGB0001234567"});
    w->updateFileOpen();
    ParkedDataSets::park(ParkedDataSets::currentPlace(), "De Vries & Co.", "2024-05-06");
    ParkedDataSets::park(ParkedDataSets::currentPlace(), "NL91ABNA0417164300", "2024-06-11");

    // Shows the window, gives it 600 ms to be laid out and painted, and saves it under the given
    // name. grab draws the widget itself, so other windows on the screen do not get into the
    // picture. A failed save fails the test.
    auto snap = [&](QWidget* win, const char* name) {
        win->show();
        win->raise();
        testsupport::pump(600);
        EXPECT_TRUE(win->grab().save(out + "/" + name, "PNG"));
    };
    SWAPwindow* sw = SWAPwindow::instance(w);
    snap(sw, "tools-swap.png");
    sw->close();
    WindowSHOWbankacc* rw = WindowSHOWbankacc::instance(w);
    rw->LBbankrekening()->setCurrentRow(0);
    snap(rw, "tools-rename.png");
    rw->close();
    WindowMergeText* m = WindowMergeText::instance(w);
    {
        // The scripted dialogs are in force for this block alone, long enough to answer the file
        // dialog that the add button opens.
        ui::ScriptedDialogs script;
        ui::ScopedDialogs installed(script);
        script.queueOpenFiles({"/home/auditor/export/jan2024.xaf", "/home/auditor/export/feb2024.xaf",
                               "/home/auditor/csv/mutaties 10.csv", "/home/auditor/csv/mutaties 2.csv"});
        m->PBadd()->click();
    }
    m->LBfiles()->setCurrentItem(m->LBfiles()->topLevelItem(1));
    snap(m, "tools-merge.png");
    m->close();
    info* about = info::instance(w);
    snap(about, "tools-about.png");
    about->close();
    Updatebeschikbaar* u = Updatebeschikbaar::instance(w);
    u->TAupdate()->setPlainText(
        QStringLiteral("Versie 1.9 is beschikbaar.\r\nNieuw: sneller importeren van CAMT.053 en "
                       "een betere controle op dubbele transacties."));
    snap(u, "tools-update.png");
    u->close();
    testsupport::pump(50);
}

// The two questions of the parking window, as the real message boxes show them, in Dutch and in
// English (KV_TOOLS_SCREENSHOTS as above). Each box is closed, which cancels: nothing changes.
TEST_F(ToolsTest, ParkingQuestionScreenshots) {
    const char* folder = std::getenv("KV_TOOLS_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_TOOLS_SCREENSHOTS not set";
    const QString out = QString::fromLocal8Bit(folder);
    Hoofdscherm* w = startMainWindow();
    w->show();
    makeDataSet({"NL91ABNA0417164300"});
    ParkedDataSets::park(ParkedDataSets::currentPlace(), "Jaarrekening 2023", "2024-05-06");
    // The open set now differs from the parked copy, which is what makes the restore button ask
    // its question. With the parked set still open there would be no box to picture.
    makeDataSet({"NL91ABNA0417164300", "NL20INGB0001234567"});  // analysed further, not parked
    w->updateFileOpen();
    const auto before = folderBytes(dataFolder_);
    for (const char* language : {"NL", "EN"}) {
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        // Asked for after the language has been switched and closed at the end of the round, so
        // each language gets a window with its own texts.
        SWAPwindow* sw = SWAPwindow::instance(w);
        sw->show();
        testsupport::pump(300);
        auto snapBox = [&](QPushButton* button, const QString& name) {
            bool grabbed = false;
            // The timer must be set before the click, because the click does not return while the
            // message box is open. After 800 ms it fires inside the event loop of that box, saves
            // the picture and closes it, and then the click returns.
            QTimer::singleShot(800, [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box) return;
                grabbed = box->grab().save(out + "/" + name, "PNG");
                box->close();  // the cancel button
            });
            button->click();
            EXPECT_TRUE(grabbed) << name.toStdString();
        };
        ASSERT_TRUE(selectCode(sw, "JAAR01"));
        snapBox(sw->PBchooseSWAP(), QStringLiteral("tools-swap-restore-question-%1.png").arg(language));
        ASSERT_TRUE(selectCode(sw, "JAAR01"));
        snapBox(sw->PBdeleteSWAP(), QStringLiteral("tools-swap-delete-question-%1.png").arg(language));
        sw->close();
        testsupport::pump(50);
    }
    // Two boxes in each of two languages were closed without a choice, so the data set, the parked
    // copy and the other files must be byte for byte the same.
    EXPECT_EQ(folderBytes(dataFolder_), before);
}
