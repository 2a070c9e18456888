// The list of saved smart-filter definitions, driven through its buttons while it is shown modally,
// as the smart filter window opens it: store mode (a definition in the hand-over text) and choose
// mode (an empty hand-over text).

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FiltersTestSupport.h"
#include "ReadOnlyPlace.h"
#include "core/Db.h"
#include "dialogs/Placement.h"
#include "filters/FILTERwindow.h"
#include "store/ParkedDataSets.h"
#include "store/SavedFilters.h"
#include "ui/ScriptedDialogs.h"

namespace filterstest {
namespace {

// Any non-empty hand-over text opens the list in store mode, so this one serves for that. Tests
// compare it whole with what the store and the hand-over give back.
const std::string kJson = R"({"FilterModes":"1","TableName":"Transactions","FilterOptions":{}})";

// showModal returns only after the window has closed, so each test looks at the window inside a
// callback, copies what it saw into local variables and checks those afterwards.
class SavedFilterListTest : public FiltersTest {
protected:
    // Opens the list modally with `share` in the hand-over text; `step` runs while it is shown.
    void runList(const std::string& share, const std::function<void(FILTERwindow*)>& step) {
        // Set before the window opens, because the window takes its mode from this text: empty for
        // choosing, filled for storing.
        DECLenFUNCT::sSHARE = share;
        testsupport::ModalScript modal;
        bool ran = false;
        modal.add([&](QWidget* top) {
            auto* w = qobject_cast<FILTERwindow*>(top);
            // A modal window of another class is not the list, so the step is not spent on it.
            if (!w) return false;
            ran = true;
            step(w);
            // An open window would keep showModal from returning. Cancel also empties the
            // hand-over text, so a step that wants to see that text survive must close the window
            // itself, as the delete test does.
            if (w->isVisible()) w->PBannuleren()->click();  // a step that left it open
            return true;
        });
        FILTERwindow::showModal(nullptr);
        testsupport::pump(5);
        // Without this check a list that never appeared would leave the caller's variables at
        // their starting values. ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(ran);
    }
    // The names are in no alphabetical order and the three JSON texts differ, so a sorted list or
    // a definition taken from the wrong row shows up in the checks.
    void addRows() {
        ASSERT_EQ(SavedFilters::add("Zomer", R"({"TableName":"Balansen"})", "2024-06-01").outcome,
                  SavedFilters::Outcome::Done);
        ASSERT_EQ(SavedFilters::add("Afboekingen", R"({"TableName":"Transactions"})", "2024-06-02").outcome,
                  SavedFilters::Outcome::Done);
        ASSERT_EQ(SavedFilters::add("Maand", "{}", "2024-06-03").outcome, SavedFilters::Outcome::Done);
    }
    // Counts from 0 in the list as it is shown now: row 0 is Zomer after addRows, and Afboekingen
    // once Zomer has been deleted.
    static void select(FILTERwindow* w, int row) { w->LBfilters()->setCurrentItem(w->LBfilters()->topLevelItem(row)); }
};

TEST_F(SavedFilterListTest, StoreModeAddsTheDefinitionUnderItsCodeAndEmptiesTheHandOver) {
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // Each flag starts at the opposite of what is expected, so a value that was never filled in
    // fails the test.
    bool addEnabled = false, chooseEnabled = true, openAfterEmptyName = false, openAfterKeys = false;
    QString title, heads, caption;
    runList(kJson, [&](FILTERwindow* w) {
        addEnabled = w->PBaddFILTER()->isEnabled();
        chooseEnabled = w->PBchooseFILTER()->isEnabled();
        title = w->windowTitle();
        heads = w->LBfilters()->headerItem()->text(0) + "|" + w->LBfilters()->headerItem()->text(1) + "|" +
                w->LBfilters()->headerItem()->text(2);
        caption = w->LBnaam()->text() + "|" + w->PBaddFILTER()->text() + "|" + w->PBannuleren()->text();
        // An empty name is refused with message 248, the only message this test expects; the
        // window stays open for a second try.
        w->PBaddFILTER()->click();  // no name yet
        openAfterEmptyName = w->isVisible();
        // Return and Escape in the name field press no button.
        w->TFnaam()->setFocus();
        QTest::keyClicks(w->TFnaam(), "Maandfilter");
        QTest::keyClick(w->TFnaam(), Qt::Key_Return);
        QTest::keyClick(w->TFnaam(), Qt::Key_Escape);
        // A plain QDialog closes on Escape; this window has to stay open, also when the key goes
        // to the window itself.
        QTest::keyClick(w, Qt::Key_Escape);
        // In a QDialog, Return normally presses a focused push button. Both buttons are tried,
        // since each would leave a different trace.
        for (QPushButton* b : {w->PBaddFILTER(), w->PBannuleren()}) {
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Return);
            QTest::keyClick(b, Qt::Key_Escape);
        }
        // Each condition catches another slip: a closed window, a row stored by the add button, or
        // a hand-over text emptied by cancel.
        openAfterKeys = w->isVisible() && SavedFilters::list().rows.empty() && DECLenFUNCT::sSHARE == kJson;
        w->PBaddFILTER()->click();
    });
    EXPECT_TRUE(addEnabled);
    EXPECT_FALSE(chooseEnabled);
    EXPECT_EQ(title, lt(252));
    EXPECT_EQ(heads, "ID|" + lt(247) + "|" + lt(154));
    EXPECT_EQ(caption, lt(249) + "|" + lt(205) + "|" + lt(207));
    EXPECT_TRUE(openAfterEmptyName);
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(script.messages(), std::vector<QString>{lt(248)});
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");

    const SavedFilters::ListResult listed = SavedFilters::list();
    ASSERT_EQ(listed.rows.size(), 1u);
    // The code is the first four letters of the name in capitals with a two-digit number:
    // Maandfilter gives MAAN and then 01.
    EXPECT_EQ(listed.rows[0].code, "MAAN01");
    EXPECT_EQ(listed.rows[0].name, "Maandfilter");
    EXPECT_EQ(listed.rows[0].date, ParkedDataSets::localDate());
    EXPECT_EQ(SavedFilters::json("MAAN01").json, kJson);
}

// A settings file that may only be read: saving and deleting a filter each say in one sentence which
// file could not be written, why in words and what stays; the list is as it was.
TEST_F(SavedFilterListTest, ASettingsFileThatMayOnlyBeReadSaysWhatWasNotSavedOrDeleted) {
    addRows();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // A connection that is already open could go on writing through its old file handle; after
    // closing, the next access opens the file under its read-only rights.
    DECLenFUNCT::closeSettingsConnection();
    const kvtest::ReadOnlyPlace readOnly(DECLenFUNCT::DBfolderALG);
    if (!readOnly.ok()) GTEST_SKIP() << "no file here can be made read-only for this user";
    const std::string file = DECLenFUNCT::DBfolderALG.string();
    const std::string why = "het bestand of zijn map mag alleen worden gelezen";

    runList(kJson, [&](FILTERwindow* w) {
        w->TFnaam()->setText(QStringLiteral("Kwartaal"));
        w->PBaddFILTER()->click();
    });
    // The second opening is in choose mode, and row 0 is Zomer, the name the second message must
    // mention.
    runList("", [&](FILTERwindow* w) {
        select(w, 0);
        w->PBdeleteFILTER()->click();
    });
    EXPECT_EQ(script.messages(),
              (std::vector<QString>{
                  QString::fromStdString("Het filter 'Kwartaal' is niet bewaard: het instellingenbestand " + file +
                                         " kan niet worden beschreven (" + why +
                                         "); het filter blijft zoals het is in het slimme filter, maar staat niet in "
                                         "de lijst van bewaarde filters."),
                  QString::fromStdString("Het bewaarde filter 'Zomer' is niet verwijderd: het instellingenbestand " +
                                         file + " kan niet worden beschreven (" + why + "); het blijft in de lijst.")}));
    // Reading still works on the read-only file, and the count shows that neither the add nor the
    // delete got through.
    EXPECT_EQ(SavedFilters::list().rows.size(), 3u);
}

// Only a really empty name is refused. Three blanks count as a name and are kept untrimmed, and
// the quote comes back unchanged.
TEST_F(SavedFilterListTest, ANameOfBlanksOrWithAQuoteIsStoredAsTyped) {
    for (const char* name : {"   ", "Jan Piet's"}) {
        runList(kJson, [&](FILTERwindow* w) {
            w->TFnaam()->setText(QString::fromUtf8(name));
            w->PBaddFILTER()->click();
        });
    }
    const SavedFilters::ListResult listed = SavedFilters::list();
    ASSERT_EQ(listed.rows.size(), 2u);
    // A name without letters has its four places filled with zeros, so three blanks give 0000 and
    // then 01. In the other name the blank is skipped: Jan Piet's gives JANP01.
    EXPECT_EQ(listed.rows[0].code, "000001");
    EXPECT_EQ(listed.rows[0].name, "   ");
    EXPECT_EQ(listed.rows[1].code, "JANP01");
    EXPECT_EQ(listed.rows[1].name, "Jan Piet's");
}

TEST_F(SavedFilterListTest, ChooseModeListsTheRowsAndHandsBackTheChosenJson) {
    addRows();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    QStringList codes, names, dates;
    int columns = 0;
    bool addEnabled = true, openWithoutSelection = false;
    runList("", [&](FILTERwindow* w) {
        addEnabled = w->PBaddFILTER()->isEnabled();
        codes = column(w->LBfilters(), 0);
        names = column(w->LBfilters(), 1);
        dates = column(w->LBfilters(), 2);
        columns = w->LBfilters()->columnCount();
        // Choosing without a selection is silently ignored: the window stays open, and the test
        // ends with no messages at all.
        w->PBchooseFILTER()->click();  // nothing selected
        openWithoutSelection = w->isVisible();
        // A double-click on a row does nothing either.
        const QRect cell = w->LBfilters()->visualItemRect(w->LBfilters()->topLevelItem(0));
        // The click goes to the viewport, because that is the widget that receives an item view's
        // mouse events and visualItemRect answers in its coordinates.
        QTest::mouseDClick(w->LBfilters()->viewport(), Qt::LeftButton, {}, cell.center());
        openWithoutSelection = openWithoutSelection && w->isVisible() && DECLenFUNCT::sSHARE.empty();
        // The second row, so that a window which simply handed back its first row would fail.
        select(w, 1);
        w->PBchooseFILTER()->click();
    });
    EXPECT_FALSE(addEnabled);
    EXPECT_EQ(codes, (QStringList{"ZOME01", "AFBO01", "MAAN01"}));  // stored order, not sorted
    EXPECT_EQ(names, (QStringList{"Zomer", "Afboekingen", "Maand"}));
    EXPECT_EQ(dates, (QStringList{"2024-06-01", "2024-06-02", "2024-06-03"}));
    EXPECT_EQ(columns, 3);  // the JSON is never shown
    EXPECT_TRUE(openWithoutSelection);
    EXPECT_EQ(DECLenFUNCT::sSHARE, R"({"TableName":"Transactions"})");
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(SavedFilterListTest, ChoosingARowThatWasDeletedMeanwhileKeepsTheWindowOpen) {
    addRows();
    QStringList after;
    bool open = false;
    runList("", [&](FILTERwindow* w) {
        select(w, 0);
        // The window filled its list on opening and still shows this row. Choosing it must find
        // out that the definition is gone and read the list again, which leaves the two other
        // codes.
        SavedFilters::remove("ZOME01");  // gone behind the window's back
        w->PBchooseFILTER()->click();
        open = w->isVisible();
        after = column(w->LBfilters(), 0);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(after, (QStringList{"AFBO01", "MAAN01"}));
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
}

TEST_F(SavedFilterListTest, DeleteKeepsTheWindowOpenInItsModeAndReadsTheListAgain) {
    // Runs the same steps in both modes; the add button, enabled only in store mode, tells
    // afterwards whether the delete kept the mode.
    for (const std::string& share : {std::string(), kJson}) {
        SCOPED_TRACE(share.empty() ? "choose mode" : "store mode");
        addRows();
        QStringList afterNothing, afterDelete;
        bool open = false, addEnabled = false, selected = true;
        runList(share, [&](FILTERwindow* w) {
            w->PBdeleteFILTER()->click();  // nothing selected: nothing happens
            afterNothing = column(w->LBfilters(), 0);
            select(w, 0);
            w->PBdeleteFILTER()->click();
            afterDelete = column(w->LBfilters(), 0);
            open = w->isVisible();
            addEnabled = w->PBaddFILTER()->isEnabled();
            selected = !w->LBfilters()->selectedItems().isEmpty();
            // Closing this way leaves the hand-over text alone, whereas the cancel in runList
            // would empty it and spoil the check on it below.
            w->close();  // the close box
        });
        EXPECT_EQ(afterNothing, (QStringList{"ZOME01", "AFBO01", "MAAN01"}));
        EXPECT_EQ(afterDelete, (QStringList{"AFBO01", "MAAN01"}));
        EXPECT_TRUE(open);
        EXPECT_EQ(addEnabled, !share.empty());
        EXPECT_FALSE(selected);
        EXPECT_EQ(DECLenFUNCT::sSHARE, share);
        // Empties the table for the next round, which adds the same three rows again and expects
        // exactly those codes.
        for (const auto& row : SavedFilters::list().rows) SavedFilters::remove(row.code);
    }
}

TEST_F(SavedFilterListTest, CancelEmptiesTheHandOverAndTheCloseBoxLeavesIt) {
    addRows();
    // The two cases with a filled text tell the ways of closing apart: cancel turns it into an
    // empty text, the close box keeps it. With an empty text both end empty.
    const struct {
        std::string share;
        bool closeBox;
        std::string after;
    } cases[] = {
        {kJson, false, ""},
        {"", false, ""},
        {kJson, true, kJson},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        runList(c.share, [&](FILTERwindow* w) {
            // A selected row and a typed name give cancel and the close box something to hand back
            // or store by mistake; neither may happen.
            select(w, 0);
            w->TFnaam()->setText("Niet bewaard");
            if (c.closeBox)
                w->close();
            else
                w->PBannuleren()->click();
        });
        EXPECT_EQ(DECLenFUNCT::sSHARE, c.after) << c.share << " " << c.closeBox;
        EXPECT_EQ(SavedFilters::list().rows.size(), 3u);
    }
}

TEST_F(SavedFilterListTest, WithoutAGeneralDatabaseNothingIsStoredAndTheUserIsTold) {
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // The path lies in a folder that is not there. The last check of the test makes sure that
    // trying to store did not create the file.
    DECLenFUNCT::DBfolderALG = dataFolder_ / "gone" / "main.sqlite";
    int rows = -1;
    runList(kJson, [&](FILTERwindow* w) {
        rows = w->LBfilters()->topLevelItemCount();
        w->TFnaam()->setText("Maandfilter");
        w->PBaddFILTER()->click();
    });
    EXPECT_EQ(rows, 0);
    // The hand-over text is emptied even though the store failed, just as after a successful one.
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    ASSERT_EQ(script.messages().size(), 1u);  // the list itself says nothing; the failed add does
    // Takes the fixed text before the first percent sign, since the rest is filled in at run time:
    // a text like "Not saved: %1" would be compared as "Not saved: ".
    EXPECT_TRUE(script.messages()[0].startsWith(lt(446).section(QLatin1Char('%'), 0, 0)))
        << script.messages()[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(DECLenFUNCT::DBfolderALG));
}

TEST_F(SavedFilterListTest, AProgramDatabaseThatDoesNotOpenIsExplainedAndNothingIsLost) {
    addRows();
    // Kept because the path is pointed elsewhere further on and has to come back for the lock and
    // the final count.
    const std::filesystem::path file = DECLenFUNCT::DBfolderALG;
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const QString unreadable = lt(417).section(QLatin1Char('%'), 0, 0);
    auto named = [&](const QString& message) { return message.contains(QString::fromStdString(file.string())); };

    // Choose mode on a database the key does not open: the empty list is explained.
    DECLenFUNCT::closeSettingsConnection();
    // The settings connection was closed just before, so the next opening has to use this key; an
    // open connection would have gone on with the right one.
    DECLenFUNCT::sALGkey = "0123456789abcdef";
    int rows = -1;
    runList("", [&](FILTERwindow* w) { rows = w->LBfilters()->topLevelItemCount(); });
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith(unreadable)) << script.messages()[0].toStdString();
    EXPECT_TRUE(named(script.messages()[0]));

    // Store mode: the failed store says why (once), and the hand-over is emptied as after any store.
    script.clear();
    runList(kJson, [&](FILTERwindow* w) {
        w->TFnaam()->setText("Maandfilter");
        w->PBaddFILTER()->click();
    });
    ASSERT_EQ(script.messages().size(), 1u);
    // The message is nested: the start of text 446 says that storing failed, and the reason,
    // starting as text 417, fills its first place.
    EXPECT_TRUE(script.messages()[0].startsWith(lt(446).section(QLatin1Char('%'), 0, 0) + unreadable))
        << script.messages()[0].toStdString();

    // The database stops opening while the list is shown: choose and delete say why and change nothing.
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    script.clear();
    bool openAfterChoose = false;
    runList("", [&](FILTERwindow* w) {
        // An ASSERT inside the callback leaves only the callback; runList then still cancels the
        // window.
        ASSERT_EQ(w->LBfilters()->topLevelItemCount(), 3);
        // The three rows are already on screen. Closing the connection and moving the path makes
        // the next button press open a database that is not there.
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::DBfolderALG = dataFolder_ / "moved" / "main.sqlite";
        select(w, 0);
        w->PBchooseFILTER()->click();
        openAfterChoose = w->isVisible();
        select(w, 0);
        w->PBdeleteFILTER()->click();
    });
    EXPECT_TRUE(openAfterChoose);
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    const QString missing = lt(416).section(QLatin1Char('%'), 0, 0);
    // One message for choose and one for delete; the cancel that follows adds none.
    ASSERT_EQ(script.messages().size(), 2u);
    for (const QString& m : script.messages()) EXPECT_TRUE(m.startsWith(missing)) << m.toStdString();

    // Another program holds the database locked when the list opens (after the busy time-out).
    DECLenFUNCT::DBfolderALG = file;
    script.clear();
    {
        Db other(file.string(), DECLenFUNCT::sALGkey);
        // The second connection takes the exclusive lock and keeps it until the COMMIT after
        // runList, so the list meets the lock during its whole opening.
        other.exec("BEGIN EXCLUSIVE");
        DECLenFUNCT::closeSettingsConnection();
        runList("", [&](FILTERwindow* w) { rows = w->LBfilters()->topLevelItemCount(); });
        other.exec("COMMIT");
    }
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith(lt(418).section(QLatin1Char('%'), 0, 0)))
        << script.messages()[0].toStdString();

    // Back on the real file with its key and no lock: every row is still there.
    EXPECT_EQ(SavedFilters::list().rows.size(), 3u);
}

TEST_F(SavedFilterListTest, AnUnreadableTableIsReportedAndTheWindowStaysUsable) {
    {
        // The block closes this connection before the window opens. The file itself still opens
        // with its key, so the message must be 445 about the table, not one of those for a
        // database that does not open.
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        db.exec("DROP TABLE Filters");
    }
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    bool open = false;
    runList("", [&](FILTERwindow* w) {
        open = w->isVisible();
        w->PBannuleren()->click();
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].startsWith(lt(445))) << script.messages()[0].toStdString();
}

TEST_F(SavedFilterListTest, OpeningAgainRightAfterAStoreGivesAFreshListInChooseMode) {
    // Save, then load at once (no event processing in between): the second opening is a new window
    // that reads the new row and decides its own mode.
    testsupport::ModalScript modal;
    QStringList listed;
    bool chooseEnabled = false;
    // The first step stores and so closes its window; the second waits for the next opening.
    modal.add([&](QWidget* top) {
        auto* w = qobject_cast<FILTERwindow*>(top);
        if (!w) return false;
        w->TFnaam()->setText("Kwartaal");
        w->PBaddFILTER()->click();
        return true;
    });
    modal.add([&](QWidget* top) {
        auto* w = qobject_cast<FILTERwindow*>(top);
        // The first window may still exist after closing, so a hidden one is passed over.
        if (!w || !w->isVisible()) return false;
        listed = column(w->LBfilters(), 0);
        chooseEnabled = w->PBchooseFILTER()->isEnabled();
        select(w, 0);
        w->PBchooseFILTER()->click();
        return true;
    });
    DECLenFUNCT::sSHARE = kJson;
    // Called directly, because runList pumps events after each opening and would give the first
    // window time to be cleaned up.
    FILTERwindow::showModal(nullptr);
    // The store has emptied the hand-over text, and that alone puts the second opening in choose
    // mode.
    ASSERT_EQ(DECLenFUNCT::sSHARE, "");
    FILTERwindow::showModal(nullptr);
    testsupport::pump(5);
    EXPECT_TRUE(modal.done());
    EXPECT_EQ(listed, QStringList{"KWAR01"});
    EXPECT_TRUE(chooseEnabled);
    // The definition has made the full round: stored from the hand-over text, read from the new
    // row and handed back unchanged.
    EXPECT_EQ(DECLenFUNCT::sSHARE, kJson);
}

TEST_F(SavedFilterListTest, OpensCentredOnTheMainWindow) {
    Hoofdscherm* main = startMainWindow();
    // Away from the screen's corner, so a list placed at the origin would not pass for a centred
    // one.
    main->move(300, 200);
    main->show();
    testsupport::pump(5);
    QPoint at, expected;
    runList("", [&](FILTERwindow* w) {
        at = w->pos();
        // Worked out while the window is shown, because the centre depends on its actual size.
        expected = dialogs::centredOn(dialogs::mainWindowBounds(nullptr), w->size());
    });
    // A list larger than the main window can get a negative position, which is raised to the
    // screen's edge: (-20, 40) becomes (0, 40).
    EXPECT_EQ(at, QPoint(std::max(expected.x(), 0), std::max(expected.y(), 0)));
    main->hide();
}

}  // namespace
}  // namespace filterstest
