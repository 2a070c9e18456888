#pragma once
// Open-addressing tables for the analyses that form groups themselves (not for use outside
// src/analyses): dense numbers for distinct values, in the database's order on demand. A million
// look-ups into node-based maps cost more in cache misses than the database's reading of the rows.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "analyses/ScratchBuffer.h"
#include "core/Db.h"
#include "core/LargePages.h"

namespace Dunmere::support {

// Dense numbers (from 1) for distinct values as the database groups and orders them by the BINARY
// collation. A value is NULL (number 0), a text or a blob (numbers read from a column of text
// affinity arrive as text); the kind goes in front of the bytes so a text and a blob never meet.
class Values {
public:
    static constexpr std::uint32_t kNull = 0;

    Values() { starts_.push_back(0); }

    // The kind byte in front of a value of a storage class (Statement::columnType): a blob's (4) is
    // its own, every other class reads as text.
    static constexpr char kindOf(int type) { return type == 4 ? '\x02' : '\x01'; }

    // The value's number (kNull for NULL); new values get the next number. Row: a Statement or a
    // row of a RowsAhead.
    template <class Row>
    std::uint32_t of(const Row& st, int column) {
        const int type = st.columnType(column);
        if (type == 5) return kNull;
        const char kind = kindOf(type);
        const std::string_view bytes = st.textView(column);
        return intern(kind, bytes, hash(kind, bytes));
    }
    // The number of a text value; the same with the value's textHash worked out before.
    std::uint32_t ofText(std::string_view text) { return intern('\x01', text, hash('\x01', text)); }
    std::uint32_t ofText(std::string_view text, std::uint64_t textHash) { return intern('\x01', text, textHash); }
    static std::uint64_t textHash(std::string_view text) { return hash('\x01', text); }
    // The same for a value of a storage class (Statement::columnType: 4 a blob, 5 NULL, the others
    // read as text), for a value hashed where it is read and numbered elsewhere.
    static std::uint64_t valueHash(int type, std::string_view bytes) {
        return hash(kindOf(type), bytes);
    }
    std::uint32_t ofValue(int type, std::string_view bytes, std::uint64_t hashOfValue) {
        return type == 5 ? kNull : intern(kindOf(type), bytes, hashOfValue);
    }
    // The number of a text value met before; kNull for one not met. The same with the value's
    // hash as given to ofText(text, textHash).
    std::uint32_t find(std::string_view text) const { return find(text, hash('\x01', text)); }
    std::uint32_t find(std::string_view text, std::uint64_t h) const {
        if (lookupsGone_) throw std::logic_error("values looked up after their order was made");
        if (slots_.empty()) return kNull;
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return kNull;
            const auto id = static_cast<std::uint32_t>(slot);
            if (static_cast<std::uint32_t>(slot >> 32) != tag) continue;
            const std::string_view known = stored(id);
            if (known.size() == text.size() + 1 && known[0] == '\x01' && known.substr(1) == text) return id;
        }
    }

    // Asks the memory for the place where a row's value will be looked up, so that a look-up made a
    // few rows later finds it in the cache: one cache miss per row is what a look-up in a table of a
    // million values costs, several times the reading of the row. Only a hint: it changes nothing.
    // For a row of a RowsAhead the value's hash is kept in the row (Row::hash) for ofRemembered and
    // probableRemembered of the same column: it is worked out once per row, not at every step.
    template <class Row>
    void remember(Row& row, int column) const {
        const int type = row.columnType(column);
        if (type == 5) return;
        row.hash = hash(kindOf(type), row.textView(column));
        prefetchHash(row.hash);
    }
    template <class Row>
    std::uint32_t ofRemembered(const Row& row, int column) {
        const int type = row.columnType(column);
        if (type == 5) return kNull;
        return intern(kindOf(type), row.textView(column), row.hash);
    }
    // The same for a text value by its textHash.
    void prefetchTextHash(std::uint64_t textHash) const { prefetchHash(textHash); }
    // The number the row's value probably has (by its hash alone: another value's number now and
    // then), kNull when it surely has none yet: for asking the memory for what goes with it.
    template <class Row>
    std::uint32_t probableRemembered(const Row& row, int column) const {
        return row.columnType(column) == 5 ? kNull : probableOfHash(row.hash);
    }
    // The number a text value probably has by its hash (textHash, or as given to ofText) alone:
    // another value's number now and then, kNull when it surely has none yet. Only for asking the
    // memory for what goes with the value.
    std::uint32_t probableOfHash(std::uint64_t textHash) const {
        if (slots_.empty() || lookupsGone_) return kNull;
        const auto tag = static_cast<std::uint32_t>(textHash >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return kNull;
            if (static_cast<std::uint32_t>(slot >> 32) == tag) return static_cast<std::uint32_t>(slot);
        }
    }
    // Asks the memory for a value's bytes in two steps, some way apart: first for where they lie,
    // then (that place now in the cache) for the bytes themselves.
    void prefetchPlace(std::uint32_t id) const {
        if (id != kNull && id < starts_.size()) __builtin_prefetch(&starts_[id - 1]);
    }
    void prefetchBytes(std::uint32_t id) const {
        if (id != kNull && id < starts_.size()) __builtin_prefetch(arena_.data() + starts_[id - 1]);
    }

    // The value's text as a cell shows it (NULL: empty).
    std::string_view text(std::uint32_t id) const { return id == kNull ? std::string_view() : stored(id).substr(1); }
    // The database's order of two values: NULL first, then texts by their bytes, then blobs.
    bool less(std::uint32_t a, std::uint32_t b) const {
        if (a == kNull || b == kNull) return a == kNull && b != kNull;
        return stored(a) < stored(b);
    }

    // The number of values (NULL not counted): they are numbered 1 .. count().
    std::uint32_t count() const { return static_cast<std::uint32_t>(starts_.size() - 1); }
    // The bytes of all values together, a kind byte in front of each counted too.
    std::size_t bytes() const { return arena_.size(); }
    // Every number, kNull first, in the database's order of the values (less). The values are
    // sorted by 24-byte pieces held beside their numbers (an IBAN with its kind byte fits in one),
    // the next piece only where the pieces so far agree, so a million values sort without a cache
    // miss per comparison.
    std::vector<std::uint32_t> order() const {
        std::vector<Piece> pieces(count());
        for (std::uint32_t id = 1; id <= count(); ++id) pieces[id - 1].id = id;
        sortPieces(pieces.data(), pieces.data() + pieces.size(), 0);
        std::vector<std::uint32_t> out;
        out.reserve(pieces.size() + 1);
        out.push_back(kNull);
        for (const Piece& p : pieces) out.push_back(p.id);
        return out;
    }
    // Calls visit(number, text) for every number in that order (reversed: the other way round),
    // kNull first (last), and ahead(number) for the number that comes kAhead calls later. A value
    // that fits in its first piece (an IBAN does) is read from the piece, not from where the value
    // lies: in order, the values lie all over the memory.
    static constexpr std::size_t kVisitAhead = 32;
    template <class Visit, class Ahead>
    void forEachInOrder(bool reversed, Visit&& visit, Ahead&& ahead) const;
    // The same in two steps, for visiting the values more than once: sorted() sorts them once,
    // visitInOrder visits them as forEachInOrder does.
    class Sorted;
    Sorted sorted() const;
    // The same for some of the numbers only (no kNull), each once: a part of the values sorts
    // without the others' pieces.
    Sorted sorted(std::span<const std::uint32_t> ids) const;
    // The same two, for a caller that numbers and finds no more values: the memory of the look-ups
    // (16 bytes a value) becomes room for the order's pieces instead of as much fresh memory.
    // Afterwards only text, less, count and the orders are asked; a value numbered or found throws.
    Sorted sortedLast();
    Sorted sortedLast(std::span<const std::uint32_t> ids);
    template <class Visit, class Ahead>
    void visitInOrder(const Sorted& order, bool reversed, Visit&& visit, Ahead&& ahead) const;
    // The place of every number in that order (kNull: 0).
    std::vector<std::uint32_t> ranks() const {
        const std::vector<std::uint32_t> ids = order();
        std::vector<std::uint32_t> rank(ids.size());
        for (std::uint32_t r = 0; r < ids.size(); ++r) rank[ids[r]] = r;
        return rank;
    }

private:
    // 24 bytes of a value from some depth on, as three numbers that order as the bytes do (missing
    // bytes are 0), and where the value ends when it ends within them.
    static constexpr std::size_t kPiece = 24;
    struct Piece {
        std::uint64_t high = 0, middle = 0, low = 0;
        std::uint32_t id = 0;
        std::uint32_t end = 0;  // the value's size when it ends within the piece; kGoesOn otherwise
    };
    static constexpr std::uint32_t kGoesOn = ~std::uint32_t{0};
    static std::uint64_t bigEndian(std::string_view bytes, std::size_t from) {
        std::uint64_t v = 0;
        if (from + 8 <= bytes.size()) {
            std::memcpy(&v, bytes.data() + from, 8);
            if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
            return v;
        }
        for (std::size_t i = 0; i < 8; ++i)
            v = (v << 8) | (from + i < bytes.size() ? static_cast<unsigned char>(bytes[from + i]) : 0u);
        return v;
    }
    // Every value numbered so far, sorted into the order's pieces (after room it was given, if any).
    void sortEvery(Sorted& order) const;
    // Sorts values that agree on their first `depth` bytes. Two values with equal pieces where one
    // ends inside: the shorter is a prefix of the longer (the missing bytes read as 0) and goes first.
    void sortPieces(Piece* from, Piece* to, std::size_t depth) const {
        if (depth == 0 && to - from >= static_cast<std::ptrdiff_t>(kTwoThreads)) {
            // Many values: their pieces made by two threads, then sorted in parts where they part well.
            fillPiecesOnTwoThreads(from, to);
            if (sortInParts(from, to)) return;
        } else {
            fillPieces(from, to, depth);
        }
        if (to - from > kFewPieces) {
            // Room for as many pieces, in large pages, left unwritten until the sort writes it.
            ScratchBuffer<Piece> spare;
            sortByBytes(from, to, spare.extend(static_cast<std::size_t>(to - from)), 0, false, depth == 0);
        } else {
            std::sort(from, to, pieceLess);
        }
        sortEqualPieces(from, to, depth);
    }
    // Writes each piece's bytes from `depth` on.
    void fillPieces(Piece* from, Piece* to, std::size_t depth) const {
        constexpr std::ptrdiff_t kEarly = 16;  // deeper pieces: the values come in no order, ask early
        for (Piece* p = from; p != to; ++p) {
            if (depth > 0 && to - p > kEarly) prefetchPlace(p[kEarly].id);
            if (depth > 0 && to - p > kEarly / 2) prefetchBytes(p[kEarly / 2].id);
            const std::string_view bytes = stored(p->id);
            p->high = bigEndian(bytes, depth);
            p->middle = bigEndian(bytes, depth + 8);
            p->low = bigEndian(bytes, depth + 16);
            p->end = bytes.size() <= depth + kPiece ? static_cast<std::uint32_t>(bytes.size()) : kGoesOn;
        }
    }
    void fillPiecesOnTwoThreads(Piece* from, Piece* to) const {
        Piece* half = from + (to - from) / 2;
        std::jthread other;
        try {
            other = std::jthread([this, half, to] { fillPieces(half, to, 0); });
        } catch (const std::system_error&) {
            fillPieces(half, to, 0);  // no thread: this one makes them all
        }
        fillPieces(from, half, 0);
    }
    // Pieces sorted at `depth`: the values of equal pieces that go on are sorted by their next bytes.
    void sortEqualPieces(Piece* from, Piece* to, std::size_t depth) const {
        auto same = [](const Piece& a, const Piece& b) {
            return a.high == b.high && a.middle == b.middle && a.low == b.low && a.end == b.end;
        };
        for (Piece* p = from; p != to;) {
            Piece* q = p + 1;
            while (q != to && same(*q, *p)) ++q;
            if (q - p > 1 && p->end == kGoesOn) sortPieces(p, q, depth + kPiece);
            p = q;
        }
    }
    static bool pieceLess(const Piece& a, const Piece& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.middle != b.middle) return a.middle < b.middle;
        if (a.low != b.low) return a.low < b.low;
        return a.end < b.end;
    }
    static unsigned pieceByte(const Piece& p, std::size_t byte) {
        const std::uint64_t word = byte < 8 ? p.high : byte < 16 ? p.middle : p.low;
        return static_cast<unsigned>(word >> (56 - 8 * (byte % 8))) & 0xFFu;
    }
    // Sorts pieces that agree on their bytes before `byte` as pieceLess orders them: 256 ways at a
    // time by the first byte on which they differ (a counting sort into spare, room for as many
    // pieces), then each part the same way from where it now lies back into the other place; by
    // comparisons where few are left. The pieces go to and fro between the two places instead of
    // being copied back at every byte: the sorted pieces end up in spare when intoSpare, else at
    // from. A million IBANs, which differ only in a few of their bytes, sort in a few passes instead
    // of twenty comparisons each.
    static constexpr std::ptrdiff_t kFewPieces = 48;
    // twoThreads: the parts of a large sort are shared out between this thread and one more (each
    // part lies in a place of its own, so the two never meet); a part that holds most of the pieces
    // is shared out the same way, one level down.
    static constexpr std::size_t kTwoThreads = std::size_t{1} << 16;
    // The first byte from `byte` on in which some piece differs from the first one; kPiece if none.
    static std::size_t firstDifferingByte(const Piece* from, const Piece* to, std::size_t byte) {
        std::uint64_t differ[3] = {0, 0, 0};  // the bits in which some piece differs from the first
        for (const Piece* p = from + 1; p != to; ++p) {
            differ[0] |= p->high ^ from->high;
            differ[1] |= p->middle ^ from->middle;
            differ[2] |= p->low ^ from->low;
        }
        for (; byte < kPiece; ++byte)
            if (((differ[byte / 8] >> (56 - 8 * (byte % 8))) & 0xFF) != 0) break;
        return byte;
    }
    // Where the part of each value of the byte starts once the pieces are ordered by it (start[256]:
    // the end of the last part).
    static void partStarts(const Piece* from, const Piece* to, std::size_t byte, std::size_t (&start)[257]) {
        std::fill(start, start + 257, std::size_t{0});
        for (const Piece* p = from; p != to; ++p) ++start[pieceByte(*p, byte) + 1];
        for (std::size_t b = 1; b <= 256; ++b) start[b] += start[b - 1];
    }
    static void sortByBytes(Piece* from, Piece* to, Piece* spare, std::size_t byte, bool intoSpare,
                            bool twoThreads = false) {
        if (to - from <= kFewPieces) {
            std::sort(from, to, pieceLess);
            if (intoSpare) std::copy(from, to, spare);
            return;
        }
        byte = firstDifferingByte(from, to, byte);
        if (byte == kPiece) {  // the same 24 bytes: by where they end
            std::sort(from, to, [](const Piece& a, const Piece& b) { return a.end < b.end; });
            if (intoSpare) std::copy(from, to, spare);
            return;
        }
        std::size_t start[257];
        partStarts(from, to, byte, start);
        std::size_t next[256];
        std::copy(start, start + 256, next);
        for (const Piece* p = from; p != to; ++p) spare[next[pieceByte(*p, byte)]++] = *p;
        // Each part now lies in spare; it is sorted from there into where the whole goes.
        auto sortPart = [&](std::size_t b, bool shared) {
            const std::size_t size = start[b + 1] - start[b];
            if (size > 1)
                sortByBytes(spare + start[b], spare + start[b + 1], from + start[b], byte + 1, !intoSpare, shared);
            else if (size == 1 && !intoSpare)
                from[start[b]] = spare[start[b]];
        };
        const std::size_t total = static_cast<std::size_t>(to - from);
        if (!twoThreads || total < kTwoThreads) {
            for (std::size_t b = 0; b < 256; ++b) sortPart(b, false);
            return;
        }
        std::size_t largest = 0;
        for (std::size_t b = 1; b < 256; ++b)
            if (start[b + 1] - start[b] > start[largest + 1] - start[largest]) largest = b;
        if ((start[largest + 1] - start[largest]) * 4 > total * 3) {
            for (std::size_t b = 0; b < 256; ++b) sortPart(b, b == largest);
            return;
        }
        // The parts from the end go to the other thread until it holds about half of the pieces.
        std::size_t split = 256;
        for (std::size_t held = 0; split > 0 && held * 2 < total; --split) held += start[split] - start[split - 1];
        auto sortParts = [&](std::size_t first, std::size_t end) {
            for (std::size_t b = first; b < end; ++b) sortPart(b, false);
        };
        std::jthread other;
        try {
            other = std::jthread(sortParts, split, 256);
        } catch (const std::system_error&) {
            split = 256;  // no thread: this one sorts every part
        }
        sortParts(0, split);  // the other thread is joined as it ends here
    }
    // Sorts many pieces of the first level (values that agree on their pieces by their next bytes as
    // well), without room for as many again: they are parted in place by the first byte on which
    // they differ (each piece swapped into its part), then the parts are sorted by this thread and
    // one more, each part with room for the largest part only. False (nothing done) for fewer than
    // kTwoThreads pieces, and where one part would hold more than half of them: sortByBytes shares
    // such a part out itself.
    bool sortInParts(Piece* from, Piece* to) const {
        const auto total = static_cast<std::size_t>(to - from);
        if (total < kTwoThreads) return false;
        const std::size_t byte = firstDifferingByte(from, to, 0);
        if (byte == kPiece) return false;
        std::size_t start[257];
        partStarts(from, to, byte, start);
        std::size_t largest = 0;
        for (std::size_t b = 0; b < 256; ++b) largest = std::max(largest, start[b + 1] - start[b]);
        if (largest * 2 > total) return false;
        // Each part filled from its start: the piece found where the part goes on is taken out and
        // passed round the parts it belongs to until one that belongs here comes back.
        std::size_t next[256];
        std::copy(start, start + 256, next);
        for (std::size_t b = 0; b < 256; ++b) {
            while (next[b] < start[b + 1]) {
                Piece moving = from[next[b]];
                for (std::size_t part = pieceByte(moving, byte); part != b; part = pieceByte(moving, byte))
                    std::swap(moving, from[next[part]++]);
                from[next[b]++] = moving;
            }
        }
        // The parts are claimed one after the other; the pieces of each agree up to `byte`. Each
        // thread's room (left unwritten until the sort writes it) is made here, where a failure to
        // get it can leave as an exception.
        ScratchBuffer<Piece> mine, theirs;
        mine.extend(largest);
        theirs.extend(largest);
        std::atomic<std::size_t> claim{0};
        std::exception_ptr failed;  // of the other thread (room for values that agree long)
        auto sortParts = [&](Piece* spare) {
            for (std::size_t b; (b = claim.fetch_add(1)) < 256;) {
                Piece* p = from + start[b];
                Piece* q = from + start[b + 1];
                if (q - p > kFewPieces)
                    sortByBytes(p, q, spare, byte + 1, false);
                else
                    std::sort(p, q, pieceLess);
                sortEqualPieces(p, q, 0);  // equal pieces never lie in two parts
            }
        };
        {
            std::jthread other;
            try {
                other = std::jthread([&] {
                    try {
                        sortParts(theirs.data());
                    } catch (...) {
                        failed = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                // no thread: this one sorts every part
            }
            sortParts(mine.data());  // the other thread is joined as it ends here
        }
        if (failed) std::rethrow_exception(failed);
        return true;
    }
    // Kind byte + bytes of a value.
    std::string_view stored(std::uint32_t id) const {
        return std::string_view(arena_.data() + starts_[id - 1], starts_[id] - starts_[id - 1]);
    }
    static std::uint64_t hash(char kind, std::string_view bytes) {
        return std::hash<std::string_view>()(bytes) ^ (static_cast<std::uint64_t>(kind) * 0x9E3779B97F4A7C15ULL);
    }
    void prefetchHash(std::uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[(hash >> 32) & (slots_.size() - 1)]);
    }
    std::uint32_t intern(char kind, std::string_view bytes, std::uint64_t hash) {
        if ((starts_.size() + 1) * 2 > slots_.size()) {
            if (lookupsGone_) throw std::logic_error("values numbered after their order was made");
            grow();
        }
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                char* at = arena_.extend(bytes.size() + 1);
                at[0] = kind;
                if (!bytes.empty()) std::memcpy(at + 1, bytes.data(), bytes.size());
                starts_.push_back(arena_.size());
                const auto id = static_cast<std::uint32_t>(starts_.size() - 1);
                slots_[i] = (static_cast<std::uint64_t>(tag) << 32) | id;
                return id;
            }
            const auto id = static_cast<std::uint32_t>(slot);
            if (static_cast<std::uint32_t>(slot >> 32) != tag) continue;
            const std::string_view known = stored(id);
            if (known.size() == bytes.size() + 1 && known[0] == kind && known.substr(1) == bytes) return id;
        }
    }
    void grow() {
        ScratchBuffer<std::uint64_t> old;
        old.resize(std::max<std::size_t>(1024, slots_.size() * 2));  // all free
        std::swap(old, slots_);
        const std::size_t mask = slots_.size() - 1;
        // A value's place follows from its tag alone: the values themselves are not read again. The
        // places lie all over the new table: each is asked for some slots before it is written.
        constexpr std::size_t kEarly = 16;
        const std::size_t n = old.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + kEarly < n && old[k + kEarly] != 0) __builtin_prefetch(&slots_[(old[k + kEarly] >> 32) & mask], 1);
            const std::uint64_t slot = old[k];
            if (slot == 0) continue;
            std::size_t i = (slot >> 32) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    // The values, their places and their slots in the analysis's working memory (ScratchBuffer), given
    // back to the system when the analysis ends, on whatever thread it grew.
    ScratchBuffer<char> arena_;
    ScratchBuffer<std::size_t> starts_;  // value n spans starts_[n - 1] .. starts_[n]
    // Hash tag << 32 | number, placed by its tag; 0 is free. Every look-up lands on a page of its own:
    // in large pages a table of a million values spans a few pages instead of thousands, so a
    // look-up no longer waits for the translation of its address as well.
    ScratchBuffer<std::uint64_t> slots_;
    bool lookupsGone_ = false;  // slots_ given to an order (sortedLast)
};

// Every number (kNull first) in the database's order of the values, each beside the first piece of
// its value.
class Values::Sorted {
public:
    std::size_t size() const { return pieces_.size(); }

private:
    friend class Values;
    ScratchBuffer<Piece> pieces_;
};

inline void Values::sortEvery(Sorted& order) const {
    ScratchBuffer<Piece>& pieces = order.pieces_;
    // Left unwritten until here: the sort writes the rest of each piece.
    Piece* piece = pieces.extend(static_cast<std::size_t>(count()) + 1);
    piece[0] = Piece{};
    for (std::uint32_t id = 1; id <= count(); ++id) piece[id].id = id;
    sortPieces(pieces.data() + 1, pieces.data() + pieces.size(), 0);
}

inline Values::Sorted Values::sorted() const {
    Sorted order;
    sortEvery(order);
    return order;
}

inline Values::Sorted Values::sortedLast() {
    Sorted order;
    order.pieces_.takeRoom(slots_);
    lookupsGone_ = true;
    sortEvery(order);
    return order;
}

inline Values::Sorted Values::sortedLast(std::span<const std::uint32_t> ids) {
    Sorted order;
    order.pieces_.takeRoom(slots_);
    lookupsGone_ = true;
    Piece* piece = order.pieces_.extend(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) piece[i].id = ids[i];
    sortPieces(piece, piece + ids.size(), 0);
    return order;
}

inline Values::Sorted Values::sorted(std::span<const std::uint32_t> ids) const {
    Sorted order;
    Piece* piece = order.pieces_.extend(ids.size());  // left unwritten: the sort writes each piece
    for (std::size_t i = 0; i < ids.size(); ++i) piece[i].id = ids[i];
    sortPieces(piece, piece + ids.size(), 0);
    return order;
}

template <class Visit, class Ahead>
void Values::forEachInOrder(bool reversed, Visit&& visit, Ahead&& ahead) const {
    visitInOrder(sorted(), reversed, visit, ahead);
}

template <class Visit, class Ahead>
void Values::visitInOrder(const Sorted& order, bool reversed, Visit&& visit, Ahead&& ahead) const {
    const ScratchBuffer<Piece>& pieces = order.pieces_;
    const std::size_t n = pieces.size();
    auto at = [&](std::size_t i) -> const Piece& { return pieces[reversed ? n - 1 - i : i]; };
    char bytes[kPiece];
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kVisitAhead < n) ahead(at(i + kVisitAhead).id);
        const Piece& p = at(i);
        if (p.id == kNull) {
            visit(kNull, std::string_view());
        } else if (p.end <= kPiece) {  // the whole value is in the piece of the first level
            std::uint64_t words[] = {p.high, p.middle, p.low};
            if constexpr (std::endian::native == std::endian::little)
                for (std::uint64_t& w : words) w = __builtin_bswap64(w);
            std::memcpy(bytes, words, kPiece);
            visit(p.id, std::string_view(bytes + 1, p.end - 1));
        } else {
            visit(p.id, text(p.id));
        }
    }
}

// Appends a column's value to a key of several columns: storage class, length and bytes, so two
// keys are equal exactly when every value has the same class and bytes.
template <class Row>
void appendKeyPart(const Row& st, int column, std::string& key) {
    const int type = st.columnType(column);
    const std::string_view bytes = type == 5 ? std::string_view() : st.textView(column);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    key += static_cast<char>('0' + type);
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(bytes);
}

}  // namespace Dunmere::support
