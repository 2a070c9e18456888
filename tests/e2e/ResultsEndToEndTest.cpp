// The main road end to end, offscreen: start the program on a temporary home, import a statement
// file through the import driver, choose every analysis item of the menu, see each result in a
// result window, and drill down from a counterparty IBAN to its transactions.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <QBarSet>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "charts/BANKWindowGraphic.h"
#include "charts/ChartViews.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "dialogs/WindowDoubleTRANsettings.h"
#include "importexport/ImportExport.h"

#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
    QString title;
    std::int64_t rows = -1;
    std::vector<std::string> headings;
    bool explained = false;
};

// Answers the result window of one menu item: records it and closes it. Any other modal window
// (a notice) is closed so the run can go on.
testsupport::ModalScript::Step record(Seen& seen) {
    return [&seen](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r) {
            w->close();
            return false;
        }
        seen.title = r->windowTitle();
        seen.rows = r->DataSetAdd ? results::tableRows(*r->DataSetAdd) : 0;
        seen.headings = r->headings();
        seen.explained = r->RoundRecEXTRA()->isVisible() && !r->LBextra()->text().isEmpty();
        r->close();
        return true;
    };
}

int columnOf(const std::vector<std::string>& headings, const std::string& name) {
    for (std::size_t i = 0; i < headings.size(); ++i)
        if (headings[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(ResultsEndToEnd, ImportEveryAnalysisAndADrillDown) {
    std::vector<std::string> messages;
    const fs::path home = e2e::startInFreshHome("results", &messages);

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(DECLenFUNCT::fappDATA.empty());
    ASSERT_EQ(DECLenFUNCT::fappDATA.string().rfind(home.string(), 0), 0u) << "the program works in the temporary home";

    // Import through the driver: the open dialog answers the fixture.
    dialogs.queueOpenFiles({fs::path(KV_FIXTURES) / "camt" / "camt053_results_e2e.xml"});
    bool errorReport = false;
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [&errorReport] { errorReport = true; };
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);
    EXPECT_FALSE(errorReport);
    {
        Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
        auto st = data.prepare("SELECT COUNT(*) FROM Transactions");
        ASSERT_TRUE(st.step());
        ASSERT_EQ(st.getInt64(0), 6);
    }

    // Every analysis item opens its result window named after the item.
    struct Expect {
        const char* item;
        int text;
        std::int64_t rows;    // -1: at least one row
        const char* heading;  // a heading the table has ("" for none checked)
    };
    const std::vector<Expect> items = {
        {"MIinfoBANKfile", 50, -1, ""},
        {"MItoonTransactiesDetails", 52, 6, "PartyIBAN"},
        {"MItransPerPartyIBAN", 53, 4, "PartyIBAN"},
        {"MItegenrekeningPerPeriode", 368, -1, "2024-03"},
        {"MIsaldoRek", 54, 1, "StmtIBAN"},
        {"MIbenfordLaw", 55, 9, ""},
        {"MIdayofweek", 56, 7, "TOTALBookDt"},
        {"MIfeestdagen", 385, -1, "TOTALBookDt"},
        {"MIrondeBedragen", 386, 1, "Amount"},
        {"MIdoubleUseIBAN", 57, 0, ""},
        {"MInameAndDoubeIBAN", 359, -1, "PartyNM"},
        {"MIinvalidIBAN", 61, -1, "PartyIBAN"},
    };
    for (const Expect& e : items) {
        SCOPED_TRACE(e.item);
        QAction* action = main->item(QString::fromLatin1(e.item));
        ASSERT_NE(action, nullptr);
        Seen seen;
        testsupport::ModalScript script;
        script.add(record(seen));
        action->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done()) << "no result window opened";
        EXPECT_EQ(seen.title.toStdString().rfind("Details - " + DECLenFUNCT::sTeksten[e.text], 0), 0u)
            << seen.title.toStdString();
        if (e.rows >= 0) {
            EXPECT_EQ(seen.rows, e.rows);
        } else {
            EXPECT_GT(seen.rows, 0);
        }
        if (*e.heading) {
            EXPECT_GE(columnOf(seen.headings, e.heading), 0);
        }
        // Only the analyses that explain their result open with the explanation panel.
        const std::string item = e.item;
        EXPECT_EQ(seen.explained, item == "MIbenfordLaw" || item == "MIinvalidIBAN");
    }

    // Both chart items open the chart window with their series (over the period the open button
    // reads from the data set after an import).
    {
        main->updateFileOpen();
        ASSERT_EQ(DECLenFUNCT::sStartDATE, "2024-03-04");
        QString balanceTitle, monthTitle;
        std::size_t points = 0;
        int seriesPoints = -1, years = 0;
        double monthTotal = -1;
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            auto* g = qobject_cast<BANKWindowGraphic*>(w);
            if (!g || !g->Rapport03()) return false;
            balanceTitle = g->windowTitle();
            points = g->Rapport03()->points().size();
            seriesPoints = g->Rapport03()->series() ? g->Rapport03()->series()->count() : -1;
            g->close();
            return true;
        });
        script.add([&](QWidget* w) {
            auto* g = qobject_cast<BANKWindowGraphic*>(w);
            if (!g || !g->Rapport01()) return false;
            monthTitle = g->windowTitle();
            years = g->Rapport01()->PMjaar()->count();
            monthTotal = g->Rapport01()->creditSet()
                             ? g->Rapport01()->creditSet()->sum() + g->Rapport01()->debitSet()->sum()
                             : -1;
            g->close();
            return true;
        });
        main->item(QStringLiteral("MIGrapverloop"))->trigger();
        main->item(QStringLiteral("MIGrapBijAf"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done()) << "a chart window did not open";
        EXPECT_EQ(balanceTitle.toStdString(), DECLenFUNCT::sTeksten[58]);
        EXPECT_EQ(monthTitle.toStdString(), DECLenFUNCT::sTeksten[59]);
        EXPECT_GT(points, 1u);
        EXPECT_EQ(seriesPoints, static_cast<int>(points));
        EXPECT_EQ(years, 1);
        Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
        auto st = data.prepare("SELECT SUM(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) FROM Transactions");
        ASSERT_TRUE(st.step());
        EXPECT_NEAR(monthTotal, st.getDouble(0), 0.01);
    }

    // Double transactions: the settings dialog first (cash out, 14 days), then the groups.
    {
        Seen seen;
        testsupport::ModalScript script;
        script.add([](QWidget* w) {
            auto* d = qobject_cast<WindowDoubleTRANsettings*>(w);
            if (!d) return false;
            d->PBuitvoeren()->click();
            return true;
        });
        script.add(record(seen));
        main->item(QStringLiteral("MIDoubleTransactions"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
        EXPECT_EQ(seen.rows, 1) << "the two payments of 125.00 to one IBAN within 14 days";
        EXPECT_GE(columnOf(seen.headings, "CountDouble"), 0);
        EXPECT_TRUE(seen.explained);
    }

    // A double-click on a counterparty IBAN drills down to its transactions, nested over the window.
    {
        Seen drill;
        std::int64_t parentRowsAfter = -1;
        testsupport::ModalScript script;
        script.add([](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            int col = columnOf(r->headings(), "PartyIBAN");
            int row = -1;
            for (int i = 0; i < r->model()->rowCount(); ++i)
                if (r->model()->shownText(i, col) == "NL20INGB0001234567") row = i;
            EXPECT_GE(row, 0);
            // scripts/screenshot-results asks for a picture of this window (a real result, its
            // drill-down columns marked) through KV_SCREENSHOT.
            if (const char* shot = std::getenv("KV_SCREENSHOT")) {
                r->LBdetails()->selectRow(row);
                testsupport::pump(200);
                EXPECT_TRUE(r->grab().save(QString::fromLocal8Bit(shot), "PNG"));
            }
            QTimer::singleShot(0, r, [r, row, col] { r->LBdetails_DoubleClick(row, col); });
            return true;
        });
        script.add([&drill](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r || !r->windowTitle().contains(QStringLiteral("IBAN #NL20INGB0001234567"))) return false;
            drill.rows = results::tableRows(*r->DataSetAdd);
            drill.headings = r->headings();
            EXPECT_TRUE(r->DataSetAdd->bRowtag);
            r->close();
            return true;
        });
        script.add([&parentRowsAfter](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            parentRowsAfter = r->model()->rowCount();
            r->close();
            return true;
        });
        main->item(QStringLiteral("MItransPerPartyIBAN"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
        EXPECT_EQ(drill.rows, 3);
        EXPECT_GE(columnOf(drill.headings, "Amount"), 0);
        EXPECT_EQ(parentRowsAfter, 4) << "the window under the drill-down keeps its rows";
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());

    main->close();
    delete main;
    testsupport::pump();
    fs::remove_all(home);
}
