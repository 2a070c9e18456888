#include "ui/ScriptedDialogs.h"

namespace ui {

namespace {
ScriptedDialogs::Call makeCall(ScriptedDialogs::Kind kind, const QString& title, const QString& text) {
    ScriptedDialogs::Call call;
    call.kind = kind;
    call.title = title;
    call.text = text;
    return call;
}
}  // namespace

void ScriptedDialogs::queueOpenFiles(std::vector<std::filesystem::path> files) {
    queue_.push_back({Kind::OpenFiles, std::move(files), Answer::Cancel});
}

void ScriptedDialogs::queueSaveFile(std::filesystem::path file) {
    Step step{Kind::SaveFile, {}, Answer::Cancel};
    step.files.push_back(std::move(file));
    queue_.push_back(std::move(step));
}

void ScriptedDialogs::queueFolder(std::filesystem::path folder) {
    Step step{Kind::ChooseFolder, {}, Answer::Cancel};
    step.files.push_back(std::move(folder));
    queue_.push_back(std::move(step));
}

void ScriptedDialogs::queueAnswer(Answer answer) { queue_.push_back({Kind::Question, {}, answer}); }

std::vector<QString> ScriptedDialogs::messages() const {
    std::vector<QString> texts;
    for (const Call& call : calls_)
        if (call.kind == Kind::Message) texts.push_back(call.text);
    return texts;
}

std::vector<QString> ScriptedDialogs::questions() const {
    std::vector<QString> texts;
    for (const Call& call : calls_)
        if (call.kind == Kind::Question) texts.push_back(call.text);
    return texts;
}

void ScriptedDialogs::clear() {
    queue_.clear();
    calls_.clear();
    unexpected_ = 0;
}

bool ScriptedDialogs::take(Kind kind, Step& step) {
    if (queue_.empty() || queue_.front().kind != kind) {
        ++unexpected_;
        return false;
    }
    step = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

std::vector<std::filesystem::path> ScriptedDialogs::openFiles(QWidget*, const QString& title,
                                                              const std::filesystem::path& startFolder,
                                                              const QString& filter, bool multiple) {
    Call call = makeCall(Kind::OpenFiles, title, QString());
    call.start = startFolder;
    call.filter = filter;
    call.multiple = multiple;
    calls_.push_back(call);
    Step step;
    if (!take(Kind::OpenFiles, step)) return {};
    if (!multiple && step.files.size() > 1) step.files.resize(1);
    return step.files;
}

std::filesystem::path ScriptedDialogs::saveFile(QWidget*, const QString& title, const std::filesystem::path& startPath,
                                                const QString& filter) {
    Call call = makeCall(Kind::SaveFile, title, QString());
    call.start = startPath;
    call.filter = filter;
    calls_.push_back(call);
    Step step;
    if (!take(Kind::SaveFile, step) || step.files.empty()) return {};
    return step.files.front();
}

std::filesystem::path ScriptedDialogs::chooseFolder(QWidget*, const QString& title,
                                                    const std::filesystem::path& startFolder) {
    Call call = makeCall(Kind::ChooseFolder, title, QString());
    call.start = startFolder;
    calls_.push_back(call);
    Step step;
    if (!take(Kind::ChooseFolder, step) || step.files.empty()) return {};
    return step.files.front();
}

void ScriptedDialogs::message(QWidget*, MessageIcon icon, const QString& title, const QString& text) {
    Call call = makeCall(Kind::Message, title, text);
    call.icon = icon;
    calls_.push_back(call);
}

Answer ScriptedDialogs::question(QWidget*, const QString& title, const QString& text, QuestionButtons buttons, Answer) {
    Call call = makeCall(Kind::Question, title, text);
    call.buttons = buttons;
    calls_.push_back(call);
    Step step;
    if (!take(Kind::Question, step)) return buttons == QuestionButtons::YesNo ? Answer::No : Answer::Cancel;
    return step.answer;
}

Answer ScriptedDialogs::confirm(QWidget*, MessageIcon icon, const QString& title, const QString& text,
                                const QString& explanation, const ButtonCaptions& captions) {
    Call call = makeCall(Kind::Question, title, text);
    call.icon = icon;
    call.explanation = explanation;
    call.captions = captions;
    calls_.push_back(call);
    Step step;
    if (!take(Kind::Question, step)) return Answer::No;
    return step.answer == Answer::Yes ? Answer::Yes : Answer::No;
}

Answer ScriptedDialogs::choose(QWidget*, MessageIcon icon, const QString& title, const QString& text,
                               const QString& explanation, const ButtonCaptions& captions) {
    Call call = makeCall(Kind::Question, title, text);
    call.icon = icon;
    call.buttons = QuestionButtons::YesNoCancel;
    call.explanation = explanation;
    call.captions = captions;
    calls_.push_back(call);
    Step step;
    if (!take(Kind::Question, step)) return Answer::Cancel;
    if (step.answer == Answer::Yes || step.answer == Answer::No) return step.answer;
    return Answer::Cancel;
}

}  // namespace ui
