#include "results/ResultFrame.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "results/RoundPanel.h"

namespace results {

void setupResultWindow(QDialog* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->setWindowTitle(QStringLiteral("Details"));
    window->setMinimumSize(kResultWindowWidth, kResultWindowHeight);
    window->setMaximumSize(32000, 32000);
    window->resize(kResultWindowWidth, kResultWindowHeight);
}

void placeResultWindow(QDialog* window, std::int64_t storedWidth, std::int64_t storedHeight) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (storedWidth > 0 && storedHeight > 0) {
        std::int64_t w = std::min<std::int64_t>(storedWidth, 32000);
        std::int64_t h = std::min<std::int64_t>(storedHeight, 32000);
        if (area.isValid()) {
            w = std::min<std::int64_t>(w, area.width());
            h = std::min<std::int64_t>(h, area.height());
        }
        window->resize(static_cast<int>(std::max<std::int64_t>(w, kResultWindowWidth)),
                       static_cast<int>(std::max<std::int64_t>(h, kResultWindowHeight)));
    }
    if (!area.isValid()) return;
    const int left = area.x() + (area.width() - window->width()) / 2;
    const int top = area.y() + (area.height() - window->height()) / 2;
    window->move(std::max(area.left(), left), std::max(area.top(), top));
}

void layoutBottomBar(const BottomBar& bar, int width, int height) {
    const int w = width, h = height;
    if (w >= kResultWindowWidth) {
        bar.ok->setGeometry(37, h - 63, 164, 32);
        bar.save->setGeometry(w - (kResultWindowWidth - 546), h - 63, 168, 32);
        bar.shownPanel->setGeometry(231, h - 75, w - (kResultWindowWidth - 283), 63);
        // The caption spans its panel (less a margin), so the longer captions of German and French fit.
        bar.shownCaption->setGeometry(241, h - 75, w - (kResultWindowWidth - 263), 20);
        bar.shownCount->setGeometry(251, h - 43, w - (kResultWindowWidth - 243), 20);
    } else {
        // Narrower than its design size (a window manager may make it so): the buttons as wide as
        // their captions, at the edges, and the panel of rows shown takes what lies between them.
        const int okWidth = std::min(164, bar.ok->sizeHint().width());
        const int saveWidth = std::min(168, bar.save->sizeHint().width());
        bar.ok->setGeometry(8, h - 63, okWidth, 32);
        bar.save->setGeometry(w - 8 - saveWidth, h - 63, saveWidth, 32);
        const int left = 16 + okWidth, right = w - 16 - saveWidth;
        bar.shownPanel->setGeometry(left, h - 75, std::max(0, right - left), 63);
        bar.shownCaption->setGeometry(left + 4, h - 75, std::max(0, right - left - 8), 20);
        bar.shownCount->setGeometry(left + 4, h - 43, std::max(0, right - left - 8), 20);
    }
    bar.extraPanel->setGeometry(8, h - 163, w - (kResultWindowWidth - 739), 76);
    bar.extra->setGeometry(21, h - 156, w - (kResultWindowWidth - 715), 69);
    bar.shownCaption->raise();
    bar.shownCount->raise();
    bar.extra->raise();
}

}  // namespace results
