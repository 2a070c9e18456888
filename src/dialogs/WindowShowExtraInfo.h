#pragma once
// Information window: shows DECLenFUNCT::sSHARE with every "|" as a line break and copies the text
// to the clipboard on request. One shared instance; answers nothing.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class WindowShowExtraInfo : public QDialog {
    Q_OBJECT
public:
    static WindowShowExtraInfo* instance(QWidget* parent = nullptr);
    static void ask(QWidget* parent = nullptr);

    QPlainTextEdit* TAinfo() const { return taInfo_; }
    QPushButton* PBklembord() const { return pbKlembord_; }
    QPushButton* PBok() const { return pbOk_; }

    void PBklembord_Action();

private:
    explicit WindowShowExtraInfo(QWidget* parent);
    void Event_Open();

    QPlainTextEdit* taInfo_;
    QPushButton* pbKlembord_;
    QPushButton* pbOk_;
};
