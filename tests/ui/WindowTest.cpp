#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "UiTestSupport.h"
#include "core/ErrorModule.h"
#include "core/Platform.h"
#include "ui/SpecialFolders.h"
#include "ui/Window.h"

TEST(Appearance, DarkWhenTheWindowIsDarkerThanItsText) {
    uitest::app();
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    EXPECT_FALSE(ui::isDarkAppearance(light));
    EXPECT_TRUE(ui::isDarkAppearance(dark));

    // The error report asks the application's palette through the installed probe.
    const QPalette saved = QApplication::palette();
    ui::installAppearanceProbe();
    QApplication::setPalette(dark);
    EXPECT_TRUE(Platform::isDarkAppearance());
    ErrorModule::ResetERROR();
    EXPECT_EQ(ErrorModule::sErrorData.get()[3], std::string(32, ' ') + "Darkmode aan");
    QApplication::setPalette(light);
    EXPECT_FALSE(Platform::isDarkAppearance());
    QApplication::setPalette(saved);
    Platform::setDarkAppearanceProbe({});
}

TEST(Placement, CentresOnTheOwnerAndStaysOnTheScreen) {
    uitest::app();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 100, area.top() + 80, 400, 300);
    owner.show();
    QWidget window;
    window.resize(200, 100);
    ui::centerOnOwner(&window, &owner);
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - owner.frameGeometry().center().x()), 1);
    EXPECT_LE(std::abs(window.frameGeometry().center().y() - owner.frameGeometry().center().y()), 1);

    // A window larger than the space around its owner is kept inside the screen.
    owner.move(area.left(), area.top());
    QWidget big;
    big.resize(area.width() - 10, 200);
    ui::centerOnOwner(&big, &owner);
    EXPECT_GE(big.frameGeometry().left(), area.left());
    EXPECT_LE(big.frameGeometry().right(), area.right());

    QWidget alone;
    alone.resize(100, 50);
    ui::centerOnOwner(&alone, nullptr);
    EXPECT_LE(std::abs(alone.frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(alone.frameGeometry().center().y() - area.center().y()), 1);
}

namespace {

struct KeyDialog {
    QDialog dialog;
    QLineEdit* edit;
    QPushButton* ok;
    KeyDialog() {
        auto* layout = new QVBoxLayout(&dialog);
        edit = new QLineEdit(&dialog);
        ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    }
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(edit, &event);
    }
};

}  // namespace

TEST(DialogKeys, ReturnAndEscapeDoNothingOnceSwitchedOff) {
    uitest::app();
    {
        // Qt's own behaviour: Return presses the default button.
        KeyDialog plain;
        plain.dialog.show();
        plain.edit->setFocus();
        plain.press(Qt::Key_Return);
        EXPECT_EQ(plain.dialog.result(), QDialog::Accepted);
    }
    {
        KeyDialog plain;
        plain.dialog.show();
        plain.press(Qt::Key_Escape);
        EXPECT_FALSE(plain.dialog.isVisible());
    }
    KeyDialog quiet;
    ui::disableDefaultKeys(&quiet.dialog);
    auto* late = new QPushButton("Later", &quiet.dialog);
    quiet.dialog.layout()->addWidget(late);
    quiet.dialog.show();
    quiet.edit->setFocus();
    quiet.press(Qt::Key_Return);
    quiet.press(Qt::Key_Enter);
    quiet.press(Qt::Key_Escape);
    EXPECT_TRUE(quiet.dialog.isVisible());
    EXPECT_EQ(quiet.dialog.result(), QDialog::Rejected);  // never accepted
    EXPECT_FALSE(quiet.ok->isDefault());
    EXPECT_FALSE(late->autoDefault());
    // Clicking still works.
    quiet.ok->click();
    EXPECT_EQ(quiet.dialog.result(), QDialog::Accepted);
}

TEST(SpecialFolders, ApplicationDataDocumentsAndResources) {
    uitest::app();
    const auto data = ui::applicationDataFolder();
    EXPECT_EQ(data.filename(), "Korvalis");
    EXPECT_FALSE(ui::documentsFolder().empty());
    EXPECT_EQ(ui::resourcesFolder(), Platform::executableFolder() / "resources");
    EXPECT_EQ(ui::resourcesFolder(), QCoreApplication::applicationDirPath().toStdString() + "/resources");

    ui::setResourcesOverride("/tmp/kv-resources");
    EXPECT_EQ(ui::resourcesFolder(), std::filesystem::path("/tmp/kv-resources"));
    EXPECT_EQ(Platform::resourcesFolder(), std::filesystem::path("/tmp/kv-resources"));
    ui::setResourcesOverride({});
    ui::setApplicationDataOverride("/tmp/kv-data");
    EXPECT_EQ(ui::applicationDataFolder(), std::filesystem::path("/tmp/kv-data"));
    ui::setApplicationDataOverride({});
    EXPECT_EQ(ui::applicationDataFolder(), data);
}
