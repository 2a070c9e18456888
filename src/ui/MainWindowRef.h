#pragma once
// The main window as the windows below it in the layers see it: a plain QWidget that the main window
// registers when it is built (nullptr before that and once it is gone). Lower layers use it to
// centre or parent their windows without including the main window's header.

class QWidget;

namespace ui {

QWidget* mainWindow();
void setMainWindow(QWidget* window);

}  // namespace ui
