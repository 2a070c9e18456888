// The smart filter end to end, offscreen: start the program on a temporary home, import a statement
// file, choose the smart-filter menu item, build a filter with values picked in the value picker,
// run it through the task window, see its rows in a result window and drill down from one; then a
// pivot from the restored definition, a cancel, and a run that fails.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "filters/Filter.h"
#include "filters/WindowFilterSelWaarde.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Holds what a step copied out of a result window, since the window is closed before the checks
// run. rows starts at -1, so a window that never appeared differs from one with an empty table,
// which gives 0.
struct Shown {
    QString title;
    std::int64_t rows = -1;
    std::vector<std::string> headings;
};

// Posts f to the event loop with a zero timer, so the calling step returns before f runs. The
// clicks passed here open or close modal windows, which would otherwise happen inside the step
// itself. Qt drops the call if context is destroyed first.
void later(QObject* context, std::function<void()> f) { QTimer::singleShot(0, context, std::move(f)); }

// Gives the zero-based position of the first heading equal to name, or -1 when there is none.
int columnOf(const std::vector<std::string>& headings, const std::string& name) {
    for (std::size_t i = 0; i < headings.size(); ++i)
        if (headings[i] == name) return static_cast<int>(i);
    return -1;
}

// Opens its own read-only connection for each call and reads the first column of the first row, or
// -1 if the query returns no row. The expected numbers thus come from the database, not from the
// windows under test.
std::int64_t count(const std::string& sql) {
    Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
    Statement st = data.prepare(sql);
    return st.step() ? st.getInt64(0) : -1;
}

class SmartFilterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        home = e2e::startInFreshHome("smartfilter");
        // This is a static, so the faster period would carry over into later tests; TearDown puts
        // it back to 500.
        WindowSTATUSgeneral::timerPeriodMs = 20;
        main = Hoofdscherm::instance();
        ASSERT_NE(main, nullptr);
        // rfind with position 0 can only match at the start, so this is a prefix test on the data
        // folder.
        ASSERT_EQ(DECLenFUNCT::fappDATA.string().rfind(home.string(), 0), 0u)
            << "the program works in the temporary home";
        // The answer has to be queued before OpenBank runs, because the import takes its file from
        // the scripted dialogs.
        dialogs.queueOpenFiles({fs::path(KV_FIXTURES) / "camt" / "camt053_results_e2e.xml"});
        DriverContext ctx;
        ctx.mainWindow = main;
        ctx.showErrorReport = [] { ADD_FAILURE() << "import failed"; };
        DECLenFUNCT::OpenBank(ctx);
        testsupport::pump(50);
        ASSERT_EQ(count("SELECT COUNT(*) FROM Transactions"), 6);
    }
    // GoogleTest also calls this when an ASSERT in SetUp failed. The folder goes last, after the
    // main window that works in it has ended.
    void TearDown() override {
        WindowSTATUSgeneral::timerPeriodMs = 500;
        results::resetServices();
        e2e::endMainWindow();
        fs::remove_all(home);
    }

    // A step that records the result window in front and closes it.
    static testsupport::ModalScript::Step record(Shown& shown, QWidget* except = nullptr) {
        // The step keeps a reference to shown, so that object must outlive the script. Returning
        // false leaves the step waiting for another window; except names a window to pass over
        // although it has the right type.
        return [&shown, except](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r || r == except) return false;
            shown.title = r->windowTitle();
            shown.rows = r->DataSetAdd ? results::tableRows(*r->DataSetAdd) : 0;
            shown.headings = r->headings();
            r->close();
            return true;
        };
    }

    fs::path home;
    ui::ScriptedDialogs dialogs;
    // Declared after dialogs on purpose: members are destroyed in reverse order, so the
    // installation ends before the object it refers to.
    ui::ScopedDialogs installed{dialogs};
    Hoofdscherm* main = nullptr;
};

TEST_F(SmartFilterEndToEnd, PickedValuesPivotCancelAndFailure) {
    QAction* item = main->item(QStringLiteral("MIsmartfilter"));
    ASSERT_NE(item, nullptr);

    // 1. A filter on two picked counterparties, with four output fields; its rows drill down.
    Shown result;
    Shown drill;
    // Set by the step that sees the first result window and read by the two steps after it.
    QWidget* outer = nullptr;
    {
        testsupport::ModalScript script;
        script.add([](QWidget* w) {
            auto* f = qobject_cast<Filter*>(w);
            if (!f) return false;
            f->POPMtabel()->setCurrentText(QStringLiteral("Transactions"));
            f->PBremoveall()->click();
            for (const char* n : {"PartyNm", "PartyIBAN", "Amt", "BookgDt"})
                f->ListBveldenUIT()->findItems(QString::fromLatin1(n), Qt::MatchExactly).front()->setSelected(true);
            f->PBaddField()->click();
            f->POPMveld()->setCurrentText(QStringLiteral("PartyNm"));
            later(f, [f] { f->PBselWaarde()->click(); });
            return true;
        });
        script.add([](QWidget* w) {
            auto* p = qobject_cast<WindowFilterSelWaarde*>(w);
            if (!p) return false;
            QTableView* values = p->LBuniekwaarde();
            const QStringList rows = p->distinctRows();
            for (const char* v : {"Energie Noord BV", "Klant Zuid BV"}) {
                // The position in distinctRows is used as the row in the view's model, so both
                // must have the same order.
                const int at = static_cast<int>(rows.indexOf(QString::fromLatin1(v)));
                EXPECT_GE(at, 0) << v;
                values->selectionModel()->select(values->model()->index(at, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            p->PBremoveField()->click();
            p->PBok()->click();
            return true;
        });
        script.add([](QWidget* w) {
            auto* f = qobject_cast<Filter*>(w);
            if (!f) return false;
            // The two picked values arrive as one text joined by a bar, which the title later
            // shows between braces.
            EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("Energie Noord BV|Klant Zuid BV"));
            f->POPMbewerking()->setCurrentIndex(0);
            f->PBtoevoegen()->click();
            later(f, [f] { f->PBuitvoeren()->click(); });
            return true;
        });
        script.add([&](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            outer = r;
            result.title = r->windowTitle();
            result.rows = r->DataSetAdd ? results::tableRows(*r->DataSetAdd) : 0;
            result.headings = r->headings();
            const int col = columnOf(result.headings, "PartyIBAN");
            EXPECT_GE(col, 0);
            later(r, [r, col] { r->LBdetails_DoubleClick(0, col); });
            return true;
        });
        // The wrapper delays record until a window appears. Calling record directly here would
        // copy outer while it is still null, and the step could then take the first window for the
        // drill-down.
        script.add([&](QWidget* w) { return record(drill, outer)(w); });
        script.add([&](QWidget* w) {
            if (w != outer) return false;
            w->close();
            return true;
        });
        item->trigger();
        testsupport::pump();
        EXPECT_TRUE(script.done()) << "not every window of the run appeared";
    }
    EXPECT_EQ(result.title.toStdString(),
              "Details - Filter op tabel: Transactions [PartyNm|gelijk aan|{Energie Noord BV|Klant Zuid BV}] ");
    // The fields moved back keep the order of the list they came from (the table order).
    EXPECT_EQ(result.headings, (std::vector<std::string>{"Amt", "BookgDt", "PartyNm", "PartyIBAN"}));
    EXPECT_EQ(result.rows,
              count("SELECT COUNT(*) FROM Transactions WHERE PartyNm IN ('Energie Noord BV', 'Klant Zuid BV')"));
    // Guards the comparison above, which would also hold if both sides were 0.
    EXPECT_GE(result.rows, 2);
    EXPECT_FALSE(drill.title.isEmpty()) << "the double-click on a counterparty IBAN drilled down";
    EXPECT_GE(drill.rows, 1);
    EXPECT_TRUE(dialogs.messages().empty());

    // 2. The next opening restores the definition; as a pivot it opens its cross table.
    Shown pivot;
    {
        testsupport::ModalScript script;
        script.add([](QWidget* w) {
            auto* f = qobject_cast<Filter*>(w);
            if (!f) return false;
            EXPECT_EQ(f->POPMtabel()->currentText(), QStringLiteral("Transactions"));
            // The single condition from the first run is back. It still limits the pivot to two
            // counterparties, hence the two rows expected below.
            EXPECT_EQ(f->LBfilter()->rowCount(), 1);
            f->RBdraaitabel()->click();
            f->PMdraaiCOL()->setCurrentText(QStringLiteral("CdtDbtInd"));
            f->PMdraaiROW()->setCurrentText(QStringLiteral("PartyNm"));
            f->PMdraaiVALUE()->setCurrentText(QStringLiteral("Amt"));
            f->PMdraaiBEWERKING()->setCurrentText(QStringLiteral("Aantal"));
            later(f, [f] { f->PBuitvoeren()->click(); });
            return true;
        });
        script.add(record(pivot));
        item->trigger();
        testsupport::pump();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(pivot.title.toStdString(), "Details - Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Aantal");
    EXPECT_EQ(pivot.headings.front(), "PartyNm");
    // Column 0 holds the row field PartyNm, so a value column can only start at 1.
    EXPECT_GE(columnOf(pivot.headings, "DBIT"), 1);
    EXPECT_EQ(pivot.rows, 2);

    // 3. Cancel opens nothing; 4. a run without a table says why and opens nothing; 5. a filter that
    // matches no row still opens its (empty) table.
    struct Run {
        // One case: act works the filter window, window says whether a result table must open, and
        // messages is the exact number of dialog messages expected.
        const char* name;
        std::function<void(Filter*)> act;
        bool window;
        std::size_t messages;
    };
    const Run runs[] = {
        {"cancel", [](Filter* f) { f->PBannuleren()->click(); }, false, 0},
        {"no table",
         [](Filter* f) {
             f->POPMtabel()->setCurrentIndex(0);
             // The previous run was a pivot and the definition is restored, so the plain filter
             // has to be chosen again.
             f->RBfilter()->click();
             f->PBuitvoeren()->click();
         },
         false, 1},
        {"no rows",
         [](Filter* f) {
             f->POPMtabel()->setCurrentText(QStringLiteral("Balansen"));
             f->RBfilter()->click();
             f->POPMveld()->setCurrentText(QStringLiteral("Ccy"));
             f->TFfilterwaarde()->setText(QStringLiteral("XYZ"));
             f->PBtoevoegen()->click();
             f->PBuitvoeren()->click();
         },
         true, 0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // Messages are counted for each run, so those of the run before must go.
        dialogs.clear();
        Shown shown;
        testsupport::ModalScript script;
        script.add([&run](QWidget* w) {
            auto* f = qobject_cast<Filter*>(w);
            if (!f) return false;
            later(f, [f, &run] { run.act(f); });
            return true;
        });
        script.add(record(shown));
        item->trigger();
        // When no window is expected, the longer wait gives one that opens late the time to show
        // up and be recorded.
        testsupport::pump(run.window ? 0 : 100);
        // Without a result window the record step stays pending, so done() must be false: after
        // cancel, only the first of the two steps has finished.
        EXPECT_EQ(script.done(), run.window);
        EXPECT_EQ(dialogs.messages().size(), run.messages);
        if (run.window) {
            EXPECT_EQ(shown.rows, 0);
            EXPECT_EQ(shown.title.toStdString(), "Details - Filter op tabel: Balansen [Ccy|gelijk aan|{XYZ}] ");
        }
    }
}

}  // namespace
