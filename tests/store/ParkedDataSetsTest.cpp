// Parked data sets: codes, parking, restoring and deleting, on a keyed general database and a
// data database of our own in a temporary folder.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <fstream>
#include <optional>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

#include "GoneProcess.h"
#include "TempDir.h"
#include "core/TempFiles.h"
#include "core/Db.h"
#include "store/DataDb.h"
#include "store/ParkedDataSets.h"

namespace fs = std::filesystem;
using ParkedDataSets::Outcome;

namespace {

const char* const kKey = "test-key-0123456";

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ParkedDataSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        place.generalDb = dir / "main.sqlite";
        place.key = kKey;
        place.swapFolder = dir.path();
        place.dataFile = dir / "data.sqlite";
        Db db(place.generalDb.string(), kKey, OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)");
    }
    void makeDataSet(const std::string& iban) {
        fs::remove(place.dataFile);
        ASSERT_EQ(CAMTMT940::CreateDatabase(place.dataFile), "");
        CAMTMT940::SetBANKalgemeen("IBAN", iban, place.dataFile);
        CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-02", place.dataFile);
        CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31", place.dataFile);
    }
    void addRows(const std::vector<std::string>& codes) {
        Db db(place.generalDb.string(), kKey);
        for (const auto& code : codes) {
            auto st = db.prepare("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, 'x', '/', '2024-01-01')");
            st.bind(1, code);
            st.run();
        }
    }
    static std::string copyReplace(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::path tmp = to;
        tmp += ".tmp";
        fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(tmp, to, ec);
        return ec ? ec.message() : std::string();
    }

    kvtest::TempDir dir;
    ParkedDataSets::Place place;
};

}  // namespace

TEST_F(ParkedDataSetsTest, CodesKeepLettersAndDigitsAndTakeTheLowestFreeCounter) {
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {{"De Vries & Co.", "DEVR01"},
                          {"ab", "AB0001"},
                          {"", "000001"},
                          {" .-_ ", "000001"},
                          {"\xC3\x84rzte", "\xC3\x84RZT01"},
                          {"\xC3\xA4rzte", "\xC3\x84RZT01"},
                          {"/etc", "ETC001"},
                          {"a/b", "AB0001"},
                          {":", "000001"},
                          {"../x", "X00001"},
                          {"O'Brien", "OBRI01"},
                          {"12345", "123401"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParkedDataSets::sUniekID(place, c.name), c.code);
        EXPECT_TRUE(ParkedDataSets::isSafeCode(c.code));
    }
    for (const char* bad : {"", "../x", "a/b", "A B", ":", "DEVR01.swap", "x\\y"})
        EXPECT_FALSE(ParkedDataSets::isSafeCode(bad)) << bad;

    // DEVR01 .. DEVR99 taken: DEVR100. A freed counter is given out again. An orphan file (no row)
    // counts as taken.
    std::vector<std::string> taken;
    for (int n = 1; n <= 99; ++n) taken.push_back("DEVR" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    addRows(taken);
    EXPECT_EQ(ParkedDataSets::sUniekID(place, "De Vries"), "DEVR100");
    {
        Db db(place.generalDb.string(), kKey);
        db.exec("DELETE FROM Swap WHERE Code = 'DEVR02'");
    }
    EXPECT_EQ(ParkedDataSets::sUniekID(place, "De Vries"), "DEVR02");
    std::ofstream(ParkedDataSets::parkedFile(place, "DEVR02")) << "orphan";
    EXPECT_EQ(ParkedDataSets::sUniekID(place, "De Vries"), "DEVR100");

    // No general database (or a wrong key): NIL.
    ParkedDataSets::Place missing = place;
    missing.generalDb = dir / "nothing.sqlite";
    EXPECT_EQ(ParkedDataSets::sUniekID(missing, "x"), "NIL");
    ParkedDataSets::Place wrongKey = place;
    wrongKey.key = "another-key-9999";
    EXPECT_EQ(ParkedDataSets::sUniekID(wrongKey, "x"), "NIL");
}

TEST_F(ParkedDataSetsTest, ParkRestoreAndDeleteKeepBytesRowsAndFilesInStep) {
    makeDataSet("ACC1 | ACC2");
    const std::string original = readAll(place.dataFile);

    // Park twice under the same name: DEVR01 and DEVR02, each a byte copy with its row.
    auto first = ParkedDataSets::park(place, "De Vries & Co.", "2024-05-06");
    ASSERT_EQ(first.outcome, Outcome::Done) << first.message;
    EXPECT_EQ(first.code, "DEVR01");
    auto second = ParkedDataSets::park(place, "De Vries & Co.", "2024-05-07");
    EXPECT_EQ(second.code, "DEVR02");
    EXPECT_EQ(readAll(dir / "DEVR01.swap"), original);
    EXPECT_EQ(readAll(place.dataFile), original);
    auto listed = ParkedDataSets::list(place);
    ASSERT_EQ(listed.rows.size(), 2u);
    EXPECT_EQ(listed.rows[0].code, "DEVR01");
    EXPECT_EQ(listed.rows[0].name, "De Vries & Co.");
    EXPECT_EQ(listed.rows[0].period, "2024-01-02/2024-03-31");
    EXPECT_EQ(listed.rows[0].date, "2024-05-06");
    // A quote reaches the row whole and never the SQL text.
    auto quoted = ParkedDataSets::park(place, "O'Brien'); DROP TABLE Swap; --", "2024-05-08");
    ASSERT_EQ(quoted.outcome, Outcome::Done);
    EXPECT_EQ(ParkedDataSets::list(place).rows.back().name, "O'Brien'); DROP TABLE Swap; --");

    // Another data set takes the place; restoring DEVR01 gives back the same bytes and keeps the
    // parked copy and its row.
    makeDataSet("OTHER");
    CAMTMT940::SetBANKalgemeen("StartDate", "", place.dataFile);
    ASSERT_NE(readAll(place.dataFile), original);
    auto restored = ParkedDataSets::restore(place, "DEVR01", copyReplace);
    ASSERT_EQ(restored.outcome, Outcome::Done) << restored.message;
    EXPECT_EQ(readAll(place.dataFile), original);
    EXPECT_TRUE(fs::exists(dir / "DEVR01.swap"));
    EXPECT_EQ(ParkedDataSets::list(place).rows.size(), 3u);

    // A replacement that fails leaves data.sqlite as it was and says why.
    auto failed = ParkedDataSets::restore(place, "DEVR02",
                                          [](const fs::path&, const fs::path&) { return std::string("disk full"); });
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.message, "disk full");
    EXPECT_EQ(readAll(place.dataFile), original);

    // Delete removes the file and the row.
    ASSERT_EQ(ParkedDataSets::remove(place, "DEVR02").outcome, Outcome::Done);
    EXPECT_FALSE(fs::exists(dir / "DEVR02.swap"));
    EXPECT_EQ(ParkedDataSets::list(place).rows.size(), 2u);

    // A missing parked file: restore removes the row and keeps data.sqlite; delete removes the row.
    fs::remove(dir / "DEVR01.swap");
    EXPECT_EQ(ParkedDataSets::restore(place, "DEVR01", copyReplace).outcome, Outcome::Missing);
    EXPECT_EQ(readAll(place.dataFile), original);
    EXPECT_EQ(ParkedDataSets::list(place).rows.size(), 1u);
    fs::remove(ParkedDataSets::parkedFile(place, quoted.code));
    EXPECT_EQ(ParkedDataSets::remove(place, quoted.code).outcome, Outcome::Done);
    EXPECT_TRUE(ParkedDataSets::list(place).rows.empty());
}

TEST_F(ParkedDataSetsTest, BadCodesMissingFilesAndFailedCopiesChangeNothing) {
    // No data set: no file, no row.
    EXPECT_EQ(ParkedDataSets::park(place, "x", "2024-01-01").outcome, Outcome::NoDataSet);
    EXPECT_TRUE(ParkedDataSets::list(place).rows.empty());

    makeDataSet("ACC1");
    // A data set without period facts stores "/".
    CAMTMT940::SetBANKalgemeen("StartDate", "", place.dataFile);
    {
        Db db(place.dataFile.string());
        db.exec("DELETE FROM Generiek WHERE veld IN ('StartDate', 'EndDate')");
    }
    ASSERT_TRUE(ParkedDataSets::park(place, "ab", "2024-01-01").ok());
    EXPECT_EQ(ParkedDataSets::list(place).rows[0].period, "/");

    // A row whose code would leave the folder is refused by restore and delete; nothing outside
    // is touched.
    std::ofstream(dir.path().parent_path() / (dir.path().filename().string() + "-x.swap")) << "outside";
    addRows({"../" + dir.path().filename().string() + "-x"});
    const std::string bad = "../" + dir.path().filename().string() + "-x";
    const std::string before = readAll(place.dataFile);
    EXPECT_EQ(ParkedDataSets::restore(place, bad, copyReplace).outcome, Outcome::RefusedCode);
    EXPECT_EQ(ParkedDataSets::remove(place, bad).outcome, Outcome::RefusedCode);
    EXPECT_TRUE(fs::exists(dir.path().parent_path() / (dir.path().filename().string() + "-x.swap")));
    fs::remove(dir.path().parent_path() / (dir.path().filename().string() + "-x.swap"));
    EXPECT_EQ(readAll(place.dataFile), before);

    // A read-only folder: the copy fails, no row is written, data.sqlite stays.
    if (::geteuid() != 0) {
        const auto rows = ParkedDataSets::list(place).rows.size();
        ::chmod(dir.path().c_str(), 0555);
        auto r = ParkedDataSets::park(place, "readonly", "2024-01-01");
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(ParkedDataSets::list(place).rows.size(), rows);
        EXPECT_EQ(readAll(place.dataFile), before);
    }

    // A folder for the copies that cannot be written to (gone): the copy fails, no row is
    // written, data.sqlite stays.
    {
        ParkedDataSets::Place gone = place;
        gone.swapFolder = dir / "gone";
        const auto rows = ParkedDataSets::list(place).rows.size();
        auto r = ParkedDataSets::park(gone, "nowhere", "2024-01-01");
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(ParkedDataSets::list(place).rows.size(), rows);
        EXPECT_EQ(readAll(place.dataFile), before);
    }

    // A general database without table Swap: the list is empty with the database's message,
    // and parking reports the failed insert without leaving a copy behind.
    {
        Db db(place.generalDb.string(), kKey);
        db.exec("DROP TABLE Swap");
    }
    auto listed = ParkedDataSets::list(place);
    EXPECT_TRUE(listed.rows.empty());
    EXPECT_FALSE(listed.error.empty());
    auto r = ParkedDataSets::park(place, "zz", "2024-01-01");
    EXPECT_EQ(r.outcome, Outcome::NoCode);
    EXPECT_FALSE(fs::exists(dir / "ZZ0001.swap"));

    // No general database at all.
    ParkedDataSets::Place missing = place;
    missing.generalDb = dir / "nothing.sqlite";
    EXPECT_EQ(ParkedDataSets::park(missing, "x", "2024-01-01").outcome, Outcome::NoGeneralDb);
    EXPECT_EQ(ParkedDataSets::restore(missing, "AB0001", copyReplace).outcome, Outcome::NoGeneralDb);
    EXPECT_EQ(ParkedDataSets::remove(missing, "AB0001").outcome, Outcome::NoGeneralDb);
    EXPECT_TRUE(fs::exists(dir / "AB0001.swap"));
}

namespace {

// What the folder of the copies holds after a start: the codes of the listed rows, the codes of the
// parked files, and every other file that is neither the general database nor the data set (nor
// one of their journals).
struct Agreement {
    std::set<std::string> listed, files, strays;
};

Agreement agreementIn(const fs::path& folder, const ParkedDataSets::Place& place) {
    Agreement a;
    for (const auto& row : ParkedDataSets::list(place).rows) a.listed.insert(row.code);
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".swap"))
            a.files.insert(name.substr(0, name.size() - 5));
        else if (!name.starts_with("main.sqlite") && !name.starts_with("data.sqlite"))  // with SQLite's journals
            a.strays.insert(name);
    }
    return a;
}

// A park in a child process, killed after `delay` (never, when none is given); answers how long the
// child ran.
std::chrono::microseconds parkInChild(const ParkedDataSets::Place& place,
                                      std::optional<std::chrono::microseconds> delay) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ParkedDataSets::park(place, "Kill", "2024-06-01");
        ::_exit(0);
    }
    if (delay) {
        std::this_thread::sleep_for(*delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

// A park killed at moments spread over its whole run (copying, writing to disk, recording, naming):
// after the next start's tidying every listed set has its file, holding the data set whole, every
// parked file is listed, and no temporary file is left.
TEST_F(ParkedDataSetsTest, AParkKilledAtAnyMomentLeavesTheListAndTheFilesInAgreement) {
    makeDataSet("ACC1");
    {
        Db db(place.dataFile.string());
        db.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 5000) "
                "INSERT INTO Transactions (StmtIBAN, FileName) SELECT 'ACC1', hex(randomblob(400)) FROM n");
    }
    const std::string data = readAll(place.dataFile);
    const std::chrono::microseconds whole = parkInChild(place, std::nullopt);
    ASSERT_EQ(ParkedDataSets::list(place).rows.size(), 1u);
    std::set<std::string> checked;  // the copies compared already
    for (const int percent : {0, 1, 2, 5, 10, 20, 30, 40, 50, 60, 70, 80, 85, 90, 95, 98, 100, 110}) {
        SCOPED_TRACE(percent);
        parkInChild(place, whole * percent / 100);
        ParkedDataSets::finishInterruptedParking(place);
        const Agreement a = agreementIn(dir.path(), place);
        EXPECT_EQ(a.listed, a.files);
        EXPECT_TRUE(a.strays.empty()) << *a.strays.begin();
        for (const std::string& code : a.files)
            if (checked.insert(code).second) {
                EXPECT_EQ(readAll(ParkedDataSets::parkedFile(place, code)), data) << code;
            }
    }
}

// The states a kill can leave, made by hand: the start removes a copy without its row (also an
// earlier release's "CODE.swap.tmp") and puts in place a complete copy whose row was written. A live
// run's copy and a link stay.
TEST_F(ParkedDataSetsTest, TheStartFinishesOrUndoesAnInterruptedPark) {
    makeDataSet("ACC1");
    const std::string data = readAll(place.dataFile);
    const pid_t gone = kvtest::goneProcess();
    const auto temporary = [&](const std::string& code, pid_t pid) {
        return dir / tempfiles::temporaryName(code + ".swap", pid, 1);
    };
    fs::copy_file(place.dataFile, temporary("ROWW01", gone));  // row written, then killed
    addRows({"ROWW01"});
    fs::copy_file(place.dataFile, temporary("NORO01", gone));  // killed before its row
    std::ofstream(dir / "OLDR01.swap.tmp") << "half a copy";   // an earlier release's
    fs::copy_file(place.dataFile, temporary("LIVE01", ::getpid()));
    fs::create_symlink(place.dataFile, dir / "LINK01.swap.tmp");

    ParkedDataSets::finishInterruptedParking(place);
    EXPECT_EQ(readAll(dir / "ROWW01.swap"), data);
    EXPECT_FALSE(fs::exists(temporary("ROWW01", gone)));
    EXPECT_FALSE(fs::exists(temporary("NORO01", gone)));
    EXPECT_FALSE(fs::exists(dir / "NORO01.swap"));
    EXPECT_FALSE(fs::exists(dir / "OLDR01.swap.tmp"));
    EXPECT_TRUE(fs::exists(temporary("LIVE01", ::getpid())));
    EXPECT_TRUE(fs::is_symlink(dir / "LINK01.swap.tmp"));
    EXPECT_EQ(readAll(place.dataFile), data);
}
