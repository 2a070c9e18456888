#pragma once
// Set-up of the tool-window tests: a QApplication, a temporary application-data folder with the
// general database, the Dutch texts loaded, and a main window started on that folder.

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/GeneralDb.h"
#include "app/Hoofdscherm.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "results/ModalHelper.h"
#include "store/DataDb.h"
#include "ui/SpecialFolders.h"

namespace toolstest {

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::app();
        ASSERT_TRUE(tmp_.isValid());
        dataFolder_ = std::filesystem::path(tmp_.path().toStdString()) / "Korvalis";
        DECLenFUNCT::resetToInitial();
        CAMTMT940::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        ui::setApplicationDataOverride(dataFolder_);
        Platform::setResourcesFolder(std::filesystem::path(KV_BINARY_DIR) / "resources");
        ui::setResourcesOverride(std::filesystem::path(KV_BINARY_DIR) / "resources");
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        auto opened = GeneralDb::createOrOpen(dataFolder_);
        ASSERT_EQ(opened.outcome, GeneralDb::Outcome::Connected);
        opened.connection.close();
        DECLenFUNCT::SetALGEMEEN("UpdateHost", "127.0.0.1:1");  // nobody listens: the check ends at once
        DECLenFUNCT::sTaal = "NL";
        DECLenFUNCT::sProgvers = "1.7";
        DECLenFUNCT::Taalkeuze();
    }
    void TearDown() override {
        main_.reset();
        testsupport::pump(10);
        DECLenFUNCT::closeSettingsConnection();
        ui::setApplicationDataOverride({});
        ui::setResourcesOverride({});
        Platform::setResourcesFolder({});
    }

    // The main window on the test's folder, opened as at start-up.
    Hoofdscherm* startMainWindow() {
        main_ = std::make_unique<Hoofdscherm>();
        main_->Event_Open();
        main_->joinUpdateCheck();
        return main_.get();
    }

    std::filesystem::path dataFile() const { return dataFolder_ / "data.sqlite"; }

    // A data database with transactions and balances of the given accounts and the facts of an
    // import (IBAN joined by " | ", transactions, period, Type "B").
    void makeDataSet(const std::vector<std::string>& accounts, int perAccount = 2);

    QTemporaryDir tmp_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<Hoofdscherm> main_;
};

// Chooses the first parked set in the parking window, opened by its button; the window closes
// after. Answers whether the window was met.
bool restoreFirstParkedSet(Hoofdscherm* w);

std::string readAll(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace toolstest
