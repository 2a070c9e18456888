#pragma once
// The list of saved smart-filter definitions (table Filters of the general database, kept by
// store/SavedFilters.h). The smart filter window opens it modally to store its definition or to
// choose one, handing the JSON text over in DECLenFUNCT::sSHARE:
//
//   before            mode    how it ends                    sSHARE afterwards
//   the JSON text     store   add (stored or not)            empty
//   empty             choose  choose with a row selected     that row's JSON text
//   either            -       cancel                         empty
//   either            -       close box                      unchanged
//
// Delete works in both modes and keeps the window open. The mode is decided once, when the window
// opens. Return and Escape press no button. When the general database does not open, the user is
// told why: in choose mode when the list is read, in store mode once, when the store fails.

#include <QDialog>
#include <QString>

#include "ui/ListWindow.h"

class FILTERwindow : public QDialog {
    Q_OBJECT
public:
    // Opens the list over `parent` (centred on the main window) and returns when it has closed.
    static void showModal(QWidget* parent);
    // The open list, or a new one (built and opened, not yet shown).
    static FILTERwindow* instance(QWidget* parent = nullptr);

    QTreeWidget* LBfilters() const { return c_.list; }
    QPushButton* PBaddFILTER() const { return c_.add; }
    QPushButton* PBchooseFILTER() const { return c_.choose; }
    QPushButton* PBdeleteFILTER() const { return c_.remove; }
    QLabel* LBnaam() const { return c_.nameLabel; }
    QLineEdit* TFnaam() const { return c_.name; }
    QPushButton* PBannuleren() const { return c_.cancel; }

    void PBaddFILTER_Action();
    void PBchooseFILTER_Action();
    void PBdeleteFILTER_Action();
    void PBannuleren_Action();
    // Empties the list and fills it again from table Filters, in the table's order.
    void UpdateLBfilters();

private:
    explicit FILTERwindow(QWidget* parent);
    void Event_Open();

    ui::ListWindowControls c_;
    bool storing_ = false;  // store mode: the hand-over text held a definition when the window opened
};
