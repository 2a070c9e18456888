#pragma once
// A panel with a rounded border (1 pixel, radius 16) and a fill colour.

#include <QColor>
#include <QWidget>

namespace results {

class RoundPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundPanel(QColor fill, QWidget* parent = nullptr) : QWidget(parent), fill_(fill) {}
    void setFill(QColor fill) {
        fill_ = fill;
        update();
    }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

}  // namespace results
