/*
 * Runs one classification to its end on the calling thread, with the task's own counters as its
 * progress slots, then turns the report into a task result.
 */
#include "analyses/RiskTask.h"

#include "analyses/RiskClassification.h"
#include "core/Globals.h"

namespace risk {

TaskResult classificationTask(TaskContext& task) {
    RunSetup setup;
    setup.instructions = task.in.instruction;
    setup.dataDb = task.in.dataDb;
    setup.total = &task.status.total;
    setup.current = &task.status.count;
    RunReport report = KVSfinRiskclassification(task.stopToken()).run(setup);
    // The counters of the import globals end as the run left them (the number classified).
    CAMTMT940::iBANKtotal.store(task.status.total.load());
    CAMTMT940::iBANKcurrent.store(task.status.count.load());
    std::string failure;
    if (report.end == RunEnd::Failed && !report.messages.empty()) {
        // The failure comes last in the messages; taking it out keeps it from being queued as a
        // notice too, so of two messages one is queued and one returned.
        failure = report.messages.back();
        report.messages.pop_back();
    }
    for (auto& notice : report.messages) task.status.message(std::move(notice));
    switch (report.end) {
        case RunEnd::Finished: return TaskResult::finished();
        case RunEnd::Cancelled: return TaskResult::cancelled();
        case RunEnd::Failed: break;
    }
    // The text is empty when a failed run left no message.
    return TaskResult::failed(failure);
}

}  // namespace risk
