#include "core/SqlNumber.h"

#include <cstdint>
#include <cstring>

namespace {

bool isSqlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The high half of a double: its significand cut to its upper 26 bits.
double upperHalf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0xfffffffffc000000ULL;
    double high;
    std::memcpy(&high, &bits, sizeof high);
    return high;
}

// x (a double-double: x[0] + x[1]) times y + yy, in Dekker's double-double product. Every step is
// rounded to a double on its own (volatile: no wider register, no fused multiply-add), as the
// conversion it mirrors rounds it.
void dekkerScale(volatile double* x, double y, double yy) {
    const double hx = upperHalf(x[0]);
    const double hy = upperHalf(y);
    volatile double tx = x[0] - hx;
    volatile double ty = y - hy;
    volatile double p = hx * hy;
    volatile double q = hx * ty + tx * hy;
    volatile double c = p + q;
    volatile double cc = p - c + q + tx * ty;
    cc = x[0] * yy + x[1] * y + cc;
    x[0] = c + cc;
    x[1] = c - x[0];
    x[1] = x[1] + cc;
}

// The double that SQLite (3.51) makes of the decimal significand * 10^-decimals: a zero keeps its
// sign, trailing zeros of the decimals are dropped, and the significand is scaled down in
// double-double arithmetic (Dekker's product), by 10^-10 and then by 10^-1 steps, before the two
// halves are added and rounded to a double (which is not always the double nearest to the decimal
// text).
double decimalToDouble(std::int64_t significand, std::size_t decimals, bool negative) {
    if (significand == 0) return negative ? -0.0 : 0.0;
    while (decimals > 0 && significand % 10 == 0) {
        significand /= 10;
        --decimals;
    }
    if (decimals == 0) return static_cast<double>(negative ? -significand : significand);
    // One or two decimals (an amount's): the steps below end on the double nearest to the quotient,
    // which one division gives as well. Their double-double result lies within 2^-100 of the value,
    // while such a quotient of a significand below 2^53 is either a double itself or at least 2^-61
    // of the value away from every point halfway between two doubles; so both round alike.
    if (decimals <= 2 && significand < (std::int64_t{1} << 53)) {
        const double quotient = static_cast<double>(significand) / (decimals == 1 ? 10.0 : 100.0);
        return negative ? -quotient : quotient;
    }
    volatile double value[2] = {static_cast<double>(significand), 0.0};
    while (decimals >= 10) {
        decimals -= 10;
        // 10^-10 as a double and what that double lacks of it.
        dekkerScale(value, 1.0e-10, -3.6432197315497741579e-27);
    }
    while (decimals >= 1) {
        decimals -= 1;
        dekkerScale(value, 1.0e-01, -5.5511151231257827021e-18);
    }
    const double result = value[0] + value[1];
    return negative ? -result : result;
}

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

    return decimalToDouble(significand, decimals, negative);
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
    return decimalToDouble(static_cast<std::int64_t>(whole * tens + fraction), decimals, negative);
}

std::optional<double> sqlNumberOfCents(std::uint64_t cents) {
    // The text has the whole part (at least "0") and two decimals: at most 15 digits in all.
    if (cents >= 1000000000000000ULL) return std::nullopt;
    return decimalToDouble(static_cast<std::int64_t>(cents), 2, false);
}
