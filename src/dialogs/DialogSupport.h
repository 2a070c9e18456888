#pragma once
// Small helpers of the parameter dialogs.

#include <QString>

class QWidget;

namespace dialogs {

// Centre of the first screen for a window of the given size (fractions cut off).
void centreOnMainScreen(QWidget* window);

}  // namespace dialogs
