#pragma once
// The two error windows shown at the end of an import or export run.
//
// WindowSHOWerror lists the rows of the error report (ErrorModule::sErrorData) in a text area that
// can be selected and copied but not edited (the report stays what the run wrote) and offers: mail
// to the support mailbox (through ui::opener(), never a shell command), copy to the clipboard, OK. WindowError shows the single error text CAMTMT940::sERROR read-only with
// copy and OK. Both centre on the main window (the bounds the run recorded in
// CAMTMT940::iBANKSCR*), exist at most once and keep no state of their own. Return and Escape
// press none of their buttons.

#include <QDialog>
#include <string>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

// Settings tag of the support mailbox, and the address used while it is not set.
inline constexpr const char* kSupportMailSetting = "SUPPORTMAIL";
inline constexpr const char* kDefaultSupportMail = "support@korvalis.example.org";
// The support mailbox: the setting when it holds an address, the default otherwise.
std::string supportMailAddress();

class WindowSHOWerror : public QDialog {
    Q_OBJECT
public:
    // Shows the report modally; returns when the window has closed.
    static void ShowModal(QWidget* parent = nullptr);
    // The open window, or nullptr.
    static WindowSHOWerror* openInstance();

    explicit WindowSHOWerror(QWidget* parent = nullptr);
    ~WindowSHOWerror() override;

    QLabel* LBerror() const { return LBerror_; }
    QPlainTextEdit* TAerrorMessage() const { return TAerrorMessage_; }
    QPushButton* PBemail() const { return PBemail_; }
    QPushButton* PBklembord() const { return PBklembord_; }
    QPushButton* PBok() const { return PBok_; }

    void PBemail_Action();
    void PBok_Action();
    void PBklembord_Action();
    void Event_Open();
    // The mail link the e-mail button opens for the report the text area shows.
    std::string mailLink() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Escape and Return close nothing

private:
    bool opened_ = false;
    QLabel* LBerror_ = nullptr;
    QPlainTextEdit* TAerrorMessage_ = nullptr;
    QPushButton* PBemail_ = nullptr;
    QPushButton* PBklembord_ = nullptr;
    QPushButton* PBok_ = nullptr;
};

class WindowError : public QDialog {
    Q_OBJECT
public:
    static void ShowModal(QWidget* parent = nullptr);
    static WindowError* openInstance();

    explicit WindowError(QWidget* parent = nullptr);
    ~WindowError() override;

    QTextEdit* TFerror() const { return TFerror_; }
    QPushButton* PBklembord() const { return PBklembord_; }
    QPushButton* PBok() const { return PBok_; }

    void PBok_Action();
    void PBklembord_Action();
    void Event_Open();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Escape and Return close nothing

private:
    bool opened_ = false;
    QTextEdit* TFerror_ = nullptr;
    QPushButton* PBklembord_ = nullptr;
    QPushButton* PBok_ = nullptr;
};
