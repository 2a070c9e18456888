#include "analyses/CountryColumns.h"

#include <system_error>
#include <unordered_map>

#include "analyses/ColumnEnrichment.h"
#include "core/Db.h"
#include "core/Text.h"

namespace enrich {

namespace {

using Dictionary = std::unordered_map<std::string, std::string>;

// The copy of s with one column after column k, filled from the dictionary by each row's country
// cell. Unlike the transaction-field columns, k is taken as it is: outside the columns it matches
// none, so the copy gets no new column and no new cells.
std::shared_ptr<Dataset> widenedByCountry(const Dataset& s, std::int64_t k, std::int64_t countryCol,
                                          const std::string& heading, std::int64_t type, const Dictionary& dict) {
    return widenedCopy(s, k, {{heading, type}}, [&](std::int64_t r, std::string_view* cells) {
        cells[0] = {};
        const std::string code = normalisedCountryCode(s.cellView(r, countryCol));
        if (code.empty()) return;
        auto it = dict.find(code);
        if (it != dict.end()) cells[0] = it->second;
    });
}

bool fourDigits(const std::string& year) {
    if (year.size() != 4) return false;
    for (char c : year)
        if (c < '0' || c > '9') return false;
    return true;
}

// Opens the reference database read-only (never creating it) and fills the dictionary from one
// query; `bind` binds the query's values. Fills result.failure when that is not possible.
template <typename Bind>
bool readDictionary(const std::filesystem::path& file, const std::string& sql, bool integerValue, Bind&& bind,
                    Dictionary& dict, CountryColumnResult& result) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.failure = CountryFailure::MissingFile;
        return false;
    }
    try {
        Db db(file.string(), std::string(), OpenMode::ReadOnly);
        Statement st = db.prepare(sql);
        bind(st);
        while (st.step()) {
            if (st.isNull(0) || st.isNull(1)) continue;
            const std::string code = normalisedCountryCode(st.textView(0));
            if (code.empty()) continue;
            // A code that occurs twice keeps the value of the row read last.
            dict[code] = integerValue ? std::to_string(st.getInt64(1)) : st.getText(1);
        }
    } catch (const std::exception& e) {
        dict.clear();
        result.failure = CountryFailure::QueryFailed;
        result.detail = e.what();
        return false;
    }
    return true;
}

}  // namespace

std::string normalisedCountryCode(std::string_view text) { return trim(toUpperAscii(text)); }

std::int64_t countryColumn(const Dataset& s) {
    for (std::int64_t c = 1; c <= s.colcount; ++c)
        if (textEquals(s.GetHead(c), "Country")) return c;
    return 0;
}

CountryColumnResult addCountryName(const Dataset& s, const std::filesystem::path& countryIsoDb, std::int64_t column) {
    CountryColumnResult result;
    const std::int64_t countryCol = countryColumn(s);
    if (!countryCol) {
        result.failure = CountryFailure::NoCountryColumn;
        return result;
    }
    Dictionary dict;
    if (!readDictionary(
            countryIsoDb, "SELECT ISO, countryname FROM \"ISO landen\"", false, [](Statement&) {}, dict, result))
        return result;
    result.table = widenedByCountry(s, column, countryCol, "countryname", kTypeCode, dict);
    return result;
}

CountryColumnResult addCpiScore(const Dataset& s, const std::filesystem::path& cpiIndexDb, const std::string& year,
                                std::int64_t column) {
    CountryColumnResult result;
    if (!fourDigits(year)) {
        result.failure = CountryFailure::BadYear;
        return result;
    }
    const std::int64_t countryCol = countryColumn(s);
    if (!countryCol) {
        result.failure = CountryFailure::NoCountryColumn;
        return result;
    }
    const std::int64_t y = std::stoll(year);
    Dictionary dict;
    if (!readDictionary(
            cpiIndexDb, "SELECT ISO2, CPIscore FROM CPIindex WHERE YEAR = ?", true,
            [y](Statement& st) { st.bind(1, y); }, dict, result))
        return result;
    result.table = widenedByCountry(s, column, countryCol, "CPIscore_" + year, kTypeCount, dict);
    return result;
}

}  // namespace enrich
