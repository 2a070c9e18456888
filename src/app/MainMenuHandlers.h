#pragma once
// The handlers of the menu table (app/MainMenuBar.cpp). Each one gets the main window and the
// chosen item's name and answers false when it did not handle the item. A new command either uses
// one of the shared handlers (an analysis, a settings choice) or gets a handler of its own here.

#include <QString>

class Hoofdscherm;

namespace menuhandlers {

// An item of the analysis menu: runAnalysisMenuItem (app/AnalysisMenu.h) with the item's name.
bool analysis(Hoofdscherm& window, const QString& item);
// A choice of the settings menu: its row of the settings table (app/MainSettings.h).
bool settingChoice(Hoofdscherm& window, const QString& item);

bool quit(Hoofdscherm& window, const QString& item);
// Asks, then renumbers the statements of data.sqlite per day; once done the data set counts as
// changed (store/DataSetChange.h).
bool statementNumbersPerDay(Hoofdscherm& window, const QString& item);
// The bank accounts window, then the status line and the main filter's accounts refreshed.
bool manageAccounts(Hoofdscherm& window, const QString& item);
// The smart filter window, then a result window on its result (app/SmartFilterMenu.h).
bool smartFilter(Hoofdscherm& window, const QString& item);
// The about window.
bool about(Hoofdscherm& window, const QString& item);
// The statement-number setting window.
bool statementNumberSetting(Hoofdscherm& window, const QString& item);
// The editor of the search terms.
bool searchTermsEditor(Hoofdscherm& window, const QString& item);
// The tool that merges text files.
bool mergeTextFiles(Hoofdscherm& window, const QString& item);
// The currency conversion of the data set (dialogs/MainConvertCurrency.h).
bool convertCurrency(Hoofdscherm& window, const QString& item);
// The AI service settings (chat/WindowAIService.h): aiKey with the masked key field in focus (the
// stored key is never shown), aiService with the address in focus.
bool aiKey(Hoofdscherm& window, const QString& item);
bool aiService(Hoofdscherm& window, const QString& item);
// The .KVS copy of the data database (app/KvsDialogs.cpp); an import that replaced data.sqlite
// counts as a change of the data set (store/DataSetChange.h).
bool exportDatabase(Hoofdscherm& window, const QString& item);
bool importDatabase(Hoofdscherm& window, const QString& item);

}  // namespace menuhandlers
