// The Dutch public-holiday calendar and the counts of transactions on those days.

#include <cstdio>
#include <unordered_map>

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

// The holiday dates of all years are looked up in one pass: the rows booked or valued on any of
// them come back with their sign flags and are counted per date here.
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
        std::vector<std::int64_t> years;
        {
            Statement st = db->prepare(
                "SELECT DISTINCT strftime('%Y', BookgDt) AS Jaar FROM Transactions "
                "WHERE BookgDt GLOB '20[0-3][0-9]-[0-1][0-9]-[0-3][0-9]' AND BookgDt IS NOT NULL ORDER BY Jaar");
            while (st.step()) {
                bool ok = false;
                double y = parseDouble(st.getText(0), &ok);
                if (ok && y >= 1 && y <= 9999 && static_cast<double>(static_cast<std::int64_t>(y)) == y)
                    years.push_back(static_cast<std::int64_t>(y));
            }
        }
        std::vector<Holiday> holidays;
        for (std::int64_t y : years)
            for (Holiday& h : FeestdagenNL(y)) holidays.push_back(std::move(h));
        if (holidays.empty()) return table;

        struct Counts {
            std::int64_t v[6] = {};
        };
        std::unordered_map<std::string, Counts> counts;
        std::vector<std::string> dates;
        for (const Holiday& h : holidays) {
            std::string date = h.date.text();
            if (counts.emplace(date, Counts()).second) dates.push_back(date);
        }
        // At most 40 years of 11 days: well within the limit of bound values of a statement.
        std::string list;
        for (std::size_t i = 0; i < dates.size(); ++i) list += (i ? ",?" : "?") + std::to_string(i + 1);
        Statement st =
            db->prepare("SELECT BookgDt, ValDt, Amount > 0, Amount < 0, Amount <> 0 FROM (SELECT BookgDt, ValDt, " +
                        std::string(kSignedAmount) + " AS Amount FROM Transactions) t WHERE BookgDt IN (" + list +
                        ") OR ValDt IN (" + list + ")");
        for (std::size_t i = 0; i < dates.size(); ++i) st.bind(static_cast<int>(i + 1), dates[i]);
        while (st.step()) {
            for (int half = 0; half < 2; ++half) {
                if (st.columnType(half) != 3) continue;  // only text dates equal a date text
                auto it = counts.find(st.getText(half));
                if (it == counts.end()) continue;
                for (int k = 0; k < 3; ++k)
                    if (st.columnType(2 + k) != 5 && st.getInt64(2 + k) != 0) ++it->second.v[half * 3 + k];
            }
        }
        for (const Holiday& h : holidays) {
            std::string date = h.date.text();
            const Counts& c = counts[date];
            table->appendCell(h.name);
            table->appendCell(date);
            for (std::int64_t v : c.v) table->appendCell(std::to_string(v));
        }
    } catch (const std::exception& e) {
        logFailure("DSfeestdagen", e);
        table->sData.resize(0);
    }
    table->updateRowcount();
    return table;
}

}  // namespace Dunmere
