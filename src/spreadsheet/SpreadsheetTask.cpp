#include "spreadsheet/SpreadsheetTask.h"

#include "core/Language.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"
#include "writers/ExportKernel.h"

namespace spreadsheet {

TaskResult exportTask(TaskContext& task) {
    ODSwrite writer;
    writer.datasetIN = task.in.table;
    writer.fODSfileOUT = task.in.file;
    writer.stopToken = task.stopToken();
    writer.progress = &task.status.count;
    task.status.count.store(0);
    task.status.total.store(task.in.table ? task.in.table->rowcount : 0);
    task.status.phase.store(2);
    const std::string file = task.in.file.string();
    const char* failed = "De export is mislukt; het bestand %1 kon niet worden geschreven: %2";
    try {
        if (task.in.ods)
            writer.maakODSbestand();  // only when DECLenFUNCT::bODS is set, which nothing does
        else
            writer.XLSXcreate();
    } catch (const ODSwrite::Cancelled&) {
        return TaskResult::cancelled();
    } catch (const exportkernel::WriteFailure& e) {
        // The system refused a file (a full disk, a file-size limit): which file and why, in words.
        if (!e.file().empty()) return TaskResult::failed(exportkernel::failureExplanation(e));
        return TaskResult::failed(tekst(TextId::TheExportFailedThe, failed, {file, e.what()}));
    }
    return TaskResult::finished();
}

}  // namespace spreadsheet
