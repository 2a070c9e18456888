/*
 * Compares, converts, splits and joins text byte by byte, and turns numbers into text and back,
 * without asking the locale. The functions keep no state between calls. Comparisons fold letters
 * through lowerAscii, while the upper-case forms narrow down to upperAsciiInto, except when the
 * text already lies in the output string. Numbers go through to_chars and from_chars, with checks
 * around them for signs, blanks and values that are not finite.
 */
#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool textEquals(std::string_view a, std::string_view b) {
    // Folding ASCII letters does not change the length, so different sizes settle it at once.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

int textCompare(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed. Folding to lower case puts "_" (0x5F) before the letters.
        unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

bool textLess(std::string_view a, std::string_view b) {
    int c = textCompare(a, b);
    if (c != 0) return c < 0;
    // "Key" and "key" compare as 0 above, and then 'K' (0x4B) comes before 'k' (0x6B). Two
    // different texts thus never count as equivalent, which keeps a sort's result definite.
    return a < b;
}

std::string toUpperAscii(std::string_view s) {
    std::string out;
    toUpperAscii(s, out);
    return out;
}

void toUpperAscii(std::string_view s, std::string& out) {
    // The text may lie in out's own bytes: then it is put in upper case where it lies and moved to
    // the front (appending would overwrite it before it is read).
    const std::less<const char*> before;
    // std::less orders pointers into unrelated memory too, where a plain < gives no dependable
    // answer.
    if (!s.empty() && !before(s.data(), out.data()) && before(s.data(), out.data() + out.size())) {
        const std::size_t at = static_cast<std::size_t>(s.data() - out.data());
        // Going forward works because the write place i is never ahead of the read place at + i.
        // With out "xxabc" and s its last three bytes, at is 2, the bytes become "ABCbc", and the
        // resize leaves "ABC".
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = out[at + i];
            out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        out.resize(s.size());
        return;
    }
    out.clear();
    appendUpperAscii(s, out);
}

void appendUpperAscii(std::string_view s, std::string& out) {
    const std::size_t from = out.size();
    out.resize(from + s.size());
    // The address is taken after the resize, which may move out's memory.
    upperAsciiInto(s, out.data() + from);
}

void upperAsciiInto(std::string_view s, char* to) {
    std::size_t i = 0;
    // Eight bytes at a time: in each byte below 0x80 that is a-z, the bit 0x20 goes off. The sums
    // below never carry from one byte into the next (at most 0x7F + 0x1F).
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + i, 8);
        const std::uint64_t low = w & ~kHigh;
        // For 'a' (0x61), 0x61 + 0x1F = 0x80 sets the high bit here, and 0x61 + 0x05 = 0x66 leaves
        // it clear in pastZ. For '{' (0x7B), 0x7B + 0x05 = 0x80 sets both, so it stays.
        const std::uint64_t fromA = low + kOnes * (0x80 - 'a');      // high bit: the byte is 'a' or above
        const std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);  // high bit: the byte is above 'z'
        // ~w leaves out bytes from 0x80 up, whose low seven bits may look like a letter. The
        // remaining 0x80 moved down by two is 0x20, and 0x61 ^ 0x20 = 0x41, 'A'. Each byte is
        // worked out alone, so the machine's byte order does not matter.
        w ^= (fromA & ~pastZ & ~w & kHigh) >> 2;
        std::memcpy(to + i, &w, 8);
    }
    for (; i < s.size(); ++i) to[i] = upperAscii(s[i]);
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

std::string_view trimmedView(std::string_view s) {
    // For a text of blanks alone b reaches e, and the view is empty. The result points into the
    // caller's text and lasts no longer than it.
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trimmedView(s)); }

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && textEquals(s.substr(0, prefix.size()), prefix);
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    // An empty separator would be found at start each time without moving on, and the loop would
    // not end.
    if (sep.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            break;
        }
        // Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty
        // part. join with the same separator restores the text.
        parts.emplace_back(s.substr(start, pos - start));
        start = pos + sep.size();
    }
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Goes past the inserted text, so replacing "a" by "aa" ends. It is a single pass: "aaa"
        // with "aa" made "a" gives "aa".
        pos += to.size();
    }
    return s;
}

std::string formatNumber(double value) {
    if (!std::isfinite(value)) return "0";
    // Negative zero equals 0 too, so it loses its sign here.
    if (value == 0) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // A result longer than the buffer, possible with very many decimals, gives "0".
    if (res.ec != std::errc()) return "0";
    std::string out(buf, res.ptr);
    // "-0.00" reads as a negative zero in statements; write it without sign.
    bool allZero = true;
    // The check looks at the rounded text, not the value: -0.001 with two decimals is "-0.00" and
    // becomes "0.00", while -0.01 keeps its sign.
    for (char c : out)
        if (c >= '1' && c <= '9') allZero = false;
    if (allZero && !out.empty() && out[0] == '-') out.erase(0, 1);
    return out;
}

std::string withoutDigitGroupBlanks(std::string_view shown) {
    auto isDigitAt = [&shown](std::size_t i) { return i < shown.size() && shown[i] >= '0' && shown[i] <= '9'; };
    // Length of a group blank at position i, 0 when there is none.
    auto blankAt = [&shown](std::size_t i) -> std::size_t {
        const std::string_view rest = shown.substr(i);
        if (rest[0] == ' ' || rest[0] == '\'') return 1;
        if (rest.substr(0, 2) == "\xC2\xA0") return 2;
        for (std::string_view wide : {"\xE2\x80\xAF", "\xE2\x80\x89", "\xE2\x80\x87", "\xE2\x80\x99"})
            if (rest.substr(0, 3) == wide) return 3;
        return 0;
    };
    std::string out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size();) {
        const std::size_t n = blankAt(i);
        // Neighbours are read from shown, not out, so both blanks of "1 234 567" go. Two blanks in
        // a row stay, as neither has a digit on both sides.
        if (n > 0 && i > 0 && isDigitAt(i - 1) && isDigitAt(i + n)) {
            i += n;
            continue;
        }
        out += shown[i++];
    }
    return out;
}

double parseDouble(std::string_view text, bool* ok) {
    std::string t = trim(text);
    std::string_view v = t;
    // from_chars reads a leading "-" but not a "+".
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    double value = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), value);
    // The number must fill the whole text: "12,5" stops at the comma and fails. Failure answers
    // 0.0, so ok is what tells it from a real zero.
    bool good = !v.empty() && res.ec == std::errc() && res.ptr == v.data() + v.size();
    if (ok) *ok = good;
    return good ? value : 0.0;
}

double parseLeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // The sign is taken by hand and put back at the end: "-.5" is read as 0.5 and negated, and
    // "1,5" gives 1.
    const bool minus = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    // from_chars would also take "inf" and "nan": a number starts with a digit or "." and a digit.
    if (!digit(i) && !(i < text.size() && text[i] == '.' && digit(i + 1))) return 0.0;
    double value = 0;
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (res.ec != std::errc()) return 0.0;
    return minus ? -value : value;
}

std::vector<std::string> splitCsvRecord(std::string_view line, bool* complete, char separator) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes is one quote character, and the second is skipped.
                // The record a,"b,""c",d gives the fields a, b,"c and d.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    if (complete) *complete = !quoted;
    // The last field has no separator after it, so it is added here; an empty line gives one empty
    // field.
    fields.push_back(std::move(field));
    return fields;
}

std::string base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Goes through unsigned char, or a byte from 0x80 up could turn negative and spill ones into
    // its neighbours' bits.
    auto byte = [&bytes](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    std::size_t i = 0;
    // Three bytes make four groups of six bits: "Man" is 0x4D616E, which gives 19, 22, 5, 46 and
    // so "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes are left, with zeros for the missing ones: "M" gives "TQ==" and "Ma"
        // gives "TWE=".
        const bool two = i + 1 < bytes.size();
        const unsigned v = (byte(i) << 16) | (two ? byte(i + 1) << 8 : 0u);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}
