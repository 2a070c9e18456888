#include "ui/ShapeWidget.h"

#include <QPainter>
#include <QPen>

namespace app {

ShapeWidget::ShapeWidget(QWidget* parent, int cornerRadius, const QColor& fill)
    : QWidget(parent), radius_(cornerRadius), fill_(fill) {}

void ShapeWidget::setFillColor(const QColor& fill) {
    fill_ = fill;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, radius_ > 0);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill_);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius_ > 0)
        p.drawRoundedRect(r, radius_ / 2.0, radius_ / 2.0);
    else
        p.drawRect(r);
}

}  // namespace app
