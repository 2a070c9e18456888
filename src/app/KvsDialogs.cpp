// The .KVS copy of the data database: the save and open dialogs around KvsTransfer.
#include <QString>
#include <system_error>

#include "app/Hoofdscherm.h"
#include "app/MainMenuHandlers.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "importexport/ReplaceQuestion.h"
#include "store/DataDb.h"
#include "store/DataSetChange.h"
#include "store/KvsTransfer.h"
#include "ui/Dialogs.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

namespace menuhandlers {
namespace {
// Why an import was refused: not a data database of this program, or another failure.
constexpr const char* kImportFailures =
    "Dit bestand is geen Korvalis database; de huidige gegevens zijn ongewijzigd.\nImport van de database mislukt; "
    "de huidige gegevens zijn ongewijzigd.";
// Whether the data database holds any transaction. A file that exists but cannot be read here counts
// as holding some: the export itself then says why it fails.
bool holdsTransactions(const fs::path& dataFile) {
    std::error_code ec;
    if (!fs::is_regular_file(dataFile, ec)) return false;
    try {
        Db db(dataFile.string(), std::string(), OpenMode::ReadOnly);
        if (!db.tableExists("Transactions")) return false;
        Statement st = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions)");
        return st.step() && st.getInt64(0) != 0;
    } catch (const std::exception& e) {
        Platform::debugLog(std::string("export database: ") + e.what());
        return true;
    }
}
}  // namespace

bool exportDatabase(Hoofdscherm& window, const QString&) {
    using namespace DECLenFUNCT;
    // Nothing to export is said before a file name is asked for.
    if (!holdsTransactions(CAMTMT940::dataDbPath())) {
        ui::dialogs().message(&window, ui::MessageIcon::Information, QString(),
                              qtekst(TextId::NothingToExportYet, "Er zijn geen gegevens om te exporteren: lees eerst bankbestanden in."));
        return true;
    }
    fs::path startFolder = ui::documentsFolder();
    const std::string saved = settingOr("SaveFolder");
    std::error_code ec;
    if (!saved.empty() && fs::is_directory(fs::path(saved), ec)) startFolder = fs::path(saved);
    const fs::path proposed = startFolder / qtekst(TextId::ExportDatabase).toStdString();
    fs::path target = ui::dialogs().saveFile(&window, qtekst(TextId::ExportDatabaseAs), proposed,
                                             qtekst(TextId::KVSDatabase, "KVS database") + QStringLiteral(" (*.KVS);;") +
                                                 qtekst(TextId::AllFiles, "Alle bestanden") + QStringLiteral(" (*.*)"));
    if (target.empty()) return true;
    // A name without extension gets ".KVS", so that the import dialog (which lists .KVS files
    // only) can find the copy again.
    if (!target.has_extension()) target += ".KVS";
    const fs::path dataFile = CAMTMT940::dataDbPath();
    if (!fs::exists(dataFile, ec)) return true;
    const KvsTransfer::Result result = KvsTransfer::exportDataDatabase(dataFile, target);
    if (result.outcome == KvsTransfer::Outcome::RemoveFailed) {
        ui::dialogs().message(&window, ui::MessageIcon::Warning, QString(), qtekst(TextId::TheExistingFileCannot));
        return true;
    }
    if (!result.ok()) {
        ui::dialogs().message(
            &window, ui::MessageIcon::Warning, QString(),
            qtekst(TextId::ExportingTheDatabaseFailed, "Export van de database mislukt: %1", {result.detail}));
        return true;
    }
    SetALGEMEEN("SaveFolder", target.parent_path().string());
    return true;
}

bool importDatabase(Hoofdscherm& window, const QString&) {
    using namespace DECLenFUNCT;
    fs::path startFolder = ui::documentsFolder();
    const std::string saved = settingOr("OpenFolder");
    std::error_code ec;
    if (!saved.empty() && fs::is_directory(fs::path(saved), ec)) startFolder = fs::path(saved);
    const auto files = ui::dialogs().openFiles(&window, qtekst(TextId::ImportDatabase), startFolder,
                                               qtekst(TextId::KorvalisDatabase, "Korvalis database") +
                                                   QStringLiteral(" (*.KVS *.kvs)"),
                                               false);
    if (files.empty()) return true;
    const fs::path chosen = files.front();
    // Work in the open set that its statement files cannot give back is not replaced without asking.
    if (!importexport::mayReplaceDataSet(&window, chosen.filename().string())) return true;
    SetALGEMEEN("OpenFolder", chosen.parent_path().string());
    const KvsTransfer::Result result = KvsTransfer::importDataDatabase(chosen, fappDATA / "data.sqlite");
    if (!result.ok()) {
        QString why;
        switch (result.outcome) {
            case KvsTransfer::Outcome::NotADataDatabase:
                why = qtekstRegel(TextId::ThisFileIsNot, 0, kImportFailures);
                break;
            case KvsTransfer::Outcome::HasTriggersOrViews:
                why = qtekst(TextId::ThisDatabaseHoldsSQL,
                             "Deze database bevat SQL-code die niet van Korvalis is: %1. Hij wordt niet geopend; het "
                             "bestand en de huidige gegevens zijn ongewijzigd.",
                             {result.detail});
                break;
            case KvsTransfer::Outcome::Refused: why = QString::fromStdString(result.detail); break;
            default: why = qtekstRegel(TextId::ThisFileIsNot, 1, kImportFailures); break;
        }
        ui::dialogs().message(&window, ui::MessageIcon::Warning, QString(), why);
        return true;
    }
    // Where a set that could not be opened was kept (when the question above did not move it).
    if (!result.detail.empty())
        ui::dialogs().message(&window, ui::MessageIcon::Information, QString(), QString::fromStdString(result.detail));
    DataSetChange::dataSetChanged(fappDATA / "data.sqlite");  // refreshes the main window too
    return true;
}

}  // namespace menuhandlers
