#pragma once
// The account renaming window: lists the accounts of the current data set and gives the selected
// one a new identifier, asked with the one-line prompt. Shown modally from the edit menu; the main
// window refreshes its status line afterwards. The work itself is AccountRename
// (store/AccountRename.h).

#include <QDialog>

class QListWidget;
class QPushButton;

class WindowSHOWbankacc : public QDialog {
    Q_OBJECT
public:
    static WindowSHOWbankacc* instance(QWidget* parent = nullptr);

    QListWidget* LBbankrekening() const { return lbBankrekening_; }
    QPushButton* PBok() const { return pbOk_; }
    QPushButton* PBhernoem() const { return pbHernoem_; }

    void PBok_Action();
    void PBhernoem_Action();
    // Empties the list and fills it again from data.sqlite.
    void showbanks();

private:
    explicit WindowSHOWbankacc(QWidget* parent);
    void Event_Open();

    QListWidget* lbBankrekening_;
    QPushButton* pbOk_;
    QPushButton* pbHernoem_;
};
