/*
 * Watches a window through an event filter that reports the first paint on standard output and
 * then ends the program. The filter is a child of the window and is destroyed with it.
 */
#include "app/StartupProbe.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QWidget* window, const QLabel* statusLine) : QObject(window), statusLine_(statusLine) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            const QByteArray text = statusLine_ ? statusLine_->text().toUtf8() : QByteArray();
            std::printf("shown\t%s\n", text.constData());
            std::fflush(stdout);
            // The quit waits for the event loop, so the paint in progress is still delivered;
            // seen_ keeps later paints from printing a second line.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<const QLabel> statusLine_;
    bool seen_ = false;
};

}  // namespace

bool startupProbeRequested() {
    const char* value = std::getenv("KORVALIS_STARTUP_PROBE");
    return value && *value;
}

void installStartupProbe(QWidget* window, const QLabel* statusLine) {
    if (!window || !startupProbeRequested()) return;
    window->installEventFilter(new FirstPaintProbe(window, statusLine));
}

}  // namespace app
