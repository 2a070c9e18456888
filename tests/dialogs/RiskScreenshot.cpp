// Pictures of the risk settings window and of its progress window on a real display (run by
// scripts/screenshot-risk under Xvfb). Skipped unless KV_SCREENSHOT_DIR names the folder.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QThread>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "TempDir.h"
#include "store/DataDb.h"

#include "core/Globals.h"
#include "dialogs/RiskTaskWindow.h"
#include "dialogs/WindowRiskScore.h"
#include "results/ModalHelper.h"
#include "results/ResultServices.h"

namespace {

void settle(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

}  // namespace

TEST(RiskScreenshot, SettingsWindow) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    testsupport::app();
    results::resetServices();
    std::map<std::string, std::string> settings;
    results::services().getSetting = [&](const std::string& tag) { return settings[tag]; };
    results::services().setSetting = [&](const std::string& tag, const std::string& v) { settings[tag] = v; };

    WindowRiskScore* w = WindowRiskScore::instance();
    w->show();
    settle(400);
    EXPECT_TRUE(w->grab().save(dir + "/risk-settings-first-opening.png", "PNG"));
    w->close();
    settle(100);

    // A stored setting with some tests off, the booking date and a cleared weight.
    settings["riskSetting"] = "z2|false|Batch|false|date|BOOK|fct_round||fct_weekend|2|amntsize|250000";
    w = WindowRiskScore::instance();
    w->show();
    w->TFzoekterm()->setFocus();
    settle(400);
    EXPECT_TRUE(w->grab().save(dir + "/risk-settings-stored.png", "PNG"));
    w->close();
    results::resetServices();
}

TEST(RiskScreenshot, ProgressWindow) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    testsupport::app();
    kvtest::TempDir data("kv-risk-shot");
    ASSERT_EQ(CAMTMT940::CreateDatabase(data.path() / "data.sqlite"), "");
    DECLenFUNCT::fappDATA = data.path();
    // The run waits in its search-term loading until the picture is taken.
    std::atomic<bool> taken{false};
    risk::setTermLoader([&taken] {
        while (!taken.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return risk::TermLoad{};
    });
    testsupport::ModalScript script;
    script.add([&](QWidget* m) {
        auto* p = qobject_cast<RiskTaskWindow*>(m);
        if (!p) return false;
        CAMTMT940::iBANKtotal.store(3000);
        CAMTMT940::iBANKcurrent.store(1240);
        p->TimerTick();
        settle(300);
        EXPECT_TRUE(p->grab().save(dir + "/risk-progress.png", "PNG"));
        taken.store(true);
        return true;
    });
    RiskTaskWindow::run(nullptr);
    risk::setTermLoader({});
}
