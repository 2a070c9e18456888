#pragma once
// The choice between structured and unstructured remittance information of an MT940 export for
// the ABN AMRO profiles. OK answers "S" or "U" in DECLenFUNCT::sSHARE (overwriting what was
// there) and closes; it is the only way out: no close box, close requests are refused, Return and
// Escape do nothing. Centred on the main window, moved to 0 where left or top would be negative.

#include <QDialog>

class QPushButton;
class QRadioButton;

class WindowSTRUCUNST : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 154;

    // The one open dialog; `owner` is a widget of the main window (null: the open main window).
    static WindowSTRUCUNST* instance(QWidget* owner = nullptr);
    // Shows the dialog modally and answers what it left in sSHARE ("S" or "U").
    static std::string ask(QWidget* owner = nullptr);

    QRadioButton* RBstructured() const { return rbStructured_; }
    QRadioButton* RBunstructured() const { return rbUnstructured_; }
    QPushButton* PBok() const { return pbOk_; }

    void PBok_Action();

    // Nothing but OK leaves the dialog.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit WindowSTRUCUNST(QWidget* owner);
    void Event_Open(QWidget* owner);

    QRadioButton* rbStructured_;
    QRadioButton* rbUnstructured_;
    QPushButton* pbOk_;
    bool answered_ = false;
};
