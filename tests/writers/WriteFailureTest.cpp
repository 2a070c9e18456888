// Every writer on a machine that refuses its writes: a file-size limit (ulimit -f), an output folder
// on a disk that fills up, and a full system temporary folder. Each runs in a child process under
// the real limit (tests/LimitedChild.h). A writer ends with the one sentence of a full disk and
// leaves behind no output, no temporary file and the old output untouched; no library prints on
// the terminal; and a full temporary folder costs a workbook nothing.
#include <algorithm>
#include <set>
#include <sstream>

#include "LimitedChild.h"
#include "WriterTestSupport.h"
#include "convert/Commandline.h"
#include "writers/ZipPackage.h"

using namespace writertest;

namespace {

constexpr const char* kOldOutput = "an older file";

// The statement of our fixture with its entries repeated until the data set holds 18000 entries:
// its MT940 file is about 2 MB, its workbook's sheet of rows about 15 MB before it is packed.
std::string bigMt940() { return repeatedMt940(6000); }

class WriteFailureTest : public ExportWithSettingsTest {
protected:
    // The writers of the file-kind table: code, name of the output.
    struct Writer {
        std::string code, name;
    };
    static std::vector<Writer> writers() {
        return {{"20", "out.sta"}, {"10", "out.xml"}, {"11", "out.ofx"},
                {"30", "out.cod"}, {"95", "out.xlsx"}, {"96", "out.htm"}};
    }
    void importBig() {
        const fs::path input = tmp.path() / "in" / "groot.sta";
        writeFile(input, bigMt940());
        importMt940(input);
    }
    // Runs one writer in a child under `limits`, over an old output; answers the child's report:
    // the explanation rows of the error report, then the folder's listing and the output's text.
    kvtest::ChildOutcome exportLimited(const Writer& w, const kvtest::ChildLimits& limits) {
        const fs::path folder = tmp.path() / "exports" / w.code;
        return kvtest::runLimited(limits, [&](std::string& text) {
            writeFile(folder / w.name, kOldOutput);
            exportTo(w.code, 1, w.code + "/" + w.name);
            for (const auto& row : errorRows()) text += row + "\n";
            text += folderReport(folder, w.name);
            return 0;
        });
    }
    void expectToldAsAFullDisk(const kvtest::ChildOutcome& out, const Writer& w) {
        EXPECT_EQ(out.status, 0) << out.text;
        // The failure's explanation: the file (CODA: its account's file) and the full disk in words.
        const std::string file = w.code == "30" ? "NL91ABNA0417164300_" + w.name : w.name;
        EXPECT_NE(out.text.find("Het bestand " + (tmp.path() / "exports" / w.code / file).string() +
                                " kon niet worden geschreven: de schijf is vol"),
                  std::string::npos)
            << out.text;
        EXPECT_NE(out.text.find("files: " + w.name + "\ncontent: " + kOldOutput + "\n"), std::string::npos) << out.text;
        EXPECT_EQ(out.stderrText, "");
    }
};

TEST_F(WriteFailureTest, EveryWriterUnderAFileSizeLimitTellsAFullDiskAndKeepsTheOldOutput) {
    importBig();
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.code);
        kvtest::ChildLimits limits;
        limits.fileSize = 200 * 1024;  // the data set is written; every output passes it
        limits.ignoreFileSizeSignal = true;
        const kvtest::ChildOutcome out = exportLimited(w, limits);
        if (!out.skip.empty()) GTEST_SKIP() << out.skip;
        expectToldAsAFullDisk(out, w);
    }
}

TEST_F(WriteFailureTest, EveryWriterOnADiskThatFillsUpTellsAFullDiskAndKeepsTheOldOutput) {
    importBig();
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.code);
        kvtest::ChildLimits limits;
        limits.small.push_back({tmp.path() / "exports" / w.code, 400 * 1024, false, 0});
        const kvtest::ChildOutcome out = exportLimited(w, limits);
        if (!out.skip.empty()) GTEST_SKIP() << out.skip;
        expectToldAsAFullDisk(out, w);
    }
}

class CommandLineWriteFailureTest : public ExportWithSettingsTest {
protected:
    void SetUp() override {
        ExportWithSettingsTest::SetUp();
        input = tmp.path() / "in" / "groot.sta";
        writeFile(input, bigMt940());
    }
    // The conversion in a child under `limits`, over an old output; the child reports its status,
    // its lines, the output folder's listing and the output's text.
    kvtest::ChildOutcome convertLimited(const std::string& kind, const fs::path& out, const kvtest::ChildLimits& limits,
                                        bool oldOutput = true) {
        return kvtest::runLimited(limits, [&](std::string& text) {
            if (oldOutput) writeFile(out, kOldOutput);
            std::ostringstream err;
            CAMTMT940class converter;
            const int status = CommandlineExecute({input.string(), "-e", kind, "-o", out.string()}, err, converter);
            text = err.str() + "--\n" + folderReport(out.parent_path(), out.filename().string());
            if (status <= 1 && kind == "EXCEL") text += archiveComplete(out) ? "complete\n" : "cut short\n";
            return status;
        });
    }
    // Exit 4, one line: the output and the full disk in words; the old output untouched, nothing
    // beside it; nothing on the terminal from a library.
    void expectOneFullDiskLine(const kvtest::ChildOutcome& out, const fs::path& output) {
        EXPECT_EQ(out.status, 4) << out.text;
        const std::string lines = out.text.substr(0, out.text.find("--\n"));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_EQ(lines, "korvalis: Het bestand " + output.string() +
                             " kon niet worden geschreven: de schijf is vol (" +
                             (lines.find("File too large") != std::string::npos ? "File too large"
                                                                                  : "No space left on device") +
                             "). Er is niets geschreven; een bestand dat er al stond, is ongewijzigd.\n");
        EXPECT_NE(out.text.find("files: " + output.filename().string() + "\ncontent: " + kOldOutput + "\n"),
                  std::string::npos)
            << out.text;
        EXPECT_EQ(out.stderrText, "");
    }
    fs::path input;
};

// A workbook under a file-size limit that the data set stays below but the sheet of rows passes.
// Before: exit 0 without a word and a workbook cut in the middle of a row.
TEST_F(CommandLineWriteFailureTest, AWorkbookUnderAFileSizeLimitEndsWithTheFullDiskSentence) {
    const fs::path out = tmp.path() / "limit" / "out.xlsx";
    kvtest::ChildLimits limits;
    limits.fileSize = 10 * 1024 * 1024;
    const kvtest::ChildOutcome result = convertLimited("EXCEL", out, limits);
    if (!result.skip.empty()) GTEST_SKIP() << result.skip;
    expectOneFullDiskLine(result, out);
    EXPECT_NE(result.text.find("File too large"), std::string::npos) << result.text;
}

// Every kind with its output on a disk that fills up: one sentence, exit 4, the old output kept.
// Before, the workbook printed two lines of its library and the generic text.
TEST_F(CommandLineWriteFailureTest, EveryKindOnAFullOutputDiskEndsWithTheFullDiskSentence) {
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{
             {"EXCEL", "out.xlsx"}, {"MT940", "out.sta"}, {"CAMT53", "out.xml"}, {"OFX", "out.ofx"}}) {
        SCOPED_TRACE(kind);
        const fs::path out = tmp.path() / ("small-" + kind) / name;
        kvtest::ChildLimits limits;
        limits.small.push_back({out.parent_path(), 512 * 1024, false, 0});
        const kvtest::ChildOutcome result = convertLimited(kind, out, limits);
        if (!result.skip.empty()) GTEST_SKIP() << result.skip;
        expectOneFullDiskLine(result, out);
    }
}

// A temporary folder (TMPDIR) with room for the conversion's data set (6 MB) but not for the
// workbook's sheet of rows (15 MB before it is packed): the workbook is written whole, as the
// workbook library keeps its temporary files beside the output. Before: exit 0 and a workbook cut
// short.
TEST_F(CommandLineWriteFailureTest, ASmallTemporaryFolderCostsTheWorkbookNothing) {
    const fs::path small = tmp.path() / "smalltmp";
    const fs::path out = tmp.path() / "roomy" / "out.xlsx";
    fs::create_directories(out.parent_path());
    kvtest::ChildLimits limits;
    limits.small.push_back({small, 9 * 1024 * 1024, false, 0});
    const kvtest::ChildOutcome result = kvtest::runLimited(limits, [&](std::string& text) {
        ::setenv("TMPDIR", small.c_str(), 1);
        std::ostringstream err;
        CAMTMT940class converter;
        const int status = CommandlineExecute({input.string(), "-e", "EXCEL", "-o", out.string()}, err, converter);
        text = err.str() + (archiveComplete(out) ? "complete\n" : "cut short\n") + folderReport(small, "");
        return status;
    });
    if (!result.skip.empty()) GTEST_SKIP() << result.skip;
    EXPECT_LE(result.status, 1) << result.text;
    EXPECT_NE(result.text.find("complete\n"), std::string::npos) << result.text;
    EXPECT_EQ(result.text.find("cut short"), std::string::npos) << result.text;
    // Nothing of the run stays in the temporary folder.
    EXPECT_NE(result.text.find("files:\n"), std::string::npos) << result.text;
    EXPECT_EQ(result.stderrText, "");
}

// A full temporary folder (TMPDIR), where the conversion keeps its data set: full of data, full of
// files (no folder can be made in it), or with room for the empty data set and a little more (the
// disk fills while the rows or the facts are stored). One sentence with the full disk in words, exit
// 4, no output, nothing left in the folder and nothing else on the terminal. Before: a line per
// failed fact on the terminal and "Databasefout in GeneriekeData: prepare: no such table" (or "...:
// cannot commit - no transaction is active"), or (no folder) exit 5, an "unexpected error".
TEST_F(CommandLineWriteFailureTest, AFullTemporaryFolderEndsWithTheFullDiskSentence) {
    struct Case {
        std::uint64_t bytes;
        bool fill;
        std::uint64_t inodes;
    };
    const Case cases[] = {{64 * 1024, true, 0}, {64 * 1024, true, 2}, {280 * 1024, false, 0},
                          {300 * 1024, false, 0}, {2 * 1024 * 1024, false, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.fill ? " filled" : "") + " inodes " + std::to_string(c.inodes));
        const fs::path full = tmp.path() / ("fulltmp" + std::to_string(++n));
        const fs::path out = tmp.path() / "out" / "out.sta";
        fs::create_directories(out.parent_path());
        kvtest::ChildLimits limits;
        limits.small.push_back({full, c.bytes, c.fill, c.inodes});
        const kvtest::ChildOutcome result = kvtest::runLimited(limits, [&](std::string& text) {
            ::setenv("TMPDIR", full.c_str(), 1);
            std::ostringstream err;
            CAMTMT940class converter;
            const int status = CommandlineExecute({input.string(), "-e", "MT940", "-o", out.string()}, err, converter);
            text = err.str() + "--\n" + folderReport(full, "");
            return status;
        });
        if (!result.skip.empty()) GTEST_SKIP() << result.skip;
        EXPECT_EQ(result.status, 4) << result.text;
        const std::string lines = result.text.substr(0, result.text.find("--\n"));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_NE(lines.find("de schijf is vol (No space left on device)"), std::string::npos) << lines;
        EXPECT_EQ(result.stderrText, "");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_NE(result.text.find(c.fill ? "--\nfiles: filler\n" : "--\nfiles:\n"), std::string::npos) << result.text;
    }
}

// A store that fails at any moment of the conversion is one sentence, in the same words whatever the
// moment: it names the input and the output and says that nothing was written and the old output is
// unchanged; the output's own disk (a DBASE output is built beside it) gives the sentence every
// output's write failure has. No library's or routine's words, nothing else on the terminal. Before:
// "geen tijdelijke map voor de omzetting: ...", "Fout met aanmaken database. Fout : ..." (neither file
// nor output named), "lezen mislukt: De transacties van bestand ... konden niet worden opgeslagen:
// ...", and for a DBASE output on a full disk the readers' sentence instead of the output's.
TEST_F(CommandLineWriteFailureTest, AFailedStoreIsOneSentenceAtEveryMoment) {
    struct Moment {
        const char* what;
        std::string kind;
        std::string outputFolder;  // under tmp
        kvtest::ChildLimits limits;
        bool tmpdir;  // the limits' small folder is TMPDIR
        bool outputSentence;
        const char* reason;
    };
    const fs::path base = tmp.path();
    auto small = [&](const char* name, std::uint64_t bytes, bool fill, std::uint64_t inodes) {
        kvtest::ChildLimits l;
        l.small.push_back({base / name, bytes, fill, inodes});
        return l;
    };
    kvtest::ChildLimits fileSize;
    fileSize.fileSize = 200 * 1024;
    fileSize.ignoreFileSizeSignal = true;
    const std::vector<Moment> moments = {
        {"no private folder", "MT940", "o1", small("t1", 64 * 1024, true, 2), true, false, "No space left on device"},
        {"the temporary data set's tables", "MT940", "o2", small("t2", 64 * 1024, true, 0), true, false,
         "No space left on device"},
        {"the rows in the temporary data set", "MT940", "o3", small("t3", 300 * 1024, false, 0), true, false,
         "No space left on device"},
        {"the rows under a file-size limit", "CAMT53", "o4", fileSize, false, false, "File too large"},
        {"a DBASE output's rows", "DBASE", "o5", small("o5", 300 * 1024, false, 0), false, true,
         "No space left on device"},
        {"a DBASE output's rows on a larger disk", "DBASE", "o6", small("o6", 1024 * 1024, false, 0), false, true,
         "No space left on device"},
        {"a DBASE output under a file-size limit", "DBASE", "o7", fileSize, false, true, "File too large"},
        {"an MT940 output's disk", "MT940", "o8", small("o8", 512 * 1024, false, 0), false, true,
         "No space left on device"},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        const fs::path out = base / m.outputFolder / (m.kind == "DBASE" ? "out.db" : "out.txt");
        fs::create_directories(out.parent_path());
        const kvtest::ChildOutcome result = kvtest::runLimited(m.limits, [&](std::string& text) {
            if (m.tmpdir) ::setenv("TMPDIR", m.limits.small.front().folder.c_str(), 1);
            writeFile(out, kOldOutput);
            std::ostringstream err;
            CAMTMT940class converter;
            const int status = CommandlineExecute({input.string(), "-e", m.kind, "-o", out.string()}, err, converter);
            text = err.str() + "--\n" + folderReport(out.parent_path(), out.filename().string());
            return status;
        });
        if (!result.skip.empty()) GTEST_SKIP() << result.skip;
        EXPECT_EQ(result.status, 4) << result.text;
        const std::string line = result.text.substr(0, result.text.find("--\n"));
        const std::string reason = std::string("de schijf is vol (") + m.reason + ")";
        if (m.outputSentence)
            EXPECT_EQ(line, "korvalis: Het bestand " + out.string() + " kon niet worden geschreven: " + reason +
                                ". Er is niets geschreven; een bestand dat er al stond, is ongewijzigd.\n");
        else
            EXPECT_EQ(line, "korvalis: Het bestand groot.sta kon niet worden omgezet: het opslaan in de tijdelijke "
                            "dataset van de omzetting is mislukt: " +
                                reason + ". Er is niets geschreven naar " + out.string() +
                                "; een bestand dat daar al stond, is ongewijzigd.\n");
        // The old output as it was, nothing beside it; nothing else on the terminal.
        EXPECT_NE(result.text.find("files: " + out.filename().string() + "\ncontent: " + kOldOutput + "\n"),
                  std::string::npos)
            << result.text;
        EXPECT_EQ(result.stderrText, "");
    }
}

// A data database written to a disk that fills up while the import is stored into it: the one
// sentence of a write failure of the output, the old output untouched and nothing beside it.
TEST_F(CommandLineWriteFailureTest, ADatabaseOnADiskThatFillsUpIsToldInOneSentence) {
    for (const std::uint64_t bytes : {std::uint64_t{300 * 1024}, std::uint64_t{1024 * 1024}}) {
        SCOPED_TRACE(bytes);
        const fs::path out = tmp.path() / ("db" + std::to_string(bytes)) / "out.db";
        kvtest::ChildLimits limits;
        limits.small.push_back({out.parent_path(), bytes, false, 0});
        const kvtest::ChildOutcome result = convertLimited("DBASE", out, limits);
        if (!result.skip.empty()) GTEST_SKIP() << result.skip;
        EXPECT_EQ(result.status, 4) << result.text;
        EXPECT_EQ(result.text.substr(0, result.text.find("--\n")),
                  "korvalis: Het bestand " + out.string() +
                      " kon niet worden geschreven: de schijf is vol (No space left on device). Er is niets "
                      "geschreven; een bestand dat er al stond, is ongewijzigd.\n");
        EXPECT_NE(result.text.find("files: out.db\ncontent: " + std::string(kOldOutput) + "\n"), std::string::npos)
            << result.text;
        EXPECT_EQ(result.stderrText, "");
    }
}

}  // namespace
