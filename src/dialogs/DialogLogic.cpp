#include "dialogs/DialogLogic.h"

#include <cmath>

#include "core/Text.h"
#include "tables/ResultLogic.h"

namespace dialogs {

namespace {

// A whole text that reads as a number: optional sign, digits, optional decimals.
bool isNumber(const std::string& t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    return digits > 0 && i == t.size();
}

}  // namespace

TextId doubleDaysCheck(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty()) return kNoText;
    if (!isNumber(t)) return TextId::EnterANumber;
    const double v = std::trunc(results::leadingNumber(t));
    if (v < 0 || v > 366) return TextId::TheNumberOfDays;
    return kNoText;
}

std::string doubleAnswer(bool cashOut, const std::string& days) {
    return std::string("true|") + (cashOut ? "DBIT" : "CRDT") + "|" + days;
}

std::string topBottomAnswer(TopBottomChoice choice, const std::string& count) {
    const char* flags = choice == TopBottomChoice::Highest ? "1|0" : choice == TopBottomChoice::Lowest ? "0|1" : "1|1";
    return std::string(flags) + "|" + count;
}

std::string stepCount(const std::string& count, int step) {
    auto v = static_cast<long long>(std::trunc(results::leadingNumber(count))) + step;
    if (v < 0) v = 0;
    return std::to_string(v);
}

std::string rangeAnswer(RangeChoice choice, const std::string& value1, const std::string& value2) {
    const char* op = choice == RangeChoice::Greater   ? ">"
                     : choice == RangeChoice::Smaller ? "<"
                     : choice == RangeChoice::Between ? "t"
                                                      : "n";
    // The values as typed (the reader of the answer reads them in the language's form); a "|" would
    // split the answer.
    auto kept = [](std::string v) { return replaceAll(std::move(v), "|", ""); };
    return std::string(op) + "|" + kept(value1) + "|" + kept(value2);
}

bool rangeKeyAllowed(const std::string& text, char32_t key, int selectionStart, const numbertext::Signs& signs) {
    if (key == 8) return true;
    if (key >= U'0' && key <= U'9') return true;
    // The blanks that group digits, in every language.
    if (key == U' ' || key == U'\u00A0' || key == U'\u202F') return true;
    if (key == U'.' || key == U',') {
        // The language's thousands sign ("." in Dutch, "," in English) before the decimal mark, and one
        // decimal mark: neither once the text holds a "." or "," that is not the thousands sign.
        const bool oneByteThousands = signs.thousands.size() == 1;
        for (const char c : text)
            if ((c == '.' || c == ',') && !(oneByteThousands && signs.thousands[0] == c)) return false;
        return true;
    }
    if (key == U'-') return selectionStart == 0 && text.find('-') == std::string::npos;
    return false;
}

}  // namespace dialogs
