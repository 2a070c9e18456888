// An output written over an existing file keeps that file's mode, whichever way the file is made
// (a statement file, a workbook and its part files) and whether the output is named directly or
// through a link: a private file stays private. A new file gets the mode the process's umask gives
// it; a new data database built for DBASE is the user's alone (0600), as every data database, while
// one written over an existing file keeps that file's mode as every other output does.
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include <sstream>

#include "WriterTestSupport.h"
#include "convert/Commandline.h"
#include "core/Text.h"

using namespace writertest;

namespace {

class ReplacedOutputTest : public ExportWithSettingsTest {
protected:
    void SetUp() override {
        ExportWithSettingsTest::SetUp();
        umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(umask_);
        ExportWithSettingsTest::TearDown();
    }
    int convert(const fs::path& input, const std::string& kind, const fs::path& out) {
        err.str("");
        CAMTMT940class converter;
        return CommandlineExecute(input.string() + " -e " + kind + " -o " + out.string(), err, converter);
    }
    // The permission bits of a file (through a link: of the file it points to).
    static unsigned modeOf(const fs::path& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return 0;
        return st.st_mode & 0777;
    }
    static std::string octal(unsigned mode) {
        std::ostringstream s;
        s << std::oct << mode;
        return s.str();
    }
    static void makeFile(const fs::path& file, unsigned mode) {
        writeFile(file, "an older file");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    }
    std::ostringstream err;
    mode_t umask_ = 022;
};

TEST_F(ReplacedOutputTest, AReplacedOutputKeepsItsModeDirectlyAndThroughALink) {
    const fs::path input = fixture("cmdline/mt940_three_entries.sta");
    const fs::path folder = tmp.path() / "out";
    fs::create_directories(folder / "real");
    struct Case {
        std::string kind, name;
    };
    const Case kinds[] = {{"MT940", "statement.sta"},  {"CAMT53", "statement.xml"}, {"OFX", "statement.ofx"},
                          {"EXCEL", "statement.xlsx"}, {"DBASE", "statement.db"}};
    for (const Case& c : kinds) {
        for (const unsigned mode : {0600u, 0640u, 0604u}) {
            for (const bool throughLink : {false, true}) {
                SCOPED_TRACE(c.kind + " " + octal(mode) + (throughLink ? " through a link" : ""));
                const fs::path real = folder / "real" / c.name;
                const fs::path link = folder / ("link-" + c.name);
                makeFile(real, mode);
                std::error_code ec;
                fs::remove(link, ec);
                if (throughLink) fs::create_symlink(fs::path("real") / c.name, link);
                ASSERT_EQ(convert(input, c.kind, throughLink ? link : real), 0) << err.str();
                EXPECT_NE(readFile(real), "an older file");
                // Every kind keeps the mode of the file it replaces, a data database too.
                EXPECT_EQ(modeOf(real), mode);
                if (throughLink) {
                    EXPECT_TRUE(fs::is_symlink(link));
                }
            }
        }
        // A new file: the mode the umask gives, as before; a new data database is the user's alone.
        for (const auto& [mask, mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}}) {
            SCOPED_TRACE(c.kind + " new file, umask " + octal(mask));
            const fs::path fresh = folder / ("new-" + c.name);
            std::error_code ec;
            fs::remove(fresh, ec);
            ::umask(mask);
            ASSERT_EQ(convert(input, c.kind, fresh), 0) << err.str();
            ::umask(022);
            EXPECT_EQ(modeOf(fresh), c.kind == "DBASE" ? 0600u : mode);
        }
    }
}

// A read-only output (0444: no one may write it, root included) is not replaced: the run fails with
// the sentence that names the file and the missing permission, and the file, its mode and its
// folder stay as they were. Before, it was replaced and became 0644.
TEST_F(ReplacedOutputTest, AReadOnlyOutputIsNotReplaced) {
    const fs::path input = fixture("cmdline/mt940_three_entries.sta");
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{
             {"MT940", "statement.sta"}, {"CAMT53", "statement.xml"}, {"OFX", "statement.ofx"},
             {"EXCEL", "statement.xlsx"}, {"DBASE", "statement.db"}}) {
        SCOPED_TRACE(kind);
        const fs::path folder = tmp.path() / ("readonly-" + kind);
        const fs::path out = folder / name;
        fs::create_directories(folder);
        makeFile(out, 0444);
        EXPECT_EQ(convert(input, kind, out), 4) << err.str();
        EXPECT_EQ(err.str(), "korvalis: Het bestand " + out.string() +
                                 " kon niet worden geschreven: geen toegang (Permission denied). Er is niets "
                                 "geschreven; een bestand dat er al stond, is ongewijzigd.\n");
        EXPECT_EQ(readFile(out), "an older file");
        EXPECT_EQ(modeOf(out), 0444u);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// A replaced output keeps its group where the user may give it (root may give any): a file shared
// with a group stays shared with it. Before, it took the user's own group.
TEST_F(ReplacedOutputTest, AReplacedOutputKeepsItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file any group; this test needs a second group";
    const gid_t other = ::getegid() == 100 ? 101 : 100;
    const fs::path input = fixture("cmdline/mt940_three_entries.sta");
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{
             {"MT940", "statement.sta"}, {"EXCEL", "statement.xlsx"}, {"DBASE", "statement.db"}}) {
        SCOPED_TRACE(kind);
        const fs::path out = tmp.path() / ("group-" + kind) / name;
        fs::create_directories(out.parent_path());
        makeFile(out, 0640);
        ASSERT_EQ(::chown(out.c_str(), static_cast<uid_t>(-1), other), 0);
        ASSERT_EQ(convert(input, kind, out), 0) << err.str();
        EXPECT_NE(readFile(out), "an older file");
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, other);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// The workbook's part files each keep the mode of the part file they replace.
TEST_F(ReplacedOutputTest, WorkbookPartFilesKeepTheirModes) {
    freshDataDb();
    for (int i = 0; i < 3; ++i)
        insertRow({{"StmtIBAN", "NL91ABNA0417164300"},
                   {"StmtElctrncSeqNb", "1"},
                   {"StmtCcy", "EUR"},
                   {"BookgDt", "2024-03-0" + std::to_string(i + 1)},
                   {"Amt", "1"},
                   {"CdtDbtInd", "CRDT"}});
    DECLenFUNCT::ISplitSET = 1;
    const fs::path folder = tmp.path() / "exports";
    makeFile(folder / "parts_001.XLSX", 0600);
    makeFile(folder / "parts_002.XLSX", 0640);
    exportTo("95", 0, "parts.xlsx");
    EXPECT_TRUE(errorRows().empty()) << join(errorRows(), "\n");
    EXPECT_EQ(modeOf(folder / "parts_001.XLSX"), 0600u);
    EXPECT_EQ(modeOf(folder / "parts_002.XLSX"), 0640u);
    EXPECT_EQ(modeOf(folder / "parts_003.XLSX"), 0644u);
    EXPECT_NE(readFile(folder / "parts_001.XLSX"), "an older file");
}

}  // namespace
