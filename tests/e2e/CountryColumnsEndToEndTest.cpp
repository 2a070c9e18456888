// The add-column submenu end to end, offscreen: start on a temporary home, import MT940 and CAMT
// statements of several accounts and the made-up corruption-perception fixture, open all
// transactions from the analysis menu and choose every submenu entry through the result window's
// context-menu handler, checking the table shown after each.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "EndToEndSupport.h"
#include "analyses/ColumnEnrichment.h"
#include "analyses/RiskClassification.h"
#include "app/Hoofdscherm.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "dialogs/ResultServices.h"
#include "importexport/ImportExport.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "results/WindowVeldenKiezen.h"
#include "store/CpiImport.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// The entries of the add-column submenu as the window builds them for a click on column 0.
std::vector<std::pair<std::string, std::string>> submenuEntries(ADFWindowDetails* w) {
    QMenu menu;
    w->buildContextMenu(menu, 0);
    std::vector<std::pair<std::string, std::string>> out;
    for (QAction* a : menu.actions()) {
        if (!a->menu() || a->text() != QString::fromStdString(DECLenFUNCT::sTeksten[399])) continue;
        for (QAction* e : a->menu()->actions())
            if (!e->isSeparator()) out.emplace_back(e->text().toStdString(), e->data().toString().toStdString());
    }
    return out;
}

std::string countryName(const fs::path& resources, const std::string& code) {
    Db db((resources / "countryiso.db").string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT countryname FROM \"ISO landen\" WHERE ISO = ?");
    st.bind(1, code);
    return st.step() ? st.getText(0) : std::string();
}

}  // namespace

TEST(CountryColumnsEndToEnd, EverySubmenuEntryOnAllTransactions) {
    std::vector<std::string> messages;
    const fs::path home = e2e::startInFreshHome("country", &messages);

    // The program's reference databases, with a cpiindex.db imported from the made-up fixture.
    const fs::path shipped = Platform::resourcesFolder();
    const fs::path resources = home / "resources";
    fs::create_directories(resources);
    for (const auto& e : fs::directory_iterator(shipped)) fs::create_symlink(e.path(), resources / e.path().filename());
    cpiimport::importCpi(fs::path(KV_FIXTURES) / "cpi" / "made-up-cpi-test-data.csv", resources / "countryiso.db",
                         resources / "cpiindex.db");
    Platform::setResourcesFolder(resources);

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(DECLenFUNCT::fappDATA.string().rfind(home.string(), 0), 0u);
    dialogs.queueOpenFiles(
        {fs::path(KV_FIXTURES) / "mt940" / "abnamro.sta", fs::path(KV_FIXTURES) / "mt940" / "ingfrance_first.sta",
         fs::path(KV_FIXTURES) / "camt" / "camt053_v02_full.xml", fs::path(KV_FIXTURES) / "camt" / "camt054_v02.xml"});
    bool errorReport = false;
    DriverContext ctx;
    ctx.mainWindow = main;
    ctx.showErrorReport = [&errorReport] { errorReport = true; };
    DECLenFUNCT::OpenBank(ctx);
    testsupport::pump(50);
    EXPECT_FALSE(errorReport);
    const fs::path dataFile = DECLenFUNCT::fappDATA / "data.sqlite";
    std::map<std::string, std::string> partyName;  // row id -> PartyNm
    std::size_t accounts = 0;
    {
        Db data(dataFile.string(), "", OpenMode::ReadOnly);
        auto st = data.prepare("SELECT rowid, PartyNm FROM Transactions");
        while (st.step()) partyName[st.getText(0)] = st.isNull(1) ? "" : st.getText(1);
        auto acc = data.prepare("SELECT COUNT(DISTINCT StmtIBAN) FROM Transactions");
        ASSERT_TRUE(acc.step());
        accounts = static_cast<std::size_t>(acc.getInt64(0));
    }
    ASSERT_GE(partyName.size(), 6u);
    ASSERT_GE(accounts, 3u);

    DECLenFUNCT::bNewWindow = false;  // every entry reloads the one result window
    const std::map<std::string, std::map<std::string, std::string>> scores{
        {"2025", {{"NL", "71"}, {"BE", "61"}, {"DE", "66"}, {"KR", "44"}, {"XK", "33"}, {"US", "0"}}},
        {"2024", {{"NL", "72"}, {"BE", "62"}, {"DE", "67"}, {"GB", "55"}, {"KR", "45"}, {"XK", "34"}, {"US", "100"}}},
        {"2023", {{"NL", "73"}, {"BE", "63"}, {"GB", "56"}, {"KR", "46"}, {"XK", "35"}, {"US", "50"}}}};

    bool busy = false, checked = false;
    std::string firstTitle;
    testsupport::ModalScript script;
    auto body = [&](ADFWindowDetails* r) {
        firstTitle = r->windowTitle().toStdString();
        const std::int64_t rows = r->DataSetAdd->rowcount;
        ASSERT_EQ(static_cast<std::size_t>(rows), partyName.size());
        r->LBdetails_CellClick(0, 0);  // every new column goes second
        auto heading = [r] { return r->model()->heading(1); };
        auto cell = [r](std::int64_t row) { return r->DataSetAdd->GetCell(row, 2); };
        auto column = [r](const std::string& name) {
            for (std::int64_t c = 1; c <= r->DataSetAdd->colcount; ++c)
                if (r->DataSetAdd->GetHead(c) == name) return c;
            return std::int64_t{0};
        };

        // Before a Country column: the transaction entries and the country-from-IBAN entry only.
        // The list already shows RmtInfRef, PartyNm and PartyIBAN: those are not offered again.
        auto entries = submenuEntries(r);
        ASSERT_EQ(entries.size(), 9u);
        for (const char* shown : {"RmtInfRef toevoegen", "PartyNm toevoegen", "PartyIBAN toevoegen"})
            for (const auto& e : entries) EXPECT_NE(e.first, shown);
        EXPECT_EQ(entries.back().first, "Country toevoegen obv PartyIBAN");
        std::int64_t columns = r->DataSetAdd->colcount;
        std::string picked;                    // the field ticked in the Other fields picker
        std::vector<std::string> shownBefore;  // the headings when the picker opened
        for (const auto& [text, tag] : entries) {
            SCOPED_TRACE(text);
            const std::size_t before = messages.size();
            if (tag == "OtherAddField") {
                testsupport::ModalScript picker;
                picker.add([&picked, &shownBefore](QWidget* m) {
                    auto* p = qobject_cast<WindowVeldenKiezen*>(m);
                    if (!p) return false;
                    // The picker offers no column the table shows: the first field it offers is new.
                    if (p->LBvelden()->rowCount() > 0) {
                        picked = p->LBvelden()->item(0, 2)->text().toStdString();
                        p->LBvelden()->item(0, 0)->setCheckState(Qt::Checked);
                    }
                    for (int i = 0; i < p->LBvelden()->rowCount(); ++i)
                        for (const std::string& h : shownBefore)
                            EXPECT_NE(p->LBvelden()->item(i, 2)->text().toStdString(), h);
                    p->PBok()->click();
                    return true;
                });
                shownBefore = r->headings();
                r->LBdetails_ContextualMenuAction(text, tag);
                EXPECT_TRUE(picker.done());
            } else {
                r->LBdetails_ContextualMenuAction(text, tag);
            }
            if (text.rfind("RiskScore", 0) == 0) {
                // No risk classification has run: the message asks for it, the table stays.
                ASSERT_EQ(messages.size(), before + 1);
                EXPECT_EQ(messages.back(), risk::calculateFirstText());
                EXPECT_EQ(r->DataSetAdd->colcount, columns);
                continue;
            }
            EXPECT_EQ(messages.size(), before);
            ASSERT_EQ(r->DataSetAdd->colcount, ++columns);
            const std::string expected = text == "Transactiesoort (PrtryCd)"    ? "Transactiesoort"
                                         : text == "Transactiesoort (ISO)"      ? "Transactiesoort ISO"
                                         : tag == "OtherAddField"               ? picked
                                         : tag != ADFWindowDetails::kTagCountry ? tag
                                                                                : "Country";
            EXPECT_EQ(heading(), expected);
            if (tag == "PartyNm") {
                for (std::int64_t row = 1; row <= rows; ++row)
                    EXPECT_EQ(cell(row), partyName[std::string(r->DataSetAdd->tagView(static_cast<std::size_t>(row - 1)))]);
            }
        }
        // "Country" holds the first two letters of each row's counterparty IBAN.
        const std::int64_t ibanCol = column("PartyIBAN");
        ASSERT_GT(ibanCol, 0);
        std::set<std::string> countries;
        for (std::int64_t row = 1; row <= rows; ++row) {
            const std::string iban = trim(toUpperAscii(r->DataSetAdd->GetCell(row, ibanCol)));
            const std::string code =
                iban.size() >= 2 && iban[0] >= 'A' && iban[0] <= 'Z' && iban[1] >= 'A' && iban[1] <= 'Z'
                    ? iban.substr(0, 2)
                    : "";
            EXPECT_EQ(cell(row), code) << iban;
            if (!code.empty()) countries.insert(code);
        }
        EXPECT_GE(countries.size(), 2u);

        // Now the country-name and score entries follow, and each gives its column. The columns
        // added above are no longer offered: the two risk entries (no scores yet) and the other
        // fields stay before them.
        entries = submenuEntries(r);
        ASSERT_EQ(entries.size(), 7u);
        for (std::size_t i = 3; i < 7; ++i) {
            const std::string& text = entries[i].first;
            SCOPED_TRACE(text);
            const std::int64_t countryCol = column("Country");
            r->LBdetails_ContextualMenuAction(text, entries[i].second);
            ASSERT_EQ(r->DataSetAdd->colcount, ++columns);
            const std::string year = text.rfind("CPI-index ", 0) == 0 ? text.substr(10, 4) : "";
            EXPECT_EQ(heading(), year.empty() ? "countryname" : "CPIscore_" + year);
            for (std::int64_t row = 1; row <= rows; ++row) {
                const std::string code = r->DataSetAdd->GetCell(row, countryCol + 1);
                std::string want;
                if (year.empty()) {
                    if (!code.empty()) want = countryName(resources, code);
                } else if (auto it = scores.at(year).find(code); it != scores.at(year).end()) {
                    want = it->second;
                }
                EXPECT_EQ(cell(row), want) << code;
                // As shown: a country without a score is an empty cell, not a 0.
                EXPECT_EQ(r->model()->shownText(static_cast<int>(row - 1), 1), want) << code;
            }
        }
        EXPECT_EQ(r->windowTitle().toStdString(),
                  firstTitle + " MET COUNTRY MET COUNTRYNAME MET CPI-INDEX MET CPI-INDEX MET CPI-INDEX");
        EXPECT_EQ(r->DataSetAdd->rowcount, rows);
        // scripts/screenshot-results asks for a picture of the window with these columns.
        if (const char* shot = std::getenv("KV_SCREENSHOT_COUNTRY")) {
            r->resize(1200, 520);
            testsupport::pump(300);
            EXPECT_TRUE(r->grab().save(QString::fromLocal8Bit(shot), "PNG"));
        }

        // Removing "Country" through the real remove-column item takes the country entries away.
        r->LBdetails_CellClick(0, static_cast<std::int64_t>(column("Country") - 1));
        r->LBdetails_ContextualMenuAction(DECLenFUNCT::sTeksten[398], "");
        r->LBdetails_CellClick(0, 0);
        EXPECT_EQ(column("Country"), 0);
        const auto left = submenuEntries(r);
        ASSERT_EQ(left.size(), 4u);  // the risk entries, the other fields, and the country again
        EXPECT_EQ(left.back().first, "Country toevoegen obv PartyIBAN");
        checked = true;
    };
    script.add([&](QWidget* w) {
        auto* r = qobject_cast<ADFWindowDetails*>(w);
        if (!r || busy) return false;  // the field picker opens while the entries run
        busy = true;
        body(r);
        r->close();
        return true;
    });
    QAction* all = main->item(QStringLiteral("MItoonTransactiesDetails"));
    ASSERT_NE(all, nullptr);
    all->trigger();
    testsupport::pump();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(checked);
    Platform::setResourcesFolder({});
    e2e::endMainWindow();
    fs::remove_all(home);
}
