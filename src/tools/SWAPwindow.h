#pragma once
// The parked data sets window: lists the parked copies of data.sqlite (table Swap), parks the
// current data set under a name, puts a parked copy back in place of data.sqlite and deletes
// parked copies. Shown modally by the main window's swap button, which refreshes its status line
// afterwards. The work itself is ParkedDataSets (store/ParkedDataSets.h).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class SWAPwindow : public QDialog {
    Q_OBJECT
public:
    // The shared window: the open one, or a new one (built and opened).
    static SWAPwindow* instance(QWidget* parent = nullptr);

    QTreeWidget* LBswapFiles() const { return lbSwapFiles_; }
    QPushButton* PBaddSWAP() const { return pbAdd_; }
    QPushButton* PBchooseSWAP() const { return pbChoose_; }
    QPushButton* PBdeleteSWAP() const { return pbDelete_; }
    QLabel* LBnaam() const { return lbNaam_; }
    QLineEdit* TFnaam() const { return tfNaam_; }
    QPushButton* PBannuleren() const { return pbAnnuleren_; }

    void PBaddSWAP_Action();
    void PBchooseSWAP_Action();
    void PBdeleteSWAP_Action();
    void PBannuleren_Action();
    // Empties the list and fills it again from table Swap.
    void UpdateLBswapFiles();

private:
    explicit SWAPwindow(QWidget* parent);
    void Event_Open();

    QTreeWidget* lbSwapFiles_;
    QPushButton* pbAdd_;
    QPushButton* pbChoose_;
    QPushButton* pbDelete_;
    QLabel* lbNaam_;
    QLineEdit* tfNaam_;
    QPushButton* pbAnnuleren_;
};
