#pragma once
// Task 60 of the task window: the risk classification as a task routine. It reads the instruction
// string and the data database from the task's inputs, publishes its progress in the task's run
// status, queues the search-term loading notices for the window and answers how it ended; a
// failure's message is shown by the caller after the window has closed.

#include "core/TaskRun.h"

namespace risk {

TaskResult classificationTask(TaskContext& task);

}  // namespace risk
