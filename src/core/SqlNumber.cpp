#include "core/SqlNumber.h"

#include <cstdint>

namespace {

bool isSqlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<double> sqlNumberOfText(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isSqlSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t significand = 0;
    std::size_t digits = 0;
    std::size_t decimals = 0;
    // Digits beyond the 15th are only counted (the text is then no such number): a long digit string
    // never makes the significand overflow.
    auto digit = [&](char c) {
        if (digits < 15) significand = significand * 10 + (c - '0');
        ++digits;
    };
    while (i < n && text[i] >= '0' && text[i] <= '9') digit(text[i++]);
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            digit(text[i++]);
            ++decimals;
        }
    }
    while (i < n && isSqlSpace(text[i])) ++i;
    if (i != n || digits == 0 || digits > 15) return std::nullopt;

    // The steps of SQLite's conversion: a zero keeps its sign, trailing zeros of the decimals are
    // dropped, and the significand is divided by the power of ten in extended precision before the
    // result is rounded to a double (which is not always the double nearest to the decimal text).
    if (significand == 0) return negative ? -0.0 : 0.0;
    while (decimals > 0 && significand % 10 == 0) {
        significand /= 10;
        --decimals;
    }
    if (negative) significand = -significand;
    if (decimals == 0) return static_cast<double>(significand);
    long double scale = 1.0;
    for (std::size_t k = 0; k < decimals; ++k) scale *= 10.0;
    const long double result = static_cast<long double>(significand) / scale;
    return static_cast<double>(result);
}

std::optional<double> sqlNumberOfAmount(const texttool::ExactAmount& amount) {
    using Units = texttool::ExactAmount::Units;
    const bool negative = amount.negative();
    const Units magnitude = negative ? -amount.units() : amount.units();
    constexpr std::uint64_t kPerWhole = 1000000000;  // 10^kDecimals
    static_assert(texttool::ExactAmount::kDecimals == 9);
    std::uint64_t whole, fraction;
    if (magnitude <= static_cast<Units>(UINT64_MAX)) {
        const auto units = static_cast<std::uint64_t>(magnitude);
        whole = units / kPerWhole;
        fraction = units % kPerWhole;
    } else {
        const Units wide = magnitude / static_cast<Units>(kPerWhole);
        if (wide > static_cast<Units>(999999999999999)) return std::nullopt;  // more than 15 digits
        whole = static_cast<std::uint64_t>(wide);
        fraction = static_cast<std::uint64_t>(magnitude % static_cast<Units>(kPerWhole));
    }
    // The digits of the text: the whole part (at least "0") and at least two decimals.
    std::size_t digits = 1;
    for (std::uint64_t w = whole; w >= 10; w /= 10) ++digits;
    std::size_t decimals = 9;
    while (decimals > 2 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    if (digits + decimals > 15) return std::nullopt;
    // From here as sqlNumberOfText reads those digits.
    std::uint64_t tens = 1;
    for (std::size_t k = 0; k < decimals; ++k) tens *= 10;
    auto significand = static_cast<std::int64_t>(whole * tens + fraction);
    if (significand == 0) return negative ? -0.0 : 0.0;
    while (decimals > 0 && significand % 10 == 0) {
        significand /= 10;
        --decimals;
    }
    if (negative) significand = -significand;
    if (decimals == 0) return static_cast<double>(significand);
    long double scale = 1.0;
    for (std::size_t k = 0; k < decimals; ++k) scale *= 10.0;
    const long double result = static_cast<long double>(significand) / scale;
    return static_cast<double>(result);
}
