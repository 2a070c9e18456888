#pragma once
// The currency-conversion dialog: the ECB daily rates or one fixed rate, and the target currency.
// It converts nothing itself. On an accepted OK it sets DECLenFUNCT::sSHARE to "OK",
// DECLenFUNCT::bECBkoers, DECLenFUNCT::dExchangeRate and hands the target code (trimmed, in
// capitals) over in DECLenFUNCT::sOPTIONS; the conversion run makes it the data set's currency
// (sValuta) only once the converted rows are committed. Cancel and the close box leave sSHARE empty.
//
// Refused, with a message, the dialog staying open: ECB rates when neither the data set's currency
// (sValuta) nor the target is the euro (text 357), ECB rates for a currency without a euro
// reference rate (text 356, "XXX" replaced by the tested code), an empty target (text 456) and a
// fixed rate that is not a positive number (text 455).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class WindowCURconversion : public QDialog {
    Q_OBJECT
public:
    // The one open dialog, created in its design state (and opened) when there is none. `owner`
    // is the window it is centred on; without one, the main window.
    static WindowCURconversion* instance(QWidget* owner = nullptr);
    // Shows the dialog modally and returns when it has closed.
    static void ask(QWidget* owner = nullptr);

    QLabel* LBuitleg() const { return lbUitleg_; }
    QCheckBox* CBuseECB() const { return cbUseEcb_; }
    QLabel* LBkoers() const { return lbKoers_; }
    QLineEdit* TFkoers() const { return tfKoers_; }
    QLabel* LBdoelCUR() const { return lbDoelCur_; }
    QComboBox* CBtargetCUR() const { return cbTargetCur_; }
    QPushButton* PBannuleren() const { return pbAnnuleren_; }
    QPushButton* PBOK() const { return pbOk_; }

    void PBOK_Action();
    void CBuseECB_Action();
    void PBannuleren_Action();

private:
    explicit WindowCURconversion(QWidget* owner);
    void Event_Open(QWidget* owner);
    void refuse(const QString& text);

    QLabel* lbUitleg_;
    QCheckBox* cbUseEcb_;
    QLabel* lbKoers_;
    QLineEdit* tfKoers_;
    QLabel* lbDoelCur_;
    QComboBox* cbTargetCur_;
    QPushButton* pbAnnuleren_;
    QPushButton* pbOk_;
};
