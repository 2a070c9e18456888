#pragma once
// The country-name and corruption-perception columns of the result window: each reads one read-only
// reference database into a dictionary keyed by country code and adds one column, looked up by the
// row's own "Country" cell, directly after the clicked column.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "store/Dataset.h"

namespace enrich {

// Upper-cased, then stripped of white space before and after: "nl", " NL " and "NL" are one key.
std::string normalisedCountryCode(std::string_view text);

// The 1-based index of the leftmost column headed "Country" (the heading as stored, not trimmed);
// 0 when there is none.
std::int64_t countryColumn(const Dataset& s);

// Why no column was added.
enum class CountryFailure {
    None,
    NoCountryColumn,  // the table has no column headed "Country"
    MissingFile,      // the reference database is not there (it is never created)
    QueryFailed,      // it is no database, or lacks its table or columns
    BadYear,          // the year is not four digits
};

struct CountryColumnResult {
    std::shared_ptr<Dataset> table;  // null unless failure is None
    CountryFailure failure = CountryFailure::None;
    std::string detail;  // the database's own message for QueryFailed
};

// "countryname" (type 4) from table "ISO landen" of countryIsoDb. column outside 1..colcount adds no
// column (the copy keeps the shown columns, cells and tags).
CountryColumnResult addCountryName(const Dataset& s, const std::filesystem::path& countryIsoDb, std::int64_t column);

// "CPIscore_" + year (type 5) from table CPIindex of cpiIndexDb, only the rows of that year; the
// year must be four digits and reaches the query as a bound integer.
CountryColumnResult addCpiScore(const Dataset& s, const std::filesystem::path& cpiIndexDb, const std::string& year,
                                std::int64_t column);

}  // namespace enrich
