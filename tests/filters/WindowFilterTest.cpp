// The main filter window, opened by the main window's filter button and driven through its
// controls: ticks in the account list, the date check box and the two date fields, OK and cancel.
// End to end: the confirmed filter limits an analysis chosen from the menu afterwards.

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "FiltersTestSupport.h"
#include "core/Db.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "dialogs/DatePickerLogic.h"
#include "dialogs/DatepickField.h"
#include "dialogs/Placement.h"
#include "filters/WindowFilter.h"
#include "results/ADFWindowDetails.h"
#include "store/DataDb.h"
#include "tables/ResultLogic.h"
#include "ui/ScriptedDialogs.h"

namespace filterstest {
namespace {

// The last digits 1, 2 and 3 follow the list order, which lets a test read the order of the rows
// from one character each.
const std::vector<std::string> kAccounts = {"NL01BANK0000000001", "NL02BANK0000000002", "NL03BANK0000000003"};

class MainFilterWindowTest : public FiltersTest {
protected:
    // A data set of three accounts, each with one transaction in January, February and March 2024.
    void makeDataSet() {
        // An earlier file is removed so that the data set starts from an empty database and the
        // row counts below hold.
        std::filesystem::remove(dataFile());
        ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile()), "");
        {
            Db db(dataFile().string());
            Transaction t(db);
            // The counter gives each of the nine rows its own amount, from 11.0 for the first
            // account in January to 19.0 for the third in March.
            int n = 0;
            for (const std::string& account : kAccounts)
                for (const char* date : {"2024-01-15", "2024-02-15", "2024-03-15"})
                    db.prepare(
                          "INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt, ValDt, PartyNm, StmtCcy) "
                          "VALUES (?, ?, 'DBIT', ?, ?, 'Winkel', 'EUR')")
                        .bind(1, account)
                        .bind(2, 10.0 + ++n)
                        .bind(3, date)
                        .bind(4, date)
                        .run();
            t.commit();
        }
        // These summary values are written after the block above has closed its connection. They
        // must agree with the inserted rows: three accounts times three months is 9 transactions,
        // from 15 January to 15 March.
        CAMTMT940::SetBANKalgemeen("IBAN", join(kAccounts, " | "), dataFile());
        CAMTMT940::SetBANKalgemeen("transactions", "9", dataFile());
        CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-15", dataFile());
        CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-15", dataFile());
        CAMTMT940::SetBANKalgemeen("Type", "B", dataFile());
    }

    // Clicks the tick of a row (column 0) or its account text (column 1) with the mouse.
    static void clickRow(WindowFilter* w, int row, int column) {
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the list itself. In column 0 the point lies 10 pixels from the left edge, on the tick
        // box; the middle of the cell could miss it.
        QTreeWidget* list = w->LBiban();
        const QRect cell = list->visualRect(list->model()->index(row, column));
        const QPoint at = column == 0 ? QPoint(cell.left() + 10, cell.center().y()) : cell.center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Gives one character per account in list order: "010" means that only the second is ticked.
    static QString ticksOf(WindowFilter* w) {
        QString out;
        for (int i = 0; i < w->LBiban()->topLevelItemCount(); ++i)
            out += w->LBiban()->topLevelItem(i)->checkState(0) == Qt::Checked ? '1' : '0';
        return out;
    }

    // Presses the main window's filter button; `step` runs while the filter window is shown.
    void viaButton(Hoofdscherm* main, const std::function<void(WindowFilter*)>& step) {
        // The step is registered before the button is pressed, because it has to act while the
        // filter window is open.
        testsupport::ModalScript modal;
        bool ran = false;
        modal.add([&](QWidget* top) {
            auto* w = qobject_cast<WindowFilter*>(top);
            if (!w) return false;
            ran = true;
            step(w);
            // A step that leaves the window open would keep it waiting. It is ended with the
            // cancel button because the window ignores close().
            if (w->isVisible()) w->PBannuleren()->click();
            return true;
        });
        main->BevelBfilter()->click();
        testsupport::pump(5);
        // This ASSERT returns from the helper only; the calling test goes on and checks its
        // captured variables as they were initialised.
        ASSERT_TRUE(ran) << "the filter button opened no filter window";
    }
};

TEST_F(MainFilterWindowTest, FilterButtonTicksOneAccountAndADateRangeAndAnAnalysisKeepsToThem) {
    makeDataSet();
    Hoofdscherm* main = startMainWindow();
    main->updateFileOpen();
    // updateFileOpen() has filled the account options from the data set, one entry per account in
    // the form "1|account" when ticked and "0|account" when not.
    ASSERT_EQ(DECLenFUNCT::sFILTERoptionsIBAN.size(), 3u);

    // What the window shows is copied out here and checked after it has closed. The two flags
    // start at the opposite of the expected result, so a step that did not run cannot pass.
    QString title, captions, heads, ticksAtOpen, ticksAfter, startShown, endShown;
    bool datesEnabledAtOpen = true, datesEnabledAfterTick = false;
    viaButton(main, [&](WindowFilter* w) {
        title = w->windowTitle();
        captions = w->LBfilterIBAN()->text() + "|" + w->CBdatum()->text() + "|" + w->LBstartdd()->text() + "|" +
                   w->LBeinddd()->text() + "|" + w->PBannuleren()->text() + "|" + w->PBok()->text();
        heads = w->LBiban()->headerItem()->text(0) + "|" + w->LBiban()->headerItem()->text(1);
        ticksAtOpen = ticksOf(w);
        startShown = QString::fromStdString(w->DatepickFieldStart()->sDatum);
        endShown = QString::fromStdString(w->DatepickFieldEind()->sDatum);
        // With "or" a single enabled field is enough to fail the check at opening; after the tick
        // the "and" requires both fields to be enabled.
        datesEnabledAtOpen = w->DatepickFieldStart()->isEnabled() || w->DatepickFieldEind()->isEnabled();
        // Keep only the second account: untick the first and the third.
        clickRow(w, 0, 0);
        clickRow(w, 2, 0);
        ticksAfter = ticksOf(w);
        // The click lands 8 pixels from the left at half height, on the box itself, as a user
        // would hit it.
        QTest::mouseClick(w->CBdatum(), Qt::LeftButton, {}, QPoint(8, w->CBdatum()->height() / 2));
        datesEnabledAfterTick = w->DatepickFieldStart()->isEnabled() && w->DatepickFieldEind()->isEnabled();
        // February only, typed the wrong way round.
        w->DatepickFieldStart()->sDatum = "2024-02-29";
        // The end now lies before the start. OK puts them in order, so the filter below runs from
        // 2024-02-01 to 2024-02-29, the last day of February in that leap year.
        w->DatepickFieldEind()->sDatum = "2024-02-01";
        w->PBok()->click();
    });
    EXPECT_EQ(title, lt(155));
    EXPECT_EQ(captions, lt(156) + ":|" + lt(157) + "|" + lt(158) + "|" + lt(159) + "|" + lt(207) + "|" + lt(208));
    EXPECT_EQ(heads, "C|BankAccount");
    EXPECT_EQ(ticksAtOpen, "111");
    EXPECT_EQ(startShown, "2024-01-15");
    EXPECT_EQ(endShown, "2024-03-15");
    EXPECT_FALSE(datesEnabledAtOpen);
    EXPECT_EQ(ticksAfter, "010");
    EXPECT_TRUE(datesEnabledAfterTick);

    // The stored filter has the account condition before the bar and the date condition after it.
    // sGetFilter(1) turns the same two parts into a WHERE clause joined with AND.
    EXPECT_EQ(DECLenFUNCT::sMainFilter,
              "StmtIBAN IN ('NL02BANK0000000002')|(BookgDt BETWEEN '2024-02-01' AND '2024-02-29')");
    // The date choice is kept apart from the SQL as on/off, start and end, in the corrected order.
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "true|2024-02-01|2024-02-29");
    EXPECT_EQ(DECLenFUNCT::sStartDATE, "2024-02-01");
    EXPECT_EQ(DECLenFUNCT::sEndDATE, "2024-02-29");
    const QString label = main->LBfilteractief()->text();
    EXPECT_EQ(label,
              "Filter op : IBAN(s): StmtIBAN IN ('NL02BANK0000000002')| DatumFilter : 2024-02-01' tussen "
              "'2024-02-29'");
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1),
              " WHERE StmtIBAN IN ('NL02BANK0000000002') AND (BookgDt BETWEEN '2024-02-01' AND '2024-02-29')");

    // An analysis from the menu now sees one transaction: the second account's February one.
    testsupport::ModalScript results;
    // The value -1 stands for no result set, which keeps that case apart from a result with 0
    // rows.
    std::int64_t rows = -1;
    QString resultTitle;
    QStringList accounts;
    results.add([&](QWidget* top) {
        auto* r = qobject_cast<ADFWindowDetails*>(top);
        if (!r) return false;
        resultTitle = r->windowTitle();
        rows = r->DataSetAdd ? results::tableRows(*r->DataSetAdd) : -1;
        r->close();
        return true;
    });
    main->item(QStringLiteral("MItoonTransactiesDetails"))->trigger();
    testsupport::pump(5);
    ASSERT_TRUE(results.done()) << "no result window";
    // Of the nine transactions three belong to the second account, and only the one of 2024-02-15
    // falls in the period.
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(resultTitle.endsWith(" - " + label)) << resultTitle.toStdString();

    // The next opening shows the confirmed state: one tick, the date filter on with its period.
    QString ticksAgain, startAgain, endAgain;
    bool boxAgain = false, enabledAgain = false;
    viaButton(main, [&](WindowFilter* w) {
        ticksAgain = ticksOf(w);
        boxAgain = w->CBdatum()->isChecked();
        enabledAgain = w->DatepickFieldStart()->isEnabled() && w->DatepickFieldEind()->isEnabled();
        startAgain = QString::fromStdString(w->DatepickFieldStart()->sDatum);
        endAgain = QString::fromStdString(w->DatepickFieldEind()->sDatum);
        w->PBannuleren()->click();
    });
    EXPECT_EQ(ticksAgain, "010");
    EXPECT_TRUE(boxAgain);
    EXPECT_TRUE(enabledAgain);
    EXPECT_EQ(startAgain, "2024-02-01");
    EXPECT_EQ(endAgain, "2024-02-29");
}

TEST_F(MainFilterWindowTest, CancelKeepsTheFilterInForceButTheChangedTicksStay) {
    makeDataSet();
    Hoofdscherm* main = startMainWindow();
    main->updateFileOpen();
    viaButton(main, [&](WindowFilter* w) {
        // Unticking the second account leaves the first and third in the IN list. Without a date
        // condition the bar still closes the account part.
        clickRow(w, 1, 0);
        w->PBok()->click();
    });
    ASSERT_EQ(DECLenFUNCT::sMainFilter, "StmtIBAN IN ('NL01BANK0000000001','NL03BANK0000000003')|");
    const QString label = main->LBfilteractief()->text();
    ASSERT_EQ(label, "Filter op : IBAN(s): StmtIBAN IN ('NL01BANK0000000001','NL03BANK0000000003')|");

    // This round changes both a tick and the date box and then cancels, to show which of the two
    // is kept.
    viaButton(main, [&](WindowFilter* w) {
        clickRow(w, 0, 0);
        QTest::mouseClick(w->CBdatum(), Qt::LeftButton, {}, QPoint(8, w->CBdatum()->height() / 2));
        w->PBannuleren()->click();
    });
    // Only OK rebuilds the filter, the date option and the label, so all three still hold the
    // first round's result.
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "StmtIBAN IN ('NL01BANK0000000001','NL03BANK0000000003')|");
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, "false||");
    EXPECT_EQ(main->LBfilteractief()->text(), label);
    // A tick is written to the options at once, before OK or cancel. The first round left 1, 0, 1;
    // unticking the first account makes it 0, 0, 1, although the filter in force still names two
    // accounts.
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN,
              (std::vector<std::string>{"0|NL01BANK0000000001", "0|NL02BANK0000000002", "1|NL03BANK0000000003"}));

    QString ticks;
    bool box = true;
    viaButton(main, [&](WindowFilter* w) {
        ticks = ticksOf(w);
        box = w->CBdatum()->isChecked();
        // Ticking every account again is no account filter: the label empties.
        clickRow(w, 0, 0);
        clickRow(w, 1, 0);
        w->PBok()->click();
    });
    // The reopened window takes its ticks from those options, hence "001", while the cancelled
    // date box is off again.
    EXPECT_EQ(ticks, "001");
    EXPECT_FALSE(box);
    // With all three accounts ticked and no dates both parts are empty and just the bar remains,
    // for which sGetFilter(1) gives no WHERE clause at all.
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "|");
    EXPECT_EQ(main->LBfilteractief()->text(), "");
    EXPECT_EQ(DECLenFUNCT::sGetFilter(1), "");
}

TEST_F(MainFilterWindowTest, ClicksOnTheAccountTextOrAHeadingChangeNothingAndKeysDoNotCloseIt) {
    makeDataSet();
    Hoofdscherm* main = startMainWindow();
    main->updateFileOpen();
    // The second account is unticked directly in the options, so the window opens with "101". A
    // stray toggle would then show in either direction, on a ticked row as well as on an unticked
    // one.
    DECLenFUNCT::sFILTERoptionsIBAN[1] = "0|NL02BANK0000000002";
    QString before, after, order;
    bool open = false;
    viaButton(main, [&](WindowFilter* w) {
        before = ticksOf(w);
        clickRow(w, 0, 1);
        clickRow(w, 1, 1);
        QHeaderView* header = w->LBiban()->header();
        // Both headings are clicked, since a list that sorts on its heading would change the row
        // order checked below.
        for (int c = 0; c < 2; ++c)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
        after = ticksOf(w);
        // Collects the last digit of each account from top to bottom, so an unchanged order reads
        // "123".
        for (int i = 0; i < w->LBiban()->topLevelItemCount(); ++i)
            order += w->LBiban()->topLevelItem(i)->text(1).trimmed().right(1);
        // Neither Return nor Escape nor a close request ends the window.
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(w->LBiban(), Qt::Key_Escape);
        // Each button gets the focus first, because a focused button is where Return or Enter
        // would most likely count as a press.
        for (QPushButton* b : {w->PBok(), w->PBannuleren()}) {
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Return);
            QTest::keyClick(b, Qt::Key_Enter);
            QTest::keyClick(b, Qt::Key_Escape);
        }
        w->close();
        w->reject();
        testsupport::pump(5);
        // Visibility is read before the cancel button is clicked, as that click does close the
        // window.
        open = w->isVisible();
        w->PBannuleren()->click();
    });
    EXPECT_EQ(before, "101");
    EXPECT_EQ(after, "101");
    EXPECT_EQ(order, QStringLiteral("123"));
    EXPECT_TRUE(open);
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN[1], "0|NL02BANK0000000002");
    // An empty text means that OK was not pressed; OK without any condition would have left "|".
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "");  // nothing confirmed
}

// Neither makeDataSet() nor updateFileOpen() is called, so there are no accounts to list and no
// period to offer.
TEST_F(MainFilterWindowTest, WithoutADataSetTheListIsEmptyAndADateFilterTakesToday) {
    Hoofdscherm* main = startMainWindow();
    int rows = -1;
    QPoint at, expected;
    viaButton(main, [&](WindowFilter* w) {
        rows = w->LBiban()->topLevelItemCount();
        at = w->pos();
        // The expected place is worked out while the window is shown, because it depends on the
        // window's actual size.
        expected = dialogs::centredOn(dialogs::mainWindowBounds(nullptr), w->size());
        w->CBdatum()->setChecked(true);
        w->PBok()->click();
    });
    const std::string today = dialogs::CalendarDate::today().text();
    EXPECT_EQ(rows, 0);
    // Centring a window larger than the bounds can give a negative position, so each coordinate is
    // held at 0 or above.
    EXPECT_EQ(at, QPoint(std::max(expected.x(), 0), std::max(expected.y(), 0)));
    // Without accounts the part before the bar is empty, and both ends of the period are today,
    // which makes it a range of one day. The label leaves out the account part in the same way.
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "|(BookgDt BETWEEN '" + today + "' AND '" + today + "')");
    EXPECT_EQ(main->LBfilteractief()->text().toStdString(),
              "Filter op : DatumFilter : " + today + "' tussen '" + today + "'");
}

}  // namespace
}  // namespace filterstest
