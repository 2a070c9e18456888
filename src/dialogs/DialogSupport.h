#pragma once
// Small helpers of the parameter dialogs.

#include <QString>

class QWidget;

namespace dialogs {

// Language text n, or the design caption when the language table has none.
QString caption(int n, const char* fallback);

// Centre of the first screen for a window of the given size (fractions cut off).
void centreOnMainScreen(QWidget* window);

}  // namespace dialogs
