#include "ui/Dialogs.h"

#include <functional>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include "core/NumberText.h"
#include "ui/Tekst.h"

namespace ui {
namespace {

QtDialogs& qtDialogs() {
    static QtDialogs real;
    return real;
}
Dialogs*& installed() {
    static Dialogs* current = nullptr;
    return current;
}

QString toQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
std::filesystem::path toPath(const QString& text) { return std::filesystem::path(text.toStdString()); }

QMessageBox::StandardButton buttonOf(Answer answer) {
    switch (answer) {
        case Answer::Yes: return QMessageBox::Yes;
        case Answer::No: return QMessageBox::No;
        case Answer::Cancel: return QMessageBox::Cancel;
        case Answer::Ok: return QMessageBox::Ok;
    }
    return QMessageBox::No;
}

}  // namespace

std::filesystem::path usableStartFolder(const std::filesystem::path& folder) {
    // A folder that is not there would be put in the file-name field by the dialog, as if it were a
    // file to open: the dialog starts in the home folder instead.
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return folder;
    return toPath(QDir::homePath());
}

std::filesystem::path usableStartPath(const std::filesystem::path& path) {
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec)) return path;
    // A proposed file keeps its name; its folder must be there.
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return path;
    return toPath(QDir::homePath()) / path.filename();
}

Dialogs& dialogs() {
    Dialogs* current = installed();
    return current ? *current : qtDialogs();
}

void setDialogs(Dialogs* implementation) { installed() = implementation; }

ScopedDialogs::ScopedDialogs(Dialogs& implementation) : previous_(installed()) { setDialogs(&implementation); }
ScopedDialogs::~ScopedDialogs() { setDialogs(previous_); }

std::vector<std::filesystem::path> QtDialogs::openFiles(QWidget* parent, const QString& title,
                                                        const std::filesystem::path& startFolder, const QString& filter,
                                                        bool multiple) {
    std::vector<std::filesystem::path> files;
    if (multiple) {
        const QStringList chosen = QFileDialog::getOpenFileNames(parent, title, toQString(usableStartFolder(startFolder)), filter);
        for (const QString& file : chosen) files.push_back(toPath(file));
    } else {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, toQString(usableStartFolder(startFolder)), filter);
        if (!chosen.isEmpty()) files.push_back(toPath(chosen));
    }
    return files;
}

std::filesystem::path QtDialogs::saveFile(QWidget* parent, const QString& title, const std::filesystem::path& startPath,
                                          const QString& filter) {
    const QString chosen = QFileDialog::getSaveFileName(parent, title, toQString(usableStartPath(startPath)), filter);
    return chosen.isEmpty() ? std::filesystem::path() : toPath(chosen);
}

std::filesystem::path QtDialogs::chooseFolder(QWidget* parent, const QString& title,
                                              const std::filesystem::path& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, toQString(usableStartFolder(startFolder)));
    return chosen.isEmpty() ? std::filesystem::path() : toPath(chosen);
}

namespace {

// The height a box may take: 90 % of the available height of its screen.
int heightLimit(const QWidget& box) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() * 9 / 10 : 0;
}

// `text` cut to its first `kept` lines and a line that counts the rest ("… (12 more lines)"); a text
// of one line is cut to its first `kept` characters (at a blank where there is one) and "…".
QString cutText(const QString& text, int kept) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1) {
        const int left = static_cast<int>(lines.size()) - kept;
        return QStringList(lines.mid(0, kept)).join(QLatin1Char('\n')) + QLatin1Char('\n') +
               qtekst(TextId::Text1MoreLines, "… (nog %1 regels)", {numbertext::shownCount(left)});
    }
    QString head = text.left(kept);
    if (const int blank = static_cast<int>(head.lastIndexOf(QLatin1Char(' '))); blank > kept / 2) head.truncate(blank);
    return head + QChar(0x2026);
}

// The number of lines (or characters of a text of one line) that `text` may keep so that the box
// fits under `limit` with `apply` setting it; the whole text when it fits as it is.
int keptOf(const QString& text, int limit, QMessageBox& box, const std::function<void(const QString&)>& apply) {
    const int lines = static_cast<int>(text.split(QLatin1Char('\n')).size());
    const int whole = lines > 1 ? lines : static_cast<int>(text.size());
    int low = 0, high = whole - 1;  // the most that fits lies in [low, high]
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        apply(cutText(text, middle));
        if (box.height() <= limit)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// A message box that never grows taller than 90 % of its screen: its text (then its explanation)
// is cut where it would, so that its buttons stay in view. The box lays itself out when shown;
// the cut is made then, before the box is drawn.
class FittedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        fit();
    }

private:
    void fit() {
        const int limit = heightLimit(*this);
        if (limit <= 0 || height() <= limit) return;
        // The text is cut first, the explanation under it only where the text alone cannot make room.
        const QString text = this->text(), explanation = informativeText();
        setText(cutText(text, keptOf(text, limit, *this, [this](const QString& t) { setText(t); })));
        if (height() <= limit || explanation.isEmpty()) return;
        setInformativeText(cutText(explanation, keptOf(explanation, limit, *this, [this](const QString& t) {
                                       setInformativeText(t);
                                   })));
    }
};

QMessageBox::Icon qtIconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Critical: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::Information;
}
}  // namespace

Answer Dialogs::confirm(QWidget* parent, MessageIcon, const QString& title, const QString& text,
                        const QString& explanation, const ButtonCaptions&) {
    const QString full = explanation.isEmpty() ? text : text + QStringLiteral("\n\n") + explanation;
    return question(parent, title, full, QuestionButtons::YesNo, Answer::No) == Answer::Yes ? Answer::Yes : Answer::No;
}

Answer QtDialogs::confirm(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                          const QString& explanation, const ButtonCaptions& captions) {
    FittedMessageBox box(qtIconOf(icon), title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    if (!explanation.isEmpty()) box.setInformativeText(explanation);
    QPushButton* action = box.addButton(captions.action, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(captions.cancel, QMessageBox::RejectRole);
    // Return presses the cancel button: nothing is done without the action button being chosen.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == action ? Answer::Yes : Answer::No;
}

Answer Dialogs::choose(QWidget* parent, MessageIcon, const QString& title, const QString& text,
                       const QString& explanation, const ButtonCaptions&) {
    const QString full = explanation.isEmpty() ? text : text + QStringLiteral("\n\n") + explanation;
    return question(parent, title, full, QuestionButtons::YesNoCancel, Answer::Cancel);
}

Answer QtDialogs::choose(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                         const QString& explanation, const ButtonCaptions& captions) {
    FittedMessageBox box(qtIconOf(icon), title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    if (!explanation.isEmpty()) box.setInformativeText(explanation);
    QPushButton* action = box.addButton(captions.action, QMessageBox::AcceptRole);
    QPushButton* alternative = box.addButton(captions.alternative, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(captions.cancel, QMessageBox::RejectRole);
    // Return presses the cancel button: nothing is done without one of the actions being chosen.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == action) return Answer::Yes;
    if (box.clickedButton() == alternative) return Answer::No;
    return Answer::Cancel;
}

void Dialogs::notify(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
    message(parent, icon, title, text);
}

void QtDialogs::notify(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
    auto* box = new FittedMessageBox(qtIconOf(icon), title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void QtDialogs::message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
    const QMessageBox::Icon qtIcon = qtIconOf(icon);
    FittedMessageBox box(qtIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Answer QtDialogs::question(QWidget* parent, const QString& title, const QString& text, QuestionButtons buttons,
                           Answer defaultAnswer) {
    if (buttons == QuestionButtons::OkCancel) {
        // OK and Cancel; closing the box without a button is Cancel.
        FittedMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(defaultAnswer == Answer::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    }
    QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
    if (buttons == QuestionButtons::YesNoCancel) shown |= QMessageBox::Cancel;
    FittedMessageBox box(QMessageBox::Question, title, text, shown, parent);
    box.setTextFormat(Qt::PlainText);
    if (buttons == QuestionButtons::YesNo && defaultAnswer == Answer::Cancel) defaultAnswer = Answer::No;
    box.setDefaultButton(buttonOf(defaultAnswer));
    box.setEscapeButton(buttons == QuestionButtons::YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
    const int result = box.exec();
    if (result == QMessageBox::Yes) return Answer::Yes;
    if (result == QMessageBox::Cancel) return Answer::Cancel;
    if (result == QMessageBox::No) return Answer::No;
    return buttons == QuestionButtons::YesNoCancel ? Answer::Cancel : Answer::No;
}

}  // namespace ui
