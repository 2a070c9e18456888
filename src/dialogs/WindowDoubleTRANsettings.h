#pragma once
// Settings of the double-transaction analysis: side (cash out "DBIT" / cash in "CRDT") and the
// largest number of days between two bookings. Answers "true|side|days" in DECLenFUNCT::sSHARE;
// cancel or the close box leaves sSHARE as the caller put it (empty).

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class WindowDoubleTRANsettings : public QDialog {
    Q_OBJECT
public:
    static WindowDoubleTRANsettings* instance(QWidget* parent = nullptr);
    static void ask(QWidget* parent = nullptr);

    QLineEdit* TTFdays() const { return tfDays_; }
    QLabel* LBdays() const { return lbDays_; }
    QPushButton* PBuitvoeren() const { return pbUitvoeren_; }
    QPushButton* PBannuleren() const { return pbAnnuleren_; }
    QLabel* LBuitleg() const { return lbUitleg_; }
    QGroupBox* GBinOrOut() const { return gbInOrOut_; }
    QRadioButton* RBdebit() const { return rbDebit_; }
    QRadioButton* Rbcredit() const { return rbCredit_; }

    void TTFdays_TextChange();
    void PBuitvoeren_Action();

private:
    explicit WindowDoubleTRANsettings(QWidget* parent);
    void Event_Open(QWidget* owner);

    QLineEdit* tfDays_;
    QLabel* lbDays_;
    QPushButton* pbUitvoeren_;
    QPushButton* pbAnnuleren_;
    QLabel* lbUitleg_;
    QGroupBox* gbInOrOut_;
    QRadioButton* rbDebit_;
    QRadioButton* rbCredit_;
    bool checking_ = false;
};
