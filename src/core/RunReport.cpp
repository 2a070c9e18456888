/*
 * Derives a run's report by comparing the shared error channels with what the constructor noted of
 * them.
 */
#include "core/RunReport.h"

#include "core/ErrorModule.h"
#include "core/Globals.h"

ReportScope::ReportScope()
    : rowsBefore_(ErrorModule::sErrorData.size()),
      messageBefore_(CAMTMT940::sERROR.get()),
      flagBefore_(ErrorModule::bIsError.load()) {}

RunReport ReportScope::finish() const {
    RunReport report;
    const std::vector<std::string> rows = ErrorModule::sErrorData.get();
    // If the list has shrunk below the mark, the start is clamped and no rows are copied.
    for (std::size_t i = rowsBefore_ < rows.size() ? rowsBefore_ : rows.size(); i < rows.size(); ++i)
        report.rows.push_back(rows[i]);
    const std::string message = CAMTMT940::sERROR.get();
    // Going from "A" to "AB" reports "B"; a text that no longer starts with the old one is taken
    // whole.
    if (message != messageBefore_)
        report.message =
            message.size() > messageBefore_.size() && message.compare(0, messageBefore_.size(), messageBefore_) == 0
                ? message.substr(messageBefore_.size())
                : message;
    if (!flagBefore_ && ErrorModule::bIsError.load()) report.status = RunReport::Status::Failed;
    return report;
}
