/*
 * Adapts a scan to the task window by filling a ScanControl from the task and translating the
 * ScanResult back into a TaskResult.
 */
#include "analyses/ScreeningTasks.h"

#include "analyses/Screening.h"

namespace screening {

namespace {

TaskResult runScan(TaskContext& task, Dunmere::ScanResult (*scan)(const Dunmere::ScanControl&)) {
    Dunmere::ScanControl control;
    control.stop = task.stopToken();
    control.onStep = [&task](const std::string& text) { task.status.setStep(text); };
    control.onProgress = [&task](std::int64_t count, std::int64_t total) {
        // The total goes first, so a reader between the two lines does not see a new count against
        // an old total.
        task.status.total = total;
        task.status.count = count;
    };
    control.dataDb = task.in.dataDb;
    control.where = task.in.mainFilter;
    Dunmere::ScanResult r = scan(control);
    // Passed on before the outcome is looked at, so notices also reach the window after a
    // cancelled or failed scan.
    for (const auto& notice : r.notices) task.status.message(notice);
    switch (r.end) {
        case Dunmere::RunEnd::Finished: return TaskResult::finished(r.table);
        case Dunmere::RunEnd::Cancelled: return TaskResult::cancelled();
        case Dunmere::RunEnd::Failed: break;
    }
    return TaskResult::failed(r.message);
}

}  // namespace

TaskResult searchTermCountsTask(TaskContext& task) { return runScan(task, &Dunmere::DSzoektermenFIN); }
TaskResult sanctionScreeningTask(TaskContext& task) { return runScan(task, &Dunmere::DSSanctionPartyHits); }
TaskResult searchTermDetailsTask(TaskContext& task) { return runScan(task, &Dunmere::DSzoektermdetailsFIN); }

}  // namespace screening
