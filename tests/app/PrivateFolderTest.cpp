// The narrowing of the application-data folder at start (GeneralDb::createOrOpen, the first thing
// the main window's start does): it only takes away the bits of group and others, so a read-only
// mark stays, and it follows no link: not the folder's, not the settings file's, not a data set's,
// a parked set's or the history's. A file of another user keeps its mode.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "TempDir.h"
#include "app/GeneralDb.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "store/DataDb.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

void makeGeneralDb(const fs::path& file) {
    Db db(file.string(), DECLenFUNCT::kGeneralDatabaseKey, OpenMode::CreateReadWrite);
    db.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
}

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        makeGeneralDb(folder / "main.sqlite");
    }
    void TearDown() override {
        DECLenFUNCT::closeSettingsConnection();
        for (const fs::path& p : {folder, elsewhere, dir.path()}) ::chmod(p.c_str(), 0700);
        DECLenFUNCT::resetToInitial();
    }
    void start() {
        GeneralDb::OpenResult opened = GeneralDb::createOrOpen(folder);
        opened.connection.close();
        DECLenFUNCT::closeSettingsConnection();
    }

    kvtest::TempDir dir;
    fs::path folder = dir / "Korvalis";
    fs::path elsewhere = dir / "elsewhere";
};

}  // namespace

// Each path with the mode it is given before the start and the mode it must have after.
TEST_F(PrivateFolderTest, NarrowingTakesAwayOnlyGroupAndOtherBits) {
    struct Case {
        const char* name;
        mode_t before, after;
    };
    const Case files[] = {
        {"main.sqlite", 0400, 0400},          {"data.sqlite", 0444, 0400},
        {"NL6901.swap", 0640, 0600},          {"AIQueryHistorie.sqlite", 0664, 0600},
        {"data.sqlite-journal", 0644, 0600},  {"DEVR01.swap", 0600, 0600},
    };
    ASSERT_EQ(CAMTMT940::CreateDatabase(folder / "data.sqlite"), "");
    for (const Case& c : files) {
        if (!fs::exists(folder / c.name)) std::ofstream(folder / c.name) << c.name;
        ASSERT_EQ(::chmod((folder / c.name).c_str(), c.before), 0);
    }
    for (const mode_t folderBefore : {mode_t{0500}, mode_t{0755}, mode_t{0750}, mode_t{0700}}) {
        SCOPED_TRACE(folderBefore);
        ASSERT_EQ(::chmod(folder.c_str(), folderBefore), 0);
        start();
        EXPECT_EQ(modeOf(folder), folderBefore & 0700);
        for (const Case& c : files) EXPECT_EQ(modeOf(folder / c.name), c.after) << c.name;
    }
}

// Links in the folder, for each database the start narrows, and the folder itself a link: the file
// or folder each points to keeps its mode.
TEST_F(PrivateFolderTest, NarrowingFollowsNoLink) {
    makeGeneralDb(elsewhere / "main.sqlite");
    ASSERT_EQ(CAMTMT940::CreateDatabase(elsewhere / "data.sqlite"), "");
    for (const char* name : {"parked.swap", "history.sqlite"}) std::ofstream(elsewhere / name) << name;
    fs::remove(folder / "main.sqlite");
    const std::pair<const char*, const char*> links[] = {{"main.sqlite", "main.sqlite"},
                                                         {"data.sqlite", "data.sqlite"},
                                                         {"NL6901.swap", "parked.swap"},
                                                         {"AIQueryHistorie.sqlite", "history.sqlite"}};
    for (const auto& [link, target] : links) {
        fs::create_symlink(elsewhere / target, folder / link);
        ASSERT_EQ(::chmod((elsewhere / target).c_str(), 0644), 0);
    }
    start();
    for (const auto& [link, target] : links) {
        EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
        EXPECT_EQ(modeOf(elsewhere / target), 0644u) << target;
    }

    // The application-data folder itself a link to a folder elsewhere.
    for (const auto& [link, target] : links) fs::remove(folder / link);
    fs::remove(folder);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
    fs::create_directory_symlink(elsewhere, folder);
    start();
    EXPECT_EQ(modeOf(elsewhere), 0755u);
    for (const auto& [link, target] : links) EXPECT_EQ(modeOf(elsewhere / target), 0644u) << target;
}

// A database of another user in the folder keeps its mode.
TEST_F(PrivateFolderTest, AnotherUsersFileKeepsItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    std::ofstream(folder / "data.sqlite") << "someone else's";
    ASSERT_EQ(::chown((folder / "data.sqlite").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((folder / "data.sqlite").c_str(), 0644), 0);
    start();
    EXPECT_EQ(modeOf(folder / "data.sqlite"), 0644u);
}
