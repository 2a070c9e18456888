#pragma once
// The about window: product name and version in a red band, the product logo and the maker's
// logo, a sentence that opens the maker's web site when clicked, and OK as the only way out (the
// window has no title-bar buttons). Not modal; at most one at a time.

#include <QLabel>
#include <QWidget>

class QPushButton;

namespace app {
class ShapeWidget;
}

namespace tools {

// A canvas that draws one resource picture by logoRect, and nothing else.
class LogoCanvas : public QWidget {
    Q_OBJECT
public:
    LogoCanvas(QWidget* parent, QString pictureName);
    const QString& pictureName() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString picture_;
};

// The link label: red and half transparent under the mouse, the resting colour otherwise; a press
// anywhere on it opens the maker's home page.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent);
    void setRestingColour(const QColor& colour);
    QColor currentColour() const { return current_; }

    void Label2_MouseMove();
    void Label2_MouseExit();
    // Opens the home page; answers false (the press is not handled).
    bool Label2_MouseDown();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyColour(const QColor& colour);
    QColor resting_;
    QColor current_;
};

}  // namespace tools

class info : public QWidget {
    Q_OBJECT
public:
    // The open about window, or a new one (built and opened).
    static info* instance(QWidget* parent = nullptr);
    static info* existing();

    app::ShapeWidget* Rectangle1() const { return rectangle_; }
    QLabel* LBhead() const { return head_; }
    tools::LogoCanvas* Canvas1() const { return canvas1_; }
    QPushButton* OKknop() const { return ok_; }
    tools::LinkLabel* Label2() const { return label2_; }
    tools::LogoCanvas* Canvas2() const { return canvas2_; }

    void OKknop_Action();

private:
    explicit info(QWidget* parent);
    void Event_Open();

    app::ShapeWidget* rectangle_;
    QLabel* head_;
    tools::LogoCanvas* canvas1_;
    QPushButton* ok_;
    tools::LinkLabel* label2_;
    tools::LogoCanvas* canvas2_;
};
