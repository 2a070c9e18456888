#pragma once
// Qt's own texts (the buttons of message boxes and questions, the file dialogs, the context menus
// of text fields) in the interface language: Qt's translation catalogue "qtbase_<language>" from
// the folder where Qt keeps its translations (Debian: package qt6-translations-l10n).
//
// The main window calls useQtLanguage with sTaal at start-up and after every change of language.
// English is Qt's own language, so it needs no catalogue. A missing catalogue leaves Qt's texts in
// English and writes one line to the debug log; nothing else changes.

#include <string>

namespace ui {

// Installs the catalogue of `languageCode` ("NL", "EN", "DE", "FR"; letter case ignored) in place
// of the one installed before. Answers whether Qt's texts now follow that language.
bool useQtLanguage(const std::string& languageCode);

// The language whose catalogue is installed ("NL", "DE", "FR"), or empty for Qt's own English.
std::string qtLanguage();

}  // namespace ui
