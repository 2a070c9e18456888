#pragma once
// The two front halves of every import and export: the choice of the statement files (OpenBank)
// and of the export target (SaveBank). Both fill the CAMTMT940 run globals, show the progress
// window modally and afterwards the error report window when the run reported problems.
//
// The main window calls them with what they need of it:
//
//   DriverContext ctx;
//   ctx.mainWindow = this;
//   ctx.folderMode = CBfolderOPEN()->isChecked();
//   DECLenFUNCT::OpenBank(ctx);
//   updateFileOpen();
//
// Dialogs go through ui::dialogs(), opening a file through ui::opener(); tests replace the
// progress window and the error report window through the context.

#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/BatchRun.h"
#include "convert/FileKinds.h"

class QWidget;

struct DriverContext {
    QWidget* mainWindow = nullptr;                             // dialog parent; its bounds centre the progress window
    bool folderMode = false;                                   // CBfolderOPEN is ticked
    std::string exportCode = filekinds::defaultExport().code;  // code of the export radio button that is on
    // Statement files given to the program (its command line): imported as if picked in the open
    // dialog, which is then not shown. Empty: the dialog (or the dropped file, or the folder) as usual.
    std::vector<std::filesystem::path> givenFiles;
    // Shows the progress window for the run the globals describe. Empty: StatusBANK::ShowModal.
    std::function<importexport::RunOutcome()> runProgress;
    // Shows the error report modally. Empty: WindowSHOWerror::ShowModal.
    std::function<void()> showErrorReport;
    // Asks whether MT940 remittance information is written structured ("S") or not ("U").
    // Empty: the dialog WindowSTRUCUNST.
    std::function<std::string()> askStructured;
};

namespace DECLenFUNCT {

// Import: the files given in ctx.givenFiles, a dropped file (bOpenAppWithFile/fOpenAppdirect), a
// folder (ctx.folderMode) or the files picked in the open dialog. Returns at once when a dialog is cancelled; tells the user and starts
// no run when the chosen folder holds no statement file. After a run the user cancelled it says so,
// and that the open data set is unchanged.
void OpenBank(const DriverContext& ctx);

// Export in the format ctx.exportCode to a file chosen in the save dialog. With no data (no data
// set, no rows, or a main filter that lets none through) the user is told so and no dialog opens.
// A run that finished with notes (report rows without the error flag) shows them in a message; a
// run that failed shows the error report.
void SaveBank(const DriverContext& ctx);

}  // namespace DECLenFUNCT

namespace importexport {

// Folder a file dialog starts in: the remembered native path when it is an absolute path, the
// fallback folder when the setting is empty or not a usable path.
std::filesystem::path dialogStartFolder(const std::string& remembered, const std::filesystem::path& whenEmpty,
                                        const std::filesystem::path& whenUnusable);

// The folder remembered after a choice: the parent folder of the chosen file or folder; empty when
// it has none (the root of a volume).
std::filesystem::path rememberedFolderOf(const std::filesystem::path& chosen);

// The open dialog's filter for the statement-file extensions of the file-kind table (lower and
// upper case).
QString bankFileFilter();

}  // namespace importexport
