#pragma once
// The month calendar of the date picker: a month pop-up, a year pop-up (1980-2100) and a painted
// grid of day numbers. The date field puts the position and the date to show in DatePickerModule
// and shows the window modally; a release on a day number puts that date in
// DatePickerModule::DPdate and closes the window (result Accepted); Escape closes it and leaves
// DPdate alone (result Rejected). It has no frame, so no close box.

#include <QDialog>

#include "dialogs/DatePickerLogic.h"

class QComboBox;
class QPainter;

class WindowDatepick : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 298;
    static constexpr int kHeight = 206;

    static WindowDatepick* instance(QWidget* parent = nullptr);

    QComboBox* PMmaand() const { return pmMaand_; }
    QComboBox* PMjaar() const { return pmJaar_; }
    QWidget* CanvasDate() const { return canvas_; }

    // The month shown and its grid, as the last paint (or release) worked them out.
    const dialogs::CalendarDate& CURdate() const { return grid_.first; }
    int iStartDay() const { return grid_.startDay; }
    int iDagenMaand() const { return grid_.days; }

    // Handlers, also called by the tests.
    void CanvasDate_Paint(QPainter& painter);
    void CanvasDate_MouseUp(double x, double y);
    void PMmaand_Change();
    void PMjaar_Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A thin grey edge, so the frameless page stands out from a white window behind it.
    void paintEvent(QPaintEvent* event) override;

private:
    explicit WindowDatepick(QWidget* parent);
    void Event_Open();
    // Works the grid out from the two pop-ups.
    void refreshGrid();

    QComboBox* pmMaand_;
    QWidget* canvas_;
    QComboBox* pmJaar_;
    dialogs::MonthGrid grid_;
};
