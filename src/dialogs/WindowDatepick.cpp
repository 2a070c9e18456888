#include "dialogs/WindowDatepick.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/Globals.h"
#include "ui/Window.h"

namespace {

// The painted grid; it hands painting and releases to the window.
class DateCanvas : public QWidget {
public:
    DateCanvas(WindowDatepick* window) : QWidget(window), window_(window) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        window_->CanvasDate_Paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        window_->CanvasDate_MouseUp(event->position().x(), event->position().y());
    }

private:
    WindowDatepick* window_;
};

QComboBox* popup(QWidget* parent, int left) {
    auto* box = new QComboBox(parent);
    box->setGeometry(left, 16, 118, 24);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

}  // namespace

WindowDatepick* WindowDatepick::instance(QWidget* parent) {
    return ui::singleInstance<WindowDatepick>([parent] { return new WindowDatepick(parent); });
}

WindowDatepick::WindowDatepick(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    // White page with black text, also in the dark appearance.
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    page.setColor(QPalette::WindowText, Qt::black);
    setPalette(page);
    setAutoFillBackground(true);

    pmMaand_ = popup(this, 20);
    for (const char* name : dialogs::monthNames("NL")) pmMaand_->addItem(QString::fromUtf8(name));
    canvas_ = new DateCanvas(this);
    canvas_->setGeometry(20, 52, 258, 142);
    pmJaar_ = popup(this, 160);
    setTabOrder(pmMaand_, pmJaar_);

    connect(pmMaand_, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMmaand_Change);
    connect(pmJaar_, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMjaar_Change);
    Event_Open();
}

void WindowDatepick::Event_Open() {
    using namespace DatePickerModule;
    setGeometry(static_cast<int>(DPiXtop), static_cast<int>(DPiYtop), kWidth, kHeight);

    pmMaand_->clear();
    for (const char* name : dialogs::monthNames(DECLenFUNCT::sTaal)) pmMaand_->addItem(QString::fromUtf8(name));
    // The opener hands a date in; a missing or impossible one shows today. A year the pop-up does not offer
    // opens on the nearest offered year.
    const dialogs::CalendarDate shown = DPdate && dialogs::CalendarDate::make(DPdate->year, DPdate->month, DPdate->day)
                                            ? *DPdate
                                            : dialogs::CalendarDate::today();
    grid_ = dialogs::monthGrid(dialogs::offeredYear(shown.year), shown.month);
    pmMaand_->setCurrentIndex(shown.month - 1);
    pmJaar_->clear();
    for (int year = dialogs::kFirstYear; year <= dialogs::kLastYear; ++year) pmJaar_->addItem(QString::number(year));
    pmJaar_->setCurrentIndex(dialogs::offeredYear(shown.year) - dialogs::kFirstYear);
}

void WindowDatepick::PMmaand_Change() { canvas_->update(); }
void WindowDatepick::PMjaar_Change() { canvas_->update(); }

void WindowDatepick::refreshGrid() {
    const int month = pmMaand_->currentIndex() + 1;
    const int year = dialogs::offeredYear(pmJaar_->currentText().toInt());
    if (month < 1 || month > 12) return;
    grid_ = dialogs::monthGrid(year, month);
}

void WindowDatepick::CanvasDate_Paint(QPainter& painter) {
    const int cw = dialogs::cellWidth(canvas_->width());
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const auto header = dialogs::weekdayHeader();
    for (int k = 1; k <= 7; ++k) painter.drawText(QPointF(k * cw - 20, 15), QString::fromStdString(header[k - 1]));

    refreshGrid();
    font.setBold(false);
    painter.setFont(font);
    for (int day = 1; day <= grid_.days; ++day) {
        const dialogs::GridPoint at = dialogs::dayPosition(grid_, day, cw);
        painter.drawText(QPointF(at.x, at.baseline), QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')));
    }
}

void WindowDatepick::CanvasDate_MouseUp(double x, double y) {
    // The grid follows the pop-ups even when no paint has happened since they changed.
    refreshGrid();
    const int day = dialogs::dayAt(grid_, x, y, dialogs::cellWidth(canvas_->width()));
    if (day == 0) return;
    dialogs::CalendarDate chosen = grid_.first;
    chosen.day = day;
    DatePickerModule::DPdate = chosen;
    done(QDialog::Accepted);
}

void WindowDatepick::keyPressEvent(QKeyEvent* event) {
    // Escape is the one key that acts; no key is taken as handled, and Return presses nothing.
    if (event->key() == Qt::Key_Escape) done(QDialog::Rejected);
    event->ignore();
}

void WindowDatepick::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(0, 0, width() - 1, height() - 1);
}
