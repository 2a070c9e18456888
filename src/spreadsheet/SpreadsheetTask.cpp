#include "spreadsheet/SpreadsheetTask.h"

#include "core/Language.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"
#include "store/PagedRows.h"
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
    // A list read by page: the worker's pages go back now, and a list whose rows were changed in the
    // data set while it was written gave empty cells, which is told rather than passed as an export.
    if (task.in.table && task.in.table->paged) {
        const RowSource& source = *task.in.table->paged->source();
        const std::string unread = source.unreadReason();
        source.dropThreadCache();
        if (source.stale())
            return TaskResult::failed(tekst(TextId::TheExportTo1,
                                            "De export naar %1 is onvolledig: de dataset is tijdens het schrijven "
                                            "gewijzigd (er zijn rijen in de dataset zelf veranderd). Voer de analyse "
                                            "opnieuw uit en exporteer de nieuwe lijst.",
                                            {file}));
        // A page that could not be read gave empty cells too.
        if (!unread.empty())
            return TaskResult::failed(tekst(TextId::TheExportTo1_2752,
                                            "De export naar %1 is onvolledig: een deel van de lijst kon niet uit de "
                                            "dataset worden gelezen (%2). Voer de analyse opnieuw uit en exporteer de "
                                            "nieuwe lijst.",
                                            {file, unread}));
    }
    return TaskResult::finished();
}

}  // namespace spreadsheet
