// The smart filter window through its controls: the design state, the table change, condition rows,
// value edit through the prompt, the move buttons, the mode, execute and its title, what comes back
// at the next opening, loading definitions, and the keys that must press nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <set>

#include "SmartFilterTestSupport.h"
#include "app/GeneralDb.h"
#include "core/FilterDefinition.h"
#include "core/Settings.h"
#include "filters/FILTERwindow.h"
#include "filters/SavedFilterJson.h"
#include "results/ADFtextInputWindow.h"
#include "store/Dataset.h"
#include "store/SavedFilters.h"

namespace {

using smartfiltertest::FilterWindowTest;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// The fields in the order in which the chosen list shows them after a table change. Whole lists
// are compared with this, so a column added to the table has to be added here and in the sorted
// list.
const Names kBalansen = {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName"};
// The same nine names as the popups show them. They sort alike with and without regard to case, so
// the case rule is checked on Transactions instead.
const Names kBalansenSorted = {"Amt",      "Ccy",    "CdtDbtInd", "Dt", "FileName", "StmtElctrncSeqNb",
                               "StmtIBAN", "StmtId", "Tp"};

// Records what execute hands to the task window.
struct QueryRun {
    int calls = 0;
    std::string table;
    std::int64_t code = 0;
    bool windowOpen = false;
    // Read back from the globals during the call, so it shows what a query would find there and
    // not what the controls hold.
    SmartFilterDefinition def;
};

// The hook keeps a reference to `run`, so `run` has to outlive every execute of the test. It takes
// the place of the real query: the tests that use it check what is handed over, not a result
// table.
void recordQuery(QueryRun& run) {
    filters::services().runQuery = [&run](QWidget* owner, const std::string& table) {
        ++run.calls;
        run.table = table;
        run.code = DECLenFUNCT::iTaskprogressBar.load();
        // Without the null check a call after the window had closed would pass, since a null owner
        // equals a null openInstance().
        run.windowOpen = owner == Filter::openInstance() && owner != nullptr;
        run.def = SmartFilterDefinition::fromGlobals(table);
    };
}

TEST_F(FilterWindowTest, FirstOpeningShowsTheDesignState) {
    Filter* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Korvalis - Filter"));
    EXPECT_EQ(f->size(), QSize(920, 602));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);

    // The 36 controls, each under its name.
    const char* names[] = {"POPMtabel",     "LBtabel",          "LBfilter",     "POPMveld",       "LBveld",
                           "POPMbewerking", "TFfilterwaarde",   "LBsoort",      "LBfilters",      "PBtoevoegen",
                           "PBremove",      "PBuitvoeren",      "PBannuleren",  "PBselWaarde",    "CBamt2saldo",
                           "PPFilterDraai", "ListBveldenAAN",   "LBveldaan",    "PBremoveField",  "PBaddField",
                           "PBremoveall",   "PBaddAll",         "LBvelduit",    "ListBveldenUIT", "LBkolom",
                           "LBrij",         "LBwaarde",         "LBberwerking", "PMdraaiCOL",     "PMdraaiROW",
                           "PMdraaiVALUE",  "PMdraaiBEWERKING", "RBfilter",     "RBdraaitabel",   "PBsaveFILTER",
                           "PBloadFILTER"};
    // The search goes through all descendants, so a control is found on whichever page it sits. A
    // missing name does not stop the loop, and the message tells which one it is.
    for (const char* n : names) EXPECT_NE(f->findChild<QWidget*>(QString::fromLatin1(n)), nullptr) << n;

    // Row 0 is an empty text. Choosing it later is the way back to "no table".
    EXPECT_EQ(rows(f->POPMtabel()), (Names{"", "Transactions", "Balansen"}));
    EXPECT_EQ(f->POPMtabel()->currentIndex(), 0);
    EXPECT_EQ(f->sTabel, "");
    // Counts cannot be negative, so a sum of zero means that the three lists are all empty.
    EXPECT_EQ(f->ListBveldenAAN()->count() + f->ListBveldenUIT()->count() + f->LBfilter()->rowCount(), 0);
    for (QComboBox* p : {f->POPMveld(), f->PMdraaiCOL(), f->PMdraaiROW(), f->PMdraaiVALUE()}) EXPECT_EQ(p->count(), 0);
    // The order matters as well as the texts: addCondition() takes the row number, so 0 is "gelijk
    // aan", 1 "ongelijk aan", 2 "bevat" and 4 "groter dan" in the tests below.
    EXPECT_EQ(rows(f->POPMbewerking()),
              (Names{"gelijk aan", "ongelijk aan", "bevat", "bevat niet", "groter dan", "kleiner dan"}));
    EXPECT_EQ(rows(f->PMdraaiBEWERKING()), (Names{"Som", "Aantal", "Gemiddeld", "Laagste", "Hoogste"}));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Som"));
    EXPECT_TRUE(f->RBfilter()->isChecked());
    EXPECT_FALSE(f->RBdraaitabel()->isChecked());
    EXPECT_TRUE(f->RBfilter()->font().bold());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 0);
    // Checked although hidden: the state belongs to the definition. Loading AmtAsSaldo "false"
    // unchecks the box, and a window that loaded nothing saves "true".
    EXPECT_TRUE(f->CBamt2saldo()->isChecked());
    EXPECT_TRUE(f->CBamt2saldo()->isHidden());
    EXPECT_EQ(f->CBamt2saldo()->text(), QStringLiteral("amnt naar Saldo"));

    // Captions: fixed ones and language texts.
    EXPECT_EQ(f->LBsoort()->text(), QStringLiteral("Operator:"));
    EXPECT_EQ(f->PBremoveField()->text(), QStringLiteral(">>"));
    EXPECT_EQ(f->PBaddField()->text(), QStringLiteral("<<"));
    EXPECT_EQ(f->PBremoveall()->text(), QStringLiteral(">>>>"));
    EXPECT_EQ(f->PBaddAll()->text(), QStringLiteral("<<<<"));
    EXPECT_EQ(f->PBuitvoeren()->text().toStdString(), DECLenFUNCT::sTeksten[209]);
    EXPECT_EQ(f->PBsaveFILTER()->text().toStdString(), DECLenFUNCT::sTeksten[250]);
    EXPECT_EQ(f->LBfilters()->text().toStdString(), DECLenFUNCT::sTeksten[155] + ":");
    QHeaderView* head = f->LBfilter()->horizontalHeader();
    // A child of a window that is not shown reports isVisible() as false whatever its own setting,
    // so the header is held to be visible only when the window is.
    EXPECT_TRUE(head->isVisible() || !f->isVisible());
    EXPECT_EQ(f->LBfilter()->columnCount(), 4);
    EXPECT_EQ(f->LBveld()->text(), f->LBfilter()->horizontalHeaderItem(0)->text() + ":");
    EXPECT_EQ(f->LBfilter()->horizontalHeaderItem(1)->text().toStdString(), DECLenFUNCT::sTeksten[215]);
    EXPECT_EQ(f->LBfilter()->horizontalHeaderItem(2)->text().toStdString(), DECLenFUNCT::sTeksten[214]);
    // In a QDialog a push button is autoDefault unless that is turned off, and Return would then
    // press one. ReturnAndEscapePressNoButton checks the same rule with real keys.
    for (QPushButton* b : f->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
}

TEST_F(FilterWindowTest, TableChangeFillsTheListsFromTheTableColumns) {
    Filter* f = open();
    chooseTable(f, "Balansen");
    EXPECT_EQ(f->sTabel, "Balansen");
    // The chosen list keeps the order of the table's columns, while sSelVelden and the four field
    // popups hold the sorted names.
    EXPECT_EQ(rows(f->ListBveldenAAN()), kBalansen);
    EXPECT_EQ(f->ListBveldenUIT()->count(), 0);
    EXPECT_EQ(f->sSelVelden, kBalansenSorted);
    for (QComboBox* p : {f->POPMveld(), f->PMdraaiCOL(), f->PMdraaiROW(), f->PMdraaiVALUE()})
        EXPECT_EQ(rows(p), kBalansenSorted);

    // A condition on Amt (a field of both tables) and moved fields: a change of table resets all.
    addCondition(f, "Amt", 4, "100");
    selectFields(f->ListBveldenAAN(), {"Tp", "Ccy"});
    f->PBremoveField()->click();
    // Makes sure that there is a condition to lose; without it the zero after the table change
    // would prove nothing.
    ASSERT_EQ(f->LBfilter()->rowCount(), 1);
    chooseTable(f, "Transactions");
    EXPECT_EQ(f->LBfilter()->rowCount(), 0);
    EXPECT_EQ(f->ListBveldenUIT()->count(), 0);
    const Names trans = rows(f->ListBveldenAAN());
    ASSERT_GE(trans.size(), 52u);
    EXPECT_EQ(trans.front(), "MsgId");
    // A set drops duplicates, so equal sizes mean that each name occurs once.
    EXPECT_EQ(std::set<std::string>(trans.begin(), trans.end()).size(), trans.size()) << "a field shown twice";
    // Sorted without regard to case: Nm before NTRYcount.
    const Names popup = rows(f->POPMveld());
    // A plain byte comparison would put NTRYcount first, because "T" comes before "m" in ASCII.
    // Without regard to case "m" comes before "t", so Nm leads.
    const auto nm = std::find(popup.begin(), popup.end(), "Nm");
    const auto ntry = std::find(popup.begin(), popup.end(), "NTRYcount");
    // Both names must be found before their places are compared: a missing NTRYcount would give
    // end(), which lies after Nm and would pass the order check.
    ASSERT_TRUE(nm != popup.end() && ntry != popup.end());
    EXPECT_LT(nm, ntry);

    // Going back must refill the list, not append to the fields of Transactions.
    chooseTable(f, "Balansen");
    EXPECT_EQ(rows(f->ListBveldenAAN()), kBalansen);

    // The empty row: nothing chosen, every list empty.
    f->POPMtabel()->setCurrentIndex(0);
    EXPECT_EQ(f->sTabel, "");
    EXPECT_EQ(f->ListBveldenAAN()->count() + f->POPMveld()->count() + f->PMdraaiCOL()->count(), 0);
}

TEST_F(FilterWindowTest, WithoutADataDatabaseTheTableChangeChangesNothing) {
    Filter* f = open();
    chooseTable(f, "Balansen");
    // The window is already open and filled when the file goes, so the next table change is the
    // first step that misses it.
    std::filesystem::remove(dir / "data.sqlite");
    chooseTable(f, "Transactions");
    EXPECT_EQ(f->sTabel, "Balansen");
    EXPECT_EQ(rows(f->ListBveldenAAN()), kBalansen);
    // The one thing that does change: the sorted names are emptied, while the table name and the
    // chosen list stay as they were.
    EXPECT_TRUE(f->sSelVelden.empty());
    EXPECT_TRUE(dialogs.messages().empty());

    // A file that is no database: the same, and no message.
    {
        // The stream lives in its own block, so the text is flushed and the file closed before the
        // next table change tries to open it.
        std::ofstream bad(dir / "data.sqlite");
        bad << "no database at all";
    }
    chooseTable(f, "Balansen");
    EXPECT_EQ(f->sTabel, "Balansen");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(FilterWindowTest, ConditionRowsAreAddedAndRemovedAsTheyStand) {
    Filter* f = open();
    // Nothing chosen: a row of three empty cells, without a message.
    f->POPMbewerking()->setCurrentIndex(-1);
    // An operator index of -1 gives an empty text, and no field or value was filled in, so the
    // three cells of the new row are empty.
    f->PBtoevoegen()->click();
    EXPECT_EQ(conditions(f), (Rows{{"", "", ""}}));

    // The table change also clears the empty row, which is why the list below starts with Amt.
    chooseTable(f, "Transactions");
    addCondition(f, "Amt", 4, "100");
    // The same condition twice gives two rows; duplicates are not merged.
    addCondition(f, "Amt", 4, "100");
    addCondition(f, "CdtDbtInd", 0, "DBIT|CRDT");
    EXPECT_EQ(
        conditions(f),
        (Rows{{"Amt", "groter dan", "100"}, {"Amt", "groter dan", "100"}, {"CdtDbtInd", "gelijk aan", "DBIT|CRDT"}}));
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("DBIT|CRDT"));  // the value field keeps its text
    // A new row is not left selected. The next remove relies on this: with a selection it would
    // delete a row instead of doing nothing.
    EXPECT_TRUE(f->LBfilter()->selectedItems().isEmpty());

    f->PBremove()->click();  // nothing selected: nothing happens
    EXPECT_EQ(f->LBfilter()->rowCount(), 3);
    // Row 1 is the second of the two equal rows. One of the pair stays, and CdtDbtInd moves up
    // behind it.
    f->LBfilter()->selectRow(1);
    f->PBremove()->click();
    EXPECT_EQ(conditions(f), (Rows{{"Amt", "groter dan", "100"}, {"CdtDbtInd", "gelijk aan", "DBIT|CRDT"}}));
}

TEST_F(FilterWindowTest, DoubleClickEditsTheValueThroughThePrompt) {
    Filter* f = open();
    chooseTable(f, "Transactions");
    addCondition(f, "Amt", 4, "100");
    addCondition(f, "PartyNm", 2, "");
    // The window must really be on screen: the clicks below are aimed at positions that the table
    // view works out when it is laid out.
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    QTableWidget* list = f->LBfilter();
    auto doubleClick = [list](int row, int col) {
        testsupport::pump();  // the view lays its rows out when events run
        // visualRect() gives viewport coordinates, so the mouse events go to the viewport and not
        // to the table widget itself.
        const QPoint at = list->visualRect(list->model()->index(row, col)).center();
        // A press makes the row the pressed one; the double-click then lands on it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    struct Case {
        const char* answer;  // nullptr: cancel
        const char* expect;
    };
    // The cases build on each other, as the row is not reset. "2000" replaces "100"; cancel and an
    // empty answer both keep "2000"; the last answer loses its outer blanks, so "  O'Brien|x "
    // becomes "O'Brien|x" with quote and bar kept.
    for (const Case& c :
         {Case{"2000", "2000"}, Case{nullptr, "2000"}, Case{"", "2000"}, Case{"  O'Brien|x ", "O'Brien|x"}}) {
        SCOPED_TRACE(c.answer ? c.answer : "cancel");
        std::string prompt;
        std::string initial;
        // The answer has to be ready before the double-click, because the script is what fills in
        // and closes the prompt once it appears.
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            auto* p = qobject_cast<ADFtextInputWindow*>(w);
            // False passes over a widget that is not the prompt and leaves the step waiting; true
            // reports the step as done.
            if (!p) return false;
            prompt = p->LBdialoog()->text().toStdString();
            initial = p->TFinput()->text().toStdString();
            if (!c.answer) {
                p->PBannuleren()->click();
            } else {
                p->TFinput()->setText(QString::fromUtf8(c.answer));
                p->PBok()->click();
            }
            return true;
        });
        doubleClick(0, 1);  // any column of the row
        testsupport::pump();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(prompt, "Pas filter waarde aan");
        // The double-click landed on the operator cell, yet only the value may change, so the
        // field and the operator are compared too.
        EXPECT_EQ(conditions(f)[0], (std::vector<std::string>{"Amt", "groter dan", c.expect}));
    }

    // An empty value, or a click below the last row, opens no prompt.
    bool prompted = false;
    testsupport::ModalScript none;
    // This step is expected not to run. If a prompt does appear, it is noted and closed, so that a
    // failure shows up in the check below and not as a test that hangs.
    none.add([&](QWidget* w) {
        if (!qobject_cast<ADFtextInputWindow*>(w)) return false;
        prompted = true;
        w->close();
        return true;
    });
    doubleClick(1, 2);
    // Five pixels above the lower edge of the viewport. That is below the last row as long as the
    // two rows do not fill the list.
    const QPoint below(20, list->viewport()->height() - 5);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    // Gives a wrongly opened prompt time to appear before the flag is read.
    testsupport::pump(30);
    EXPECT_FALSE(prompted);
    EXPECT_EQ(conditions(f)[1], (std::vector<std::string>{"PartyNm", "bevat", ""}));
}

TEST_F(FilterWindowTest, MoveButtonsKeepOrderAndAppend) {
    Filter* f = open();
    chooseTable(f, "Balansen");
    // Named against the list order on purpose: Tp stands before Ccy in the table, so the result
    // must be Tp, Ccy and not the order of selecting.
    selectFields(f->ListBveldenAAN(), {"Ccy", "Tp"});
    f->PBremoveField()->click();
    EXPECT_EQ(rows(f->ListBveldenUIT()), (Names{"Tp", "Ccy"}));  // in their order in the chosen list
    // A second move appends behind the first. Dt therefore comes after Ccy, although a list sorted
    // anew would put it elsewhere.
    selectFields(f->ListBveldenAAN(), {"Dt"});
    f->PBremoveField()->click();
    EXPECT_EQ(rows(f->ListBveldenUIT()), (Names{"Tp", "Ccy", "Dt"}));
    EXPECT_EQ(rows(f->ListBveldenAAN()),
              (Names{"StmtIBAN", "Amt", "CdtDbtInd", "StmtId", "StmtElctrncSeqNb", "FileName"}));

    // A field that comes back goes to the end, not to its old place: Tp was second in the table
    // and now stands after FileName.
    selectFields(f->ListBveldenUIT(), {"Tp"});
    f->PBaddField()->click();
    EXPECT_EQ(rows(f->ListBveldenAAN()).back(), "Tp");
    EXPECT_EQ(rows(f->ListBveldenUIT()), (Names{"Ccy", "Dt"}));

    // Nothing selected: nothing moves.
    f->ListBveldenUIT()->clearSelection();
    f->PBaddField()->click();
    EXPECT_EQ(f->ListBveldenUIT()->count(), 2);

    // All right, then all left: the fields that were out first, then the others.
    f->PBremoveall()->click();
    // The right list held Ccy and Dt; the seven others follow in their order on the left, with Tp
    // last because it had been moved back there.
    EXPECT_EQ(f->ListBveldenAAN()->count(), 0);
    EXPECT_EQ(rows(f->ListBveldenUIT()),
              (Names{"Ccy", "Dt", "StmtIBAN", "Amt", "CdtDbtInd", "StmtId", "StmtElctrncSeqNb", "FileName", "Tp"}));
    // Moving everything back keeps this new order; the order of the table's columns is not
    // restored.
    f->PBaddAll()->click();
    EXPECT_EQ(f->ListBveldenUIT()->count(), 0);
    EXPECT_EQ(rows(f->ListBveldenAAN()),
              (Names{"Ccy", "Dt", "StmtIBAN", "Amt", "CdtDbtInd", "StmtId", "StmtElctrncSeqNb", "FileName", "Tp"}));
}

TEST_F(FilterWindowTest, ModeRadiosSwitchThePageAndKeepTheDefinition) {
    Filter* f = open();
    chooseTable(f, "Balansen");
    addCondition(f, "Amt", 4, "100");
    // Row 2 of the sorted names is CdtDbtInd, after Amt and Ccy. Its text is checked at the end.
    f->PMdraaiCOL()->setCurrentIndex(2);
    f->RBdraaitabel()->click();
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    EXPECT_FALSE(f->RBfilter()->isChecked());
    f->RBfilter()->click();
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 0);
    // Switching the mode turns the page and clears nothing: the condition, the nine chosen fields
    // and the pivot column survive the way there and back.
    EXPECT_EQ(f->LBfilter()->rowCount(), 1);
    EXPECT_EQ(f->ListBveldenAAN()->count(), 9);
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("CdtDbtInd"));
}

TEST_F(FilterWindowTest, ExecuteHandsTheDefinitionToTaskOneAndSetsTheTitle) {
    QueryRun run;
    // Installed before execute is pressed, so that the run is recorded instead of carried out.
    recordQuery(run);
    Filter* f = open();
    chooseTable(f, "Transactions");
    addCondition(f, "Amt", 4, "100");
    addCondition(f, "CdtDbtInd", 0, "DBIT");
    addCondition(f, "PartyNm", 0, "Huur BV|O'Neill & Zn");
    f->PBremoveall()->click();
    // PartyNm is named first, but the move follows the list order, so the chosen list becomes Amt,
    // PartyNm. That leaves an order for the next step to turn round.
    selectFields(f->ListBveldenUIT(), {"PartyNm", "Amt"});
    f->PBaddField()->click();
    // The user may drag the chosen fields into another order; that order is the columns' order.
    EXPECT_EQ(f->ListBveldenAAN()->dragDropMode(), QAbstractItemView::InternalMove);
    ASSERT_EQ(rows(f->ListBveldenAAN()), (Names{"Amt", "PartyNm"}));
    // Does through the model what a drag would do: row 1 moves before row 0, so Amt, PartyNm
    // becomes PartyNm, Amt. The recorded field list must have this order.
    ASSERT_TRUE(f->ListBveldenAAN()->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    f->PBuitvoeren()->click();
    testsupport::pump();

    EXPECT_EQ(run.calls, 1);
    // The task code was read inside the call, so it must be set before the query is started and
    // not after.
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.windowOpen) << "the task runs while the smart filter window is open";
    EXPECT_EQ(run.table, "Transactions");
    EXPECT_FALSE(run.def.pivot);
    EXPECT_EQ(run.def.fields, (Names{"PartyNm", "Amt"}));
    EXPECT_EQ(run.def.condValue, (Names{"100", "DBIT", "Huur BV|O'Neill & Zn"}));
    // Each condition is written as [field|operator|{value}] with a blank behind it, so the title
    // ends in a blank. Bars inside a value stay as typed between the braces, as in {Huur
    // BV|O'Neill & Zn}.
    EXPECT_EQ(DECLenFUNCT::sWindowName,
              "Filter op tabel: Transactions [Amt|groter dan|{100}] [CdtDbtInd|gelijk aan|{DBIT}] "
              "[PartyNm|gelijk aan|{Huur BV|O'Neill & Zn}] ");
    EXPECT_EQ(Filter::openInstance(), nullptr) << "execute closes the window";
    EXPECT_EQ(CAMTMT940::filterDRAAIproperties.size(), 4u);

    // Pivot mode.
    f = open();
    // No table is chosen here: the reopened window takes Transactions from the last definition,
    // and the title below shows it.
    f->RBdraaitabel()->click();
    f->PMdraaiCOL()->setCurrentText(QStringLiteral("PartyNm"));
    f->PMdraaiROW()->setCurrentText(QStringLiteral("BookgDt"));
    f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
    f->PMdraaiBEWERKING()->setCurrentText(QStringLiteral("Som"));
    f->PBuitvoeren()->click();
    testsupport::pump();
    EXPECT_EQ(run.calls, 2);
    EXPECT_TRUE(run.def.pivot);
    EXPECT_EQ(DECLenFUNCT::sWindowName, "Draaitabel op tabel: Transactions|PartyNm|BookgDt|Amt|Som");

    // No table chosen, filter mode, no conditions: the prefix, the empty name and one blank.
    f = open();
    // The window reopens in the mode of the last execute, which was the pivot, so the filter mode
    // has to be chosen again. The empty table row then clears the conditions too.
    f->RBfilter()->click();
    f->POPMtabel()->setCurrentIndex(0);
    f->PBuitvoeren()->click();
    testsupport::pump();
    EXPECT_EQ(run.calls, 3);
    EXPECT_EQ(run.table, "");
    EXPECT_EQ(DECLenFUNCT::sWindowName, "Filter op tabel:  ");
}

TEST_F(FilterWindowTest, ReopeningRestoresTheLastDefinition) {
    QueryRun run;
    recordQuery(run);
    Filter* f = open();
    chooseTable(f, "Balansen");
    addCondition(f, "Tp", 0, "OPBD|CLBD");
    f->RBdraaitabel()->click();
    f->PMdraaiCOL()->setCurrentText(QStringLiteral("Ccy"));
    f->PMdraaiROW()->setCurrentText(QStringLiteral("Dt"));
    f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
    f->PMdraaiBEWERKING()->setCurrentText(QStringLiteral("Hoogste"));
    f->PBuitvoeren()->click();
    testsupport::pump();

    // The query was only recorded, so what comes back here stems from the stored definition and
    // not from a result.
    f = open();
    EXPECT_EQ(f->POPMtabel()->currentText(), QStringLiteral("Balansen"));
    EXPECT_EQ(f->sTabel, "Balansen");
    EXPECT_EQ(conditions(f), (Rows{{"Tp", "gelijk aan", "OPBD|CLBD"}}));
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("Ccy"));
    EXPECT_EQ(f->PMdraaiROW()->currentText(), QStringLiteral("Dt"));
    EXPECT_EQ(f->PMdraaiVALUE()->currentText(), QStringLiteral("Amt"));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Hoogste"));

    // Cancel after editing: table and conditions are kept, pivot and mode come back as the last
    // execute left them, and Dshare holds an empty table.
    addCondition(f, "Ccy", 1, "USD");
    f->RBfilter()->click();
    f->PMdraaiCOL()->setCurrentText(QStringLiteral("Tp"));
    // Emptied first, so that the check for a non-null Dshare proves that cancel itself put a table
    // there.
    DECLenFUNCT::Dshare.reset();
    f->PBannuleren()->click();
    testsupport::pump();
    EXPECT_EQ(Filter::openInstance(), nullptr);
    ASSERT_NE(DECLenFUNCT::Dshare, nullptr);
    EXPECT_EQ(DECLenFUNCT::Dshare->colcount, 0);
    // Still the one call of the execute above: cancel starts no query.
    EXPECT_EQ(run.calls, 1);

    f = open();
    // Table and conditions are stored on every way of closing, so the row added before the cancel
    // is here. Mode and pivot fields are stored by execute alone, so the change to Tp and to the
    // filter mode is gone.
    EXPECT_EQ(conditions(f), (Rows{{"Tp", "gelijk aan", "OPBD|CLBD"}, {"Ccy", "ongelijk aan", "USD"}}));
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("Ccy"));

    // The close box stores like cancel; a row added in Dutch keeps its caption in English.
    f->LBfilter()->selectRow(0);
    // Removes the Tp row, so a single condition is left to recognise after the close box.
    f->PBremove()->click();
    f->close();
    testsupport::pump();
    DECLenFUNCT::sTaal = "EN";
    // The texts must be switched before the window is opened again, or its operator popup would
    // still be filled in Dutch.
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    f = open();
    // The condition row carries the operator as text, so it stays Dutch beside a popup that is now
    // English.
    EXPECT_EQ(conditions(f), (Rows{{"Ccy", "ongelijk aan", "USD"}}));
    EXPECT_EQ(f->POPMbewerking()->itemText(0), QStringLiteral("equal to"));
}

TEST_F(FilterWindowTest, ReturnAndEscapePressNoButton) {
    QueryRun run;
    recordQuery(run);
    Filter* f = open();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // The element type is spelled out because the controls are of different classes, and a plain
    // braced list would have no common type to deduce.
    for (QWidget* focus :
         std::initializer_list<QWidget*>{f->PBuitvoeren(), f->PBannuleren(), f->TFfilterwaarde(), f->POPMtabel()}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
        QTest::keyClick(focus, Qt::Key_Escape);
        testsupport::pump();
        // Fatal on purpose: if a key had closed the window, the next lines would use a window that
        // may be gone.
        ASSERT_EQ(Filter::openInstance(), f) << focus->objectName().toStdString();
        EXPECT_TRUE(f->isVisible());
    }
    // Return and Enter were also sent to the execute button while it had the focus, so zero calls
    // means that not even a focused button reacts.
    EXPECT_EQ(run.calls, 0);
}

// ------------------------------------------------------------------------------- loading definitions

TEST_F(FilterWindowTest, LoadingADefinitionOfAnotherTableRefillsThePopupsFirst) {
    // The window starts on Transactions while the text names Balansen. The popups must hold the
    // new table's fields before the pivot fields are looked up, otherwise names are searched in
    // the wrong list.
    Filter* f = open();
    chooseTable(f, "Transactions");
    DECLenFUNCT::sSHARE =
        R"({"FilterModes":"2","AmtAsSaldo":"false","TableName":"Balansen","filterDRAAIcolField":"Ccy",)"
        R"("filterDRAAIrowField":"Dt","filterDRAAIvalueField":"Bestaatniet","filterDRAAIbewerkingField":"Aantal",)"
        R"("FilterOptions":[{"Veld":"Tp","Conditie":"bevat","Waarde":"BD"},{"Veld":"Amt","Conditie":"groter dan","Waarde":"5"}],)"
        R"("SelectedFields":[{"FieldName":"Dt"},{"FieldName":"Amt"}],"UnselectedFields":[{"FieldName":"Tp"}]})";
    f->LOADfilter();
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(f->sTabel, "Balansen");
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    EXPECT_FALSE(f->CBamt2saldo()->isChecked());
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("Ccy"));
    EXPECT_EQ(f->PMdraaiROW()->currentText(), QStringLiteral("Dt"));
    EXPECT_EQ(f->PMdraaiVALUE()->currentIndex(), -1);  // not a field of the table
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Aantal"));
    EXPECT_EQ(conditions(f), (Rows{{"Tp", "bevat", "BD"}, {"Amt", "groter dan", "5"}}));
    // The lists are taken from the text as they are: the table has nine fields, the text names
    // three, and the other six appear on neither side.
    EXPECT_EQ(rows(f->ListBveldenAAN()), (Names{"Dt", "Amt"}));
    EXPECT_EQ(rows(f->ListBveldenUIT()), (Names{"Tp"}));

    // The next save carries what was loaded, "false" included.
    f->SAVEfilter();
    const auto saved = savedfilter::parse(DECLenFUNCT::sSHARE);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.def.amtAsSaldo, "false");
    // "Bestaatniet" found no row, so the popup has no current text and the unknown name is dropped
    // at the next save.
    EXPECT_EQ(saved.def.valueField, "");
    EXPECT_EQ(saved.def.filterModes, "2");
}

TEST_F(FilterWindowTest, SaveThenLoadGivesBackEveryControl) {
    Filter* f = open();
    chooseTable(f, "Transactions");
    // Quotes, a backslash, an ampersand and an accented letter have to survive the way into the
    // JSON text and back.
    addCondition(f, "PartyNm", 2, "O'Neill \"&\" Zn \\ café");
    addCondition(f, "Ustrd", 0, "factuur 17|18");
    selectFields(f->ListBveldenAAN(), {"MsgId", "Nm"});
    f->PBremoveField()->click();
    f->PMdraaiCOL()->setCurrentText(QStringLiteral("CdtDbtInd"));
    f->PMdraaiROW()->setCurrentText(QStringLiteral("PartyNm"));
    f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
    f->PMdraaiBEWERKING()->setCurrentText(QStringLiteral("Gemiddeld"));
    f->SAVEfilter();
    const std::string text = DECLenFUNCT::sSHARE;
    const Rows conds = conditions(f);
    const Names chosen = rows(f->ListBveldenAAN());
    EXPECT_NE(text.find(R"("AmtAsSaldo":"true")"), std::string::npos) << "a window that loaded nothing saves true";
    EXPECT_NE(text.find(R"("FilterModes":"1")"), std::string::npos);

    // Another state, then the saved text back.
    chooseTable(f, "Balansen");
    // Table, conditions, field lists and mode now all differ from the saved state, so a part that
    // loading skips would show.
    f->RBdraaitabel()->click();
    // Loading reads the hand-over text; it is set again here so that the load does not depend on
    // what happened to it since the save.
    DECLenFUNCT::sSHARE = text;
    f->LOADfilter();
    EXPECT_TRUE(f->RBfilter()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 0);
    EXPECT_EQ(f->sTabel, "Transactions");
    EXPECT_EQ(conditions(f), conds);
    EXPECT_EQ(rows(f->ListBveldenAAN()), chosen);
    EXPECT_EQ(rows(f->ListBveldenUIT()), (Names{"MsgId", "Nm"}));
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("CdtDbtInd"));
    EXPECT_EQ(f->PMdraaiROW()->currentText(), QStringLiteral("PartyNm"));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Gemiddeld"));
    f->SAVEfilter();
    // Saving again must give the same text to the byte. This also covers the pivot value field,
    // which is not checked on its own above.
    EXPECT_EQ(DECLenFUNCT::sSHARE, text);
}

TEST_F(FilterWindowTest, LoadingKeepsWhatTheTextLacksAndRefusesWhatCannotBeRead) {
    Filter* f = open();
    chooseTable(f, "Balansen");
    addCondition(f, "Amt", 4, "100");
    f->SAVEfilter();
    // The saved text stands for the state of the whole window; each case below is compared with
    // it.
    const std::string before = DECLenFUNCT::sSHARE;

    struct Case {
        const char* text;
        bool message;
    };
    // The first four texts are blank or name nothing that is known, and are passed over in
    // silence. The other five are refused as a whole: a valid TableName beside a broken part is
    // not applied either, as with the condition that has a Veld but no Conditie and Waarde.
    const Case cases[] = {
        {"", false},
        {"   ", false},
        {"{}", false},
        {R"({"Onbekend":"x"})", false},
        {"{\"TableName\":\"Transactions\"", true},
        {R"({"TableName":"Transactions","FilterOptions":[{"Veld":"Amt"}]})", true},
        {R"({"FilterModes":"2","SelectedFields":"Amt"})", true},
        {"[1,2]", true},
        {R"({"TableName":"Transactions","UnselectedFields":[5]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The messages pile up otherwise, and the count below is meant for one case.
        dialogs.clear();
        DECLenFUNCT::sSHARE = c.text;
        f->LOADfilter();
        EXPECT_EQ(dialogs.messages().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(dialogs.messages()[0].toStdString(), DECLenFUNCT::sTeksten[269]);
        }
        // A new save is the way to see whether anything changed. It overwrites the hand-over text,
        // which the next case sets again anyway.
        f->SAVEfilter();
        EXPECT_EQ(DECLenFUNCT::sSHARE, before) << "the window changed";
        EXPECT_EQ(Filter::openInstance(), f);
    }

    // A mode other than "1" loads as pivot mode; a table the popup lacks leaves no row chosen.
    DECLenFUNCT::sSHARE = R"({"FilterModes":"filter","TableName":"Rekeningen"})";
    f->LOADfilter();
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    EXPECT_EQ(f->POPMtabel()->currentIndex(), -1);
    // With no row chosen the table name becomes empty; the earlier Balansen does not stay behind.
    EXPECT_EQ(f->sTabel, "");
}

TEST_F(FilterWindowTest, ReturnIndexPopUPFindsTheFirstEqualRow) {
    QComboBox popup;
    EXPECT_EQ(Filter::ReturnIndexPopUP(&popup, ""), -1);
    // Amt stands at 1 and 3, and the first one wins. The comparison heeds case, so "amt" is found
    // at 4. An empty text is matched like any other: row 0 here, but -1 in the popup without rows.
    popup.addItems({"", "Amt", "Ccy", "Amt", "amt"});
    EXPECT_EQ(Filter::ReturnIndexPopUP(&popup, "Amt"), 1);
    EXPECT_EQ(Filter::ReturnIndexPopUP(&popup, "amt"), 4);
    EXPECT_EQ(Filter::ReturnIndexPopUP(&popup, ""), 0);
    EXPECT_EQ(Filter::ReturnIndexPopUP(&popup, "Dt"), -1);
}

}  // namespace

// --------------------------------------------------------------- save and load through the list

namespace {

// The list of saved filters in front: `act` drives it.
testsupport::ModalScript::Step onList(const std::function<void(FILTERwindow*)>& act) {
    // The step holds its own copy of `act`, so it can run after onList() has returned. What `act`
    // itself captures by reference must still exist when the list window appears.
    return [act](QWidget* w) {
        auto* list = qobject_cast<FILTERwindow*>(w);
        if (!list) return false;
        act(list);
        return true;
    };
}

class SavedFilterButtonsTest : public FilterWindowTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the general database is made in its folder.
        FilterWindowTest::SetUp();
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        auto opened = GeneralDb::createOrOpen(dir.path());
        // A fatal failure here keeps googletest from running the test body, which needs the
        // database.
        ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
        // The database is only created here; the connection is closed again, and the tests reach
        // it through SavedFilters.
        opened.connection.close();
    }
    void TearDown() override {
        // Taken down in reverse order: the settings connection is closed before the base fixture
        // cleans up.
        DECLenFUNCT::closeSettingsConnection();
        FilterWindowTest::TearDown();
    }
    // Presses a button of the smart filter window whose list window `script` answers.
    static void press(QPushButton* button, testsupport::ModalScript& script) {
        // The script must have its steps before this call, as the list window opens in answer to
        // the click. If no list appears, the step is left over and done() fails the test.
        button->click();
        testsupport::pump();
        EXPECT_TRUE(script.done()) << "the list of saved filters did not appear";
    }
};

TEST_F(SavedFilterButtonsTest, SaveListAndLoadThroughTheListWindow) {
    Filter* f = open();
    f->show();
    chooseTable(f, "Balansen");
    addCondition(f, "Tp", 0, "OPBD|CLBD");
    addCondition(f, "Ccy", 2, "O'E\"U\\R é");
    selectFields(f->ListBveldenAAN(), {"StmtId", "FileName"});
    f->PBremoveField()->click();
    f->RBdraaitabel()->click();
    f->PMdraaiCOL()->setCurrentText(QStringLiteral("Ccy"));
    f->PMdraaiROW()->setCurrentText(QStringLiteral("Dt"));
    f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
    f->PMdraaiBEWERKING()->setCurrentText(QStringLiteral("Laagste"));
    const Rows conds = conditions(f);
    const Names chosen = rows(f->ListBveldenAAN());

    // Save: the list opens in its store mode with the definition in the hand-over text.
    std::string handed;
    bool storeMode = false;
    {
        testsupport::ModalScript script;
        script.add(onList([&](FILTERwindow* list) {
            // Copied while the list is open, because the hand-over text is empty again once the
            // save is over.
            handed = DECLenFUNCT::sSHARE;
            // The enabled button tells the mode: here a filter can be added but not chosen, and
            // when loading it is the other way round.
            storeMode = list->PBaddFILTER()->isEnabled() && !list->PBchooseFILTER()->isEnabled();
            list->TFnaam()->setText(QStringLiteral("Maandfilter"));
            list->PBaddFILTER()->click();
        }));
        press(f->PBsaveFILTER(), script);
    }
    EXPECT_TRUE(storeMode);
    const auto saved = savedfilter::parse(handed);
    ASSERT_TRUE(saved.ok) << handed;
    EXPECT_EQ(saved.def.tableName, "Balansen");
    EXPECT_EQ(DECLenFUNCT::sSHARE, "");
    auto stored = SavedFilters::list();
    ASSERT_EQ(stored.rows.size(), 1u);
    // "Maandfilter" gets its first four letters in capitals and 01 as its code.
    EXPECT_EQ(stored.rows[0].code, "MAAN01");
    // The store keeps the text exactly as the window handed it over, which the last check of this
    // test relies on.
    EXPECT_EQ(SavedFilters::json("MAAN01").json, handed);
    EXPECT_EQ(Filter::openInstance(), f) << "saving leaves the window open and unchanged";
    EXPECT_EQ(conditions(f), conds);

    // Another state; loading with cancel, then with the close box, changes nothing.
    chooseTable(f, "Transactions");
    f->RBfilter()->click();
    // Saves the Transactions state in filter mode, so that both ways of leaving the list can be
    // compared with it.
    f->SAVEfilter();
    const std::string other = DECLenFUNCT::sSHARE;
    // Round 0 leaves the list by its cancel button, round 1 by the close box.
    for (int how = 0; how < 2; ++how) {
        testsupport::ModalScript script;
        script.add(onList([how](FILTERwindow* list) {
            EXPECT_TRUE(list->PBchooseFILTER()->isEnabled());
            EXPECT_FALSE(list->PBaddFILTER()->isEnabled());
            if (how == 0)
                list->PBannuleren()->click();
            else
                list->close();
        }));
        press(f->PBloadFILTER(), script);
        f->SAVEfilter();
        EXPECT_EQ(DECLenFUNCT::sSHARE, other) << how;
        EXPECT_TRUE(dialogs.messages().empty());
    }

    // Choose the stored row: everything comes back.
    {
        testsupport::ModalScript script;
        script.add(onList([](FILTERwindow* list) {
            // The row has to be current before the choose button is pressed. Row 0 is the filter
            // stored above, the one row in the store.
            list->LBfilters()->setCurrentItem(list->LBfilters()->topLevelItem(0));
            list->PBchooseFILTER()->click();
        }));
        press(f->PBloadFILTER(), script);
    }
    EXPECT_EQ(f->sTabel, "Balansen");
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    EXPECT_EQ(conditions(f), conds);
    EXPECT_EQ(rows(f->ListBveldenAAN()), chosen);
    EXPECT_EQ(rows(f->ListBveldenUIT()), (Names{"StmtId", "FileName"}));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Laagste"));
    EXPECT_EQ(f->PMdraaiROW()->currentText(), QStringLiteral("Dt"));
    f->SAVEfilter();
    // The last state equals the one that was saved, pivot fields that are not checked above
    // included.
    EXPECT_EQ(DECLenFUNCT::sSHARE, handed);
}

TEST_F(SavedFilterButtonsTest, AStoredTextThatCannotBeReadChangesNothing) {
    // Veld holds a number where a text belongs. The store takes the text without complaint, so it
    // is loading that has to find out. It also names another table and the pivot mode, which makes
    // a half-applied load visible.
    ASSERT_EQ(
        SavedFilters::add("Kapot", R"({"FilterModes":"2","TableName":"Transactions","FilterOptions":[{"Veld":1}]})",
                          "2024-06-01")
            .outcome,
        SavedFilters::Outcome::Done);
    Filter* f = open();
    f->show();
    chooseTable(f, "Balansen");
    addCondition(f, "Amt", 4, "10");
    f->SAVEfilter();
    const std::string before = DECLenFUNCT::sSHARE;
    testsupport::ModalScript script;
    script.add(onList([](FILTERwindow* list) {
        list->LBfilters()->setCurrentItem(list->LBfilters()->topLevelItem(0));
        list->PBchooseFILTER()->click();
    }));
    press(f->PBloadFILTER(), script);
    // One message for the whole refusal, after the list has closed.
    EXPECT_EQ(dialogs.messages().size(), 1u);
    f->SAVEfilter();
    EXPECT_EQ(DECLenFUNCT::sSHARE, before);
    // Neither the table nor the mode of the stored text got through, though both could be read on
    // their own.
    EXPECT_EQ(f->sTabel, "Balansen");
    EXPECT_TRUE(f->RBfilter()->isChecked());
    EXPECT_TRUE(f->isVisible()) << "the window stays usable";
}

}  // namespace
