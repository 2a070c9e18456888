/*
 * Opens the smart filter window from the menu and afterwards a result window on what it left
 * behind. The windows hand data on through globals: run puts a new table in Dshare, the filter
 * window queries through the installed services, and run then reads Dshare and sWindowName. The
 * services are therefore installed before the window opens.
 */
#include "app/SmartFilterMenu.h"

#include <memory>

#include "app/Hoofdscherm.h"
#include "app/MainMenuHandlers.h"
#include "core/Db.h"
#include "core/FilterDefinition.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "results/ADFWindowDetails.h"
#include "results/ADFtextInputWindow.h"
#include "store/Dataset.h"
#include "tasks/TaskRunner.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace smartfilter {

void installServices() {
    filters::Services& s = filters::services();
    s.runQuery = [](QWidget* owner, const std::string& table) {
        TaskInputs in;
        in.filter = SmartFilterDefinition::fromGlobals(table);
        runTask(1, std::move(in), owner);
    };
    s.prompt = [](QWidget* owner) { ADFtextInputWindow::ask(owner); };
}

void run(QWidget* owner) {
    using namespace DECLenFUNCT;
    // Nothing escapes a menu handler: a failure is logged and shown.
    try {
        installServices();
        // A new table for each run, so a cancelled filter cannot show the result of an earlier
        // menu choice as its own.
        Dshare = std::make_shared<Dataset>();
        Filter::instance(owner)->exec();
        if (!Dshare || Dshare->colcount <= 0) return;
        ADFWindowDetails::showNew(owner, Dshare, sWindowName);
    } catch (const std::exception& e) {
        Platform::logUnexpectedError("MIsmartfilter", e.what());
        ui::dialogs().message(owner, ui::MessageIcon::Warning, QString(),
                              qtekstRegel(TextId::TheSmartFilterFailed, 0, "Smartfilter mislukt: %1", {failureInWords(e)}));
    }
}

}  // namespace smartfilter

namespace menuhandlers {

bool smartFilter(Hoofdscherm& window, const QString&) {
    smartfilter::run(&window);
    return true;
}

}  // namespace menuhandlers
