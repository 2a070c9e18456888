#include "ui/MainWindowRef.h"

#include <QPointer>
#include <QWidget>

namespace ui {
namespace {
QPointer<QWidget>& registered() {
    static QPointer<QWidget> window;
    return window;
}
}  // namespace

QWidget* mainWindow() { return registered().data(); }
void setMainWindow(QWidget* window) { registered() = window; }

}  // namespace ui
