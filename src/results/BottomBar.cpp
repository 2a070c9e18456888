#include "results/BottomBar.h"

#include <QLabel>
#include <QPushButton>

#include "results/RoundPanel.h"

namespace results {

namespace {
constexpr int kDesignWidth = 754;
}  // namespace

void layoutBottomBar(const BottomBar& bar, int width, int height) {
    const int w = width, h = height;
    bar.ok->setGeometry(37, h - 63, 164, 32);
    bar.save->setGeometry(w - (kDesignWidth - 546), h - 63, 168, 32);
    bar.shownPanel->setGeometry(231, h - 75, w - (kDesignWidth - 283), 63);
    bar.shownCaption->setGeometry(294, h - 75, w - (kDesignWidth - 152), 20);
    bar.shownCount->setGeometry(251, h - 43, w - (kDesignWidth - 243), 20);
    bar.extraPanel->setGeometry(8, h - 163, w - (kDesignWidth - 739), 76);
    bar.extra->setGeometry(21, h - 156, w - (kDesignWidth - 715), 69);
    bar.shownCaption->raise();
    bar.shownCount->raise();
    bar.extra->raise();
}

}  // namespace results
