/*
 * Tests the settings kept as Tag and Info rows in table Algemeen of a keyed database: reading,
 * writing, locks, a file that is replaced or unreadable, and an adopted connection. The fixture
 * points the shared path and key at a fresh database, and the settings calls open their connection
 * from those two. storedValue and rowsOf read the same file through a connection of their own, so
 * a test can tell what is on disk from what the running program answers. Path and key must be in
 * place before the first settings call, and the connection is closed before they are reset.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "CoreTestSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Settings.h"

using coretest::TempDir;

namespace {

// A general database as the start-up creates it: keyed, with table Algemeen.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because path and key belong to the state it restores; makeDb comes
        // last because it uses both.
        DECLenFUNCT::resetToInitial();
        DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
        DECLenFUNCT::DBfolderALG = dir / "main.sqlite";
        coretest::makeDb(DECLenFUNCT::DBfolderALG, {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
                         DECLenFUNCT::sALGkey);
    }
    void TearDown() override {
        // Closed while path and key still hold and before dir, a member, is destroyed, so no
        // connection to this test's file is carried into the next test on the same thread.
        DECLenFUNCT::closeSettingsConnection();
        DECLenFUNCT::resetToInitial();
    }
    // Reads the file past the settings calls, so a value that is merely kept in memory does not
    // show here. A missing row and an empty Info both give an empty string; rowsOf tells them
    // apart.
    std::string storedValue(const std::string& tag) {
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        Statement st = db.prepare("SELECT Info FROM Algemeen WHERE Tag = ?");
        st.bind(1, tag);
        return st.step() ? st.getText(0) : std::string();
    }
    int rowsOf(const std::string& tag) {
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        Statement st = db.prepare("SELECT count(*) FROM Algemeen WHERE Tag = ?");
        st.bind(1, tag);
        // A count without grouping gives one row even when no tag matches, so the result of step
        // needs no check.
        st.step();
        return static_cast<int>(st.getInt64(0));
    }
    TempDir dir;
};

}  // namespace

TEST(GeneralDatabaseKey, IsSixteenCharacters) { EXPECT_EQ(std::string(DECLenFUNCT::kGeneralDatabaseKey).size(), 16u); }

TEST_F(SettingsStore, RoundTripsValuesUnchanged) {
    // Quotes, SQL text, an empty value and both kinds of line end: a value pasted into the
    // statement or trimmed on the way would come back different.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Taal", "EN"},   {"OpenFolder", "/home/an/Bank 'oud'/2024"}, {"riskSetting", "a'; DROP TABLE Algemeen; --"},
        {"AFSCHRNR", ""}, {"Multi", "line one\nline two\r\nthree"},
    };
    // All values are written before the first is read, so a write that disturbed another tag's row
    // would be noticed.
    for (const auto& [tag, value] : cases) DECLenFUNCT::SetALGEMEEN(tag, value);
    for (const auto& [tag, value] : cases) {
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(tag), value) << tag;
        EXPECT_EQ(rowsOf(tag), 1) << tag;
    }
    // The empty value leaves a row whose Info is empty, not a missing row.
    EXPECT_EQ(rowsOf("AFSCHRNR"), 1);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("NotThere"), "");
}

TEST_F(SettingsStore, ATagWithTwoRowsReadsAsUnsetUntilItIsWrittenAgain) {
    {
        // The duplicate is inserted directly, since writing through SetALGEMEEN leaves a single
        // row. The block closes this connection before the settings are read.
        Db db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        db.exec("INSERT INTO Algemeen VALUES ('LASTEXPORT','10')");
        db.exec("INSERT INTO Algemeen VALUES ('LASTEXPORT','20')");
    }
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "");
    // The write has to replace both rows: if it only updated them, two rows with 95 would remain
    // and the tag would still read as unset.
    DECLenFUNCT::SetALGEMEEN("LASTEXPORT", "95");
    EXPECT_EQ(rowsOf("LASTEXPORT"), 1);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("LASTEXPORT"), "95");
}

TEST_F(SettingsStore, TagsCompareWithoutRegardToCase) {
    DECLenFUNCT::SetALGEMEEN("Taal", "DE");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("TAAL"), "DE");
    // Had this added a second row beside 'Taal', the tag would have two rows under a comparison
    // without case and read as empty; FR shows that the existing row was replaced.
    DECLenFUNCT::SetALGEMEEN("taal", "FR");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "FR");
}

TEST_F(SettingsStore, EachThreadSeesWhatOtherConnectionsCommitted) {
    DECLenFUNCT::SetALGEMEEN("SaveFolder", "/a");
    // This read leaves the thread's connection open with /a already seen, so the /b below proves
    // that the value is fetched again and not remembered.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("SaveFolder"), "/a");
    {
        Db other(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
        other.exec("UPDATE Algemeen SET Info = '/b' WHERE Tag = 'SaveFolder'");
    }
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("SaveFolder"), "/b");
    // Another thread has a connection of its own and sees the same data.
    std::string seen;
    std::thread worker([&] {
        seen = DECLenFUNCT::sGetALGEMEEN("SaveFolder");
        DECLenFUNCT::SetALGEMEEN("AFSCHRNR", "7");
        // Closes the worker's own connection before the thread ends; the one of the main thread
        // stays usable, as the read after the join shows.
        DECLenFUNCT::closeSettingsConnection();
    });
    // The join must come before seen is read, as nothing else orders the two threads.
    worker.join();
    EXPECT_EQ(seen, "/b");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("AFSCHRNR"), "7");
}

TEST_F(SettingsStore, FollowsAReplacedOrMovedDatabaseFile) {
    DECLenFUNCT::SetALGEMEEN("Taal", "EN");
    // The file is replaced by a new general database under the same name.
    std::filesystem::remove(DECLenFUNCT::DBfolderALG);
    // The path is the same as before, so comparing paths would not reveal the change. On POSIX
    // systems a connection still open on the removed file would go on answering EN.
    coretest::makeDb(DECLenFUNCT::DBfolderALG,
                     {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)", "INSERT INTO Algemeen VALUES ('Taal','FR')"},
                     DECLenFUNCT::sALGkey);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "FR");
    // Another file: the path changed.
    DECLenFUNCT::DBfolderALG = dir / "other.sqlite";
    coretest::makeDb(DECLenFUNCT::DBfolderALG,
                     {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)", "INSERT INTO Algemeen VALUES ('Taal','DE')"},
                     DECLenFUNCT::sALGkey);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "DE");
}

TEST_F(SettingsStore, AnUnopenableDatabaseReadsEmptyAndWritesNothing) {
    // Wrong key.
    DECLenFUNCT::SetALGEMEEN("Taal", "EN");
    // This key also has sixteen characters, so it is refused for its content and not its length. A
    // connection opened with the right key already exists, so the changed key must be noticed too.
    DECLenFUNCT::sALGkey = "0123456789abcdef";
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "");
    EXPECT_FALSE(DECLenFUNCT::SetALGEMEEN("Taal", "FR"));
    // Restored before storedValue, which opens the file with the current key.
    DECLenFUNCT::sALGkey = DECLenFUNCT::kGeneralDatabaseKey;
    // The file keeps what it had; the value that was not kept applies for the rest of the run.
    EXPECT_EQ(storedValue("Taal"), "EN");
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "FR");

    // Missing file: nothing is created.
    DECLenFUNCT::DBfolderALG = dir / "missing.sqlite";
    // The FR kept above does not answer for this path: with no file to open, the tag reads as
    // empty.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "");
    DECLenFUNCT::SetALGEMEEN("Taal", "FR");
    EXPECT_FALSE(std::filesystem::exists(DECLenFUNCT::DBfolderALG));

    // A file that is no database.
    DECLenFUNCT::DBfolderALG = dir / "garbage.sqlite";
    std::ofstream(DECLenFUNCT::DBfolderALG) << "this is not a database at all, just some text";
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "");
    DECLenFUNCT::SetALGEMEEN("Taal", "FR");
}

TEST_F(SettingsStore, AWriteWhileAnotherProgramLocksTheDatabaseLosesNothing) {
    DECLenFUNCT::SetALGEMEEN("Taal", "EN");
    Db other(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
    // Applies to this connection alone; the waiting in the write below is done by the settings
    // connection.
    other.setBusyTimeout(0);
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_NO_THROW(DECLenFUNCT::SetALGEMEEN("Taal", "FR"));  // gives up after the busy time-out
    // The lock has to go before storedValue and rowsOf, which open the file afresh.
    other.exec("COMMIT");
    // The file keeps its one row; the value that was not kept applies for the rest of the run.
    EXPECT_EQ(storedValue("Taal"), "EN");
    EXPECT_EQ(rowsOf("Taal"), 1);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "FR");
}

TEST_F(SettingsStore, AFailingQueryReachesTheCaller) {
    DECLenFUNCT::DBfolderALG = dir / "notable.sqlite";
    coretest::makeDb(DECLenFUNCT::DBfolderALG, {"CREATE TABLE Other (x)"}, DECLenFUNCT::sALGkey);
    // The file opens with its key but has no table Algemeen, so the query fails, not the opening.
    // Reading passes that on as DbError, where an unopenable file reads as empty; writing does not
    // throw in either case.
    EXPECT_THROW(DECLenFUNCT::sGetALGEMEEN("Taal"), DbError);
    EXPECT_NO_THROW(DECLenFUNCT::SetALGEMEEN("Taal", "EN"));
}

TEST(GeneralDatabase, OpensWithTheKeyAndNotWithout) {
    TempDir dir;
    const auto file = dir / "main.sqlite";
    coretest::makeDb(file, {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)", "INSERT INTO Algemeen VALUES ('a','b')"},
                     DECLenFUNCT::kGeneralDatabaseKey);
    // The constructor itself must throw, so a wrong or absent key is found at opening and not at
    // the first query. The wrong key below is as long as the right one.
    EXPECT_THROW(Db(file.string()), DbError);
    EXPECT_THROW(Db(file.string(), "wrong-key-123456"), DbError);
    Db db(file.string(), DECLenFUNCT::kGeneralDatabaseKey);
    EXPECT_TRUE(db.tableExists("Algemeen"));
}

TEST(Updatebegeleider, WalksTheVersionStepsAndAlwaysEnds) {
    DECLenFUNCT::resetToInitial();
    DECLenFUNCT::sProgvers = "1.7";
    // Each pair is a stored version and the steps from there to 1.7: 1.5 goes to 1.6 and then 1.7,
    // which makes 2. A version equal to or above the program's takes none. Read as a number, 1.10
    // would be 1.1 with steps ahead of it; the 0 shows that it is not taken so.
    const std::vector<std::pair<std::string, int>> cases = {
        {"1.0", 7},
        {"1.5", 2},
        {"1.6", 1},
        {"1.7", 0},
        {"2.0", 0},
        // No step names these: the walk stops instead of looping.
        {"0.9", 0},
        {"1.10", 0},
        {"", 0},
        {"abc", 0},
    };
    for (const auto& [stored, steps] : cases) EXPECT_EQ(DECLenFUNCT::Updatebegeleider(stored), steps) << stored;
    // This test runs without the fixture, so it must undo its change to sProgvers itself.
    DECLenFUNCT::resetToInitial();
}

TEST_F(SettingsStore, AConnectionThatDoesNotOpenSaysWhyAndNamesTheFile) {
    using DECLenFUNCT::GeneralDbProblem;
    DECLenFUNCT::SetALGEMEEN("Taal", "EN");
    const std::filesystem::path good = DECLenFUNCT::DBfolderALG;
    const std::filesystem::path garbage = dir / "garbage.sqlite";
    std::ofstream(garbage) << "this is not a database at all, just some text that fills a page......";
    // A folder exists, so it is not Missing, yet it cannot be opened as a file; that is reported
    // as Failed and not as NotReadable.
    std::filesystem::create_directories(dir / "folder.sqlite");
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string key;
        GeneralDbProblem problem;
    };
    // The good case must stay last: the loop leaves its path and key in place, and the read after
    // the loop depends on them.
    const Case cases[] = {
        {"missing", dir / "missing.sqlite", DECLenFUNCT::kGeneralDatabaseKey, GeneralDbProblem::Missing},
        {"wrong key", good, "0123456789abcdef", GeneralDbProblem::NotReadable},
        {"no database", garbage, DECLenFUNCT::kGeneralDatabaseKey, GeneralDbProblem::NotReadable},
        {"a folder", dir / "folder.sqlite", DECLenFUNCT::kGeneralDatabaseKey, GeneralDbProblem::Failed},
        {"fine", good, DECLenFUNCT::kGeneralDatabaseKey, GeneralDbProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DECLenFUNCT::DBfolderALG = c.file;
        DECLenFUNCT::sALGkey = c.key;
        const DECLenFUNCT::GeneralConnection connection = DECLenFUNCT::settingsConnection();
        EXPECT_EQ(connection.problem, c.problem);
        // The pointer is set exactly when there is no problem, so callers may test either one.
        EXPECT_EQ(connection.db != nullptr, c.problem == GeneralDbProblem::None);
        const std::string text = DECLenFUNCT::generalDbProblemText(connection);
        if (c.problem == GeneralDbProblem::None) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find(c.file.string()), std::string::npos) << text;
        EXPECT_EQ(text.find(c.key), std::string::npos) << "the key is never shown";
        EXPECT_EQ(text.find("open " + c.file.string()), std::string::npos) << "the file is named once: " << text;
    }
    // Nothing was lost on the way.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "EN");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
}

TEST_F(SettingsStore, ADatabaseLockedByAnotherProgramSaysSo) {
    Db other(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey);
    other.exec("BEGIN EXCLUSIVE");
    other.exec("INSERT INTO Algemeen VALUES ('Taal', 'DE')");
    // A fresh connection waits out the busy time-out, then reports the lock.
    DECLenFUNCT::closeSettingsConnection();
    const DECLenFUNCT::GeneralConnection connection = DECLenFUNCT::settingsConnection();
    EXPECT_EQ(connection.problem, DECLenFUNCT::GeneralDbProblem::Locked);
    EXPECT_FALSE(connection);
    other.exec("COMMIT");
    // The failed attempt is not remembered: once the lock is gone, the next call opens the file
    // and finds the row the other connection committed.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "DE");
}

TEST_F(SettingsStore, AnAdoptedConnectionIsTheOneTheSettingsCallsUse) {
    DECLenFUNCT::adoptSettingsConnection(Db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey));
    // The address is kept to compare after a write; a settings call that opened the file again
    // would replace the adopted connection.
    Db* adopted = DECLenFUNCT::settingsConnection().db;
    ASSERT_NE(adopted, nullptr);
    DECLenFUNCT::SetALGEMEEN("Taal", "NL");
    EXPECT_EQ(DECLenFUNCT::settingsConnection().db, adopted) << "no second open";
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN("Taal"), "NL");
    // A connection that is not open is dropped; the next call opens the file itself.
    DECLenFUNCT::adoptSettingsConnection(Db());
    EXPECT_NE(DECLenFUNCT::settingsConnection().db, nullptr);
    // Adopted for a file that has gone: nothing is kept.
    DECLenFUNCT::DBfolderALG = dir / "gone.sqlite";
    // The file does not exist yet, so this mode creates it. It is removed after the adoption, and
    // the next call must report Missing although it was handed a working connection.
    DECLenFUNCT::adoptSettingsConnection(
        Db(DECLenFUNCT::DBfolderALG.string(), DECLenFUNCT::sALGkey, OpenMode::CreateReadWrite));
    std::filesystem::remove(DECLenFUNCT::DBfolderALG);
    EXPECT_EQ(DECLenFUNCT::settingsConnection().problem, DECLenFUNCT::GeneralDbProblem::Missing);
}
