/*
 * Puts a window in the middle of the first screen Qt lists, and leaves it alone without a screen
 * or window.
 */
#include "dialogs/DialogSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "dialogs/ResultServices.h"

namespace dialogs {

void centreOnMainScreen(QWidget* window) {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty() || !window) return;
    QRect g = screens.first()->geometry();
    window->move(g.x() + (g.width() - window->width()) / 2, g.y() + (g.height() - window->height()) / 2);
}

}  // namespace dialogs
