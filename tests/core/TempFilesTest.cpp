// Temporary files beside a target: names that tell their process and fit the name limit, and the
// removal of what killed runs left behind (only theirs, only when their process is gone, never
// through a link).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "GoneProcess.h"
#include "TempDir.h"
#include "core/TempFiles.h"

namespace fs = std::filesystem;

namespace {

using kvtest::goneProcess;

void writeFile(const fs::path& file, const std::string& text = "x") {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

TEST(TempFilesTest, ANameTellsItsProcessAndFitsTheLimit) {
    const struct {
        std::string target;
        std::size_t limit;
    } cases[] = {
        {"out.xml", 255},
        {std::string(255, 'a'), 255},                  // a legal name at the limit
        {std::string(250, 'b') + ".xlsx", 255},        // over the limit with its extension
        {std::string(114, 'c') + "\xC3\xA9" + std::string(200, 'd'), 143},  // cut inside a two-byte character
        {"data.sqlite", 255},
    };
    for (const auto& c : cases) {
        const std::string name = tempfiles::temporaryName(c.target, 4194303, 12345, c.limit);
        EXPECT_LE(name.size(), c.limit) << c.target;
        EXPECT_EQ(name.front(), '.');
        EXPECT_EQ(name.substr(1, 3), c.target.substr(0, 3));
        EXPECT_EQ(tempfiles::ownerOfTemporaryName(name), 4194303) << name;
        // A shortened stem never ends inside a UTF-8 sequence.
        for (std::size_t i = 0; i + 1 < name.size(); ++i) {
            if (static_cast<unsigned char>(name[i]) == 0xC3) {
                EXPECT_EQ(static_cast<unsigned char>(name[i + 1]), 0xA9);
            }
        }
        EXPECT_NE(static_cast<unsigned char>(name[name.find(".korvalis-") - 1]), 0xC3);
    }
    EXPECT_EQ(tempfiles::temporaryName("out.xml", 77, 3), ".out.xml.korvalis-77-3.tmp");
}

TEST(TempFilesTest, OnlyNamesOfTheTemporaryFormTellAProcess) {
    for (const char* name : {"out.xml", ".out.xml.tmp", "out.xml.korvalis-12-0.tmp", ".out.korvalis-x-0.tmp",
                             ".out.korvalis-12-.tmp", ".out.korvalis-0-1.tmp", ".out.korvalis-12-1.tmp.bak",
                             ".korvalis-12-1.tmp"})
        EXPECT_FALSE(tempfiles::ownerOfTemporaryName(name).has_value()) << name;
    EXPECT_EQ(tempfiles::ownerOfTemporaryName(".a.korvalis-12-1.tmp"), 12);
}

TEST(TempFilesTest, CreateBesideMakesANewFileWithinTheLimit) {
    kvtest::TempDir dir;
    const fs::path target = dir / std::string(255, 'n');
    const fs::path a = tempfiles::createBeside(target);
    const fs::path b = tempfiles::createBeside(target);
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::is_regular_file(a));
    EXPECT_EQ(fs::file_size(a), 0u);
    EXPECT_EQ(a.parent_path(), dir.path());
    EXPECT_EQ(tempfiles::ownerOfTemporaryName(a.filename().string()), ::getpid());
    EXPECT_THROW(tempfiles::createBeside(dir / "missing" / "out.xml"), std::system_error);
}

// The temporary file has, from its first byte, the mode it keeps when it replaces the target: the
// mode of the file there (through a link, of the file it points to), readable and writable by its
// owner, who writes it; for a new target the mode the umask gives.
TEST(TempFilesTest, CreateBesideTakesTheModeOfTheFileItReplaces) {
    kvtest::TempDir dir;
    const mode_t mask = ::umask(027);
    const auto modeOf = [](const fs::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
    };
    const struct {
        unsigned old;  // 0: no file at the target
        bool link;
        unsigned temporary;
    } cases[] = {{0600, false, 0600}, {0640, false, 0640}, {0644, true, 0644},
                 {0604, true, 0604},  {0, false, 0640}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const fs::path file = dir / ("file" + std::to_string(++n));
        if (c.old != 0) {
            writeFile(file);
            ASSERT_EQ(::chmod(file.c_str(), c.old), 0);
        }
        fs::path target = file;
        if (c.link) {
            target = dir / ("link" + std::to_string(n));
            fs::create_symlink(file.filename(), target);
        }
        const fs::path made = tempfiles::createBeside(target);
        EXPECT_EQ(modeOf(made), c.temporary);
        if (c.old != 0) {
            EXPECT_EQ(modeOf(file), c.old);  // the file itself is left alone
        }
    }
    ::umask(mask);
}

// A file marked read-only (no write bit, directly or through a link) is not to be replaced: no
// temporary file is made for it (EACCES), and the file stays as it was. Before, its replacement was
// made 0644.
TEST(TempFilesTest, CreateBesideRefusesAReadOnlyFile) {
    kvtest::TempDir dir;
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link);
        const fs::path file = dir / (link ? "real" : "direct");
        writeFile(file);
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        fs::path target = file;
        if (link) {
            target = dir / "link";
            fs::create_symlink(file.filename(), target);
        }
        try {
            tempfiles::createBeside(target);
            ADD_FAILURE() << "a temporary file was made";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EACCES);
        }
        EXPECT_EQ(tempfiles::replaceRefusal(target), EACCES);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"direct", "link", "real"}));
}

TEST(TempFilesTest, LeftoversOfGoneProcessesGoAndNothingElse) {
    kvtest::TempDir dir;
    kvtest::TempDir elsewhere;
    const pid_t gone = goneProcess();
    const std::string goneName = tempfiles::temporaryName("out.xml", gone, 0);
    writeFile(dir / goneName);
    writeFile(dir / (tempfiles::temporaryName("data.sqlite", gone, 1) + "-journal"));
    writeFile(dir / tempfiles::temporaryName("data.sqlite", gone, 1));
    // Kept: this process's own file, a live process's file, a user's files, a link with a
    // temporary name (and what it points at), a folder with a temporary name.
    const std::string own = tempfiles::temporaryName("out.xml", ::getpid(), 0);
    const std::string live = tempfiles::temporaryName("out.xml", ::getppid(), 0);
    writeFile(dir / own);
    writeFile(dir / live);
    writeFile(dir / "out.xml");
    writeFile(dir / "out.xml.part-1-0");
    writeFile(elsewhere / "precious.db", "precious");
    fs::create_symlink(elsewhere / "precious.db", dir / tempfiles::temporaryName("link", gone, 2));
    fs::create_directory(dir / tempfiles::temporaryName("folder", gone, 3));

    EXPECT_EQ(tempfiles::removeLeftovers(dir.path()), 3);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{own, live, "out.xml", "out.xml.part-1-0",
                                           tempfiles::temporaryName("link", gone, 2),
                                           tempfiles::temporaryName("folder", gone, 3)}));
    std::ifstream in(elsewhere / "precious.db");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_EQ(tempfiles::removeLeftovers(dir / "missing"), 0);
}

TEST(TempFilesTest, PrivateFoldersOfGoneProcessesGoWithoutFollowingLinks) {
    kvtest::TempDir base;
    kvtest::TempDir elsewhere;
    const pid_t gone = goneProcess();
    writeFile(elsewhere / "precious.db", "precious");

    const fs::path dead = base / ("korvalis-convert-" + std::to_string(gone) + "-AbC123");
    fs::create_directories(dead / "inner");
    writeFile(dead / "data.sqlite", "copy of the data");
    fs::create_symlink(elsewhere.path(), dead / "inner" / "link-to-elsewhere");
    const fs::path mine = base / (tempfiles::privateFolderPrefix() + "XyZ789");
    fs::create_directory(mine);
    const fs::path live = base / ("korvalis-convert-" + std::to_string(::getppid()) + "-QQQQQQ");
    fs::create_directory(live);
    const fs::path linked = base / ("korvalis-convert-" + std::to_string(gone) + "-LnK000");
    fs::create_directory_symlink(elsewhere.path(), linked);
    const fs::path otherName = base / ("korvalis-convert-" + std::to_string(gone) + "-toolong1");
    fs::create_directory(otherName);

    EXPECT_EQ(tempfiles::removeLeftoverFolders(base.path()), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::exists(otherName));
    EXPECT_TRUE(fs::exists(elsewhere / "precious.db"));
}

}  // namespace
