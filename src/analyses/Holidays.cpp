// The Dutch public-holiday calendar and the counts of transactions on those days.

#include <cstdio>
#include <string_view>
#include <vector>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "core/Text.h"

namespace Dunmere {

using namespace support;

std::string CalendarDate::text() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
    return buf;
}

namespace {

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
}

CalendarDate addDays(CalendarDate date, int days) {
    for (int i = 0; i < days; ++i) {
        if (++date.day > daysInMonth(date.year, date.month)) {
            date.day = 1;
            if (++date.month > 12) {
                date.month = 1;
                ++date.year;
            }
        }
    }
    return date;
}

}  // namespace

CalendarDate BerekenPaaszondag(std::int64_t year) {
    std::int64_t a = year % 19;
    std::int64_t b = year / 100;
    std::int64_t c = year % 100;
    std::int64_t d = b / 4;
    std::int64_t e = b % 4;
    std::int64_t f = (b + 8) / 25;
    std::int64_t g = (b - f + 1) / 3;
    std::int64_t h = (19 * a + b - d - g + 15) % 30;
    std::int64_t i = c / 4;
    std::int64_t k = c % 4;
    std::int64_t l = (32 + 2 * e + 2 * i - h - k) % 7;
    std::int64_t m = (a + 11 * h + 22 * l) / 451;
    std::int64_t n = h + l - 7 * m + 114;
    return CalendarDate{year, static_cast<int>(n / 31), static_cast<int>(n % 31 + 1)};
}

std::vector<std::pair<std::int64_t, CalendarDate>> SuikerfeestDatums() {
    return {
        {2020, {2020, 5, 24}}, {2021, {2021, 5, 13}}, {2022, {2022, 5, 2}},  {2023, {2023, 4, 21}},
        {2024, {2024, 4, 10}}, {2025, {2025, 3, 31}}, {2026, {2026, 3, 20}}, {2027, {2027, 3, 10}},
    };
}

std::vector<Holiday> FeestdagenNL(std::int64_t year) {
    std::vector<Holiday> out;
    out.push_back({{year, 1, 1}, "Nieuwjaarsdag"});
    out.push_back({{year, 4, 27}, "Koningsdag"});
    out.push_back({{year, 5, 5}, "Bevrijdingsdag"});
    out.push_back({{year, 12, 25}, "Eerste Kerstdag"});
    out.push_back({{year, 12, 26}, "Tweede Kerstdag"});
    CalendarDate easter = BerekenPaaszondag(year);
    out.push_back({easter, "Pasen"});
    out.push_back({addDays(easter, 1), "Tweede Paasdag"});
    out.push_back({addDays(easter, 39), "Hemelvaart"});
    out.push_back({addDays(easter, 49), "Pinksteren"});
    out.push_back({addDays(easter, 50), "Tweede Pinksterdag"});
    for (const auto& [y, date] : SuikerfeestDatums())
        if (y == year) out.push_back({date, "Suikerfeest"});
    return out;
}

namespace {

// The years the analysis looks at are those of booking dates shaped "20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]"
// (a GLOB over the whole text) whose strftime('%Y') has a value (month 01-12, day 01-31).
constexpr int kFirstYear = 2000;
constexpr int kYears = 40;

// The year, month and day digits of a "YYYY-MM-DD" text of exactly ten characters; false otherwise.
bool dateDigits(std::string_view d, int& year, int& month, int& day) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9') return false;
    year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
    month = (d[5] - '0') * 10 + (d[6] - '0');
    day = (d[8] - '0') * 10 + (d[9] - '0');
    return true;
}

}  // namespace

// One pass over the booking and value dates: the years met, and per day of the years the analysis
// can look at, the rows booked or valued on it with their sign. Holiday dates are texts
// "YYYY-MM-DD", so a row counts for a holiday exactly when its date text has those digits; a
// holiday of a year that no booking date names is left out at the end, as the year list leaves it out.
std::shared_ptr<Dataset> DSfeestdagen() {
    auto table = std::make_shared<Dataset>();
    table->AddHead("Feestdag", kTypeText);
    table->AddHead("Datum", kTypeText);
    table->AddHead("INBookgDt", kTypeCount);
    table->AddHead("OUTBookDt", kTypeCount);
    table->AddHead("TOTALBookDt", kTypeCount);
    table->AddHead("INValDt", kTypeCount);
    table->AddHead("OUTValDt", kTypeCount);
    table->AddHead("TOTALValDt", kTypeCount);
    auto db = openDataDb();
    if (!db) return table;
    try {
        // The slot of each calendar-shaped day of the years: month 1-12, day 1-31.
        auto slotOf = [](int year, int month, int day) {
            return static_cast<std::size_t>(((year - kFirstYear) * 12 + month - 1) * 31 + day - 1);
        };
        std::vector<bool> holiday(static_cast<std::size_t>(kYears) * 12 * 31, false);
        for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
            for (const Holiday& h : FeestdagenNL(y)) holiday[slotOf(y, h.date.month, h.date.day)] = true;
        struct Counts {
            std::int64_t v[6] = {};
        };
        std::vector<Counts> counts(holiday.size());
        bool yearMet[kYears] = {};

        Statement st = db->prepare("SELECT BookgDt, ValDt, " + std::string(kSignedAmount) + " FROM Transactions");
        while (st.step()) {
            int flags = -1;  // Amount > 0, < 0, <> 0 as bits, worked out when a date needs them
            for (int half = 0; half < 2; ++half) {
                const int type = st.columnType(half);
                if (type != 3 && !(half == 0 && type == 4)) continue;
                int year, month, day;
                if (!dateDigits(st.textView(half), year, month, day)) continue;
                if (year < kFirstYear || year >= kFirstYear + kYears || month < 1 || month > 12 || day < 1 || day > 31)
                    continue;
                // Only booking dates name years (a blob one too: GLOB and strftime read its bytes).
                if (half == 0) yearMet[year - kFirstYear] = true;
                // Only a text equals a holiday's date text.
                const std::size_t slot = slotOf(year, month, day);
                if (type != 3 || !holiday[slot]) continue;
                if (flags < 0) {
                    flags = 0;
                    if (st.columnType(2) != 5) {
                        const double amount = st.getDouble(2);
                        flags = (amount > 0 ? 1 : 0) | (amount < 0 ? 2 : 0) | (amount != 0 ? 4 : 0);
                    }
                }
                for (int k = 0; k < 3; ++k)
                    if (flags & (1 << k)) ++counts[slot].v[half * 3 + k];
            }
        }
        for (int y = 0; y < kYears; ++y) {
            if (!yearMet[y]) continue;
            for (const Holiday& h : FeestdagenNL(kFirstYear + y)) {
                const Counts& c = counts[slotOf(kFirstYear + y, h.date.month, h.date.day)];
                table->appendCell(h.name);
                table->appendCell(h.date.text());
                for (std::int64_t v : c.v) table->appendCell(std::to_string(v));
            }
        }
    } catch (const std::exception& e) {
        logFailure("DSfeestdagen", e);
        table->sData.resize(0);
    }
    table->updateRowcount();
    return table;
}

}  // namespace Dunmere
