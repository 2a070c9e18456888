#pragma once
// The three scans as task routines of the task window (task codes 90, 91 and 92): each runs its
// scan under the main filter of its inputs (TaskInputs::mainFilter) with the task's cancellation, step
// text and counters, queues the scan's notices for the
// window and answers finished (with the table), cancelled or failed (with the message).

#include "core/TaskRun.h"

namespace screening {

TaskResult searchTermCountsTask(TaskContext& task);   // 90
TaskResult sanctionScreeningTask(TaskContext& task);  // 91
TaskResult searchTermDetailsTask(TaskContext& task);  // 92

}  // namespace screening
