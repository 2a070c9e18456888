// The values as the statement files write them (writers/ExportKernel.h): text made fit for XML and
// the fixed-width formats (escaped, cleaned, cut by characters), account and bank codes, amounts
// with two decimals whatever the locale, and dates.
#include "writers/ExportKernel.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Text.h"
#include "core/TextToolkit.h"
#include "writers/PaymentText.h"

namespace exportkernel {

// ================================================================ text

std::string escapeXMLdata(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            // Line breaks go out as character references because an XML parser turns a literal CR
            // into LF, and in an attribute value turns both into blanks; a reference survives.
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            case '\x1A': break;
            default: out += c;
        }
    }
    return out;
}

// Leaves quotes as they are, so the result fits element content but not an attribute value. The
// input has to be cleaned first, as control characters pass through.
std::string escapeMarkup(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// Takes a code point, not a byte. It refuses 0, which cleanText uses to mark a character to drop.
bool xmlChar(char32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD) return true;
    if (c < 0x20) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

}  // namespace

std::string cleanText(std::string_view s) {
    bool plain = true;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // A text of printable ASCII, tabs and line breaks is returned as it came. 0x7F takes the
        // slow path too, but xmlChar accepts it there, so it is kept.
        if (c >= 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(s);
    // The one UTF-8 repair of the writers, then the characters XML 1.0 does not allow.
    const std::string valid = MakeValidUTF8(s);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        unsigned cp = static_cast<unsigned char>(valid[i]);
        std::size_t len = 1;
        // The length of 1 keeps the loop moving, and code point 0 makes xmlChar drop the byte.
        if (cp >= 0x80 && !texttool::utf8At(valid, i, cp, len)) cp = 0, len = 1;  // never after the repair
        if (xmlChar(cp)) out.append(valid, i, len);
        i += len;
    }
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes and cuts just before character n + 1, so
// no character is split. With n = 1, "é1" (C3 A9 31) stops at the third byte and gives "é". A
// combining accent counts as a character of its own.
std::string cutChars(std::string_view s, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return std::string(s.substr(0, i));
            ++chars;
        }
    }
    return std::string(s);
}

std::string lastChars(std::string_view s, std::size_t n) {
    const std::size_t total = charCount(s);
    if (total <= n) return std::string(s);
    // Cannot wrap, since total > n here. For five characters and n = 2, three are skipped and the
    // copy starts at the fourth. With n = 0 the loop runs out and the empty text below is
    // returned.
    std::size_t skip = total - n;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (skip == 0) return std::string(s.substr(i));
            --skip;
        }
    }
    return {};
}

// The order matters: cleaning first keeps dropped characters from using up the limit, and escaping
// last keeps the cut from splitting an entity. The limit therefore counts characters before
// escaping: "a&b" with 2 gives "a&amp;".
std::string xmlData(std::string_view s, std::size_t maxChars) {
    return escapeXMLdata(cutChars(cleanText(s), maxChars));
}

std::string removeFirst(std::string_view s, std::string_view what) {
    std::string out(s);
    if (what.empty()) return out;
    if (auto p = out.find(what); p != std::string::npos) out.erase(p, what.size());
    return out;
}

// The leading :: selects the global function; without it this one would call itself.
std::string Repeat(std::string_view s, std::int64_t count) { return ::Repeat(s, count); }

std::string sTabs(std::int64_t count) {
    static const std::string tabs(16, '\t');
    if (count <= 0) return {};
    if (count <= 16) return tabs.substr(0, static_cast<std::size_t>(count));
    return ::sTabs(count);
}

// The width covers the digits only and the sign comes on top: -5 with width 2 gives "-05". A
// longer number is not cut.
std::string zeroPad(std::int64_t n, int width) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

// Checks the shape only: two capitals, two digits, then letters of either case or digits, 5 to 34
// characters in all. The check digits are not computed.
bool isIbanForm(std::string_view s) {
    if (s.size() < 5 || s.size() > 34) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        if (i < 2 ? !upper : i < 4 ? !digit : !(upper || lower || digit)) return false;
    }
    return true;
}

// The empty result means "not an IBAN"; the payment writer then puts the account under Othr/Id.
std::string compactIban(std::string_view raw) {
    std::string compact = replaceAll(trim(raw), " ", "");
    return isIbanForm(compact) ? compact : std::string();
}

// Returns the code trimmed and in capitals, or the empty text when its length or a character does
// not fit. Position 7 refuses the digits 0 and 1, position 8 the letter O. The lookup's "ZZZZZZ"
// fails on its length.
std::string validBic(std::string_view raw) {
    const std::string s = toUpperAscii(trim(raw));
    if (s.size() != 8 && s.size() != 11) return {};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        bool ok;
        if (i < 6)
            ok = letter;
        else if (i == 6)
            ok = letter || (c >= '2' && c <= '9');
        else if (i == 7)
            ok = (letter && c != 'O') || digit;
        else
            ok = letter || digit;
        if (!ok) return {};
    }
    return s;
}

// ================================================================ numbers

bool amountFits(double value) { return std::isfinite(value) && std::fabs(value) < 9999999999999.995; }

// Rounds on decimal text, not on the binary value. to_chars without a precision writes the
// shortest decimal that reads back as the same double, so 1.005 becomes "1.005" and then "1.01",
// although the stored value lies slightly below it. to_chars also ignores the locale. Halves round
// away from zero, as the work is done on the absolute value.
std::string formatAmount(double value, bool withSign) {
    if (!std::isfinite(value)) throw FormatFailure(formatProblemText(FormatProblem::NotFinite));
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    const auto dot = text.find('.');
    std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // The third decimal has to be read before the resize below cuts it off; the resize also pads,
    // so "5" becomes "50".
    const bool up = frac.size() > 2 && frac[2] >= '5';
    frac.resize(2, '0');
    std::string digits = whole + frac;
    if (up) {
        // Adds one to the last digit and carries through nines. For 9.995 the digits "999" become
        // "000", i ends at -1, and the 1 put in front gives "1000", written as "10.00".
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            digits.insert(0, 1, '1');
        else
            ++digits[static_cast<std::size_t>(i)];
    }
    std::string out = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    // A value that rounds to nothing gets no minus sign: -0.004 is written as "0.00".
    bool zero = true;
    for (char c : digits)
        if (c != '0') zero = false;
    if (withSign && value < 0 && !zero) out.insert(0, 1, '-');
    return out;
}

// ================================================================ dates

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads "YYYY-MM-DD", alone or followed by "T" or a blank; what comes after that character is not
// looked at. The numbers may be used only when the result is true: an early refusal leaves them
// unset, and a day outside the calendar leaves them filled but invalid.
bool readDate(std::string_view s, int& y, int& m, int& d) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (s[i] < '0' || s[i] > '9') return false;
    if (s.size() > 10 && s[10] != 'T' && s[10] != ' ') return false;
    y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    m = (s[5] - '0') * 10 + (s[6] - '0');
    d = (s[8] - '0') * 10 + (s[9] - '0');
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    return d <= days[m - 1] + ((m == 2 && isLeap(y)) ? 1 : 0);
}

}  // namespace

// Drops a time part: "2024-03-01T10:00" gives "2024-03-01". The payment writer takes an empty
// result to mean that the text holds no date.
std::string leadingDate(std::string_view s) {
    int y, m, d;
    if (!readDate(s, y, m, d)) return {};
    return std::string(s.substr(0, 10));
}

// A text that is no date comes back unchanged; a time part after a valid date is lost.
std::string sMinusOnedayDATA(const std::string& date) {
    int y, m, d;
    if (!readDate(date, y, m, d)) return date;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    // The subtraction goes through a day count, which handles month, year and leap day borders:
    // 2024-03-01 gives 2024-02-29.
    const std::chrono::year_month_day prev{std::chrono::sys_days{ymd} - std::chrono::days{1}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(prev.year()), static_cast<unsigned>(prev.month()),
                  static_cast<unsigned>(prev.day()));
    return buf;
}

// Gives YYMMDD, so "2024-03-01" becomes "240301". Unlike the functions around it, this one returns
// a date with a time part unchanged.
std::string sGetMT940date(const std::string& date) {
    int y, m, d;
    if (date.size() != 10 || !readDate(date, y, m, d)) return date;
    return date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
}

// Gives the date as it reads once only two year digits are kept and 20 is put before them:
// "1998-05-04" becomes "2098-05-04". A time part is cut off.
std::string twoDigitYearReadBack(const std::string& date) {
    int y, m, d;
    if (!readDate(date, y, m, d)) return date;
    return "20" + date.substr(2, 8);
}

}  // namespace exportkernel
