// The risk classification end to end, offscreen: start the program on a temporary home, import a
// generated MT940 file through the import driver, choose "Risicoscore berekenen", run, see the
// progress window close, and check that the two risk summaries count what the risk table holds and
// drill down to the transactions of a score and of a flag.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "../bench/Mt940Statements.h"
#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "analyses/RiskClassification.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowRiskScore.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "tables/ResultLogic.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

int columnOf(const std::vector<std::string>& headings, const std::string& name) {
    for (std::size_t i = 0; i < headings.size(); ++i)
        if (headings[i] == name) return static_cast<int>(i);
    return -1;
}

// What the risk table holds: rows per score and per flag.
struct RiskCounts {
    std::int64_t rows = 0;
    std::map<std::string, std::int64_t> perScore;
    std::map<std::string, std::int64_t> perFlag;
};

RiskCounts countRiskTable() {
    RiskCounts c;
    Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
    Statement st = data.prepare("SELECT RiskScore, COUNT(*) FROM RisicoclassificatieKV GROUP BY RiskScore");
    while (st.step()) {
        c.perScore[st.getText(0)] = st.getInt64(1);
        c.rows += st.getInt64(1);
    }
    for (const char* flag :
         {"flag_Z2", "flag_Round", "flag_words", "flag_weekend", "flag_holiday", "flag_amnt", "flag_rare_party",
          "flag_foreign_iban", "flag_currency", "flag_batch", "flag_missing_party"}) {
        Statement f = data.prepare(std::string("SELECT COUNT(*) FROM RisicoclassificatieKV WHERE ") + flag + " = 1");
        if (f.step() && f.getInt64(0) > 0) c.perFlag[flag] = f.getInt64(0);
    }
    return c;
}

// The cells of a result window's column, keyed by the first column.
std::map<std::string, std::string> columnByKey(ADFWindowDetails* r, const std::string& key, const std::string& value) {
    std::map<std::string, std::string> out;
    const int k = columnOf(r->headings(), key), v = columnOf(r->headings(), value);
    EXPECT_GE(k, 0);
    EXPECT_GE(v, 0);
    const Dataset& t = *r->DataSetAdd;
    for (std::int64_t row = 1; row <= t.rowcount; ++row) out[t.GetCell(row, k + 1)] = t.GetCell(row, v + 1);
    return out;
}

// Opens a summary from the menu, checks its counts, double-clicks the row of `drillKey` and answers
// the number of rows of the drill-down window and its title.
struct Drill {
    std::map<std::string, std::string> counts;
    QString title;
    std::int64_t rows = -1;
};
Drill summaryAndDrill(Hoofdscherm* main, const char* item, const std::string& keyColumn, const std::string& drillKey) {
    Drill d;
    testsupport::ModalScript script;
    script.add([&](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r) return false;
        d.counts = columnByKey(r, keyColumn, "LinesCount");
        const int col = columnOf(r->headings(), keyColumn);
        int row = -1;
        for (int i = 0; i < r->model()->rowCount(); ++i)
            if (r->DataSetAdd->GetCell(i + 1, col + 1) == drillKey) row = i;
        EXPECT_GE(row, 0) << drillKey;
        QTimer::singleShot(0, r, [r, row, col] { r->LBdetails_DoubleClick(row, col); });
        return true;
    });
    script.add([&](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r || r->windowTitle() == QString()) return false;
        if (!r->windowTitle().contains(QStringLiteral("Transacties met"))) return false;
        d.title = r->windowTitle();
        d.rows = results::tableRows(*r->DataSetAdd);
        EXPECT_TRUE(r->DataSetAdd->bRowtag);
        r->close();
        return true;
    });
    script.add([](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r) return false;
        r->close();
        return true;
    });
    main->item(QString::fromLatin1(item))->trigger();
    testsupport::pump();
    EXPECT_TRUE(script.done()) << item;
    return d;
}

}  // namespace

TEST(RiskEndToEnd, ImportClassifySummariesAndDrillDowns) {
    std::vector<std::string> messages;
    const fs::path home = e2e::startInFreshHome("risk", &messages);

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);

    // A few thousand entries of the import benchmark's generator, imported through the driver.
    const fs::path statement = home / "afschriften.sta";
    ASSERT_EQ(benchmt940::generate(statement, 3000), 3000);
    dialogs.queueOpenFiles({statement});
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [] {};
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);
    {
        Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
        auto st = data.prepare("SELECT COUNT(*) FROM Transactions");
        ASSERT_TRUE(st.step());
        ASSERT_EQ(st.getInt64(0), 3000);
    }

    // Risicoscore berekenen: the settings window, its run button, the progress window that closes
    // by itself, then the settings window again, closed with its close box.
    bool sawProgress = false;
    {
        testsupport::ModalScript script;
        script.add([](QWidget* w) {
            auto* s = qobject_cast<WindowRiskScore*>(w);
            if (!s) return false;
            QTimer::singleShot(0, s, [s] { s->PBuitvoeren()->click(); });
            return true;
        });
        script.add([&sawProgress](QWidget* w) {
            auto* t = qobject_cast<WindowSTATUSgeneral*>(w);
            if (!t || t->code() != 60) return false;
            EXPECT_EQ(t->LBtaskDESC()->text(), QStringLiteral("Risicoclassificatie berekenen"));
            sawProgress = true;
            return true;
        });
        script.add([](QWidget* w) {
            auto* s = qobject_cast<WindowRiskScore*>(w);
            if (!s) return false;
            s->close();
            return true;
        });
        main->item(QStringLiteral("MIriscSCOREcalc"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
    }
    EXPECT_TRUE(sawProgress);
    // The run reported nothing but that it has finished.
    EXPECT_EQ(dialogs.messages(),
              (std::vector<QString>{QString::fromStdString(risk::calculationFinishedText(3000))}));
    EXPECT_EQ(DECLenFUNCT::iTaskprogressBar.load(), 60);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    const RiskCounts counts = countRiskTable();
    ASSERT_EQ(counts.rows, 3000);
    ASSERT_FALSE(counts.perFlag.empty());
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 3000);

    // The summary per score counts what the table holds; the highest score drills down to its rows.
    const std::string topScore = counts.perScore.rbegin()->first;
    Drill scores = summaryAndDrill(main, "MIriscSCOREsummary", "RiskScore", topScore);
    std::map<std::string, std::string> expectScores;
    for (const auto& [score, n] : counts.perScore) expectScores[score] = std::to_string(n);
    EXPECT_EQ(scores.counts, expectScores);
    EXPECT_EQ(scores.rows, counts.perScore.at(topScore));
    EXPECT_TRUE(scores.title.contains(QString::fromStdString("Transacties met Riskscore: " + topScore)));

    // The summary per flag likewise, drilled down on the round-amount flag.
    const std::string flag = counts.perFlag.count("flag_Round") ? "flag_Round" : counts.perFlag.begin()->first;
    Drill flags = summaryAndDrill(main, "MIriscSCOREflags", "flag", flag);
    std::map<std::string, std::string> expectFlags;
    for (const auto& [f, n] : counts.perFlag) expectFlags[f] = std::to_string(n);
    EXPECT_EQ(flags.counts, expectFlags);
    EXPECT_EQ(flags.rows, counts.perFlag.at(flag));
    EXPECT_TRUE(flags.title.contains(QString::fromStdString("Transacties met Risicoflag: " + flag)));
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    e2e::endMainWindow();
    fs::remove_all(home);
}
