// The import and export worker without a window: batch order, per-file and summary facts, what
// happens to unrecognised and failing files, exports and Cancel.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/Text.h"
#include "GoneProcess.h"
#include "convert/BatchRun.h"
#include "convert/DriverTestSupport.h"
#include "core/Language.h"
#include "core/TempFiles.h"

using namespace drivertest;
using importexport::RunOutcome;
using importexport::RunStatus;

namespace {

// Drives importexport::ThreadADF_Run on files it writes below root. The input goes in through
// static fields of CAMTMT940 (file list, action code), and the result comes back through status,
// the rows of ErrorModule and the facts stored in data.sqlite. Because those fields are static, a
// run must set the file list and action before it starts.
class WorkerTest : public DriverTest {
protected:
    // Builds the path and nothing more: the file need not exist, which is how a test names a
    // vanished one.
    fs::path in(const std::string& name) const { return root / "in" / name; }

    void addMt940(const std::string& name) { writeText(in(name), mt940Text(name)); }
    void addCamt(const std::string& name) {
        // in("") ends in a slash, so its parent_path() is the folder root/in itself. copy_file
        // makes no folders, so this one has to exist first.
        fs::create_directories(in("").parent_path());
        // Without copy options copy_file throws when the target exists, so a name can be added
        // once per test.
        fs::copy_file(fixture("camt053_one_entry.xml"), in(name));
    }
    void addUnrecognised(const std::string& name) { writeText(in(name), "just some notes\n"); }

    // Runs one batch on the calling thread, so every result is ready when it returns. It reuses
    // the fixture's status; a test that wants a fresh one for a second run makes its own RunStatus
    // and calls ThreadADF_Run itself.
    RunOutcome runImport(StandInConverter& converter, std::vector<std::string> names,
                         importexport::WorkerHooks hooks = {}) {
        CAMTMT940::fBankFiles.clear();
        for (const auto& n : names) CAMTMT940::fBankFiles.push_back(in(n));
        CAMTMT940::sBANKactie.set("READ");
        // Nobody asks this source to stop, so the run goes to its own end; the Cancel test passes
        // the token of a real thread instead.
        std::stop_source source;
        importexport::ThreadADF_Run(converter, status, source.get_token(), hooks);
        return status.result();
    }

    std::vector<std::string> reportRows() const { return ErrorModule::sErrorData.get(); }
    // Names in the application-data folder, sorted.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        // No name is filtered out, so a build or journal left behind shows up in a comparison. A
        // directory iterator has no defined order, hence the sort below.
        for (const auto& e : fs::directory_iterator(DECLenFUNCT::fappDATA)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Compares whole rows, so a wording that differs by one character counts as absent. Tests that
    // know just part of a row search reportRows() themselves.
    bool reportHas(const std::string& row) const {
        for (const auto& r : reportRows())
            if (r == row) return true;
        return false;
    }

    RunStatus status;
};

// The names go in as c, a, b and must be read as a, b, c. The FILE numbers follow the sorted
// order, and the summary is the sum of the rows: 10 + 0 + 5 = 15.
TEST_F(WorkerTest, ReadsTheBatchInNameOrderAndRecordsEveryFile) {
    addMt940("c.sta");
    addCamt("a.xml");
    addMt940("b.940");
    StandInConverter converter;
    converter.rows = {{"a.xml", 10}, {"b.940", 0}, {"c.sta", 5}};

    EXPECT_EQ(runImport(converter, {"c.sta", "a.xml", "b.940"}), RunOutcome::Finished);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(converter.calls(), (std::vector<std::string>{"CAMT:a.xml", "MT940:b.940", "MT940:c.sta"}));
    // The worker sorts the shared list itself, so other code that reads fBankFiles after a run
    // sees the sorted order.
    EXPECT_EQ(CAMTMT940::fBankFiles.front().filename(), "a.xml");

    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE000"], "a.xml|CAMT|10");
    // A file that was read but stored no rows still gets its fact, with a count of 0.
    EXPECT_EQ(f["FILE001"], "b.940|MT940|0");
    EXPECT_EQ(f["FILE002"], "c.sta|MT940|5");
    EXPECT_EQ(f["transactions"], "15");
    EXPECT_EQ(f["FileCount"], "3");
    EXPECT_EQ(CAMTMT940::iFileCount, 3);
    EXPECT_EQ(CAMTMT940::iBANKfileCount, 3);
    EXPECT_EQ(CAMTMT940::iBANKfileCurrent, 3);
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_TRUE(status.ended);
}

// The order is by file name, without case and without the folder. A byte order would put "B" (66)
// before "a" (97), and an order by whole path would put in/a.sta before in/x/a.sta. The two equal
// names keep the order in which they were given, which takes a stable sort.
TEST_F(WorkerTest, EqualNamesKeepTheirOrderAndCaseDoesNotDecideTheOrder) {
    addMt940("B.sta");
    addMt940("a.sta");
    writeText(root / "in" / "x" / "a.sta", mt940Text("x"));
    StandInConverter converter;
    CAMTMT940::fBankFiles = {in("B.sta"), root / "in" / "x" / "a.sta", in("a.sta")};
    CAMTMT940::sBANKactie.set("READ");
    std::stop_source source;
    importexport::ThreadADF_Run(converter, status, source.get_token());
    // An ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(CAMTMT940::fBankFiles.size(), 3u);
    EXPECT_EQ(CAMTMT940::fBankFiles[0], root / "in" / "x" / "a.sta");
    EXPECT_EQ(CAMTMT940::fBankFiles[1], in("a.sta"));
    EXPECT_EQ(CAMTMT940::fBankFiles[2], in("B.sta"));
}

TEST_F(WorkerTest, AnUnrecognisedFileInTheMiddleIsReportedAndSkipped) {
    addMt940("a.sta");
    addUnrecognised("b.txt");
    addMt940("c.sta");
    StandInConverter converter;
    converter.rows = {{"a.sta", 2}, {"c.sta", 3}};
    // Counters left over from an earlier run must not decide anything.
    CAMTMT940::iBANKcurrent = 7;
    CAMTMT940::iBANKtotal = 7;

    EXPECT_EQ(runImport(converter, {"a.sta", "b.txt", "c.sta"}), RunOutcome::Finished);
    EXPECT_EQ(converter.calls(), (std::vector<std::string>{"MT940:a.sta", "MT940:c.sta"}));
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE000"], "a.sta|MT940|2");
    // The number belongs to the place in the batch, not to the count of files read: b.txt uses up
    // 001 without a fact, and c.sta stays 002. count() is used because f["FILE001"] would add the
    // key it looks for.
    EXPECT_EQ(f.count("FILE001"), 0u);
    EXPECT_EQ(f["FILE002"], "c.sta|MT940|3");
    EXPECT_EQ(f["transactions"], "5");
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(reportHas("Niet herkend als bankbestand en genegeerd: b.txt"));
    EXPECT_TRUE(reportHas("BESTAND NIET HERKEND"));
    // The refused file is counted too: three chosen, two read.
    EXPECT_EQ(CAMTMT940::iFileCount, 3);
}

// A refused file is no failure of the run: the outcome is Finished, and the refusal shows in the
// report alone. The old set is known by its one transaction and its OLD fact.
TEST_F(WorkerTest, ASingleUnrecognisedFileLeavesTheOldDataSet) {
    makeOldDataSet();
    addUnrecognised("notes.sta");
    StandInConverter converter;
    EXPECT_EQ(runImport(converter, {"notes.sta"}), RunOutcome::Finished);
    EXPECT_TRUE(converter.calls().empty());
    EXPECT_EQ(transactionRows(dataDb()), 1);
    EXPECT_EQ(facts(dataDb())["OLD"], "yes");
    EXPECT_TRUE(reportHas("Niet herkend als bankbestand en genegeerd: notes.sta"));
}

// The window's error report of a batch with an OFX 2 file (XML): it is not read, and the report says
// why, not that it is no bank file; the other files are read.
TEST_F(WorkerTest, AnOfx2FileIsReportedAsNotReadAndSkipped) {
    addMt940("a.sta");
    // copy_file does not create in/, so the folder has to be there by now.
    fs::copy_file(fixture("ofx2_statement.ofx"), in("b.ofx"));
    StandInConverter converter;
    converter.rows = {{"a.sta", 2}};
    EXPECT_EQ(runImport(converter, {"a.sta", "b.ofx"}), RunOutcome::Finished);
    EXPECT_EQ(converter.calls(), (std::vector<std::string>{"MT940:a.sta"}));
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(reportHas("OFX 2 (XML) wordt niet ingelezen, alleen OFX 1 (SGML): b.ofx"))
        << ::testing::PrintToString(reportRows());
    EXPECT_TRUE(reportHas("Bestandsnaam        : b.ofx"));
    // The search is case-sensitive, so the capital heading and the sentence of the "not
    // recognised" report are each looked for.
    for (const auto& r : reportRows()) {
        EXPECT_EQ(r.find("NIET HERKEND"), std::string::npos) << r;
        EXPECT_EQ(r.find("Niet herkend"), std::string::npos) << r;
    }
}

TEST_F(WorkerTest, ABinaryOrVanishedFileIsReportedNotRead) {
    makeOldDataSet();
    std::string binary(3000, '\0');
    // 37 and 256 share no factor, so the bytes run through all 256 values before they repeat: 0,
    // 37, 74, 111, 148, 185, 222, 3 and so on. The 3000 bytes hold 11 full rounds, zero bytes and
    // control characters included.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 37) % 256);
    writeText(in("garbage.sta"), binary);
    addMt940("ok.sta");
    StandInConverter converter;
    converter.rows = {{"ok.sta", 1}};
    // gone.sta was chosen but is no longer there when the worker reaches it.
    EXPECT_EQ(runImport(converter, {"garbage.sta", "gone.sta", "ok.sta"}), RunOutcome::Finished);
    EXPECT_EQ(converter.calls(), (std::vector<std::string>{"MT940:ok.sta"}));
    EXPECT_TRUE(reportHas("Niet herkend als bankbestand en genegeerd: garbage.sta"));
    EXPECT_TRUE(reportHas("Niet herkend als bankbestand en genegeerd: gone.sta"));
    // Sorted, the batch is garbage, gone, ok, so the one file that is read has number 002.
    EXPECT_EQ(facts(dataDb())["FILE002"], "ok.sta|MT940|1");
    EXPECT_EQ(facts(dataDb()).count("OLD"), 0u);  // a batch of several files replaces the data set
}

// The counterpart of the single unrecognised file: here the one file does store rows, so nothing
// of the old set may remain, neither its fact nor its transaction. The count must be 4, not 5.
TEST_F(WorkerTest, ASingleRecognisedFileReplacesTheOldDataSet) {
    makeOldDataSet();
    addMt940("new.sta");
    StandInConverter converter;
    converter.rows = {{"new.sta", 4}};
    EXPECT_EQ(runImport(converter, {"new.sta"}), RunOutcome::Finished);
    auto f = facts(dataDb());
    EXPECT_EQ(f.count("OLD"), 0u);
    EXPECT_EQ(transactionRows(dataDb()), 4);
    EXPECT_EQ(f["FILE000"], "new.sta|MT940|4");
    EXPECT_EQ(f["IBAN"], "NL91ABNA0417164370");
}

TEST_F(WorkerTest, AFileThatStoresNothingGetsAFactButNoSummary) {
    addMt940("empty.sta");
    addMt940("full.sta");
    StandInConverter converter;
    converter.rows = {{"full.sta", 2}};
    EXPECT_EQ(runImport(converter, {"empty.sta", "full.sta"}), RunOutcome::Finished);
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE000"], "empty.sta|MT940|0");
    EXPECT_EQ(f["FILE001"], "full.sta|MT940|2");
    EXPECT_EQ(f["transactions"], "2");
}

TEST_F(WorkerTest, ABatchThatStoresNothingOpensNoDataSetAndSaysSo) {
    addMt940("empty.sta");
    StandInConverter converter;
    EXPECT_EQ(runImport(converter, {"empty.sta"}), RunOutcome::Finished);
    EXPECT_EQ(converter.calls(), std::vector<std::string>{"MT940:empty.sta"});
    EXPECT_FALSE(fs::exists(dataDb()));
    EXPECT_TRUE(reportHas("Uit deze bestanden zijn geen transacties opgeslagen; er is geen dataset geopend."));
    // The folder holds no data.sqlite and no half-made build either, so the worker has cleared
    // away what it had begun.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"main.sqlite"});
    // Both paths must name the usual data.sqlite after the run, even though no such file exists; a
    // path still pointing at the removed build would mislead whatever opens the data set next.
    EXPECT_EQ(CAMTMT940::fDATAdb, dataDb());
    EXPECT_EQ(converter.fDatabase, dataDb());
}

// The half-built data set of a killed run (and its journal) goes when the next batch starts; a
// live run's build beside it stays.
TEST_F(WorkerTest, TheBuildOfAKilledRunIsRemovedByTheNextBatch) {
    // The process id in a build's name decides whether it is a leftover. This one belongs to a
    // process that has ended.
    const pid_t gone = kvtest::goneProcess();
    const std::string dead = tempfiles::temporaryName("data.sqlite", gone, 0);
    // The parent process is certain to be another one than this test and is running while the test
    // runs, so its build has to count as in use.
    const std::string live = tempfiles::temporaryName("data.sqlite", ::getppid(), 0);
    writeText(DECLenFUNCT::fappDATA / dead, "half a data set");
    writeText(DECLenFUNCT::fappDATA / (dead + "-journal"), "its journal");
    writeText(DECLenFUNCT::fappDATA / live, "another run's build");
    addMt940("a.sta");
    StandInConverter converter;
    converter.rows = {{"a.sta", 1}};
    EXPECT_EQ(runImport(converter, {"a.sta"}), RunOutcome::Finished);
    // The list is sorted, so the expected order relies on the temporary name sorting before
    // "data.sqlite". The dead build and its journal are both absent.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{live, "data.sqlite", "main.sqlite"}));
}

TEST_F(WorkerTest, TheOpenDataSetStaysWholeWhileTheBatchRunsAndIsReplacedAtItsEnd) {
    makeOldDataSet();
    // Keeps the whole content of the file, so that even a change that leaves the facts alone is
    // noticed.
    const std::string before = readText(dataDb());
    addMt940("a.sta");
    addMt940("b.sta");
    StandInConverter converter;
    converter.rows = {{"a.sta", 2}, {"b.sta", 3}};
    // Whoever looks at data.sqlite while the readers run (the main window, a result) sees the old set.
    std::vector<bool> oldSetSeen;
    // Called during each read, so two files give two entries. It compares the bytes and also opens
    // the set through facts(), which shows that the file can still be used while the batch runs.
    converter.whileReading = [&] {
        oldSetSeen.push_back(readText(dataDb()) == before && facts(dataDb())["OLD"] == "yes");
    };
    EXPECT_EQ(runImport(converter, {"a.sta", "b.sta"}), RunOutcome::Finished);
    EXPECT_EQ(oldSetSeen, (std::vector<bool>{true, true}));
    EXPECT_EQ(facts(dataDb()).count("OLD"), 0u);
    EXPECT_EQ(transactionRows(dataDb()), 5);
    // The new set has taken the name data.sqlite, and no build or journal is left beside it.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"data.sqlite", "main.sqlite"}));
    EXPECT_EQ(CAMTMT940::fDATAdb, dataDb());
}

TEST_F(WorkerTest, AFailingReaderIsReportedAndTheBatchGoesOn) {
    addMt940("a.sta");
    addMt940("b.sta");
    addMt940("c.sta");
    StandInConverter converter;
    // b.sta has 9 rows in the map but throws, so none of them may count: the summary is 2 + 1 = 3.
    // Its number 001 stays unused, as with a refused file.
    converter.rows = {{"a.sta", 2}, {"b.sta", 9}, {"c.sta", 1}};
    converter.throwOn = "b.sta";
    EXPECT_EQ(runImport(converter, {"a.sta", "b.sta", "c.sta"}), RunOutcome::Finished);
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE000"], "a.sta|MT940|2");
    EXPECT_EQ(f.count("FILE001"), 0u);
    EXPECT_EQ(f["FILE002"], "c.sta|MT940|1");
    EXPECT_EQ(f["transactions"], "3");
    EXPECT_TRUE(ErrorModule::bIsError);
    bool reported = false;
    // Looks for the file name within a row, since the wording of the message is not the point
    // here.
    for (const auto& r : reportRows()) reported = reported || r.find("b.sta") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(WorkerTest, PaymentFilesGoToTheirReaders) {
    writeText(in("pay.xml"),
              "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\"><CstmrDrctDbtInitn/></Document>");
    addMt940("z.sta");
    StandInConverter converter;
    // The payment file stores nothing, so z.sta supplies the row that makes the batch produce a
    // data set in which both facts can be read.
    converter.rows = {{"z.sta", 1}};
    EXPECT_EQ(runImport(converter, {"pay.xml", "z.sta"}), RunOutcome::Finished);
    // pay.xml does not pass through the converter's calls, though its fact is recorded as PAIN008
    // with 0 rows.
    EXPECT_EQ(converter.calls(), (std::vector<std::string>{"MT940:z.sta"}));
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_EQ(facts(dataDb())["FILE000"], "pay.xml|PAIN008|0");
    EXPECT_EQ(facts(dataDb())["FILE001"], "z.sta|MT940|1");

    // A stand-in reader takes the place of the program's own.
    ErrorModule::ResetERROR();
    std::vector<std::string> painCalls;
    importexport::WorkerHooks hooks;
    // The hook receives the path and a type code; for this pain.008 file the code is "51".
    hooks.painReader = [&](const fs::path& f, const std::string& code) {
        painCalls.push_back(code + ":" + f.filename().string());
        // A reader that takes the program's place has to report that it is done, as the failing
        // writer further down does too.
        CAMTMT940::bBANKklaar = true;
    };
    RunStatus second;
    // sBANKactie is not set again here: this run relies on the "READ" that runImport left in
    // place.
    CAMTMT940::fBankFiles = {in("pay.xml")};
    std::stop_source source;
    importexport::ThreadADF_Run(converter, second, source.get_token(), hooks);
    EXPECT_EQ(painCalls, (std::vector<std::string>{"51:pay.xml"}));
    EXPECT_EQ(facts(dataDb())["FILE000"], "pay.xml|PAIN008|0");
}

// The name ends in .txt, like the refused b.txt above, so it is the content and not the extension
// that decides the type.
TEST_F(WorkerTest, AnMt942FileIsReadWithTheMt942Flag) {
    fs::create_directories(root / "in");
    fs::copy_file(fixture("mt942_intraday.txt"), in("intraday.txt"));
    StandInConverter converter;
    converter.rows = {{"intraday.txt", 1}};
    EXPECT_EQ(runImport(converter, {"intraday.txt"}), RunOutcome::Finished);
    EXPECT_EQ(converter.calls(), (std::vector<std::string>{"MT942:intraday.txt"}));
    EXPECT_EQ(facts(dataDb())["FILE000"], "intraday.txt|MT942|1");
}

TEST_F(WorkerTest, AnEmptyBatchTouchesNothing) {
    makeOldDataSet();
    StandInConverter converter;
    EXPECT_EQ(runImport(converter, {}), RunOutcome::Finished);
    EXPECT_EQ(transactionRows(dataDb()), 1);
    EXPECT_EQ(CAMTMT940::iFileCount, 0);
    // An import without files must not ask for the timer, whereas each export below must.
    EXPECT_FALSE(status.timerRequested);
}

TEST_F(WorkerTest, AnExportCallsTheWriterOfItsCodeAndKeepsTheErrorText) {
    CAMTMT940::sERROR.set("left from the import");
    // The selected bank shows up in the calls for codes 10 and 20 alone ("write:10:6"); the other
    // four codes take no selection.
    DECLenFUNCT::iBankSELECTED = 6;
    const std::vector<std::pair<std::string, std::string>> cases = {{"95", "write:95"},   {"96", "write:96"},
                                                                    {"10", "write:10:6"}, {"20", "write:20:6"},
                                                                    {"11", "write:11"},   {"30", "write:30"}};
    for (const auto& [code, call] : cases) {
        // A new converter and status for each code, so that calls() holds one call and the outcome
        // cannot come from the code before.
        StandInConverter converter;
        RunStatus st;
        CAMTMT940::sBANKactie.set("WRITE");
        CAMTMT940::sBANKtype.set(code);
        // For an export the same list that holds an import's input files holds the one output
        // path.
        CAMTMT940::fBankFiles = {root / ("out." + code)};
        std::stop_source source;
        importexport::ThreadADF_Run(converter, st, source.get_token());
        EXPECT_EQ(st.result(), RunOutcome::Finished) << code;
        EXPECT_EQ(converter.calls(), std::vector<std::string>{call}) << code;
        EXPECT_TRUE(st.timerRequested) << code;
        EXPECT_TRUE(fs::exists(root / ("out." + code))) << code;
    }
    EXPECT_EQ(CAMTMT940::sERROR.get(), "left from the import");
    EXPECT_FALSE(fs::exists(dataDb()));  // an export only reads
}

TEST_F(WorkerTest, AnExportWhoseWriterReportsAProblemFails) {
    struct FailingWriter : StandInConverter {
        // Replaces the writer behind code 96. It reports its trouble through the report and the
        // error flag, without throwing, and still marks itself done.
        void WriteHTML() override {
            ErrorModule::AddERRORrow("Schrijffout: geen schrijfrechten");
            ErrorModule::bIsError = true;
            CAMTMT940::bBANKklaar = true;
        }
    } converter;
    CAMTMT940::sBANKactie.set("WRITE");
    CAMTMT940::sBANKtype.set("96");
    CAMTMT940::fBankFiles = {root / "locked" / "out.htm"};
    std::stop_source source;
    importexport::ThreadADF_Run(converter, status, source.get_token());
    // In an import a set error flag goes together with Finished, because the other files still
    // count. An export has one product, so the same flag makes the run Failed.
    EXPECT_EQ(status.result(), RunOutcome::Failed);
    EXPECT_TRUE(status.ended);
}

TEST_F(WorkerTest, AFailureOutsideAnyReaderEndsTheRunAsFailed) {
    addMt940("a.sta");
    StandInConverter converter;
    importexport::WorkerHooks hooks;
    // Takes the place of the type check, which runs outside the readers. A throw from a reader
    // costs one file; a throw from here ends the whole batch.
    hooks.typeOf = [](const fs::path&) -> std::string { throw std::runtime_error("disk gone"); };
    EXPECT_EQ(runImport(converter, {"a.sta"}, hooks), RunOutcome::Failed);
    EXPECT_TRUE(status.ended);
    EXPECT_TRUE(reportHas("Onverwachte fout: disk gone"));
}

// A failure that escapes a reader, a writer or the batch itself (out of memory, a disk error thrown)
// is told in the report in the user's language, naming the file where there is one. Before: the
// Dutch "Onverwachte fout bij het lezen van b.sta: ..." and "Onverwachte fout in ThreadADF_Run: ..."
// whatever the language.
TEST_F(WorkerTest, AnUnexpectedFailureIsToldInTheUsersLanguage) {
    DECLenFUNCT::sTaal = "EN";
    // The texts are chosen through static state, so the language has to be in force before the
    // first case builds its message.
    ASSERT_TRUE(DECLenFUNCT::Taalkeuze());
    // One way to fail: run carries it out, row is the exact report line it must leave, and what
    // names the case when a check fails.
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* row;
    };
    const Case cases[] = {
        {"reader",
         [&] {
             addMt940("b.sta");
             StandInConverter converter;
             converter.throwOn = "b.sta";
             runImport(converter, {"b.sta"});
         },
         "Unexpected error while reading b.sta: stand-in reader failed on b.sta"},
        {"writer",
         [&] {
             StandInConverter converter;
             converter.whileWriting = [] { throw std::runtime_error("disk gone"); };
             CAMTMT940::sBANKactie.set("WRITE");
             CAMTMT940::sBANKtype.set("96");
             CAMTMT940::fBankFiles = {root / "out.htm"};
             std::stop_source source;
             importexport::ThreadADF_Run(converter, status, source.get_token());
         },
         "Unexpected error while writing: disk gone"},
        {"batch",
         [&] {
             // The throw comes from the type check and not from a reader, so the expected sentence
             // names no file, unlike the reader case.
             addMt940("a.sta");
             StandInConverter converter;
             importexport::WorkerHooks hooks;
             hooks.typeOf = [](const fs::path&) -> std::string { throw std::runtime_error("disk gone"); };
             runImport(converter, {"a.sta"}, hooks);
         },
         "An unexpected error occurred: disk gone"},
    };
    for (const Case& c : cases) {
        // Without this a row from an earlier case would still be in the report.
        ErrorModule::ResetERROR();
        c.run();
        std::string report;
        for (const auto& r : reportRows()) report += r + "\n";
        EXPECT_TRUE(reportHas(c.row)) << c.what << "\n" << report;
    }
    // Puts the static language setting back, so that later tests in the same process find the
    // initial texts.
    DECLenFUNCT::resetToInitial();
}

// A data set that cannot be made where it belongs (the application-data folder cannot be created: a
// file stands in its place, as with an unwritable home) is told in the readers' one sentence, naming
// the file, the reason in words and what was kept. Before: "Databasefout in ThreadADF_Run: ...:
// filesystem error: ...".
TEST_F(WorkerTest, ADataSetThatCannotBeMadeIsToldInOneSentence) {
    addMt940("a.sta");
    writeText(root / "blocked", "a file where a folder should be");
    const fs::path appData = DECLenFUNCT::fappDATA;
    // A path that runs through a regular file cannot be created by any user, root included, so the
    // failure does not depend on the rights under which the tests run.
    DECLenFUNCT::fappDATA = root / "blocked" / "Korvalis";
    StandInConverter converter;
    const RunOutcome outcome = runImport(converter, {"a.sta"});
    // Put back before the checks, because the folder is static and other code goes on using it.
    DECLenFUNCT::fappDATA = appData;
    EXPECT_EQ(outcome, RunOutcome::Failed);
    bool told = false;
    for (const std::string& row : reportRows()) {
        EXPECT_EQ(row.find("ThreadADF_Run"), std::string::npos) << row;
        EXPECT_EQ(row.find("filesystem error"), std::string::npos) << row;
        // The beginning and end of the sentence are fixed; the reason in between comes from the
        // system and may differ, so it is left open.
        if (row.starts_with("Fout bij het opslaan van bestand a.sta in de database: ") &&
            row.ends_with(". Van dit bestand is niets bewaard. De geopende gegevens zijn ongewijzigd."))
            told = true;
    }
    EXPECT_TRUE(told) << join(reportRows(), "\n");
}

TEST_F(WorkerTest, CancelDuringAnImportStopsBeforeTheNextFile) {
    makeOldDataSet();
    const std::string before = readText(dataDb());
    addMt940("a.sta");
    addMt940("b.sta");
    StandInConverter converter;
    converter.rows = {{"a.sta", 1}, {"b.sta", 1}};
    // Atomic, because the worker thread sets it while the test thread polls it.
    std::atomic<bool> inReader{false};
    // Holds the first reader until the stop flag is up, so the Cancel is sure to fall inside a.sta
    // and not before it or after the batch.
    converter.whileReading = [&] {
        inReader = true;
        while (!CAMTMT940class::bStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    CAMTMT940::fBankFiles = {in("a.sta"), in("b.sta")};
    CAMTMT940::sBANKactie.set("READ");
    // jthread hands its own stop token to the lambda, so request_stop() below reaches the worker
    // through it.
    std::jthread worker([&](std::stop_token stop) { importexport::ThreadADF_Run(converter, status, stop); });
    ASSERT_TRUE(waitFor([&] { return inReader.load(); }));
    worker.request_stop();
    // Two signals are given: the token for the worker and the static flag for the reader, which
    // polls bStopRequested() and would wait on without it.
    CAMTMT940class::requestStop();
    // Status and converter are written by the worker thread, so they may be read after the join
    // and not before.
    worker.join();
    EXPECT_EQ(status.result(), RunOutcome::Cancelled);
    EXPECT_TRUE(status.ended);
    EXPECT_EQ(converter.calls(), std::vector<std::string>{"MT940:a.sta"});
    // The open data set stays as it was; the build is gone.
    EXPECT_EQ(readText(dataDb()), before);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"data.sqlite", "main.sqlite"}));
}

}  // namespace

namespace {

// The same surroundings, but with CAMTMT940class itself as converter, so real files pass through
// the real readers into the database.
class RealReaderTest : public DriverTest {};

TEST_F(RealReaderTest, AnMt940AndACamtFileLandInOneDataSet) {
    fs::create_directories(root / "in");
    fs::copy_file(fixture("mt940_two_entries.sta"), root / "in" / "b.sta");
    fs::copy_file(fixture("camt053_one_entry.xml"), root / "in" / "a.xml");
    CAMTMT940::fBankFiles = {root / "in" / "b.sta", root / "in" / "a.xml"};
    CAMTMT940::sBANKactie.set("READ");
    CAMTMT940class converter;
    RunStatus status;
    std::stop_source source;
    importexport::ThreadADF_Run(converter, status, source.get_token());
    ASSERT_EQ(status.result(), RunOutcome::Finished);
    EXPECT_EQ(converter.fFile, root / "in" / "b.sta");  // the last file read
    EXPECT_EQ(converter.fDatabase, dataDb());
    auto f = facts(dataDb());
    EXPECT_EQ(f["FILE001"], "b.sta|MT940|2");
    // The CAMT file is recorded whatever its reader could make of it; the summary counts what is stored.
    EXPECT_EQ(f["FILE000"].rfind("a.xml|CAMT|", 0), 0u);
    // Compares the summary with the rows really in the table instead of a fixed number, since the
    // yield of the CAMT file is left open above.
    EXPECT_EQ(f["transactions"], std::to_string(transactionRows(dataDb())));
    EXPECT_EQ(f["IBAN"].find("NL91ABNA0417164300"), 0u);
}

}  // namespace

namespace {

// A batch that stores nothing never touches the open data set: a real data set with rows, then
// batches of files that are refused, cannot be read, or hold no statement; the data set stays the
// same byte for byte, nothing is left beside it, and the error report says the data set stays open.
class FailedBatchTest : public DriverTest {
protected:
    // These files are read where they stand in the fixtures and not copied to root.
    static fs::path failedFixture(const std::string& name) { return fs::path(KV_FIXTURES) / "failed_batch" / name; }
    // Each call gets a new converter and status, so the runs of one test share nothing but the
    // static fields and the data set on disk, which is what the test is about.
    RunOutcome run(const std::vector<fs::path>& files) {
        CAMTMT940::fBankFiles = files;
        CAMTMT940::sBANKactie.set("READ");
        CAMTMT940class converter;
        RunStatus status;
        std::stop_source source;
        importexport::ThreadADF_Run(converter, status, source.get_token());
        return status.result();
    }
};

TEST_F(FailedBatchTest, TheOpenDataSetStaysByteForByte) {
    fs::create_directories(root / "in");
    fs::copy_file(fixture("mt940_two_entries.sta"), root / "in" / "open.sta");
    ASSERT_EQ(run({root / "in" / "open.sta"}), RunOutcome::Finished);
    ASSERT_EQ(transactionRows(dataDb()), 2);
    const std::string before = readText(dataDb());
    // Two empty strings would compare equal, so the comparisons below mean something only if there
    // is content here.
    ASSERT_FALSE(before.empty());

    // The notes get a bank file's extension, so the refusal has to come from the content.
    fs::copy_file(fixture("notes.txt"), root / "in" / "notes.sta");
    const struct {
        const char* what;
        std::vector<fs::path> files;
    } cases[] = {
        {"an OFX file that cannot be read", {failedFixture("unreadable.ofx")}},
        {"a CAMT file without a statement", {failedFixture("camt053_no_statement.xml")}},
        {"a payment file without a payment", {failedFixture("pain001_no_payment.xml")}},
        {"a file that is refused", {root / "in" / "notes.sta"}},
        {"a file that is gone", {root / "in" / "gone.sta"}},
        {"several files, none stored",
         {failedFixture("unreadable.ofx"), root / "in" / "notes.sta", failedFixture("camt053_no_statement.xml")}},
    };
    for (const auto& c : cases) {
        ErrorModule::ResetERROR();
        // Even a batch in which no file could be used ends as Finished; the user learns of it from
        // the report.
        EXPECT_EQ(run(c.files), RunOutcome::Finished) << c.what;
        EXPECT_EQ(readText(dataDb()), before) << c.what;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(DECLenFUNCT::fappDATA)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"data.sqlite", "main.sqlite"})) << c.what;
        const auto rows = ErrorModule::sErrorData.get();
        // Not the sentence given when there was no data set at all ("er is geen dataset geopend"):
        // here one was open, and the report has to say that it stays.
        EXPECT_NE(std::find(rows.begin(), rows.end(),
                            "Uit deze bestanden zijn geen transacties opgeslagen; de geopende dataset blijft "
                            "ongewijzigd open."),
                  rows.end())
            << c.what;
        // The path must be that of the open set again, not that of a build that was dropped.
        EXPECT_EQ(CAMTMT940::fDATAdb, dataDb()) << c.what;
    }
}

}  // namespace
