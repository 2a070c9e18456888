// Pictures of the import progress window as the screen shows it while a large MT940 file is read
// (about half-way), in the four interface languages; the import is then cancelled and the main
// window's message about it is taken too. Then the window as it holds "Finished" (its button now
// Close), and the window after a Cancel that came when the import was stored already. The pictures
// of the display are taken from the display (what the window has painted there), not drawn again.
// Run under Xvfb by scripts/screenshot-runs; skipped unless KV_SCREENSHOT_DIR names the folder.
// Files: run-import-large-<LANGUAGE>.png, run-import-cancelled-<LANGUAGE>.png,
// run-import-finished-<LANGUAGE>.png, run-import-late-cancel-<LANGUAGE>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

#include "EndToEndSupport.h"
#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "importexport/LargeStatementFiles.h"
#include "importexport/StatusBANK.h"

namespace fs = std::filesystem;

namespace {

void grab(QWidget* w, const QString& dir, const char* name, const std::string& language) {
    const QPixmap picture = w->screen()->grabWindow(w->winId());
    const QString file = dir + "/run-import-" + name + "-" + QString::fromStdString(language) + ".png";
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
}

}  // namespace

TEST(RunWindowScreenshots, ALargeImportHalfWayInFourLanguages) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    const fs::path home = e2e::startInFreshHome("importshots");
    const long entries = 300000;
    const fs::path file = home / "statements" / "rekening-2024.sta";
    largefiles::write(largefiles::Kind::Mt940, file, entries);
    const fs::path small = home / "statements" / "rekening-jan.sta";
    largefiles::write(largefiles::Kind::Mt940, small, 20000);
    Hoofdscherm* main = Hoofdscherm::instance();
    ASSERT_NE(main, nullptr);
    main->show();
    testsupport::pump(200);

    for (const std::string language : {"NL", "EN", "DE", "FR"}) {
        for (int i = 0; i < 4 && DECLenFUNCT::sTaal != language; ++i) main->BBtaal()->click();
        ASSERT_EQ(DECLenFUNCT::sTaal, language);

        // Half-way, then Cancel; the main window's message after it.
        bool saved = false, told = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (saved) {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible() || told) return;
                told = true;
                testsupport::pump(200);
                grab(box, dir, "cancelled", language);
                box->accept();
                return;
            }
            StatusBANK* w = StatusBANK::openInstance();
            if (!w || !w->isVisible()) return;
            // The window has shown about half of this file at least once since it opened.
            if (w->PB()->value() < 40 || CAMTMT940::sBANKstatus.get() != "TRAN") return;
            saved = true;
            grab(w, dir, "large", language);
            w->PBannuleren()->click();
        });
        poll.start();
        main->openGivenFiles({file});
        testsupport::pump(100);
        poll.stop();
        EXPECT_TRUE(saved) << language;
        EXPECT_TRUE(told) << language;

        // "Finished", held for a second: the button closes.
        bool finished = false;
        QTimer finishPoll;
        finishPoll.setInterval(10);
        QObject::connect(&finishPoll, &QTimer::timeout, [&] {
            StatusBANK* w = StatusBANK::openInstance();
            if (finished || !w || !w->isVisible() || !w->runStatus().ended) return;
            finished = true;
            testsupport::pump(150);
            grab(w, dir, "finished", language);
        });
        finishPoll.start();
        main->openGivenFiles({small});
        finishPoll.stop();
        EXPECT_TRUE(finished) << language;

        // A Cancel that reaches the worker after it has decided to keep the import.
        {
            CAMTMT940::fBankFiles = {small};
            CAMTMT940::sBANKactie.set("READ");
            CAMTMT940::iBANKfileCurrent = 1;
            CAMTMT940::iBANKfileCount = 1;
            std::atomic<bool> atPoint{false}, go{false};
            importexport::WorkerHooks hooks;
            hooks.beforePointOfNoReturn = [&] {
                atPoint = true;
                while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            bool late = false;
            QTimer latePoll;
            latePoll.setInterval(5);
            QObject::connect(&latePoll, &QTimer::timeout, [&] {
                StatusBANK* w = StatusBANK::openInstance();
                if (!w) return;
                if (!late && atPoint) {
                    late = true;
                    go = true;
                    while (!w->runStatus().pastPointOfNoReturn())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    w->PBannuleren()->click();
                    return;
                }
                if (!late || !w->runStatus().ended) return;
                latePoll.stop();
                testsupport::pump(300);
                grab(w, dir, "late-cancel", language);
                w->PBannuleren()->click();  // Close
            });
            latePoll.start();
            StatusBANK::ShowModal(main, {}, hooks);
            latePoll.stop();
            EXPECT_TRUE(late) << language;
        }
    }
    e2e::endMainWindow();
}
