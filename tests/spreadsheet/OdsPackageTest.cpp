// The ODS package: entries, stored media type, deflate, well-formed documents, the content file
// route, replacing the target only when complete, and the failures that must be reported.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <stop_token>
#include <thread>

#include "TempDir.h"
#include "core/Globals.h"
#include "core/TaskRun.h"
#include "spreadsheet/ODSwrite.h"
#include "spreadsheet/OdsTestSupport.h"
#include "spreadsheet/SpreadsheetTask.h"
#include "writers/ExportKernel.h"

namespace {

namespace fs = std::filesystem;
using odstest::checkPackage;
using odstest::readFile;
using odstest::table;

// Gives each test its own temporary folder, with the program's data folder inside it, so that a
// leftover file of an export shows up in a listing of either one.
class OdsPackage : public ::testing::Test {
protected:
    kvtest::TempDir dir{"kv-ods"};
    fs::path appData;

    void SetUp() override {
        appData = dir / "appdata";
        fs::create_directories(appData);
        // This is global state. It has to be set before an export runs, because a large table's
        // content file is made under it, and TearDown resets it for the next test.
        DECLenFUNCT::fappDATA = appData;
    }
    void TearDown() override { DECLenFUNCT::resetToInitial(); }

    // Everything left in a folder.
    static std::vector<std::string> listing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are compared
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Two rows over four column types. The ampersand in the second name has to be escaped in the XML,
// so even the plain tests depend on that.
std::shared_ptr<Dataset> sample() {
    return table({{"Naam", kTypeText}, {"Bedrag", kTypeAmount}, {"Datum", kTypeDate}, {"Aantal", kTypeCount}},
                 {{"Jansen", "12.5", "2024-03-05", "3"}, {"Pieters & Co", "-7", "2024-03-06", "1"}});
}

TEST_F(OdsPackage, EntriesMediaTypeAndDeflate) {
    ODSwrite w;
    w.datasetIN = sample();
    w.fODSfileOUT = dir / "Export.ods";
    w.maakODSbestand();
    EXPECT_EQ(checkPackage(w.fODSfileOUT, dir / "entries"), "OK");
    EXPECT_EQ(readFile(dir / "entries" / "styles.xml"), ODSwrite::ODSmaakStyles());
    EXPECT_EQ(readFile(dir / "entries" / "META-INF" / "manifest.xml"), ODSwrite::ODSmaakManifest());
    // The text is built anew from the same object after the export, so this also shows that a run
    // leaves the object able to give the same content again.
    EXPECT_EQ(readFile(dir / "entries" / "content.xml"), w.ODSmaakContent());
    EXPECT_NE(readFile(dir / "entries" / "meta.xml").find("<meta:generator>Orvendel</meta:generator>"),
              std::string::npos);
    EXPECT_EQ(w.iRowCount.load(), 2);
    EXPECT_FALSE(w.CONTENTinFILE);
    // The entries folder comes from checkPackage. Any other name here would be a temporary file
    // that the export left behind.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"Export.ods", "appdata", "entries"}));
}

TEST_F(OdsPackage, LargeTableGoesThroughAPrivateContentFileThatIsRemoved) {
    // Starts without rows. The loop adds them with row and column numbers that count from 1.
    auto d = table({{"Nr", kTypeCount}, {"Tekst", kTypeText}}, {});
    for (int r = 1; r <= 40; ++r) {
        d->AddCell(std::to_string(r), r, 1);
        d->AddCell("t<" + std::to_string(r) + ">", r, 2);
    }
    // 80 cells: last index 79. In memory up to a last index of 79, through the file above it.
    for (std::int64_t limit : {79, 78, 0}) {
        SCOPED_TRACE(limit);
        ODSwrite w;
        w.datasetIN = d;
        w.fODSfileOUT = dir / "Groot.ods";
        w.iContentInMemoryLast = limit;
        w.maakODSbestand();
        // Each limit unpacks into its own folder, so entries of an earlier pass can't stand in for
        // missing ones.
        const fs::path entries = dir / ("entries" + std::to_string(limit));
        EXPECT_EQ(checkPackage(w.fODSfileOUT, entries), "OK");
        EXPECT_EQ(readFile(entries / "content.xml"), w.ODSmaakContent());
        EXPECT_EQ(w.iRowCount.load(), 40);
        EXPECT_FALSE(w.CONTENTinFILE);
        // The path stays set after a run through the file, although the file itself is gone. That
        // is how the test can tell which route was taken.
        EXPECT_EQ(w.fContentFile.empty(), limit == 79);
        if (limit != 79) {
            // The content file stood one folder deeper than the data folder. The empty listing
            // below therefore shows that this in-between folder was removed as well.
            EXPECT_EQ(w.fContentFile.parent_path().parent_path(), appData);
        }
        EXPECT_TRUE(listing(appData).empty());
    }
}

TEST_F(OdsPackage, ContentFileSetByTheOwnerIsTakenUnchanged) {
    ODSwrite w;
    w.datasetIN = sample();
    w.fODSfileOUT = dir / "Eigen.ods";
    w.fContentFile = dir / "mijn-content.xml";
    // Deliberately nothing the table could produce, so finding it in the package proves the
    // content wasn't built from the data set.
    const std::string own = "<?xml version=\"1.0\"?>\r\n<x/>\r\n";
    odstest::writeFile(w.fContentFile, own);
    // Together with the path, this flag tells the export that the content file is already there.
    // The export clears it at the end, so a second run would need it set again.
    w.CONTENTinFILE = true;
    w.maakODSbestand();
    EXPECT_EQ(checkPackage(w.fODSfileOUT, dir / "entries"), "OK");
    EXPECT_EQ(readFile(dir / "entries" / "content.xml"), own);
    EXPECT_TRUE(fs::exists(w.fContentFile));  // not ours to remove
    EXPECT_FALSE(w.CONTENTinFILE);
}

TEST_F(OdsPackage, BadInputStillGivesAWellFormedPackage) {
    struct Case {
        const char* name;
        std::shared_ptr<Dataset> table;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: without
    // the break, "\x1B" and the letter b would be read as one escape. The last two cases have no
    // cells at all, and the very last has no columns either.
    const Case cases[] = {
        {"control bytes", table({{"Ti\x01tel\x1A", kTypeText}}, {{"a\x02\x03\x1B"
                                                                  "b"},
                                                                 {"\x7F\x1F"}})},
        {"invalid UTF-8", table({{"\xC0\x80\xE9", kTypeText}, {"B", kTypeCode}}, {{"41\xE9"
                                                                                   "42",
                                                                                   "\xF8\x88\x80\x80\x80"},
                                                                                  {"\xED\xA0\x80", "\xFF\xFE"}})},
        {"XML specials", table({{"&<>\"'", kTypeText}}, {{"&<>\"'"}, {"]]>"}, {"&amp; &#0; &#x1;"}})},
        {"odd numbers", table({{"Bedrag", kTypeAmount}, {"Aantal", kTypeCount}},
                              {{"1,234.50", "abc"}, {"1e400", "nan"}, {"0x1A", "-1e400"}, {"inf", "1e-400"}})},
        {"odd dates", table({{"Datum", kTypeDate}}, {{"2024-02-30"}, {"x"}, {"2024-03-01T10:15:00"}, {"0000-00-00"}})},
        {"no rows", table({{"A", kTypeText}, {"B", kTypeDate}}, {})},
        {"no columns", std::make_shared<Dataset>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ODSwrite w;
        w.datasetIN = c.table;
        // The case name becomes a file name, blanks included. That works because checkPackage puts
        // its paths between single quotes.
        w.fODSfileOUT = dir / (std::string(c.name) + ".ods");
        w.maakODSbestand();
        EXPECT_EQ(checkPackage(w.fODSfileOUT, dir / c.name), "OK");
    }
}

// The table that scripts/check-ods-libreoffice has an office program read back; with KV_ODS_KEEP
// set to a folder the package is copied there as "sample.ods".
TEST_F(OdsPackage, SampleForOfficeCheck) {
    ODSwrite w;
    // The first row is mostly regular. The second holds an accented letter, a control byte, a
    // stray byte and a date with a time. The third has a line break, a number beyond a double's
    // range, an impossible day and letters in a count column.
    w.datasetIN = table({{"Naam & \"co\"", kTypeText},
                         {"Bedrag", kTypeAmount},
                         {"Datum", kTypeDate},
                         {"Aantal", kTypeCount},
                         {"Land", kTypeCode},
                         {"Mix", kTypeMixed},
                         {"Vink", kTypeBool}},
                        {{"Jansen <BV>", "1234.5", "2024-03-05", "42", "NL", "S x", "true"},
                         {"Caf\xC3\xA9 \x01"
                          "A\xE9"
                          "BC",
                          "-17.255", "2024-03-01T10:15:00", "2.5", "BE", "", "false"},
                         {"regel 1\nregel 2", "1e400", "2024-02-30", "abc", "", "", ""}});
    w.sDecimalSign = ",";
    w.fODSfileOUT = dir / "sample.ods";
    w.maakODSbestand();
    EXPECT_EQ(checkPackage(w.fODSfileOUT, dir / "entries"), "OK");
    // An unset variable skips the copy. A copy that fails throws and so fails the test, and an
    // older sample in that folder is overwritten.
    if (const char* keep = std::getenv("KV_ODS_KEEP"))
        fs::copy_file(w.fODSfileOUT, fs::path(keep) / "sample.ods", fs::copy_options::overwrite_existing);
}

TEST_F(OdsPackage, TargetIsReplacedOnlyWhenThePackageIsComplete) {
    const fs::path target = dir / "Export.ods";
    // Much larger than the package that replaces it at the end, so the final size check would
    // notice old bytes left behind the new ones.
    const std::string old(300000, 'o');
    odstest::writeFile(target, old);

    // Cancelled before it starts: the old file stays as it was, nothing else is left.
    {
        std::stop_source stop;
        // The stop is requested before the export begins, so it has to be noticed even when no row
        // has been written.
        stop.request_stop();
        ODSwrite w;
        w.datasetIN = sample();
        w.fODSfileOUT = target;
        w.stopToken = stop.get_token();
        EXPECT_THROW(w.maakODSbestand(), ODSwrite::Cancelled);
        EXPECT_EQ(readFile(target), old);
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"Export.ods", "appdata"}));
    }
    // Cancelled in the middle of a large table's content file.
    {
        // 200000 rows of three cells give a last index of 599999, far above the limit of 1000 set
        // below, so the content goes through the file and the cancel comes while that is being
        // filled.
        auto d = table({{"Nr", kTypeCount}, {"Tekst", kTypeText}, {"Bedrag", kTypeAmount}}, {});
        for (int r = 1; r <= 200000; ++r) {
            d->appendCell(std::to_string(r));
            d->appendCell("regel " + std::to_string(r));
            d->appendCell("12.34");
        }
        // The cells were appended without row numbers, so the row count is brought up to date once
        // they are all in.
        d->updateRowcount();
        std::stop_source stop;
        ODSwrite w;
        w.datasetIN = d;
        w.fODSfileOUT = target;
        w.stopToken = stop.get_token();
        w.iContentInMemoryLast = 1000;
        // Waits on the atomic row counter instead of a fixed time, so the stop comes after at
        // least 1000 rows however fast the machine is.
        std::jthread canceller([&] {
            while (w.iRowCount.load() < 1000) std::this_thread::yield();
            stop.request_stop();
        });
        EXPECT_THROW(w.maakODSbestand(), ODSwrite::Cancelled);
        canceller.join();
        // A count below the total shows that the export stopped on the way and didn't merely
        // report the cancel after its last row.
        EXPECT_LT(w.iRowCount.load(), 200000);
        EXPECT_EQ(readFile(target), old);
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"Export.ods", "appdata"}));
        // The data folder is checked apart from the target's folder, because the half-filled
        // content file is made there.
        EXPECT_TRUE(listing(appData).empty());
    }
    // A finished run replaces it whole.
    ODSwrite w;
    w.datasetIN = sample();
    w.fODSfileOUT = target;
    w.maakODSbestand();
    EXPECT_EQ(checkPackage(target, dir / "entries"), "OK");
    EXPECT_LT(fs::file_size(target), old.size());
}

// A package written over a file keeps that file's mode: a private file stays private. A new one
// gets the mode the umask gives it.
TEST_F(OdsPackage, AReplacedFileKeepsItsMode) {
    // The mask belongs to the whole process, so the old one is kept and put back at the end. With
    // 022 a new file gets 0666 less 022, which is 0644.
    const mode_t mask = ::umask(022);
    const auto modeOf = [](const fs::path& file) {
        struct stat st {};
        // The mask 0777 drops the file type bits. A file that can't be examined gives 0, which
        // matches none of the expected modes.
        return ::stat(file.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
    };
    // The value 0 stands for no earlier file. The file names carry the mode in decimal, so 0600
    // gives Export384.ods and each case has its own target.
    for (const unsigned mode : {0600u, 0640u, 0u}) {
        SCOPED_TRACE(mode);
        const fs::path target = dir / ("Export" + std::to_string(mode) + ".ods");
        if (mode != 0) {
            odstest::writeFile(target, "an older file");
            // The mode is set after writing, because creation is subject to the mask while chmod
            // sets exactly the bits given.
            ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        }
        ODSwrite w;
        w.datasetIN = sample();
        w.fODSfileOUT = target;
        w.maakODSbestand();
        EXPECT_EQ(checkPackage(target, dir / "entries"), "OK");
        EXPECT_EQ(modeOf(target), mode != 0 ? mode : 0644u);
    }
    ::umask(mask);
}

TEST_F(OdsPackage, FailuresAreReportedAndLeaveNoFile) {
    odstest::writeFile(dir / "een-bestand", "x");
    const fs::path targets[] = {
        dir / "ontbreekt" / "Export.ods",    // a missing folder
        dir / "een-bestand" / "Export.ods",  // a "folder" that is a file
        dir / "map.ods",                     // a folder stands where the file should go
    };
    // Made before the loop, so that the third target already exists as a folder when the export
    // tries to put its file there.
    fs::create_directories(dir / "map.ods");
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        ODSwrite w;
        w.datasetIN = sample();
        w.fODSfileOUT = target;
        // Caught by hand instead of with EXPECT_THROW, because the message has to be looked at
        // too. An exception of another type leaves the test and fails it.
        try {
            w.maakODSbestand();
            ADD_FAILURE() << "no failure reported";
        } catch (const exportkernel::WriteFailure& e) {
            EXPECT_GT(std::string(e.what()).size(), 5u) << "no reason given";
        }
        // Asks for a regular file and not for mere existence, since the third target is a folder
        // that must still be there.
        EXPECT_FALSE(fs::is_regular_file(target));
        EXPECT_FALSE(w.CONTENTinFILE);
    }
    // The two objects that follow each lack one required setting, first the table and then the
    // target path. Both must be refused with the same exception type as a failed write.
    ODSwrite noTable;
    noTable.fODSfileOUT = dir / "x.ods";
    EXPECT_THROW(noTable.maakODSbestand(), exportkernel::WriteFailure);
    ODSwrite noTarget;
    noTarget.datasetIN = sample();
    EXPECT_THROW(noTarget.maakODSbestand(), exportkernel::WriteFailure);
    // Covers all the failures above at once: just what the test itself made is left, with no
    // temporary file among it.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"appdata", "een-bestand", "map.ods"}));
}

// Task 2 with the ODS route chosen (what the task window runs were DECLenFUNCT::bODS set): the
// package is written with the counter at the row count, and a failure ends the task with a
// message that names the file.
TEST_F(OdsPackage, ExportTaskWritesThePackage) {
    // The inputs are taken by value, so moving them into the worker leaves the caller's copy
    // intact for the second run. The result and the counter are read after join, when the worker
    // can no longer change them.
    auto run = [](TaskInputs inputs) {
        TaskWorker worker;
        worker.start(&spreadsheet::exportTask, std::move(inputs));
        worker.join();
        return std::make_pair(worker.result(), worker.status().count.load());
    };
    TaskInputs inputs;
    inputs.table = sample();
    inputs.file = dir / "Taak.ods";
    inputs.ods = true;
    auto [result, count] = run(inputs);
    EXPECT_EQ(result.outcome, TaskOutcome::Finished) << result.message;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(checkPackage(inputs.file, dir / "entries"), "OK");

    // Just the path changes. The table and the ODS choice stay, so the missing folder is the sole
    // cause of the failure.
    inputs.file = dir / "ontbreekt" / "Taak.ods";
    auto [failed, ignored] = run(inputs);
    EXPECT_EQ(failed.outcome, TaskOutcome::Failed);
    EXPECT_NE(failed.message.find(inputs.file.string()), std::string::npos) << failed.message;
    EXPECT_FALSE(fs::exists(inputs.file));
}

// A folder the user may not write into. Root may write anywhere, so under root the export runs in a
// child process that has given up root for an ordinary user id.
TEST_F(OdsPackage, UnwritableFolder) {
    const fs::path locked = dir / "alleen-lezen";
    fs::create_directories(locked);
    // Others get read and search rights on the parent folder, so that the child's user id can
    // reach the locked folder and is refused there, not earlier.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // Nobody has write permission, not even the owner, so the same folder also refuses an ordinary
    // user who runs the tests directly.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The result also serves as the child's exit status, so each ending has its own number: 1 is
    // written after all, 2 a failure without a message and 3 another exception. Further down, 4
    // means root couldn't be given up and 5 that the child didn't exit normally.
    auto attempt = [&]() -> int {  // 0: refused with a message and nothing written
        ODSwrite w;
        w.datasetIN = sample();
        w.fODSfileOUT = locked / "Export.ods";
        try {
            w.maakODSbestand();
            return 1;
        } catch (const exportkernel::WriteFailure& e) {
            return std::string(e.what()).empty() ? 2 : 0;
        } catch (...) {
            return 3;
        }
    };
    int outcome;
    if (::geteuid() != 0) {
        outcome = attempt();
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because a process that has given up root may no longer change
            // its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
            ::_exit(attempt());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit status has a meaning only when the child exited by itself. Ended by a signal,
        // it counts as 5.
        outcome = WIFEXITED(status) ? WEXITSTATUS(status) : 5;
    }
    EXPECT_EQ(outcome, 0);
    // Gives the owner full rights again before the folder is listed, so that it can also be
    // emptied and removed afterwards.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(listing(locked).empty());
}

}  // namespace
