#pragma once
// Set-up of the filter-window tests: a QApplication, a temporary application-data folder with the
// general database (all its tables), the Dutch texts loaded and, on request, a main window started
// on that folder.

#include <QString>
#include <QTemporaryDir>
#include <QTreeWidget>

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
#include "ui/SpecialFolders.h"

namespace filterstest {

class FiltersTest : public ::testing::Test {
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

    QTemporaryDir tmp_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<Hoofdscherm> main_;
};

// Language text n of the loaded language.
inline QString lt(int n) { return QString::fromStdString(DECLenFUNCT::sTeksten.at(n)); }

// The texts of one column of a list, top to bottom.
inline QStringList column(const QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
    return out;
}

}  // namespace filterstest
