// The statement-number dialog through its settings-menu item and the remittance-kind dialog
// through the main window's export button, offscreen, with the real handlers and export driver.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "dialogs/WindowSTRUCUNST.h"
#include "dialogs/WindowsAfschriftnrINST.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// A main window on a home of its own; removed with the test.
class MainWindowOnOwnHome {
public:
    explicit MainWindowOnOwnHome(const char* name) {
        home_ = e2e::startInFreshHome(name);
        main = Hoofdscherm::instance();
    }
    ~MainWindowOnOwnHome() {
        main->joinUpdateCheck();
        delete main;
        testsupport::pump();
        DECLenFUNCT::closeSettingsConnection();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    Hoofdscherm* main = nullptr;

private:
    fs::path home_;
};

}  // namespace

TEST(ParameterDialogsEndToEnd, TheStatementNumberItemOpensTheDialogAndStoresTheSettings) {
    MainWindowOnOwnHome home("afschriftnr");
    Hoofdscherm* main = home.main;
    ASSERT_NE(main->MIafschriftNRinstel(), nullptr);

    testsupport::ModalScript script;
    QPoint placedAt;
    QString shown;
    script.add([&](QWidget* modal) {
        auto* d = qobject_cast<WindowsAfschriftnrINST*>(modal);
        if (!d) return false;
        placedAt = d->geometry().topLeft() - main->centralWidget()->mapToGlobal(QPoint(0, 0));
        shown = d->TFgetal()->text();
        d->TFgetal()->setText("42");
        d->RBautonummering()->setChecked(true);
        d->ButOK()->click();
        return true;
    });
    main->MIafschriftNRinstel()->trigger();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(shown, "0");
    EXPECT_EQ(placedAt, QPoint(140, 175));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "42");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNRTYPE"), "A");

    // The dispatch reports the item as handled; the close box leaves the settings alone.
    script.add([&](QWidget* modal) {
        auto* d = qobject_cast<WindowsAfschriftnrINST*>(modal);
        if (!d) return false;
        shown = d->TFgetal()->text() + (d->RBautonummering()->isChecked() ? "/A" : "/?");
        d->TFgetal()->setText("1");
        d->close();
        return true;
    });
    EXPECT_TRUE(main->dispatchMenuItem(QStringLiteral("MIafschriftNRinstel")));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(shown, "42/A");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "42");
}

TEST(ParameterDialogsEndToEnd, TheExportButtonAsksStructuredOrUnstructuredForMt940WithAbnAmro) {
    MainWindowOnOwnHome home("strucunst");
    Hoofdscherm* main = home.main;
    // An export needs data: one transaction.
    ASSERT_EQ(CAMTMT940::CreateDatabase(DECLenFUNCT::fappDATA / "data.sqlite"), "");
    Db((DECLenFUNCT::fappDATA / "data.sqlite").string())
        .exec("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, Amt, CdtDbtInd) VALUES "
              "('NL91ABNA0417164300', '1', '2024-01-02', 5, 'CRDT')");
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    main->RBexportMT940()->setChecked(true);
    DECLenFUNCT::iBankSELECTED = 2;
    const std::string storedProfile = DECLenFUNCT::sGetALGEMEEN("CAMT053EXPORT");

    // Answers the remittance dialog; counts how often it came and what it started on.
    int asked = 0;
    bool startedStructured = true;
    QPoint placedAt;
    testsupport::ModalScript script;
    auto answer = [&](bool structured) {
        script.add([&, structured](QWidget* modal) {
            auto* d = qobject_cast<WindowSTRUCUNST*>(modal);
            if (!d) return false;
            ++asked;
            placedAt = d->geometry().topLeft() - main->centralWidget()->mapToGlobal(QPoint(0, 0));
            startedStructured = startedStructured && d->RBstructured()->isChecked();
            if (!structured) d->RBunstructured()->setChecked(true);
            d->PBok()->click();
            return true;
        });
    };

    answer(true);
    dialogs.queueSaveFile({});  // the driver goes on to the save dialog, which is cancelled
    main->PBexport()->click();
    EXPECT_EQ(asked, 1);
    if (main->centralWidget()->mapToGlobal(QPoint(0, 0)).x() >= 0) {
        EXPECT_EQ(placedAt, QPoint(197, 189));
    }
    EXPECT_TRUE(dialogs.questions().empty()) << "no Yes/No box any more";
    ASSERT_EQ(dialogs.calls().size(), 1u) << "the save dialog follows the answer";
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 6);
    EXPECT_EQ(DECLenFUNCT::sSHARE, "S");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("CAMT053EXPORT"), storedProfile) << "the profile is kept in memory only";

    // Profile 6 asks again, starting on Structured; "Unstructured" gives profile 2.
    answer(false);
    dialogs.queueSaveFile({});
    main->PBexport()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(startedStructured);
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 2);

    // Other profiles and other formats are not asked.
    DECLenFUNCT::iBankSELECTED = 3;
    dialogs.queueSaveFile({});
    main->PBexport()->click();
    DECLenFUNCT::iBankSELECTED = 2;
    main->RBexportCAMT()->setChecked(true);
    dialogs.queueSaveFile({});
    main->PBexport()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialogs.calls().size(), 4u);
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 2);
}
