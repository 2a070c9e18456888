#pragma once
// Window helpers: dark appearance, placement, and key behaviour of dialogs.

#include <QPointer>

#include <functional>

class QDialog;
class QPalette;
class QString;
class QWidget;

namespace ui {

// True when the palette draws light text on a dark window background. Qt 6.4 has no colour-scheme
// API; the palette is what the style really uses.
bool isDarkAppearance(const QPalette& palette);
// The same for the application's current palette (false before a QApplication exists).
bool isDarkAppearance();
// Lets the headless error report ask the palette for its "Darkmode" row (core/Platform.h). Call
// once after the QApplication exists.
void installAppearanceProbe();

// Moves `window` so that it is centred on `owner` (its frame), or on the screen of the owner, or on
// the primary screen when owner is null; the window is kept inside the available screen area.
// Call after the window has its size (for example just before show()/exec()).
void centerOnOwner(QWidget* window, QWidget* owner);
void centerOnScreen(QWidget* window);

// Switches off Qt's dialog key behaviour: Return no longer presses a default/auto-default button
// and Escape no longer closes (rejects) the dialog. Buttons added later are covered too. With
// EscapeKey::Closes, Escape closes the dialog as its close box does (a small choice dialog whose
// answer is only taken from its OK button).
enum class EscapeKey { Ignored, Closes };
void disableDefaultKeys(QDialog* dialog, EscapeKey escape = EscapeKey::Ignored);

// Gives a fixed-size dialog its title, a title bar with only a close box, and its size.
void setupFixedDialog(QDialog* dialog, const QString& title, int width, int height);

// Runs a press handler so that no exception leaves it: a failure is logged under `routine` and
// shown to the user in a warning over `owner`.
void runGuarded(QWidget* owner, const char* routine, const std::function<void()>& handler);

// The one open instance of a window class: `create` makes it when there is none (a window that
// deleted itself on close is made anew). Call from the class's own static instance().
template <class W, class Create>
W* singleInstance(Create create) {
    static QPointer<W> window;
    if (!window) window = create();
    return window;
}

}  // namespace ui
