#pragma once
// Small text helpers shared by every layer. Equality of names, keys, codes and settings tags is
// ASCII case-insensitive everywhere: use textEquals, never a locale-dependent comparison.

#include <string>
#include <string_view>
#include <vector>

bool textEquals(std::string_view a, std::string_view b);
// Ordinary text comparison for sorting: ASCII case-insensitive, then byte order as a tie-break.
bool textLess(std::string_view a, std::string_view b);
int textCompare(std::string_view a, std::string_view b);
// ASCII letters a-z made upper case; every other byte (UTF-8 sequences included) stays as it is,
// as SQLite's UPPER does. The second form writes into out, reusing its memory.
std::string toUpperAscii(std::string_view s);
void toUpperAscii(std::string_view s, std::string& out);
// The same appended to out (s must not lie in out's own bytes).
void appendUpperAscii(std::string_view s, std::string& out);
// The same written to s.size() bytes at `to` (which may be s itself).
void upperAsciiInto(std::string_view s, char* to);
std::string toLowerAscii(std::string_view s);
std::string trim(std::string_view s);
// The same without a copy: the part of s between leading and trailing blanks, tabs and line ends.
std::string_view trimmedView(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
// One CSV record: fields separated by commas (or the separator given); a field in double quotes may
// hold separators and "" for a quote. *complete is set false when a quoted field is not closed on the
// line.
std::vector<std::string> splitCsvRecord(std::string_view line, bool* complete = nullptr, char separator = ',');
// Amounts in stored facts and files: "." as decimal mark whatever the locale, shortest exact form.
std::string formatNumber(double value);
// Fixed number of decimals, "." as decimal mark, no grouping.
std::string formatFixed(double value, int decimals);
// A number as a locale shows it, without the blanks that group its digits: a blank, a no-break
// space (U+00A0), a narrow no-break space (U+202F), a thin space (U+2009), a figure space (U+2007) or
// an apostrophe (' or U+2019) that stands between two digits is taken out ("1 234,56" -> "1234,56").
// Everything else stays as it is; the decimal sign is not touched.
std::string withoutDigitGroupBlanks(std::string_view shown);
// Locale-free parse of a decimal number ("." decimal mark, optional sign, surrounding blanks allowed).
double parseDouble(std::string_view text, bool* ok = nullptr);
// The decimal number a text begins with, whatever the locale: leading blanks, an optional sign,
// digits with "." as decimal mark and an optional exponent. Reading stops at the first character
// that cannot continue the number, so a thousands separator or a decimal comma ends it. A text that
// does not begin with a number, or whose number lies outside the range of a double, gives 0.
double parseLeadingNumber(std::string_view text);
// Standard Base64 (RFC 4648, "+" and "/", "=" padding) of the bytes, without line breaks.
std::string base64Encode(std::string_view bytes);
