#pragma once
// A plain drawn shape of the windows (the main window's status panel and bottom band, the about
// window's band).

#include <QColor>
#include <QWidget>

namespace app {

// A filled rectangle or rounded rectangle with a 1-point black border (status panel, bottom band).
class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    ShapeWidget(QWidget* parent, int cornerRadius, const QColor& fill);
    void setFillColor(const QColor& fill);
    QColor fillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
    QColor fill_;
};

}  // namespace app
