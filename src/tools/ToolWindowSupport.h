#pragma once
// What the tool windows share: placement on the main window, guarded press handlers and the two
// logo pictures.

#include <QPixmap>
#include <QString>

#include <functional>

class QWidget;

namespace tools {

// Centres `window` (which has its size) on the main window's content area by centredOn, placing
// the window's own content area there; without a main window it is centred on the screen.
void placeOnMainWindow(QWidget* window, bool clampToZero);

// Runs a press handler so that no exception leaves it: a failure is logged ("Onverwachte fout in "
// and the routine) and shown to the user in a message box over `owner`.
void runGuarded(QWidget* owner, const char* routine, const std::function<void()>& handler);

// A picture of the resources folder by name ("LogoDunmere300", "Velloran.jpg"): the file itself,
// or "<name>.png"; when neither is there, our own drawing of that logo. Loaded once, then kept.
// A null pixmap when the name is unknown and no file has it.
QPixmap resourcePicture(const QString& name);

}  // namespace tools
