// The statement files handed to the main window: a file dropped on it (only the file types it
// offers, app::KorvalisFTgroup) and the files and folders named on the command line, each read by
// the open button's import.
#include "app/Hoofdscherm.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <system_error>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "importexport/ImportExport.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace fs = std::filesystem;

// ===================================================================== drop

void Hoofdscherm::AcceptFileDrop(const QString&) { setAcceptDrops(true); }

// Only the first URL counts here: it must be a local file whose extension matches. The other files
// of the same drag are not looked at, and Event_DropObject opens just the first file as well.
void Hoofdscherm::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile() &&
            app::KorvalisFTgroup::matches(fs::path(urls.first().toLocalFile().toStdString()))) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

// Collects the local files in the order dropped and skips other URLs. Exceptions stop here and are
// logged, because Qt does not support event handlers that throw.
void Hoofdscherm::dropEvent(QDropEvent* event) {
    std::vector<fs::path> files;
    if (const QMimeData* mime = event->mimeData())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    try {
        Event_DropObject(files);
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("Event_DropObject", e.what());
    } catch (...) {
        Platform::logUnexpectedError("Event_DropObject", "unknown error");
    }
}

// Opens one dropped file through importEntry_, handing the path over in the globals set just
// before the call. The extension is not tested again, as dragEnterEvent has already done so.
void Hoofdscherm::Event_DropObject(const std::vector<fs::path>& files) {
    if (files.empty()) return;
    const fs::path& file = files.front();
    // With an error code a path that has vanished or cannot be queried gives false instead of
    // throwing. Such a path, like a folder, is ignored without a message.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    DECLenFUNCT::bOpenAppWithFile = true;
    DECLenFUNCT::fOpenAppdirect = file;
    if (importEntry_) importEntry_();
    DECLenFUNCT::bOpenAppWithFile = false;
    updateFileOpen();
}

// ===================================================================== files given at start

void Hoofdscherm::openGivenFiles(const std::vector<fs::path>& given) {
    // Runs from the event loop: nothing may escape it.
    try {
        openGivenFilesNow(given);
    } catch (const std::exception& e) {
        reportUnexpected("openGivenFiles", e.what());
    } catch (...) {
        reportUnexpected("openGivenFiles", "unknown error");
    }
}

// Unlike a drop, this takes all the given files and folders, gathered in the order given and
// imported in one call.
void Hoofdscherm::openGivenFilesNow(const std::vector<fs::path>& given) {
    std::vector<fs::path> files;
    bool folderGiven = false;
    for (const fs::path& name : given) {
        std::error_code ec;
        // A relative name is resolved against the current directory. If that fails, ec is set and
        // both tests below are skipped, so the name ends in the warning.
        const fs::path path = name.is_absolute() ? name : fs::absolute(name, ec);
        if (!ec && fs::is_regular_file(path, ec)) {
            files.push_back(path);
        } else if (!ec && fs::is_directory(path, ec)) {
            importexport::ListAllFiles(path, files);
            folderGiven = true;
        } else {
            ui::dialogs().message(this, ui::MessageIcon::Warning, QString(),
                                  qtekst(TextId::Text1DoesNotExist,
                                         "%1 bestaat niet of is geen bestand of map; het is niet geopend.",
                                         {name.string()}));
        }
    }
    // Names that were not found have already had their own warning, so a start with only such
    // names ends without a second message.
    if (files.empty()) {
        // A folder without statement files says so, as the open button's folder choice does.
        if (folderGiven)
            ui::dialogs().message(this, ui::MessageIcon::Information, QStringLiteral("Korvalis"),
                                  qtekst(TextId::NoBankFilesWere, "Geen bankbestanden gevonden."));
        return;
    }
    // The import gets its files through givenFiles_, so the list must be filled before the call.
    // It is emptied afterwards so that these files do not linger for a later import.
    givenFiles_ = std::move(files);
    if (importEntry_) importEntry_();
    givenFiles_.clear();
    updateFileOpen();
}
