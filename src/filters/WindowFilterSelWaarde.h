#pragma once
// The distinct-value picker of the smart filter window: lists the distinct values of the field
// chosen there (at most 30,000, ascending), lets the user move values into a list of chosen values,
// and on OK writes them joined by "|" into the smart filter window's sFilter (or, with nothing
// chosen, the top-most selected distinct value). Cancel and the close box write nothing.
//
// At most one picker exists (instance()); closing it destroys it, so every opening reads the values
// afresh. It reads the table and the field from the open smart filter window (Filter::openInstance).
// Both lists are one-column views over string-list models, so 30,000 rows fill in one pass.

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QTableView;
class QPushButton;
class QStringListModel;

class WindowFilterSelWaarde : public QDialog {
    Q_OBJECT
public:
    static WindowFilterSelWaarde* instance(QWidget* parent = nullptr);

    QTableView* LBuniekwaarde() const { return LBuniekwaarde_; }
    QTableView* LBfilter() const { return LBfilter_; }
    QLabel* LBwaarden() const { return LBwaarden_; }
    QLabel* LBfil() const { return LBfil_; }
    QPushButton* PBok() const { return PBok_; }
    QPushButton* PBannuleren() const { return PBannuleren_; }
    QPushButton* PBremoveField() const { return PBremoveField_; }
    QPushButton* PBaddField() const { return PBaddField_; }

    // The rows of the two lists.
    QStringList distinctRows() const;
    QStringList chosenRows() const;

    void PBok_Action();
    void PBannuleren_Action();
    void PBremoveField_Action();
    void PBaddField_Action();
    void Event_Open();

private:
    explicit WindowFilterSelWaarde(QWidget* parent);

    QTableView* LBuniekwaarde_ = nullptr;
    QTableView* LBfilter_ = nullptr;
    QStringListModel* distinct_ = nullptr;
    QStringListModel* chosen_ = nullptr;
    QLabel* LBwaarden_ = nullptr;
    QLabel* LBfil_ = nullptr;
    QPushButton* PBok_ = nullptr;
    QPushButton* PBannuleren_ = nullptr;
    QPushButton* PBremoveField_ = nullptr;
    QPushButton* PBaddField_ = nullptr;
};
