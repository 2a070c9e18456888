// The command line as a hostile tester meets it: a link at the output path, a data set without
// entries for EXCEL, part names past the folder's name limit, a disk that fills up during the import.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <sstream>

#include "WriterTestSupport.h"
#include "convert/Commandline.h"

using namespace writertest;

namespace {

class CommandLineOutputTest : public ExportWithSettingsTest {
protected:
    int convert(const fs::path& input, const std::string& kind, const fs::path& out) {
        err.str("");
        CAMTMT940class converter;
        return CommandlineExecute(input.string() + " -e " + kind + " -o " + out.string(), err, converter);
    }
    // The conversion with files limited to 256 KB, as a disk that fills up: a write past it fails
    // (its signal ignored) and the limit is lifted again afterwards.
    int convertOnAFullDisk(const fs::path& input, const std::string& kind, const fs::path& out) {
        rlimit before{};
        if (getrlimit(RLIMIT_FSIZE, &before) != 0) return -1;
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 256 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
            std::signal(SIGXFSZ, previous);
            return -1;
        }
        const int status = convert(input, kind, out);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        return status;
    }
    // A conversion on a full disk: it failed, said so in one sentence (the input that could not be
    // converted, the full disk in words, and that nothing was written to the output; not a read
    // failure, not SQLite's English, not the window's words about an open data set), and wrote no
    // output. Answers the line.
    std::string expectToldOnceNothingWritten(int status, const fs::path& input, const fs::path& out) {
        const std::string text = err.str();
        EXPECT_EQ(status, 4) << text;
        EXPECT_EQ(text, "korvalis: Het bestand " + input.filename().string() +
                            " kon niet worden omgezet: het opslaan in de tijdelijke dataset van de omzetting is "
                            "mislukt: de schijf is vol (File too large). Er is niets geschreven naar " +
                            out.string() + "; een bestand dat daar al stond, is ongewijzigd.\n");
        EXPECT_EQ(text.find("lezen mislukt"), std::string::npos) << text;
        EXPECT_EQ(text.find("disk I/O error"), std::string::npos) << text;
        EXPECT_EQ(text.find("geopende gegevens"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(out));
        return text;
    }
    std::ostringstream err;
};

// A link to a regular file: the file it points to gets the result (its temporary file beside it,
// renamed over it), the link stays a link. A link that points nowhere is refused, and nothing is
// made at either end.
TEST_F(CommandLineOutputTest, ALinkAtTheOutputWritesTheFileItPointsTo) {
    const fs::path input = fixture("cmdline/mt940_three_entries.sta");
    const fs::path folder = tmp.path() / "link out";
    const fs::path real = folder / "real" / "statement.sta";
    const fs::path link = folder / "link.sta";
    fs::create_directories(real.parent_path());
    for (const std::string kind : {"MT940", "DBASE", "EXCEL"}) {
        SCOPED_TRACE(kind);
        writeFile(real, "an older file");
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(fs::path("real") / "statement.sta", link);
        ASSERT_EQ(convert(input, kind, link), 0) << err.str();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "statement.sta");
        EXPECT_NE(readFile(real), "an older file");
        if (kind == "MT940") {
            EXPECT_NE(readFile(link).find(":61:2402010201D12,40"), std::string::npos);
        }
        // Nothing else beside the link or the file.
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"link.sta", "real", "statement.sta"}));
    }

    const fs::path dangling = folder / "nowhere.sta";
    fs::create_symlink(fs::path("gone") / "x.sta", dangling);
    EXPECT_EQ(convert(input, "MT940", dangling), 4);
    EXPECT_EQ(err.str(), "korvalis: het uitvoerbestand " + dangling.string() +
                             " is een koppeling naar gone/x.sta, dat niet bestaat; er is niets geschreven\n");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

// A statement without entries: EXCEL says so and ends with 4, as MT940 does, and writes no workbook.
TEST_F(CommandLineOutputTest, ExcelOfADataSetWithoutEntriesEndsWithFour) {
    const fs::path input = fixture("cmdline/mt940_no_entries.sta");
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{{"MT940", "out.sta"},
                                                                                     {"EXCEL", "out.xlsx"}}) {
        SCOPED_TRACE(kind);
        const fs::path out = tmp.path() / "empty" / name;
        fs::create_directories(out.parent_path());
        EXPECT_EQ(convert(input, kind, out), 4) << err.str();
        EXPECT_NE(err.str().find("Er zijn geen transacties om te exporteren"), std::string::npos) << err.str();
        EXPECT_TRUE(fs::is_empty(out.parent_path()));
    }
}

// A split workbook whose part names would pass the name limit is refused before anything is written.
TEST_F(CommandLineOutputTest, PartNamesPastTheNameLimitAreRefusedAtOnce) {
    DECLenFUNCT::ISplitSET = 2;
    const fs::path folder = tmp.path() / "long";
    fs::create_directories(folder);
    const fs::path out = folder / (std::string(250, 'x') + ".xlsx");  // 255 bytes: a legal name
    EXPECT_EQ(convert(fixture("cmdline/mt940_three_entries.sta"), "EXCEL", out), 4) << err.str();
    EXPECT_NE(err.str().find("De namen van de deelbestanden worden te lang"), std::string::npos) << err.str();
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(fs::is_empty(folder));
}

// A disk that fills up while the file is stored (here: the file-size limit, its signal ignored):
// one line that says the file could not be converted and nothing was written, exit 4, no output;
// with room the same file converts.
TEST_F(CommandLineOutputTest, ADiskThatFillsUpDuringTheImportIsToldOnce) {
    // The statement of our fixture with its entries repeated until the data set needs a few MB.
    const std::string source = readFile(fixture("cmdline/mt940_three_entries.sta"));
    const std::size_t first = source.find(":61:");
    const std::size_t closing = source.find(":62F:");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(closing, std::string::npos);
    std::string big = source.substr(0, first);
    for (int i = 0; i < 3000; ++i) big += source.substr(first, closing - first);
    big += ":62F:C240205EUR500,00\r\n-\r\n";
    const fs::path input = tmp.path() / "full" / "groot.sta";
    writeFile(input, big);
    const fs::path out = tmp.path() / "full" / "out.sta";

    const std::string text = expectToldOnceNothingWritten(convertOnAFullDisk(input, "MT940", out), input, out);
    EXPECT_EQ(text.find("zijn bewaard"), std::string::npos) << text;
    EXPECT_EQ(text.find("no transaction is active"), std::string::npos) << text;

    EXPECT_LE(convert(input, "MT940", out), 1) << err.str();
    EXPECT_TRUE(fs::exists(out));
}

// The statement of our fixture with its entries repeated until the data set needs a few MB.
std::string bigMt940() { return repeatedMt940(3000); }

// A file-size limit as a shell sets it (ulimit -f), the signal left as the shell leaves it: the
// conversion ends as on a full disk, one line that nothing was written and exit 4 (for DBASE, whose
// data database is built beside the output, the sentence of every output's write failure). Before,
// the process was ended by SIGXFSZ (status 153 in a shell) without a word.
TEST_F(CommandLineOutputTest, AFileSizeLimitIsToldAsAFullDisk) {
    const fs::path input = tmp.path() / "limit" / "groot.sta";
    writeFile(input, bigMt940());
    for (const std::string kind : {"MT940", "DBASE"}) {
        SCOPED_TRACE(kind);
        const fs::path out = tmp.path() / "limit" / ("out-" + kind);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 256 * 1024;
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(99);
            const int status = convert(input, kind, out);
            const std::string text = err.str();
            [[maybe_unused]] const ssize_t n = ::write(channel[1], text.data(), text.size());
            ::_exit(status);
        }
        ::close(channel[1]);
        std::string text;
        char block[4096];
        for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
        ::close(channel[0]);
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no file-size limit can be set here";
        EXPECT_EQ(WEXITSTATUS(status), 4) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        const std::string sentence =
            kind == "DBASE"
                ? "korvalis: Het bestand " + out.string() +
                      " kon niet worden geschreven: de schijf is vol (File too large). Er is niets geschreven; een "
                      "bestand dat er al stond, is ongewijzigd.\n"
                : "korvalis: Het bestand groot.sta kon niet worden omgezet: het opslaan in de tijdelijke dataset van "
                  "de omzetting is mislukt: de schijf is vol (File too large). Er is niets geschreven naar " +
                      out.string() + "; een bestand dat daar al stond, is ongewijzigd.\n";
        EXPECT_EQ(text, sentence);
        EXPECT_EQ(text.find("geopende gegevens"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(out));
    }
}

// A data database that cannot be written where it was asked (a folder that does not exist) is told
// in the one sentence of every write failure. Before: "kopie naar X mislukt: X: No such file or
// directory".
TEST_F(CommandLineOutputTest, ADatabaseThatCannotBeWrittenIsToldInOneSentence) {
    const fs::path out = tmp.path() / "missing" / "out.db";
    EXPECT_EQ(convert(fixture("cmdline/mt940_three_entries.sta"), "DBASE", out), 4);
    EXPECT_EQ(err.str(), "korvalis: Het bestand " + out.string() +
                             " kon niet worden geschreven: het bestand of de map bestaat niet (No such file or "
                             "directory). Er is niets geschreven; een bestand dat er al stond, is ongewijzigd.\n");
    EXPECT_FALSE(fs::exists(out.parent_path()));
}

// The same for a CAMT file: told once that it could not be converted and nothing was written
// (before: the database's words after a two-language heading, and not a word of what happened to
// the data).
TEST_F(CommandLineOutputTest, ADiskThatFillsUpDuringACamtImportIsToldOnce) {
    const std::string source = readFile(fixture("camt/camt053_v02_full.xml"));
    const std::size_t first = source.find("<Ntry>");
    const std::size_t last = source.rfind("</Ntry>") + std::string("</Ntry>").size();
    ASSERT_NE(first, std::string::npos);
    std::string big = source.substr(0, first);
    for (int i = 0; i < 600; ++i) big += source.substr(first, last - first);
    big += source.substr(last);
    const fs::path input = tmp.path() / "fullcamt" / "groot.xml";
    writeFile(input, big);
    const fs::path out = tmp.path() / "fullcamt" / "out.sta";

    const std::string text = expectToldOnceNothingWritten(convertOnAFullDisk(input, "MT940", out), input, out);
    EXPECT_NE(text.find("groot.xml"), std::string::npos) << text;
    EXPECT_EQ(text.find("error while storing"), std::string::npos) << text;
}

}  // namespace
