#pragma once
// What the result window and the chart window share: their frame (754 x 400 by design, resizable
// from there up) and the bar under the list or chart: the OK button, the save button, the panel
// with the number of rows shown and the explanation panel. The bar keeps its distances to the
// bottom and right edges.

#include <cstdint>

class QDialog;
class QLabel;
class QPushButton;

namespace results {

class RoundPanel;

inline constexpr int kResultWindowWidth = 754;
inline constexpr int kResultWindowHeight = 400;

// Deleted on close, title "Details", minimise, maximise and close boxes, the design size as the
// smallest and first size.
void setupResultWindow(QDialog* window);

// Gives the window the size the user last left such a window at (the settings WDETwidth and
// WDETheight, read by the caller; 0 or less: the size it has) and centres it on the primary
// screen. The size never exceeds the screen's free area (a size kept from a larger screen, or from
// a maximised window, would put the title bar and the buttons out of reach) and never goes below
// the design size; the window stays inside that area. The stored size itself is left as it is.
void placeResultWindow(QDialog* window, std::int64_t storedWidth, std::int64_t storedHeight);

struct BottomBar {
    QPushButton* ok;
    QPushButton* save;
    RoundPanel* shownPanel;
    QLabel* shownCaption;
    QLabel* shownCount;
    RoundPanel* extraPanel;
    QLabel* extra;
};

// Places the bar's controls in a window of `width` x `height` and keeps the labels above their panels.
void layoutBottomBar(const BottomBar& bar, int width, int height);

}  // namespace results
