/*
 * Runs one routine on its own thread and turns whatever comes of it into a TaskResult. start
 * stores the inputs and launches the thread; progress and stop requests cross between the threads
 * through atomics, a status guarded by a mutex and a stop token. writeBesideThenRename wraps the
 * writing part of a routine, so that an unfinished file never stands under the target's name.
 */
#include "core/TaskRun.h"
#include "core/Language.h"

#include <cmath>
#include <exception>
#include <system_error>

#include "core/Db.h"
#include "core/SystemReason.h"

int TaskStatus::percent() const {
    // The two values are read one after the other while the worker may change them, so count can
    // exceed total; the cap below covers that. Fractions are cut, not rounded: 999 of 1000 gives
    // 99.
    const std::int64_t t = total.load();
    const std::int64_t c = count.load();
    if (t <= 0 || c <= 0) return 0;
    const double p = static_cast<double>(c) / static_cast<double>(t) * 100.0;
    return p >= 100.0 ? 100 : static_cast<int>(p);
}

// db receives a pointer to the context's own token, so the context must outlive the Watch.
TaskContext::Watch::Watch(TaskContext& task, Db& db) : db_(db) { db_.stopWhen(&task.stop_); }

namespace {

enum RunText { kNotAvailable, kDatabaseError, kNotFinished, kNoTarget, kNotWritten, kNotSaved };

std::string runText(RunText which, std::initializer_list<std::string_view> args = {}) {
    return tekstRegel(TextId::TheTaskIsNot, which,
                      "Deze taak is niet beschikbaar.\nDatabasefout: %1\nDe taak is nog niet klaar.\nGeen doelbestand "
                      "opgegeven.\nHet bestand %1 is niet geschreven.\nHet bestand %1 kon niet worden opgeslagen: %2",
                      args);
}

}  // namespace

TaskContext::Watch::~Watch() { db_.stopWhen(nullptr); }

TaskWorker::~TaskWorker() {
    cancel();
    join();
}

void TaskWorker::start(TaskRoutine routine, TaskInputs inputs, std::string missing) {
    // The context refers to inputs_ without copying, so they are put in place first. Nothing
    // resets ended_, cancelled_ or stop_: one worker serves one run.
    inputs_ = std::move(inputs);
    context_ = std::make_unique<TaskContext>(inputs_, status_, stop_.get_token());
    thread_ = std::jthread([this, routine = std::move(routine), missing = std::move(missing)] {
        TaskResult result;
        // Nothing leaves the worker: every failure becomes a Failed outcome with its text.
        try {
            if (!routine)
                result = TaskResult::failed(missing.empty() ? runText(kNotAvailable) : missing);
            else
                result = routine(*context_);
        } catch (const DbError& e) {
            // The file's state in words (held, damaged, read only); any other failure of the
            // database under the line's own "database error" keeps its text.
            const bool fileState = e.locked() || e.damaged() || e.readOnly();
            result = TaskResult::failed(runText(kDatabaseError, {fileState ? failureInWords(e) : e.what()}));
        } catch (const std::exception& e) {
            result = TaskResult::failed(
                tekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {failureInWords(e)}));
        } catch (...) {
            result = TaskResult::failed(tekst(TextId::UnexpectedError, "Onverwachte fout."));
        }
        // A statement stopped by a cancel arrives here as a failure with a database text; this
        // replaces it with Cancelled.
        if (cancelled_.load()) result = TaskResult::cancelled();
        // result_ is complete before ended_ is set, and phase comes last, so an owner that sees
        // ended() can read the result without a lock.
        result_ = std::move(result);
        ended_.store(true);
        status_.phase.store(3);
    });
}

void TaskWorker::cancel() {
    if (!context_ || ended_.load()) return;
    // Set before the stop request, so a routine that returns because of the stop finds the flag
    // set when its outcome is decided.
    cancelled_.store(true);
    stop_.request_stop();
}

void TaskWorker::join() {
    if (thread_.joinable()) thread_.join();
}

TaskResult TaskWorker::result() const {
    if (!ended_.load()) return TaskResult::failed(runText(kNotFinished));
    return result_;
}

TaskResult writeBesideThenRename(TaskContext& task,
                                 const std::function<TaskResult(TaskContext&, const std::filesystem::path&)>& write) {
    namespace fs = std::filesystem;
    const fs::path target = task.in.file;
    if (target.empty()) return TaskResult::failed(runText(kNoTarget));
    // The same folder keeps the rename within one file system. For "a.xlsx" the names tried are
    // "a.xlsx.part", "a.xlsx.part1", "a.xlsx.part2", until one is free.
    fs::path temporary = target;
    temporary += ".part";
    for (int n = 1; fs::exists(temporary); ++n) {
        temporary = target;
        temporary += ".part" + std::to_string(n);
    }
    TaskResult result;
    try {
        result = write(task, temporary);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    if (task.stopRequested()) result = TaskResult::cancelled();
    std::error_code ec;
    if (result.outcome != TaskOutcome::Finished) {
        fs::remove(temporary, ec);
        return result;
    }
    if (!fs::exists(temporary, ec)) return TaskResult::failed(runText(kNotWritten, {target.string()}));
    fs::rename(temporary, target, ec);
    if (ec) {
        // A separate code, so that ec still holds the rename's reason for the message.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return TaskResult::failed(runText(kNotSaved, {target.string(), sysreason::fromCode(ec)}));
    }
    return result;
}
