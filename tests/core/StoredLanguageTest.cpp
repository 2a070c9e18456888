// The interface language of a run without a window, loaded on a thread of its own: texts and number
// forms asked for meanwhile, from any thread, wait for it and come in the stored language.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Settings.h"

namespace {

class StoredLanguageThread : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::DBfolderALG = dir.path() / "main.sqlite";
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::resetToInitial();
    }
    void storeLanguage(const std::string& code) {
        coretest::makeDb(DECLenFUNCT::DBfolderALG,
                         {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)", "INSERT INTO Algemeen VALUES ('Taal', '" + code + "')"},
                         DECLenFUNCT::sALGkey);
    }
    coretest::TempDir dir;
};

TEST_F(StoredLanguageThread, TextsAskedForWhileItLoadsWaitForTheStoredLanguage) {
    storeLanguage("fr");  // stored in any letter case, as an older start-up may have
    std::vector<std::string> got(4);
    {
        DECLenFUNCT::StoredLanguageLoad load;
        std::vector<std::jthread> askers;
        for (std::size_t i = 0; i < got.size(); ++i)
            askers.emplace_back([&got, i] {
                // A warning's figures too (a reader thread's statement check asks for them so).
                got[i] = tekst(TextId::Jan, "jan") + " " + numbertext::shown(1234.5, 2) + " " +
                         numbertext::shownDifference(texttool::ExactAmount::fromScaled(300000, 2));
            });
    }
    for (const std::string& text : got) EXPECT_EQ(text, "janv. 1\u00a0234,50 +3\u00a0000,00");
    EXPECT_EQ(DECLenFUNCT::sTaal, "FR");
}

TEST_F(StoredLanguageThread, NothingStoredOrNoDatabaseIsDutch) {
    {
        DECLenFUNCT::StoredLanguageLoad load;  // no general database at all
        EXPECT_EQ(numbertext::shown(1234.5, 2), "1.234,50");
        EXPECT_EQ(tekst(TextId::Jan, "jan"), "jan");
    }
    EXPECT_EQ(DECLenFUNCT::sTaal, "NL");
    EXPECT_FALSE(std::filesystem::exists(DECLenFUNCT::DBfolderALG));  // the load never creates one

    storeLanguage("EN");
    DECLenFUNCT::sTaal.clear();
    DECLenFUNCT::StoredLanguageLoad load;
    load.wait();
    EXPECT_EQ(DECLenFUNCT::sTaal, "EN");
    EXPECT_EQ(tekst(TextId::Jan, "jan"), "Jan");
}

}  // namespace
