#pragma once
// Runs one long task under the task window (WindowSTATUSgeneral) and answers how it ended.
//
//   TaskInputs in;                       // whatever the routine reads (see core/TaskRun.h)
//   TaskResult r = runTask(91, in, this);
//   if (r.outcome == TaskOutcome::Finished) { ...use r.table...; }   // cancelled/failed: show nothing
//
// runTask shows the window modally and returns when it has closed. On Finished with a table it also
// puts that table into DECLenFUNCT::Dshare (the result slot of the task window); a cancelled or failed
// task publishes nothing. A failed task's message has been shown to the user when runTask returns.
//
// The routine of each task code is one row of the task table (src/tasks/TaskTable.cpp). A code
// without a row, or whose row has no routine yet, fails with a message.

#include <cstdint>
#include <string>
#include <vector>

#include "core/TaskRun.h"
#include "core/TextIds.h"

class QWidget;

// How the description line follows the run while the task runs (phase 2).
enum class TaskLine {
    Fixed,       // keeps the opening line
    PrefixStep,  // runningPrefix followed directly by the routine's step text
    Step,        // the routine's step text alone
};

struct TaskSpec {
    std::int64_t code;
    TaskRoutine routine;  // empty: not available yet (the task fails with a message)
    TextId openingText;   // language text of the opening line, kNoText for `opening`
    const char* opening;  // opening line when openingText is kNoText or not loaded (nullptr: empty line)
    TaskLine line;
    const char* runningPrefix;  // for TaskLine::PrefixStep, when runningPrefixText is kNoText or not loaded
    // The runner sets phase 2 (counter line and bar shown) as the routine starts; a routine that
    // first has to learn its total (the query) sets it itself.
    bool runningAtStart = true;
    TextId runningPrefixText = kNoText;  // language text of the running prefix
};

// The task table: one row per task code.
const std::vector<TaskSpec>& taskTable();
// The row of a code (a stand-in installed by ScopedTaskRoutine counts); nullptr when there is none.
const TaskSpec* findTask(std::int64_t code);

// Shows the task window for the code and runs its routine; see above.
TaskResult runTask(std::int64_t code, TaskInputs inputs = {}, QWidget* owner = nullptr);

// Tests: replaces the routine of a code while this object lives (GUI thread only).
class ScopedTaskRoutine {
public:
    ScopedTaskRoutine(std::int64_t code, TaskRoutine routine);
    ~ScopedTaskRoutine();
    ScopedTaskRoutine(const ScopedTaskRoutine&) = delete;
    ScopedTaskRoutine& operator=(const ScopedTaskRoutine&) = delete;

private:
    std::int64_t code_;
};
