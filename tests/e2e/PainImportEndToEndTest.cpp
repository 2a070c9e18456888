// A pain.001 file opened with the main window's open button, offscreen: the real import driver,
// progress window and worker land its rows in a fresh data database and the status line shows the
// data set.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "importexport/StatusBANK.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

TEST(PainImportEndToEnd, TheOpenButtonLandsAPain001FileAndTheStatusLineShowsIt) {
    const fs::path home = e2e::startInFreshHome("pain");
    StatusBANK::endWaitMs = 0;
    StatusBANK::timerPeriodMs = 10;

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(DECLenFUNCT::fappDATA.empty());
    const fs::path dataDb = DECLenFUNCT::fappDATA / "data.sqlite";
    {
        // An older data set that the import replaces.
        CAMTMT940::CreateDatabase(dataDb);
        Db db(dataDb.string());
        db.exec("INSERT INTO Transactions (StmtIBAN, FileName) VALUES ('NL00OLD', 'old.sta')");
    }

    // Should anything but the progress window turn up (an error report), close it so the test ends.
    QTimer guard;
    bool unexpected = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && !qobject_cast<StatusBANK*>(w)) {
            unexpected = true;
            w->close();
        }
    });
    guard.start(20);

    ErrorModule::ResetERROR();
    dialogs.queueOpenFiles({fs::path(KV_FIXTURES) / "pain" / "pain001_two_blocks.xml"});
    main->PBopen()->click();
    testsupport::pump(50);
    EXPECT_FALSE(unexpected);
    EXPECT_FALSE(ErrorModule::bIsError.load());

    Db db(dataDb.string(), "", OpenMode::ReadOnly);
    Statement rows = db.prepare("SELECT COUNT(*), SUM(Amt), MIN(CdtDbtInd), MAX(FileName) FROM Transactions");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.getInt64(0), 5);
    EXPECT_DOUBLE_EQ(rows.getDouble(1), 1863.25);
    EXPECT_EQ(rows.getText(2), "DBIT");
    EXPECT_EQ(rows.getText(3), "pain001_two_blocks.xml");
    Statement fact = db.prepare("SELECT info FROM Generiek WHERE veld = 'FILE000'");
    ASSERT_TRUE(fact.step());
    EXPECT_EQ(fact.getText(0), "pain001_two_blocks.xml|PAIN001|5");

    const QString status = main->LBcurrentFile()->text();
    EXPECT_TRUE(status.contains(QStringLiteral("IBAN: PAIN001 (5)"))) << status.toStdString();

    StatusBANK::endWaitMs = 1000;
    StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;
    // The next test of this program starts its own main window on its own home.
    main->joinUpdateCheck();
    delete main;
    fs::remove_all(home);
}
