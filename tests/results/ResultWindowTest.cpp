// Offscreen tests of the result window: tables of every column type, paging, counts, settings of
// the window size, the explanation panel, selection sum, tooltips, the context menu and the tables
// derived from it, and failures that are reported instead of escaping.

#include <gtest/gtest.h>

#include "core/NumberText.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "TempDir.h"
#include "analyses/Dunmere.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "currency/CurrencyConversion.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowFiLTERBEREIKkeuze.h"
#include "dialogs/WindowTOPBOTTOMkeuze.h"
#include "results/ADFWindowDetails.h"
#include "results/ADFtextInputWindow.h"
#include "results/ModalHelper.h"
#include "results/ResultTableModel.h"
#include "store/DataDb.h"
#include "store/DataSetChange.h"
#include "store/PagedRows.h"

using namespace results;
using testsupport::ModalScript;

namespace {

struct Captured {
    QString title;
    std::shared_ptr<Dataset> table;
};

class ResultWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DECLenFUNCT::resetToInitial();
        // Numbers follow the interface language: English figures unless a test says otherwise.
        DECLenFUNCT::sTaal = "EN";
        resetServices();
        settings.clear();
        messages.clear();
        clipboard.clear();
        services().getSetting = [this](const std::string& tag) { return settings.count(tag) ? settings[tag] : ""; };
        services().setSetting = [this](const std::string& tag, const std::string& v) {
            settings[tag] = v;
            ++settingWrites;
        };
        services().message = [this](QWidget*, const std::string& text) { messages.push_back(text); };
        services().setClipboard = [this](const std::string& text) { clipboard = text; };
        services().darkMode = [] { return false; };
        for (auto [n, t] : std::vector<std::pair<int, const char*>>{{317, "Kopieer lijst"},
                                                                    {318, "Kopieer rij"},
                                                                    {319, "Kopieer cel"},
                                                                    {320, "Snelfilter"},
                                                                    {321, "Zoeken"},
                                                                    {322, "Kolomtotalen"},
                                                                    {323, "Controleer IBAN"},
                                                                    {324, "Zoek IBAN"},
                                                                    {325, "Belasting"},
                                                                    {394, "Bereik"},
                                                                    {395, "Draaitabel"},
                                                                    {398, "Verwijder kolom"},
                                                                    {212, "Kolom"},
                                                                    {333, "Totaal"},
                                                                    {332, "Zoekresultaat voor"},
                                                                    {330, "Snelfilter kolom"},
                                                                    {331, "met"},
                                                                    {393, "Zoek naar:"},
                                                                    {208, "OK"},
                                                                    {172, "Getoonde records:"}})
            DECLenFUNCT::sTeksten[n] = t;
    }
    void TearDown() override {
        resetServices();
        testsupport::pump();
    }

    // Hands a table over and opens a window on it without blocking.
    ADFWindowDetails* open(std::shared_ptr<Dataset> t, const std::string& name = "Resultaat") {
        DECLenFUNCT::Dshare = t;
        DECLenFUNCT::sWindowName = name;
        auto* w = new ADFWindowDetails(std::move(t), name);
        w->show();
        testsupport::pump();
        return w;
    }

    // Runs an action that opens a result window modally; answers that window's title and table.
    Captured capture(const std::function<void()>& action) {
        Captured c;
        ModalScript script;
        script.add([&c](QWidget* w) {
            auto* r = qobject_cast<ADFWindowDetails*>(w);
            if (!r) return false;
            c.title = r->windowTitle();
            c.table = r->DataSetAdd;
            r->close();
            return true;
        });
        action();
        return c;
    }

    std::map<std::string, std::string> settings;
    int settingWrites = 0;
    std::vector<std::string> messages;
    std::string clipboard;
};

std::shared_ptr<Dataset> everyType() {
    auto d = std::make_shared<Dataset>();
    d->AddHead("Tekst", 1);
    d->AddHead("Bedrag", 2);
    d->AddHead("Datum", 3);
    d->AddHead("Code", 4);
    d->AddHead("Aantal", 5);
    d->AddHead("Gemengd", 6);
    d->AddHead("Vlag", 7);
    for (auto c : {"Café", "-1234567.891", "2024-01-31", "NL", "1234567", "R12.5", "true"}) d->appendCell(c);
    for (auto c : {"b", "abc", "", "BE", "", "X7", "false"}) d->appendCell(c);
    d->updateRowcount();
    return d;
}

std::shared_ptr<Dataset> numbers(int rows, bool tags = false) {
    auto d = std::make_shared<Dataset>();
    d->AddHead("Naam", 1);
    d->AddHead("Amount", 2);
    for (int i = 0; i < rows; ++i) {
        d->appendCell("r" + std::to_string(i));
        d->appendCell(std::to_string(i));
        if (tags) d->sRowtag.push_back(std::to_string(1000 + i));
    }
    d->bRowtag = tags;
    d->updateRowcount();
    return d;
}

}  // namespace

TEST_F(ResultWindowTest, ShowsEveryColumnTypeWithItsFormatAlignmentAndWidth) {
    auto* w = open(everyType(), "Alle soorten");
    auto* m = w->model();
    EXPECT_EQ(w->windowTitle(), "Details - Alle soorten");
    EXPECT_EQ(w->LBnrShows()->text(), "2 / 2");
    EXPECT_EQ(m->shownText(0, 1), "-1,234,567.89");
    EXPECT_EQ(m->shownText(1, 1), "0.00");
    EXPECT_EQ(m->shownText(0, 4), "1,234,567");
    EXPECT_EQ(m->shownText(0, 5), "12.50");
    EXPECT_EQ(m->shownText(1, 5), "");
    // In Dutch (and German) the same cells read with a decimal comma, whatever the system's locale.
    DECLenFUNCT::sTaal = "NL";
    auto* dutch = open(everyType(), "Alle soorten");
    EXPECT_EQ(dutch->model()->shownText(0, 1), "-1.234.567,89");
    EXPECT_EQ(dutch->model()->shownText(0, 4), "1.234.567");
    dutch->close();
    DECLenFUNCT::sTaal = "EN";
    EXPECT_EQ(m->data(m->index(0, 6), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m->data(m->index(1, 6), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(m->data(m->index(0, 6), Qt::DisplayRole).isValid());
    EXPECT_EQ(m->data(m->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QString::fromUtf8("Café"));
    auto* header = w->LBdetails()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 250);
    EXPECT_EQ(header->sectionSize(1), 100);
    EXPECT_EQ(header->sectionSize(2), 90);
    EXPECT_EQ(w->iHead, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(w->model()->tag(1), "1");
    w->close();
}

TEST_F(ResultWindowTest, AHeadingWiderThanItsColumnWidensTheColumn) {
    // Headings as a summary shows them: short ones keep the width of their type, long ones get room.
    auto t = std::make_shared<Dataset>();
    t->AddHead("flag", kTypeCode);
    t->AddHead("TotalABSamnt", kTypeAmount);
    t->AddHead("NumberOfLinesWithoutCounterparty", kTypeCount);
    t->AddHead("BookgDtOfTheFirstEntryInTheStatement", kTypeDate);
    for (const char* cell : {"flag_Round", "200.0", "2", "2024-01-02"}) t->appendCell(cell);
    t->updateRowcount();
    auto* w = open(t);
    auto* header = w->LBdetails()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 90);
    EXPECT_EQ(header->sectionSize(1), 100);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        const QString heading = w->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_GT(header->sectionSize(c), header->fontMetrics().horizontalAdvance(heading));
    }
    EXPECT_GT(header->sectionSize(2), 100);
    EXPECT_GT(header->sectionSize(3), 90);
    w->close();
}

TEST_F(ResultWindowTest, EmptyOneCellAndColumnlessTablesOpen) {
    auto headingsOnly = std::make_shared<Dataset>();
    headingsOnly->AddHead("A", 2);
    auto* w = open(headingsOnly);
    EXPECT_EQ(w->model()->columnCount(), 1);
    EXPECT_EQ(w->model()->rowCount(), 0);
    EXPECT_EQ(w->LBnrShows()->text(), " 0 / 0");
    w->close();

    auto* none = open(std::make_shared<Dataset>());
    EXPECT_EQ(none->model()->columnCount(), 0);
    EXPECT_EQ(none->LBnrShows()->text(), " 0 / 0");
    none->close();

    auto one = std::make_shared<Dataset>();
    one->AddHead("A", 1);
    one->AddCell("x", 1, 1);
    auto* single = open(one);
    EXPECT_EQ(single->LBnrShows()->text(), "1 / 1");
    single->close();

    // Wider than 255 columns is shown as well.
    auto wide = std::make_shared<Dataset>();
    for (int c = 0; c < 300; ++c) wide->AddHead("C" + std::to_string(c), 2);
    for (int c = 0; c < 300; ++c) wide->appendCell("1");
    wide->updateRowcount();
    auto* big = open(wide);
    EXPECT_EQ(big->model()->columnCount(), 300);
    EXPECT_EQ(big->LBnrShows()->text(), "1 / 1");
    big->close();
}

TEST_F(ResultWindowTest, PagesOf30000RowsFollowTheScrollPosition) {
    auto* w = open(numbers(65000, true));
    EXPECT_EQ(w->LBnrShows()->text(), "30000 / 65000");
    EXPECT_EQ(w->model()->tag(29999), "30999");
    w->LBdetails()->verticalScrollBar()->setValue(20001);
    testsupport::pump();
    EXPECT_EQ(w->LBnrShows()->text(), "60000 / 65000");
    EXPECT_EQ(w->model()->tag(30000), "31000");
    w->LBdetails()->verticalScrollBar()->setValue(40002);
    testsupport::pump();
    EXPECT_EQ(w->LBnrShows()->text(), "65000 / 65000");
    w->close();

    auto* exact = open(numbers(30000));
    EXPECT_EQ(exact->LBnrShows()->text(), "30000 / 30000");
    exact->close();
    auto* plusOne = open(numbers(30001));
    EXPECT_EQ(plusOne->LBnrShows()->text(), "30000 / 30001");
    EXPECT_EQ(plusOne->model()->tag(29999), "29999");
    plusOne->close();
}

TEST_F(ResultWindowTest, ExplanationPanelIsShownOnceAndConsumed) {
    DECLenFUNCT::sExtraInfo = "Uitleg bij de analyse";
    auto* w = open(numbers(3));
    EXPECT_TRUE(w->RoundRecEXTRA()->isVisible());
    EXPECT_EQ(w->LBextra()->text(), "Uitleg bij de analyse");
    EXPECT_TRUE(DECLenFUNCT::sExtraInfo.empty());
    EXPECT_LE(w->LBdetails()->geometry().bottom(), w->RoundRecEXTRA()->geometry().top())
        << "the list ends above the panel";
    auto* next = open(numbers(3));
    EXPECT_FALSE(next->RoundRecEXTRA()->isVisible());
    EXPECT_EQ(next->LBdetails()->height(), next->height() - (400 - 306));
    w->close();
    next->close();
}

TEST_F(ResultWindowTest, StoredSizeIsAppliedAndOnlyUserResizesAreWrittenOnceSettled) {
    auto* first = open(numbers(3));
    EXPECT_EQ(first->size(), QSize(754, 400));
    first->close();

    // A stored size that fits the screen is taken as it is.
    settings["WDETwidth"] = "780.8";
    settings["WDETheight"] = "550";
    auto* w = open(numbers(3));
    EXPECT_EQ(w->size(), QSize(780, 550));
    testsupport::pump(600);
    EXPECT_EQ(settingWrites, 0) << "loading must not store the size";
    for (int i = 0; i < 10; ++i) w->resize(1000 + i, 600);
    testsupport::pump(700);
    EXPECT_EQ(settings["WDETwidth"], "1009");
    EXPECT_EQ(settings["WDETheight"], "600");
    EXPECT_EQ(settingWrites, 2) << "one write of each setting after the resize settled";
    w->close();

    settings["WDETwidth"] = "900";
    settings["WDETheight"] = "0";
    auto* keep = open(numbers(3));
    EXPECT_EQ(keep->size(), QSize(754, 400));
    keep->close();
}

TEST_F(ResultWindowTest, AStoredSizeLargerThanTheScreenOpensTheWindowWithinIt) {
    // A size kept from a larger screen, or from a maximised window, must not put the title bar or
    // the buttons out of reach: the window opens within the screen's free area, never below its
    // design size, and the stored size stays as it was.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string wide = std::to_string(area.width() + 600);
    const std::string tall = std::to_string(area.height() + 400);
    struct Case {
        std::string width, height;
        QSize expected;
    };
    const Case cases[] = {
        {wide, tall, area.size()},
        {"32000", "32000", area.size()},
        {wide, "450", QSize(area.width(), 450)},
        {"760", tall, QSize(760, area.height())},
        {"760", "450", QSize(760, 450)},
    };
    for (const Case& c : cases) {
        settings["WDETwidth"] = c.width;
        settings["WDETheight"] = c.height;
        settingWrites = 0;
        auto* w = open(numbers(3));
        const std::string label = c.width + " x " + c.height;
        EXPECT_EQ(w->size(), c.expected) << label;
        // The frame's corner, and with it the title bar, and both buttons lie on the screen.
        EXPECT_TRUE(area.contains(w->frameGeometry().topLeft())) << label;
        for (QPushButton* b : {w->PBok(), w->PBopslaanODS()})
            EXPECT_TRUE(area.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << label;
        testsupport::pump(500);
        EXPECT_EQ(settingWrites, 0) << label;
        EXPECT_EQ(settings["WDETwidth"], c.width);
        w->close();
    }
}

TEST_F(ResultWindowTest, TitleCarriesTheMainFilterUnlessAFilterOrPivotWindow) {
    services().mainFilterLabel = [] { return std::string("NL01BANK0123456789"); };
    auto* w = open(numbers(1), "Saldo");
    EXPECT_EQ(w->windowTitle(), "Details - Saldo - NL01BANK0123456789");
    EXPECT_EQ(w->sTitle, "Saldo");
    auto* p = open(numbers(1), "Draaitabel op kolom 1");
    EXPECT_EQ(p->windowTitle(), "Details - Draaitabel op kolom 1");
    w->close();
    p->close();
}

TEST_F(ResultWindowTest, SelectionSumAddsStoredValuesOfTheClickedColumn) {
    auto d = std::make_shared<Dataset>();
    d->AddHead("Naam", 1);
    d->AddHead("Bedrag", 2);
    d->AddHead("Aantal", 5);
    for (auto [n, a, c] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"a", "1234.56", "1000"}, {"b", "10.00", "234"}, {"c", "-0.56", "1"}, {"d", "99", "5"}}) {
        d->appendCell(n);
        d->appendCell(a);
        d->appendCell(c);
    }
    d->updateRowcount();
    auto* w = open(d);
    auto* view = w->LBdetails();
    w->LBdetails_CellClick(0, 1);
    view->selectionModel()->select(QItemSelection(w->model()->index(0, 0), w->model()->index(2, 2)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    testsupport::pump();
    EXPECT_EQ(w->cellTooltip(0, 1), "Som : 1,244.00");
    EXPECT_EQ(w->cellTooltip(2, 1), "Som : 1,244.00");
    EXPECT_EQ(w->cellTooltip(3, 1), "");
    // Counts of 1000 and more are added by their stored value, not their display text "1,000".
    w->LBdetails_CellClick(0, 2);
    view->selectionModel()->select(QItemSelection(w->model()->index(0, 0), w->model()->index(1, 2)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    testsupport::pump();
    EXPECT_EQ(w->cellTooltip(0, 2), "Som : 1,234.00");
    // A text column changes no tooltip.
    w->LBdetails_CellClick(0, 0);
    view->selectionModel()->select(QItemSelection(w->model()->index(3, 0), w->model()->index(3, 2)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    testsupport::pump();
    EXPECT_EQ(w->cellTooltip(0, 2), "");  // row 0 no longer selected
    w->close();
}

TEST_F(ResultWindowTest, SelectionSumFollowsTheClickedColumnWithRealMouseClicks) {
    auto d = std::make_shared<Dataset>();
    d->AddHead("Naam", 1);
    d->AddHead("Bedrag", 2);
    d->AddHead("Aantal", 5);
    for (auto [n, a, c] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"a", "1234.56", "1000"}, {"b", "10.00", "234"}, {"c", "-0.56", "1"}}) {
        d->appendCell(n);
        d->appendCell(a);
        d->appendCell(c);
    }
    d->updateRowcount();
    auto* w = open(d);
    auto* view = w->LBdetails();
    auto click = [&](int row, int col, Qt::KeyboardModifiers mods = {}) {
        const QRect cell = view->visualRect(w->model()->index(row, col));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, cell.center());
        testsupport::pump();
    };
    click(0, 1);
    EXPECT_EQ(w->cellTooltip(0, 1), "Som : 1,234.56");
    // The first click in another column sums that column, not the one clicked before.
    click(1, 2);
    EXPECT_EQ(w->cellTooltip(1, 2), "Som : 234.00");
    click(2, 2, Qt::ControlModifier);
    EXPECT_EQ(w->cellTooltip(2, 2), "Som : 235.00");
    click(2, 1);
    EXPECT_EQ(w->cellTooltip(2, 1), "Som : -0.56");
    w->close();
}

TEST_F(ResultWindowTest, CountryAndCurrencyTooltipsAndCodeTooltipsOnlyWithRowTags) {
    services().countryName = [](const std::string& code) { return code == "NL" ? std::string("Nederland") : ""; };
    services().currencyName = [](const std::string& code) { return code == "EUR" ? std::string("Euro") : ""; };
    auto d = std::make_shared<Dataset>();
    d->AddHead("Country", 4);
    d->AddHead("StmtCcy", 4);
    d->AddHead("PrtryCd", 4);
    for (auto c : {"NL", "EUR", "541"}) d->appendCell(c);
    for (auto c : {"XX", "ABC", "541"}) d->appendCell(c);
    d->updateRowcount();
    auto* w = open(d);
    EXPECT_EQ(w->cellTooltip(0, 0), "Nederland");
    EXPECT_EQ(w->cellTooltip(1, 0), "");
    EXPECT_EQ(w->cellTooltip(0, 1), "Euro");
    // No row tags: the row index is no transaction, so no lookup and no tooltip.
    EXPECT_EQ(w->cellTooltip(0, 2), "");
    w->close();
}

TEST_F(ResultWindowTest, ContextMenuOffersTopAndRangeOnlyOnNumericColumns) {
    auto* w = open(numbers(3));
    auto texts = [](QMenu& m) {
        QStringList out;
        for (QAction* a : m.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    QMenu onText;
    w->LBdetails_CellClick(0, 0);
    w->buildContextMenu(onText, 0);
    EXPECT_FALSE(texts(onText).contains("Top 10"));
    QMenu onAmount;
    w->LBdetails_CellClick(0, 1);
    w->buildContextMenu(onAmount, 1);
    EXPECT_TRUE(texts(onAmount).contains("Top 10"));
    EXPECT_TRUE(texts(onAmount).contains("Bereik"));
    QMenu outside;
    w->buildContextMenu(outside, -1);
    EXPECT_FALSE(texts(outside).contains("Top 10"));
    w->close();
}

TEST_F(ResultWindowTest, DerivedTablesOpenInNewWindowsWithTheirTitles) {
    auto* w = open(numbers(5, true), "Transacties");
    auto totals = capture([&] { w->LBdetails_ContextualMenuAction("Kolomtotalen", ""); });
    EXPECT_EQ(totals.title, "Details - Kolomtotalen");
    ASSERT_TRUE(totals.table);
    EXPECT_EQ(totals.table->GetCell(1, 1), "Amount");
    EXPECT_DOUBLE_EQ(leadingNumber(totals.table->GetCell(1, 2)), 10);

    w->LBdetails_CellClick(2, 0);
    auto pivot = capture([&] { w->LBdetails_ContextualMenuAction("Draaitabel", ""); });
    EXPECT_EQ(pivot.title, "Details - Draaitabel op kolom 0");
    EXPECT_EQ(pivot.table->rowcount, 5);

    // Search through the prompt: the typed text comes back in the slots.
    ModalScript prompt;
    prompt.add([](QWidget* m) {
        auto* p = qobject_cast<ADFtextInputWindow*>(m);
        if (!p) return false;
        p->TFinput()->setText("r3");
        p->PBok()->click();
        return true;
    });
    auto search = capture([&] { w->LBdetails_ContextualMenuAction("Zoeken", ""); });
    EXPECT_EQ(search.title, "Details - Zoekresultaat voor r3");
    ASSERT_TRUE(search.table);
    EXPECT_EQ(search.table->rowcount, 1);
    EXPECT_EQ(search.table->sRowtag, (std::vector<std::string>{"1003"}));

    // Top 10 through its dialog: lowest 2.
    w->LBdetails_CellClick(0, 1);
    ModalScript top;
    top.add([](QWidget* m) {
        auto* d = qobject_cast<WindowTOPBOTTOMkeuze*>(m);
        if (!d) return false;
        d->RBlaagste()->setChecked(true);
        d->TFaantal()->setText("2");
        d->PBOK()->click();
        return true;
    });
    auto lowest = capture([&] { w->LBdetails_ContextualMenuAction("Top 10", ""); });
    EXPECT_EQ(lowest.title, "Details - Top/Laagste uit kolom Amount");
    ASSERT_TRUE(lowest.table);
    EXPECT_EQ(lowest.table->GetCell(1, 2), "0");
    EXPECT_EQ(lowest.table->GetCell(2, 2), "1");

    // Range through its dialog: greater than 2.5, typed as English writes it.
    ModalScript range;
    range.add([](QWidget* m) {
        auto* d = qobject_cast<WindowFiLTERBEREIKkeuze*>(m);
        if (!d) return false;
        d->TFwaarde1()->setText("2.5");
        d->PBOK()->click();
        return true;
    });
    auto greater = capture([&] { w->LBdetails_ContextualMenuAction("Bereik", ""); });
    EXPECT_EQ(greater.title, "Details - Filter (>) op kolom Amount");
    ASSERT_TRUE(greater.table);
    EXPECT_EQ(greater.table->rowcount, 2);

    // The asking window is unchanged.
    EXPECT_EQ(w->LBnrShows()->text(), "5 / 5");
    EXPECT_EQ(w->DataSetAdd->rowcount, 5);
    w->close();
}

TEST_F(ResultWindowTest, CancelledPromptOrDialogOpensNothing) {
    auto* w = open(numbers(3));
    w->LBdetails_CellClick(0, 1);
    ModalScript script;
    script.add([](QWidget* m) {
        if (!qobject_cast<ADFtextInputWindow*>(m)) return false;
        m->close();
        return true;
    });
    script.add([](QWidget* m) {
        if (!qobject_cast<WindowTOPBOTTOMkeuze*>(m)) return false;
        m->close();
        return true;
    });
    bool opened = false;
    ModalScript watch;
    watch.add([&opened](QWidget* m) {
        if (!qobject_cast<ADFWindowDetails*>(m)) return false;
        opened = true;
        m->close();
        return true;
    });
    w->LBdetails_ContextualMenuAction("Snelfilter", "");
    w->LBdetails_ContextualMenuAction("Top 10", "");
    EXPECT_FALSE(opened);
    EXPECT_TRUE(script.done());
    w->close();
}

TEST_F(ResultWindowTest, RemovedColumnReloadsInPlaceOrOpensANewWindowBySetting) {
    auto* w = open(numbers(2, true), "Lijst");
    DECLenFUNCT::bNewWindow = false;
    w->LBdetails_CellClick(0, 0);
    w->LBdetails_ContextualMenuAction("Verwijder kolom", "");
    EXPECT_EQ(w->model()->columnCount(), 1);
    EXPECT_EQ(w->model()->heading(0), "Amount");
    EXPECT_EQ(w->windowTitle(), "Details - Lijst");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->bRowtag);

    DECLenFUNCT::bNewWindow = true;
    auto next = capture([&] { w->LBdetails_ContextualMenuAction("Verwijder kolom", ""); });
    ASSERT_TRUE(next.table);
    EXPECT_EQ(next.table->colcount, 0);
    EXPECT_EQ(w->model()->columnCount(), 1);
    w->close();
}

TEST_F(ResultWindowTest, CopyActionsPutTheShownTextsOnTheClipboard) {
    auto d = std::make_shared<Dataset>();
    d->AddHead("A", 1);
    d->AddHead("B", 2);
    d->appendCell("Café");
    d->appendCell("1234.5");
    d->updateRowcount();
    auto* w = open(d);
    w->LBdetails_CellClick(0, 1);
    w->LBdetails_ContextualMenuAction("Kopieer lijst", "");
    EXPECT_EQ(clipboard, "A\tB\r\nCaf  \t1,234.50\r\n");
    w->LBdetails_ContextualMenuAction("Kopieer rij", "");
    EXPECT_EQ(clipboard, "Caf  \t1,234.50\t");
    w->LBdetails_CellClick(0, 0);
    w->LBdetails_ContextualMenuAction("Kopieer cel", "");
    EXPECT_EQ(clipboard, "Café");
    w->close();

    clipboard = "kept";
    auto* empty = open(numbers(0));
    empty->LBdetails_ContextualMenuAction("Kopieer lijst", "");
    empty->LBdetails_ContextualMenuAction("Kopieer rij", "");
    EXPECT_EQ(clipboard, "kept");
    empty->close();
}

// The copy keys on the list copy the current cell as Copy cell does: whole, also a value the list
// draws cut (its start and "…").
TEST_F(ResultWindowTest, CopyKeysCopyTheWholeCellAsCopyCellDoes) {
    std::string remittance;
    while (remittance.size() < 6000) remittance += "Factuur 2024-031 Café De Hoek, termijn ";
    auto d = std::make_shared<Dataset>();
    d->AddHead("Omschrijving", 1);
    d->AddHead("Bedrag", 2);
    d->appendCell(remittance);
    d->appendCell("1234.5");
    d->appendCell("Huur maart");
    d->appendCell("-950");
    d->updateRowcount();
    auto* w = open(d);
    ASSERT_TRUE(
        w->model()->data(w->model()->index(0, 0), Qt::DisplayRole).toString().endsWith(QStringLiteral("\u2026")));
    auto* view = w->LBdetails();
    view->setFocus();
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
            view->setCurrentIndex(w->model()->index(row, col));
            clipboard.clear();
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            const std::string copied = clipboard;
            w->LBdetails_CellClick(row, col);
            w->LBdetails_ContextualMenuAction("Kopieer cel", "");
            EXPECT_EQ(copied, clipboard);
        }
    }
    view->setCurrentIndex(w->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard, remittance);
    w->close();
}

// A heading from the data (the smart filter's cross table names a column by a value of its column
// field: a name of a megabyte written straight into the data set) is drawn as a long cell is, its
// start and "…", and its column sized to that; the copy of the list takes the heading whole.
TEST_F(ResultWindowTest, ALongHeadingIsDrawnCutAndCopiedWhole) {
    std::string name;
    while (name.size() < (1u << 20)) name += "Stichting Beheer De Hoek ";
    auto d = std::make_shared<Dataset>();
    d->AddHead("PartyIBAN", 1);
    d->AddHead(name, 2);
    d->AddHead("Huur", 2);
    for (const char* cell : {"NL02", "12.5", "950"}) d->appendCell(cell);
    d->updateRowcount();
    auto* w = open(d);
    const QString drawn = w->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString();
    ASSERT_TRUE(drawn.endsWith(QStringLiteral("\u2026")));
    const std::string start = drawn.chopped(1).toStdString();
    EXPECT_LE(start.size(), ResultTableModel::kDrawnCellBytes);
    EXPECT_GT(start.size(), 0u);
    EXPECT_EQ(name.rfind(start, 0), 0u);
    EXPECT_EQ(w->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Huur"));
    auto* header = w->LBdetails()->horizontalHeader();
    EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));
    EXPECT_LT(header->sectionSize(1), 100000);  // the room of its start (the whole: a million pixels)
    w->LBdetails_ContextualMenuAction("Kopieer lijst", "");
    EXPECT_EQ(clipboard.rfind("PartyIBAN\t" + name + "\tHuur", 0), 0u);
    w->close();
}

TEST_F(ResultWindowTest, IbanChecksShowTheirMessages) {
    services().ibanValid = [](const std::string& iban) { return iban == "NL91ABNA0417164300"; };
    services().findIban = [](const std::string& text) {
        return text.find("NL91") != std::string::npos ? std::string("NL91ABNA0417164300") : "";
    };
    auto d = std::make_shared<Dataset>();
    d->AddHead("PartyIBAN", 1);
    d->AddHead("Ustrd", 1);
    for (auto c : {"NL91ABNA0417164300", "betaling NL91 ABNA 0417 1643 00"}) d->appendCell(c);
    for (auto c : {"", "geen"}) d->appendCell(c);
    d->updateRowcount();
    auto* w = open(d);
    w->LBdetails_CellClick(0, 1);
    w->LBdetails_ContextualMenuAction("Controleer IBAN", "");
    w->LBdetails_ContextualMenuAction("Zoek IBAN", "");
    w->LBdetails_CellClick(1, 1);
    w->LBdetails_ContextualMenuAction("Controleer IBAN", "");
    w->LBdetails_ContextualMenuAction("Zoek IBAN", "");
    EXPECT_EQ(messages, (std::vector<std::string>{"NL91ABNA0417164300 is een geldige IBAN nummer.",
                                                  "NL91ABNA0417164300 is gevonden.", "Geen geldige IBAN nummer!",
                                                  "Geen IBAN in tekst gevonden."}));
    w->close();
}

TEST_F(ResultWindowTest, TaxSearchWithoutAFindSaysSo) {
    services().taxSearch = [](const std::string&) { return TaxSearch{}; };
    auto d = std::make_shared<Dataset>();
    d->AddHead("Ustrd", 1);
    d->appendCell("huur januari");
    d->updateRowcount();
    auto* w = open(d);
    w->LBdetails_CellClick(0, 0);
    w->LBdetails_ContextualMenuAction("Belasting", "");
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Geen aanslagnummer of betalingskenmerk van de Belastingdienst gevonden in deze cel."}));
    w->close();
}

TEST_F(ResultWindowTest, FailuresInHandlersAreReportedNotThrown) {
    services().getSetting = [](const std::string&) -> std::string { throw std::runtime_error("database is locked"); };
    auto* w = open(numbers(2));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("database is locked"), std::string::npos);
    // The window is usable: it draws, and it shows the table.
    EXPECT_TRUE(w->updatesEnabled());
    EXPECT_EQ(w->model()->rowCount(), 2);
    w->close();
}

TEST_F(ResultWindowTest, AFailureWhileLoadingLeavesAUsableWindowAndAMessage) {
    // A table whose loading fails part-way (a failure inside the table's own load).
    services().darkMode = []() -> bool { throw std::runtime_error("appearance unknown"); };
    auto* w = open(numbers(3));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("appearance unknown"), std::string::npos);
    EXPECT_TRUE(w->updatesEnabled());
    EXPECT_TRUE(w->isVisible());
    // It still reacts: a click in the list is handled.
    services().darkMode = [] { return false; };
    w->LBdetails_CellClick(0, 0);
    w->close();
}

// Such a failure is told in the user's language, as every window tells an unexpected failure.
// Before: the Dutch "Resultaatvenster laden mislukt: ..." whatever the language.
TEST_F(ResultWindowTest, AnUnexpectedFailureIsToldInTheUsersLanguage) {
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    services().darkMode = []() -> bool { throw std::runtime_error("appearance unknown"); };
    auto* w = open(numbers(3));
    EXPECT_EQ(messages, (std::vector<std::string>{"An unexpected error occurred: appearance unknown"}));
    w->close();
}

TEST_F(ResultWindowTest, EscapeAndReturnDoNotCloseTheWindow) {
    auto* w = open(numbers(2));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &ret);
    testsupport::pump();
    EXPECT_TRUE(w->isVisible());
    // OK closes the window, which deletes itself on close: only the guard may be asked after it.
    const QPointer<ADFWindowDetails> guard(w);
    w->PBok()->click();
    testsupport::pump();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// A closed window lets go of its table, and the hand-over slot of it when it holds that table, so
// a result of millions of rows goes back with its window; a slot holding another window's table
// keeps it.
TEST_F(ResultWindowTest, AClosedWindowLetsGoOfItsTable) {
    const std::vector<std::pair<const char*, std::function<void(ADFWindowDetails*)>>> ways = {
        {"OK", [](ADFWindowDetails* w) { w->PBok()->click(); }},
        {"close", [](ADFWindowDetails* w) { w->close(); }},
        {"reject", [](ADFWindowDetails* w) { w->reject(); }},
        {"accept", [](ADFWindowDetails* w) { w->accept(); }},
    };
    for (const auto& [name, closeIt] : ways) {
        std::weak_ptr<Dataset> first, second;
        ADFWindowDetails* a = nullptr;
        ADFWindowDetails* b = nullptr;
        {
            auto t = numbers(40000, true);
            first = t;
            a = open(std::move(t));
            auto u = numbers(3);
            second = u;
            b = open(std::move(u));
        }
        closeIt(a);  // the window may be gone afterwards
        testsupport::pump();
        EXPECT_TRUE(first.expired()) << name;
        ASSERT_FALSE(second.expired()) << name;
        EXPECT_EQ(DECLenFUNCT::Dshare, second.lock()) << name;  // the other window's table stays handed over
        closeIt(b);
        testsupport::pump();
        EXPECT_TRUE(second.expired()) << name;
        EXPECT_FALSE(DECLenFUNCT::Dshare) << name;
    }
}

TEST_F(ResultWindowTest, DoubleClickOnAPlainColumnOpensNothing) {
    auto* w = open(numbers(2));
    bool opened = false;
    ModalScript watch;
    watch.add([&opened](QWidget* m) {
        opened = true;
        m->close();
        return true;
    });
    w->LBdetails_DoubleClick(0, 0);
    w->LBdetails_DoubleClick(5, 0);
    w->LBdetails_DoubleClick(0, 7);
    testsupport::pump(50);
    EXPECT_FALSE(opened);
    w->close();
}

TEST_F(ResultWindowTest, DrillDownColumnsAreFilledInLightAndYellowInDarkAppearance) {
    auto d = std::make_shared<Dataset>();
    d->AddHead("PartyNm", 1);
    d->AddHead("SanctionNm", 1);
    d->AddHead("Amount", 2);
    for (auto c : {"a", "b", "1"}) d->appendCell(c);
    d->updateRowcount();
    auto* light = open(d);
    auto* m = light->model();
    EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(240, 251, 254));
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::ForegroundRole).isValid());
    light->close();

    services().darkMode = [] { return true; };
    auto* dark = open(d);
    m = dark->model();
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 0));
    EXPECT_FALSE(m->data(m->index(0, 2), Qt::ForegroundRole).isValid());
    dark->close();
}

TEST_F(ResultWindowTest, CodeTooltipsDescribeTheTaggedTransaction) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kv-tooltip-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        Db data((dir / "data.sqlite").string(), "", OpenMode::CreateReadWrite);
        data.exec("CREATE TABLE Transactions (PrtryCd TEXT, PrtryIssr TEXT, DomnCd TEXT, FmlyCd TEXT, SubFmlyCd TEXT)");
        data.exec("INSERT INTO Transactions VALUES ('SEPA OVERBOEKING', 'ABNANL2A', 'PMNT', 'ICDT', 'ESCT')");
    }
    fs::copy_file(fs::path(KV_BINARY_DIR) / "resources" / "banktransactioncodes.db", dir / "banktransactioncodes.db");
    DECLenFUNCT::fappDATA = dir;
    Platform::setResourcesFolder(dir);

    auto d = std::make_shared<Dataset>();
    d->AddHead("PrtryCd", 4);
    d->AddHead("SubFmlyCd", 4);
    d->appendCell("SEPA OVERBOEKING");
    d->appendCell("ESCT");
    d->sRowtag = {"1"};
    d->bRowtag = true;
    d->updateRowcount();
    auto* w = open(d);
    EXPECT_EQ(w->cellTooltip(0, 0), "SEPA credit transfer");
    EXPECT_EQ(w->cellTooltip(0, 1), "SEPA Credit Transfer");
    // Without the reference database the tooltip is empty and nothing breaks.
    fs::remove(dir / "banktransactioncodes.db");
    EXPECT_EQ(w->cellTooltip(0, 1), "");
    w->close();
    Platform::setResourcesFolder({});
    fs::remove_all(dir);
}

namespace {

// Payments as a transaction list holds them: 68 of 1,000.00 among others, amounts stored as SQLite
// gives them back ("1000.0").
std::shared_ptr<Dataset> payments() {
    auto d = std::make_shared<Dataset>();
    d->AddHead("PartyNm", kTypeText);
    d->AddHead("Amt", kTypeAmount);
    d->AddHead("Count", kTypeCount);
    auto add = [&](const std::string& name, const std::string& amount, int times) {
        for (int i = 0; i < times; ++i) {
            d->appendCell(name);
            d->appendCell(amount);
            d->appendCell(amount == "1000.0" ? "1000" : "7");
        }
    };
    add("Huur BV", "1000.0", 68);
    add("Aannemer", "100000.0", 2);
    add("Bakker", "1000.5", 1);
    add("Terugboeking", "-1000.0", 1);
    add("Kiosk", "10.0", 3);
    d->updateRowcount();
    return d;
}

}  // namespace

// Types a text key by key; a character outside ASCII (a no-break blank) as the key event a keyboard
// layout gives it.
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The quick filter's exact match on a number column finds what the list shows, typed as the
// user's language writes numbers, whether confirmed with OK or with Return.
TEST_F(ResultWindowTest, QuickFilterOnAnAmountFindsTheAmountsTheListShows) {
    struct Case {
        const char* language;            // the interface language, whose signs the list shows
        std::vector<std::string> found;  // each finds the 68 rows of 1,000.00
        std::vector<std::string> none;   // each finds no row
    };
    const std::vector<Case> cases = {
        {"EN",
         {"1000", "1000.00", "1,000.00", " 1,000.00 ", "1000.0", "1 000.00"},
         {"1.000,00", "1000.004", "1,00.00"}},
        {"NL", {"1000", "1000,00", "1.000,00", "1000.00", "1000.0"}, {"1,000.00"}},
        {"DE", {"1000", "1000,00", "1.000,00", "1000.0"}, {"1,000.00"}},
        {"FR", {"1000", "1000,00", "1 000,00", "1\u00a0000,00", "1000.00"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        auto* w = open(payments(), "Transacties");
        w->LBdetails_CellClick(0, 1);
        auto filter = [&](const std::string& typed, bool withReturn) {
            ModalScript prompt;
            prompt.add([&](QWidget* m) {
                auto* p = qobject_cast<ADFtextInputWindow*>(m);
                if (!p) return false;
                EXPECT_TRUE(p->CBoption()->isChecked());  // "Exact words" starts ticked
                typeText(p->TFinput(), QString::fromStdString(typed));
                if (withReturn)
                    QTest::keyClick(p->TFinput(), Qt::Key_Return);
                else
                    p->PBok()->click();
                return true;
            });
            Captured got = capture([&] { w->LBdetails_ContextualMenuAction("Snelfilter", ""); });
            return got.table ? got.table->rowcount : -1;
        };
        for (const std::string& typed : c.found) {
            SCOPED_TRACE(typed);
            EXPECT_EQ(filter(typed, false), 68);
            EXPECT_EQ(filter(typed, true), 68);
        }
        for (const std::string& typed : c.none) {
            SCOPED_TRACE(typed);
            EXPECT_EQ(filter(typed, true), 0);
        }
        // The shown whole numbers too; a negative amount as shown.
        w->LBdetails_CellClick(0, 2);
        EXPECT_EQ(filter(numbertext::shown(1000, 0), true), 68);
        w->LBdetails_CellClick(0, 1);
        EXPECT_EQ(filter("-" + numbertext::shown(1000.0, 2), true), 1);
        w->close();
        testsupport::pump();
    }
    DECLenFUNCT::sTaal = "EN";
}

// Return in the prompt honours an unticked "Exact words" box as OK does: the part of a name finds.
TEST_F(ResultWindowTest, QuickFilterConfirmedWithReturnHonoursTheExactBox) {
    auto* w = open(payments(), "Transacties");
    w->LBdetails_CellClick(0, 0);
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact);
        ModalScript prompt;
        prompt.add([exact](QWidget* m) {
            auto* p = qobject_cast<ADFtextInputWindow*>(m);
            if (!p) return false;
            if (!exact) QTest::mouseClick(p->CBoption(), Qt::LeftButton, {}, QPoint(5, p->CBoption()->height() / 2));
            QTest::keyClicks(p->TFinput(), "huur");
            QTest::keyClick(p->TFinput(), Qt::Key_Return);
            return true;
        });
        Captured got = capture([&] { w->LBdetails_ContextualMenuAction("Snelfilter", ""); });
        ASSERT_TRUE(got.table);
        EXPECT_EQ(got.table->rowcount, exact ? 0 : 68);
    }
    w->close();
}

// A range filter says what happened: a value field left empty, or a range no row lies in, is a
// message and no table without rows.
TEST_F(ResultWindowTest, RangeFilterLeftEmptyOrFindingNothingSaysSo) {
    auto* w = open(payments(), "Transacties");
    w->LBdetails_CellClick(0, 1);
    struct Case {
        const char* choice;  // the radio button
        const char* value1;
        const char* value2;
        std::int64_t rows;    // -1: no table opens
        const char* message;  // the message, "" for none
    };
    const std::vector<Case> cases = {
        {"greater", "", "0", -1, "Waarde 1 is leeg gelaten: vul een getal in om op dit bereik te filteren."},
        {"between", "10", " ", -1, "Waarde 2 is leeg gelaten: vul een getal in om op dit bereik te filteren."},
        {"greater", "200000", "0", -1, "Geen enkele rij van kolom Amt ligt in dit bereik; er is geen tabel geopend."},
        {"between", "999.5", "1000.5", 69, ""},
        // English writes no decimal comma: such a value is told, not read as another number.
        {"between", "999,5", "1000", -1, "Waarde 1 (\"999,5\") is geen getal: vul een getal in om op dit bereik te filteren."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.value1 + " " + c.value2);
        messages.clear();
        ModalScript dialog;
        dialog.add([&c](QWidget* m) {
            auto* d = qobject_cast<WindowFiLTERBEREIKkeuze*>(m);
            if (!d) return false;
            (std::string(c.choice) == "between" ? d->RBtussen() : d->RBgroter())->setChecked(true);
            for (auto [field, text] : {std::pair{d->TFwaarde1(), c.value1}, std::pair{d->TFwaarde2(), c.value2}}) {
                field->setFocus();
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Backspace);
                QTest::keyClicks(field, QString::fromUtf8(text));
            }
            d->PBOK()->click();
            return true;
        });
        bool opened = false;
        std::int64_t rows = -1;
        ModalScript watch;
        watch.add([&](QWidget* m) {
            auto* r = qobject_cast<ADFWindowDetails*>(m);
            if (!r) return false;
            opened = true;
            rows = r->DataSetAdd ? r->DataSetAdd->rowcount : -1;
            r->close();
            return true;
        });
        w->LBdetails_ContextualMenuAction("Bereik", "");
        EXPECT_TRUE(dialog.done());
        EXPECT_EQ(opened, c.rows >= 0);
        EXPECT_EQ(rows, c.rows);
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
        } else {
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
    }
    w->close();
}

// A cell that hides characters shows them as marked codes in a direction of its own, and the window
// title isolates a name that comes from the data; what is stored (and copied) is never changed.
// Before, "NATIONAL BA" + U+200B + "NK OF CUBA" was drawn exactly as the listed name, and a name
// reversed under a right-to-left override was drawn as that name. KV_SCREENSHOT_HIDDEN names a PNG
// file for pictures at the normal and at the smallest size.
TEST_F(ResultWindowTest, HiddenCharactersAreDrawnAsCodesAndTheStoredTextStays) {
    auto d = std::make_shared<Dataset>();
    d->AddHead("PartyNm", 1);
    d->AddHead("PartyIBAN", 1);
    const std::string zeroWidth = "NATIONAL BA\u200BNK OF CUBA", reversed = "\u202EABUC FO KNAB LANOITAN\u202C";
    for (const std::string& c :
         {zeroWidth, std::string("DE89\u200B370400440532013000"), reversed, std::string("D\u041589370400440532013000"),
          std::string("Caf\u00E9 Soci\u00E9t\u00E9"), std::string("NL91ABNA0417164300")})
        d->appendCell(c);
    d->updateRowcount();
    auto* w = open(d, "Treffers \u202Eevil");
    auto* m = w->model();
    const auto drawn = [m](int row, int col) { return m->data(m->index(row, col), Qt::DisplayRole).toString(); };
    EXPECT_EQ(drawn(0, 0), QString::fromUtf8("\u2068NATIONAL BA\u27E8U+200B\u27E9NK OF CUBA\u2069"));
    EXPECT_EQ(drawn(0, 1), QString::fromUtf8("\u2068DE89\u27E8U+200B\u27E9370400440532013000\u2069"));
    EXPECT_EQ(drawn(1, 0), QString::fromUtf8("\u2068\u27E8U+202E\u27E9ABUC FO KNAB LANOITAN\u27E8U+202C\u27E9\u2069"));
    EXPECT_EQ(drawn(1, 1), QString::fromUtf8("D\u041589370400440532013000"));  // no hidden character: as it is
    EXPECT_EQ(drawn(2, 0), QString::fromUtf8("Caf\u00E9 Soci\u00E9t\u00E9"));
    EXPECT_EQ(drawn(2, 1), QStringLiteral("NL91ABNA0417164300"));
    EXPECT_EQ(d->GetCell(1, 1), zeroWidth);  // the table keeps the text as stored
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Details - \u2068Treffers \u202Eevil\u2069"));
    if (const char* shot = std::getenv("KV_SCREENSHOT_HIDDEN")) {
        testsupport::pump(100);
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(shot), "PNG"));
        w->resize(w->minimumSize());
        testsupport::pump(100);
        QString small = QString::fromLocal8Bit(shot);
        small.replace(QStringLiteral(".png"), QStringLiteral("-small.png"));
        EXPECT_TRUE(w->grab().save(small, "PNG"));
    }
    w->close();
}

TEST_F(ResultWindowTest, TheTransactionListIsReadByPageAsItScrollsAndGoesBackWithTheWindow) {
    kvtest::TempDir dir("kv-paged-window");
    DECLenFUNCT::fappDATA = dir.path();
    const auto data = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(data), "");
    Db(data.string(), std::string(), OpenMode::ReadWrite)
        .exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, StmtIBAN, PartyNm, Details) WITH RECURSIVE "
              "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) SELECT i, 'CRDT', '2024-' || "
              "printf('%02d-%02d', 1 + i % 12, 1 + i % 28), 'NL01', 'Naam ' || i, 'false' FROM n");
    std::weak_ptr<RowSource> source;
    {
        auto list = Dunmere::DSanalyse(1);
        ASSERT_TRUE(list->isPaged());
        source = list->paged->source();
        auto* w = open(std::move(list), "Transacties");
        EXPECT_EQ(w->LBnrShows()->text(), "30000 / 40000");
        w->LBdetails()->verticalScrollBar()->setValue(20001);
        testsupport::pump();
        EXPECT_EQ(w->LBnrShows()->text(), "40000 / 40000");
        // The last row is the last of the SQL order; only the pages drawn or asked for were read.
        {
            Db db(data.string(), std::string(), OpenMode::ReadOnly);
            Statement last =
                db.prepare("SELECT rowid, PartyNm FROM Transactions ORDER BY BookgDt DESC, rowid DESC LIMIT 1");
            ASSERT_TRUE(last.step());
            EXPECT_EQ(w->model()->tag(39999), last.getText(0));
            EXPECT_EQ(w->model()->shownText(39999, 7), last.getText(1));
        }
        EXPECT_LT(source.lock()->pagesFetched(), 20u);
        // Rows changed in the data set itself while the list is open: said once, and no cell shows them.
        Db(data.string(), std::string(), OpenMode::ReadWrite).exec("UPDATE Transactions SET PartyNm = 'anders'");
        DataSetChange::dataSetChanged(data);
        w->LBdetails()->viewport()->update();
        testsupport::pump(50);
        EXPECT_EQ(w->model()->shownText(39999, 7), "");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("open"), std::string::npos);
        w->close();
        testsupport::pump();
    }
    // The window's list, its source (connection and pages) and the hand-over slot are gone.
    EXPECT_TRUE(source.expired());
    EXPECT_FALSE(DECLenFUNCT::Dshare);
}

// A drill-down that cannot read the data set (another program holds it) says so in the user's
// language and opens no list: an empty list would read as "no rows behind this cell". Once the data
// set can be read, the same double-click lists the cell's rows.
TEST_F(ResultWindowTest, ADrillDownThatCannotReadTheDataSetSaysSoInsteadOfAnEmptyList) {
    kvtest::TempDir dir("kv-locked-drill");
    DECLenFUNCT::fappDATA = dir.path();
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    const auto data = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(data), "");
    {
        Db db(data.string(), std::string(), OpenMode::ReadWrite);
        db.exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, ValDt, StmtIBAN, StmtCcy, PartyIBAN, PartyNm, "
                "Details) VALUES (25, 'DBIT', '2024-03-01', '2024-03-01', 'NL01BANK0000000001', 'EUR', "
                "'NL02BANK0000000002', 'Piet', 'false'), (30, 'DBIT', '2024-03-02', '2024-03-02', "
                "'NL01BANK0000000001', 'EUR', 'NL02BANK0000000002', 'Piet', 'false')");
    }
    auto* w = open(Dunmere::DSanalyse(2), "Resultaat");
    ASSERT_EQ(w->model()->rowCount(), 1);
    {
        Db holder(data.string(), std::string(), OpenMode::ReadWrite);
        holder.exec("BEGIN EXCLUSIVE");
        const Captured c = capture([w] { w->LBdetails_DoubleClick(0, 0); });
        EXPECT_EQ(c.table, nullptr);
        EXPECT_EQ(messages, std::vector<std::string>{"The analysis could not run: another program holds the file"});
        holder.exec("ROLLBACK");
    }
    messages.clear();
    const Captured c = capture([w] { w->LBdetails_DoubleClick(0, 0); });
    ASSERT_NE(c.table, nullptr);
    EXPECT_EQ(c.table->rowcount, 2);
    EXPECT_TRUE(messages.empty());
    w->close();
}

// A page of a list read by page that cannot be read (another program holds the data set past the
// wait) shows empty cells: the window says so once, with why, instead of showing blank rows as the
// list's.
TEST_F(ResultWindowTest, APageThatCannotBeReadIsToldOnce) {
    kvtest::TempDir dir("kv-unread-page");
    DECLenFUNCT::fappDATA = dir.path();
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    const auto data = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(data), "");
    Db(data.string(), std::string(), OpenMode::ReadWrite)
        .exec("INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, StmtIBAN, PartyNm, Details) WITH RECURSIVE "
              "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) SELECT i, 'DBIT', '2024-03-01', "
              "'NL01', 'Naam ' || i, 'false' FROM n");
    auto list = Dunmere::DSanalyse(1);
    ASSERT_TRUE(list->isPaged());
    auto* w = open(list, "Resultaat");
    auto cell = [w](int row) { return w->model()->data(w->model()->index(row, 7), Qt::DisplayRole).toString(); };
    EXPECT_EQ(cell(0), "Naam 1");
    testsupport::pump();
    EXPECT_TRUE(messages.empty());
    {
        Db holder(data.string(), std::string(), OpenMode::ReadWrite);
        holder.exec("BEGIN EXCLUSIVE");
        EXPECT_EQ(cell(400), "");  // the second page
        holder.exec("ROLLBACK");
    }
    EXPECT_EQ(cell(1), "Naam 2");
    testsupport::pump();
    EXPECT_EQ(messages, std::vector<std::string>{"Part of this list could not be read from the data set (another "
                                                 "program holds the file): those rows show empty cells. Close this "
                                                 "window and run the analysis again."});
    w->close();
}

// Amounts converted into another currency keep every digit the rate gives them (10.10 at 1.1 is
// 11.110000000000001, which the database writes as 11.11). A drill-down from a cell of the double
// payments or of the amounts by first digit lists exactly the rows that cell counts, each of the
// cell's amount, whatever the window shows of it.
TEST_F(ResultWindowTest, DrillDownsOfConvertedAmountsListTheRowsTheirCellsCount) {
    kvtest::TempDir dir("kv-converted-drill");
    DECLenFUNCT::fappDATA = dir.path();
    const auto data = dir.path() / "data.sqlite";
    ASSERT_EQ(CAMTMT940::CreateDatabase(data), "");
    {
        Db db(data.string(), std::string(), OpenMode::ReadWrite);
        Statement st = db.prepare(
            "INSERT INTO Transactions (Amt, CdtDbtInd, BookgDt, ValDt, StmtIBAN, StmtCcy, PartyIBAN, PartyNm, "
            "Details) VALUES (?, 'DBIT', ?, ?, 'NL01BANK0000000001', 'USD', 'NL02BANK0000000002', 'Piet', 'false')");
        const std::pair<double, const char*> payments[] = {
            {10.10, "2024-03-01"}, {10.10, "2024-03-08"}, {12.34, "2024-03-04"}, {12.34, "2024-03-05"},
            {12.34, "2024-04-02"}, {10.00, "2024-03-11"}, {10.00, "2024-03-12"}, {15.05, "2024-03-13"}};
        for (const auto& [amount, date] : payments) {
            st.reset();
            st.bind(1, amount).bind(2, date).bind(3, date);
            st.run();
        }
    }
    Currency::ConversionRequest request;
    request.dataFile = data;
    request.source = "USD";
    request.target = "EUR";
    request.rateFor = [](const std::string&) { return 1.1; };
    ASSERT_EQ(Currency::convertDataDb(request).converted, 8);

    // The stored amounts of the rows a drill-down of a cell lists, found by their row tags.
    Db db(data.string(), std::string(), OpenMode::ReadOnly);
    auto drill = [&](ADFWindowDetails* w, int row, int col) {
        w->LBdetails()->selectRow(row);
        const Captured c = capture([w, row, col] { w->LBdetails_DoubleClick(row, col); });
        std::vector<double> amounts;
        if (!c.table) return amounts;
        Statement st = db.prepare("SELECT Amt FROM Transactions WHERE rowid = ?");
        for (std::size_t r = 0; r < c.table->tagCount(); ++r) {
            st.reset();
            st.bind(1, static_cast<std::int64_t>(std::stoll(std::string(c.table->tagView(r)))));
            if (st.step()) amounts.push_back(st.getDouble(0));
        }
        return amounts;
    };
    struct Case {
        std::shared_ptr<Dataset> table;
        int rows, countColumn;
        std::vector<int> drilled;  // the columns whose drill-down lists the rows of the count
    };
    const Case cases[] = {
        // Double payments: 11.11 and 11.00 twice, 13.574 three times; its count and its amount.
        {Dunmere::DSdubbeleTransacties("DBIT", 14), 3, 4, {4, 0}},
        // Amounts by first digit 1: all four amounts; their amount.
        {Dunmere::ShowGetalfreqentieTable(1).table, 4, 1, {0}},
    };
    for (const Case& c : cases) {
        auto* w = open(c.table, "Resultaat");
        ASSERT_EQ(w->model()->rowCount(), c.rows);
        for (int r = 0; r < c.rows; ++r) {
            const std::string amountText = w->model()->storedText(r, 0);
            SCOPED_TRACE(amountText);
            const double amount = std::stod(amountText);
            const auto count = static_cast<std::size_t>(std::stoll(w->model()->storedText(r, c.countColumn)));
            for (int col : c.drilled) {
                const std::vector<double> listed = drill(w, r, col);
                EXPECT_EQ(listed.size(), count) << "column " << col;
                for (double a : listed) EXPECT_EQ(a, amount) << "column " << col;
            }
        }
        w->close();
        testsupport::pump();
    }
}
