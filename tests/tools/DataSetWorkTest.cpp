// The open data set through the main window's real handlers: the statement numbering per day keeps
// the imported balances when a day has several statements, replacing a set that holds work its
// statement files cannot give back asks first (park, replace or cancel), and the build files of a
// killed import are gone when the program starts.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "GoneProcess.h"
#include "ToolsTestSupport.h"
#include "core/Db.h"
#include "core/NumberText.h"
#include "core/TempFiles.h"
#include "importexport/ReplaceQuestion.h"
#include "store/AccountRename.h"
#include "store/DataSetWork.h"
#include "store/ParkedDataSets.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;
using toolstest::readAll;
using toolstest::ToolsTest;

namespace {

const fs::path kTwoStatementsOneDay = fs::path(KV_FIXTURES) / "day_statements" / "two_statements_one_day.sta";

struct DayBalance {
    std::string type, date, number;
    double signedAmount;
    bool operator==(const DayBalance&) const = default;
};

std::vector<DayBalance> dayBalances(const fs::path& dataFile) {
    Db db(dataFile.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare(
        "SELECT Tp, Dt, StmtElctrncSeqNb, CASE WHEN CdtDbtInd = 'DBIT' THEN -Amt ELSE Amt END FROM Balansen "
        "ORDER BY Dt, CASE Tp WHEN 'PRCD' THEN 0 ELSE 1 END");
    std::vector<DayBalance> out;
    while (st.step())
        out.push_back({st.getText(0), st.getText(1), st.getText(2), std::round(st.getDouble(3) * 100) / 100});
    return out;
}

std::vector<ParkedDataSets::Row> parked() { return ParkedDataSets::list(ParkedDataSets::currentPlace()).rows; }

}  // namespace

// Two statements on 1 March (1,000.00 -> 1,050.00 -> 1,105.00) and one on 2 March (1,105.00 ->
// 1,056.00): the day statements carry exactly those balances.
TEST_F(ToolsTest, StatementNumberingPerDayKeepsTheImportedBalances) {
    Hoofdscherm* w = startMainWindow();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    w->openGivenFiles({kTwoStatementsOneDay});
    ASSERT_TRUE(fs::exists(dataFile()));
    ASSERT_TRUE(script.messages().empty()) << script.messages()[0].toStdString();

    script.queueAnswer(ui::Answer::Yes);
    w->dispatchMenuItem("MIafschriftnumDAG");
    EXPECT_EQ(script.questions().size(), 1u);
    const std::vector<DayBalance> expected = {
        {"PRCD", "2024-03-01", "061", 1000.00},
        {"CLBD", "2024-03-01", "061", 1105.00},
        {"PRCD", "2024-03-02", "062", 1105.00},
        {"CLBD", "2024-03-02", "062", 1056.00},
    };
    EXPECT_EQ(dayBalances(dataFile()), expected);
    // The work is marked: statement files cannot give it back.
    EXPECT_EQ(DataSetWork::heldWork(dataFile()),
              std::vector<DataSetWork::Work>{DataSetWork::Work::StatementsPerDay});
}

// A set with renamed accounts that is not parked: opening statement files and importing a .KVS copy
// both ask first. Cancel leaves every byte as it was, "replace" replaces it, "park first" keeps it as
// a parked set and then replaces it. A set without such work, or one that is parked, is replaced
// without a question.
TEST_F(ToolsTest, ReplacingASetThatHoldsWorkAsksFirst) {
    Hoofdscherm* w = startMainWindow();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const fs::path kvs = dataFolder_.parent_path() / "copy.KVS";
    w->openGivenFiles({kTwoStatementsOneDay});
    fs::copy_file(dataFile(), kvs);

    // Each way with the answer to the question, queued in the order the dialogs come.
    auto openFiles = [&](std::optional<ui::Answer> answer) {
        if (answer) script.queueAnswer(*answer);
        w->openGivenFiles({kTwoStatementsOneDay});
    };
    auto importKvs = [&](std::optional<ui::Answer> answer) {
        script.queueOpenFiles({kvs});
        if (answer) script.queueAnswer(*answer);
        w->dispatchMenuItem("MimportDatabase");
    };
    struct Way {
        const char* name;
        std::function<void(std::optional<ui::Answer>)> replace;
    };
    struct Answer {
        const char* name;
        ui::Answer answer;
        bool replaced, parks;
    };
    for (const Way& way : {Way{"open statement files", openFiles}, Way{"import .KVS", importKvs}}) {
        for (const Answer& a : {Answer{"cancel", ui::Answer::Cancel, false, false},
                                Answer{"replace", ui::Answer::No, true, false},
                                Answer{"park first", ui::Answer::Yes, true, true}}) {
            SCOPED_TRACE(std::string(way.name) + ", " + a.name);
            for (const auto& row : parked()) ParkedDataSets::remove(ParkedDataSets::currentPlace(), row.code);
            // The open set: the statements, imported, with the account renamed.
            script.clear();
            w->openGivenFiles({kTwoStatementsOneDay});
            ASSERT_TRUE(AccountRename::renameAccount(dataFile(), "NL91ABNA0417164300", "Kas").ok);
            const std::string before = readAll(dataFile());
            const std::string settings = readAll(DECLenFUNCT::DBfolderALG);
            script.clear();

            way.replace(a.answer);
            ASSERT_EQ(script.questions().size(), 1u);
            EXPECT_TRUE(script.questions()[0].contains(QStringLiteral("rekeningen hernoemd")))
                << script.questions()[0].toStdString();
            EXPECT_TRUE(script.questions()[0].contains(QStringLiteral("Kas"))) << script.questions()[0].toStdString();
            if (!a.replaced) {
                EXPECT_EQ(readAll(dataFile()), before);
                EXPECT_EQ(readAll(DECLenFUNCT::DBfolderALG), settings);
                EXPECT_TRUE(parked().empty());
                continue;
            }
            EXPECT_NE(readAll(dataFile()), before);
            EXPECT_TRUE(DataSetWork::heldWork(dataFile()).empty());
            const auto rows = parked();
            ASSERT_EQ(rows.size(), a.parks ? 1u : 0u);
            if (a.parks) {
                EXPECT_EQ(rows[0].name, "Kas");
                EXPECT_EQ(readAll(ParkedDataSets::parkedFile(ParkedDataSets::currentPlace(), rows[0].code)), before);
            }
        }
    }

    // No work: no question. Parked with its work: no question either.
    for (const bool withWork : {false, true}) {
        SCOPED_TRACE(withWork ? "parked" : "no work");
        script.clear();
        w->openGivenFiles({kTwoStatementsOneDay});
        if (withWork) {
            ASSERT_TRUE(AccountRename::renameAccount(dataFile(), "NL91ABNA0417164300", "Kas").ok);
            ASSERT_TRUE(ParkedDataSets::park(ParkedDataSets::currentPlace(), "Kas", "2024-06-01").ok());
        }
        script.clear();
        importKvs(std::nullopt);
        EXPECT_TRUE(script.questions().empty());
        EXPECT_EQ(readAll(dataFile()), readAll(kvs));
    }
}

// The half-built data set and journal of an import whose process is gone are removed at start; the
// build files of a live run stay.
TEST_F(ToolsTest, ABuildLeftByAKilledImportIsRemovedAtStart) {
    fs::create_directories(dataFolder_);
    const pid_t gone = kvtest::goneProcess();
    const fs::path build = dataFolder_ / tempfiles::temporaryName("data.sqlite", gone, 1);
    const fs::path live = dataFolder_ / tempfiles::temporaryName("data.sqlite", ::getpid(), 77);
    for (const fs::path& f : {build, fs::path(build.string() + "-journal"), live, fs::path(live.string() + "-journal")})
        std::ofstream(f) << "half a data set";
    startMainWindow();
    EXPECT_FALSE(fs::exists(build));
    EXPECT_FALSE(fs::exists(build.string() + "-journal"));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(live.string() + "-journal"));
}

// What killed parks leave (a copy whose row was written, under its temporary name; a copy without
// its row; an earlier release's unfinished "CODE.swap.tmp"): after the start the list of parked sets
// and the files agree, and the copy whose row was written holds the set whole.
TEST_F(ToolsTest, AParkLeftByAKilledRunIsFinishedOrUndoneAtStart) {
    makeDataSet({"ACC1"});
    const std::string data = readAll(dataFile());
    const pid_t gone = kvtest::goneProcess();
    fs::copy_file(dataFile(), dataFolder_ / tempfiles::temporaryName("KASS01.swap", gone, 1));
    {
        Db general(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        general.exec("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES ('KASS01', 'Kas', '/', '2024-06-01')");
    }
    fs::copy_file(dataFile(), dataFolder_ / tempfiles::temporaryName("HALF01.swap", gone, 2));
    toolstest::writeFile(dataFolder_ / "OUDE01.swap.tmp", "half a copy");
    startMainWindow();
    const auto rows = parked();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, "KASS01");
    EXPECT_EQ(readAll(dataFolder_ / "KASS01.swap"), data);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dataFolder_))
        if (!e.path().filename().string().ends_with("-journal")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"KASS01.swap", "data.sqlite", "main.sqlite"}));
}

// The question as the user sees it, in the four languages (a picture per language when
// KV_SCREENSHOT_DIR names a folder); Escape cancels and changes nothing.
TEST_F(ToolsTest, TheReplaceQuestionInFourLanguages) {
    Hoofdscherm* w = startMainWindow();
    {
        ui::ScriptedDialogs script;
        ui::ScopedDialogs installed(script);
        w->openGivenFiles({kTwoStatementsOneDay});
    }
    ASSERT_TRUE(AccountRename::renameAccount(dataFile(), "NL91ABNA0417164300", "Kas").ok);
    const std::string before = readAll(dataFile());
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        QString shown;
        QTimer::singleShot(300, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))
                        ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text()
                        : QString();
            if (!dir.isEmpty())
                box->grab().save(dir + QStringLiteral("/replace-question-") + QString::fromLatin1(language).toLower() +
                                 QStringLiteral(".png"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_FALSE(importexport::mayReplaceDataSet(w, "two_statements_one_day.sta"));
        EXPECT_TRUE(shown.contains(QStringLiteral("Kas"))) << shown.toStdString();
        EXPECT_EQ(readAll(dataFile()), before);
    }
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}

// A set of 150 accounts with work in it: the question before it is replaced fits the screen (at
// most 90 % of its height, its three buttons inside the box), names the first accounts once and
// counts the rest, in the four languages (a picture per language when KV_SCREENSHOT_DIR names a
// folder). Escape cancels and changes nothing.
TEST_F(ToolsTest, TheReplaceQuestionOfAHundredAndFiftyAccountsFitsTheScreen) {
    std::vector<std::string> accounts;
    for (int i = 0; i < 150; ++i) {
        char iban[32];
        std::snprintf(iban, sizeof iban, "NL%02dBANK%010d", 10 + i % 90, 1000000 + i);
        accounts.push_back(iban);
    }
    Hoofdscherm* w = startMainWindow();
    makeDataSet(accounts);
    ASSERT_TRUE(AccountRename::renameAccount(dataFile(), accounts[0], "Kas").ok);
    const std::string before = readAll(dataFile());
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int limit = screen->availableGeometry().height() * 9 / 10;
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        DECLenFUNCT::sTaal = language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        QString shown;
        QRect box;
        std::vector<QRect> buttons;
        QTimer::singleShot(300, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question) return;
            shown = question->text() + QLatin1Char('\n') + question->informativeText();
            box = question->geometry();
            for (QAbstractButton* b : question->buttons())
                buttons.push_back(QRect(b->mapTo(question, QPoint(0, 0)), b->size()));
            if (!dir.isEmpty())
                question->grab().save(dir + QStringLiteral("/replace-question-150-") +
                                      QString::fromLatin1(language).toLower() + QStringLiteral(".png"));
            QTest::keyClick(question, Qt::Key_Escape);
        });
        EXPECT_FALSE(importexport::mayReplaceDataSet(w, "two_statements_one_day.sta"));
        ASSERT_FALSE(box.isNull());
        EXPECT_LE(box.height(), limit) << box.width() << " x " << box.height();
        ASSERT_EQ(buttons.size(), 3u);
        for (const QRect& b : buttons) EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(b)) << b.y();
        // Each account at most once; the first ones named, the rest counted.
        for (const std::string& account : accounts)
            EXPECT_LE(shown.count(QString::fromStdString(account)), 1) << account;
        EXPECT_TRUE(shown.contains(QString::fromStdString(numbertext::shownCount(147)))) << shown.toStdString();
        EXPECT_EQ(readAll(dataFile()), before);
    }
    DECLenFUNCT::sTaal = "NL";
    DECLenFUNCT::Taalkeuze();
}
