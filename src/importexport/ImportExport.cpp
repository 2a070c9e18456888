#include "importexport/ImportExport.h"

#include <QLocale>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "convert/FileKinds.h"
#include "core/Db.h"
#include "core/ErrorModule.h"
#include "core/RunReport.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Utilities.h"
#include "dialogs/WindowSTRUCUNST.h"
#include "store/DataSetChange.h"
#include "importexport/ErrorWindows.h"
#include "importexport/ReplaceQuestion.h"
#include "importexport/StatusBANK.h"
#include "ui/Dialogs.h"
#include "ui/Opener.h"
#include "ui/SpecialFolders.h"
#include "ui/Tekst.h"
#include "writers/ExportKernel.h"
#include "writers/Writers.h"

namespace fs = std::filesystem;

namespace importexport {

fs::path dialogStartFolder(const std::string& remembered, const fs::path& whenEmpty, const fs::path& whenUnusable) {
    const std::string text = trim(remembered);
    if (text.empty()) return whenEmpty;
    const fs::path p(text);
    if (!p.is_absolute()) return whenUnusable;
    return p;  // a folder that no longer exists is handed to the dialog all the same
}

fs::path rememberedFolderOf(const fs::path& chosen) {
    fs::path p = chosen.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();  // "a/b/" -> "a/b"
    if (p == p.root_path()) return {};
    const fs::path parent = p.parent_path();
    return parent.empty() ? fs::path() : parent;
}

QString bankFileFilter() {
    QStringList patterns;
    const std::vector<std::string> extensions = split(filekinds::bankExtensions(), ";");
    for (const auto& ext : extensions) patterns << QString::fromStdString("*." + ext);
    for (const auto& ext : extensions) patterns << QString::fromStdString("*." + toUpperAscii(ext));
    return qtekst(TextId::BankFiles, "bankbestanden") + QStringLiteral(" (%1)").arg(patterns.join(' '));
}

}  // namespace importexport

namespace {

std::string setting(const std::string& tag) { return DECLenFUNCT::settingOr(tag); }

void recordMainWindowBounds(QWidget* mainWindow) {
    if (!mainWindow) return;
    const QRect r = mainWindow->geometry();
    CAMTMT940::iBANKSCRxtop = r.x();
    CAMTMT940::iBANKSCRytop = r.y();
    CAMTMT940::iBANKSCRwidth = r.width();
    CAMTMT940::iBANKSCRheight = r.height();
}

importexport::RunOutcome runProgress(const DriverContext& ctx) {
    if (ctx.runProgress) return ctx.runProgress();
    return StatusBANK::ShowModal(ctx.mainWindow);
}

void showErrorReport(const DriverContext& ctx) {
    if (ctx.showErrorReport)
        ctx.showErrorReport();
    else
        WindowSHOWerror::ShowModal(ctx.mainWindow);
}

// Which file is at `path` (device and inode; zeros when there is none): a batch that stored rows
// puts a new data database in place by a rename, which changes it.
std::pair<dev_t, ino_t> fileIdentity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

fs::path resolved(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(file, ec)) return file;
    fs::path target = fs::canonical(file, ec);
    return ec ? file : target;
}

}  // namespace

namespace DECLenFUNCT {

namespace {
void openBank(const DriverContext& ctx);
void saveBank(const DriverContext& ctx);

// Both run from a button's handler: nothing may escape them.
template <typename F>
void guarded(const char* routine, const DriverContext& ctx, F&& body) {
    // Told in the user's language, as every window's handler tells an unexpected failure
    // (ui::runGuarded); the log names the routine.
    QString message;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        Platform::logUnexpectedError(routine, e.what());
        message = qtekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {failureInWords(e)});
    } catch (...) {
        Platform::logUnexpectedError(routine, "unknown error");
        message = qtekst(TextId::UnexpectedError, "Onverwachte fout.");
    }
    ui::dialogs().message(ctx.mainWindow, ui::MessageIcon::Warning, QStringLiteral("Korvalis"), message);
}
}  // namespace

void OpenBank(const DriverContext& ctx) {
    guarded("OpenBank", ctx, [&] { openBank(ctx); });
}
void SaveBank(const DriverContext& ctx) {
    guarded("SaveBank", ctx, [&] { saveBank(ctx); });
}

namespace {

void openBank(const DriverContext& ctx) {
    std::vector<fs::path> collector;
    std::vector<fs::path> picked;
    CAMTMT940::fBankFiles.clear();

    fs::path chosen;
    bool dropped = false;
    bool folderMode = false;
    if (!ctx.givenFiles.empty()) {
        picked = ctx.givenFiles;
        chosen = picked.front();
    } else if (bOpenAppWithFile) {
        chosen = fOpenAppdirect;
        bOpenAppWithFile = false;
        dropped = true;
    } else {
        folderMode = ctx.folderMode;
        const fs::path documents = ui::documentsFolder();
        const fs::path start = importexport::dialogStartFolder(setting("OpenFolder"), documents, documents);
        if (folderMode) {
            chosen =
                ui::dialogs().chooseFolder(ctx.mainWindow, qtekst(TextId::ChooseAFolderWith, "Kies een map"), start);
            if (!chosen.empty()) importexport::ListAllFiles(chosen, collector);
        } else {
            picked = ui::dialogs().openFiles(ctx.mainWindow, qtekst(TextId::ChooseOneOrMore, "Kies bankbestanden"),
                                             start, importexport::bankFileFilter(), true);
            if (!picked.empty()) chosen = picked.front();
        }
    }
    if (chosen.empty()) return;

    if (folderMode) {
        CAMTMT940::fBankFiles = collector;
    } else if (dropped) {
        CAMTMT940::fBankFiles.push_back(chosen);
    } else {
        for (const auto& file : picked) CAMTMT940::fBankFiles.push_back(resolved(file));
    }
    // The new set replaces the open one: work in it that the statement files cannot give back is
    // not lost without asking; cancel changes nothing at all.
    if (!CAMTMT940::fBankFiles.empty() &&
        !importexport::mayReplaceDataSet(ctx.mainWindow, chosen.filename().string())) {
        CAMTMT940::fBankFiles.clear();
        return;
    }

    if (const fs::path folder = importexport::rememberedFolderOf(chosen); !folder.empty())
        SetALGEMEEN("OpenFolder", folder.string());
    if (CAMTMT940::fBankFiles.empty()) {
        ui::dialogs().message(ctx.mainWindow, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
                              qtekst(TextId::NoBankFilesWere, "Geen bankbestanden gevonden."));
        return;
    }

    CAMTMT940::sBANKactie.set("READ");
    recordMainWindowBounds(ctx.mainWindow);
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;
    ErrorModule::ResetERROR();
    const fs::path dataFile = fappDATA / "data.sqlite";
    const auto before = fileIdentity(dataFile);
    const importexport::RunOutcome outcome = runProgress(ctx);
    if (outcome == importexport::RunOutcome::Cancelled) {
        // The batch removed what it had built; the open data set (or none) is as it was.
        std::error_code ec;
        ui::dialogs().message(
            ctx.mainWindow, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
            fs::exists(dataFile, ec)
                ? qtekst(TextId::TheImportWasCancelled, "Het inlezen is geannuleerd; de geopende dataset is ongewijzigd.")
                : qtekst(TextId::TheImportWasCancelled_1584, "Het inlezen is geannuleerd; er is geen dataset geopend."));
    }
    // A new data set: a main filter naming accounts it does not hold is reset, and the main window
    // shows the new set (a batch that stored nothing left the old one, and everything derived from it).
    if (fileIdentity(dataFile) != before) DataSetChange::dataSetChanged(dataFile, DataSetChange::Origin::Fresh);
    if (ErrorModule::bIsError) showErrorReport(ctx);
}

// Whether there is anything to export; tells the user when there is not.
bool dataToExport(const DriverContext& ctx) {
    switch (exportkernel::exportData(fappDATA / "data.sqlite", sGetFilter(1))) {
        case exportkernel::ExportData::Rows: return true;
        case exportkernel::ExportData::AllFiltered:
            ui::dialogs().message(
                ctx.mainWindow, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
                qtekst(TextId::NothingToExportThe, "Niets om te exporteren: het hoofdfilter laat geen transactie door."));
            return false;
        case exportkernel::ExportData::None: break;
    }
    ui::dialogs().message(ctx.mainWindow, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
                          qtekst(TextId::NoDataToExport, "Geen gegevens om te exporteren: lees eerst bankbestanden in."));
    return false;
}

// The notes of an export that finished (rows it left out, values it shortened or replaced): told
// as a note, not as an error report.
void showExportNotes(const DriverContext& ctx, const RunReport& report) {
    QString text = qtekst(TextId::TheExportHasFinished, "De export is klaar. Opmerkingen:") + "\n";
    for (const std::string& row : report.rows)
        if (!trim(row).empty()) text += "\n" + QString::fromStdString(row);
    ui::dialogs().message(ctx.mainWindow, ui::MessageIcon::Information, QStringLiteral("Korvalis"), text);
}

void saveBank(const DriverContext& ctx) {
    // Nothing to export: said before a file name is asked for.
    if (!dataToExport(ctx)) return;
    CAMTMT940::sBANKactie.set("WRITE");
    recordMainWindowBounds(ctx.mainWindow);
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;

    const std::string code = ctx.exportCode;
    const filekinds::FileKind* kind = filekinds::byCode(code);
    importexport::ExportFormat format;
    if (kind && kind->extensionFromSettings)
        format = importexport::exportFormatFor(code, setting("MT940EXTENSION"), setting("MT940EXTENSIONCAPS"));
    else
        format = importexport::exportFormatFor(code, "", "");
    CAMTMT940::sBANKtype.set(code);

    if (kind && kind->asksStructured && (iBankSELECTED == 2 || iBankSELECTED == 6)) {
        std::string answer;
        if (ctx.askStructured) {
            answer = ctx.askStructured();
        } else {
            answer = WindowSTRUCUNST::ask(ctx.mainWindow);
        }
        iBankSELECTED = answer == "S" ? 6 : 2;
    }

    const fs::path desktop = fs::path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    const fs::path start = importexport::dialogStartFolder(setting("SaveFolder"), ui::documentsFolder(), desktop);
    QString filter = QString::fromStdString(format.typeName);
    if (!format.extensions.empty()) filter += QString::fromStdString(" (*." + format.extensions + ")");
    const fs::path target =
        ui::dialogs().saveFile(ctx.mainWindow, qtekst(TextId::SaveAs, "Opslaan als"), start / ("output." + format.ext), filter);
    CAMTMT940::fBankFiles.clear();
    if (target.empty()) return;

    CAMTMT940::fDATAdb = fappDATA / "data.sqlite";
    CAMTMT940::fBankFiles.push_back(target);
    ErrorModule::ResetERROR();
    // The XHTML report shows amounts with the user's own separators.
    const QLocale locale;
    setReportNumberSigns(locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString());
    const ReportScope scope;
    const importexport::RunOutcome outcome = runProgress(ctx);
    const RunReport report = scope.finish();
    // A writer that failed tells why in one sentence (which file, what was kept): shown on its own;
    // its block with the codes and the row counter stays in the error report. Any other failure
    // shows the report.
    const std::vector<std::string> sentences = exportkernel::failureSentences(report.rows);
    if (ErrorModule::bIsError && !sentences.empty())
        ui::dialogs().message(ctx.mainWindow, ui::MessageIcon::Warning, QStringLiteral("Korvalis"),
                              QString::fromStdString(join(sentences, "\n\n")));
    else if (ErrorModule::bIsError)
        showErrorReport(ctx);
    else if (outcome == importexport::RunOutcome::Finished && !report.rows.empty())
        showExportNotes(ctx, report);

    if (const fs::path folder = importexport::rememberedFolderOf(target); !folder.empty())
        SetALGEMEEN("SaveFolder", folder.string());
    std::error_code ec;
    if (kind && kind->openAfterExport && outcome == importexport::RunOutcome::Finished && fs::exists(target, ec))
        ui::opener().openFile(target);
    SetALGEMEEN("LASTEXPORT", code);
}

}  // namespace
}  // namespace DECLenFUNCT
