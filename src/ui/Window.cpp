#include "ui/Window.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include <exception>

#include "core/Db.h"
#include "core/Platform.h"
#include "ui/Dialogs.h"
#include "ui/Tekst.h"

namespace ui {
namespace {

// Eats Return, Enter and Escape once they reach the dialog itself (a child that wants the key,
// such as a multi-line text field, takes it before it gets here) and keeps every push button from
// becoming a default button, so that Return presses nothing.
class NoDefaultKeys : public QObject {
public:
    NoDefaultKeys(QDialog* dialog, bool escapeCloses)
        : QObject(dialog), dialog_(dialog), escapeCloses_(escapeCloses) {
        clearDefaults();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dialog_) return false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape && escapeCloses_) {
                // As the close box: the window goes and nothing of it is acted on.
                dialog_->close();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return true;
        } else if (event->type() == QEvent::Show || event->type() == QEvent::ChildAdded ||
                   event->type() == QEvent::LayoutRequest) {
            clearDefaults();
        }
        return false;
    }

private:
    void clearDefaults() {
        for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }

    QDialog* dialog_;
    bool escapeCloses_;
};

QRect availableArea(QWidget* window, QWidget* owner) {
    QScreen* screen = nullptr;
    if (owner) screen = owner->screen();
    if (!screen && window) screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void placeCentred(QWidget* window, const QRect& target, const QRect& area) {
    const QSize size = window->frameGeometry().size();
    QPoint topLeft(target.left() + (target.width() - size.width()) / 2,
                   target.top() + (target.height() - size.height()) / 2);
    if (area.isValid()) {
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height())));
    }
    window->move(topLeft);
}

}  // namespace

bool isDarkAppearance(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool isDarkAppearance() {
    if (!QApplication::instance()) return false;
    return isDarkAppearance(QApplication::palette());
}

void installAppearanceProbe() {
    Platform::setDarkAppearanceProbe([] { return isDarkAppearance(); });
}

void centerOnOwner(QWidget* window, QWidget* owner) {
    if (!window) return;
    if (!owner) {
        centerOnScreen(window);
        return;
    }
    QWidget* ownerWindow = owner->window();
    placeCentred(window, ownerWindow->frameGeometry(), availableArea(window, ownerWindow));
}

void centerOnScreen(QWidget* window) {
    if (!window) return;
    const QRect area = availableArea(window, nullptr);
    placeCentred(window, area, area);
}

void disableDefaultKeys(QDialog* dialog, EscapeKey escape) {
    if (!dialog) return;
    dialog->installEventFilter(new NoDefaultKeys(dialog, escape == EscapeKey::Closes));
}

void setupFixedDialog(QDialog* dialog, const QString& title, int width, int height) {
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}

void runGuarded(QWidget* owner, const char* routine, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Platform::logUnexpectedError(routine, e.what());
        dialogs().message(owner, MessageIcon::Warning, QString(),
                          qtekst(TextId::AnUnexpectedErrorOccurred, "Onverwachte fout: %1", {failureInWords(e)}));
    } catch (...) {
        Platform::logUnexpectedError(routine, "unknown error");
        dialogs().message(owner, MessageIcon::Warning, QString(), qtekst(TextId::UnexpectedError, "Onverwachte fout."));
    }
}

}  // namespace ui
