#pragma once
// The data behind the two charts, without widgets: the running balance day by day, the years a data
// set holds and the twelve monthly credit and debit sums of one year.
//
// Dates are the leading "YYYY-MM-DD" of their text (payment files store "2024-03-01T10:15:00"), and
// booking days group by it. Values from the data reach SQL bound; the main filter's clauses come
// from DECLenFUNCT::sGetFilter, which builds them from checked parts only.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace charts {

struct BalancePoint {
    std::string date;  // "YYYY-MM-DD"
    double value = 0;
};

// What the running-balance chart reads of the global state: the main filter in its three forms
// and the period.
struct BalanceQuery {
    std::string where;      // sGetFilter(1): " WHERE ..." or empty
    std::string accounts;   // sGetFilter(2): accounts separated by "|", quotes and blanks around them
    std::string andDates;   // sGetFilter(3): " AND (BookgDt BETWEEN ...)" or empty
    std::string startDate;  // sStartDATE
    std::string endDate;    // sEndDATE
};
BalanceQuery currentBalanceQuery();

// Balance of an account at the start of a date, for a statement number (dGetSaldo with all
// statements off).
using OpeningBalance =
    std::function<double(const std::string& iban, const std::string& statementNr, const std::string& date)>;

// The running balance: the opening point (the summed opening balances of the accounts at the start
// date), then for every booking day a point before and a point after its bookings, every calendar
// day between them with the balance carried, and the days up to the end date. No booking day: no
// point at all. Nothing when the data database is missing or cannot be opened. A failing query or a
// date that is not a date throws (the chart shows "Fout opgetreden.").
std::optional<std::vector<BalancePoint>> runningBalancePoints(const std::filesystem::path& dataDb,
                                                              const BalanceQuery& query,
                                                              const OpeningBalance& openingBalance);

// The balance chart's date ticks. Its points stand at equal distances whatever their dates, so a
// tick marks the first point of a month; the months ticked follow one step (every month, every
// second, third, fourth, sixth or twelfth, counted from January, or the Januaries of every second,
// fifth or tenth year), so that no month seems missing.
struct MonthStart {
    int index = 0;  // the month's first point
    int year = 0;
    int month = 0;  // 1 to 12
};
// The first point of every month that has points, in the points' order (dates "YYYY-MM-DD"); a
// point dated before a month already started starts none.
std::vector<MonthStart> monthStarts(const std::vector<BalancePoint>& points);
// The months of `starts` whose number, counted from January of the year 0, is a multiple of `step`
// (a step of 24, 60 or 120 months ticks the Januaries of every second, fifth or tenth year).
std::vector<MonthStart> monthTicks(const std::vector<MonthStart>& starts, int step);
// The steps between month ticks, fewest months first.
inline constexpr int kMonthTickSteps[] = {1, 2, 3, 4, 6, 12, 24, 60, 120};
// The smallest step of kMonthTickSteps whose ticks stand at least minPixels(step) apart when
// `pointCount` points fill `width` pixels (a label's room may depend on the step: a year alone is
// narrower than a month); the largest when none does.
int monthTickStep(const std::vector<MonthStart>& starts, int pointCount, double width,
                  const std::function<double(int step)>& minPixels);
// Whether the ticks of `step` stand at least `pixels` apart when `pointCount` points fill `width`.
bool monthTicksHaveRoom(const std::vector<MonthStart>& starts, int pointCount, double width, int step, double pixels);

// The distinct booking years under the main filter (where = sGetFilter(1)), in the database's order;
// a row without a readable booking date gives an empty year. Empty when the database is missing,
// cannot be opened or the query fails.
std::vector<std::string> chartYears(const std::filesystem::path& dataDb, const std::string& where);

// Credit and debit sums of January to December of the year, over the whole data set (the main
// filter does not apply); a detail row counts with its detail amount. Nothing when the database is
// missing, cannot be opened or the query fails.
struct MonthSums {
    std::array<double, 12> credit{};
    std::array<double, 12> debit{};
};
std::optional<MonthSums> monthlySums(const std::filesystem::path& dataDb, const std::string& year);

// Number formats of the chart labels: "#.0" (one decimal, no grouping, no zero before the point:
// 0.5 gives ".5") and "#,00" (whole number, grouped, at least two digits: 5 gives "05").
std::string formatOneDecimal(double value);
std::string formatGroupedWhole(double value, char thousandsSign);

}  // namespace charts
