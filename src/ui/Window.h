#pragma once
// Window helpers: dark appearance, placement, and key behaviour of dialogs.

class QDialog;
class QPalette;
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
// and Escape no longer closes (rejects) the dialog. Buttons added later are covered too.
void disableDefaultKeys(QDialog* dialog);

}  // namespace ui
