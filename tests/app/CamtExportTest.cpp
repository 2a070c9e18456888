// The CAMT.053 export from the main window: the profile chosen in the settings menu shapes the file
// that the export button writes through the progress window; a target that cannot be written is
// told in one sentence with the window closed.
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "ExportTestSupport.h"
#include "app/Hoofdscherm.h"
#include "convert/Commandline.h"
#include "core/ErrorModule.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "importexport/ErrorWindows.h"
#include "importexport/StatusBANK.h"
#include "readers/camt/ReadCAMT053.h"
#include "store/DataDb.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

using apptest::readAll;

class CamtExportTest : public apptest::MainWindowExportTest {};

TEST_F(CamtExportTest, TheProfileChosenInTheMenuShapesTheExport) {
    auto w = start();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    // The real menu item, through its action.
    w->item("MICAMT053B03")->trigger();
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 3);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("CAMT053EXPORT"), "3");
    w->RBexportCAMT()->setChecked(true);

    const fs::path target = root_ / "out" / "rabobank.xml";
    fs::create_directories(target.parent_path());
    script.queueSaveFile(target);
    w->PBexport()->click();
    ASSERT_TRUE(fs::exists(target));
    const std::string text = readAll(target);
    EXPECT_NE(text.find("<MsgId>CAMT053PRO000000000001</MsgId>"), std::string::npos);
    EXPECT_NE(text.find("<Issr>RABOBANK</Issr>"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "10");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("SaveFolder"), target.parent_path().string());

    // Another choice, the next export follows it at once.
    w->item("MICAMT053B05")->trigger();
    script.queueSaveFile(target);
    w->PBexport()->click();
    EXPECT_NE(readAll(target).find("<Issr>REGIOBANK</Issr>"), std::string::npos);
}

TEST_F(CamtExportTest, AfterTheMenuChoiceTheCommandLineWritesThatProfile) {
    {
        auto w = start();
        w->item("MICAMT053B03")->trigger();
    }
    // A conversion runs in a process of its own: no start-up has chosen a profile there.
    DECLenFUNCT::iBankSELECTED = 99;
    const fs::path in = root_ / "in.sta";
    fs::copy_file(fs::path(KV_FIXTURES) / "driver" / "mt940_two_entries.sta", in);
    const fs::path out = root_ / "converted.xml";
    std::ostringstream err;
    EXPECT_EQ(CommandlineExecute(in.string() + " -e CAMT53 -o " + out.string(), err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string text = readAll(out);
    EXPECT_NE(text.find("<MsgId>CAMT053PRO000000000001</MsgId>"), std::string::npos);
    EXPECT_NE(text.find("<Issr>RABOBANK</Issr>"), std::string::npos);
}

// A target that cannot be written: the one sentence that names the file, says why in words and
// what was kept is shown on its own in a message, with the progress window closed; the block with
// the codes and the row counter stays in the error report's rows, and the report itself is not
// shown. Before, the sentence was only a row inside the shown error report.
TEST_F(CamtExportTest, AnUnwritableTargetIsToldInOneSentence) {
    auto w = start();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    w->RBexportCAMT()->setChecked(true);
    const fs::path target = root_ / "no such folder" / "out.xml";
    script.queueSaveFile(target);

    bool reportShown = false;
    auto* timer = new QTimer(&apptest::app());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&reportShown] {
        WindowSHOWerror* report = WindowSHOWerror::openInstance();
        if (!report || !report->isVisible()) return;
        reportShown = true;
        report->PBok()->click();
    });
    timer->start();
    w->PBexport()->click();
    timer->stop();
    timer->deleteLater();

    EXPECT_FALSE(reportShown);
    EXPECT_EQ(StatusBANK::openInstance(), nullptr);
    EXPECT_FALSE(fs::exists(target));
    const std::string sentence = "Het bestand " + target.string() +
                                 " kon niet worden geschreven: het bestand of de map bestaat niet (No such file or "
                                 "directory). Er is niets geschreven; een bestand dat er al stond, is ongewijzigd.";
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages().front().toStdString(), sentence);
    EXPECT_EQ(script.calls().back().icon, ui::MessageIcon::Warning);

    const std::vector<std::string> shown = ErrorModule::sErrorData.get();
    ASSERT_GE(shown.size(), 8u);
    const std::vector<std::string> block(shown.end() - 8, shown.end());
    EXPECT_EQ(block[0], "WRITE, BANKTYPE : 10");
    EXPECT_NE(block[2].find("No such file or directory"), std::string::npos) << block[2];
    EXPECT_EQ(block[5], sentence);
    EXPECT_EQ(block[7], std::string(78, '-'));
}

}  // namespace
