#pragma once
// Task 2 of the task window: the spreadsheet export of a result table (task.in.table) to the file the
// user chose (task.in.file). The counter follows the data rows begun against the table's row count.
// A cancel leaves only complete part files; a failure ends the task with a message naming the file.

#include "core/TaskRun.h"

namespace spreadsheet {

TaskResult exportTask(TaskContext& task);

}  // namespace spreadsheet
