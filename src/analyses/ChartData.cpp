/*
 * Prepares the figures behind the charts: a day-by-day running balance, the years with bookings,
 * credit and debit per month, and the labels and ticks of the axes. Each reading function opens
 * its own read-only connection and answers nothing, or an empty list, when the file cannot be
 * opened. The points of runningBalancePoints have the form monthStarts reads; monthTickStep then
 * tries tick distances on those starts through monthTicksHaveRoom, which thins them with
 * monthTicks.
 */
#include "analyses/ChartData.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "analyses/AnalysisSupport.h"
#include "core/Db.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "core/Utilities.h"

namespace charts {

namespace {

namespace fs = std::filesystem;

// A missing file gives nothing without a note, while a DbError is noted for the user. Exceptions
// of other types pass through to the caller.
std::optional<Db> open(const fs::path& dataDb) {
    std::error_code ec;
    if (!fs::is_regular_file(dataDb, ec)) return std::nullopt;
    try {
        return Db(dataDb.string(), "", OpenMode::ReadOnly);
    } catch (const DbError& e) {
        Dunmere::support::noteFailure(e);
        return std::nullopt;
    }
}

// The signed amount of a row: detail amount for a detail row, credits positive.
constexpr const char* kSignedAmount =
    "SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt ELSE AmtDtlsAmt * -1 END) "
    "ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE Amt * -1 END) END)";

// Only the first ten characters count, so a time after the date does no harm. Anything that is not
// a day of the calendar, such as 2023-02-30, throws instead of giving a substitute.
std::chrono::sys_days parseDay(const std::string& text) {
    const std::string day = text.substr(0, 10);
    int y = 0;
    unsigned m = 0, d = 0;
    if (day.size() != 10 || day[4] != '-' || day[7] != '-' || std::sscanf(day.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
        throw std::runtime_error("not a date: " + text);
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    if (!ymd.ok()) throw std::runtime_error("not a date: " + text);
    return std::chrono::sys_days(ymd);
}

std::string dayText(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd(day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

// "%" and "_" lose their wildcard meaning in a LIKE pattern with ESCAPE '\'.
std::string likePrefix(const std::string& text) {
    // The backslash is escaped as well, since it would otherwise take away the meaning of the
    // character after it. "A_1" becomes "A\_1%", which matches texts beginning with exactly "A_1".
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

// The accounts of sGetFilter(2): cut at "|", blanks and single quotes trimmed, empty parts skipped.
std::vector<std::string> accountList(const std::string& accounts) {
    std::vector<std::string> out;
    for (const std::string& part : split(accounts, "|")) {
        std::size_t b = part.find_first_not_of(" '");
        // A part of blanks and quotes alone has no first character to keep. "'A1'| |'B2'" gives A1
        // and B2.
        if (b == std::string::npos) continue;
        std::size_t e = part.find_last_not_of(" '");
        out.push_back(part.substr(b, e - b + 1));
    }
    return out;
}

}  // namespace

BalanceQuery currentBalanceQuery() {
    // The values are matched by position, so they must stay in the order in which BalanceQuery
    // takes them.
    return {DECLenFUNCT::sGetFilter(1), DECLenFUNCT::sGetFilter(2), DECLenFUNCT::sGetFilter(3), DECLenFUNCT::sStartDATE,
            DECLenFUNCT::sEndDATE};
}

// Errors while reading, and texts that are not dates, leave this function as exceptions. Without
// bookings the result is an empty list, not nullopt, and openingBalance is not called.
std::optional<std::vector<BalancePoint>> runningBalancePoints(const fs::path& dataDb, const BalanceQuery& query,
                                                              const OpeningBalance& openingBalance) {
    std::optional<Db> db = open(dataDb);
    if (!db) return std::nullopt;

    // One row per booking day, in day order.
    Statement days = db->prepare("SELECT substr(BookgDt, 1, 10) AS Dag, " + std::string(kSignedAmount) +
                                 " AS Saldo FROM Transactions " + query.where + " GROUP BY Dag ORDER BY Dag");
    std::vector<BalancePoint> points;
    double balance = 0;
    std::chrono::sys_days cursor{};
    bool first = true;
    while (days.step()) {
        const std::string day = days.getText(0);
        const double change = days.getDouble(1);
        // The opening balance is worked out at the first booking day, so a selection without rows
        // costs no further queries.
        if (first) {
            first = false;
            // Opening balance: per account, the statement number of its first statement in the period
            // (lowest number, then earliest booking); an account without rows there uses an empty number.
            Statement statement = db->prepare(
                "SELECT StmtElctrncSeqNb FROM Transactions WHERE StmtIBAN LIKE ? ESCAPE '\\' " + query.andDates +
                " ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt ASC LIMIT 1");
            for (const std::string& iban : accountList(query.accounts)) {
                // SQLite refuses new values on a statement that has been stepped and not reset, so
                // the reset comes before the bind.
                statement.reset();
                statement.bind(1, likePrefix(iban));
                const std::string number = statement.step() ? statement.getText(0) : std::string();
                // The balances of the accounts are added together: the chart shows one line for
                // the whole selection.
                balance += openingBalance(iban, number, query.startDate.substr(0, 10));
            }
            cursor = parseDay(query.startDate);
            points.push_back({dayText(cursor), balance});
        }
        const std::chrono::sys_days bookingDay = parseDay(day);
        // Days without bookings repeat the balance, and the booking day itself gets a point before
        // and one after its change. With 100 on 1 March and +50 on 3 March the points are 100,
        // 100, 100 and 150, the last two both on 3 March. For a day before the cursor the loop
        // does not run, and its point carries that earlier date.
        while (cursor < bookingDay) {
            cursor += std::chrono::days(1);
            points.push_back({dayText(cursor), balance});
        }
        balance += change;
        points.push_back({dayText(bookingDay), balance});
    }
    // After the last booking the line runs on level to the end date. An end date at or before the
    // cursor adds nothing.
    if (!first && !query.endDate.empty()) {
        const std::chrono::sys_days end = parseDay(query.endDate);
        while (cursor < end) {
            cursor += std::chrono::days(1);
            points.push_back({dayText(cursor), balance});
        }
    }
    return points;
}

// The filter is pasted straight after the table name, so it must be empty or a complete WHERE
// clause. The query asks for no order, so callers cannot count on one.
std::vector<std::string> chartYears(const fs::path& dataDb, const std::string& where) {
    std::vector<std::string> years;
    std::optional<Db> db = open(dataDb);
    if (!db) return years;
    try {
        Statement st = db->prepare("select distinct strftime('%Y',BookgDt) AS JAAR FROM Transactions " + where);
        while (st.step()) years.push_back(st.getText(0));
    } catch (const DbError& e) {
        Platform::logDatabaseError("chartYears", e.what());
        Dunmere::support::noteFailure(e);
        // Years read before the error are dropped, so that a partial list does not pass for a full
        // one.
        years.clear();
    }
    return years;
}

// Both sums are kept without a sign, so debits come out positive when the stored amounts are; a
// row that is neither CRDT nor DBIT counts in neither. A year without rows gives zeros, a failure
// gives nullopt.
std::optional<MonthSums> monthlySums(const fs::path& dataDb, const std::string& year) {
    std::optional<Db> db = open(dataDb);
    if (!db) return std::nullopt;
    try {
        Statement st = db->prepare(
            "SELECT strftime('%m',BookgDt) AS MAAND, "
            "SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'CRDT' THEN AmtDtlsAmt  ELSE 0 END) "
            "ELSE (CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE 0 END)END) AS Bij, "
            "SUM(CASE WHEN Details = 'true' THEN (CASE WHEN CdtDbtInd = 'DBIT' THEN AmtDtlsAmt ELSE 0 END) "
            "ELSE (CASE WHEN CdtDbtInd = 'DBIT' THEN Amt ELSE 0 END)END) AS Af FROM Transactions "
            "WHERE strftime('%Y', BookgDt) = ? GROUP BY MAAND ORDER BY MAAND");
        // The year is bound as text because strftime answers text.
        st.bind(1, year);
        MonthSums sums;
        // Rows come in month order; a month without a row stays 0 and nothing goes past December.
        int month = 1;
        bool row = st.step();
        while (row && month <= 12) {
            // The row waits until the counter reaches its month. With rows for "03" and "05",
            // months 1, 2 and 4 pass without a read, and the next row is fetched only after a
            // match.
            if (std::atoi(st.getText(0).c_str()) == month) {
                sums.credit[month - 1] = st.getDouble(1);
                sums.debit[month - 1] = st.getDouble(2);
                row = st.step();
            }
            ++month;
        }
        return sums;
    } catch (const DbError& e) {
        Platform::logDatabaseError("monthlySums", e.what());
        Dunmere::support::noteFailure(e);
        return std::nullopt;
    }
}

std::string formatOneDecimal(double value) {
    std::string s = formatFixed(value, 1);
    // The zero before the point is left out: 0.5 gives ".5" and -0.5 gives "-.5". Testing the
    // start of the text leaves "10.5" alone.
    if (startsWith(s, "0."))
        s.erase(0, 1);
    else if (startsWith(s, "-0."))
        s.erase(1, 1);
    return s;
}

std::string formatGroupedWhole(double value, char thousandsSign) {
    // Halves round away from zero. The sign is taken from the rounded value, so -0.4 gives "00"
    // without a minus.
    const double rounded = std::round(value);
    std::string digits = formatFixed(std::fabs(rounded), 0);
    // At least two digits are shown: 5 becomes "05".
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A sign goes where the digits left are a multiple of three: in "1234" before the 2,
        // giving "1.234" with a point. The test on i keeps it from the front of "123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += thousandsSign;
        out += digits[i];
    }
    return rounded < 0 ? "-" + out : out;
}

std::vector<MonthStart> monthStarts(const std::vector<BalancePoint>& points) {
    std::vector<MonthStart> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string& d = points[i].date;
        if (d.size() < 7) continue;
        const int year = std::atoi(d.substr(0, 4).c_str());
        const int month = std::atoi(d.substr(5, 2).c_str());
        if (month < 1 || month > 12) continue;
        // Only a later month starts one: a point of an earlier date among later ones (a booking before
        // the period, drawn where the walk meets it) gets no tick of its own.
        if (!out.empty() && year * 12 + month <= out.back().year * 12 + out.back().month) continue;
        out.push_back({static_cast<int>(i), year, month});
    }
    return out;
}

std::vector<MonthStart> monthTicks(const std::vector<MonthStart>& starts, int step) {
    std::vector<MonthStart> out;
    // A step of zero would make the remainder below a division by zero.
    if (step < 1) step = 1;
    for (const MonthStart& s : starts)
        if ((s.year * 12 + s.month - 1) % step == 0) out.push_back(s);
    return out;
}

bool monthTicksHaveRoom(const std::vector<MonthStart>& starts, int pointCount, double width, int step, double pixels) {
    // Points have one gap fewer than their number, and a single point would divide by zero. With
    // 366 points over 730 pixels each gap is 2, so ticks 31 points apart have 62 pixels. Fewer
    // than two ticks have room by definition.
    const double perPoint = pointCount > 1 ? width / (pointCount - 1) : width;
    const std::vector<MonthStart> ticks = monthTicks(starts, step);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        if ((ticks[i].index - ticks[i - 1].index) * perPoint < pixels) return false;
    return true;
}

int monthTickStep(const std::vector<MonthStart>& starts, int pointCount, double width,
                  const std::function<double(int step)>& minPixels) {
    // The first step that fits wins, so the order of kMonthTickSteps decides the choice. The
    // needed width is asked for again at each step, as it may differ between them.
    for (int step : kMonthTickSteps)
        if (monthTicksHaveRoom(starts, pointCount, width, step, minPixels(step))) return step;
    // When no step fits, the last one is used even though its ticks lack the room asked for.
    return kMonthTickSteps[std::size(kMonthTickSteps) - 1];
}

}  // namespace charts
