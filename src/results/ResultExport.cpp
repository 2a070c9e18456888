// The result window's export button: asks for the target file, remembers its folder and lets task 2
// of the task window write the shown table there, with its progress. The handler writes nothing
// itself and shows nothing on success; the task window reports a failure.

#include <filesystem>

#include "core/Globals.h"
#include "dialogs/ResultServices.h"
#include "results/ADFWindowDetails.h"
#include "tasks/TaskRunner.h"
#include "ui/Dialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"

void ADFWindowDetails::PBopslaanODS_Action() {
    namespace fs = std::filesystem;
    const bool ods = DECLenFUNCT::bODS;
    const QString title = qtekst(TextId::SaveAs1, "Opslaan als %1", {ods ? "ODS/Excel" : "XLSX/Excel"});
    const char* proposed = ods ? "ExportDetails.ods" : "ExportDetails.xlsx";
    const QString filter = ods ? QStringLiteral("ODS/Excel (*.ods)") : QStringLiteral("XLSX/Excel (*.xlsx)");

    const std::string stored = results::services().getSetting("SaveFolder");
    const fs::path start = (stored.empty() ? ui::documentsFolder() : fs::path(stored)) / proposed;
    const fs::path file = ui::dialogs().saveFile(this, title, start, filter);
    if (file.empty()) return;
    // Remembered before the export runs, so also when it fails or is cancelled.
    results::services().setSetting("SaveFolder", file.parent_path().string());

    DECLenFUNCT::Dshare = DataSetAdd;
    DECLenFUNCT::Fshare = file;
    DECLenFUNCT::iTaskprogressBar.store(2);
    TaskInputs inputs;
    inputs.table = DataSetAdd;
    inputs.file = file;
    inputs.ods = ods;
    runTask(2, std::move(inputs), this);
}
