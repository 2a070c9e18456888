// The MT940, CODA and OFX exports from the main window: the bank profile chosen in the settings
// menu, and for ABN AMRO the structured or plain answer, shape the MT940 file that the export button
// writes through the progress window; CODA writes one file per account, OFX one document.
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
#include "dialogs/WindowSTRUCUNST.h"
#include "importexport/ErrorWindows.h"
#include "importexport/StatusBANK.h"
#include "readers/camt/ReadCAMT053.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

using apptest::readAll;

// Drives the main window as a user would: pick a radio button, queue a file name, press export,
// then read back what landed on disk. Answers are queued before the click, because the export asks
// for them while the click is still being handled. The MT940 test reuses one target path, so each
// check depends on the latest export having replaced the previous content. The other test gives
// each format its own name in one folder.
class StatementExportTest : public apptest::MainWindowExportTest {};

TEST_F(StatementExportTest, MenuProfileAndStructuredAnswerShapeTheMt940Export) {
    auto w = start();
    // Declared before the guard that refers to it: locals are destroyed in reverse order, so the
    // guard goes first and never outlives the script.
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    w->RBexportMT940()->setChecked(true);
    const fs::path target = root_ / "out" / "bank.sta";
    fs::create_directories(target.parent_path());

    w->item("MICAMT053B03")->trigger();
    script.queueSaveFile(target);
    w->PBexport()->click();
    std::string text = readAll(target);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the text begins with this tag.
    EXPECT_EQ(text.rfind(":940:\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_FALSE(ErrorModule::bIsError);

    w->item("MICAMT053B05")->trigger();
    script.queueSaveFile(target);
    w->PBexport()->click();
    EXPECT_EQ(readAll(target).rfind("{1:F01SNSBNL2AXXXX", 0), 0u);

    // ABN AMRO: the structured answer gives the structured information text, the plain one the plain.
    w->item("MICAMT053B02")->trigger();
    // Builds a handler for one answer. It returns false for any modal window other than the ABN
    // AMRO question and leaves that window untouched; true means the choice was made and OK
    // pressed.
    const auto answer = [](bool structured) {
        return [structured](QWidget* modal) {
            auto* d = qobject_cast<WindowSTRUCUNST*>(modal);
            if (!d) return false;
            (structured ? d->RBstructured() : d->RBunstructured())->setChecked(true);
            d->PBok()->click();
            return true;
        };
    };
    testsupport::ModalScript modal;
    modal.add(answer(true));
    script.queueSaveFile(target);
    w->PBexport()->click();
    EXPECT_TRUE(modal.done());
    text = readAll(target);
    EXPECT_NE(text.find("N654NONREF"), std::string::npos);
    EXPECT_NE(text.find(":86:/TRTP/SEPA OVERBOEKING/IBAN/"), std::string::npos);
    // The bank profile is still the ABN AMRO one, so only the answer differs from the previous
    // export.
    modal.add(answer(false));
    script.queueSaveFile(target);
    w->PBexport()->click();
    EXPECT_TRUE(modal.done());
    text = readAll(target);
    EXPECT_NE(text.find("N526NONREF"), std::string::npos);
    // The structured export put /TRTP/ in this same file, so its absence also shows that the old
    // content is gone.
    EXPECT_EQ(text.find("/TRTP/"), std::string::npos);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "20");
}

TEST_F(StatementExportTest, CodaAndOfxFromTheExportButton) {
    auto w = start();
    ui::ScriptedDialogs script;
    ui::ScopedDialogs installed(script);
    const fs::path folder = root_ / "out";
    fs::create_directories(folder);

    w->RBexportCODA()->setChecked(true);
    script.queueSaveFile(folder / "bank.cod");
    w->PBexport()->click();
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_TRUE(fs::exists(folder / "NL91ABNA0417164300_bank.cod"));
    EXPECT_TRUE(fs::exists(folder / "BE68539007547034_bank.cod"));
    // The chosen name serves only as a suffix: bank.cod becomes NL91ABNA0417164300_bank.cod, and
    // no file with the bare name may appear.
    EXPECT_FALSE(fs::exists(folder / "bank.cod"));

    w->RBexportOFX()->setChecked(true);
    script.queueSaveFile(folder / "bank.ofx");
    w->PBexport()->click();
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_EQ(readAll(folder / "bank.ofx").rfind("OFXHEADER:100\r\n", 0), 0u);
}

}  // namespace
