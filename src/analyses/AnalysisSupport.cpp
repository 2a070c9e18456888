/*
 * Supplies the analyses with shared SQL text, a read-only connection to the data set, and
 * conversions of numbers, dates and amounts. Failures run through one shared slot: logFailure
 * writes to the log and hands on to noteFailure, which keeps the first failure of the database
 * file until takeDataSetFailure empties the slot. SqlSum::text goes through sqliteRealText, so
 * sums added up in C++ read like those of the database.
 */
#include "analyses/AnalysisSupport.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "core/Utilities.h"

namespace Dunmere::support {

// Both statements below build on this list, so a change of its order or number of columns changes
// what their readers find at each position.
std::string transactionListColumns() {
    return std::string("StmtIBAN, BookgDt, ValDt, ") + kSignedAmount +
           " AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf";
}

std::string transactionListRow() { return "SELECT " + transactionListColumns() + " FROM Transactions WHERE rowid = ?"; }

// BETWEEN includes both ends, and a rowid without a row simply gives none. A reader has to match
// rows by the rowid in column 0, not by counting them; the list's own columns therefore start at 1
// here.
std::string transactionListRange() {
    return "SELECT rowid, " + transactionListColumns() +
           " FROM Transactions WHERE rowid BETWEEN ? AND ? ORDER BY rowid";
}

std::optional<Db> openDataDb() {
    std::filesystem::path path = DECLenFUNCT::fappDATA / "data.sqlite";
    std::error_code ec;
    // The error_code form reports a path that cannot be examined as "not a file" instead of
    // throwing. A missing file leaves no failure noted; only a failed open does.
    if (DECLenFUNCT::fappDATA.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    try {
        return Db(path.string(), std::string(), OpenMode::ReadOnly);
    } catch (const std::exception& e) {
        noteFailure(e);
        return std::nullopt;
    }
}

namespace {
// Guards noted, which noteFailure fills and takeDataSetFailure empties.
std::mutex failureMutex;
std::string noted;  // the first failure of the data set since it was last asked for, in words
}  // namespace

void noteFailure(const std::exception& error) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    // Other exceptions, and database errors that do not concern the file itself, are dropped here.
    if (!db || !db->fileFailed()) return;
    // The words are made before the lock is taken, so the mutex is held only for the test and the
    // move.
    std::string words = failureInWords(error);
    std::lock_guard lock(failureMutex);
    if (noted.empty()) noted = std::move(words);
}

void logFailure(const char* routine, const std::exception& error) {
    if (dynamic_cast<const DbError*>(&error))
        Platform::logDatabaseError(routine, error.what());
    else
        Platform::logUnexpectedError(routine, error.what());
    noteFailure(error);
}

std::string mainFilter() { return DECLenFUNCT::sGetFilter(1); }

std::string exactCellText(const Statement& statement, int column) {
    // Type 2 is SQLite's code for a real; other types keep the database's text.
    std::string text = statement.getText(column);
    if (statement.columnType(column) != 2) return text;
    const double value = statement.getDouble(column);
    bool ok = false;
    // Infinities and NaN keep their text too. A real of 0.1 + 0.2 has the text "0.3", which reads
    // back as another number, so to_chars without a precision writes 0.30000000000000004.
    if (!std::isfinite(value) || (parseDouble(text, &ok) == value && ok)) return text;
    char buffer[kNumberTextSize];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

std::string mainFilterAsAnd() {
    std::string filter = mainFilter();
    // The search is case-sensitive and changes one occurrence: " WHERE a = 1" becomes " AND a =
    // 1". A filter without the word comes back as it was.
    auto pos = filter.find("WHERE");
    if (pos != std::string::npos) filter.replace(pos, 5, "AND");
    return filter;
}

int bindAll(Statement& statement, const std::vector<SqlValue>& values, int first) {
    int index = first;
    for (const SqlValue& value : values) {
        // The visit picks the bind overload for the type the value holds. Three values from index
        // 1 return 4, where a following call can go on.
        std::visit([&](const auto& v) { statement.bind(index, v); }, value);
        ++index;
    }
    return index;
}

std::string SqlSum::text() const {
    char buffer[kNumberTextSize];
    return std::string(text(buffer));
}

std::string_view SqlSum::text(char (&buffer)[kNumberTextSize]) const {
    // No value counted means SQL's SUM would be NULL, hence an empty text rather than "0".
    if (count == 0) return {};
    if (approximate || overflow) return std::string_view(buffer, sqliteRealText(real(), buffer));
    auto end = std::to_chars(buffer, buffer + kNumberTextSize, integerSum).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::string sqliteRealText(double value) {
    char buffer[kNumberTextSize];
    return std::string(buffer, sqliteRealText(value, buffer));
}

// The buffer gets no closing zero, so callers must use the returned length.
std::size_t sqliteRealText(double value, char (&buffer)[kNumberTextSize]) {
    auto put = [&](std::string_view text) {
        text.copy(buffer, text.size());
        return text.size();
    };
    if (std::isnan(value)) return 0;
    if (std::isinf(value)) return put(value > 0 ? "Inf" : "-Inf");
    // Negative zero also compares equal to 0 and so loses its sign.
    if (value == 0) return put("0.0");
    // An amount in cents (the double nearest to a number of at most two decimals and 15 digits, as
    // sums of amounts mostly are) is that number: no other text of 15 digits lies as near. Written
    // here, it saves the general conversion, which costs several times the rest of a sum's work.
    if (std::fabs(value) < 1e13) {
        const double cents = std::nearbyint(value * 100.0);
        // Dividing back proves that two decimals are enough: 0.125 gives 12 cents, and 0.12 is not
        // 0.125, so it takes the general route.
        if (cents / 100.0 == value) {
            auto whole = static_cast<std::uint64_t>(std::fabs(cents));
            const auto decimals = static_cast<unsigned>(whole % 100);
            whole /= 100;
            char digits[24];
            char* end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
            *end++ = '.';
            *end++ = static_cast<char>('0' + decimals / 10);
            // One decimal is written even when it is zero, the second only when it is not: 15000
            // cents give "150.0", 1250 give "12.5" and 1234 give "12.34".
            if (decimals % 10) *end++ = static_cast<char>('0' + decimals % 10);
            std::size_t n = 0;
            // The digits come from the absolute value, so the sign is added here; -0.5 has a whole
            // part of 0 and would otherwise lose it.
            if (value < 0) buffer[n++] = '-';
            const std::size_t size = static_cast<std::size_t>(end - digits);
            std::memcpy(buffer + n, digits, size);
            return n + size;
        }
    }
    // to_chars with a precision writes what printf's "%.15g" writes, without its locale and parsing.
    char digits[kNumberTextSize];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15).ptr;
    const std::string_view out(digits, static_cast<std::size_t>(end - digits));
    const auto e = out.find('e');
    const std::string_view mantissa = out.substr(0, e);
    const std::string_view exponent = e == std::string_view::npos ? std::string_view() : out.substr(e);
    std::size_t n = put(mantissa);
    // The point belongs before the exponent, which is why the two were split: "1e+20" becomes
    // "1.0e+20".
    if (mantissa.find('.') == std::string_view::npos) {
        buffer[n++] = '.';
        buffer[n++] = '0';
    }
    exponent.copy(buffer + n, exponent.size());
    return n + exponent.size();
}

std::optional<IsoDate> isoDate(std::string_view text) {
    // The length test makes the fixed positions below readable. Text after the tenth character is
    // ignored, so a date with a time passes.
    if (text.size() < 10) return std::nullopt;
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!digit(i)) return std::nullopt;
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    auto num = [&](std::size_t from, std::size_t len) {
        std::int64_t v = 0;
        for (std::size_t i = from; i < from + len; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    const IsoDate date{num(0, 4), num(5, 2), num(8, 2)};
    // This range check also keeps the index into kDays valid.
    if (date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
    if (date.day <= 28) return date;  // in every month (the per-row case of the period analyses)
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024-02-29 and 2000-02-29 pass, 1900-02-29 does not.
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    if (date.day > kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0)) return std::nullopt;
    return date;
}

std::optional<std::int64_t> daysFromIsoDate(std::string_view text) {
    const std::optional<IsoDate> date = isoDate(text);
    if (!date) return std::nullopt;
    std::int64_t y = date->year;
    const std::int64_t m = date->month, d = date->day;
    // Days from civil (proleptic Gregorian).
    y -= m <= 2;
    // Years are counted from March, so a leap day falls at the end of its year. For 1970-01-01, y
    // is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string pointDecimal(const std::string& amount) {
    auto comma = amount.rfind(',');
    if (comma == std::string::npos) return amount;
    auto point = amount.rfind('.');
    // With both signs the later one is the decimal sign ("1.234,50" and "1,234.50"); a comma alone
    // is a decimal comma.
    char thousands = point != std::string::npos && point > comma ? ',' : '.';
    std::string out;
    out.reserve(amount.size());
    for (char c : amount) {
        // The grouping sign is dropped before the comma is translated, so in "1,234.50" the comma
        // vanishes instead of becoming a second point.
        if (c == thousands) continue;
        out += c == ',' ? '.' : c;
    }
    return out;
}

}  // namespace Dunmere::support

namespace Dunmere {

std::string takeDataSetFailure() {
    std::lock_guard lock(support::failureMutex);
    // Reading and emptying happen under one lock, so a failure is handed out once.
    return std::exchange(support::noted, std::string());
}

// This takes the failure as well: a later call to either function finds nothing until a new one is
// noted.
std::string takeDataSetFailureText() {
    const std::string why = takeDataSetFailure();
    return why.empty() ? why : tekst(TextId::TheAnalysisCouldNot, "Analyse mislukt: %1", {why});
}

}  // namespace Dunmere
