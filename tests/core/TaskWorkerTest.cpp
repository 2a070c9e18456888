// The task worker: outcomes, cancel at a loop pass and inside a long statement, the status read by the
// window, and files written beside their target.

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "TempDir.h"
#include "core/Db.h"
#include "core/TaskRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls once a millisecond until the condition holds, and gives false when the limit passes first.
// It reports no failure itself, so the caller decides between EXPECT and ASSERT. The condition is
// tested before the clock: one that already holds returns at once, even with a limit of zero.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs one routine with empty inputs from start to result. The join comes before the result is
// read, so the worker's thread is done with it. The wait is an EXPECT because ASSERT needs a
// function returning void; after a timeout the join still waits for the routine.
TaskResult runToEnd(TaskWorker& worker, TaskRoutine routine, std::string missing = {}) {
    worker.start(std::move(routine), {}, std::move(missing));
    EXPECT_TRUE(waitFor([&] { return worker.ended(); }));
    worker.join();
    return worker.result();
}

// A routine runs on another thread, where an exception that got out would end the whole process.
// Each throwing case therefore expects a Failed result with a message, down to a thrown int that
// carries no text at all.
TEST(TaskWorker, OutcomesOfARoutine) {
    struct Case {
        const char* name;
        TaskRoutine routine;
        TaskOutcome outcome;
        std::string message;
    };
    // The two DbError cases differ by code: with 1 the database's own text follows the prefix,
    // with 5 (SQLite's "busy") a plain sentence replaces it and the path is gone.
    const std::vector<Case> cases = {
        {"finished",
         [](TaskContext& t) {
             t.status.count = 3;
             return TaskResult::finished();
         },
         TaskOutcome::Finished, ""},
        {"failed", [](TaskContext&) { return TaskResult::failed("Sanctieanalyse mislukt: x"); }, TaskOutcome::Failed,
         "Sanctieanalyse mislukt: x"},
        {"exception", [](TaskContext&) -> TaskResult { throw std::runtime_error("kapot"); }, TaskOutcome::Failed,
         "Onverwachte fout: kapot"},
        {"database error", [](TaskContext&) -> TaskResult { throw DbError("no such table: X", 1); },
         TaskOutcome::Failed, "Databasefout: no such table: X"},
        {"data set held by another program",
         [](TaskContext&) -> TaskResult { throw DbError("open /home/a/data.sqlite: database is locked", 5); },
         TaskOutcome::Failed, "Databasefout: een ander programma houdt het bestand bezet"},
        {"file error", [](TaskContext&) -> TaskResult {
             // The expected message is built from the error code alone: neither the path nor
             // "cannot create directory" appears in it.
             throw std::filesystem::filesystem_error("cannot create directory", std::filesystem::path("/home/a/x"),
                                                     std::make_error_code(std::errc::read_only_file_system));
         },
         TaskOutcome::Failed, "Onverwachte fout: de schijf is alleen-lezen (Read-only file system)"},
        {"something else thrown", [](TaskContext&) -> TaskResult { throw 42; }, TaskOutcome::Failed,
         "Onverwachte fout."},
        {"no routine", {}, TaskOutcome::Failed, "Taak 7 is nog niet beschikbaar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskWorker worker;
        // Every case passes the text for a missing routine, but only the one with an empty routine
        // may show it.
        TaskResult r = runToEnd(worker, c.routine, "Taak 7 is nog niet beschikbaar.");
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(worker.status().phase.load(), 3);
    }
}

// The loop has a billion passes, so that it is still running when the cancel comes. It asks for
// the stop on each pass and answers cancelled itself.
TEST(TaskWorker, CancelAtALoopPassPublishesNothing) {
    TaskWorker worker;
    worker.start(
        [](TaskContext& t) {
            t.status.total = 1'000'000'000;
            for (std::int64_t i = 0; i < 1'000'000'000; ++i) {
                if (t.stopRequested()) return TaskResult::cancelled();
                t.status.count = i;
            }
            return TaskResult::finished();
        },
        {});
    // A count above 1000 proves that the loop is under way and that its progress can be read from
    // this thread while it runs. Without this wait the cancel could arrive before the first pass.
    ASSERT_TRUE(waitFor([&] { return worker.status().count.load() > 1000; }));
    EXPECT_FALSE(worker.ended());
    worker.cancel();
    ASSERT_TRUE(waitFor([&] { return worker.ended(); }));
    EXPECT_EQ(worker.result().outcome, TaskOutcome::Cancelled);
    EXPECT_EQ(worker.result().table, nullptr);
}

// The flag fixes the order: the routine cannot return before cancel() has been called. It then
// answers finished, and the worker must still report Cancelled, so a late answer is not taken for
// a result the user wanted.
TEST(TaskWorker, CancelWinsOverAFinishedAnswer) {
    TaskWorker worker;
    std::atomic<bool> release{false};
    worker.start(
        [&](TaskContext&) {
            while (!release.load()) std::this_thread::sleep_for(1ms);
            return TaskResult::finished();  // the routine did not look at the stop request
        },
        {});
    worker.cancel();
    release = true;
    ASSERT_TRUE(waitFor([&] { return worker.ended(); }));
    EXPECT_EQ(worker.result().outcome, TaskOutcome::Cancelled);
}

// Inside step() the routine cannot ask for the stop, and the recursive query has no last row. Only
// the watch on the connection can end it, by making the statement fail with an error.
TEST(TaskWorker, CancelInterruptsARunningStatement) {
    kvtest::TempDir dir;
    const fs::path file = dir / "endless.sqlite";
    { Db create(file.string(), "", OpenMode::CreateReadWrite); }
    // Declared before the worker and so destroyed after it: the routine refers to this flag for as
    // long as the worker runs.
    std::atomic<bool> started{false};
    TaskWorker worker;
    worker.start(
        [&](TaskContext& t) {
            Db db(file.string(), "", OpenMode::ReadOnly);
            // Kept in a variable so that the watch lasts as long as the statement; as a temporary
            // it would end on this line. Declared after the connection, it is also gone before
            // that closes.
            auto watch = t.watch(db);
            Statement st =
                db.prepare("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
            started = true;
            try {
                st.step();  // never ends by itself
            } catch (const DbError& e) {
                // 9 is SQLite's code for an interrupted statement. Any other error is thrown on
                // and would come out as Failed, which the test would notice.
                if (e.code() == 9) return TaskResult::cancelled();
                throw;
            }
            return TaskResult::finished();
        },
        {});
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    // The flag is set just before step(), so this pause gives the statement time to be really
    // running when the cancel comes.
    std::this_thread::sleep_for(50ms);
    worker.cancel();
    ASSERT_TRUE(waitFor([&] { return worker.ended(); }));
    EXPECT_EQ(worker.result().outcome, TaskOutcome::Cancelled);
}

// SQLite's interrupt has no effect on a connection where nothing runs, and here the cancel even
// comes before the connection is opened. The watch must therefore act on a request made earlier,
// or step() would never return. The routine does not catch the error: the worker turns it into
// Cancelled because a stop was asked for.
TEST(TaskWorker, CancelBeforeTheStatementStartsStillStopsIt) {
    kvtest::TempDir dir;
    const fs::path file = dir / "endless.sqlite";
    { Db create(file.string(), "", OpenMode::CreateReadWrite); }
    std::atomic<bool> go{false};
    TaskWorker worker;
    worker.start(
        [&](TaskContext& t) {
            while (!go.load()) std::this_thread::sleep_for(1ms);
            Db db(file.string(), "", OpenMode::ReadOnly);
            auto watch = t.watch(db);
            Statement st =
                db.prepare("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
            st.step();
            return TaskResult::finished();
        },
        {});
    worker.cancel();
    go = true;
    ASSERT_TRUE(waitFor([&] { return worker.ended(); }));
    EXPECT_EQ(worker.result().outcome, TaskOutcome::Cancelled);
}

// Nobody calls cancel() here. The destructor at the end of the inner block has to ask for the stop
// and wait for the thread, because the flag is read directly after it.
TEST(TaskWorker, DestroyingARunningWorkerStopsIt) {
    std::atomic<bool> stopped{false};
    {
        TaskWorker worker;
        worker.start(
            [&](TaskContext& t) {
                while (!t.stopRequested()) std::this_thread::sleep_for(1ms);
                stopped = true;
                return TaskResult::cancelled();
            },
            {});
    }
    EXPECT_TRUE(stopped.load());
}

// A total of zero or less gives 0, so nothing is divided by it; a negative count gives 0 and a
// count past the total stays at 100. Thus 1 of 3 is 33 and 7 of 3 is 100.
TEST(TaskWorker, ProgressPercent) {
    struct Case {
        std::int64_t count, total;
        int percent;
    };
    for (const Case& c :
         std::vector<Case>{{0, 0, 0}, {5, 0, 0}, {1, 3, 33}, {3, 3, 100}, {7, 3, 100}, {-1, 3, 0}, {2, -4, 0}}) {
        TaskStatus st;
        st.count = c.count;
        st.total = c.total;
        EXPECT_EQ(st.percent(), c.percent) << c.count << "/" << c.total;
    }
    TaskStatus st;
    st.message("een");
    st.message("twee");
    // Messages come out in the order they were put in, and taking them empties the list: the
    // second call finds nothing.
    EXPECT_EQ(st.takeMessages(), (std::vector<std::string>{"een", "twee"}));
    EXPECT_TRUE(st.takeMessages().empty());
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string, so a target
// that had vanished would fail the comparisons with "old" and "new".
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TaskWorker, WriteBesideThenRename) {
    kvtest::TempDir dir;
    const fs::path target = dir / "result.xlsx";
    // Makes a writer that puts the content in the temporary file first and only then answers with
    // the asked outcome, so a failed or cancelled run leaves a half-made file to clear up.
    auto write = [](const std::string& content, TaskOutcome outcome) {
        return [content, outcome](TaskContext&, const fs::path& temporary) {
            EXPECT_NE(temporary.filename(), "result.xlsx");
            EXPECT_EQ(temporary.parent_path(), fs::path(temporary).parent_path());
            // The stream is a temporary object, closed at the end of this statement, so the
            // content is on file before the writer returns and the rename can follow.
            std::ofstream(temporary, std::ios::binary) << content;
            if (outcome == TaskOutcome::Failed) return TaskResult::failed("schrijven mislukt");
            if (outcome == TaskOutcome::Cancelled) return TaskResult::cancelled();
            return TaskResult::finished();
        };
    };
    // Calls the function directly with a context of its own, without a worker or a thread. No stop
    // is ever requested, so the outcome comes from the writer alone.
    auto runWith = [&](const std::function<TaskResult(TaskContext&, const fs::path&)>& w) {
        TaskInputs in;
        in.file = target;
        TaskStatus st;
        std::stop_source stop;
        TaskContext ctx(in, st, stop.get_token());
        return writeBesideThenRename(ctx, w);
    };
    std::ofstream(target) << "old";
    EXPECT_EQ(runWith(write("half", TaskOutcome::Cancelled)).outcome, TaskOutcome::Cancelled);
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(runWith(write("half", TaskOutcome::Failed)).message, "schrijven mislukt");
    EXPECT_EQ(readAll(target), "old");
    // An exception passes through to the caller and is not made into a result here, yet the target
    // keeps its content and the temporary file goes, as the count at the end shows.
    EXPECT_THROW(runWith([](TaskContext&, const fs::path& temporary) -> TaskResult {
                     std::ofstream(temporary) << "x";
                     throw std::runtime_error("disk");
                 }),
                 std::runtime_error);
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(runWith(write("new", TaskOutcome::Finished)).outcome, TaskOutcome::Finished);
    EXPECT_EQ(readAll(target), "new");
    // A writer that wrote nothing: the run fails and the target stays.
    TaskResult nothing = runWith([](TaskContext&, const fs::path&) { return TaskResult::finished(); });
    EXPECT_EQ(nothing.outcome, TaskOutcome::Failed);
    EXPECT_EQ(readAll(target), "new");
    // Nothing but the target is left in the folder.
    std::size_t files = 0;
    // Counts after all the runs, the one that threw included: a single temporary file left by any
    // of them would make it 2.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
