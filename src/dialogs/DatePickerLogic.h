#pragma once
// The date picker without widgets: the date value it passes around, the shared state between the
// date field and the calendar window, and the calendar grid's geometry and hit test.
//
// The grid: a canvas of width w has cells of cw = trunc(w * 0.95 / 7) pixels; the header "Ma" ...
// "Zo" (Monday first) stands at baseline 15, the day rows at baselines 35, 55, ... 135; day i of a
// month whose day 1 falls in column iStartDay (Monday 0 ... Sunday 6) is drawn at
// x = c * cw - 20 with c = ((i + iStartDay - 1) mod 7) + 1. A release at (x, y) hits
// column trunc((x + 20) / cw) and row trunc((y + 15) / 20 - 1); row 1 is the first row of days.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dialogs {

// A calendar date (proleptic Gregorian). Always holds a real date when made by the functions here.
struct CalendarDate {
    int year = 1980;
    int month = 1;
    int day = 1;

    // Day of the week: Sunday 1, Monday 2, ... Saturday 7.
    int dayOfWeek() const;
    // "YYYY-MM-DD".
    std::string text() const;
    // The date a text begins with, in the form "YYYY-MM-DD" (a date-time such as
    // "2024-03-05T10:00:00" gives 2024-03-05); nothing when it does not begin with a real date.
    static std::optional<CalendarDate> fromText(std::string_view text);
    static CalendarDate today();
    // Nothing when the day does not exist in that month.
    static std::optional<CalendarDate> make(int year, int month, int day);

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// The years the year pop-up offers.
inline constexpr int kFirstYear = 1980;
inline constexpr int kLastYear = 2100;
// The nearest offered year.
int offeredYear(int year);

// The twelve month names of a language code ("EN", "DE", "FR"; anything else Dutch), January first.
const std::array<const char*, 12>& monthNames(std::string_view language);
// The weekday header in the interface language ("Ma" ... "Zo" in Dutch, "Mo" ... "Su" in English),
// Monday first.
std::array<std::string, 7> weekdayHeader();

// The grid of one month as the paint works it out.
struct MonthGrid {
    CalendarDate first;  // day 1 of the month shown
    int startDay = 0;    // column of day 1: Monday 0 ... Sunday 6
    int days = 31;       // days of the month
};
MonthGrid monthGrid(int year, int month);

int cellWidth(int canvasWidth);
// Left x and baseline of day i (1-based) in the grid.
struct GridPoint {
    int x = 0;
    int baseline = 0;
};
GridPoint dayPosition(const MonthGrid& grid, int day, int cw);
// Number of day rows the month fills.
int rowsUsed(const MonthGrid& grid);
// The day a release at (x, y) in canvas coordinates chooses, or 0 when it chooses nothing.
int dayAt(const MonthGrid& grid, double x, double y, int cw);

}  // namespace dialogs

// The shared state between the date field and the calendar window (main thread only).
namespace DatePickerModule {
extern std::int64_t DPiXtop;  // screen x of the calendar's left edge
extern std::int64_t DPiYtop;  // screen y of the calendar's top edge
// In: the date to show; out: the chosen date (unchanged after Escape).
extern std::optional<dialogs::CalendarDate> DPdate;
void resetToInitial();
}  // namespace DatePickerModule
