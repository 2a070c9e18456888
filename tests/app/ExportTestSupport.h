#pragma once
// Shared set-up of the main window's export tests: the progress window without its waits, and a
// started main window over a data set read from the three-account CAMT fixture.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "app/Hoofdscherm.h"
#include "importexport/StatusBANK.h"
#include "readers/camt/ReadCAMT053.h"
#include "store/DataDb.h"

namespace apptest {

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainWindowExportTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StatusBANK::endWaitMs = 0;
        StatusBANK::timerPeriodMs = 10;
    }
    void TearDown() override {
        StatusBANK::endWaitMs = 1000;
        StatusBANK::timerPeriodMs = StatusBANK::kDefaultTimerPeriodMs;
        ShellTest::TearDown();
    }
    std::unique_ptr<Hoofdscherm> start() {
        storeSettingsBeforeStart({{"UpdateHost", "127.0.0.1:1"}});
        auto w = std::make_unique<Hoofdscherm>();
        w->Event_Open();
        const std::filesystem::path data = dataFolder_ / "data.sqlite";
        EXPECT_EQ(CAMTMT940::CreateDatabase(data), "");
        ReadCAMT053(std::filesystem::path(KV_FIXTURES) / "camt053_export" / "three_accounts.xml", data);
        return w;
    }
};

}  // namespace apptest
