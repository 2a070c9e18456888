#pragma once
// The bar under the result window's list and the chart window's chart: the OK button, the save
// button, the panel with the number of rows shown and the explanation panel. Both windows are
// 754 x 400 by design and resizable; the bar keeps its distances to the bottom and right edges.

class QLabel;
class QPushButton;

namespace results {

class RoundPanel;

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
