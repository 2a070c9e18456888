// Jaro-Winkler similarity of two texts, character by character (UTF-8 code points), ignoring the
// case of ASCII letters.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "analyses/Dunmere.h"
#include "core/Text.h"

namespace DECLenFUNCT {

namespace {

// Code points of a UTF-8 text with ASCII letters folded to upper case; a byte that does not start
// a valid sequence counts as one character of its own.
std::vector<std::uint32_t> foldedCharacters(const std::string& text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = len > 0 && i + len <= n;
        for (std::size_t k = 1; valid && k < len; ++k) valid = (s[i + k] & 0xC0) == 0x80;
        if (!valid) {
            out.push_back(0x110000u + c);  // outside the code-point range: equal only to the same byte
            ++i;
            continue;
        }
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3Fu);
        if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace

double JaroWinkler(const std::string& first, const std::string& second) {
    if (textEquals(first, second)) return 1.0;
    const std::vector<std::uint32_t> a = foldedCharacters(first);
    const std::vector<std::uint32_t> b = foldedCharacters(second);
    const std::int64_t l1 = static_cast<std::int64_t>(a.size());
    const std::int64_t l2 = static_cast<std::int64_t>(b.size());
    if (l1 == 0 || l2 == 0) return 0.0;
    if (a == b) return 1.0;

    // Each character of the first text takes the first character of the second within its window
    // (window characters either side) that is equal and not yet taken. The second text's positions
    // are kept per character in rising order, each list with a cursor: a position before the window's
    // start is passed for good (the start only moves on), and the positions of one character taken
    // from the window's start on are the first ones of its list there, so the cursor's position is
    // the one to take. Linear in the texts' lengths (after the sort), where looking through every
    // window costs the product of the lengths: hours for two texts of a megabyte.
    const std::int64_t window = std::max(l1, l2) / 2 - 1;
    // Character and position; a text value holds fewer than 2^31 bytes (the database's limit), so a
    // position fits 32 bits.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> positions(static_cast<std::size_t>(l2));
    for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = {b[k], static_cast<std::uint32_t>(k)};
    std::sort(positions.begin(), positions.end());
    struct List {
        std::uint32_t character;
        std::size_t next, end;  // in positions
    };
    std::vector<List> lists;
    for (std::size_t k = 0; k < positions.size(); ++k)
        if (lists.empty() || lists.back().character != positions[k].first)
            lists.push_back({positions[k].first, k, k + 1});
        else
            lists.back().end = k + 1;
    std::vector<char> matchedA(static_cast<std::size_t>(l1), 0), matchedB(static_cast<std::size_t>(l2), 0);
    std::int64_t matches = 0;
    for (std::int64_t j = 0; j < l1; ++j) {
        const std::uint32_t c = a[static_cast<std::size_t>(j)];
        const auto list = std::lower_bound(lists.begin(), lists.end(), c,
                                           [](const List& l, std::uint32_t value) { return l.character < value; });
        if (list == lists.end() || list->character != c) continue;
        const std::int64_t from = std::max<std::int64_t>(0, j - window);
        const std::int64_t to = std::min(j + window + 1, l2);
        while (list->next < list->end && positions[list->next].second < from) ++list->next;
        if (list->next == list->end || positions[list->next].second >= to) continue;
        matchedA[static_cast<std::size_t>(j)] = 1;
        matchedB[positions[list->next].second] = 1;
        ++list->next;
        ++matches;
    }
    if (matches == 0) return 0.0;

    std::int64_t unequal = 0;
    std::int64_t k = 0;
    for (std::int64_t j = 0; j < l1; ++j) {
        if (!matchedA[static_cast<std::size_t>(j)]) continue;
        while (!matchedB[static_cast<std::size_t>(k)]) ++k;
        if (a[static_cast<std::size_t>(j)] != b[static_cast<std::size_t>(k)]) ++unequal;
        ++k;
    }
    const double m = static_cast<double>(matches);
    const double t = static_cast<double>(unequal) / 2.0;
    const double jaro = (m / static_cast<double>(l1) + m / static_cast<double>(l2) + (m - t) / m) / 3.0;

    std::int64_t prefix = 0;
    const std::int64_t maxPrefix = std::min<std::int64_t>({4, l1, l2});
    while (prefix < maxPrefix && a[static_cast<std::size_t>(prefix)] == b[static_cast<std::size_t>(prefix)]) ++prefix;
    return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

}  // namespace DECLenFUNCT
