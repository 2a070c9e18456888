#pragma once
// A painted date field: the date as "YYYY-MM-DD" with the calendar picture "date1" at its right
// edge. A click opens the calendar window one pixel below the field; the date chosen there
// becomes the field's date, Escape leaves the field's text as it was.
//
// Containing windows set sTaal (the language code) and sDatum (the date to show, empty for today)
// before the first paint and read sDatum when the user confirms. Setting them repaints nothing.

#include <QImage>
#include <QWidget>
#include <string>

class QPainter;

class DatepickField : public QWidget {
    Q_OBJECT
public:
    explicit DatepickField(QWidget* parent = nullptr);

    // The date shown; empty stands for today: the first paint puts today's date here. The calendar
    // opens on the date the text begins with (date-times give their date), or on today when it
    // does not begin with a date.
    std::string sDatum;
    std::string sTaal = "NL";

    // Handlers, also called by the tests.
    void Event_Paint(QPainter& painter);
    void Event_MouseUp();

    // The calendar picture, loaded on first use and kept (a null picture when it is missing).
    static const QImage& calendarPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
