#pragma once
// Text operations of the MT940 writer, open to its tests.
#include <string>
#include <string_view>
#include <vector>

namespace mt940text {
// Invalid UTF-8 repaired, control characters as blanks.
std::string flat(std::string_view s);
// Two decimals with a decimal comma, no sign.
std::string commaAmount(double v);
std::string slashToStar(std::string s);
// The text as lines of 65 characters; no line after the first begins with ":" or "-" (nor the
// first when firstIsTag is false).
std::vector<std::string> splitLines(std::string text, bool firstIsTag);
// At most 390 characters: a longer text becomes its first 389 and "/".
std::string limit390(const std::string& s);
}  // namespace mt940text
