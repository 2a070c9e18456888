#pragma once
// The one-line prompt: shows the request in DECLenFUNCT::sSHARE ("prompt|true|check-box caption"),
// starts with the text of DECLenFUNCT::sVALUE and answers in sSHARE (and sOPTIONS). An empty answer
// means cancelled. There is at most one prompt: instance() answers the open one or makes a new one.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ADFtextInputWindow : public QDialog {
    Q_OBJECT
public:
    // The shared prompt (opened, with the request consumed, when it is new).
    static ADFtextInputWindow* instance(QWidget* parent = nullptr);
    // Puts up the shared prompt modally; the answer is in the slots when this returns.
    static void ask(QWidget* parent = nullptr);

    QLabel* LBdialoog() const { return lbDialoog_; }
    QLineEdit* TFinput() const { return tfInput_; }
    QCheckBox* CBoption() const { return cbOption_; }
    QPushButton* PBok() const { return pbOk_; }
    QPushButton* PBannuleren() const { return pbAnnuleren_; }

    void PBok_Action();
    void PBannuleren_Action();
    void TFinput_Return();

private:
    explicit ADFtextInputWindow(QWidget* parent);
    void Event_Open();

    QLabel* lbDialoog_;
    QLineEdit* tfInput_;
    QCheckBox* cbOption_;
    QPushButton* pbOk_;
    QPushButton* pbAnnuleren_;
};
