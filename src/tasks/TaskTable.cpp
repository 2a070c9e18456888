// The task table: what each task code runs and what its window says. Adding a task is adding a row.
//
// A routine is  TaskResult routine(TaskContext&)  (core/TaskRun.h). A row whose routine is empty is a
// task whose routine does not exist yet: running it fails with a message.

#include "analyses/FilterQuery.h"
#include "analyses/RiskTask.h"
#include "analyses/ScreeningTasks.h"
#include "core/Language.h"
#include "spreadsheet/SpreadsheetTask.h"
#include "tasks/TaskRunner.h"

const std::vector<TaskSpec>& taskTable() {
    static const std::vector<TaskSpec> table = {
        // code, routine, opening text, opening line, line while running, running prefix[, phase 2 at start,
        // running prefix text]; a line stands in for its text while the texts are not loaded.
        {1, &FilterQuery::run, TextId::RunningTheSmartFilter, nullptr, TaskLine::Fixed, nullptr, false},
        // Spreadsheet export of a result table (t.in.table to t.in.file).
        {2, &spreadsheet::exportTask, TextId::ExportingToASpreadsheet, nullptr, TaskLine::Fixed, nullptr},
        // Risk classification; instruction string in t.in.instruction.
        {60, &risk::classificationTask, TextId::CalculateRiskClassification, "Risicoclassificatie berekenen",
         TaskLine::Fixed, nullptr},
        // The scans: an adapter gives the scan the task's stop token, step text (status.setStep),
        // counter and total (status.count / status.total) and data.sqlite (in.dataDb), queues the
        // scan's notices with status.message and answers finished(table), cancelled() or
        // failed(message) by how the scan ended.
        // Search-term hit counts; step text = the term being scanned.
        {90, &screening::searchTermCountsTask, TextId::ScanningTheTransactionsFor,
         "Transacties doorlopen op zoektermen", TaskLine::PrefixStep,
         "Transacties doorlopen op zoektermen, huidige term :", true, TextId::ScanningForSearchTerms},
        // Sanctions screening; step text = the screening's current step.
        {91, &screening::sanctionScreeningTask, kNoText, nullptr, TaskLine::Step, nullptr},
        // Search-term details; step text = the term being scanned.
        {92, &screening::searchTermDetailsTask, TextId::ScanningTheTransactionsFor,
         "Transacties doorlopen op zoektermen", TaskLine::PrefixStep,
         "Transacties doorlopen op zoektermen, huidige term :", true, TextId::ScanningForSearchTerms},
    };
    return table;
}
