#pragma once
// Choice of a range filter on a numeric column: greater than, smaller than, between or not between
// two values. Answers "op|value1|value2" (op ">", "<", "t" or "n") in DECLenFUNCT::sSHARE; the
// close box leaves it empty.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class WindowFiLTERBEREIKkeuze : public QDialog {
    Q_OBJECT
public:
    static WindowFiLTERBEREIKkeuze* instance(QWidget* parent = nullptr);
    static void ask(QWidget* parent = nullptr);

    QRadioButton* RBgroter() const { return rbGroter_; }
    QRadioButton* RBkleiner() const { return rbKleiner_; }
    QRadioButton* RBtussen() const { return rbTussen_; }
    QRadioButton* RBniettussen() const { return rbNietTussen_; }
    QLineEdit* TFwaarde1() const { return tfWaarde1_; }
    QLineEdit* TFwaarde2() const { return tfWaarde2_; }
    QPushButton* PBOK() const { return pbOk_; }

    void PBOK_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowFiLTERBEREIKkeuze(QWidget* parent);
    void Event_Open();

    QGroupBox* gbSoort_;
    QRadioButton* rbGroter_;
    QRadioButton* rbKleiner_;
    QRadioButton* rbTussen_;
    QRadioButton* rbNietTussen_;
    QLabel* lbWaarde1_;
    QLineEdit* tfWaarde1_;
    QLabel* lbWaarde2_;
    QLineEdit* tfWaarde2_;
    QPushButton* pbOk_;
};
