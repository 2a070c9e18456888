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

std::string probability(double p) {
    if (!std::isfinite(p)) p = 0.0;
    if (p > 0 && p < 0.0001) return "< " + shown(0.0001, 4);
    return shown(p, 4);
}

}  // namespace numbertext
