#include "charts/ChartViews.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QComboBox>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QValueAxis>
#include <cmath>

#include "convert/CAMTMT940class.h"
#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Utilities.h"
#include "dialogs/ResultServices.h"
#include "store/Statements.h"
#include "tables/ResultLogic.h"
#include "ui/ElidedLabel.h"
#include "ui/Tekst.h"

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

std::filesystem::path dataDb() { return DECLenFUNCT::fappDATA / "data.sqlite"; }

constexpr int kAnimationMs = 800;

// A number as the interface language writes it (not the system's locale): "2.000" in Dutch.
QString shownNumber(double value, int decimals) { return qs(numbertext::shown(value, decimals)); }

// The month m (0 to 11) on the month chart's axis: its short name in the interface language, or
// its number where the names have no room.
QString monthLabel(int m, bool number) {
    static const char* const kMonths[12] = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                            "jul", "aug", "sep", "okt", "nov", "dec"};
    return number ? QString::number(m + 1) : qtekst(monthText(m), kMonths[m]);
}

// The width one month's label may take on an axis `plotWidth` wide, as the chart draws it: the axis
// gives each of its thirteen marks (twelve months and the end) an equal share, less a padding of
// five pixels on either side; two pixels more keep a label whose width rounds up whole.
double monthLabelRoom(double plotWidth) { return plotWidth / 13 - 2 * 5 - 2; }

// The smallest height in pixels at which a value label can be read; lower, the labels are left out.
constexpr int kReadableLabelPixels = 9;

// A column's value label, in a form that tells small from large however high the other columns
// are: up to 100.000 the amount with two decimals, up to 100 millions whole thousands with the unit
// said ("2.453 k"), above that whole millions ("1.235 mln"), so that 24 upright labels stay short.
// A month without bookings on the column's side gets no label.
QString valueLabelText(double value) {
    enum Unit { Thousands, Millions };
    auto unit = [](Unit u) { return qs(tekstRegel(TextId::KM, u, "k\nmln")); };
    const double size = std::fabs(value);
    if (size == 0) return QString();
    if (size >= 1e8) return shownNumber(value / 1e6, 0) + QChar(0xA0) + unit(Millions);
    if (size >= 1e5) return shownNumber(value / 1e3, 0) + QChar(0xA0) + unit(Thousands);
    return shownNumber(value, 2);
}

// The steps of a value axis that a plot of `height` pixels leaves room for: a label line and as much
// again between two labels, at most five steps (Qt's default), at least one.
int valueSteps(double height, const QFont& font) {
    const double line = QFontMetrics(font).height();
    if (height <= 1) return 5;  // not laid out yet
    return std::clamp(static_cast<int>(height / (2.2 * line)), 1, 5);
}

// Labels a value axis over [low, high] with the nice range and about `steps` steps that Qt chooses,
// written by the text toolkit in the interface language (Qt's own value labels follow a locale, not
// the language): a category axis labelled at every step. Returns the steps it labelled.
int labelValueAxis(QCategoryAxis* axis, double low, double high, int steps) {
    QValueAxis nice;
    nice.setRange(low, high);
    nice.setTickCount(steps + 1);
    nice.applyNiceNumbers();
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    axis->setStartValue(nice.min());
    const int made = std::max(1, nice.tickCount() - 1);
    const double step = (nice.max() - nice.min()) / made;
    for (int i = 0; i <= made; ++i) {
        const double v = i == made ? nice.max() : nice.min() + step * i;
        axis->append(shownNumber(std::fabs(v) < step * 1e-9 ? 0.0 : v, 0), v);
    }
    axis->setRange(nice.min(), nice.max());
    return steps;
}

// A value axis over [low, high], labelled for the plot's present height.
QCategoryAxis* valueAxis(FittedValueAxis& fitted, double low, double high, const QChart* chart) {
    fitted.axis = new QCategoryAxis();
    fitted.axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    fitted.low = low;
    fitted.high = high;
    fitted.steps = labelValueAxis(fitted.axis, low, high, valueSteps(chart->plotArea().height(), fitted.axis->labelsFont()));
    return fitted.axis;
}

// Labels the axis again where the plot's height now asks for other steps.
void fitValueAxis(FittedValueAxis& fitted, const QChart* chart) {
    if (!fitted.axis) return;
    const int steps = valueSteps(chart->plotArea().height(), fitted.axis->labelsFont());
    if (steps != fitted.steps) fitted.steps = labelValueAxis(fitted.axis, fitted.low, fitted.high, steps);
}

void prepareChart(ChartControl* control) {
    control->setRenderHint(QPainter::Antialiasing);
    QChart* chart = control->chart();
    chart->legend()->hide();
    chart->setTitle(QString());
    chart->setMargins(QMargins(20, 20, 20, 20));
    chart->setBackgroundRoundness(0);
    control->setStyleSheet(QStringLiteral("QGraphicsView { border: 1px solid rgb(130,135,144); }"));
}

// Removes every series and axis: a new, empty plot.
void resetChart(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

}  // namespace

// ------------------------------------------------------------------------------------ ChartControl

ChartControl::ChartControl(QWidget* parent) : QChartView(new QChart(), parent) {
    setMouseTracking(true);
    chart()->setAnimationDuration(kAnimationMs);
    chart()->setAnimationEasingCurve(QEasingCurve::OutBounce);
}

QImage ChartControl::ExportAsPicture() {
    QImage picture(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    render(&painter);
    return picture;
}

void ChartControl::setAnimate(bool on) {
    animate_ = on;
    chart()->setAnimationOptions(on ? QChart::SeriesAnimations : QChart::NoAnimation);
}

void ChartControl::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    if (trackedPoints_ <= 0 || chart()->series().isEmpty()) return;
    const QPointF value =
        chart()->mapToValue(chart()->mapFromScene(mapToScene(event->position().toPoint())), chart()->series().first());
    const int index = std::clamp(static_cast<int>(std::lround(value.x())), 0, trackedPoints_ - 1);
    if (index == lastIndex_) return;
    lastIndex_ = index;
    emit closestDataPointChanged(index);
}

// ----------------------------------------------------------------------------- RapportSaldoVerloop

RapportSaldoVerloop::RapportSaldoVerloop(QWidget* parent) : QWidget(parent) {
    resize(1384, 830);
    chart_ = new ChartControl(this);
    chart_->setObjectName(QStringLiteral("ChartView1"));
    lbWaarde_ = new QLabel(this);
    lbWaarde_->setObjectName(QStringLiteral("LBwaarde"));
    lbUitleg_ = new QLabel(QStringLiteral("Verloop saldo over tijd:"), this);
    lbUitleg_->setObjectName(QStringLiteral("LBuitleg"));
    prepareChart(chart_);
    connect(chart_, &ChartControl::closestDataPointChanged, this,
            [this](int index) { ChartView1_ClosestDataPointChanged(index); });
    connect(chart_->chart(), &QChart::plotAreaChanged, this, [this] {
        fitValueAxis(amounts_, chart_->chart());
        placeDateLabels();
    });
}

void RapportSaldoVerloop::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    chart_->setGeometry(0, 47, w, std::max(0, h - 47));
    lbWaarde_->setGeometry(w - (1384 - 864), 15, 368, 20);
    lbUitleg_->setGeometry(20, 15, 202, 20);
}

void RapportSaldoVerloop::Event_Open() {
    lbUitleg_->setText(qtekst(TextId::BalanceOverTime, "Verloop saldo over tijd:"));
}

void RapportSaldoVerloop::ChartView1_Open() {
    QChart* chart = chart_->chart();
    dates_ = nullptr;  // before the axes go: a change of the plot area may relabel meanwhile
    amounts_ = FittedValueAxis{};
    resetChart(chart);
    points_.clear();
    dateLabels_.clear();
    monthStarts_.clear();
    dateStep_ = 0;
    shortYears_ = false;
    line_ = nullptr;
    area_ = nullptr;
    chart_->setTrackedPoints(0);

    std::optional<std::vector<charts::BalancePoint>> points;
    try {
        points =
            charts::runningBalancePoints(dataDb(), charts::currentBalanceQuery(),
                                         [](const std::string& iban, const std::string& nr, const std::string& date) {
                                             return CAMTMT940::dGetSaldo(iban, nr, date, false);
                                         });
    } catch (const std::exception& e) {
        results::services().message(this, tekst(TextId::AnErrorOccurred, "Fout opgetreden."));
        return;
    }
    if (!points) return;  // no data set: an empty chart, no message
    points_ = std::move(*points);

    // The series is indexed by point: a booking day occurs twice (before and after its bookings).
    QList<QPointF> values;
    values.reserve(static_cast<qsizetype>(points_.size()));
    double low = 0, high = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        values.append(QPointF(static_cast<double>(i), points_[i].value));
        low = i == 0 ? points_[i].value : std::min(low, points_[i].value);
        high = i == 0 ? points_[i].value : std::max(high, points_[i].value);
    }
    line_ = new QLineSeries();
    line_->replace(values);
    area_ = new QAreaSeries(line_);
    const QColor colour(0xFF, 0x26, 0x00);
    QColor fill = colour;
    fill.setAlphaF(0.5);
    area_->setBrush(fill);
    area_->setPen(QPen(colour, 3));
    area_->setPointsVisible(false);
    area_->setName(qtekst(TextId::Balance, "Saldo"));
    chart->addSeries(area_);

    // The date axis: the first point of a month at a regular step of months (placeDateLabels), the
    // step chosen again when the plot's width changes.
    monthStarts_ = charts::monthStarts(points_);
    dateStep_ = 0;
    dates_ = new QCategoryAxis();
    dates_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    dates_->setStartValue(0);
    dates_->setRange(0, std::max<double>(1, static_cast<double>(points_.size()) - 1));
    dates_->setGridLineVisible(false);
    chart->addAxis(dates_, Qt::AlignBottom);
    area_->attachAxis(dates_);
    placeDateLabels();

    const double pad = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(high) * 0.05);
    // The margin never carries the axis across zero: balances that stay positive start at zero at
    // the lowest, negative ones end at zero at the highest.
    const double bottom = low >= 0 ? std::max(0.0, low - pad) : low - pad;
    const double top = high <= 0 ? std::min(0.0, high + pad) : high + pad;
    QCategoryAxis* amounts = valueAxis(amounts_, bottom, top, chart);
    amounts->setGridLineVisible(true);
    amounts->setGridLinePen(QPen(Qt::black, 1));
    chart->addAxis(amounts, Qt::AlignLeft);
    area_->attachAxis(amounts);
    chart_->setTrackedPoints(static_cast<int>(points_.size()));
    emit pointsShown(static_cast<int>(points_.size()), static_cast<int>(points_.size()));
}

void RapportSaldoVerloop::placeDateLabels() {
    if (!dates_ || monthStarts_.empty()) return;
    QChart* chart = chart_->chart();
    // The month, and the year under it at the first label and where the year changes. Months are
    // named in the interface language, as the month chart names them (the system's name only when
    // no language texts are loaded), so that a window never mixes two languages.
    const QLocale locale = QLocale::system();
    auto monthName = [&](int month) {
        QString label = qtekst(monthText(month - 1));
        if (label.isEmpty()) label = locale.monthName(month, QLocale::LongFormat).left(3);
        return label;
    };
    const QFontMetrics metrics(dates_->labelsFont());
    int widest = 0;
    for (int m = 1; m <= 12; ++m) widest = std::max(widest, metrics.horizontalAdvance(monthName(m)));
    widest = std::max(widest, metrics.horizontalAdvance(QStringLiteral("0000")));
    // From a step of a year on, a tick is a January and says only its year: 2024, or '24 where that
    // has no room.
    const double fullYear = metrics.horizontalAdvance(QStringLiteral("0000")) + 16.0;
    const double shortYear = metrics.horizontalAdvance(QStringLiteral("\u201900")) + 12.0;
    // Until the chart is shown its plot area is that of a default size: the view's width less the
    // margins stands in for it (the plot area's change when shown chooses again).
    double width = chart->plotArea().width();
    if (!chart_->isVisible() || width <= 1) width = std::max({1, this->width() - 120, window()->width() - 120});
    const int points = static_cast<int>(points_.size());
    const int step = charts::monthTickStep(monthStarts_, points, width,
                                           [&](int s) { return s < 12 ? widest + 16.0 : shortYear; });
    const bool shortYears = step >= 12 && !charts::monthTicksHaveRoom(monthStarts_, points, width, step, fullYear);
    if (step == dateStep_ && shortYears == shortYears_) return;
    dateStep_ = step;
    shortYears_ = shortYears;

    for (const QString& label : dates_->categoriesLabels()) dates_->remove(label);
    dateLabels_.clear();
    std::vector<charts::MonthStart> ticks = charts::monthTicks(monthStarts_, step);
    if (ticks.empty()) ticks.push_back(monthStarts_.front());
    int previousYear = 0;
    for (const charts::MonthStart& tick : ticks) {
        QString label;
        if (step >= 12)
            label = shortYears ? QStringLiteral("\u2019") + QStringLiteral("%1").arg(tick.year % 100, 2, 10, QChar('0'))
                               : QString::number(tick.year);
        else {
            label = monthName(tick.month);
            if (tick.year != previousYear) label += QStringLiteral("<br>") + QString::number(tick.year);
        }
        previousYear = tick.year;
        // Labels of a category axis must differ; an invisible mark keeps a repeated one apart.
        while (dates_->categoriesLabels().contains(label)) label += QChar(0x200B);
        dates_->append(label, static_cast<double>(tick.index));
        dateLabels_.emplace_back(tick.index, label);
    }
    dates_->setRange(0, std::max<double>(1, static_cast<double>(points_.size()) - 1));
}

void RapportSaldoVerloop::ChartView1_ClosestDataPointChanged(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= points_.size()) return;
    const charts::BalancePoint& p = points_[static_cast<std::size_t>(index)];
    lbWaarde_->setText(qtekst(TextId::BalanceOn, "Saldo op") + QStringLiteral(" ") + qs(p.date) +
                       QStringLiteral(" is : ") + shownNumber(p.value, 2));
}

// ------------------------------------------------------------------------------------ RapportBijAF

RapportBijAF::RapportBijAF(QWidget* parent) : QWidget(parent) {
    resize(1120, 576);
    chart_ = new ChartControl(this);
    chart_->setObjectName(QStringLiteral("ChartView1"));
    // The heading gives way to the controls beside it in a narrow window: shortened with "…", the
    // whole text in its tool tip.
    lbOmschr_ = new ui::ElidedLabel(QStringLiteral("Dit rapport toont Af en Bij per maand:"), this);
    lbOmschr_->setObjectName(QStringLiteral("LBomschr"));
    lbWaarde_ = new QLabel(this);
    lbWaarde_->setObjectName(QStringLiteral("LBwaarde"));
    pmJaar_ = new QComboBox(this);
    pmJaar_->setObjectName(QStringLiteral("PMjaar"));
    chkDataLabel_ = new QCheckBox(QStringLiteral("Toon Labels"), this);
    chkDataLabel_->setObjectName(QStringLiteral("Chk_DataLabel"));
    prepareChart(chart_);
    chart_->setAnimate(true);
    connect(pmJaar_, &QComboBox::currentIndexChanged, this, [this] { PMjaar_Change(); });
    connect(chkDataLabel_, &QCheckBox::clicked, this, [this] { Chk_DataLabel_Action(); });
    connect(chart_->chart(), &QChart::plotAreaChanged, this, [this] {
        fitAxes();
        placeValueLabels();
    });
}

void RapportBijAF::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    chart_->setGeometry(8, 66, std::max(0, w - (1120 - 1103)), std::max(0, h - 66));
    lbWaarde_->setGeometry(w - (1120 - 918), 20, 100, 20);
    // The year choice and the label switch keep their places from the left while the view is wide
    // enough; in a narrower one (the chart window opens at 754) they move left so that both stay
    // whole inside it, and the description gives up the room they take.
    constexpr int kRightMargin = 1120 - 1103, kGap = 12;
    const int yearX = std::max(0, std::min(974, w - kRightMargin - 113));
    pmJaar_->setGeometry(yearX, 19, 113, 27);
    const int switchWidth = std::max(192, chkDataLabel_->sizeHint().width());
    const int switchX = std::max(0, std::min(736, yearX - kGap - switchWidth));
    chkDataLabel_->setGeometry(switchX, 20, std::min(switchWidth, std::max(0, yearX - kGap - switchX)), 20);
    lbOmschr_->setGeometry(20, 20, std::max(0, std::min(440, switchX - kGap - 20)), 20);
    placeValueLabels();
}

void RapportBijAF::Event_Open() {
    lbOmschr_->setText(qtekst(TextId::ThisReportShowsDebits, "Dit rapport toont Af en Bij per maand:"));
    chkDataLabel_->setText(qtekst(TextId::ShowLabels, "Toon Labels"));
}

void RapportBijAF::ChartView1_Open() {
    {
        const QSignalBlocker block(pmJaar_);
        pmJaar_->clear();
        for (const std::string& year : charts::chartYears(dataDb(), DECLenFUNCT::sGetFilter(1)))
            pmJaar_->addItem(qs(year));
        pmJaar_->setCurrentIndex(pmJaar_->count() - 1);
    }
    SHOWSbijenadPM();
}

void RapportBijAF::PMjaar_Change() { SHOWSbijenadPM(); }

void RapportBijAF::SHOWSbijenadPM() {
    const std::optional<charts::MonthSums> sums =
        charts::monthlySums(dataDb(), pmJaar_->currentIndex() >= 0 ? pmJaar_->currentText().toStdString() : "");
    if (!sums) return;  // no data set or a failing query: the chart keeps what it shows

    QChart* chart = chart_->chart();
    months_ = nullptr;
    values_ = FittedValueAxis{};
    resetChart(chart);
    for (QGraphicsSimpleTextItem* label : valueLabels_) delete label;
    valueLabels_.clear();
    labelsOn_ = chkDataLabel_->isChecked();  // the labels follow the check box, also for another year

    credit_ = new QBarSet(qtekst(TextId::Credit, "Bij"));
    debit_ = new QBarSet(qtekst(TextId::Debit, "Af"));
    QList<qreal> credits, debits;
    QStringList months;
    for (int m = 0; m < 12; ++m) {
        months << monthLabel(m, monthNumbers_);
        credits << sums->credit[static_cast<std::size_t>(m)];
        debits << sums->debit[static_cast<std::size_t>(m)];
    }
    credit_->append(credits);
    debit_->append(debits);
    int monthsWithBookings = 0;
    for (int m = 0; m < 12; ++m) monthsWithBookings += credits[m] != 0 || debits[m] != 0;
    credit_->setColor(QColor(0x00, 0xFF, 0x00));
    debit_->setColor(QColor(0xFF, 0x00, 0x00));
    credit_->setBorderColor(QColor(0x00, 0xFF, 0x00));
    debit_->setBorderColor(QColor(0xFF, 0x00, 0x00));
    bars_ = new QBarSeries();
    bars_->append(credit_);
    bars_->append(debit_);
    chart->addSeries(bars_);
    connect(bars_, &QBarSeries::hovered, this, [this](bool status, int index, QBarSet* set) {
        if (status && set && index >= 0 && index < set->count()) ChartView1_ClosestDataPointChanged(set->at(index));
    });

    months_ = new QBarCategoryAxis();
    months_->append(months);
    chart->addAxis(months_, Qt::AlignBottom);
    bars_->attachAxis(months_);
    double high = 0;
    for (int m = 0; m < 12; ++m) high = std::max({high, credits[m], debits[m]});
    QCategoryAxis* values = valueAxis(values_, 0, high > 0 ? high * 1.1 : 1, chart);
    values->setGridLineVisible(true);
    values->setGridLinePen(QPen(QColor(0xEA, 0xEA, 0xEA), 1));
    chart->addAxis(values, Qt::AlignLeft);
    bars_->attachAxis(values);

    // The columns grow from the axis in 800 ms; value labels wait until they stand still.
    for (QBarSet* set : {credit_, debit_})
        for (int m = 0; m < 12; ++m) {
            auto* label = new QGraphicsSimpleTextItem(valueLabelText(set->at(m)));
            label->setBrush(Qt::black);
            label->setVisible(false);
            chart->scene()->addItem(label);
            valueLabels_.push_back(label);
        }
    if (chart_->Animate()) {
        animating_ = true;
        QTimer::singleShot(kAnimationMs, this, [this, set = credit_] {
            if (set != credit_) return;  // drawn again meanwhile
            animating_ = false;
            placeValueLabels();
        });
    }
    placeValueLabels();
    emit pointsShown(monthsWithBookings, 12);
}

void RapportBijAF::fitAxes() {
    QChart* chart = chart_->chart();
    fitValueAxis(values_, chart);
    if (!months_) return;
    const double room = monthLabelRoom(chart->plotArea().width());
    if (room <= 1) return;  // not laid out yet
    const QFontMetrics metrics(months_->labelsFont());
    int widest = 0;
    for (int m = 0; m < 12; ++m) widest = std::max(widest, metrics.horizontalAdvance(monthLabel(m, false)));
    const bool numbers = widest > room;
    if (numbers == monthNumbers_) return;
    monthNumbers_ = numbers;
    QStringList months;
    for (int m = 0; m < 12; ++m) months << monthLabel(m, numbers);
    months_->setCategories(months);
}

void RapportBijAF::placeValueLabels() {
    if (!bars_ || valueLabels_.size() != 24) return;
    QChart* chart = chart_->chart();
    const bool show = labelsOn_ && !animating_;
    // Two sets side by side in a group half a category wide: centres a quarter-bar either side. The
    // labels stand upright over their columns, so that 24 of them fit side by side at any width: the
    // text is as high as the distance between two columns allows (at most 12 points).
    const double offsets[2] = {-0.125, 0.125};
    const double spacing = chart->mapToPosition(QPointF(offsets[1], 0), bars_).x() -
                           chart->mapToPosition(QPointF(offsets[0], 0), bars_).x();
    QFont font = valueLabels_.front()->font();
    font.setPointSize(12);
    const int pixels = std::min(QFontMetrics(font).height(), static_cast<int>(spacing) - 2);
    // Where the columns of the shown chart stand too close for a readable label, none is drawn (a
    // chart not shown yet has no size of its own to judge by).
    const bool readable = pixels >= kReadableLabelPixels || !chart_->isVisible();
    font.setPixelSize(std::max(1, pixels));
    const QRectF plot = chart->plotArea();
    for (int s = 0; s < 2; ++s) {
        QBarSet* set = s == 0 ? credit_ : debit_;
        for (int m = 0; m < 12; ++m) {
            QGraphicsSimpleTextItem* label = valueLabels_[static_cast<std::size_t>(s * 12 + m)];
            label->setVisible(show && readable && !label->text().isEmpty());
            if (!label->isVisible()) continue;
            label->setFont(font);
            label->setRotation(-90);
            const QPointF top = chart->mapToPosition(QPointF(m + offsets[s], set->at(m)), bars_);
            const QRectF box = label->boundingRect();  // unrotated: its width is the upright height
            // Above the column; inside it where the space above the plot area would cut it off.
            double bottom = top.y() - 2;
            if (bottom - box.width() < plot.top() - 4) bottom = top.y() + 2 + box.width();
            label->setPos(top.x() - box.height() / 2, bottom);
        }
    }
}

std::vector<QString> RapportBijAF::shownValueLabels() const {
    std::vector<QString> out;
    if (!labelsOn_ || animating_) return out;
    for (QGraphicsSimpleTextItem* label : valueLabels_) out.push_back(label->isVisible() ? label->text() : QString());
    return out;
}

void RapportBijAF::Chk_DataLabel_Action() {
    labelsOn_ = chkDataLabel_->isChecked();
    placeValueLabels();
}

void RapportBijAF::ChartView1_ClosestDataPointChanged(double value) {
    lbWaarde_->setText(shownNumber(value, 0));
}
