#pragma once
// Records what a menu handler visibly did, so a test can run the real handler and tell an item
// that does something from one that does nothing: the modal windows it opened (each is recorded
// and closed as soon as it shows), the new top-level windows it left open (recorded and closed),
// and the message boxes and questions it asked through the scripted dialogs.
//
//   MenuEffects effects(script);
//   window->item("MIinfoshow")->trigger();
//   EXPECT_THAT(effects.take(), ...);  // "window info: Info", "message: ...", ...

#include <QApplication>
#include <QDialog>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "ui/ScriptedDialogs.h"

namespace apptest {

class MenuEffects {
public:
    explicit MenuEffects(const ui::ScriptedDialogs& dialogs) : dialogs_(dialogs) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { closeModal(); });
        timer_.start();
        mark();
    }

    // Remembers the windows and dialog calls that are there now; take() reports what came after.
    void mark() {
        before_.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before_.insert(w);
        calls_ = dialogs_.calls().size();
        log_.clear();
    }

    // What happened since mark(), in order: modal windows first as they showed, then the new
    // top-level windows still open (closed now), then the dialog calls. Marks again.
    QStringList take() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || before_.contains(w) || w->inherits("QMenu")) continue;
            log_ << describe("window", w);
            w->close();
        }
        QCoreApplication::processEvents();
        const auto& calls = dialogs_.calls();
        for (std::size_t i = calls_; i < calls.size(); ++i) {
            const bool question = calls[i].kind == ui::ScriptedDialogs::Kind::Question;
            const bool message = calls[i].kind == ui::ScriptedDialogs::Kind::Message;
            log_ << QStringLiteral("%1: %2").arg(question  ? QStringLiteral("question")
                                                 : message ? QStringLiteral("message")
                                                           : QStringLiteral("file dialog"),
                                                 message || question ? calls[i].text : calls[i].title);
        }
        QStringList result = log_;
        mark();
        return result;
    }

private:
    static QString describe(const char* what, QWidget* w) {
        return QStringLiteral("%1 %2: %3")
            .arg(QLatin1String(what), QLatin1String(w->metaObject()->className()), w->windowTitle());
    }
    void closeModal() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        log_ << describe("modal", w);
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    }

    const ui::ScriptedDialogs& dialogs_;
    QTimer timer_;
    QSet<QWidget*> before_;
    std::size_t calls_ = 0;
    QStringList log_;
};

}  // namespace apptest
