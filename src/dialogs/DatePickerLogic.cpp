/*
 * Converts dates to and from text and lays a month out as a Monday-first grid that can be drawn
 * and hit-tested. Text is checked for its shape by fromText and then for a real day by make.
 * monthGrid finds where day 1 falls, and dayPosition, rowsUsed and dayAt start from its result.
 * Drawing and hit-testing need the same grid and cell width, or a release picks another day than
 * the one drawn.
 */
#include "dialogs/DatePickerLogic.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/Language.h"

namespace dialogs {
namespace {

bool digits(std::string_view t, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

int number(std::string_view t, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (t[i] - '0');
    return n;
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        case 2: return isLeapYear(year) ? 29 : 28;
        default: return 31;
    }
}

// The month must be 1 to 12; outside that range the conversion to sys_days is unspecified.
int CalendarDate::dayOfWeek() const {
    using namespace std::chrono;
    const weekday wd{sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                              std::chrono::day{static_cast<unsigned>(day)}}};
    return static_cast<int>(wd.c_encoding()) + 1;  // c_encoding: Sunday 0
}

std::string CalendarDate::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::optional<CalendarDate> CalendarDate::make(int y, int m, int d) {
    // The month is tested before daysInMonth, which answers 31 for a month that does not exist.
    // The year limit keeps text() at four year digits.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
    return CalendarDate{y, m, d};
}

std::optional<CalendarDate> CalendarDate::fromText(std::string_view t) {
    // The length test comes first because digits() and the index tests read up to t[9] without a
    // bounds check. Text after the tenth character is ignored.
    if (t.size() < 10 || !digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2))
        return std::nullopt;
    return make(number(t, 0, 4), number(t, 5, 2), number(t, 8, 2));
}

CalendarDate CalendarDate::today() {
    using namespace std::chrono;
    const auto now = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int offeredYear(int year) { return year < kFirstYear ? kFirstYear : year > kLastYear ? kLastYear : year; }

const std::array<const char*, 12>& monthNames(std::string_view language) {
    static const std::array<const char*, 12> nl{"Januari", "Februari", "Maart",     "April",   "Mei",      "Juni",
                                                "Juli",    "Augustus", "September", "Oktober", "November", "December"};
    static const std::array<const char*, 12> en{"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
    static const std::array<const char*, 12> de{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                                "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    static const std::array<const char*, 12> fr{"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                                "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
    if (language == "EN") return en;
    if (language == "DE") return de;
    if (language == "FR") return fr;
    return nl;
}

std::array<std::string, 7> weekdayHeader() {
    std::array<std::string, 7> header;
    for (std::size_t day = 0; day < header.size(); ++day)
        header[day] = tekstRegel(TextId::MoTuWeTh, day, "Ma\nDi\nWo\nDo\nVr\nZa\nZo");
    return header;
}

MonthGrid monthGrid(int year, int month) {
    MonthGrid g;
    g.first = CalendarDate{year, month, 1};
    const int dow = g.first.dayOfWeek();
    // Sunday (1) goes to the last column and the other days shift down by two: 1 March 2024 is a
    // Friday, 6, and gives column 4.
    g.startDay = dow == 1 ? 6 : dow - 2;
    g.days = daysInMonth(year, month);
    return g;
}

int cellWidth(int canvasWidth) { return static_cast<int>(std::trunc(canvasWidth * 0.95 / 7)); }

GridPoint dayPosition(const MonthGrid& grid, int day, int cw) {
    // With startDay 4 and cw 40, day 1 gets column 5, row 0 and the point (180, 35); day 4 wraps
    // to column 1, row 1 and (20, 55).
    const int column = ((day + grid.startDay - 1) % 7) + 1;
    const int row = (day + grid.startDay - 1) / 7;  // 0-based row of days
    return GridPoint{column * cw - 20, 35 + 20 * row};
}

// Adding 6 rounds up: 30 days with startDay 6 give 42 / 7 = 6 rows.
int rowsUsed(const MonthGrid& grid) { return (grid.days + grid.startDay + 6) / 7; }

int dayAt(const MonthGrid& grid, double x, double y, int cw) {
    // A canvas under 8 pixels wide has a cell width of 0, and the division below needs a positive
    // one.
    if (cw <= 0) return 0;
    const int column = static_cast<int>(std::trunc((x + 20) / cw));
    const int row = static_cast<int>(std::trunc((y + 15) / 20 - 1));
    // Column 8 would otherwise count as the next row's Monday.
    if (column <= 0 || column >= 8) return 0;
    // Undoes dayPosition: with startDay 4 and cw 40, (180, 35) gives column 5, row 1 and day 1.
    // The header row and the blank cells before day 1 come out below 1 and answer 0.
    const int day = (row - 1) * 7 + column - grid.startDay;
    return day >= 1 && day <= grid.days ? day : 0;
}

}  // namespace dialogs

namespace DatePickerModule {
std::int64_t DPiXtop = 0;
std::int64_t DPiYtop = 0;
std::optional<dialogs::CalendarDate> DPdate;

void resetToInitial() {
    DPiXtop = 0;
    DPiYtop = 0;
    DPdate.reset();
}
}  // namespace DatePickerModule
