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
// The characters of an amount field (":61:" and the balances): digits, the decimal comma and two
// decimals, so at most twelve whole digits.
inline constexpr std::size_t kAmountWidth = 15;
// commaAmount of the magnitude; false when it takes more than kAmountWidth characters.
bool fieldAmount(double v, std::string& out);
std::string slashToStar(std::string s);
// The text as lines of 65 characters; no line after the first begins with ":" or "-" (nor the
// first when firstIsTag is false).
std::vector<std::string> splitLines(std::string text, bool firstIsTag);
// At most 390 characters: a longer text becomes its first 389 and "/".
std::string limit390(const std::string& s);
}  // namespace mt940text
