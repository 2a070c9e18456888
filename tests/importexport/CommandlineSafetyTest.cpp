// The command-line conversion beside a user's real data set: it works in a private data database,
// never touches the application's data.sqlite, runs beside another conversion, refuses to write
// over its input, takes its arguments as received and tells clean, warned and failed runs apart.

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "convert/Commandline.h"
#include "ScopedEnv.h"
#include "convert/DriverTestSupport.h"
#include "core/Language.h"

using namespace drivertest;

namespace {

fs::path readerFixture(const std::string& relative) { return fs::path(KV_FIXTURES) / relative; }

// An MT940 statement of `entries` entries of 1.00 each on the given account.
std::string mt940Statement(const std::string& account, int entries) {
    std::string s = ":20:STARTUMSE\r\n:25:" + account + "\r\n:28C:00001/001\r\n:60F:C240101EUR0,00\r\n";
    for (int i = 0; i < entries; ++i) s += ":61:2401010101C1,00NTRFNONREF\r\n:86:Post " + std::to_string(i) + "\r\n";
    s += ":62F:C240101EUR" + std::to_string(entries) + ",00\r\n";
    return s;
}

class CommandlineSafety : public DriverTest {
protected:
    int run(const std::vector<std::string>& args) {
        err.str("");
        CAMTMT940class plain;
        return CommandlineExecute(args, err, plain);
    }
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err.str());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::ostringstream err;
};

TEST_F(CommandlineSafety, TheUsersDataSetStaysByteIdenticalWhateverTheRunDoes) {
    makeOldDataSet();
    const std::string before = readText(dataDb());
    fs::create_directories(root / "work");
    fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
    fs::copy_file(readerFixture("camt/broken/truncated.xml"), root / "work" / "broken.xml");

    // A good run, a run that fails in the reader, and a run with an unknown kind.
    EXPECT_EQ(run({(root / "work" / "in.sta").string(), "-e", "DBASE", "-o", (root / "work" / "out.sqlite").string()}),
              0)
        << err.str();
    EXPECT_EQ(transactionRows(root / "work" / "out.sqlite"), 2);
    EXPECT_NE(
        run({(root / "work" / "broken.xml").string(), "-e", "DBASE", "-o", (root / "work" / "b.sqlite").string()}), 0);
    EXPECT_NE(run({(root / "work" / "in.sta").string(), "-e", "HTML", "-o", (root / "work" / "x.htm").string()}), 0);

    EXPECT_EQ(readText(dataDb()), before);
    EXPECT_EQ(DECLenFUNCT::fappDATA, root / "appdata");  // put back after each run
    // Nothing of the private data databases is left behind in the application folder.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root / "appdata")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data.sqlite", "main.sqlite"}));
}

TEST_F(CommandlineSafety, TwoConversionsAtOnceGiveTwoCorrectOutputs) {
    makeOldDataSet();
    const std::string before = readText(dataDb());
    fs::create_directories(root / "work");
    writeText(root / "work" / "a.sta", mt940Statement("NL91ABNA0417164300", 3000));
    writeText(root / "work" / "b.sta", mt940Statement("NL20RABO0300065264", 2000));

    // Two processes under one home, as two conversions started from two shells.
    std::vector<pid_t> children;
    for (const char* name : {"a", "b"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::ostringstream quiet;
            CAMTMT940class plain;
            const int status =
                CommandlineExecute({(root / "work" / (std::string(name) + ".sta")).string(), "-e", "DBASE", "-o",
                                    (root / "work" / (std::string(name) + ".sqlite")).string()},
                                   quiet, plain);
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(transactionRows(root / "work" / "a.sqlite"), 3000);
    EXPECT_EQ(transactionRows(root / "work" / "b.sqlite"), 2000);
    EXPECT_EQ(facts(root / "work" / "a.sqlite").at("FILE000"), "a.sta|MT940|3000");
    EXPECT_EQ(facts(root / "work" / "b.sqlite").at("FILE000"), "b.sta|MT940|2000");
    {
        Db db((root / "work" / "b.sqlite").string(), "", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN <> 'NL20RABO0300065264'");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getInt64(0), 0);
    }
    EXPECT_EQ(readText(dataDb()), before);
}

TEST_F(CommandlineSafety, AnOutputThatIsTheInputIsRefused) {
    fs::create_directories(root / "work");
    const fs::path in = root / "work" / "in.sta";
    fs::copy_file(fixture("mt940_two_entries.sta"), in);
    fs::create_symlink(in, root / "work" / "link.sta");
    const std::string original = readText(in);
    for (const fs::path& out : {in, root / "work" / "link.sta", root / "work" / "." / "in.sta"}) {
        EXPECT_EQ(run({in.string(), "-e", "DBASE", "-o", out.string()}), 2) << out;
        ASSERT_EQ(errLines().size(), 1u) << err.str();
        EXPECT_NE(err.str().find("invoerbestand zelf"), std::string::npos) << err.str();
        EXPECT_EQ(readText(in), original);
    }
    // No temporary copy is left beside the target.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "work")) ++files;
    EXPECT_EQ(files, 2u);
}

TEST_F(CommandlineSafety, ArgumentsAreTakenAsReceived) {
    fs::create_directories(root / "work" / "exports -e march");
    const fs::path in = root / "work" / "exports -e march" / "statement -o copy.sta";
    fs::copy_file(fixture("mt940_two_entries.sta"), in);
    const fs::path out = root / "work" / "out -e x.sqlite";
    const char* argv[] = {"korvalis", in.c_str(), "-e", "DBASE", "-o", out.c_str()};
    const auto args = commandLineArguments(6, const_cast<char**>(argv));
    ASSERT_EQ(args.size(), 5u);
    EXPECT_TRUE(isCommandLineConversion(args));
    EXPECT_FALSE(isCommandLineConversion(std::vector<std::string>{"my -e file.sta"}));
    EXPECT_EQ(run(args), 0) << err.str();
    EXPECT_EQ(facts(out).at("FILE000"), "statement -o copy.sta|MT940|2");
}

TEST_F(CommandlineSafety, ExitStatusTellsCleanWarnedAndFailedApart) {
    fs::create_directories(root / "work");
    struct Case {
        std::string input;  // fixture below tests/fixtures
        int status;         // 0 clean, 1 written with warnings, 4 failed
        std::string stderrHas;
    };
    const std::vector<Case> cases = {
        {"mt940/generic.sta", 0, ""},
        // Stored rows with a warning: written; each warning one line.
        {"mt940/missing_closing.sta", 1, "Afschrift zonder eindsaldo"},
        {"mt940/swift_type_s.sta", 0, ""},
        {"coda/broken/no_trailer.cod", 1, "geen afsluitend record 9"},
        {"ofx/ofx102_bad_values.ofx", 1, "ongeldig bedrag, niet opgeslagen '1e308'"},
        // Nothing stored: failed, with the reader's real reason.
        {"camt/broken/truncated.xml", 4, "Het bestand is geen geldig XML-document: regel "},
    };
    for (const Case& c : cases) {
        const fs::path in = root / "work" / fs::path(c.input).filename();
        fs::copy_file(readerFixture(c.input), in, fs::copy_options::overwrite_existing);
        const fs::path out = root / "work" / (in.filename().string() + ".sqlite");
        EXPECT_EQ(run({in.string(), "-e", "DBASE", "-o", out.string()}), c.status) << c.input << "\n" << err.str();
        EXPECT_EQ(fs::exists(out), c.status < 2) << c.input;
        if (c.stderrHas.empty()) {
            EXPECT_EQ(err.str(), "") << c.input;
        } else {
            EXPECT_NE(err.str().find(c.stderrHas), std::string::npos) << c.input << "\n" << err.str();
            EXPECT_EQ(err.str().find("READ, BANKTYPE"), std::string::npos) << err.str();
            // One language: no English half of a Dutch line, no label of the report window.
            for (const char* foreign : {" / ", "Foutcode", "base64"})
                EXPECT_EQ(err.str().find(foreign), std::string::npos) << err.str();
        }
    }
    // The warnings of one file: one line each (the three values the format does not allow, and the
    // three rows the row check finds stored without an amount or with a date that is none).
    const fs::path in = root / "work" / "bad.ofx";
    fs::copy_file(readerFixture("ofx/ofx102_bad_values.ofx"), in);
    EXPECT_EQ(run({in.string(), "-e", "DBASE", "-o", (root / "work" / "bad.sqlite").string()}), 1);
    EXPECT_EQ(errLines().size(), 6u) << err.str();
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> folderContents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = readText(e.path());
    return out;
}

// The program's own folder (the data set, the settings, the parked data sets, the history of
// questions) is never an output: named as it is, through "..", through a linked folder, or through a
// link at the output path (also one to a file not there yet). The run stops before it reads,
// exit 2, with one line naming the folder, and nothing in the folder changes.
TEST_F(CommandlineSafety, TheProgramsOwnFolderIsNeverAnOutput) {
    makeOldDataSet();
    const fs::path app = DECLenFUNCT::fappDATA;
    const fs::path work = root / "work";
    fs::create_directories(work / "sub");
    fs::copy_file(fixture("mt940_two_entries.sta"), work / "in.sta");
    fs::copy_file(dataDb(), app / "NL6901.swap");
    writeText(app / "AIQueryHistorie.sqlite", "the history of questions");
    fs::create_directory_symlink(app, work / "linked");
    fs::create_symlink(app / "data.sqlite", work / "out.sqlite");
    fs::create_symlink(fs::path("..") / "appdata" / "new.sta", work / "ahead.sta");
    const auto before = folderContents(app);

    struct Case {
        const char* kind;
        fs::path output;
    };
    const Case cases[] = {
        {"DBASE", app / "data.sqlite"},
        {"MT940", app / "data.sqlite"},
        {"DBASE", app / "main.sqlite"},
        {"DBASE", app / "NL6901.swap"},
        {"EXCEL", app / "AIQueryHistorie.sqlite"},
        {"CAMT53", app / "new.xml"},
        {"DBASE", app},
        {"DBASE", work / "sub" / ".." / ".." / "appdata" / "data.sqlite"},
        {"DBASE", work / "linked" / "data.sqlite"},
        {"MT940", work / "linked" / "new.sta"},
        {"DBASE", work / "out.sqlite"},
        {"MT940", work / "ahead.sta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " -o " + c.output.string());
        EXPECT_EQ(run({(work / "in.sta").string(), "-e", c.kind, "-o", c.output.string()}), 2);
        ASSERT_EQ(errLines().size(), 1u) << err.str();
        EXPECT_NE(err.str().find("eigen map van Korvalis, " + app.string() + ","), std::string::npos) << err.str();
        EXPECT_EQ(folderContents(app), before);
    }
    EXPECT_TRUE(fs::is_symlink(work / "out.sqlite"));
    EXPECT_FALSE(fs::exists(app / "new.sta"));

    // In the user's language; the folder of the settings counts where it is set apart.
    DECLenFUNCT::sTaal = "EN";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    fs::create_directories(root / "settings");
    DECLenFUNCT::DBfolderALG = root / "settings" / "main.sqlite";
    EXPECT_EQ(run({(work / "in.sta").string(), "-e", "DBASE", "-o", (root / "settings" / "x.sqlite").string()}), 2);
    EXPECT_EQ(err.str(), "korvalis: the output file " + (root / "settings" / "x.sqlite").string() +
                             " lies in Korvalis's own folder " + (root / "settings").string() +
                             ", which holds the data set, the settings and the parked data sets; nothing was written\n");
    EXPECT_FALSE(fs::exists(root / "settings" / "x.sqlite"));

    // A folder whose name only begins as the program's does is an ordinary output.
    EXPECT_EQ(run({(work / "in.sta").string(), "-e", "DBASE", "-o", (root / "appdata2" / "out.sqlite").string()}), 4);
    fs::create_directories(root / "appdata2");
    EXPECT_EQ(run({(work / "in.sta").string(), "-e", "DBASE", "-o", (root / "appdata2" / "out.sqlite").string()}), 0)
        << err.str();
    EXPECT_EQ(transactionRows(root / "appdata2" / "out.sqlite"), 2);
}

// Without a start-up naming it, the program's own folder is the one of XDG_DATA_HOME.
TEST_F(CommandlineSafety, TheOwnFolderOfTheEnvironmentIsRefusedToo) {
    const kvtest::ScopedEnv xdg("XDG_DATA_HOME", (root / "xdg").string());
    DECLenFUNCT::fappDATA.clear();
    DECLenFUNCT::DBfolderALG.clear();
    fs::create_directories(root / "xdg" / "Korvalis");
    fs::create_directories(root / "work");
    fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
    writeText(root / "xdg" / "Korvalis" / "data.sqlite", "the user's data set");
    EXPECT_EQ(run({(root / "work" / "in.sta").string(), "-e", "DBASE", "-o",
                   (root / "xdg" / "Korvalis" / "data.sqlite").string()}),
              2)
        << err.str();
    EXPECT_EQ(readText(root / "xdg" / "Korvalis" / "data.sqlite"), "the user's data set");
}

}  // namespace
