#include "dialogs/Placement.h"

#include <QMainWindow>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "dialogs/DialogSupport.h"
#include "ui/MainWindowRef.h"

namespace dialogs {

QPoint centredOn(const QRect& main, const QSize& size) {
    const double left = main.x() + (main.width() - size.width()) / 2.0;
    const double top = main.y() + (main.height() - size.height()) / 2.0;
    return QPoint(static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)));
}

QRect mainWindowBounds(QWidget* owner) {
    QWidget* main = owner ? owner->window() : ui::mainWindow();
    if (!main) return {};
    // The main window's content is its central area (745 x 532); the menu bar above it belongs to
    // the application, not to the window.
    if (auto* frame = qobject_cast<QMainWindow*>(main); frame && frame->centralWidget()) {
        QWidget* content = frame->centralWidget();
        return QRect(content->mapToGlobal(QPoint(0, 0)), content->size());
    }
    return main->geometry();
}

void centreOnMainWindow(QWidget* window, QWidget* owner) {
    const QRect main = mainWindowBounds(owner);
    if (!main.isValid()) {
        centreOnMainScreen(window);
        return;
    }
    const QPoint at = centredOn(main, window->size());
    window->move(std::max(at.x(), 0), std::max(at.y(), 0));
}

}  // namespace dialogs
