// A screening cancelled mid-way, end to end and offscreen: start the program on a temporary home,
// import a statement, grow it to a data set that takes a while to scan, choose each scan item of
// the menu and press cancel in the task window while the real scan runs. Nothing is cached and no
// result window opens; the same item run to its end does both.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "store/Dataset.h"
#include "store/DatasetCache.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCopies = 40000;  // copies of each imported transaction, each with its own texts

std::int64_t transactionCount() {
    Db data((DECLenFUNCT::fappDATA / "data.sqlite").string(), "", OpenMode::ReadOnly);
    auto st = data.prepare("SELECT COUNT(*) FROM Transactions");
    return st.step() ? st.getInt64(0) : -1;
}

}  // namespace

TEST(ScreeningEndToEnd, AScanCancelledMidwayCachesNothingAndOpensNoResult) {
    std::vector<std::string> messages;
    const fs::path home = e2e::startInFreshHome("screening-cancel", &messages);
    WindowSTATUSgeneral::timerPeriodMs = 20;

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(DECLenFUNCT::fappDATA.string().rfind(home.string(), 0), 0u);

    dialogs.queueOpenFiles({fs::path(KV_FIXTURES) / "sanctions" / "screening_ing.sta"});
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [] {};
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);
    const std::int64_t imported = transactionCount();
    ASSERT_GT(imported, 0);
    {
        // Every imported transaction again and again, each copy with a counterparty and texts of its
        // own, so the scans have work for a good while.
        Db data((DECLenFUNCT::fappDATA / "data.sqlite").string());
        Transaction t(data);
        data.prepare("CREATE TEMP TABLE n (x INTEGER)").run();
        data.prepare(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) "
                "INSERT INTO n SELECT x FROM c")
            .bind(1, kCopies)
            .run();
        data.prepare(
                "INSERT INTO Transactions (StmtIBAN, BookgDt, ValDt, Amt, CdtDbtInd, StmtCcy, PartyNm, PartyIBAN, "
                "Ustrd, AddtlNtryInf) SELECT StmtIBAN, BookgDt, ValDt, Amt, CdtDbtInd, StmtCcy, "
                "PartyNm || ' ' || x, PartyIBAN, Ustrd || ' kenmerk ' || x, AddtlNtryInf || ' ' || x "
                "FROM Transactions, n")
            .run();
        t.commit();
    }
    ASSERT_EQ(transactionCount(), imported * (kCopies + 1));

    const struct {
        const char* item;
        const char* cacheKey;
        std::int64_t code;
    } items[] = {
        {"MIzoektermen", DatasetCACHE::kZOEKT, 90},
        {"MIzoektermenDETAILS", DatasetCACHE::kZOEKTD, 92},
        {"MisanctiesPartyNM", DatasetCACHE::kSANCTIEPNM, 91},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.item);
        auto before = std::make_shared<Dataset>();
        DECLenFUNCT::Dshare = before;
        bool resultOpened = false;
        std::int64_t codeShown = -1;
        testsupport::ModalScript script;
        script.add([&](QWidget* w) {
            if (qobject_cast<ADFWindowDetails*>(w)) {
                resultOpened = true;
                w->close();
                return false;
            }
            auto* task = qobject_cast<WindowSTATUSgeneral*>(w);
            // Wait until the scan is under way: running, and for the counters that move, past the start.
            if (!task || task->status().phase.load() != 2) return false;
            if (item.code == 90 && task->status().count.load() == 0) return false;
            codeShown = DECLenFUNCT::iTaskprogressBar.load();
            task->PushButton1()->click();
            return true;
        });
        // Anything that opens after the cancel is recorded, not left open.
        script.add([&](QWidget* w) {
            resultOpened = resultOpened || qobject_cast<ADFWindowDetails*>(w) != nullptr;
            w->close();
            return false;
        });
        main->item(QString::fromLatin1(item.item))->trigger();
        testsupport::pump(100);
        EXPECT_EQ(codeShown, item.code);
        EXPECT_FALSE(resultOpened);
        EXPECT_EQ(WindowSTATUSgeneral::openInstance(), nullptr);
        EXPECT_FALSE(DatasetCACHE::DatasetCacheJSONExists(item.cacheKey));
        EXPECT_EQ(DECLenFUNCT::Dshare, before);
    }

    // The counts run to their end open their table and cache it: the item does its work when it
    // is not cancelled.
    {
        QString title;
        testsupport::ModalScript script;
        script.add([&title](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            title = r->windowTitle();
            r->close();
            return true;
        });
        main->item(QStringLiteral("MIzoektermen"))->trigger();
        testsupport::pump(100);
        ASSERT_TRUE(script.done()) << "no result window";
        EXPECT_FALSE(title.isEmpty());
        EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists(DatasetCACHE::kZOEKT));
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.messages().front().toStdString();

    WindowSTATUSgeneral::timerPeriodMs = 500;
    main->close();
    delete main;
    testsupport::pump();
    fs::remove_all(home);
}
