#pragma once
// The application's one menu bar: a tree of named items. An item's name is the key by which the
// main window binds its handler, the language texts replace its caption and the handlers set its
// check mark.

#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QMenuBar;

namespace MainMenu {

enum class ItemKind { Menu, Submenu, Separator, Action, Choice, Quit };

struct ItemSpec {
    const char* name;
    const char* menu;     // the menu (top level) that holds the item; nullptr for a menu itself
    const char* holder;   // submenu holder inside the menu, or nullptr
    ItemKind kind;
    const char* caption;  // design caption (Dutch)
    int textNo;           // language text of the caption; 0 = never replaced
};

// Every item of the bar in building order (menus, submenu holders, separators and commands).
const std::vector<ItemSpec>& items();

// Names of the items that have a handler (the 48 commands of the bar).
QStringList commandNames();

}  // namespace MainMenu

// The shared instance: created with all its menus and items on the first call. The main window
// installs it as its own menu bar (and then owns it); once that window is gone the next call
// creates a fresh bar.
QMenuBar* MainMenuBar();

// Finds an item anywhere in the bar by its exact name; nullptr when the bar holds none.
QAction* findMenuItem(QMenuBar* bar, const QString& name);
