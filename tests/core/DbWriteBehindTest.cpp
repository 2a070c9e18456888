// Page writes on a thread of their own (Writes::Behind, core/DbWriteBehind.cpp): the file reads as if
// every write had been made at once, and a write the system refuses never lets a transaction commit.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "CoreTestSupport.h"
#include "core/Db.h"
#include "core/SystemReason.h"

namespace fs = std::filesystem;

namespace {

// Rows of about 600 bytes, numbered from `from`: a few hundred of them fill many pages.
void insertRows(Db& db, int from, int count) {
    Statement insert = db.prepare("INSERT INTO t (n, text) VALUES (?, ?)");
    for (int i = from; i < from + count; ++i) {
        insert.bind(1, std::int64_t{i}).bind(2, std::string(600, static_cast<char>('a' + i % 26)) + std::to_string(i));
        insert.run();
        insert.reset();
    }
}

// The rows' count and a checksum over them, read by a connection of its own.
// A new file of the table t, opened writing as asked, without syncs and with a page cache of two
// pages, so that pages are written while rows go in.
Db smallCacheDb(const fs::path& file, Writes writes) {
    coretest::makeDb(file, {"CREATE TABLE t (n INTEGER, text TEXT)"});
    Db db(file.string(), "", OpenMode::ReadWrite, TempData::InMemory, writes);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = 2");
    return db;
}

std::pair<std::int64_t, std::int64_t> contents(const fs::path& file) {
    Db db(file.string());
    Statement st = db.prepare("SELECT count(*), total(n * length(text)) FROM t");
    EXPECT_TRUE(st.step());
    return {st.getInt64(0), static_cast<std::int64_t>(st.getDouble(1))};
}

// The file-size limit of this process for as long as it lives, its signal ignored: a write past it
// fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = getrlimit(RLIMIT_FSIZE, &before_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before_;
        small.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit before_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

}  // namespace

// A transaction larger than the page cache: SQLite writes pages while it inserts and reads some of
// them back (the cache holds two pages); every read sees the pages written before it. The file
// written behind holds exactly what the same work writes directly, for another connection too.
TEST(DbWriteBehind, TheFileReadsAsIfEveryWriteWereMadeAtOnce) {
    coretest::TempDir dir;
    std::pair<std::int64_t, std::int64_t> expected;
    for (const Writes writes : {Writes::Direct, Writes::Behind}) {
        const fs::path file = dir.path() / (writes == Writes::Behind ? "behind.sqlite" : "direct.sqlite");
        {
            Db db = smallCacheDb(file, writes);
            {
                Transaction tx(db);
                insertRows(db, 0, 2000);
                // Read back within the transaction: pages long written out.
                Statement st = db.prepare("SELECT count(*), min(n), max(n) FROM t WHERE text LIKE 'c%'");
                ASSERT_TRUE(st.step());
                EXPECT_EQ(st.getInt64(0), 77);
                EXPECT_EQ(st.getInt64(1), 2);
                EXPECT_EQ(st.getInt64(2), 1978);
                insertRows(db, 2000, 500);
                tx.commit();
            }
            // A second transaction on the same connection, then one that is taken back.
            insertRows(db, 2500, 300);
            {
                Transaction tx(db);
                insertRows(db, 2800, 700);
                db.exec("DELETE FROM t WHERE n < 1000");
            }  // rolls back
            Statement check = db.prepare("PRAGMA integrity_check");
            ASSERT_TRUE(check.step());
            EXPECT_EQ(check.getText(0), "ok");
        }
        const auto got = contents(file);
        EXPECT_EQ(got.first, 2800);
        if (writes == Writes::Direct)
            expected = got;
        else
            EXPECT_EQ(got, expected);
    }
}

// A transaction whose pages all fit the cache is written at its commit, where every write is
// accepted into the ring. The system refuses the last page on the ring's thread (a file-size limit
// one page short): the commit fails with the system's reason instead of removing the journal over a
// file that lacks a page, whatever the synchronous setting, and the transaction is taken back from
// the journal.
TEST(DbWriteBehind, ARefusedWriteFailsTheCommit) {
    coretest::TempDir dir;
    const auto work = [](const fs::path& file, Writes writes, rlim_t limitBytes) {
        coretest::makeDb(file, {"CREATE TABLE t (n INTEGER, text TEXT)"});
        Db db(file.string(), "", OpenMode::ReadWrite, TempData::InMemory, writes);
        db.exec("PRAGMA synchronous = OFF");
        db.exec("PRAGMA cache_size = -16000");
        insertRows(db, 0, 10);
        std::optional<FileSizeLimit> limit;
        if (limitBytes > 0) limit.emplace(limitBytes);
        if (limit && !limit->ok()) return std::string("no limit");
        db.exec("BEGIN");
        insertRows(db, 10, 3000);  // about 2 MB, all in the cache
        try {
            db.exec("COMMIT");
        } catch (const DbError& e) {
            EXPECT_TRUE(e.writeRefused()) << e.what();
            db.execIgnore("ROLLBACK");
            return std::string(e.what());
        }
        return std::string();
    };
    // The size the file has when the commit is made in full.
    const fs::path whole = dir.path() / "whole.sqlite";
    ASSERT_EQ(work(whole, Writes::Direct, 0), "");
    const std::uintmax_t size = fs::file_size(whole);

    const fs::path file = dir.path() / "limited.sqlite";
    const std::string failure = work(file, Writes::Behind, size - 4096);
    if (failure == "no limit") GTEST_SKIP() << "no file-size limit can be set here";
    EXPECT_EQ(failure, sysreason::fromErrno(EFBIG));
    EXPECT_EQ(contents(file).first, 10);
    Db db(file.string());
    Statement check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.getText(0), "ok");
}

// Pages written while the rows are inserted (a cache of two pages): the refusal reaches the insert
// that follows it, and nothing of the transaction is kept.
TEST(DbWriteBehind, ARefusedWriteFailsALaterStatement) {
    coretest::TempDir dir;
    const fs::path file = dir.path() / "limited.sqlite";
    {
        Db db = smallCacheDb(file, Writes::Behind);
        insertRows(db, 0, 10);
        FileSizeLimit limit(fs::file_size(file) + 256 * 1024);
        if (!limit.ok()) GTEST_SKIP() << "no file-size limit can be set here";
        db.exec("BEGIN");
        try {
            insertRows(db, 10, 20000);
            db.exec("COMMIT");
            ADD_FAILURE() << "12 MB were stored under a limit of 256 KB";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.writeRefused()) << e.what();
            EXPECT_EQ(std::string(e.what()), sysreason::fromErrno(EFBIG));
        }
        db.execIgnore("ROLLBACK");
    }
    EXPECT_EQ(contents(file).first, 10);
}

// Once a page write was refused, the transaction can no longer be committed, whichever call the
// refusal was told at (a read's failure only fails its statement) and even once the system would
// take the writes again: a commit would remove the journal over a file that lacks the page.
TEST(DbWriteBehind, AfterARefusedWriteNoCommitSucceeds) {
    coretest::TempDir dir;
    const fs::path file = dir.path() / "limited.sqlite";
    {
        Db db = smallCacheDb(file, Writes::Behind);
        insertRows(db, 0, 10);
        db.exec("BEGIN");
        bool refused = false;
        {
            FileSizeLimit limit(fs::file_size(file) + 256 * 1024);
            if (!limit.ok()) GTEST_SKIP() << "no file-size limit can be set here";
            for (int from = 10; from < 20010 && !refused; from += 10) {
                try {
                    insertRows(db, from, 10);
                } catch (const DbError& e) {
                    refused = e.writeRefused();
                    ASSERT_TRUE(refused) << e.what();
                }
            }
        }
        ASSERT_TRUE(refused);
        EXPECT_THROW(db.exec("COMMIT"), DbError);
        db.execIgnore("ROLLBACK");
    }
    EXPECT_EQ(contents(file).first, 10);
    Db db(file.string());
    Statement check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.getText(0), "ok");
}

// Each connection takes one file system: asking for both is a mistake of the caller.
TEST(DbWriteBehind, WritingBehindWithTemporaryFilesInMemoryIsRefused) {
    coretest::TempDir dir;
    const fs::path file = dir.path() / "both.sqlite";
    coretest::makeDb(file, {"CREATE TABLE t (n INTEGER)"});
    EXPECT_THROW(Db(file.string(), "", OpenMode::ReadWrite, TempData::InMemoryFiles, Writes::Behind), std::logic_error);
}
