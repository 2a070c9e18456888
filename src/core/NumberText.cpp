/*
 * Writes numbers with the thousands and decimal signs of a language and reads typed ones back.
 * Doubles are rounded and then grouped, while exact amounts and counts stay text from start to end
 * and merely gain signs. The short forms fetch the interface language's signs and pass them to the
 * general ones. Typed text is tried in the language's form first and in the stored form second.
 */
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
    // The no-break space is two bytes in UTF-8, which is why the signs are strings and why
    // typedNumber handles this one apart.
    if (textEquals(language, "FR")) return {"\xC2\xA0", ","};
    return {".", ","};  // NL, DE
}

// The language is looked up at each call, so a change of language shows in the next number
// written.
Signs interfaceSigns() {
    DECLenFUNCT::awaitLanguage();
    return signsFor(DECLenFUNCT::sTaal);
}

std::string grouped(double value, int decimals, const Signs& signs) {
    if (!std::isfinite(value)) value = 0.0;
    // Out of range counts are pulled in: -1 becomes 0 and 20 becomes 15.
    decimals = std::max(0, std::min(decimals, 15));
    // Halves away from zero: round the scaled magnitude first, then write it out exactly.
    const double scale = std::pow(10.0, decimals);
    // Formatting alone would turn the tie 2.5 into "2" at 0 decimals; std::round makes it 3 first.
    double magnitude = std::round(std::fabs(value) * scale) / scale;
    // The largest double has 309 whole digits; with the point and 15 decimals that makes 325
    // characters.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
    std::string plain(buf, res.ptr);
    std::string intPart = plain, fracPart;
    if (auto dot = plain.find('.'); dot != std::string::npos) {
        intPart = plain.substr(0, dot);
        fracPart = plain.substr(dot + 1);
    }
    // Tested on the rounded digits, not on value: -0.004 at two decimals is "0.00" and must lose
    // its minus sign.
    const bool zero = intPart.find_first_not_of('0') == std::string::npos &&
                      fracPart.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !zero ? "-" : "";
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        // Counts the digits still to come: "1234567" gets a sign before the 2 (6 left) and before
        // the 5 (3 left).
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
    // digitsOnly accepts an empty text, so the empty parts are tested apart. "", ".5", "5." and
    // "1e5" all go back as they came.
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
    // A negative amount brings its own minus sign; zero takes the "+" branch.
    return amount.negative() ? shownAmount(amount) : shownDecimal("+" + amount.text());
}

std::string shownCount(std::int64_t count) { return shownDecimal(std::to_string(count)); }

std::string shownCountDifference(std::int64_t difference) {
    return shownDecimal((difference < 0 ? "" : "+") + std::to_string(difference));
}

std::string probability(double p) {
    if (!std::isfinite(p)) p = 0.0;
    // Tested before rounding, as 0.00006 would otherwise read as 0.0001. Exactly 0.0001 is written
    // without "<".
    if (p < 0.0001) return "< " + shown(0.0001, 4);
    return shown(p, 4);
}

namespace {

// Whether the thousands signs before the decimal mark of a number text stand every three digits
// ("1.000" and "12 345" do, "1000.00" read with "." as thousands sign does not). A first group that
// begins with a 0 is no group: "0.925" is the stored form of 0.925, never 925.
bool groupedByThree(std::string_view t, char decimal) {
    // Checks the spacing of the groups, not which characters separate them, so the caller must
    // first have the whole text accepted as a number.
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const bool leadingZero = i < t.size() && t[i] == '0';
    int digits = 0;
    bool grouped = false;
    while (i < t.size() && t[i] != decimal) {
        if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
            ++i;
            continue;
        }
        // The first group may have one to three digits, each later one exactly three: "12.34.567"
        // fails at its second separator.
        if (grouped ? digits != 3 : (leadingZero || digits < 1 || digits > 3)) return false;
        grouped = true;
        digits = 0;
        // One separator: a single byte, a no-break blank as UTF-8 or a narrow no-break blank.
        i += t.substr(i, 2) == "\xC2\xA0" ? 2 : t.substr(i, 3) == "\xE2\x80\xAF" ? 3 : 1;
    }
    // The last group has no separator behind it and is checked here. Without groups any number of
    // digits will do, as in "1000,5".
    return !grouped || digits == 3;
}

}  // namespace

std::optional<double> typedNumber(std::string_view text, const Signs& signs) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    // The language's form: its decimal mark, its thousands sign when that is one byte (a blank, the
    // French one, is taken by blankThousands in all its forms).
    texttool::NumberOptions shownForm;
    shownForm.decimal = signs.decimal.size() == 1 ? signs.decimal[0] : ',';
    if (signs.thousands.size() == 1 && signs.thousands[0] != ' ') shownForm.thousands = signs.thousands;
    shownForm.blankThousands = true;
    // The language's form must come first, or Dutch "1.000" would be read as 1. "2000.5" fails
    // here in Dutch, its first group having four digits, and falls through to the stored form.
    if (const texttool::NumberAtStart n = texttool::numberAtStart(t, shownForm);
        n.found && n.length == t.size() && groupedByThree(t, shownForm.decimal))
        return n.value;
    // The length test turns down a number with other text behind it, such as "12abc".
    if (const texttool::NumberAtStart n = texttool::numberAtStart(t); n.found && n.length == t.size()) return n.value;
    return std::nullopt;
}

std::optional<double> typedNumber(std::string_view text) { return typedNumber(text, interfaceSigns()); }

std::string typedAsStored(std::string_view text) {
    const std::optional<double> value = typedNumber(text);
    // Empty means no number, so it stays distinct from a typed zero.
    return value ? formatNumber(*value) : std::string();
}

}  // namespace numbertext
