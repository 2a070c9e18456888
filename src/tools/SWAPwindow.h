#pragma once
// The parked data sets window: lists the parked copies of data.sqlite (table Swap), parks the
// current data set under a name, puts a parked copy back in place of data.sqlite and deletes
// parked copies. Shown modally by the main window's swap button, which refreshes its status line
// afterwards. The work itself is ParkedDataSets (store/ParkedDataSets.h).
//
// Nothing is lost by one click: restoring over a data set that no parked copy holds asks first
// (park it first, replace it, or cancel), and deleting a parked copy asks first. Cancel changes
// nothing. After a restore the data set counts as changed (store/DataSetChange.h).

#include <QDialog>

#include "ui/ListWindow.h"

class SWAPwindow : public QDialog {
    Q_OBJECT
public:
    // The shared window: the open one, or a new one (built and opened).
    static SWAPwindow* instance(QWidget* parent = nullptr);

    QTreeWidget* LBswapFiles() const { return c_.list; }
    QPushButton* PBaddSWAP() const { return c_.add; }
    QPushButton* PBchooseSWAP() const { return c_.choose; }
    QPushButton* PBdeleteSWAP() const { return c_.remove; }
    QLabel* LBnaam() const { return c_.nameLabel; }
    QLineEdit* TFnaam() const { return c_.name; }
    QPushButton* PBannuleren() const { return c_.cancel; }

    void PBaddSWAP_Action();
    void PBchooseSWAP_Action();
    void PBdeleteSWAP_Action();
    void PBannuleren_Action();
    // Empties the list and fills it again from table Swap.
    void UpdateLBswapFiles();

private:
    explicit SWAPwindow(QWidget* parent);
    void Event_Open();
    // Parks data.sqlite under the name field's text; reports a failure. True when parked.
    bool parkCurrent();
    // Whether the current data set may be replaced by the copy of this code: no question when there
    // is no data set, a parked copy holds it or the chosen copy is gone; otherwise the user's answer
    // (parked first, replace, cancel).
    bool mayReplaceCurrent(const QString& code, const QString& name);

    ui::ListWindowControls c_;
};
