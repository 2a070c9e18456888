#pragma once
// Where the parameter dialogs place themselves: centred on the main window's content area, each
// coordinate computed as a real number and cut toward zero.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace dialogs {

// Top-left of a dialog of `size` centred on `main` (main.left + (main.width - width) / 2, cut toward
// zero; the same for top). No correction onto the screen.
QPoint centredOn(const QRect& main, const QSize& size);

// The content area of the main window in screen coordinates (the central area of a main window,
// without its menu bar): the window holding `owner`, else the open main window; an empty rectangle
// when there is none.
QRect mainWindowBounds(QWidget* owner);

// Moves `window` (which has its size) centred on the main window's content area (mainWindowBounds
// of `owner`), a left or top edge below 0 set to 0; without a main window, centred on the main
// screen.
void centreOnMainWindow(QWidget* window, QWidget* owner = nullptr);

}  // namespace dialogs
