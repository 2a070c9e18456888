#pragma once
// The statement-number dialog: the number the next exported statement carries (setting AFSCHRNR,
// stored exactly as typed) and the kind of numbering (setting AFSCHRNRTYPE: "G" always the same,
// "A" counting on, "B" from the source file). OK writes both and closes; the close box writes
// nothing. Centred on the main window, with no correction onto the screen.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class WindowsAfschriftnrINST : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 464;
    static constexpr int kHeight = 181;

    // The one open dialog; `owner` is a widget of the main window (null: the open main window).
    static WindowsAfschriftnrINST* instance(QWidget* owner = nullptr);

    QLabel* LBnummer() const { return lbNummer_; }
    QLineEdit* TFgetal() const { return tfGetal_; }
    QRadioButton* RBgelijk() const { return rbGelijk_; }
    QRadioButton* RBautonummering() const { return rbAuto_; }
    QRadioButton* RBuitbron() const { return rbUitbron_; }
    QPushButton* ButOK() const { return butOk_; }

    void ButOK_Action();

private:
    explicit WindowsAfschriftnrINST(QWidget* owner);
    void Event_Open(QWidget* owner);

    QLabel* lbNummer_;
    QLineEdit* tfGetal_;
    QRadioButton* rbGelijk_;
    QRadioButton* rbAuto_;
    QRadioButton* rbUitbron_;
    QPushButton* butOk_;
};
