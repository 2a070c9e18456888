// Pictures of the currency-conversion dialog over the main window on a real (virtual) X display,
// in the four languages (scripts/screenshot-currency). Skipped unless KV_SCREENSHOT_DIR names the
// folder for the pictures.

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <memory>

#include "AppTestSupport.h"
#include "app/Hoofdscherm.h"
#include "currency/CurrencyTestSupport.h"
#include "dialogs/WindowCURconversion.h"

class CurrencyScreenshot : public apptest::ShellTest {};

// Takes two pictures per language, one with daily rates and one with a fixed rate, each time from
// a fresh start.
TEST_F(CurrencyScreenshot, ConversionDialogInEveryLanguage) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        // SetUp runs once for all four languages, so its reset is repeated here. The connection is
        // closed before the folder that holds its database is removed.
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        std::filesystem::remove_all(dataFolder_);
        storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}, {"Taal", language}});
        currencytest::makeDataSet(dataFolder_ / "data.sqlite");
        auto w = std::make_unique<Hoofdscherm>();
        w->Event_Open();
        w->show();
        w->move(20, 20);
        apptest::settle(400);
        auto* d = WindowCURconversion::instance(w.get());
        // Opened with show() instead of through the menu item, so control returns here while the
        // dialog is visible.
        d->show();
        d->raise();
        d->activateWindow();
        apptest::settle(600);
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        // The frame includes the title bar and borders; the margin adds 4 pixels on each side, so
        // 400 by 300 becomes 408 by 308.
        const QRect frame = d->frameGeometry().adjusted(-4, -4, 4, 4);
        const QString file = dir + QStringLiteral("/currency-dialog-") + QString::fromLatin1(language).toLower() +
                             QStringLiteral(".png");
        // Window 0 means the whole screen, so whatever lies over that area is in the picture too.
        EXPECT_TRUE(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file));
        // The fixed-rate state with the list of targets open.
        d->CBuseECB()->setChecked(false);
        d->CBtargetCUR()->showPopup();
        apptest::settle(400);
        // The open list is a window of its own and can reach below the dialog, hence 120 extra
        // pixels at the bottom.
        const QRect wide = d->frameGeometry().adjusted(-4, -4, 4, 120);
        EXPECT_TRUE(screen->grabWindow(0, wide.x(), wide.y(), wide.width(), wide.height())
                        .save(dir + QStringLiteral("/currency-dialog-fixed-") +
                              QString::fromLatin1(language).toLower() + QStringLiteral(".png")));
        d->CBtargetCUR()->hidePopup();
        d->close();
        w->close();
        w.reset();
        apptest::settle(100);
    }
}
