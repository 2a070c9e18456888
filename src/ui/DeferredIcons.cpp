/*
 * Hands out the two tool bar extension icons as a QIcon around an engine that holds a function
 * instead of pictures; other icons come straight from the base style. Painting the icon, or asking
 * for a pixmap or its sizes, runs the function, which gets the real icon from the base style. The
 * engine keeps that icon for later questions.
 */
#include "ui/DeferredIcons.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <functional>
#include <utility>

namespace ui {

namespace {

// An icon whose pictures are made by `make` at the first question that needs them.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // The copy gets the function, not an icon already made, so it makes its own when first asked.
    QIconEngine* clone() const override { return new DeferredIconEngine(make_); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // Answered without icon(), which would make the picture too early.
    bool isNull() override { return false; }

private:
    QIcon& icon() {
        // A flag of its own, so that a null icon from make_ is not asked for again.
        if (!made_) {
            icon_ = make_();
            made_ = true;
        }
        return icon_;
    }

    std::function<QIcon()> make_;
    QIcon icon_;
    bool made_ = false;
};

class DeferredExtensionIconsStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        // The picture depends on the writing direction only (right to left: mirrored).
        QStyleOption direction;
        if (option) direction.direction = option->direction;
        else if (widget) direction.direction = widget->layoutDirection();
        const QStyle* base = baseStyle();
        // The direction is captured by value: option and widget may be gone when the function
        // runs.
        return QIcon(new DeferredIconEngine([base, which, direction] {
            return base->standardIcon(which, &direction, nullptr);
        }));
    }
};

}  // namespace

QStyle* styleWithDeferredExtensionIcons() { return new DeferredExtensionIconsStyle; }

}  // namespace ui
