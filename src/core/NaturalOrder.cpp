/*
 * Ranks names by walking two strings side by side, one character or one digit run at a time, and
 * sorts indices with that ranking. Each string has its own byte position, which moves on only
 * after the parts at hand proved equal. The first difference decides; if there is none before a
 * name ends, the character counts do.
 */
#include "core/NaturalOrder.h"

#include <utility>

namespace NaturalOrder {

namespace {

// Decodes the code point at `pos` and moves `pos` behind it. A byte that does not start a valid
// sequence counts as one character of its own value.
char32_t nextChar(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    // Stays 0 for ASCII and for bytes that cannot lead a sequence, which then count as one
    // character.
    int extra = 0;
    char32_t cp = lead;
    if (lead >= 0xC0 && lead < 0xE0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        extra = 3;
        cp = lead & 0x07;
    }
    // The last byte of the sequence would lie at pos + extra, so this must be checked before the
    // loop reads it.
    if (extra && pos + extra >= s.size()) {
        ++pos;
        return lead;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        // Each following byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += 1 + extra;
    return cp;
}

std::size_t charLength(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) nextChar(s, pos);
    return n;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
char32_t lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

// The digit run that starts at `pos` (ASCII digits are one byte each); `pos` moves behind it.
std::string_view digitRun(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    return s.substr(start, pos - start);
}

// One digit is kept, so "000" equals "0". Without leading zeros the longer run is the larger
// number, and at equal length text order is value order.
int compareRuns(std::string_view x, std::string_view y) {
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::int64_t NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t pa = 0, pb = 0;
    while (pa < a.size() && pb < b.size()) {
        // Look ahead on copies: a digit run must still be read from its first digit.
        std::size_t na = pa, nb = pb;
        const char32_t ca = nextChar(a, na);
        const char32_t cb = nextChar(b, nb);
        if (isDigit(ca) && isDigit(cb)) {
            // digitRun moves pa and pb itself, hence the continue past the assignments below.
            const int c = compareRuns(digitRun(a, pa), digitRun(b, pb));
            if (c != 0) return c;
            continue;
        }
        const char32_t la = lower(ca), lb = lower(cb);
        if (la < lb) return -1;
        if (la > lb) return 1;
        pa = na;
        pb = nb;
    }
    // Whole names count here, not what is left of them: "a01" ranks after "a1" with 3 characters
    // against 2.
    const std::size_t lenA = charLength(a), lenB = charLength(b);
    if (lenA < lenB) return -1;
    if (lenB < lenA) return 1;
    return 0;
}

std::vector<std::size_t> exchangeSortOrder(const std::vector<std::string_view>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::size_t n = order.size();
    // Writing i + 1 < n keeps an empty list from wrapping n - 1. For "file10", "file2", "file1"
    // the order goes 0,1,2 to 1,0,2 to 2,0,1 to 2,1,0.
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (NaturalCompare(names[order[j]], names[order[i]]) < 0) std::swap(order[i], order[j]);
    return order;
}

}  // namespace NaturalOrder
