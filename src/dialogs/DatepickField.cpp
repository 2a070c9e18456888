/*
 * Paints a date as text beside a calendar picture and lets a click change it through a modal
 * calendar window. sDatum is both the text painted and the starting point for the calendar. A
 * release puts the position and date into DatePickerModule, runs the calendar, and copies DPdate
 * back only when the dialog was accepted.
 */
#include "dialogs/DatepickField.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "dialogs/DatePickerLogic.h"
#include "dialogs/ScalePicture.h"
#include "dialogs/WindowDatepick.h"

// The pictures are compiled into the static dialogs library; registering them must happen at global
// scope.
static void loadDialogPictures() { Q_INIT_RESOURCE(dialogs); }

DatepickField::DatepickField(QWidget* parent) : QWidget(parent) {}

const QImage& DatepickField::calendarPicture() {
    // Built once, on the first call; the resources must be registered before the ":/" path can be
    // read.
    static const QImage picture = [] {
        loadDialogPictures();
        return QImage(QStringLiteral(":/pictures/date1.png"));
    }();
    return picture;
}

void DatepickField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Event_Paint(painter);
}

void DatepickField::Event_Paint(QPainter& painter) {
    const int W = width();
    const int H = height();
    painter.fillRect(0, 0, W, H, Qt::white);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, W - 1, H - 1);  // one pixel inside the field on every side

    const QImage& picture = calendarPicture();
    if (!picture.isNull() && picture.height() > 0) {
        const auto scaledWidth =
            static_cast<std::int64_t>(std::trunc(static_cast<double>(picture.width()) / picture.height() * (H - 2)));
        const QImage scaled = DECLenFUNCT::ScalePicture(picture, scaledWidth, H - 4);
        if (!scaled.isNull()) painter.drawImage(W - scaled.width() - 2, 2, scaled);
    }

    if (sDatum.empty()) sDatum = dialogs::CalendarDate::today().text();
    painter.setPen(Qt::black);
    painter.drawText(QPointF(W * 0.1, H * 0.7), QString::fromStdString(sDatum));
}

// Taking the press makes Qt deliver the release here; an ignored press would go on to the parent.
void DatepickField::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DatepickField::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    Event_MouseUp();
}

void DatepickField::Event_MouseUp() {
    using namespace DatePickerModule;
    QWidget* holder = window();
    const QPoint offset = mapTo(holder, QPoint(0, 0));
    // geometry() leaves out the window frame, so for a top-level window adding the field's offset
    // gives the screen position of the field's corner.
    const QRect content = holder->geometry();
    DPiXtop = content.x() + offset.x();
    DPiYtop = content.y() + offset.y() + height() + 1;
    const auto shown = dialogs::CalendarDate::fromText(sDatum);
    DPdate = shown ? *shown : dialogs::CalendarDate::today();

    WindowDatepick* calendar = WindowDatepick::instance(this);
    const int result = calendar->exec();
    if (result == QDialog::Accepted && DPdate) sDatum = DPdate->text();
    update();
}
