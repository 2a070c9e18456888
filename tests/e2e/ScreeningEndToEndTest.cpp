// Search terms and sanctions end to end, offscreen: start the program on a temporary home (the
// built-in groups are seeded), import a statement, add a group and a term in the editor through
// the settings menu, count the terms, screen the counterparties against the sanctions list built
// from the OFAC files, and drill down from a hit to its listed entity.
//
// KV_SCREENSHOT_EDITOR and KV_SCREENSHOT_ENTITY name PNG files for pictures of the editor and of
// the entity window (scripts/screenshot-screening).

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "app/WindowZoektermen.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "results/ADFtextInputWindow.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

int columnOf(const std::vector<std::string>& headings, const std::string& name) {
    for (std::size_t i = 0; i < headings.size(); ++i)
        if (headings[i] == name) return static_cast<int>(i);
    return -1;
}

testsupport::ModalScript::Step answerPrompt(const char* answer) {
    return [answer](QWidget* w) {
        auto* p = qobject_cast<ADFtextInputWindow*>(w);
        if (!p) return false;
        p->TFinput()->setText(QString::fromUtf8(answer));
        p->PBok()->click();
        return true;
    };
}

}  // namespace

TEST(ScreeningEndToEnd, EditTermsCountAndScreenADataSet) {
    std::vector<std::string> messages;
    const fs::path home = e2e::startInFreshHome("screening", &messages);

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(DECLenFUNCT::fappDATA.string().rfind(home.string(), 0), 0u);
    {
        Db general(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::ReadOnly);
        auto st = general.prepare("SELECT COUNT(*) FROM Zoektermen");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getInt64(0), 56) << "the built-in groups are seeded at start-up";
    }

    dialogs.queueOpenFiles({fs::path(KV_FIXTURES) / "sanctions" / "screening_ing.sta"});
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [] {};
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);

    // The editor through the settings menu: a new group "Eigen" with the term "keizersgracht".
    {
        testsupport::ModalScript script;
        script.add([](QWidget* w) {
            auto* e = qobject_cast<WindowZoektermen*>(w);
            if (!e) return false;
            QTimer::singleShot(0, e, [e] { e->LBgroup_ContextualMenuAction(SearchTermAction::AddGroup); });
            return true;
        });
        script.add(answerPrompt("Eigen"));
        script.add([](QWidget* w) {
            auto* e = qobject_cast<WindowZoektermen*>(w);
            if (!e || e->LBgroup()->rowCount() != 3) return false;
            e->LBgroup()->selectRow(0);  // "Eigen" sorts first
            QTimer::singleShot(0, e, [e] { e->LBzoekterm_ContextualMenuAction(SearchTermAction::AddTerm); });
            return true;
        });
        script.add(answerPrompt("keizersgracht"));
        script.add([](QWidget* w) {
            auto* e = qobject_cast<WindowZoektermen*>(w);
            if (!e || e->LBzoekterm()->rowCount() != 1) return false;
            e->LBgroup()->selectRow(2);  // StandaardNL, to show a full term list
            if (const char* shot = std::getenv("KV_SCREENSHOT_EDITOR")) {
                testsupport::pump(200);
                EXPECT_TRUE(e->grab().save(QString::fromLocal8Bit(shot), "PNG"));
            }
            e->PBok()->click();
            return true;
        });
        main->item(QStringLiteral("MIzoektermenSetup"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
    }

    // The counts find the new term and the built-in ones.
    {
        std::vector<std::string> terms;
        testsupport::ModalScript script;
        script.add([&terms](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            for (std::int64_t i = 1; i <= r->DataSetAdd->rowcount; ++i) terms.push_back(r->DataSetAdd->GetCell(i, 1));
            r->close();
            return true;
        });
        main->item(QStringLiteral("MIzoektermen"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
        EXPECT_EQ(terms, (std::vector<std::string>{"bonus", "hotel", "keizersgracht", "reis", "representatie"}));
    }

    // Screening, then a double-click on the hit's sanctions name opens the entity.
    {
        std::string entityTitle;
        std::vector<std::string> captions;
        std::int64_t hits = 0;
        testsupport::ModalScript script;
        script.add([&hits](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            hits = r->DataSetAdd->rowcount;
            const int col = columnOf(r->headings(), "SanctionNm");
            int row = -1;
            for (int i = 0; i < r->model()->rowCount(); ++i)
                if (row < 0 && r->model()->shownText(i, 0) == "National Bank of Cuba") row = i;  // the exact hit
            EXPECT_GE(row, 0);
            QTimer::singleShot(0, r, [r, row, col] { r->LBdetails_DoubleClick(row, col); });
            return true;
        });
        script.add([&](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r || !r->windowTitle().contains(QStringLiteral("Info inzake sanctie #"))) return false;
            entityTitle = r->windowTitle().toStdString();
            for (std::int64_t i = 1; i <= r->DataSetAdd->rowcount; ++i)
                captions.push_back(r->DataSetAdd->GetCell(i, 1) + "=" + r->DataSetAdd->GetCell(i, 2));
            if (const char* shot = std::getenv("KV_SCREENSHOT_ENTITY")) {
                testsupport::pump(200);
                EXPECT_TRUE(r->grab().save(QString::fromLocal8Bit(shot), "PNG"));
            }
            r->close();
            return true;
        });
        script.add([](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            r->close();
            return true;
        });
        main->item(QStringLiteral("MisanctiesPartyNM"))->trigger();
        testsupport::pump();
        ASSERT_TRUE(script.done());
        // Two exact hits, and the weak alias "NATIONAL BANK" of another entity inside one of them.
        EXPECT_EQ(hits, 3);
        EXPECT_NE(entityTitle.find("Info inzake sanctie #306"), std::string::npos) << entityTitle;
        EXPECT_NE(std::find(captions.begin(), captions.end(), "Naam=BANCO NACIONAL DE CUBA"), captions.end());
        EXPECT_NE(std::find(captions.begin(), captions.end(), "Programma=[CUBA]"), captions.end());
        EXPECT_NE(std::find(captions.begin(), captions.end(), "Lijstdatum=2021-07-07"), captions.end());
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    // The shipped list is of 2021: the screening says so before its table, nothing else is said.
    for (const QString& m : dialogs.messages())
        EXPECT_EQ(m.toStdString().rfind("De sanctielijst is van 2021-07-07", 0), 0u) << m.toStdString();

    main->close();
    delete main;
    testsupport::pump();
    fs::remove_all(home);
}

// With a main filter the scans read the filtered transactions only (the window's title names the
// filter), and the cache holds the unfiltered results only: a filtered scan neither reads nor
// replaces it.
TEST(ScreeningEndToEnd, ScansUnderAMainFilterReadTheFilteredTransactions) {
    std::vector<std::string> messages;
    const fs::path home = e2e::startInFreshHome("screening-filter", &messages);
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    dialogs.queueOpenFiles({fs::path(KV_FIXTURES) / "sanctions" / "screening_ing.sta"});
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [] {};
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);

    struct Shown {
        std::string title;
        std::vector<std::string> firstColumn;
        std::vector<std::string> column;  // the column asked for, when there is one
    };
    auto choose = [main](const char* item, const char* heading = nullptr) {
        Shown shown;
        testsupport::ModalScript script;
        script.add([&shown, heading](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            shown.title = DECLenFUNCT::sWindowName;
            const int col = heading ? columnOf(r->headings(), heading) : -1;
            for (std::int64_t i = 1; i <= r->DataSetAdd->rowcount; ++i) {
                shown.firstColumn.push_back(r->DataSetAdd->GetCell(i, 1));
                if (col >= 0) shown.column.push_back(r->DataSetAdd->GetCell(i, col + 1));
            }
            r->close();
            return true;
        });
        main->item(QString::fromLatin1(item))->trigger();
        testsupport::pump();
        EXPECT_TRUE(script.done()) << item;
        return shown;
    };
    using Texts = std::vector<std::string>;
    const Texts allTerms = {"bonus", "hotel", "reis", "representatie"};

    // Unfiltered: every account and day; the result goes to the cache.
    EXPECT_EQ(choose("MIzoektermen").firstColumn, allTerms);

    // The first eight days of March: the hotel booking of the 15th is not searched.
    DECLenFUNCT::sMainFilter = "|(BookgDt BETWEEN '2024-03-01' AND '2024-03-08')";
    Shown counts = choose("MIzoektermen");
    EXPECT_EQ(counts.firstColumn, (Texts{"bonus", "reis"}));
    EXPECT_EQ(counts.title.find("(cache)"), std::string::npos) << counts.title;
    Shown details = choose("MIzoektermenDETAILS", "BookgDt");
    EXPECT_EQ(details.firstColumn, (Texts{"bonus", "reis"}));
    EXPECT_EQ(details.column, (Texts{"2024-03-08", "2024-03-05"}));

    // From the 5th: the payment to the National Bank of Cuba (4 March) is not screened.
    DECLenFUNCT::sMainFilter = "|(BookgDt BETWEEN '2024-03-05' AND '2024-03-15')";
    Shown hits = choose("MisanctiesPartyNM");
    EXPECT_FALSE(hits.firstColumn.empty());
    for (const std::string& party : hits.firstColumn) EXPECT_NE(party, "National Bank of Cuba");
    EXPECT_NE(std::find(hits.firstColumn.begin(), hits.firstColumn.end(), "Aerocaribbean Airlines Ltd"),
              hits.firstColumn.end());

    // Without the filter the cache answers with the unfiltered result it held.
    DECLenFUNCT::sMainFilter.clear();
    Shown cached = choose("MIzoektermen");
    EXPECT_EQ(cached.firstColumn, allTerms);
    EXPECT_NE(cached.title.find("(cache)"), std::string::npos) << cached.title;
    Shown screened = choose("MisanctiesPartyNM");
    EXPECT_NE(std::find(screened.firstColumn.begin(), screened.firstColumn.end(), "National Bank of Cuba"),
              screened.firstColumn.end());
    EXPECT_EQ(screened.title.find("(cache)"), std::string::npos) << "a filtered screening is never cached";
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());

    main->close();
    delete main;
    testsupport::pump();
    fs::remove_all(home);
}
