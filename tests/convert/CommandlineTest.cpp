// Command-line batch conversion "IN -e KIND -o OUT".

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "GoneProcess.h"
#include "convert/Commandline.h"
#include "convert/DriverTestSupport.h"
#include "core/Language.h"

using namespace drivertest;

namespace {

class CommandlineTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fs::create_directories(root / "work");
        fs::copy_file(fixture("mt940_two_entries.sta"), root / "work" / "in.sta");
        converter.rows = {{"in.sta", 2}};
    }
    int run(const std::string& args) {
        err.str("");
        return CommandlineExecute(args, err, converter);
    }
    // Exactly one line on standard error.
    void expectOneLine() const {
        const std::string text = err.str();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }

    StandInConverter converter;
    std::ostringstream err;
};

TEST_F(CommandlineTest, TheArgumentTextKeepsFoldersAndIsRecognised) {
    const char* argv[] = {"/usr/bin/korvalis", "/data/in.sta", "-e", "DBASE", "-o", "/data/out.sqlite"};
    const std::string text = commandLineText(6, const_cast<char**>(argv));
    EXPECT_EQ(text, "/data/in.sta -e DBASE -o /data/out.sqlite");
    EXPECT_TRUE(isCommandLineConversion(text));
    EXPECT_TRUE(isCommandLineConversion("in.sta -o out"));
    EXPECT_FALSE(isCommandLineConversion(""));
    EXPECT_FALSE(isCommandLineConversion("statement.sta"));
    EXPECT_FALSE(isCommandLineConversion("my-export.sta"));
}

TEST_F(CommandlineTest, OnlyTheOutputMarkerChangesNothing) {
    makeOldDataSet();
    const fs::path out = root / "work" / "out.sqlite";
    EXPECT_NE(run((root / "work" / "in.sta").string() + " -o " + out.string()), 0);
    expectOneLine();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
    EXPECT_TRUE(converter.calls().empty());
}

TEST_F(CommandlineTest, DbaseWritesACopyOfTheFreshDataDatabase) {
    makeOldDataSet();
    const fs::path out = root / "work" / "sub dir" / "out.sqlite";
    writeText(out, "an older file at the target");
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " -e DBASE -o " + out.string()), 0) << err.str();
    EXPECT_TRUE(err.str().empty());
    EXPECT_EQ(converter.calls(), std::vector<std::string>{"MT940:in.sta"});
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");  // the user's data set is not the one converted
    const auto f = facts(out);
    EXPECT_EQ(f.at("FILE000"), "in.sta|MT940|2");
    EXPECT_EQ(f.count("OLD"), 0u);
    EXPECT_EQ(f.at("transactions"), "2");
    EXPECT_EQ(transactionRows(out), 2);
}

TEST_F(CommandlineTest, RelativePathsAreTakenFromTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(root / "work");
    const int status = run("in.sta -e dbase -o copies/out.sqlite");
    fs::current_path(before);
    fs::create_directories(root / "work" / "copies");
    EXPECT_NE(status, 0);  // the folder "copies" did not exist yet
    expectOneLine();
    fs::current_path(root / "work");
    const int second = run("'in.sta' -e dbase -o 'copies/out.sqlite'");
    fs::current_path(before);
    EXPECT_EQ(second, 0) << err.str();
    EXPECT_TRUE(fs::exists(root / "work" / "copies" / "out.sqlite"));
}

TEST_F(CommandlineTest, AnUnknownKindReadsTheInputButWritesNothing) {
    const fs::path out = root / "work" / "out.htm";
    EXPECT_NE(run((root / "work" / "in.sta").string() + " -e HTML -o " + out.string()), 0);
    expectOneLine();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(converter.calls(), std::vector<std::string>{"MT940:in.sta"});  // read, in a private data database
    EXPECT_FALSE(fs::exists(dataDb()));
}

TEST_F(CommandlineTest, AnEmptyKindStopsBeforeReading) {
    makeOldDataSet();
    EXPECT_NE(run((root / "work" / "in.sta").string() + " -e  -o out.x"), 0);
    expectOneLine();
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
}

TEST_F(CommandlineTest, MessagesComeFromTheLanguageTable) {
    const fs::path out = root / "work" / "out.sqlite";
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " -e  -o " + out.string()), 2);
    EXPECT_EQ(err.str(), "korvalis: geen uitvoersoort opgegeven na -e\n");
    // With the French texts loaded the same run answers in French, the usage on one line.
    DECLenFUNCT::sTaal = "FR";
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " -e  -o " + out.string()), 2);
    EXPECT_EQ(err.str(), "korvalis: aucun type de sortie apr\u00e8s -e\n");
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " " + out.string()), 2);
    EXPECT_EQ(err.str(),
              "korvalis: usage : ENTR\u00c9E -e TYPE -o SORTIE (TYPE : CAMT53, MT940, OFX, EXCEL ou DBASE)\n");
    EXPECT_TRUE(converter.calls().empty());
}

TEST_F(CommandlineTest, AnUnrecognisedInputLeavesTheDataDatabaseAlone) {
    makeOldDataSet();
    fs::copy_file(fixture("notes.txt"), root / "work" / "notes.txt");
    const fs::path out = root / "work" / "out.sqlite";
    EXPECT_NE(run((root / "work" / "notes.txt").string() + " -e DBASE -o " + out.string()), 0);
    expectOneLine();
    EXPECT_NE(err.str().find("notes.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
    // A missing input is answered the same way.
    EXPECT_NE(run((root / "work" / "gone.sta").string() + " -e DBASE -o " + out.string()), 0);
    expectOneLine();
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
}

// A valid OFX 2 file (XML) is not read: the one line on standard error says so, in the user's
// language, and the status is that of an input that is not converted. Before, it was "not
// recognised as a bank file".
TEST_F(CommandlineTest, AnOfx2InputIsToldAsNotReadInTheUsersLanguage) {
    makeOldDataSet();
    const fs::path in = root / "work" / "statement.ofx";
    fs::copy_file(fixture("ofx2_statement.ofx"), in);
    const fs::path out = root / "work" / "out.sqlite";
    const struct {
        const char* language;
        std::string line;
    } cases[] = {
        {"NL", "OFX 2 (XML) wordt niet ingelezen, alleen OFX 1 (SGML): " + in.string()},
        {"EN", "OFX 2 (XML) is not read, only OFX 1 (SGML): " + in.string()},
        {"DE", "OFX 2 (XML) wird nicht eingelesen, nur OFX 1 (SGML): " + in.string()},
        {"FR", "OFX 2 (XML) n\u2019est pas lu, seulement OFX 1 (SGML) : " + in.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        DECLenFUNCT::sTaal = c.language;
        ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
        EXPECT_EQ(run(in.string() + " -e DBASE -o " + out.string()), 3);
        EXPECT_EQ(err.str(), "korvalis: " + c.line + "\n");
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(converter.calls().empty());
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
}

TEST_F(CommandlineTest, AnInputTypeWithoutConversionLeavesTheDataSetAlone) {
    makeOldDataSet();
    fs::copy_file(fixture("mt942_intraday.txt"), root / "work" / "intraday.txt");
    const fs::path out = root / "work" / "out.sqlite";
    EXPECT_NE(run((root / "work" / "intraday.txt").string() + " -e DBASE -o " + out.string()), 0);
    expectOneLine();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(converter.calls().empty());
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
    EXPECT_EQ(transactionRows(dataDb()), 1);
}

TEST_F(CommandlineTest, WritersAreCalledWithTheOutputAsTarget) {
    DECLenFUNCT::iBankSELECTED = 3;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CAMT53", "write:10:3"}, {"MT940", "write:20:3"}, {"OFX", "write:11"}, {"EXCEL", "write:95"}};
    for (const auto& [kind, call] : cases) {
        StandInConverter fresh;
        fresh.rows = {{"in.sta", 1}};
        const fs::path out = root / "work" / ("out-" + kind);
        err.str("");
        EXPECT_EQ(
            CommandlineExecute((root / "work" / "in.sta").string() + " -e " + kind + " -o " + out.string(), err, fresh),
            0)
            << kind << err.str();
        EXPECT_EQ(fresh.calls(), (std::vector<std::string>{"MT940:in.sta", call})) << kind;
        EXPECT_TRUE(fs::exists(out)) << kind;
        EXPECT_EQ(CAMTMT940::fBankFiles, std::vector<fs::path>{out});
    }
    // The input file is never touched.
    EXPECT_EQ(readText(root / "work" / "in.sta"), readText(fixture("mt940_two_entries.sta")));
}

// The names the main window's export options show are kinds too: the window offers "CAMT053", which
// the command line refused as unknown. A kind the command line does not write stays unknown under
// its window name.
TEST_F(CommandlineTest, TheNamesTheWindowShowsAreKindsToo) {
    DECLenFUNCT::iBankSELECTED = 3;
    const fs::path in = root / "work" / "in.sta";
    const std::vector<std::pair<std::vector<std::string>, std::string>> written = {
        {{"CAMT053"}, "write:10:3"},
        {{"camt053"}, "write:10:3"},
        {{"Excel"}, "write:95"},
        {{"Open", "Financial", "Exchange", "(OFX)"}, "write:11"},  // as a shell hands it over unquoted
    };
    for (const auto& [kind, call] : written) {
        SCOPED_TRACE(kind.front());
        StandInConverter fresh;
        fresh.rows = {{"in.sta", 1}};
        const fs::path out = root / "work" / "out-window-kind";
        std::vector<std::string> args = {in.string(), "-e"};
        args.insert(args.end(), kind.begin(), kind.end());
        args.insert(args.end(), {"-o", out.string()});
        err.str("");
        EXPECT_EQ(CommandlineExecute(args, err, fresh), 0) << err.str();
        EXPECT_EQ(fresh.calls(), (std::vector<std::string>{"MT940:in.sta", call}));
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
    for (const std::string kind : {"CODA", "HTML view"}) {
        SCOPED_TRACE(kind);
        const fs::path out = root / "work" / "out-not-written";
        EXPECT_EQ(run(in.string() + " -e " + kind + " -o " + out.string()), 2);
        EXPECT_EQ(err.str(), "korvalis: onbekende uitvoersoort: " + kind + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CommandlineTest, AReaderOrWriterThatReportsAProblemGivesANonZeroStatus) {
    struct FailingWriter : StandInConverter {
        void WriteCAMT053(std::int64_t) override {
            ErrorModule::AddERRORrow("Schrijffout: geen toegang");
            ErrorModule::bIsError = true;
            CAMTMT940::bBANKklaar = true;
        }
    } failing;
    failing.rows = {{"in.sta", 1}};
    const fs::path out = root / "work" / "out.xml";
    err.str("");
    EXPECT_NE(CommandlineExecute((root / "work" / "in.sta").string() + " -e CAMT53 -o " + out.string(), err, failing),
              0);
    expectOneLine();
    EXPECT_NE(err.str().find("geen toegang"), std::string::npos);

    struct FailingReader : StandInConverter {
        RunReport ReadMT940(bool) override {
            const ReportScope scope;
            CAMTMT940::sERROR.set("Fout in regel 3 van in.sta\nmeer tekst");
            CAMTMT940::bBANKklaar = true;
            return scope.finish();
        }
    } badRead;
    err.str("");
    EXPECT_NE(CommandlineExecute((root / "work" / "in.sta").string() + " -e DBASE -o " + (root / "x.sqlite").string(),
                                 err, badRead),
              0);
    expectOneLine();
    EXPECT_FALSE(fs::exists(root / "x.sqlite"));
}

}  // namespace

namespace {

// A statement that does not add up is written as read, and told on standard error with exit status 1:
// statements 00102/001 (a cent) and 00103/001 (an entry short) of the fixture.
TEST_F(CommandlineTest, AStatementThatDoesNotAddUpIsWrittenAndToldOnStandardError) {
    fs::copy_file(fs::path(KV_FIXTURES) / "mt940" / "totals" / "statements.sta", root / "work" / "totals.sta");
    CAMTMT940class plain;
    const fs::path out = root / "work" / "totals.sqlite";
    err.str("");
    EXPECT_EQ(CommandlineExecute((root / "work" / "totals.sta").string() + " -e DBASE -o " + out.string(), err, plain), 1)
        << err.str();
    const std::string text = err.str();
    for (const char* part : {"Afschrift 00102/001 van rekening NL91ABNA0417164300 in bestand totals.sta klopt niet: "
                             "eindsaldo volgens het bestand 39,98, ingelezen 39,99, verschil +0,01.",
                             "Afschrift 00103/001 van rekening NL91ABNA0417164300 in bestand totals.sta klopt niet: "
                             "eindsaldo volgens het bestand 14,99, ingelezen 34,99, verschil +20,00."})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(transactionRows(out), 7);
}

TEST_F(CommandlineTest, DbaseWithTheProgramsOwnMt940Reader) {
    CAMTMT940class plain;
    const fs::path out = root / "work" / "real.sqlite";
    err.str("");
    EXPECT_EQ(CommandlineExecute((root / "work" / "in.sta").string() + " -e DBASE -o " + out.string(), err, plain), 0)
        << err.str();
    const auto f = facts(out);
    EXPECT_EQ(f.at("FILE000"), "in.sta|MT940|2");
    EXPECT_EQ(f.at("StartDate"), "2024-01-02");
    EXPECT_EQ(f.at("Progversion"), DECLenFUNCT::sProgvers);
    EXPECT_EQ(transactionRows(out), 2);
}

}  // namespace

namespace {

TEST_F(CommandlineTest, EverythingAfterTheOutputMarkerIsTheOutputPath) {
    const fs::path out = root / "work" / "out copy.sqlite --force";
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " -e DBASE -o " + out.string()), 0) << err.str();
    EXPECT_TRUE(fs::exists(out));
}

}  // namespace

namespace {

// The database conversion imports straight into the file that becomes its output (a temporary file
// beside the target), never into a copy elsewhere that is copied afterwards; the target is
// replaced only once the database is complete.
TEST_F(CommandlineTest, DbaseImportsStraightIntoTheFileBesideItsOutput) {
    const fs::path out = root / "work" / "out.sqlite";
    writeText(out, "an older file at the target");
    std::vector<fs::path> readInto;
    std::vector<std::string> targetWhileReading;
    converter.whileReading = [&] {
        readInto.push_back(converter.fDatabase);
        targetWhileReading.push_back(readText(out));
    };
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " -e DBASE -o " + out.string()), 0) << err.str();
    ASSERT_EQ(readInto.size(), 1u);
    EXPECT_EQ(readInto[0].parent_path(), out.parent_path());
    EXPECT_NE(readInto[0], out);
    EXPECT_EQ(targetWhileReading, std::vector<std::string>{"an older file at the target"});
    EXPECT_EQ(transactionRows(out), 2);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "work")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.sta", "out.sqlite"}));
}

// A failed database conversion leaves nothing beside its target and the target as it was.
TEST_F(CommandlineTest, AFailedDbaseConversionLeavesTheTargetAndNoTemporaryFile) {
    const fs::path out = root / "work" / "out.sqlite";
    writeText(out, "an older file at the target");
    converter.throwOn = "in.sta";
    EXPECT_NE(run((root / "work" / "in.sta").string() + " -e DBASE -o " + out.string()), 0);
    EXPECT_EQ(readText(out), "an older file at the target");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "work")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.sta", "out.sqlite"}));
}

// An output name at the file system's limit (255 bytes) is written; the temporary name beside it is
// shortened to fit.
TEST_F(CommandlineTest, AnOutputNameAtTheLengthLimitIsWritten) {
    const fs::path out = root / "work" / (std::string(248, 'd') + ".sqlite");
    ASSERT_EQ(out.filename().string().size(), 255u);
    EXPECT_EQ(run((root / "work" / "in.sta").string() + " -e DBASE -o " + out.string()), 0) << err.str();
    // SQLite itself opens no file whose journal name would pass the limit: look at a copy.
    fs::copy_file(out, root / "work" / "short.sqlite");
    EXPECT_EQ(transactionRows(root / "work" / "short.sqlite"), 2);
    CAMTMT940class plain;
    const fs::path statement = root / "work" / (std::string(251, 'm') + ".sta");
    err.str("");
    EXPECT_EQ(CommandlineExecute((root / "work" / "in.sta").string() + " -e MT940 -o " + statement.string(), err, plain),
              0)
        << err.str();
    EXPECT_TRUE(fs::exists(statement));
}

// The private folders of killed conversions (each may hold a whole copy of someone's data) are
// removed by the next conversion once their process is gone; a live run's folder stays.
TEST_F(CommandlineTest, PrivateFoldersOfKilledRunsAreRemovedByTheNextRun) {
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    const pid_t gone = kvtest::goneProcess();
    const fs::path dead = tmp / ("korvalis-convert-" + std::to_string(gone) + "-a1B2c3");
    const fs::path live = tmp / ("korvalis-convert-" + std::to_string(::getppid()) + "-d4E5f6");
    writeText(dead / "data.sqlite", "a whole copy of the data");
    writeText(live / "data.sqlite", "a live run's data");
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const int status = run((root / "work" / "in.sta").string() + " -e DBASE -o " + (root / "work" / "o.sqlite").string());
    if (saved)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live / "data.sqlite"));
    // The run's own private folder is gone too.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{live.filename().string()});
}

}  // namespace

namespace {

// A statement file of many more rows than the reader hands over at once: the database conversion
// stores every row in file order, and its facts count them all.
TEST_F(CommandlineTest, DbaseOfAFileOfManyBatchesKeepsEveryRowInOrder) {
    const fs::path in = root / "work" / "many.sta";
    {
        std::string text = ":20:REF1\n:25:NL91ABNA0417164300\n:28C:1\n:60F:C240101EUR0,00\n";
        for (int n = 1; n <= 1500; ++n)
            text += ":61:2401020102C" + std::to_string(n) + ",00NTRFNONREF\n:86:/REMI/USTD//entry " +
                    std::to_string(n) + "/\n";
        text += ":62F:C240102EUR1125750,00\n";
        writeText(in, text);
    }
    CAMTMT940class plain;
    const fs::path out = root / "work" / "many.sqlite";
    err.str("");
    EXPECT_EQ(CommandlineExecute(in.string() + " -e DBASE -o " + out.string(), err, plain), 0) << err.str();
    const auto f = facts(out);
    EXPECT_EQ(f.at("FILE000"), "many.sta|MT940|1500");
    EXPECT_EQ(f.at("transactions"), "1500");
    Db db(out.string(), "", OpenMode::ReadOnly);
    Statement st = db.prepare("SELECT NTRYcount, Amt FROM Transactions ORDER BY rowid");
    int n = 0;
    while (st.step()) {
        ++n;
        ASSERT_EQ(st.getInt64(0), n);
        ASSERT_EQ(st.getDouble(1), static_cast<double>(n));
    }
    EXPECT_EQ(n, 1500);
}

}  // namespace

namespace {

// A statement that does not add up is stored as read and told on standard error, with status 1.
TEST_F(CommandlineTest, AStatementThatDoesNotAddUpIsToldOnStandardError) {
    CAMTMT940class plain;
    fs::copy_file(fs::path(KV_FIXTURES) / "coda" / "hostile" / "totals_differ.cod", root / "work" / "april.cod");
    const fs::path out = root / "work" / "april.sqlite";
    err.str("");
    EXPECT_EQ(CommandlineExecute((root / "work" / "april.cod").string() + " -e DBASE -o " + out.string(), err, plain),
              1);
    EXPECT_EQ(transactionRows(out), 2);
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;  // closing balance, records, debit sum
    for (const char* part : {"april.cod", "054", "BE68539007547034", "1.302,67", "1.302,66", "-0,01"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
