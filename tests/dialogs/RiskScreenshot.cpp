// Pictures of the risk settings window on a real display (run by scripts/screenshot-risk under
// Xvfb). Skipped unless KV_SCREENSHOT_DIR names the folder; KV_SCREENSHOT_LANGUAGE (EN, DE, FR)
// shows the window in that language, with the code in the file names.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QThread>
#include <map>

#include "core/Globals.h"
#include "core/Language.h"
#include "dialogs/ResultServices.h"
#include "dialogs/WindowRiskScore.h"
#include "results/ModalHelper.h"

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
    QString suffix;
    if (const QString language = qEnvironmentVariable("KV_SCREENSHOT_LANGUAGE"); !language.isEmpty()) {
        DECLenFUNCT::sTaal = language.toStdString();
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        suffix = QStringLiteral("-") + language;
    }
    std::map<std::string, std::string> settings;
    results::services().getSetting = [&](const std::string& tag) { return settings[tag]; };
    results::services().setSetting = [&](const std::string& tag, const std::string& v) { settings[tag] = v; };

    WindowRiskScore* w = WindowRiskScore::instance();
    w->show();
    settle(400);
    EXPECT_TRUE(w->grab().save(dir + "/risk-settings-first-opening" + suffix + ".png", "PNG"));
    w->close();
    settle(100);

    // A stored setting with some tests off, the booking date and a cleared weight.
    settings["riskSetting"] = "z2|false|Batch|false|date|BOOK|fct_round||fct_weekend|2|amntsize|250000";
    w = WindowRiskScore::instance();
    w->show();
    w->TFzoekterm()->setFocus();
    settle(400);
    EXPECT_TRUE(w->grab().save(dir + "/risk-settings-stored" + suffix + ".png", "PNG"));
    w->close();
    results::resetServices();
    DECLenFUNCT::resetToInitial();
}
