#include "core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/Text.h"

namespace numbertext {

Signs signsFor(std::string_view language) {
    if (textEquals(language, "EN")) return {",", "."};
    if (textEquals(language, "FR")) return {"\xC2\xA0", ","};
    return {".", ","};  // NL, DE
}

Signs interfaceSigns() {
    DECLenFUNCT::awaitLanguage();
    return signsFor(DECLenFUNCT::sTaal);
}

std::string grouped(double value, int decimals, const Signs& signs) {
    if (!std::isfinite(value)) value = 0.0;
    decimals = std::max(0, std::min(decimals, 15));
    // Halves away from zero: round the scaled magnitude first, then write it out exactly.
    const double scale = std::pow(10.0, decimals);
    double magnitude = std::round(std::fabs(value) * scale) / scale;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
    std::string plain(buf, res.ptr);
    std::string intPart = plain, fracPart;
    if (auto dot = plain.find('.'); dot != std::string::npos) {
        intPart = plain.substr(0, dot);
        fracPart = plain.substr(dot + 1);
    }
    const bool zero = intPart.find_first_not_of('0') == std::string::npos &&
                      fracPart.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !zero ? "-" : "";
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0) out += signs.thousands;
        out += intPart[i];
    }
    if (decimals > 0) out += signs.decimal + fracPart;
    return out;
}

std::string shown(double value, int decimals) { return grouped(value, decimals, interfaceSigns()); }

std::string groupedDecimal(std::string_view decimal, const Signs& signs) {
    std::size_t i = 0;
    if (!decimal.empty() && (decimal[0] == '-' || decimal[0] == '+')) i = 1;
    const std::size_t dot = decimal.find('.', i);
    const std::string_view whole = decimal.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    const std::string_view decimals = dot == std::string_view::npos ? std::string_view() : decimal.substr(dot + 1);
    const auto digitsOnly = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !digitsOnly(whole) || !digitsOnly(decimals) ||
        (dot != std::string_view::npos && decimals.empty()))
        return std::string(decimal);
    std::string out(decimal.substr(0, i));
    for (std::size_t k = 0; k < whole.size(); ++k) {
        if (k > 0 && (whole.size() - k) % 3 == 0) out += signs.thousands;
        out += whole[k];
    }
    if (!decimals.empty()) out.append(signs.decimal).append(decimals);
    return out;
}

std::string shownDecimal(std::string_view decimal) { return groupedDecimal(decimal, interfaceSigns()); }

std::string shownAmount(const texttool::ExactAmount& amount) { return shownDecimal(amount.text()); }

std::string shownDifference(const texttool::ExactAmount& amount) {
    return amount.negative() ? shownAmount(amount) : shownDecimal("+" + amount.text());
}

std::string shownCount(std::int64_t count) { return shownDecimal(std::to_string(count)); }

std::string shownCountDifference(std::int64_t difference) {
    return shownDecimal((difference < 0 ? "" : "+") + std::to_string(difference));
}

std::string probability(double p) {
    if (!std::isfinite(p)) p = 0.0;
    if (p > 0 && p < 0.0001) return "< " + shown(0.0001, 4);
    return shown(p, 4);
}

}  // namespace numbertext
