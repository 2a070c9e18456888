// Offscreen tests of the chart window: size and position, the extra-information box, titles, the
// PNG save and the remembered size shared with the result window, and both chart views on a small
// data set.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QValueAxis>
#include <QCategoryAxis>
#include <QGraphicsSimpleTextItem>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include "TempDir.h"
#include "charts/BANKWindowGraphic.h"
#include "charts/ChartViews.h"
#include "convert/CAMTMT940class.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "results/RoundPanel.h"
#include "store/DataDb.h"
#include "ui/ElidedLabel.h"
#include "ui/ScriptedDialogs.h"
#include "ui/Tekst.h"
#include "writers/ExportKernel.h"

namespace fs = std::filesystem;

namespace {

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        results::services().getSetting = [this](const std::string& tag) {
            return settings.count(tag) ? settings[tag] : "";
        };
        results::services().setSetting = [this](const std::string& tag, const std::string& v) { settings[tag] = v; };
        results::services().message = [this](QWidget*, const std::string& text) { messages.push_back(text); };
        results::services().mainFilterLabel = [this] { return filterLabel; };
        results::services().darkMode = [] { return false; };
        DECLenFUNCT::fappDATA = dir.path();
        DECLenFUNCT::sTeksten[58] = "Grafisch verloop";
        DECLenFUNCT::sTeksten[59] = "Grafisch bij / af per maand";
        DECLenFUNCT::sTeksten[173] = "Opslaan als PNG";
        DECLenFUNCT::sTeksten[233] = "Bij";
        DECLenFUNCT::sTeksten[234] = "Af";
    }
    void TearDown() override {
        results::resetServices();
        testsupport::pump();
        DECLenFUNCT::resetToInitial();
    }

    // Presses the button while the disk takes only the first 200 bytes of any file (a full disk).
    static void pressOnAFullDisk(QAbstractButton* button) {
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 200;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        button->click();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
    }

    // A window opened as the menu items do, without its modal loop.
    BANKWindowGraphic* open(const char* instruct, const char* name) {
        auto* w = new BANKWindowGraphic(instruct, name);
        w->Event_Open();
        windows.push_back(w);
        return w;
    }
    void dataSet() {
        ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL01BANK0000000001', 'PRCD', 500, 'EUR', 'CRDT', '2024-03-01', '1')");
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) VALUES "
            "('NL01BANK0000000001', '1', '2024-03-03', '2024-03-03', 100, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-05-10', '2024-05-10', 1234.56, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-05-11', '2024-05-11', 0.5, 'DBIT', 'false'),"
            "('NL01BANK0000000001', '1', '2023-12-30', '2023-12-30', 40, 'DBIT', 'false')");
        CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
        DECLenFUNCT::sStartDATE = "2024-03-01";
        DECLenFUNCT::sEndDATE = "2024-03-05";
    }

    kvtest::TempDir dir{"kv-charts"};
    std::map<std::string, std::string> settings;
    std::vector<std::string> messages;
    std::string filterLabel;
    std::vector<BANKWindowGraphic*> windows;

public:
    ~ChartWindowTest() override {
        for (auto* w : windows) w->close();
    }
};

// Every date label of the balance chart marks the first point of its month, names the month in the
// interface language (with the year at the first label and where the year changes), and the months
// labelled follow one step.
void expectRegularMonthLabels(const RapportSaldoVerloop& view) {
    const auto& labels = view.dateLabels();
    ASSERT_FALSE(labels.empty());
    const auto& points = view.points();
    int previousYear = 0, previousMonth = -1;
    for (const auto& [index, label] : labels) {
        SCOPED_TRACE(label.toStdString());
        ASSERT_LT(static_cast<std::size_t>(index), points.size());
        const std::string& date = points[static_cast<std::size_t>(index)].date;
        if (index > 0) {
            EXPECT_NE(points[static_cast<std::size_t>(index) - 1].date.substr(0, 7), date.substr(0, 7));
        }
        const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(5, 2));
        QString expected = qtekst(monthText(month - 1));
        if (expected.isEmpty()) expected = QLocale::system().monthName(month, QLocale::LongFormat).left(3);
        if (year != previousYear) expected += "<br>" + QString::number(year);
        QString shown = label;
        shown.remove(QChar(0x200B));  // the invisible mark that keeps repeated labels apart
        EXPECT_EQ(shown, expected);
        const int counted = year * 12 + month - 1;
        if (previousMonth >= 0) {
            EXPECT_EQ(counted - previousMonth, view.dateStep());
        }
        EXPECT_EQ((month - 1) % view.dateStep(), 0);
        previousYear = year;
        previousMonth = counted;
    }
}

}  // namespace

TEST_F(ChartWindowTest, DesignSizeCentredAndStoredSizes) {
    // A stored size larger than the screen's free area opens the window within it (its title bar
    // and buttons in reach); the stored size stays.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* width;
        const char* height;
        int w, h;
    };
    const Case cases[] = {
        {"", "", 754, 400},
        {"790", "560", 790, 560},
        {"1200", "900", std::min(1200, screen.width()), std::min(900, screen.height())},
        {"3000", "2000", screen.width(), screen.height()},
        {"abc", "900", 754, 400},
        {"0", "900", 754, 400},
        {"780.9", "500", 780, 500},
        {"1000.9", "500", std::min(1000, screen.width()), 500},
    };
    for (const Case& c : cases) {
        settings = {{"WDETwidth", c.width}, {"WDETheight", c.height}};
        BANKWindowGraphic* w = open("7", "x");
        EXPECT_EQ(w->size(), QSize(c.w, c.h)) << c.width;
        EXPECT_EQ(w->pos(), QPoint(screen.x() + (screen.width() - c.w) / 2, screen.y() + (screen.height() - c.h) / 2));
        // Opening stores nothing; a resize by the user does.
        EXPECT_EQ(settings["WDETwidth"], c.width);
    }
}

TEST_F(ChartWindowTest, ExtraInformationTitlesAndCaptions) {
    BANKWindowGraphic* bare = open("1", "Grafisch verloop");
    EXPECT_FALSE(bare->RoundRecEXTRA()->isVisibleTo(bare));
    EXPECT_EQ(bare->PagePanelStart()->height(), 306);
    EXPECT_EQ(bare->windowTitle(), QStringLiteral("Grafisch verloop"));
    EXPECT_EQ(bare->PBopslaanPNG()->text(), QStringLiteral("Opslaan als PNG"));
    EXPECT_EQ(bare->LBnrShows()->text(), QStringLiteral(" 0 / 0"));

    DECLenFUNCT::sExtraInfo = "Uitleg bij de grafiek";
    filterLabel = "Filter: NL01BANK0000000001";
    BANKWindowGraphic* explained = open("2", "Grafisch verloop");
    EXPECT_TRUE(explained->RoundRecEXTRA()->isVisibleTo(explained));
    EXPECT_EQ(explained->LBextra()->text(), QStringLiteral("Uitleg bij de grafiek"));
    EXPECT_EQ(explained->PagePanelStart()->height(), 235);
    EXPECT_TRUE(DECLenFUNCT::sExtraInfo.empty());
    EXPECT_EQ(explained->windowTitle(), QStringLiteral("Grafisch verloop - Filter: NL01BANK0000000001"));
    EXPECT_EQ(open("1", "Filter op bedrag")->windowTitle(), QStringLiteral("Filter op bedrag"));
    EXPECT_EQ(open("3", "Grafisch bij / af per maand")->windowTitle(), QStringLiteral("Grafisch bij / af per maand"));
    BANKWindowGraphic* other = open("9", "Iets");
    EXPECT_EQ(other->windowTitle(), QStringLiteral("Details"));
    EXPECT_EQ(other->Rapport01(), nullptr);
    EXPECT_EQ(other->Rapport03(), nullptr);
    EXPECT_TRUE(messages.empty());  // no data set: silent empty charts
}

TEST_F(ChartWindowTest, PngSavedAtTheControlSizeAndSaveFolderRemembered) {
    dataSet();
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    settings["SaveFolder"] = dir.path().string();
    BANKWindowGraphic* w = open("3", "Grafisch bij / af per maand");
    w->show();
    testsupport::pump();

    dialogs.queueSaveFile({});  // cancelled: nothing stored, nothing written
    w->PBopslaanPNG()->click();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].start, dir.path() / "AfBij.png");
    EXPECT_EQ(dialogs.calls()[0].title, QStringLiteral("Opslaan als PNG afbeelding"));

    fs::create_directories(dir.path() / "sub");
    const fs::path png = dir.path() / "sub" / "maand.png";
    dialogs.queueSaveFile(png);
    w->PBopslaanPNG()->click();
    EXPECT_EQ(settings["SaveFolder"], (dir.path() / "sub").string());
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), w->Rapport01()->ChartView1()->size() * w->Rapport01()->ChartView1()->devicePixelRatioF());
    EXPECT_TRUE(w->Rapport01()->ChartView1()->Animate());  // on again after the picture

    // A file that cannot be written: a message naming it; the window stays usable.
    dialogs.queueSaveFile(dir.path() / "missing-folder" / "x.png");
    w->PBopslaanPNG()->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing-folder"), std::string::npos);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ChartWindowTest, AFailedPngSaveLeavesTheEarlierPictureAsItWas) {
    dataSet();
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    BANKWindowGraphic* w = open("3", "Grafisch bij / af per maand");
    w->show();
    testsupport::pump();
    const fs::path png = dir.path() / "maand.png";
    {
        std::ofstream earlier(png, std::ios::binary);
        earlier << "an earlier picture";
    }
    auto folder = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = folder();

    // The disk takes only the first 200 bytes of any file (a full disk): the save fails halfway.
    dialogs.queueSaveFile(png);
    pressOnAFullDisk(w->PBopslaanPNG());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("maand.png"), std::string::npos) << messages[0];
    std::ifstream in(png, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier picture");
    EXPECT_EQ(folder(), before);  // no half picture left beside it

    // A pipe at the chosen name is not replaced and not waited on.
    const fs::path pipe = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    dialogs.queueSaveFile(pipe);
    w->PBopslaanPNG()->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find("pipe.png"), std::string::npos) << messages[1];
    EXPECT_TRUE(fs::is_fifo(pipe));

    // Without a limit the same save replaces the earlier picture with a whole one.
    dialogs.queueSaveFile(png);
    w->PBopslaanPNG()->click();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
}

TEST_F(ChartWindowTest, AFailedPngSaveSaysWhyInTheInterfaceLanguage) {
    // The system's refusal in our words, as every other file the program writes tells it (the
    // system's own wording follows in parentheses), not a library's text alone.
    dataSet();
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    for (const char* language : {"DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        messages.clear();
        BANKWindowGraphic* w = open("3", "Grafisch bij / af per maand");
        w->show();
        testsupport::pump();
        // A folder that is not there.
        const fs::path missing = dir.path() / "missing-folder" / "x.png";
        dialogs.queueSaveFile(missing);
        w->PBopslaanPNG()->click();
        // A disk that takes only the first 200 bytes of a file.
        const fs::path full = dir.path() / "full.png";
        dialogs.queueSaveFile(full);
        pressOnAFullDisk(w->PBopslaanPNG());
        EXPECT_EQ(messages, (std::vector<std::string>{exportkernel::fileFailureText(missing, ENOENT),
                                                      exportkernel::fileFailureText(full, EFBIG)}));
        EXPECT_FALSE(fs::exists(full));
    }
}

TEST_F(ChartWindowTest, AFailingPressIsShownAsAnUnexpectedErrorAndTheWindowStaysUsable) {
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    BANKWindowGraphic* w = open("1", "Grafisch verloop");
    w->show();
    testsupport::pump();
    // The save folder cannot be read: the press fails inside its handler.
    results::services().getSetting = [](const std::string&) -> std::string {
        throw std::runtime_error("settings gone");
    };
    w->PBopslaanPNG()->click();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0], QStringLiteral("An unexpected error occurred: settings gone"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ChartWindowTest, ResizeSizesTheNextResultWindow) {
    BANKWindowGraphic* w = open("1", "Grafisch verloop");
    w->show();
    w->resize(790, 560);
    testsupport::pump();
    EXPECT_EQ(settings["WDETwidth"], "790");
    EXPECT_EQ(settings["WDETheight"], "560");
    auto* result = new ADFWindowDetails(std::make_shared<Dataset>(), "");
    result->LAADvenster();
    EXPECT_EQ(result->size(), QSize(790, 560));
    result->close();
}

TEST_F(ChartWindowTest, OkClosesTheWindowAndTheBarKeepsItsDistancesToTheEdges) {
    // Not kept in `windows`: OK closes the window and it deletes itself.
    auto* w = new BANKWindowGraphic("1", "Grafisch verloop");
    w->Event_Open();
    const QPointer<BANKWindowGraphic> alive(w);
    w->show();
    w->resize(1000, 600);
    testsupport::pump();
    // Left-anchored controls keep their place above the bottom edge; the save button keeps its
    // distance to the right edge and the panels grow with the width.
    EXPECT_EQ(w->PBok()->geometry(), QRect(37, 600 - 63, 164, 32));
    EXPECT_EQ(w->PBopslaanPNG()->geometry(), QRect(1000 - (754 - 546), 600 - 63, 168, 32));
    EXPECT_EQ(w->RoundRectangleShow()->geometry(), QRect(231, 600 - 75, 1000 - (754 - 283), 63));
    EXPECT_EQ(w->LBnrShows()->geometry(), QRect(251, 600 - 43, 1000 - (754 - 243), 20));

    w->PBok()->click();
    testsupport::pump();
    EXPECT_TRUE(alive.isNull()) << "OK closes the window, which is deleted on close";
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChartWindowTest, RunningBalanceViewShowsTheWalkAndTheHoverText) {
    dataSet();
    DECLenFUNCT::sTeksten[218] = "Saldo op";
    BANKWindowGraphic* w = open("1", "Grafisch verloop");
    RapportSaldoVerloop* view = w->Rapport03();
    ASSERT_NE(view, nullptr);
    // 2023-12-30 lies before the period: only its own point; then the period walk from 2024-03-01.
    ASSERT_EQ(view->points().size(), 2u + 3u + 69u + 2u);
    ASSERT_NE(view->series(), nullptr);
    EXPECT_EQ(view->series()->count(), static_cast<int>(view->points().size()));
    // A label at the first point of each month: March, April and May 2024.
    expectRegularMonthLabels(*view);
    ASSERT_EQ(view->dateLabels().size(), 3u);
    EXPECT_EQ(view->dateLabels()[0], std::make_pair(0, QStringLiteral("Mar<br>2024")));
    EXPECT_EQ(view->dateLabels()[1], std::make_pair(33, QStringLiteral("Apr")));

    // The bottom bar counts the points drawn.
    EXPECT_EQ(w->LBnrShows()->text(), QStringLiteral(" 76 / 76"));

    view->ChartView1_ClosestDataPointChanged(4);
    EXPECT_EQ(view->LBwaarde()->text(), QStringLiteral("Saldo op 2024-03-03 is : 560,00"));
    view->ChartView1_ClosestDataPointChanged(-1);  // no point: the text stays
    EXPECT_EQ(view->LBwaarde()->text(), QStringLiteral("Saldo op 2024-03-03 is : 560,00"));
}

TEST_F(ChartWindowTest, MonthlyViewYearsLabelsAndHover) {
    dataSet();
    BANKWindowGraphic* w = open("3", "Grafisch bij / af per maand");
    RapportBijAF* view = w->Rapport01();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->PMjaar()->count(), 2);
    EXPECT_EQ(view->PMjaar()->currentText(), view->PMjaar()->itemText(1));
    view->PMjaar()->setCurrentIndex(view->PMjaar()->findText(QStringLiteral("2024")));
    ASSERT_NE(view->creditSet(), nullptr);
    EXPECT_DOUBLE_EQ(view->creditSet()->at(2), 100);
    EXPECT_DOUBLE_EQ(view->creditSet()->at(4), 1234.56);
    EXPECT_DOUBLE_EQ(view->debitSet()->at(4), 0.5);
    EXPECT_EQ(view->creditSet()->color(), QColor(0x00, 0xFF, 0x00));

    // The bottom bar counts the months with bookings of the year shown.
    EXPECT_EQ(w->LBnrShows()->text(), QStringLiteral(" 2 / 12"));

    // Value labels wait for the animation, then show the amount with two decimals and the thousands
    // separator of the interface language (Dutch here); they stay while the check box is ticked, also when the chart is
    // drawn again for another year.
    view->Chk_DataLabel()->click();
    EXPECT_TRUE(view->shownValueLabels().empty());
    testsupport::pump(900);
    const auto labels = view->shownValueLabels();
    ASSERT_EQ(labels.size(), 24u);
    EXPECT_EQ(labels[4], QStringLiteral("1.234,56"));
    EXPECT_EQ(labels[12 + 4], QStringLiteral("0,50"));
    view->PMjaar()->setCurrentIndex(view->PMjaar()->findText(QStringLiteral("2023")));
    testsupport::pump(900);
    EXPECT_EQ(view->shownValueLabels().size(), 24u);
    EXPECT_EQ(w->LBnrShows()->text(), QStringLiteral(" 1 / 12"));
    EXPECT_TRUE(view->Chk_DataLabel()->isChecked());
    view->Chk_DataLabel()->click();
    EXPECT_TRUE(view->shownValueLabels().empty());

    view->ChartView1_ClosestDataPointChanged(1234567.8);
    EXPECT_EQ(view->LBwaarde()->text(), QStringLiteral("1.234.568"));
    view->ChartView1_ClosestDataPointChanged(5);
    EXPECT_EQ(view->LBwaarde()->text(), QStringLiteral("5"));
}

TEST_F(ChartWindowTest, TheBalanceAxisOfPositiveBalancesStaysAtOrAboveZeroAndGroupsThousands) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL01BANK0000000001', 'PRCD', 100, 'EUR', 'CRDT', '2024-03-01', '1')");
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) VALUES "
            "('NL01BANK0000000001', '1', '2024-03-03', '2024-03-03', 250000, 'CRDT', 'false')");
        CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
    }
    DECLenFUNCT::sStartDATE = "2024-03-01";
    DECLenFUNCT::sEndDATE = "2024-03-05";
    BANKWindowGraphic* w = open("1", "Grafisch verloop");
    QChart* chart = w->Rapport03()->ChartView1()->chart();
    const auto vertical = chart->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    auto* axis = qobject_cast<QValueAxis*>(vertical.first());
    ASSERT_NE(axis, nullptr);
    EXPECT_GE(axis->min(), 0.0);
    EXPECT_GE(axis->max(), 250100.0);
    // The labels group thousands as the interface language (Dutch here) does, whatever the locale.
    auto* labelled = qobject_cast<QCategoryAxis*>(axis);
    ASSERT_NE(labelled, nullptr);
    EXPECT_TRUE(labelled->categoriesLabels().contains(QStringLiteral("200.000"))) << labelled->categoriesLabels().join('|').toStdString();
}

// The date labels of the balance chart name the month in the interface language, across a year
// change (the year under the first label and under the first label of each new year).
TEST_F(ChartWindowTest, BalanceDateLabelsFollowTheInterfaceLanguageAcrossAYearChange) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL01BANK0000000001', 'PRCD', 8000, 'EUR', 'CRDT', '2023-09-01', '1')");
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) VALUES "
            "('NL01BANK0000000001', '1', '2023-09-05', '2023-09-05', 1250, 'DBIT', 'false'),"
            "('NL01BANK0000000001', '1', '2023-12-22', '2023-12-22', 3100, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-03-14', '2024-03-14', 480.25, 'DBIT', 'false')");
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
    DECLenFUNCT::sStartDATE = "2023-09-01";
    DECLenFUNCT::sEndDATE = "2024-04-30";
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        BANKWindowGraphic* w = open("1", "Grafisch verloop");
        RapportSaldoVerloop* view = w->Rapport03();
        ASSERT_NE(view, nullptr);
        expectRegularMonthLabels(*view);
        // September to April at one step or another: the first label carries 2023, the first one of
        // 2024 carries 2024, the others no year.
        ASSERT_GE(view->dateLabels().size(), 3u);
        EXPECT_TRUE(view->dateLabels()[0].second.endsWith("<br>2023"));
        int withYear = 0;
        for (const auto& [index, label] : view->dateLabels()) withYear += label.contains("<br>");
        EXPECT_EQ(withYear, 2);
    }
}

// Over three years of daily points the balance chart ticks the months at one regular step (every
// month, or every second, third... by the room there is), at the opening size and after a resize: no
// month seems missing between two ticks.
TEST_F(ChartWindowTest, BalanceMonthTicksStandAtARegularStepAtAnySize) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL01BANK0000000001', 'PRCD', 8000, 'EUR', 'CRDT', '2021-01-01', '1')");
        // Bookings on some days only: a month holds 31 to 40 points, so that every hundredth point
        // would fall on months one and two apart.
        std::string values;
        for (int y = 2021; y <= 2023; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d : {3, 9, 14, 20, 27}) {
                    char date[11];
                    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
                    values += std::string(values.empty() ? "" : ",") + "('NL01BANK0000000001', '1', '" + date +
                              "', '" + date + "', " + std::to_string(10 * d + m) + ", '" +
                              (d % 2 ? "CRDT" : "DBIT") + "', 'false')";
                }
        db.exec("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) "
                "VALUES " + values);
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
    DECLenFUNCT::sStartDATE = "2021-01-01";
    DECLenFUNCT::sEndDATE = "2023-12-31";
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    BANKWindowGraphic* w = open("1", "Grafisch verloop");
    RapportSaldoVerloop* view = w->Rapport03();
    ASSERT_NE(view, nullptr);
    expectRegularMonthLabels(*view);  // before the window is first shown
    w->show();
    testsupport::pump(50);
    std::vector<int> steps;
    for (const auto& [width, height] : {std::pair{0, 0}, {1600, 900}, {754, 400}, {2400, 900}}) {
        SCOPED_TRACE(width);
        if (width > 0) w->resize(width, height);
        testsupport::pump(50);
        expectRegularMonthLabels(*view);
        steps.push_back(view->dateStep());
        for (QAbstractAxis* axis : view->ChartView1()->chart()->axes()) EXPECT_FALSE(axis->labelsTruncated());
        if (const char* folder = std::getenv("KV_CHART_SCREENSHOTS")) {
            EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + "/month-ticks-" + QString::number(width) + ".png",
                                       "PNG"));
        }
    }
    // 36 months: at the opening size a step of several months, wider fewer, and back.
    EXPECT_GT(steps[0], 1);
    EXPECT_LT(steps[1], steps[0]);
    EXPECT_EQ(steps[2], steps[0]);
    EXPECT_EQ(steps[3], 1);
}

// Each column's value label tells small from large whatever the highest column is: two decimals up to
// 100.000, whole thousands with the unit up to 100 millions, whole millions above; a month without
// bookings on a side has no label. In the interface language's numbers and units.
TEST_F(ChartWindowTest, ValueLabelsTellSmallFromLargeAndEmptyMonthsHaveNone) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) VALUES "
            "('NL01BANK0000000001', '1', '2024-01-03', '2024-01-03', 0.01, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-02-03', '2024-02-03', 99999.99, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-03-03', '2024-03-03', 2452740.5, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-04-03', '2024-04-03', 261805.9, 'DBIT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-05-03', '2024-05-03', 500000, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-06-03', '2024-06-03', 1000000, 'CRDT', 'false'),"
            "('NL01BANK0000000001', '1', '2024-07-03', '2024-07-03', 1234567890.12, 'CRDT', 'false')");
    }
    struct Case {
        const char* language;
        std::vector<QString> credits;  // January to July
        QString april;                 // the one debit
    };
    const QChar nb(0xA0);
    const QString k = QString(nb) + "k", tsd = QString(nb) + "Tsd.";
    const Case cases[] = {
        {"NL", {"0,01", "99.999,99", "2.453" + k, "", "500" + k, "1.000" + k, "1.235" + QString(nb) + "mln"}, "262" + k},
        {"EN", {"0.01", "99,999.99", "2,453" + k, "", "500" + k, "1,000" + k, "1,235" + QString(nb) + "M"}, "262" + k},
        {"DE", {"0,01", "99.999,99", "2.453" + tsd, "", "500" + tsd, "1.000" + tsd, "1.235" + QString(nb) + "Mio."},
         "262" + tsd},
        {"FR",
         {"0,01", "99" + QString(nb) + "999,99", "2" + QString(nb) + "453" + k, "", "500" + k, "1" + QString(nb) + "000" + k,
          "1" + QString(nb) + "235" + QString(nb) + "M"},
         "262" + k}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        BANKWindowGraphic* w = open("3", "Grafisch bij / af per maand");
        RapportBijAF* view = w->Rapport01();
        view->Chk_DataLabel()->click();
        testsupport::pump(900);
        const auto labels = view->shownValueLabels();
        ASSERT_EQ(labels.size(), 24u);
        for (std::size_t m = 0; m < c.credits.size(); ++m) EXPECT_EQ(labels[m], c.credits[m]) << m;
        EXPECT_EQ(labels[12 + 3], c.april);
        // Months without bookings: no label, on either side.
        for (std::size_t m = 7; m < 12; ++m) EXPECT_EQ(labels[m], QString()) << m;
        for (std::size_t m = 12; m < 24; ++m) {
            if (m != 12 + 3) {
                EXPECT_EQ(labels[m], QString()) << m;
            }
        }
    }
}

// The month chart's year choice and label switch stay whole inside the window at its opening size
// and at any width between that and the design width, in every language, clear of the description.
TEST_F(ChartWindowTest, MonthChartControlsStayInsideTheWindow) {
    dataSet();
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        BANKWindowGraphic* w = open("3", "Grafisch bij / af per maand");
        RapportBijAF* view = w->Rapport01();
        ASSERT_NE(view, nullptr);
        w->show();
        for (const int width : {754, 900, 1000, 1120, 1400}) {
            SCOPED_TRACE(width);
            w->resize(width, 500);
            testsupport::pump();
            const QRect year = view->PMjaar()->geometry(), box = view->Chk_DataLabel()->geometry();
            const QRect text = view->LBomschr()->geometry();
            EXPECT_LE(year.right(), view->width() - 1);
            EXPECT_LT(box.right(), year.left());
            EXPECT_LT(text.right(), box.left());
            EXPECT_LE(view->Chk_DataLabel()->sizeHint().width(), box.width());
            EXPECT_LE(view->LBomschr()->sizeHint().width(), text.width());
        }
    }
}

TEST_F(ChartWindowTest, BrokenDataSetsLeaveUsableWindows) {
    // Not a database.
    { std::ofstream(dir.path() / "data.sqlite") << "no database here"; }
    BANKWindowGraphic* a = open("3", "m");
    EXPECT_EQ(a->Rapport01()->PMjaar()->count(), 0);
    // A database without Transactions.
    fs::remove(dir.path() / "data.sqlite");
    {
        Db db((dir.path() / "data.sqlite").string(), "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE x (a)");
    }
    BANKWindowGraphic* b = open("1", "v");
    EXPECT_TRUE(b->Rapport03()->points().empty());
    EXPECT_EQ(messages, std::vector<std::string>{"Fout opgetreden."});  // the day query failed
    messages.clear();
    BANKWindowGraphic* c = open("3", "m");
    EXPECT_EQ(c->Rapport01()->PMjaar()->count(), 0);
    // An empty data set: twelve zero months.
    fs::remove(dir.path() / "data.sqlite");
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    BANKWindowGraphic* d = open("3", "m");
    ASSERT_NE(d->Rapport01()->creditSet(), nullptr);
    EXPECT_EQ(d->Rapport01()->creditSet()->count(), 12);
    EXPECT_EQ(d->Rapport01()->creditSet()->sum(), 0);
    // A quote in an account of the main filter.
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('O''Brien')|";
    DECLenFUNCT::sStartDATE = "2024-01-01";
    EXPECT_NO_FATAL_FAILURE(open("1", "v"));
    EXPECT_TRUE(messages.empty());
    // A booking date that is not a date fails the walk with the one message.
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Transactions (StmtIBAN, BookgDt, Amt, CdtDbtInd) VALUES ('O''Brien', 'gisteren', 1, 'CRDT')");
    }
    BANKWindowGraphic* e = open("1", "v");
    EXPECT_TRUE(e->Rapport03()->points().empty());
    EXPECT_EQ(messages, std::vector<std::string>{"Fout opgetreden."});
}

// A chart that cannot read the data set (another program holds it) says so in the user's language
// and opens no window: an empty chart would read as "nothing to draw".
TEST_F(ChartWindowTest, AChartThatCannotReadTheDataSetSaysSoInsteadOfDrawingNothing) {
    dataSet();
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    // Should a window open after all, it is closed again rather than left waiting.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    guard.start(200);
    Db holder((dir.path() / "data.sqlite").string());
    holder.exec("BEGIN EXCLUSIVE");
    for (const char* kind : {"1", "3"}) {
        SCOPED_TRACE(kind);
        messages.clear();
        BANKWindowGraphic::showNew(nullptr, kind, "chart");
        EXPECT_EQ(messages, std::vector<std::string>{"The analysis could not run: another program holds the file"});
    }
    holder.exec("ROLLBACK");
}

// scripts/screenshot-charts asks for pictures of both charts on a year of bookings through
// KV_CHART_SCREENSHOTS (a folder); without it the test has nothing to do.
TEST_F(ChartWindowTest, Screenshots) {
    const char* folder = std::getenv("KV_CHART_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "KV_CHART_SCREENSHOTS not set";
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        Transaction t(db);
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL91ABNA0417164300', 'PRCD', 2500, 'EUR', 'CRDT', '2024-01-01', '1')");
        Statement st = db.prepare(
            "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) "
            "VALUES ('NL91ABNA0417164300', '1', ?, ?, ?, ?, 'false')");
        auto add = [&](const std::string& day, double amount, const char* side) {
            st.reset();
            st.bind(1, day).bind(2, day).bind(3, amount).bind(4, side);
            st.run();
        };
        for (int m = 1; m <= 12; ++m) {
            char day[16];
            std::snprintf(day, sizeof day, "2024-%02d-25", m);
            add(day, 3150.00 + 25 * m, "CRDT");  // salary
            std::snprintf(day, sizeof day, "2024-%02d-01", m);
            add(day, 1175.50, "DBIT");  // rent
            for (int d = 3; d <= 27; d += 4) {
                std::snprintf(day, sizeof day, "2024-%02d-%02d", m, d);
                add(day, 40.0 + (d * m) % 90 + 0.45, "DBIT");  // groceries
            }
        }
        t.commit();
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300", dir.path() / "data.sqlite");
    DECLenFUNCT::sStartDATE = "2024-01-01";
    DECLenFUNCT::sEndDATE = "2024-12-31";
    DECLenFUNCT::sExtraInfo = "Saldoverloop van de rekening NL91ABNA0417164300 over 2024.";
    settings = {{"WDETwidth", "1100"}, {"WDETheight", "700"}};
    // The month labels, number forms and the unit of large sums differ per interface language.
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        for (const char* instruct : {"1", "3"}) {
            BANKWindowGraphic* w =
                open(instruct, instruct[0] == '1' ? "Grafisch verloop" : "Grafisch bij / af per maand");
            w->show();
            if (w->Rapport01()) w->Rapport01()->Chk_DataLabel()->click();
            testsupport::pump(1200);
            const QString file = QString::fromLocal8Bit(folder) +
                                 (instruct[0] == '1' ? "/chart-balance-" : "/chart-month-") + language + ".png";
            EXPECT_TRUE(w->grab().save(file, "PNG"));
        }
    }
}

// At their opening size, in each interface language, the charts show whole axis labels (none cut
// to "2…"), value labels on the columns that do not overlap, and numbers grouped as the language
// groups thousands ("2.000" in Dutch and German, "2,000" in English, "2 000" in French), whatever
// the system's locale.
TEST_F(ChartWindowTest, ChartsAtTheirOpeningSizeShowWholeLabelsInTheLanguagesNumbers) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL01BANK0000000001', 'PRCD', 8000, 'EUR', 'CRDT', '2023-09-01', '1')");
        std::string values;
        for (int m = 1; m <= 12; ++m) {
            const std::string month = (m < 10 ? "0" : "") + std::to_string(m);
            values += std::string(values.empty() ? "" : ",") + "('NL01BANK0000000001', '1', '2024-" + month +
                      "-10', '2024-" + month + "-10', " + std::to_string(1000 + 150 * m) +
                      ".25, 'CRDT', 'false'),('NL01BANK0000000001', '1', '2024-" + month + "-20', '2024-" + month +
                      "-20', " + std::to_string(900 + 120 * m) + ".75, 'DBIT', 'false')";
        }
        db.exec("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) "
                "VALUES " + values);
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
    DECLenFUNCT::sStartDATE = "2024-01-01";
    DECLenFUNCT::sEndDATE = "2024-12-31";
    struct Case {
        const char* language;
        QString thousands;  // between the thousands of "2.000"
        QString wrong;      // a sign the language does not group with
    };
    const Case cases[] = {{"NL", ".", ","}, {"EN", ",", "."}, {"DE", ".", ","}, {"FR", QString(QChar(0xA0)), ","}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        for (const char* instruct : {"1", "3"}) {
            SCOPED_TRACE(instruct);
            BANKWindowGraphic* w = open(instruct, "chart");
            w->show();
            testsupport::pump(900);  // the columns grow for 800 ms
            ChartControl* control =
                std::string(instruct) == "1" ? w->Rapport03()->ChartView1() : w->Rapport01()->ChartView1();
            QChart* chart = control->chart();
            for (QAbstractAxis* axis : chart->axes()) EXPECT_FALSE(axis->labelsTruncated()) << axis->metaObject()->className();
            auto* values = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
            ASSERT_NE(values, nullptr);
            bool grouped = false;
            for (const QString& label : values->categoriesLabels()) {
                grouped = grouped || label.contains(c.thousands);
                EXPECT_FALSE(label.contains(c.wrong)) << label.toStdString();
            }
            EXPECT_TRUE(grouped) << values->categoriesLabels().join('|').toStdString();
            if (std::string(instruct) == "3") {
                RapportBijAF* view = w->Rapport01();
                view->Chk_DataLabel()->click();
                testsupport::pump(50);
                std::vector<QRectF> boxes;
                for (QGraphicsItem* item : chart->scene()->items())
                    if (auto* label = dynamic_cast<QGraphicsSimpleTextItem*>(item); label && label->isVisible() &&
                                                                                  label->parentItem() == nullptr)
                        boxes.push_back(label->sceneBoundingRect());
                ASSERT_EQ(boxes.size(), 24u);
                const QRectF shown = control->mapToScene(control->viewport()->rect()).boundingRect();
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    EXPECT_TRUE(shown.contains(boxes[i])) << i;
                    for (std::size_t j = i + 1; j < boxes.size(); ++j)
                        EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " and " << j;
                }
                EXPECT_EQ(view->shownValueLabels()[4], c.language == std::string("EN") ? QStringLiteral("1,750.25")
                                                      : c.language == std::string("FR")
                                                          ? QStringLiteral("1") + QChar(0xA0) + QStringLiteral("750,25")
                                                          : QStringLiteral("1.750,25"));
                testsupport::pump(50);
            }
            // Pictures at the opening size, when a folder for them is given (KV_CHART_SCREENSHOTS).
            if (const char* folder = std::getenv("KV_CHART_SCREENSHOTS")) {
                const QString file = QString::fromLocal8Bit(folder) + "/opening-" + instruct + "-" + c.language + ".png";
                EXPECT_TRUE(w->grab().save(file, "PNG"));
            }
        }
    }
}

// Ten years of balances into the millions, at a window smaller than its design size (as a window
// manager that ignores the smallest size makes it), at the design size and large, in every language:
// each axis label whole (never cut to "…" or "20…"), in the picture saved too, and the box of records
// shown wide enough for its count.
TEST_F(ChartWindowTest, BalanceLabelsFitAtAnySize) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        db.exec(
            "INSERT INTO Balansen (StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES "
            "('NL01BANK0000000001', 'PRCD', 1250000, 'EUR', 'CRDT', '2015-01-01', '1')");
        std::string values;
        for (int y = 2015; y <= 2024; ++y)
            for (int m = 1; m <= 12; ++m) {
                char date[11];
                std::snprintf(date, sizeof date, "%04d-%02d-15", y, m);
                values += std::string(values.empty() ? "" : ",") + "('NL01BANK0000000001', '1', '" + date + "', '" +
                          date + "', " + std::to_string(150000 + 1000 * m + 7 * y) + ".25, '" +
                          ((m + y) % 3 ? "CRDT" : "DBIT") + "', 'false')";
            }
        db.exec("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) "
                "VALUES " + values);
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
    DECLenFUNCT::sStartDATE = "2015-01-01";
    DECLenFUNCT::sEndDATE = "2024-12-31";
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        for (const char* instruct : {"1", "3"}) {
            SCOPED_TRACE(instruct);
            BANKWindowGraphic* w = open(instruct, "chart");
            w->setMinimumSize(0, 0);
            w->show();
            if (w->Rapport01()) w->Rapport01()->Chk_DataLabel()->click();
            for (const auto& [width, height] : {std::pair{480, 300}, {754, 400}, {1384, 830}}) {
                SCOPED_TRACE(width);
                w->resize(width, height);
                testsupport::pump(900);
                ChartControl* control =
                    std::string(instruct) == "1" ? w->Rapport03()->ChartView1() : w->Rapport01()->ChartView1();
                for (QAbstractAxis* axis : control->chart()->axes()) {
                    EXPECT_FALSE(axis->labelsTruncated()) << axis->metaObject()->className();
                    if (auto* categories = qobject_cast<QCategoryAxis*>(axis)) {
                        EXPECT_FALSE(categories->categoriesLabels().isEmpty());
                        for (const QString& label : categories->categoriesLabels())
                            EXPECT_FALSE(label.contains(QChar(0x2026))) << label.toStdString();
                    }
                }
                const QImage picture = control->ExportAsPicture();
                EXPECT_FALSE(picture.isNull());
                EXPECT_GE(w->LBnrShows()->width(), w->LBnrShows()->sizeHint().width());
                EXPECT_GE(w->LBshowed()->width(), w->LBshowed()->sizeHint().width());
                if (const char* folder = std::getenv("KV_CHART_SCREENSHOTS")) {
                    const QString name = QString::fromLocal8Bit(folder) + "/small-" + instruct + "-" + language + "-" +
                                         QString::number(width);
                    EXPECT_TRUE(w->grab().save(name + ".png", "PNG"));
                    EXPECT_TRUE(picture.save(name + "-saved.png", "PNG"));
                }
            }
        }
    }
}

// The month chart at the smallest size a window manager may give it (480 × 300), in every language,
// for a year of cents and a year of millions: the months named whole or by number (never "f…" or
// "…"), also in the picture saved; the heading shortened with "…" and whole in its tool tip; value
// labels left out where the columns stand too close to read them.
TEST_F(ChartWindowTest, TheMonthChartAt480By300ShowsWholeMonthsAndNoUnreadableLabels) {
    ASSERT_EQ(CAMTMT940::CreateDatabase(dir.path() / "data.sqlite"), "");
    {
        Db db((dir.path() / "data.sqlite").string());
        std::string values;
        for (int m = 1; m <= 12; ++m) {
            char cents[11], millions[11];
            std::snprintf(cents, sizeof cents, "2023-%02d-10", m);
            std::snprintf(millions, sizeof millions, "2024-%02d-10", m);
            values += std::string(values.empty() ? "" : ",") + "('NL01BANK0000000001', '1', '" + cents + "', '" + cents +
                      "', 0." + std::to_string(10 + m) + ", 'CRDT', 'false'),('NL01BANK0000000001', '1', '" + cents +
                      "', '" + cents + "', 0.0" + std::to_string(m % 10) + ", 'DBIT', 'false'),('NL01BANK0000000001', '1', '" +
                      millions + "', '" + millions + "', " + std::to_string(1250000 + 70000 * m) +
                      ".25, 'CRDT', 'false'),('NL01BANK0000000001', '1', '" + millions + "', '" + millions + "', " +
                      std::to_string(990000 + 50000 * m) + ".75, 'DBIT', 'false')";
        }
        db.exec("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, ValDt, Amt, CdtDbtInd, Details) "
                "VALUES " + values);
    }
    CAMTMT940::SetBANKalgemeen("IBAN", "NL01BANK0000000001", dir.path() / "data.sqlite");
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        BANKWindowGraphic* w = open("3", "chart");
        w->setMinimumSize(0, 0);
        w->show();
        RapportBijAF* view = w->Rapport01();
        ASSERT_NE(view, nullptr);
        view->Chk_DataLabel()->click();
        for (const char* year : {"2023", "2024"}) {
            SCOPED_TRACE(year);
            view->PMjaar()->setCurrentIndex(view->PMjaar()->findText(QString::fromLatin1(year)));
            for (const auto& [width, height] : {std::pair{480, 300}, {754, 400}}) {
                SCOPED_TRACE(width);
                w->resize(width, height);
                testsupport::pump(900);
                QChart* chart = view->ChartView1()->chart();
                auto* months = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
                ASSERT_NE(months, nullptr);
                EXPECT_FALSE(months->labelsTruncated()) << months->categories().join('|').toStdString();
                for (QAbstractAxis* axis : chart->axes()) EXPECT_FALSE(axis->labelsTruncated());
                // The heading: whole, or shortened with its whole text in the tool tip.
                auto* heading = qobject_cast<ui::ElidedLabel*>(view->LBomschr());
                ASSERT_NE(heading, nullptr);
                EXPECT_EQ(heading->text(), qtekst(TextId::ThisReportShowsDebits));
                if (heading->isElided()) {
                    EXPECT_EQ(heading->toolTip(), heading->text());
                }
                EXPECT_LE(heading->geometry().right(), view->Chk_DataLabel()->geometry().left());
                // Every value label drawn is at least nine pixels high (upright: its width on the scene).
                int drawn = 0;
                for (QGraphicsItem* item : chart->scene()->items())
                    if (auto* label = dynamic_cast<QGraphicsSimpleTextItem*>(item);
                        label && label->isVisible() && label->parentItem() == nullptr) {
                        ++drawn;
                        EXPECT_GE(label->sceneBoundingRect().width(), 9.0) << label->text().toStdString();
                    }
                if (width == 754) {
                    EXPECT_GT(drawn, 0);  // room enough at the opening size
                }
                const QImage picture = view->ChartView1()->ExportAsPicture();
                EXPECT_FALSE(picture.isNull());
                if (const char* folder = std::getenv("KV_CHART_SCREENSHOTS")) {
                    const QString name = QString::fromLocal8Bit(folder) + "/months-" + language + "-" + year + "-" +
                                         QString::number(width);
                    EXPECT_TRUE(w->grab().save(name + ".png", "PNG"));
                    EXPECT_TRUE(picture.save(name + "-saved.png", "PNG"));
                }
            }
        }
    }
}
