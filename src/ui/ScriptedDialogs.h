#pragma once
// Test double of ui::Dialogs. A test queues the answers the "user" will give, in order, runs the
// flow, and then checks the recorded calls:
//
//   ui::ScriptedDialogs script;
//   ui::ScopedDialogs installed(script);
//   script.queueOpenFiles({dir / "a.sta"});
//   script.queueAnswer(ui::Answer::Yes);
//   runTheFlow();
//   EXPECT_TRUE(script.allConsumed());
//   EXPECT_EQ(script.messages().size(), 1u);
//
// Message boxes need no queued answer; they are only recorded. A file, folder or question call
// takes the next queued answer of its own kind; when the next queued answer is of another kind, or
// nothing is queued, the call is answered as cancelled (empty path / Cancel or No) and counted in
// unexpectedCalls().

#include <deque>
#include <filesystem>
#include <vector>

#include "ui/Dialogs.h"

namespace ui {

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { OpenFiles, SaveFile, ChooseFolder, Message, Question };

    struct Call {
        Kind kind = Kind::Message;
        QString title;
        QString text;  // message and question text
        MessageIcon icon = MessageIcon::Information;
        QuestionButtons buttons = QuestionButtons::YesNo;
        std::filesystem::path start;  // start folder / proposed path of file dialogs
        QString filter;
        bool multiple = false;
        QString explanation;      // confirm(): the text under the question
        ButtonCaptions captions;  // confirm(): the window's own button captions
    };

    // An empty list answers the open dialog as cancelled.
    void queueOpenFiles(std::vector<std::filesystem::path> files);
    // An empty path answers the save or folder dialog as cancelled.
    void queueSaveFile(std::filesystem::path file);
    void queueFolder(std::filesystem::path folder);
    void queueAnswer(Answer answer);

    const std::vector<Call>& calls() const { return calls_; }
    // Texts of the message boxes shown, in order.
    std::vector<QString> messages() const;
    // Texts of the questions asked, in order.
    std::vector<QString> questions() const;
    bool allConsumed() const { return queue_.empty(); }
    int unexpectedCalls() const { return unexpected_; }
    void clear();

    std::vector<std::filesystem::path> openFiles(QWidget* parent, const QString& title,
                                                 const std::filesystem::path& startFolder, const QString& filter,
                                                 bool multiple) override;
    std::filesystem::path saveFile(QWidget* parent, const QString& title, const std::filesystem::path& startPath,
                                   const QString& filter) override;
    std::filesystem::path chooseFolder(QWidget* parent, const QString& title,
                                       const std::filesystem::path& startFolder) override;
    void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) override;
    Answer question(QWidget* parent, const QString& title, const QString& text, QuestionButtons buttons,
                    Answer defaultAnswer) override;
    // Recorded as a question (kind Question) with its explanation and captions; takes a queued
    // answer, Yes counting as the action button. Nothing queued: No.
    Answer confirm(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                   const QString& explanation, const ButtonCaptions& captions) override;
    // Recorded as a question (kind Question, buttons YesNoCancel) with its explanation and
    // captions; takes a queued answer: Yes the action, No the alternative, anything else Cancel.
    // Nothing queued: Cancel.
    Answer choose(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                  const QString& explanation, const ButtonCaptions& captions) override;

private:
    struct Step {
        Kind kind;
        std::vector<std::filesystem::path> files;
        Answer answer = Answer::Cancel;
    };
    bool take(Kind kind, Step& step);

    std::deque<Step> queue_;
    std::vector<Call> calls_;
    int unexpected_ = 0;
};

}  // namespace ui
