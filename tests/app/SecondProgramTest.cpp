// Two programs on one data folder: the main window takes up a data set that another process put in
// place (status line, main filter and its label, as after a restore), and leaves alone what it
// changes in place itself.

#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

#include "AppTestSupport.h"
#include "app/DataSetWatch.h"
#include "app/Hoofdscherm.h"
#include "convert/CAMTMT940class.h"
#include "convert/Commandline.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "store/DataDb.h"
#include "ui/ScriptedDialogs.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

namespace {

class SecondProgramTest : public apptest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app::DataSetWatch::periodMs = 100;
        dataFile = dataFolder_ / "data.sqlite";
    }
    void TearDown() override {
        window.reset();
        app::DataSetWatch::periodMs = 1000;
        DECLenFUNCT::sMainFilter.clear();
        ShellTest::TearDown();
    }
    // The data set of the first program: one account, two entries.
    void startOnOwnDataSet() {
        storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}});
        ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
        CAMTMT940::SetBANKalgemeen("IBAN", "NL81ASNB0708096810", dataFile);
        CAMTMT940::SetBANKalgemeen("transactions", "2", dataFile);
        {
            Db db(dataFile.string());
            db.exec(
                "INSERT INTO Transactions (StmtIBAN, BookgDt, Amt, CdtDbtInd) VALUES ('NL81ASNB0708096810', "
                "'2024-05-01', 1, 'DBIT'), ('NL81ASNB0708096810', '2024-05-02', 2, 'CRDT')");
            db.exec("INSERT INTO Balansen (StmtIBAN) VALUES ('NL81ASNB0708096810')");
        }
        window = std::make_unique<Hoofdscherm>();
        window->Event_Open();
        window->show();
    }
    // Another process imports `statement` and puts its data set in place in the same data folder
    // with one rename, as a window program's import does; answers its exit status.
    int importInAnotherProcess(const fs::path& statement) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::ostringstream quiet;
            CAMTMT940class plain;
            // The command line never writes into the program's own folder: the set is made beside it.
            const fs::path made = dataFolder_.parent_path() / "made.sqlite";
            const int status = CommandlineExecute({statement.string(), "-e", "DBASE", "-o", made.string()}, quiet, plain);
            ::_exit(status != 0 ? status : ::rename(made.c_str(), dataFile.c_str()) == 0 ? 0 : 9);
        }
        int status = -1;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // Lets the event loop run until `done` holds, at most three seconds.
    static bool waitFor(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QTest::qWait(20);
        }
        return true;
    }
    QString statusLine() const { return window->LBcurrentFile()->text(); }

    // What the window tells its user (the boxes that do not wait included).
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed{script};
    fs::path dataFile;
    std::unique_ptr<Hoofdscherm> window;
};

}  // namespace

TEST_F(SecondProgramTest, ADataSetAnotherProgramPutsInPlaceIsTakenUpAsAfterARestore) {
    startOnOwnDataSet();
    ASSERT_EQ(window->LBcurrentFile()->text().toStdString(), "Geopend: IBAN: NL81ASNB0708096810 (2)");
    // A main filter on the account of this data set.
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('NL81ASNB0708096810')|";
    window->LBfilteractief()->setText(QStringLiteral("NL81ASNB0708096810"));

    ASSERT_EQ(importInAnotherProcess(fs::path(KV_FIXTURES) / "given" / "rekening_abn.sta"), 0);
    ASSERT_TRUE(waitFor([&] { return statusLine().contains(QStringLiteral("NL91ABNA0417164300")); }))
        << statusLine().toStdString();
    EXPECT_FALSE(statusLine().contains(QStringLiteral("NL81ASNB0708096810")));
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN, (std::vector<std::string>{"1|NL91ABNA0417164300"}));
    // The filter named an account the new set lacks: reset, its label emptied.
    EXPECT_EQ(DECLenFUNCT::sMainFilter, "");
    EXPECT_TRUE(window->LBfilteractief()->text().isEmpty());

    // The user of this window is told that another program replaced the set it worked on.
    ASSERT_TRUE(waitFor([&] { return !script.messages().empty(); }));
    EXPECT_TRUE(script.messages().front().startsWith(QStringLiteral("Een ander Korvalis-venster")))
        << script.messages().front().toStdString();
    EXPECT_TRUE(script.messages().front().contains(QStringLiteral("vervangen"))) << script.messages().front().toStdString();

    // The other program removes the data set: the window says that none is open, and tells so.
    fs::remove(dataFile);
    EXPECT_TRUE(waitFor([&] { return statusLine() == qtekst(TextId::NoBankFileOpened); })) << statusLine().toStdString();
    ASSERT_TRUE(waitFor([&] { return script.messages().size() == 2; }));
    EXPECT_TRUE(script.messages().back().contains(QStringLiteral("verwijderd"))) << script.messages().back().toStdString();
}

TEST_F(SecondProgramTest, WhatThisProgramChangesInPlaceIsNoReplacement) {
    startOnOwnDataSet();
    // A derived table written into the open data set (as the risk calculation writes its own) stays:
    // only a data set put in place by another program is refreshed as after a restore.
    {
        Db db(dataFile.string());
        db.exec("CREATE TABLE RisicoclassificatieKV (trRowID INTEGER, Amt REAL, RiskScore INTEGER)");
    }
    QTest::qWait(500);
    EXPECT_TRUE(script.messages().empty());  // nothing to tell
    Db db(dataFile.string(), "", OpenMode::ReadOnly);
    EXPECT_TRUE(db.tableExists("RisicoclassificatieKV"));
    EXPECT_EQ(window->LBcurrentFile()->text().toStdString(), "Geopend: IBAN: NL81ASNB0708096810 (2)");
}
