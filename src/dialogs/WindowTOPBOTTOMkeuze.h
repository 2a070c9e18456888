#pragma once
// Choice of the highest, lowest or both rows of a numeric column and their number. Answers
// "1|0|n", "0|1|n" or "1|1|n" in DECLenFUNCT::sSHARE; the close box leaves it empty.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class WindowTOPBOTTOMkeuze : public QDialog {
    Q_OBJECT
public:
    static WindowTOPBOTTOMkeuze* instance(QWidget* parent = nullptr);
    static void ask(QWidget* parent = nullptr);

    QRadioButton* RBhoogste() const { return rbHoogste_; }
    QRadioButton* RBlaagste() const { return rbLaagste_; }
    QRadioButton* RBbeide() const { return rbBeide_; }
    QLineEdit* TFaantal() const { return tfAantal_; }
    QPushButton* PBOK() const { return pbOk_; }

    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void PBOK_Action();

private:
    explicit WindowTOPBOTTOMkeuze(QWidget* parent);
    void Event_Open();

    QGroupBox* gbSoort_;
    QRadioButton* rbHoogste_;
    QRadioButton* rbLaagste_;
    QRadioButton* rbBeide_;
    QLabel* lbAantal_;
    QLineEdit* tfAantal_;
    QToolButton* up_;
    QToolButton* down_;
    QPushButton* pbOk_;
};
