#pragma once
// Shared set-up of the application-shell tests: a QApplication on the offscreen platform, a
// temporary application-data folder per test and the tiny HTTP server on 127.0.0.1.

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TinyHttpServer.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "ui/SpecialFolders.h"

namespace apptest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Lets the event loop run for about `ms` milliseconds (window painting on a real display).
inline void settle(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

// A fresh application-data folder and fresh globals for every test. The update host points at a
// port where nothing listens, so the start-up's update check ends at once.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(tmp_.isValid());
        root_ = std::filesystem::path(tmp_.path().toStdString());
        dataFolder_ = root_ / "Korvalis";
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        ui::setApplicationDataOverride(dataFolder_);
        Platform::setResourcesFolder(std::filesystem::path(KV_BINARY_DIR) / "resources");
        ui::setResourcesOverride(std::filesystem::path(KV_BINARY_DIR) / "resources");
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        ui::setApplicationDataOverride({});
        ui::setResourcesOverride({});
        Platform::setResourcesFolder({});
    }

    // Creates main.sqlite (as the start-up does) so that settings can be stored before a start.
    void storeSettingsBeforeStart(std::initializer_list<std::pair<const char*, const char*>> settings);

    QTemporaryDir tmp_;
    std::filesystem::path root_;
    std::filesystem::path dataFolder_;
};

// The shared test server on 127.0.0.1 (tests/TinyHttpServer.h).
using TinyHttpServer = kvtest::TinyHttpServer;

}  // namespace apptest
