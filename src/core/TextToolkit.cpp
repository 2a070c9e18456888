/*
 * Turns text of uncertain format and encoding into numbers, exact amounts, UTF-8 and lines, and
 * writes amounts back as text. Number reading takes two paths: a tolerant one that rewrites the
 * leading part of a text for from_chars, and a strict one that collects digits in integers, so the
 * exact amount comes first and the double is derived from it. The decoders for character
 * references, Windows-1252 and UTF-16 build their output through one UTF-8 writer. Only the UTF-16
 * decoder keeps state between calls: its pieces must come in order, with finish() after the last.
 * Unusable input is answered through the return value or a replacement character.
 */
#include "core/TextToolkit.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace texttool {
namespace {

// Compares the range directly, so neither the locale nor a negative char (a byte from 80 up where
// char is signed) can affect the answer.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes of a thousands separator at i (0: none).
std::size_t separatorAt(std::string_view t, std::size_t i, const NumberOptions& o) {
    if (i >= t.size()) return 0;
    // The listed separators are tested first and apply even when blankThousands is off.
    if (o.thousands.find(t[i]) != std::string_view::npos) return 1;
    if (!o.blankThousands) return 0;
    if (t[i] == ' ' || t[i] == '\xA0') return 1;     // blank, Latin-1 NBSP
    // substr clips at the end of the text, so a sequence cut short compares unequal instead of
    // reading past the end.
    if (t.substr(i, 2) == "\xC2\xA0") return 2;      // NBSP as UTF-8
    if (t.substr(i, 3) == "\xE2\x80\xAF") return 3;  // narrow NBSP
    return 0;
}

}  // namespace

// Copies the accepted characters into a plain form without separators and with "." as the mark,
// while i tracks the bytes used in the original. With decimal ',' and thousands ".", "1.234,56
// EUR" becomes "1234.56" and the length is 8. The separator test runs before the decimal test, so
// a character given as both is taken as a separator between digits: "1.5" would then read as 15.
NumberAtStart numberAtStart(std::string_view t, const NumberOptions& o) {
    std::size_t i = 0;
    auto blank = [&](char c) { return c == ' ' || c == '\t' || (o.skipLineEnds && (c == '\n' || c == '\r')); };
    if (o.skipLeadingBlanks)
        while (i < t.size() && blank(t[i])) ++i;
    std::string plain;  // the number as from_chars reads it
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        // Only the minus is copied, because from_chars accepts no leading "+".
        if (t[i] == '-') plain += '-';
        ++i;
    }
    bool intDigits = false;
    while (i < t.size()) {
        if (isDigit(t[i])) {
            plain += t[i++];
            intDigits = true;
            continue;
        }
        // A separator counts only between digits.
        const std::size_t sep = intDigits ? separatorAt(t, i, o) : 0;
        // Requiring a digit after the separator leaves trailing punctuation outside the number: in
        // "1,234, then" the length is 5. The size of the groups is not checked, so "1,2,3" reads
        // as 123 when "," is a separator.
        if (sep == 0 || i + sep >= t.size() || !isDigit(t[i + sep])) break;
        i += sep;
    }
    bool fracDigits = false;
    if (i < t.size() && t[i] == o.decimal) {
        // Looks ahead with j and moves i only once the mark is accepted, so a lone mark uses no
        // bytes.
        std::size_t j = i + 1;
        std::string frac;
        while (j < t.size() && isDigit(t[j])) frac += t[j++];
        fracDigits = !frac.empty();
        if (fracDigits || intDigits) {
            plain += '.';
            plain += frac;
            i = j;
        }
    }
    NumberAtStart result;
    // The untouched result has length 0, even when blanks or a sign were already passed over.
    if (!intDigits && !fracDigits) return result;
    if (o.exponent && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) exp += t[j++];
        const std::size_t digits = j;
        while (j < t.size() && isDigit(t[j])) exp += t[j++];
        // Without digits the exponent is dropped and i stays before the letter, so "12EUR" gives
        // 12 with length 2.
        if (j > digits) {
            plain += exp;
            i = j;
        }
    }
    double value = 0.0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A number outside the range of double, such as "1e999" with exponents on, counts as not found
    // instead of becoming infinity.
    if (res.ec != std::errc()) return result;
    result.found = true;
    result.value = value;
    result.length = i;
    return result;
}

namespace {
constexpr ExactAmount::Units kUnitsPerWhole = 1000000000;  // 10^kDecimals
// Gives 1 for n of 0 or less. The largest power that fits in Units is 10^38.
ExactAmount::Units tenTo(int n) {
    ExactAmount::Units p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
}  // namespace

// Moves the decimal point to nine places: 1234 with 2 decimals is multiplied by 10^7 to
// 12340000000 units, which is 12.34. With more than nine decimals the division drops the excess
// digits toward zero, so 19 with 10 decimals becomes 1 unit.
ExactAmount ExactAmount::fromScaled(long long value, int decimals) {
    if (decimals >= kDecimals) return fromUnits(static_cast<Units>(value) / tenTo(decimals - kDecimals));
    return fromUnits(static_cast<Units>(value) * tenTo(kDecimals - decimals));
}

namespace {

// The amount's text (as ExactAmount::text words it) into buf, which holds at least 64 characters;
// answers its length. A statement file reads a million amounts: no allocation, and 128-bit
// divisions only for an amount beyond 64 bits.
std::size_t writeAmount(ExactAmount::Units units, char* buf) {
    __extension__ typedef unsigned __int128 Wide;
    // The magnitude is taken in unsigned arithmetic, because the most negative 128-bit value has
    // no positive counterpart in the signed type.
    const Wide u = units < 0 ? Wide(0) - static_cast<Wide>(units) : static_cast<Wide>(units);
    std::uint64_t frac;
    // The digits come out lowest first and are copied in reverse below. A 128-bit amount has at
    // most 30 digits before the mark, so sign, mark and nine decimals also fit in the caller's 64
    // characters.
    char whole[48];
    int n = 0;
    if (u <= Wide(UINT64_MAX)) {
        const auto small = static_cast<std::uint64_t>(u);
        std::uint64_t w = small / static_cast<std::uint64_t>(kUnitsPerWhole);
        frac = small % static_cast<std::uint64_t>(kUnitsPerWhole);
        // do-while, so that a whole part of 0 still writes one digit: "0.50", not ".50".
        do {
            whole[n++] = static_cast<char>('0' + w % 10);
            w /= 10;
        } while (w != 0);
    } else {
        Wide w = u / static_cast<Wide>(kUnitsPerWhole);
        frac = static_cast<std::uint64_t>(u % static_cast<Wide>(kUnitsPerWhole));
        do {
            whole[n++] = static_cast<char>('0' + static_cast<int>(w % 10));
            w /= 10;
        } while (w != 0);
    }
    char* p = buf;
    if (units < 0) *p++ = '-';
    while (n > 0) *p++ = whole[--n];
    *p++ = '.';
    char fraction[ExactAmount::kDecimals];
    // Fills from the right, which keeps the leading zeros: a frac of 1000000 becomes "001000000",
    // and trimming then leaves "001".
    for (int i = ExactAmount::kDecimals - 1; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    int keep = ExactAmount::kDecimals;
    while (keep > 2 && fraction[keep - 1] == '0') --keep;
    for (int i = 0; i < keep; ++i) *p++ = fraction[i];
    return static_cast<std::size_t>(p - buf);
}

}  // namespace

double ExactAmount::toDouble() const {
    // The double nearest to the decimal amount. An amount whose digits (trailing zeros of the
    // decimals dropped) make a whole number below 2^53 is that number divided by a power of ten:
    // both are exact doubles, so the one division rounds to the nearest, as reading the text does.
    const Units magnitude = units_ < 0 ? -units_ : units_;
    if (magnitude <= static_cast<Units>(UINT64_MAX)) {
        auto digits = static_cast<std::uint64_t>(magnitude);
        int decimals = kDecimals;
        // For 12.34 the units 12340000000 shrink to 1234 with 2 decimals left, giving 1234 / 100.
        // Zero also ends here, since the loop stops once decimals reaches 0.
        while (decimals > 0 && digits % 10 == 0) {
            digits /= 10;
            --decimals;
        }
        // A larger whole number might already be rounded by the cast, and the division would then
        // round a second time.
        if (digits < (std::uint64_t(1) << 53)) {
            static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
            const double value = static_cast<double>(digits) / kTens[decimals];
            return units_ < 0 ? -value : value;
        }
    }
    // Otherwise from the decimal text.
    char buf[64];
    const std::size_t n = writeAmount(units_, buf);
    double value = 0.0;
    std::from_chars(buf, buf + n, value);
    return value;
}

std::string ExactAmount::text() const {
    char buf[64];
    return std::string(buf, writeAmount(units_, buf));
}

// Trims both ends, takes one sign, then accepts digits and one mark until the end; any other
// character rejects the whole text, including a blank after the sign ("- 5"). "12.5" gives whole
// 12, frac 5 and decimals 1, so 12 * 10^9 + 5 * 10^8 = 12500000000 units.
std::optional<Amount> readAmount(std::string_view t, const AmountOptions& o) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0, end = t.size();
    while (i < end && blank(t[i])) ++i;
    while (end > i && blank(t[end - 1])) --end;
    bool minus = false;
    if (i < end && (t[i] == '-' || t[i] == '+')) {
        minus = t[i] == '-';
        if (!o.signAllowed || (minus && !o.minusAllowed)) return std::nullopt;
        ++i;
    }
    // The digits in 64 bits (no decimal part has more than nine); a whole part of more than 18
    // digits goes on in 128.
    std::uint64_t whole64 = 0, frac = 0;
    ExactAmount::Units wholeWide = 0;
    int digits = 0, decimals = 0, wholeDigits = 0;
    bool mark = false;
    for (; i < end; ++i) {
        const char c = t[i];
        if (isDigit(c)) {
            // Leading zeros count toward the limit too. A caller raising maxDigits must keep the
            // whole part to 29 digits, so that the product with 10^9 still fits in 128 bits.
            if (++digits > o.maxDigits) return std::nullopt;
            const auto d = static_cast<std::uint64_t>(c - '0');
            if (mark) {
                // The second test holds whatever maxDecimals says: it keeps the index into kTens
                // below from going negative.
                if (++decimals > o.maxDecimals || decimals > ExactAmount::kDecimals) return std::nullopt;
                frac = frac * 10 + d;
            } else if (++wholeDigits <= 18) {
                whole64 = whole64 * 10 + d;
            } else {
                // The 19th digit carries the first 18 over into the wide number once; from then on
                // whole64 is no longer used.
                if (wholeDigits == 19) wholeWide = whole64;
                wholeWide = wholeWide * 10 + static_cast<ExactAmount::Units>(d);
            }
        } else if (!mark && ((c == '.' && o.point) || (c == ',' && o.comma))) {
            mark = true;
        } else {
            return std::nullopt;
        }
    }
    // Rejects an empty text, a lone sign and a lone mark, none of which the loop refuses by
    // itself.
    if (digits == 0) return std::nullopt;
    static constexpr std::uint64_t kTens[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
    const ExactAmount::Units whole = wholeDigits > 18 ? wholeWide : static_cast<ExactAmount::Units>(whole64);
    ExactAmount::Units units =
        whole * kUnitsPerWhole + static_cast<ExactAmount::Units>(frac * kTens[ExactAmount::kDecimals - decimals]);
    if (minus) units = -units;
    Amount a;
    a.exact = ExactAmount::fromUnits(units);
    if (!o.withValue) return a;
    a.value = a.exact.toDouble();
    // The exact amount has no negative zero, so the sign of "-0.00" is restored on the double
    // only.
    if (minus && a.value == 0.0) a.value = -0.0;
    return a;
}

std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, and each other byte adds 1: "é" (C3 A9) counts as
    // one. The text is not validated, so stray continuation bytes are simply not counted.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The lead byte decides the length and supplies the top bits, and each continuation byte adds six
// more: E2 82 AC goes from 2 to 82 to 20AC hex. The output arguments are written only on success.
bool utf8At(std::string_view t, std::size_t i, unsigned& codePoint, std::size_t& length) {
    if (i >= t.size()) return false;
    const auto c = static_cast<unsigned char>(t[i]);
    std::size_t len = 0;
    unsigned cp = 0;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07;
    // len stays 0 for a byte that cannot lead a multi-byte sequence. The length test comes before
    // the loop so that no continuation byte is read beyond the text.
    if (len == 0 || i + len > t.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(t[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    codePoint = cp;
    length = len;
    return true;
}

bool isValidUtf8(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        // ASCII has to be passed over here, because utf8At answers false for it.
        if (static_cast<unsigned char>(t[i]) < 0x80) {
            ++i;
            continue;
        }
        unsigned cp = 0;
        std::size_t len = 0;
        if (!utf8At(t, i, cp, len)) return false;
        i += len;
    }
    return true;
}

// Picks the shortest form by range and spreads the bits over lead and continuation bytes: E9 hex
// becomes C3 A9. Nothing is checked here, so the caller must keep surrogates and values above
// 10FFFF hex out.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Copies the text up to each "&", then tries to decode what stands before the next ";". Names are
// compared with their case, since "&Eacute;" and "&eacute;" are different letters.
std::string decodeCharacterReferences(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    // The named characters of HTML 4's Latin-1 set, U+00A0 to U+00FF in order, which banks write
    // in their texts as a web page would ("Caf&eacute;").
    static constexpr std::string_view kLatin1[96] = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
        "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
        "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
        "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
        "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
        "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
        "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
        "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
        "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    // A few more that such texts hold: the euro sign, dashes, quotation marks.
    static constexpr std::pair<std::string_view, unsigned> kOther[] = {
        {"euro", 0x20AC},  {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
        {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"hellip", 0x2026},
        {"bull", 0x2022},  {"trade", 0x2122}, {"OElig", 0x0152}, {"oelig", 0x0153}, {"Scaron", 0x0160},
        {"scaron", 0x0161}, {"Yuml", 0x0178}, {"Zcaron", 0x017D}, {"zcaron", 0x017E}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        const std::size_t semicolon = text.find(';', i);
        // The longest reference: "&#x10FFFF;" (a few leading zeros allowed).
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(i, semicolon - i);
        bool decoded = false;
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            // "&#;" and "&#x;" have no digits and stay as written.
            bool ok = !digits.empty();
            for (char c : digits) {
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                if (v < 0) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
                // ok is never set back to true, so whatever the further digits do to cp, the
                // reference stays rejected.
                if (cp > 0x10FFFF) ok = false;
            }
            if (ok && cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                appendUtf8(out, static_cast<unsigned>(cp));
                decoded = true;
            }
        } else {
            for (const auto& [entity, c] : kNamed)
                if (name == entity) {
                    out.push_back(c);
                    decoded = true;
                    break;
                }
            // The position gives the code point, so the order of the table must not change:
            // "eacute" is entry 73, and A0 hex + 73 is E9 hex.
            for (std::size_t k = 0; !decoded && k < std::size(kLatin1); ++k)
                if (name == kLatin1[k]) {
                    appendUtf8(out, static_cast<unsigned>(0xA0 + k));
                    decoded = true;
                }
            for (const auto& [entity, cp] : kOther)
                if (!decoded && name == entity) {
                    appendUtf8(out, cp);
                    decoded = true;
                }
        }
        if (decoded) {
            // Continues behind the ";", so decoded output is never scanned again.
            i = semicolon + 1;
        } else {
            // The name itself is not skipped: in "&x&amp;" the first try sees "x&amp", fails, and
            // the next round decodes "&amp;".
            out.push_back('&');
        }
    }
    // Adds what follows the last "&" handled; the loop leaves it behind when it finds no further
    // one.
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

namespace {
// 80..9F of Windows-1252; 0 where the code page defines no character.
constexpr char32_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

char32_t windows1252High(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : 0;
}

unsigned char windows1252Byte(char32_t codePoint) {
    // Undefined bytes are stored as 0 in the table, so without this test code point 0 would match
    // the entry of byte 81 hex.
    if (codePoint == 0) return 0;
    for (unsigned k = 0; k < 32; ++k)
        if (kWindows1252High[k] == codePoint) return static_cast<unsigned char>(0x80 + k);
    return 0;
}

std::string windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (unsigned char c : text) {
        if (c < 0x80 || c > 0x9F) {
            appendUtf8(out, c);
        } else {
            const char32_t cp = windows1252High(c);
            appendUtf8(out, cp ? cp : 0xFFFD);  // U+FFFD for a byte the code page leaves undefined
        }
    }
    return out;
}

// The marks are written as char literals so that both sides of each comparison have the same
// signedness.
Utf16Order utf16ByteOrderMark(std::string_view t) {
    if (t.size() < 2) return Utf16Order::None;
    if (t[0] == '\xFE' && t[1] == '\xFF') return Utf16Order::BigEndian;
    if (t[0] == '\xFF' && t[1] == '\xFE' && !(t.size() >= 4 && t[2] == '\0' && t[3] == '\0'))
        return Utf16Order::LittleEndian;
    return Utf16Order::None;
}

// Pairs the bytes into 16-bit units and hands each to put, which holds back a first surrogate
// until the next unit arrives. D83D followed by DE00 gives 10000 + (3D << 10) + 200 = 1F600 hex.
// What is incomplete at the end of the piece stays in the members for the next call.
void Utf16Decoder::decode(std::string_view piece, std::string& out) {
    std::size_t i = 0;
    auto unit = [&](unsigned char a, unsigned char b) -> char16_t {
        return static_cast<char16_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a);
    };
    auto put = [&](char16_t u) {
        // 0 can mean "none waiting", because a first surrogate is never 0.
        if (high_ != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendUtf8(out, 0x10000u + ((static_cast<unsigned>(high_) - 0xD800u) << 10) + (u - 0xDC00u));
                high_ = 0;
                return;
            }
            appendUtf8(out, 0xFFFD);  // a first surrogate without its second
            // The unit that broke the pair is still handled below: it may be an ordinary character
            // or a new first surrogate.
            high_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            appendUtf8(out, 0xFFFD);  // a second surrogate without its first
        else
            appendUtf8(out, u);
    };
    // An empty piece leaves the held byte waiting. Otherwise it pairs with the first byte of this
    // piece, and the loop starts at 1 to keep the pairing in step.
    if (haveByte_ && !piece.empty()) {
        put(unit(byte_, static_cast<unsigned char>(piece[0])));
        haveByte_ = false;
        i = 1;
    }
    for (; i + 1 < piece.size(); i += 2)
        put(unit(static_cast<unsigned char>(piece[i]), static_cast<unsigned char>(piece[i + 1])));
    if (i < piece.size()) {
        haveByte_ = true;
        byte_ = static_cast<unsigned char>(piece[i]);
    }
}

// Both can be pending at once, as after D8 3D DE in big-endian order, which gives two replacement
// characters. Clearing the state lets the decoder start on another text in the same byte order.
void Utf16Decoder::finish(std::string& out) {
    if (high_ != 0) appendUtf8(out, 0xFFFD);
    if (haveByte_) appendUtf8(out, 0xFFFD);
    high_ = 0;
    haveByte_ = false;
}

std::string utf16ToUtf8(std::string_view text) {
    const Utf16Order order = utf16ByteOrderMark(text);
    if (order == Utf16Order::None) return std::string(text);
    Utf16Decoder decoder(order);
    std::string out;
    // Passes over the two bytes of the mark, which the decoder would otherwise write out as a
    // character.
    decoder.decode(text.substr(2), out);
    decoder.finish(out);
    return out;
}

// The choice is made for the whole text: one broken sequence makes the valid ones read byte by
// byte too, so C3 A9 next to a stray E9 comes out as "Ã©" and "é". Bytes 80..9F become the Latin-1
// control characters, not those of Windows-1252.
std::string repairUtf8(std::string text) {
    if (isValidUtf8(text)) return text;
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// One character per code point from A0 hex on, so E9 hex reads entry 73, "e". ASCII code points
// lie outside the table as well and give "?" or 0, so a caller keeps them itself.
char latin1ToAscii(unsigned cp, Latin1Ascii table) {
    static constexpr std::string_view kFull =
        // A0-BF
        " !cL$Y|S\"ca<--r-o+23'uP.,1o>???"
        "?"
        // C0-DF
        "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
        // E0-FF
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    if (table == Latin1Ascii::LettersOnly) {
        // The multiplication and division signs sit in the middle of the letter range and need
        // their own test.
        if (cp < 0xC0 || cp > 0xFF || cp == 0xD7 || cp == 0xF7) return 0;
        return kFull[cp - 0xA0];
    }
    if (cp >= 0xA0 && cp <= 0xFF) return kFull[cp - 0xA0];
    return '?';
}

// The views returned point into static tables, so they stay valid after the call.
std::string_view latinExtendedToAscii(char32_t cp) {
    // U+0100..U+017F, one letter each; "1" to "4" stand for the two-letter forms below.
    static constexpr std::string_view kExtendedA =
        "AaAaAaCcCcCcCcDd"
        "DdEeEeEeEeEeGgGg"
        "GgGgHhHhIiIiIiIi"
        "Ii12JjKkkLlLlLlL"
        "lLlNnNnNnnNnOoOo"
        "Oo34RrRrRrSsSsSs"
        "SsTtTtTtUuUuUuUu"
        "UuUuWwYyYZzZzZzs";
    static constexpr std::string_view kPairs[] = {"IJ", "ij", "OE", "oe"};
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (cp >= 0x100 && cp <= 0x17F) {
        const char c = kExtendedA[cp - 0x100];
        // U+0132 is entry 50, which holds "1" and so gives "IJ".
        if (c >= '1' && c <= '4') return kPairs[c - '1'];
        // Takes a one-letter view from the static alphabet instead of building a string. Each
        // entry of the table must be a letter or "1" to "4": for another character find gives npos
        // and substr throws.
        return kLetters.substr(kLetters.find(c), 1);
    }
    // Latin Extended-B: the letters with a caron (U+01CD..U+01DC), O and U with a horn, and the
    // Romanian S and T with a comma below.
    static constexpr std::string_view kCaron = "AaIiOoUuUuUuUuUu";
    if (cp >= 0x1CD && cp <= 0x1DC) return kLetters.substr(kLetters.find(kCaron[cp - 0x1CD]), 1);
    switch (cp) {
        case 0x1A0: return "O";
        case 0x1A1: return "o";
        case 0x1AF: return "U";
        case 0x1B0: return "u";
        case 0x218: return "S";
        case 0x219: return "s";
        case 0x21A: return "T";
        case 0x21B: return "t";
        default: return {};
    }
}

std::string_view withoutByteOrderMark(std::string_view text) {
    // Removes one mark only; a text shorter than three bytes compares unequal and is returned as
    // it is.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// Cuts at each line end and keeps empty lines: "a\r\nb\r\rc" gives "a", "b", "" and "c".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A last line without a line end is added here; after a final line end start equals the size
    // and nothing is added.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Tries each start position in turn and compares with both sides lowered, so the work can grow
// with the product of the two lengths. Bytes outside A-Z compare exactly: "É" does not match "é".
std::size_t findNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < needle.size() && lowerAscii(text[i + j]) == lowerAscii(needle[j])) ++j;
        if (j == needle.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace texttool
