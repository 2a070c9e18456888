#pragma once
// The window of a list of coded rows that the saved-filter list and the parked-data-set list share
// (686 x 542, fixed size): the list, under it the buttons choose, add and delete, then a name label
// with its field and the cancel button. Tab order: list, add, choose, delete, name field, cancel.
// Return and Escape press no button. What the rows are and what the buttons do is the window's own.

#include <QString>

#include <functional>
#include <initializer_list>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace ui {

// The object names and design texts of one such window; the name label is "LBnaam", the name field
// "TFnaam" and the cancel button "PBannuleren" in both.
struct ListWindowNames {
    const char* window;  // object name of the window
    const char* title;   // design title
    const char* list;    // object name of the list
    const char* add;     // object names of the three buttons under the list
    const char* choose;
    const char* remove;
    const char* nameCaption;  // design text of the name label
};

struct ListWindowControls {
    QTreeWidget* list = nullptr;
    QPushButton* add = nullptr;
    QPushButton* choose = nullptr;
    QPushButton* remove = nullptr;
    QLabel* nameLabel = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* cancel = nullptr;
};

// Builds the controls on `window` (sized, titled, deleted on close).
ListWindowControls buildListWindow(QDialog* window, const ListWindowNames& names);

// Gives the list one column per share and shows its heading; each column gets its share (in percent)
// of the list's width less its vertical scroll bar. The caller sets the headings.
void setListColumnWidths(QTreeWidget* list, std::initializer_list<int> percent);

// The code (column 0) of the selected row; empty when no row is selected.
QString selectedCode(const QTreeWidget* list);

// Empties the list's selection and its current row.
void clearListSelection(QTreeWidget* list);

// Runs `handler` on every press of `button` so that no exception leaves the press: a failure is
// logged under `routine` and shown in a warning over `owner`.
void connectGuarded(QPushButton* button, QWidget* owner, const char* routine, std::function<void()> handler);

}  // namespace ui
