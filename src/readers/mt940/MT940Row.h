#pragma once
// The pending Transactions row of the MT940 reader and the small text helpers its parts share.
//
// A row holds only the columns the MT940 reader writes; a column that was never set is stored as
// NULL, exactly as if it had been left out of the insert.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mt940 {

// Whether the n bytes at a and b are the same (n > 0). The texts compared here mostly differ, and
// then mostly at their end (a running number, a reference, an amount): the last bytes are looked at
// first, and only texts that agree there are compared whole.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        if (x != y) return false;
    } else if (a[n - 1] != b[n - 1]) {
        return false;
    }
    return std::memcmp(a, b, n) == 0;
}

// Columns of Transactions that the MT940 reader writes, in the order of its INSERT.
enum Col : int {
    NTRYcount,
    StmtId,
    StmtElctrncSeqNb,
    StmtIBAN,
    StmtCcy,
    StmtCreDtTm,
    Details,
    FileName,
    BookgDt,
    ValDt,
    CdtDbtInd,
    Amt,
    PartyIBAN,
    PartyBIC,
    PartyNm,
    PartyAdress,
    PartyType,
    PrtryCd,
    PrtryIssr,
    Ustrd,
    InitgPtyNm,
    PrvtId,
    PrtryTp,
    PmtInfId,
    RefsMndtId,
    RefsEndToEndId,
    AddtlNtryInf,
    kColCount
};

inline constexpr std::array<std::string_view, kColCount> kColNames = {
    "NTRYcount",  "StmtId",         "StmtElctrncSeqNb", "StmtIBAN",    "StmtCcy",   "StmtCreDtTm",
    "Details",    "FileName",       "BookgDt",          "ValDt",       "CdtDbtInd", "Amt",
    "PartyIBAN",  "PartyBIC",       "PartyNm",          "PartyAdress", "PartyType", "PrtryCd",
    "PrtryIssr",  "Ustrd",          "InitgPtyNm",       "PrvtId",      "PrtryTp",   "PmtInfId",
    "RefsMndtId", "RefsEndToEndId", "AddtlNtryInf",
};

// A column keeps its text from one entry to the next (clear() only marks every column as not set):
// most texts are those of the entry before (the statement's), and are then not copied again. A
// column's text lies in a buffer of its own that is only ever enlarged, so that setting a text is
// one copy.
class Row {
public:
    // The columns as bits of a number: column c is bit c.
    using Columns = std::uint32_t;
    static_assert(kColCount <= 32, "every column has a bit");
    static constexpr Columns bit(Col c) { return Columns{1} << c; }

    // Marks every column as not set for the next entry.
    void clear() { isSet_ = 0; }
    // v may be a part of the column's own text.
    void set(Col c, std::string_view v) {
        Text& text = value_[c];
        if (!(text.size == v.size() && (v.empty() || sameBytes(text.bytes.get(), v.data(), v.size())))) {
            if (v.size() > text.capacity) {
                Text bigger;
                bigger.capacity = std::max<std::size_t>(v.size(), 2 * text.capacity);
                bigger.bytes.reset(new char[bigger.capacity]);
                text.bytes.swap(bigger.bytes);  // v stays readable in the old buffer until the copy
                text.capacity = bigger.capacity;
                std::memcpy(text.bytes.get(), v.data(), v.size());
            } else if (!v.empty()) {
                std::memmove(text.bytes.get(), v.data(), v.size());
            }
            text.size = v.size();
            changed_ |= bit(c);
        }
        isSet_ |= bit(c);
    }
    // Sets the column again to the text it had in the entry before, which has not changed since.
    void keep(Col c) { isSet_ |= bit(c); }
    // The column's text; empty when it was not set for this entry. Valid until the column is set.
    std::string_view get(Col c) const {
        return has(c) ? std::string_view(value_[c].bytes.get(), value_[c].size) : std::string_view();
    }
    bool has(Col c) const { return (isSet_ & bit(c)) != 0; }
    // The columns set for this entry.
    Columns setColumns() const { return isSet_; }

    // The columns set to exactly the text they had when the row was last stored (markStored),
    // having been set then as well.
    Columns sameAsStoredColumns() const { return isSet_ & storedSet_ & ~changed_; }
    // The row as it is now has been stored.
    void markStored() {
        storedSet_ = isSet_;
        changed_ = 0;
    }

private:
    struct Text {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0, capacity = 0;
    };
    std::array<Text, kColCount> value_;
    Columns isSet_ = 0;
    Columns storedSet_ = 0;  // as at the last markStored()
    Columns changed_ = 0;    // text assigned since the last markStored()
};

// Raised when a part of the reader needs a line or element that is not there. The reader's own
// guards catch it; it never leaves the reader.
struct MissingPiece : std::runtime_error {
    MissingPiece() : std::runtime_error("missing piece") {}
};

constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of the first occurrence of needle in hay at or after from, ignoring ASCII letter case;
// npos when absent. An empty needle is found at from.
inline std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0) {
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size()) return std::string_view::npos;
    const char first = lowerAscii(needle[0]);
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (lowerAscii(hay[i]) != first) continue;
        std::size_t k = 1;
        while (k < needle.size() && lowerAscii(hay[i + k]) == lowerAscii(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

inline bool beginsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// A tag a line may begin with (":61:", ":62F", "-}": one to four ASCII characters), made ready when
// compiling for beginsWithTag: its characters packed into a number, and a mask that leaves out bit
// 0x20 (which tells a letter's two cases apart) at its letters.
struct Tag {
    std::uint32_t mask = 0, want = 0;
    std::size_t size = 0;
    template <std::size_t N>
    consteval Tag(const char (&tag)[N]) : size(N - 1) {  // NOLINT: made from a literal on purpose
        static_assert(N >= 2 && N <= 5, "a tag of one to four characters");
        for (std::size_t k = 0; k + 1 < N; ++k) {
            const auto t = static_cast<unsigned char>(tag[k]);
            const bool letter = (t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z');
            const std::uint32_t m = letter ? 0xDFu : 0xFFu;
            mask |= m << (8 * k);
            want |= (t & m) << (8 * k);
        }
    }
};

// Whether line l begins with tag, letters in either case: the same answer as beginsNoCase.
inline bool beginsWithTag(std::string_view l, Tag tag) {
    if (l.size() < tag.size) return false;
    std::uint32_t head = 0;
    if (tag.size == 4 && std::endian::native == std::endian::little)
        std::memcpy(&head, l.data(), 4);  // the four bytes in the order they are packed in
    else
        for (std::size_t k = 0; k < tag.size; ++k) head |= std::uint32_t{static_cast<unsigned char>(l[k])} << (8 * k);
    return (head & tag.mask) == tag.want;
}

// Characters from the 1-based position pos, at most len of them (npos: to the end); whatever lies
// beyond the end of the text is simply not there.
inline std::string_view mid(std::string_view s, std::size_t pos, std::size_t len = std::string_view::npos) {
    if (pos < 1 || pos > s.size()) return {};
    return s.substr(pos - 1, len);
}

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string_view trimView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Removes the first occurrence of what (ignoring letter case) from s.
inline void eraseFirstNoCase(std::string& s, std::string_view what) {
    if (what.empty()) return;
    std::size_t p = findNoCase(s, what);
    if (p != std::string::npos) s.erase(p, what.size());
}

// Cuts s at every sep character; empty pieces count. The views point into s.
inline void splitInto(std::string_view s, char sep, std::vector<std::string_view>& out) {
    out.clear();
    const char* const data = s.data();
    const std::size_t size = s.size();
    std::size_t start = 0, i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor can (every x86-64 one): one bit per separator.
    const __m128i seps16 = _mm_set1_epi8(sep);
    for (; size - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, seps16))); found != 0;
             found &= found - 1) {
            const std::size_t p = i + static_cast<std::size_t>(std::countr_zero(found));
            out.emplace_back(data + start, p - start);
            start = p + 1;
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte of x is zero where the text has sep, and the sum per byte
        // below (which never carries into the next byte) marks exactly those bytes.
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        const std::uint64_t seps = 0x0101010101010101ULL * static_cast<unsigned char>(sep);
        for (; size - i >= 8; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, data + i, 8);
            const std::uint64_t x = w ^ seps;
            std::uint64_t found = ~(((x & kLow7) + kLow7) | x | kLow7);
            while (found) {
                const std::size_t p = i + static_cast<std::size_t>(std::countr_zero(found) / 8);
                out.emplace_back(data + start, p - start);
                start = p + 1;
                found &= found - 1;
            }
        }
    }
    for (; i < size; ++i) {
        if (data[i] != sep) continue;
        out.emplace_back(data + start, i - start);
        start = i + 1;
    }
    out.emplace_back(data + start, size - start);
}

// The pieces of a text cut at a separator, as splitInto cuts it, one after the other: for a reading
// that takes them in order and never goes back, without first writing them all down.
class Pieces {
public:
    Pieces(std::string_view s, char sep) : data_(s.data()), size_(s.size()), sep_(sep) { look(0); }
    // Whether a piece is left.
    bool more() const { return !done_; }
    // The next piece; MissingPiece when none is left.
    std::string_view next() {
        if (done_) throw MissingPiece();
        while (found_ == 0) {
            if (size_ - base_ <= kWindow) {  // no separator up to the end: the last piece
                done_ = true;
                return {data_ + start_, size_ - start_};
            }
            look(base_ + kWindow);
        }
        const std::size_t at = base_ + static_cast<std::size_t>(std::countr_zero(found_));
        found_ &= found_ - 1;
        const std::string_view piece(data_ + start_, at - start_);
        start_ = at + 1;
        return piece;
    }

private:
    static constexpr std::size_t kWindow = 64;  // the bytes whose separators are known at once
    // Marks the separators among the bytes from base on (at most kWindow of them), one bit each.
    void look(std::size_t base) {
        base_ = base;
        found_ = 0;
        const std::size_t n = std::min(kWindow, size_ - base);
        std::size_t k = 0;
#if defined(__SSE2__)
        const __m128i seps = _mm_set1_epi8(sep_);
        for (; n - k >= 16; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + base + k));
            found_ |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, seps)))} << k;
        }
#endif
        for (; k < n; ++k)
            if (data_[base + k] == sep_) found_ |= std::uint64_t{1} << k;
    }
    const char* data_;
    std::size_t size_;
    char sep_;
    std::size_t base_ = 0;     // the first byte of the window
    std::size_t start_ = 0;    // where the next piece begins
    std::uint64_t found_ = 0;  // the separators of the window not yet passed
    bool done_ = false;
};

}  // namespace mt940
