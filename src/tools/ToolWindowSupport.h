#pragma once
// What the tool windows share: the language text by number, placement on the main window and the
// two logo pictures. (A press handler that must not let an exception out: ui::runGuarded.)

#include <QPixmap>
#include <QString>

class QWidget;

namespace tools {

// Language text `number` of the current language (empty when not loaded).
QString text(int number);

// Centres `window` (which has its size) on the main window's content area by centredOn, placing
// the window's own content area there; without a main window it is centred on the screen.
void placeOnMainWindow(QWidget* window, bool clampToZero);

// A picture of the resources folder by name ("LogoDunmere300", "Velloran.jpg"): the file itself,
// or "<name>.png"; when neither is there, our own drawing of that logo. Loaded once, then kept.
// A null pixmap when the name is unknown and no file has it.
QPixmap resourcePicture(const QString& name);

}  // namespace tools
