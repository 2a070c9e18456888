#pragma once
// What one reader or writer run tells its caller: how it ended and what it reported. The readers
// and writers still publish their problems where the windows read them (the error report of
// core/ErrorModule.h, and CAMTMT940::sERROR for the line-based readers' texts); a caller does not
// inspect those two channels itself but takes the run's RunReport, which holds only what this run
// added to them:
//
//   ReportScope scope;                 // marks both channels
//   readTheFile();                     // a reader, or kind.write(...)
//   const RunReport report = scope.finish();
//   if (report.failed()) ...           // report.rows, report.message
//
// Every reader does this around its own run and returns the report (readers/Read*.h); the
// file-kind table's writeFile (convert/FileKinds.h) does it around the writer of a kind.

#include <cstddef>
#include <string>
#include <vector>

struct RunReport {
    enum class Status { Finished, Failed };
    Status status = Status::Finished;
    // The rows the run added to the error report, in order (a writer's block starts with its
    // "WRITE, BANKTYPE : <code>" heading).
    std::vector<std::string> rows;
    // The text the run left in CAMTMT940::sERROR (the line-based readers' messages), or empty.
    std::string message;

    // The run raised the error flag: it failed (a writer wrote no file, a reader stored nothing of
    // a broken file).
    bool failed() const { return status == Status::Failed; }
    // Whether the run reported anything at all (also warnings of a run that finished).
    bool empty() const { return rows.empty() && message.empty(); }
};

// Marks the error report and sERROR when made; finish() gives the RunReport of what came after.
// The error flag counts as raised only when it was clear at the mark.
class ReportScope {
public:
    ReportScope();
    RunReport finish() const;

private:
    std::size_t rowsBefore_ = 0;
    std::string messageBefore_;
    bool flagBefore_ = false;
};
