/*
 * Connects the menu commands to the windows and functions that do the work. Most handlers only
 * open a window or pass the call on; the item name matters just to the shared ones, which serve
 * many rows. Renumbering the statements is the exception: it checks, asks, changes the data file
 * and then announces the change.
 */
#include "app/MainMenuHandlers.h"

#include <QApplication>
#include <QCoreApplication>

#include "analyses/Screening.h"
#include "app/AnalysisMenu.h"
#include "app/Hoofdscherm.h"
#include "app/MainSettings.h"
#include "app/WindowZoektermen.h"
#include "chat/WindowAIService.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "dialogs/MainConvertCurrency.h"
#include "dialogs/WindowsAfschriftnrINST.h"
#include "store/DataSetChange.h"
#include "store/Statements.h"
#include "tools/WindowMergeText.h"
#include "tools/WindowSHOWbankacc.h"
#include "tools/info.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace menuhandlers {
namespace {
// Reads the bytes as UTF-8, so texts passed in must be in that encoding.
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

bool analysis(Hoofdscherm& window, const QString& item) { return runAnalysisMenuItem(&window, item); }

bool settingChoice(Hoofdscherm& window, const QString& item) { return MainSettings::choose(window, item); }

// exec() returns only once the window is closed, so the refresh after it sees the accounts as the
// user left them.
bool manageAccounts(Hoofdscherm& window, const QString&) {
    WindowSHOWbankacc::instance(&window)->exec();
    window.updateFileOpen();
    return false;
}

// show() does not wait for the window to close; raise() brings it forward when it was already open
// behind another.
bool about(Hoofdscherm& window, const QString&) {
    info* shown = info::instance(&window);
    shown->show();
    shown->raise();
    return true;
}

bool statementNumberSetting(Hoofdscherm& window, const QString&) {
    WindowsAfschriftnrINST::instance(&window)->exec();
    return true;
}

bool searchTermsEditor(Hoofdscherm& window, const QString&) {
    WindowZoektermen::showEditor(&window);
    return true;
}

bool mergeTextFiles(Hoofdscherm& window, const QString&) {
    WindowMergeText* merge = WindowMergeText::instance(&window);
    merge->show();
    merge->raise();
    merge->activateWindow();
    return false;
}

bool statementNumbersPerDay(Hoofdscherm& window, const QString&) {
    const std::filesystem::path dataFile = DECLenFUNCT::fappDATA / "data.sqlite";
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be checked counts as absent.
    if (!std::filesystem::exists(dataFile, ec)) {
        // Nothing imported yet: nothing to renumber, and no report of a renumbering.
        ui::dialogs().message(&window, ui::MessageIcon::Information, QString(), qs(Dunmere::noBankFilesYetText()));
        return true;
    }
    // Only Yes goes on; No and Cancel both leave the data file untouched.
    if (ui::dialogs().question(&window, QString(), qtekst(TextId::RenumberTheStatementsPer),
                               ui::QuestionButtons::YesNoCancel, ui::Answer::Cancel) != ui::Answer::Yes)
        return true;
    // An empty string means success; otherwise it is the text shown to the user, and no change is
    // announced.
    const std::string problem = CAMTMT940::mUPDATE_StmtElctrncSeqNb(dataFile);
    if (problem.empty()) {
        DataSetChange::dataSetChanged(dataFile);
        ui::dialogs().message(&window, ui::MessageIcon::Information, QString(), qtekst(TextId::TheStatementsHaveBeen));
    } else
        ui::dialogs().message(&window, ui::MessageIcon::Warning, QString(), qs(problem));
    return true;
}

// Windows get their close events first; exit(0) then makes the event loop return and does not
// itself end the process.
bool quit(Hoofdscherm&, const QString&) {
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
    return true;
}

bool convertCurrency(Hoofdscherm& window, const QString&) {
    DECLenFUNCT::MainConvertCurrencyFunction(&window);
    return true;
}

bool aiKey(Hoofdscherm& window, const QString&) {
    chat::WindowAIService::ask(&window, chat::WindowAIService::Focus::Key);
    return true;
}

bool aiService(Hoofdscherm& window, const QString&) {
    chat::WindowAIService::ask(&window, chat::WindowAIService::Focus::Address);
    return true;
}

}  // namespace menuhandlers
