#pragma once
// The two chart views of the chart window: the running balance day by day (RapportSaldoVerloop)
// and the monthly credits and debits of one year (RapportBijAF), on Qt Charts. Each computes its
// data itself when it opens (analyses/ChartData.h) and asks its window for nothing.

#include <QChartView>
#include <QImage>
#include <QWidget>
#include <vector>

#include "analyses/ChartData.h"

class QAreaSeries;
class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QCategoryAxis;
class QCheckBox;
class QComboBox;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;

// A chart control: a chart view with the animation switch the window turns off while it takes a
// picture, and the index of the data point nearest the mouse along the first axis.
class ChartControl : public QChartView {
    Q_OBJECT
public:
    explicit ChartControl(QWidget* parent = nullptr);
    // A picture of the control at its current pixel size with the whole chart drawn into it.
    QImage ExportAsPicture();
    bool Animate() const { return animate_; }
    void setAnimate(bool on);
    // Number of points along the first axis that the nearest-point tracking considers (0: none).
    void setTrackedPoints(int count) { trackedPoints_ = count; }

signals:
    void closestDataPointChanged(int index);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool animate_ = false;
    int trackedPoints_ = 0;
    int lastIndex_ = -1;
};

// A value axis and the range it labels: labelled again, with fewer steps, where the plot's height
// leaves too little room between its labels (a label cut to "…" says nothing).
struct FittedValueAxis {
    QCategoryAxis* axis = nullptr;
    double low = 0, high = 0;
    int steps = 0;  // the steps labelled
};

class RapportSaldoVerloop : public QWidget {
    Q_OBJECT
public:
    explicit RapportSaldoVerloop(QWidget* parent = nullptr);
    ChartControl* ChartView1() const { return chart_; }
    QLabel* LBwaarde() const { return lbWaarde_; }
    QLabel* LBuitleg() const { return lbUitleg_; }

    // Builds the chart from the data set and the main filter (once, when the view opens).
    void ChartView1_Open();
    // Shows the date and balance of point index in LBwaarde; a negative index changes nothing.
    void ChartView1_ClosestDataPointChanged(int index);
    void Event_Open();

    const std::vector<charts::BalancePoint>& points() const { return points_; }
    QLineSeries* series() const { return line_; }

signals:
    // After a drawing: the points drawn and the points there are (the same for this chart).
    void pointsShown(int shown, int total);

public:
    // The date-axis labels: point index and text (month, and the year where it changes).
    const std::vector<std::pair<int, QString>>& dateLabels() const { return dateLabels_; }

    // The months between two date labels (1, 2, 3, 4, 6, 12, 24, 60 or 120), by the room the plot has.
    int dateStep() const { return dateStep_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Labels the date axis at the step the plot's width leaves room for; nothing when the step is
    // the one shown.
    void placeDateLabels();

    ChartControl* chart_;
    QLabel* lbWaarde_;
    QLabel* lbUitleg_;
    QLineSeries* line_ = nullptr;
    QAreaSeries* area_ = nullptr;
    QCategoryAxis* dates_ = nullptr;
    std::vector<charts::BalancePoint> points_;
    std::vector<charts::MonthStart> monthStarts_;
    std::vector<std::pair<int, QString>> dateLabels_;
    int dateStep_ = 0;
    bool shortYears_ = false;  // years written '24 (where 2024 has no room)
    FittedValueAxis amounts_;
};

class RapportBijAF : public QWidget {
    Q_OBJECT
public:
    explicit RapportBijAF(QWidget* parent = nullptr);
    ChartControl* ChartView1() const { return chart_; }
    QLabel* LBomschr() const { return lbOmschr_; }
    QLabel* LBwaarde() const { return lbWaarde_; }
    QComboBox* PMjaar() const { return pmJaar_; }
    QCheckBox* Chk_DataLabel() const { return chkDataLabel_; }

    void ChartView1_Open();
    void ChartView1_ClosestDataPointChanged(double value);
    void PMjaar_Change();
    void Chk_DataLabel_Action();
    void Event_Open();
    // Draws the chart for the year selected in PMjaar.
    void SHOWSbijenadPM();

    QBarSet* creditSet() const { return credit_; }
    QBarSet* debitSet() const { return debit_; }
    // The value labels of the 24 columns, credits then debits, an empty text for a column without a
    // label (a month without bookings on that side, or columns too close for a readable label); no
    // labels at all while they are hidden.
    std::vector<QString> shownValueLabels() const;
    bool animationRunning() const { return animating_; }

signals:
    // After a drawing: the months of the shown year with bookings, of the twelve.
    void pointsShown(int shown, int total);

public:

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeValueLabels();
    // The value axis's steps and the month names (their numbers where the names have no room) for
    // the plot's present size.
    void fitAxes();
    ChartControl* chart_;
    QLabel* lbOmschr_;
    QLabel* lbWaarde_;
    QComboBox* pmJaar_;
    QCheckBox* chkDataLabel_;
    QBarSeries* bars_ = nullptr;
    QBarSet* credit_ = nullptr;
    QBarSet* debit_ = nullptr;
    QBarCategoryAxis* months_ = nullptr;
    bool monthNumbers_ = false;  // the months named 1 to 12
    FittedValueAxis values_;
    bool labelsOn_ = false;
    bool animating_ = false;
    std::vector<QGraphicsSimpleTextItem*> valueLabels_;
};
