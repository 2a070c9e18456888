// Screenshots of the main window on a real display (run by scripts/screenshot-main under Xvfb).
// Skipped unless KV_SCREENSHOT_DIR names the folder for the pictures.

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>

#include <memory>

#include "AppTestSupport.h"
#include "app/Hoofdscherm.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

class Screenshot : public apptest::ShellTest {};

TEST_F(Screenshot, MainWindowInDutchAndGerman) {
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        fs::remove_all(dataFolder_);
        storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}, {"Taal", language}});
        // A loaded two-account data set, so the status line shows its longest form.
        const fs::path dataFile = dataFolder_ / "data.sqlite";
        ASSERT_EQ(CAMTMT940::CreateDatabase(dataFile), "");
        CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300 | NL20INGB0001234567", dataFile);
        CAMTMT940::SetBANKalgemeen("transactions", "1234", dataFile);

        auto w = std::make_unique<Hoofdscherm>();
        w->Event_Open();
        w->show();
        w->move(20, 20);
        w->raise();
        w->activateWindow();
        apptest::settle(800);
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect frame = w->frameGeometry().adjusted(-4, -4, 4, 4);
        QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString file =
            dir + QStringLiteral("/main-window-") + QString::fromLatin1(language).toLower() + QStringLiteral(".png");
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        // The language button's tooltip, shown where a pointer resting on the button shows it.
        if (QAbstractButton* flag = w->BBtaal()) {
            const QPoint at = flag->mapToGlobal(flag->rect().bottomLeft());
            QToolTip::showText(at, flag->toolTip(), flag);
            apptest::settle(400);
            // The button and the tooltip, wherever Qt placed it to keep it on the screen.
            QRect around = flag->geometry().translated(flag->mapToGlobal(QPoint(0, 0)) - flag->pos());
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) around = around.united(top->frameGeometry());
            around.adjust(-8, -8, 8, 8);
            const QString tipFile = dir + QStringLiteral("/language-tooltip-") + QString::fromLatin1(language).toLower() +
                                    QStringLiteral(".png");
            EXPECT_TRUE(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()).save(tipFile));
            QToolTip::hideText();
        }
        // The settings menu with its submenus' captions and check marks.
        if (QMenu* menu = w->MIinstellingen()->menu()) {
            menu->popup(w->mapToGlobal(QPoint(200, 10)));
            apptest::settle(400);
            const QString menuFile = dir + QStringLiteral("/settings-menu-") + QString::fromLatin1(language).toLower() +
                                     QStringLiteral(".png");
            EXPECT_TRUE(menu->grab().save(menuFile));
            menu->hide();
        }
        w->close();
        w.reset();
        apptest::settle(100);
    }
}
