// The font configuration read ahead at start-up: waiting is safe before any start, from several
// threads at once and after the reading; a second start reads nothing more; Qt measures text after it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "ui/FontWarmUp.h"

TEST(FontWarmUp, WaitingIsSafeBeforeDuringAndAfterTheReading) {
    ui::waitForFontWarmUp();  // nothing started: returns at once
    ui::startFontWarmUp();
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) waiters.emplace_back([] { ui::waitForFontWarmUp(); });
    ui::waitForFontWarmUp();
    for (std::thread& t : waiters) t.join();
    ui::startFontWarmUp();  // once per program: no second reading to wait for
    ui::waitForFontWarmUp();
    // Qt finds the configuration in place and measures with it.
    uitest::app();
    EXPECT_GT(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Korvalis")), 0);
}
