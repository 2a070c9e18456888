#include "ui/ElidedLabel.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace ui {

namespace {

// A line never draws more than this many characters of a text's start: a text from the data can be
// megabytes long, and measuring all of it at every paint would hold the window for seconds.
constexpr int kDrawnStart = 4000;

// `text` bounded for drawing: its first characters, "…" and its last `keptEnd`, when it is longer.
QString boundedText(const QString& text, int keptEnd) {
    keptEnd = std::clamp(keptEnd, 0, kDrawnStart);
    if (text.size() <= kDrawnStart + keptEnd + 1) return text;
    int start = kDrawnStart;
    if (text.at(start - 1).isHighSurrogate()) --start;  // a character beyond the first plane stays whole
    int end = keptEnd;
    if (end > 0 && text.at(text.size() - end).isLowSurrogate()) --end;
    return text.left(start) + QStringLiteral("…") + text.right(end);
}

}  // namespace

QString elideKeepingEnd(const QString& whole, const QFontMetrics& metrics, int width, int keptEnd) {
    const QString text = boundedText(whole, keptEnd);
    if (metrics.horizontalAdvance(text) <= width) return text;
    keptEnd = std::clamp(keptEnd, 0, static_cast<int>(text.size()));
    const QString end = text.right(keptEnd);
    const int endWidth = metrics.horizontalAdvance(end);
    const int headRoom = width - endWidth;
    // Where the kept end leaves no room for an ellipsis and a letter, the whole text is shortened.
    if (keptEnd == 0 || headRoom < metrics.horizontalAdvance(QStringLiteral("…")) * 2)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString head = metrics.elidedText(text.left(text.size() - keptEnd), Qt::ElideRight, headRoom);
    return head + end;
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setKeptEnd(int characters) {
    keptEnd_ = std::max(0, characters);
    update();
}

QString ElidedLabel::shownText() const {
    return elideKeepingEnd(text(), fontMetrics(), contentsRect().width(), keptEnd_);
}

QSize ElidedLabel::minimumSizeHint() const {
    // The label may become narrower than its text: it shortens it instead.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::syncToolTip() {
    // The whole text as the tool tip, also when it fits: what the label says stays readable. A text of
    // more characters than a line draws is bounded as the line bounds it.
    const QString tip = boundedText(text(), keptEnd_);
    if (toolTip() != tip) setToolTip(tip);
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip || event->type() == QEvent::Polish) syncToolTip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    syncToolTip();
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

}  // namespace ui
