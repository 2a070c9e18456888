#pragma once
// Every file dialog, message box and question of the windows goes through ui::dialogs(), so that a
// dialog-driven flow can run headless in a test with ScriptedDialogs (ui/ScriptedDialogs.h).
//
//   auto files = ui::dialogs().openFiles(this, title, startFolder, "Bankbestanden (*.sta *.xml)", true);
//   if (files.empty()) return;                       // cancelled
//   if (ui::dialogs().question(this, title, text, ui::QuestionButtons::YesNo) != ui::Answer::Yes) ...
//   ui::dialogs().message(this, ui::MessageIcon::Warning, title, text);
//
// Filters use Qt's name-filter form: "Description (*.ext1 *.ext2);;All (*)". Message and question
// texts are always shown as plain text (never interpreted as rich text).

#include <QString>
#include <filesystem>
#include <vector>

class QWidget;

namespace ui {

enum class MessageIcon { Information, Warning, Critical, Question };
enum class QuestionButtons { YesNo, YesNoCancel, OkCancel };
enum class Answer { Yes, No, Cancel, Ok };
// The captions of a question's buttons where a window gives its own: the action button first,
// then the cancel button; `alternative` is the second action of a question with three buttons
// (choose()).
struct ButtonCaptions {
    QString action;
    QString cancel;
    QString alternative = {};
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Files to open; an empty list means cancelled. With multiple=false at most one file.
    virtual std::vector<std::filesystem::path> openFiles(QWidget* parent, const QString& title,
                                                         const std::filesystem::path& startFolder,
                                                         const QString& filter, bool multiple) = 0;
    // Target file; an empty path means cancelled. startPath may name a folder or a proposed file.
    virtual std::filesystem::path saveFile(QWidget* parent, const QString& title,
                                           const std::filesystem::path& startPath, const QString& filter) = 0;
    // A folder; an empty path means cancelled.
    virtual std::filesystem::path chooseFolder(QWidget* parent, const QString& title,
                                               const std::filesystem::path& startFolder) = 0;
    // A modal message box with one OK button.
    virtual void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) = 0;
    // A message box with one OK button that does not wait: for news the user did not ask for (a
    // timer's finding), which must not hold up what the program is doing. Implementations without
    // a box of their own show message().
    virtual void notify(QWidget* parent, MessageIcon icon, const QString& title, const QString& text);
    // A modal question; closing the box counts as No (YesNo) or Cancel (YesNoCancel).
    virtual Answer question(QWidget* parent, const QString& title, const QString& text,
                            QuestionButtons buttons = QuestionButtons::YesNo, Answer defaultAnswer = Answer::No) = 0;
    // A modal question with the window's own button captions and an optional explanation under the
    // text: Yes only for the action button; No for the cancel button, Escape or closing the box.
    // Implementations without captions of their own ask question() (Yes/No) with the two texts.
    virtual Answer confirm(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                           const QString& explanation, const ButtonCaptions& captions);
    // A modal question with two actions and a cancel button, each with the window's own caption:
    // Yes for the action button, No for the alternative, Cancel for the cancel button, Escape or
    // closing the box; Return presses the cancel button. Implementations without captions of their
    // own ask question() (Yes/No/Cancel) with the two texts.
    virtual Answer choose(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                          const QString& explanation, const ButtonCaptions& captions);
};

// The folder a file dialog starts in: `folder` when it is there (or empty: the working folder),
// else the home folder. A folder that is not there would show up as a file name in the dialog.
std::filesystem::path usableStartFolder(const std::filesystem::path& folder);
// The same for the save dialog's proposed path (a folder, or a file in a folder): a file whose
// folder is not there is proposed in the home folder under its own name.
std::filesystem::path usableStartPath(const std::filesystem::path& path);

// The implementation in use: the Qt one unless a test installed another.
Dialogs& dialogs();
// Installs an implementation (not owned); nullptr goes back to the Qt one.
void setDialogs(Dialogs* implementation);

// Installs an implementation for the lifetime of this object and restores the previous one.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& implementation);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* previous_;
};

// The Qt implementation (QFileDialog, QMessageBox). Its message boxes never grow taller than 90 % of
// their screen: a text that would is cut, with the lines left out counted, so the buttons stay in view.
class QtDialogs : public Dialogs {
public:
    std::vector<std::filesystem::path> openFiles(QWidget* parent, const QString& title,
                                                 const std::filesystem::path& startFolder, const QString& filter,
                                                 bool multiple) override;
    std::filesystem::path saveFile(QWidget* parent, const QString& title, const std::filesystem::path& startPath,
                                   const QString& filter) override;
    std::filesystem::path chooseFolder(QWidget* parent, const QString& title,
                                       const std::filesystem::path& startFolder) override;
    void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) override;
    void notify(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) override;
    Answer question(QWidget* parent, const QString& title, const QString& text, QuestionButtons buttons,
                    Answer defaultAnswer) override;
    Answer confirm(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                   const QString& explanation, const ButtonCaptions& captions) override;
    Answer choose(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                  const QString& explanation, const ButtonCaptions& captions) override;
};

}  // namespace ui
