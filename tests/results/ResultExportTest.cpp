// The result window's export button end to end: the save dialog (scripted), the remembered folder,
// the hand-over slots and task 2 in the task window writing the shown table; a cancelled dialog; an
// unwritable folder, which ends with a message and a closed task window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <map>
#include <set>

#include "TempDir.h"
#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ModalHelper.h"
#include "tasks/WindowSTATUSgeneral.h"
#include "ui/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Drives the export button of a real result window while the surroundings are replaced: settings
// live in a map, the save dialog answers from a queue, and files go to a temporary folder. A test
// opens a window on a table, queues the dialog's answer and clicks. The click returns after the
// export has ended, so results are checked right after it. Anything that must happen while the
// task window is up has to be handed to a ModalScript before the click.
class ResultExport : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        // Both resets come before the assignments below, which they would otherwise undo.
        DECLenFUNCT::resetToInitial();
        results::resetServices();
        results::services().getSetting = [this](const std::string& tag) {
            return settings.count(tag) ? settings[tag] : std::string();
        };
        results::services().setSetting = [this](const std::string& tag, const std::string& v) { settings[tag] = v; };
        results::services().darkMode = [] { return false; };
        // A shorter period lets the task window notice progress and the end sooner. The value is
        // static and outlives the test, so TearDown puts 500 back.
        WindowSTATUSgeneral::timerPeriodMs = 20;
        DECLenFUNCT::sTeksten[170] = "Opslaan als Excel";
        DECLenFUNCT::sTeksten[261] = "Exporteren naar spreadsheet";
    }
    void TearDown() override {
        WindowSTATUSgeneral::timerPeriodMs = 500;
        // The service functions above hold a pointer to this fixture, so they are dropped before
        // it is destroyed.
        results::resetServices();
        DECLenFUNCT::resetToInitial();
        testsupport::pump();
    }
    ADFWindowDetails* open(std::shared_ptr<Dataset> t) {
        // The table goes into the shared slot before it is moved into the window; after the move t
        // is empty. The returned window deletes itself on close, so it must not be used after
        // that.
        DECLenFUNCT::Dshare = t;
        DECLenFUNCT::sWindowName = "Resultaat";
        auto* w = new ADFWindowDetails(std::move(t), "Resultaat");
        w->show();
        testsupport::pump();
        return w;
    }
    // Cells are appended row by row, one per heading: table(2) holds n0, 1.5, n1, 1.5.
    static std::shared_ptr<Dataset> table(int rows) {
        auto d = std::make_shared<Dataset>();
        d->AddHead("Naam", 1);
        d->AddHead("Bedrag", 2);
        for (int i = 0; i < rows; ++i) {
            d->appendCell("n" + std::to_string(i));
            d->appendCell("1.5");
        }
        d->updateRowcount();
        return d;
    }

    kvtest::TempDir dir;
    // The order of these two matters: installed refers to dialogs, so it must be built after it
    // and destroyed before it.
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    std::map<std::string, std::string> settings;
};

TEST_F(ResultExport, ButtonWritesTheShownTableThroughTheTaskWindow) {
    auto shown = table(5);
    ADFWindowDetails* w = open(shown);
    ASSERT_TRUE(w->PBopslaanODS()->isVisible());
    EXPECT_EQ(w->PBopslaanODS()->text(), "Opslaan als Excel");

    // First export: the dialog opens in the documents folder with the proposed name.
    const fs::path target = dir / "uit" / "Export.xlsx";
    fs::create_directories(target.parent_path());
    dialogs.queueSaveFile(target);
    std::atomic<bool> sawTaskWindow{false};
    QString label;
    testsupport::ModalScript script;
    script.add([&](QWidget* m) {
        auto* task = qobject_cast<WindowSTATUSgeneral*>(m);
        // Answering false keeps the step in the queue, and it is tried again at the next timer
        // tick until the task window is in front.
        if (!task) return false;
        sawTaskWindow = true;
        label = task->LBtaskDESC()->text();
        return true;
    });
    QTest::mouseClick(w->PBopslaanODS(), Qt::LeftButton);
    EXPECT_TRUE(sawTaskWindow.load());
    EXPECT_EQ(label, "Exporteren naar spreadsheet");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Opslaan als XLSX/Excel");
    // Just the file name is compared, because no folder is remembered yet and the documents folder
    // depends on the machine.
    EXPECT_EQ(dialogs.calls()[0].start.filename(), "ExportDetails.xlsx");
    EXPECT_EQ(dialogs.calls()[0].filter, "XLSX/Excel (*.xlsx)");
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_GT(fs::file_size(target), 0u);
    EXPECT_EQ(settings["SaveFolder"], target.parent_path().string());
    EXPECT_EQ(DECLenFUNCT::Dshare, shown);  // the same table, not a copy
    EXPECT_EQ(DECLenFUNCT::Fshare, target);
    EXPECT_EQ(DECLenFUNCT::iTaskprogressBar.load(), 2);
    EXPECT_EQ(WindowSTATUSgeneral::openInstance(), nullptr);

    // The next export starts in the remembered folder; cancelling it changes nothing.
    DECLenFUNCT::iTaskprogressBar.store(7);
    DECLenFUNCT::Fshare = "/elders";
    settings["SaveFolder"] = (dir / "uit").string();
    // An empty path is the scripted form of a cancelled dialog.
    dialogs.queueSaveFile({});
    w->PBopslaanODS()->click();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].start, dir / "uit" / "ExportDetails.xlsx");
    EXPECT_EQ(settings["SaveFolder"], (dir / "uit").string());
    EXPECT_EQ(DECLenFUNCT::iTaskprogressBar.load(), 7);
    EXPECT_EQ(DECLenFUNCT::Fshare, fs::path("/elders"));
    EXPECT_TRUE(dialogs.messages().empty());
    w->close();
}

TEST_F(ResultExport, UnwritableFolderEndsWithAMessage) {
    // A file stands where the folder should be.
    const fs::path blocker = dir / "geen-map";
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    ADFWindowDetails* w = open(table(3));
    dialogs.queueSaveFile(blocker / "Export.xlsx");
    w->PBopslaanODS()->click();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].contains(QString::fromStdString((blocker / "Export.xlsx").string())))
        << dialogs.messages()[0].toStdString();
    EXPECT_EQ(WindowSTATUSgeneral::openInstance(), nullptr);
    EXPECT_EQ(settings["SaveFolder"], blocker.string());  // remembered before the export ran
    // The file in the way is still there and still empty, so the failed export neither replaced it
    // nor wrote to it.
    EXPECT_EQ(fs::file_size(blocker), 0u);
    // An empty table is exported all the same.
    auto empty = std::make_shared<Dataset>();
    empty->AddHead("Naam", 1);
    ADFWindowDetails* w2 = open(empty);
    dialogs.queueSaveFile(dir / "leeg.xlsx");
    w2->PBopslaanODS()->click();
    EXPECT_TRUE(fs::exists(dir / "leeg.xlsx"));
    // Still the one message from the first export: the second added none.
    EXPECT_EQ(dialogs.messages().size(), 1u);
    w2->close();
    w->close();
}

TEST_F(ResultExport, CancelInTheTaskWindowKeepsOnlyCompleteParts) {
    // With 500 rows to a part, 200000 rows would make 400 parts.
    DECLenFUNCT::ISplitSET = 500;
    ADFWindowDetails* w = open(table(200000));
    const fs::path target = dir / "groot.xlsx";
    dialogs.queueSaveFile(target);
    testsupport::ModalScript script;
    script.add([](QWidget* m) {
        auto* task = qobject_cast<WindowSTATUSgeneral*>(m);
        // Waiting for a count of 1200 puts the cancel past two full parts of 500 and inside the
        // third.
        if (!task || task->status().count.load() < 1200) return false;
        task->PushButton1()->click();
        return true;
    });
    w->PBopslaanODS()->click();
    // Shows that the cancel was really clicked; an export that ended earlier would leave the step
    // in the queue.
    EXPECT_TRUE(script.done());
    EXPECT_EQ(WindowSTATUSgeneral::openInstance(), nullptr);
    EXPECT_TRUE(dialogs.messages().empty());  // a cancel is no failure
    EXPECT_FALSE(fs::exists(target));
    // A directory is listed in no fixed order, so the set sorts the names. With three digits the
    // order of the text is also the order of the numbers.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    int parts = 0;
    for (const std::string& name : names) {
        // The names must run on from groot_001.XLSX without a gap: parts 8 gives 009, 9 gives 010
        // and 99 gives 100. Any other file in the folder, such as a half-written part under
        // another name, fails the comparison too.
        EXPECT_EQ(name, "groot_" +
                            std::string(parts < 9    ? "00"
                                        : parts < 99 ? "0"
                                                     : "") +
                            std::to_string(parts + 1) + ".XLSX");
        ++parts;
    }
    EXPECT_GE(parts, 2);
    EXPECT_LT(parts, 400);
    w->close();
}

}  // namespace
