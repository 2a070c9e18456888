// A picture of the task window during a search-term scan, on a real (virtual) display (run by
// scripts/screenshot-tasks under Xvfb). Skipped unless KV_SCREENSHOT_DIR names the folder.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <thread>

#include "core/Globals.h"
#include "results/ModalHelper.h"
#include "tasks/TaskRunner.h"
#include "tasks/WindowSTATUSgeneral.h"

// Runs task 90 with a routine that only counts, waits until the window shows a scan well under
// way, saves the picture and cancels, so the 4812 steps need not finish.
TEST(Screenshot, TaskWindowDuringAScan) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    testsupport::app();
    DECLenFUNCT::resetToInitial();
    // The Dutch texts of the window.
    DECLenFUNCT::sTeksten.assign(DECLenFUNCT::kTextCount, std::string());
    DECLenFUNCT::sTeksten[30] = "Voortgang";
    DECLenFUNCT::sTeksten[207] = "Annuleren";
    WindowSTATUSgeneral::timerPeriodMs = 500;
    ScopedTaskRoutine scan(90, [](TaskContext& t) {
        t.status.total = 4812;
        const char* terms[] = {"kasgeld", "contant", "crypto", "voorschot"};
        for (std::int64_t i = 0; i < 4812; ++i) {
            if (t.stopRequested()) return TaskResult::cancelled();
            // The term changes after 600 steps: at count 1500, i is 1499 and 1499 / 600 = 2, so
            // the step is "crypto".
            t.status.setStep(terms[(i / 600) % 4]);
            t.status.count = i + 1;
            std::this_thread::sleep_for(std::chrono::microseconds(800));
        }
        return TaskResult::finished();
    });
    testsupport::ModalScript script;
    bool saved = false;
    script.add([&](QWidget* w) {
        auto* win = qobject_cast<WindowSTATUSgeneral*>(w);
        // Count and label are checked apart, because the count can pass 1500 before the label has
        // figures around its slash.
        if (!win || win->status().count.load() < 1500 || !win->LBstatus()->text().contains('/') ||
            win->LBstatus()->text() == " /")
            return false;
        win->move(40, 40);
        // Lets the move and the repaint reach the display first: the picture is grabbed from the
        // screen, window frame included, not rendered from the widget.
        testsupport::pump(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect frame = win->frameGeometry().adjusted(-4, -4, 4, 4);
        QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        saved = shot.save(dir + QStringLiteral("/task-window-scan.png"));
        // Stops the routine through stopRequested, so that runTask returns and saved can be
        // checked.
        win->PushButton1()->click();
        return true;
    });
    runTask(90);
    EXPECT_TRUE(saved);
}
