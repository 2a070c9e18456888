#pragma once
// One long task on a worker thread: what a task routine receives and what it hands back.
//
// A task routine is a plain function  TaskResult routine(TaskContext& task)  registered by its task
// code in the task table (src/tasks/TaskTable.cpp, one row per code). It runs on the worker thread:
//   - it reads its inputs from task.in only (copied before the worker started; never a window, and
//     never a hand-over global that the GUI thread may change);
//   - it publishes progress in task.status: status.phase = 2 when the real work starts,
//     status.total and status.count as it goes, status.setStep(text) for the line the window shows
//     (the current search term, the screening step);
//   - it checks task.stopRequested() at every pass of its loops and returns TaskResult::cancelled()
//     when it is set; a long SQLite statement stops on cancel when the routine holds task.watch(db)
//     while it runs (the statement then throws DbError with code 9, SQLITE_INTERRUPT);
//   - it never touches a widget and never shows a message box: task.status.message(text) queues a
//     message that the window shows on the GUI thread; a failure is TaskResult::failed(text), whose
//     text the caller shows after the window has closed;
//   - what it builds it hands back in the result (the table), never in Dshare: the caller publishes
//     a result only when the outcome is Finished.
// An exception that leaves a routine makes the task Failed with its text. A task that was asked to
// stop ends Cancelled whatever the routine answers.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/FilterDefinition.h"

class Dataset;
class Db;

enum class TaskOutcome { Finished, Cancelled, Failed };

struct TaskResult {
    TaskOutcome outcome = TaskOutcome::Finished;
    std::shared_ptr<Dataset> table;  // the result table (query and scans); may be null
    std::string message;             // Failed: what the user is told

    static TaskResult finished(std::shared_ptr<Dataset> table = nullptr) {
        return {TaskOutcome::Finished, std::move(table), {}};
    }
    static TaskResult cancelled() { return {TaskOutcome::Cancelled, nullptr, {}}; }
    static TaskResult failed(std::string message) { return {TaskOutcome::Failed, nullptr, std::move(message)}; }
};

// Everything a task reads, copied by the caller before the worker starts.
struct TaskInputs {
    std::filesystem::path dataDb;          // data.sqlite (filled in by runTask when empty)
    std::shared_ptr<const Dataset> table;  // export: the table to write
    std::filesystem::path file;            // export: where the routine writes (see writeBesideThenRename)
    bool ods = false;                      // export: ODS package instead of XLSX
    std::string instruction;               // risk classification: the instruction string
    SmartFilterDefinition filter;          // smart-filter query or pivot
    std::string mainFilter;                // scans: DECLenFUNCT::sGetFilter(1) as the run started
};

// The run status that the worker writes and the window's timer reads.
class TaskStatus {
public:
    // 0 new, 1 described (window open), 2 running (counter line and bar shown), 3 ended.
    std::atomic<int> phase{0};
    std::atomic<std::int64_t> count{0};
    std::atomic<std::int64_t> total{0};

    void setStep(std::string text) {
        std::lock_guard lock(mutex_);
        step_ = std::move(text);
    }
    std::string step() const {
        std::lock_guard lock(mutex_);
        return step_;
    }
    // Queues a message for the user; the window shows it on the GUI thread.
    void message(std::string text) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(text));
    }
    std::vector<std::string> takeMessages() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }
    // Progress in percent for the bar: 0 when the total is 0 or less, at most 100.
    int percent() const;

private:
    mutable std::mutex mutex_;
    std::string step_;
    std::vector<std::string> messages_;
};

class TaskContext {
public:
    TaskContext(const TaskInputs& inputs, TaskStatus& runStatus, std::stop_token stop)
        : in(inputs), status(runStatus), stop_(std::move(stop)) {}
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;

    const TaskInputs& in;
    TaskStatus& status;

    bool stopRequested() const { return stop_.stop_requested(); }
    const std::stop_token& stopToken() const { return stop_; }

    // While a Watch lives, a cancel stops the statements running on db. Drop it before db closes.
    class Watch {
    public:
        Watch(TaskContext& task, Db& db);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        Db& db_;
    };
    [[nodiscard]] Watch watch(Db& db) { return Watch(*this, db); }

private:
    std::stop_token stop_;
};

using TaskRoutine = std::function<TaskResult(TaskContext&)>;

// Runs one routine on a std::jthread. The owner reads status() while it runs, calls cancel() to stop
// it, waits for ended() and then takes result(). The destructor cancels and joins.
class TaskWorker {
public:
    TaskWorker() = default;
    ~TaskWorker();
    TaskWorker(const TaskWorker&) = delete;
    TaskWorker& operator=(const TaskWorker&) = delete;

    // Starts the routine with its own copy of the inputs. A null routine fails with `missing`.
    void start(TaskRoutine routine, TaskInputs inputs, std::string missing = {});
    // Asks the routine to stop (its watched statements stop too).
    void cancel();
    bool cancelRequested() const { return cancelled_.load(); }
    bool ended() const { return status_.phase.load() == 3 && ended_.load(); }
    // Blocks until the worker has ended.
    void join();
    TaskStatus& status() { return status_; }
    // The outcome; valid once ended().
    TaskResult result() const;

private:
    TaskStatus status_;
    TaskInputs inputs_;
    std::unique_ptr<TaskContext> context_;
    std::stop_source stop_;
    TaskResult result_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> cancelled_{false};
    std::jthread thread_;
};

// For a task that writes a file the user chose: the routine writes a temporary file beside the
// target; only a finished run renames it over the target. A cancelled or failed run removes the
// temporary file and leaves whatever was at the target untouched. A finished run whose rename fails
// becomes Failed.
TaskResult writeBesideThenRename(TaskContext& task,
                                 const std::function<TaskResult(TaskContext&, const std::filesystem::path&)>& write);
