#pragma once
// The application's one menu bar: a tree of named items, built from one table. A row holds the
// item's name, place, kind, caption, caption text and handler; the main window binds every command
// to the handler of its row, the language texts replace its caption and the handlers set its check
// mark. Adding a menu item is adding a row (and writing its handler in app/MainMenuHandlers.h).

#include <QString>
#include <QStringList>

#include <vector>

#include "core/Language.h"

class Hoofdscherm;
class QAction;
class QMenuBar;

namespace MainMenu {

enum class ItemKind { Menu, Submenu, Separator, Action, Choice, Quit };

// What choosing a command does. It gets the main window and the item's name, and answers false
// when it did not handle the item (nothing happened).
using Handler = bool (*)(Hoofdscherm& window, const QString& item);

struct ItemSpec {
    const char* name;
    const char* menu;    // the menu (top level) that holds the item; nullptr for a menu itself
    const char* holder;  // submenu holder inside the menu, or nullptr
    ItemKind kind;
    const char* caption;       // design caption (Dutch)
    TextId text;               // language text of the caption; kNoText: never replaced
    Handler handler;           // commands only; nullptr: a command whose window is not built yet
    TextId bracket = kNoText;  // a text the language caption adds in brackets: "text (bracket)"
};

// Every item of the bar in building order (menus, submenu holders, separators and commands).
const std::vector<ItemSpec>& items();

// The captions the language texts set (every item with a caption text), in table order; the main
// window hands them to the language loader (core/Language.h).
std::vector<DECLenFUNCT::LanguageCaption> languageCaptions();

// Names of the items that have a handler (the 48 commands of the bar).
QStringList commandNames();

}  // namespace MainMenu

// The shared instance: created with all its menus and items on the first call. The main window
// installs it as its own menu bar (and then owns it); once that window is gone the next call
// creates a fresh bar.
QMenuBar* MainMenuBar();

// Finds an item anywhere in the bar by its exact name; nullptr when the bar holds none.
QAction* findMenuItem(QMenuBar* bar, const QString& name);
