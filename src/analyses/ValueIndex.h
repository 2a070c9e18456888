#pragma once
// Open-addressing tables for the analyses that form groups themselves (not for use outside
// src/analyses): dense numbers for distinct values, and sets and maps of number pairs. A million
// look-ups into node-based maps cost more in cache misses than the database's reading of the rows.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Db.h"

namespace Dunmere::support {

// Dense numbers (from 1) for distinct values as the database groups and orders them by the BINARY
// collation. A value is NULL (number 0), a text or a blob (numbers read from a column of text
// affinity arrive as text); the kind goes in front of the bytes so a text and a blob never meet.
class Values {
public:
    static constexpr std::uint32_t kNull = 0;

    // The value's number (kNull for NULL); new values get the next number.
    std::uint32_t of(const Statement& st, int column) {
        const int type = st.columnType(column);
        if (type == 5) return kNull;
        return intern(type == 4 ? '\x02' : '\x01', st.textView(column));
    }
    // The number of a text value.
    std::uint32_t ofText(std::string_view text) { return intern('\x01', text); }
    // The value's text as a cell shows it (NULL: empty).
    std::string_view text(std::uint32_t id) const { return id == kNull ? std::string_view() : stored(id).substr(1); }
    // The database's order of two values: NULL first, then texts by their bytes, then blobs.
    bool less(std::uint32_t a, std::uint32_t b) const {
        if (a == kNull || b == kNull) return a == kNull && b != kNull;
        return stored(a) < stored(b);
    }

private:
    // Kind byte + bytes of a value.
    std::string_view stored(std::uint32_t id) const {
        return std::string_view(arena_).substr(starts_[id - 1], starts_[id] - starts_[id - 1]);
    }
    std::uint32_t intern(char kind, std::string_view bytes) {
        key_.assign(1, kind);
        key_.append(bytes);
        if ((starts_.size() + 1) * 2 > slots_.size()) grow();
        const std::uint64_t hash = std::hash<std::string_view>()(key_);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                arena_ += key_;
                starts_.push_back(arena_.size());
                const auto id = static_cast<std::uint32_t>(starts_.size() - 1);
                slots_[i] = (static_cast<std::uint64_t>(tag) << 32) | id;
                return id;
            }
            const auto id = static_cast<std::uint32_t>(slot);
            if (static_cast<std::uint32_t>(slot >> 32) == tag && stored(id) == key_) return id;
        }
    }
    void grow() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (std::uint64_t slot : old) {
            if (slot == 0) continue;
            const std::uint64_t hash = std::hash<std::string_view>()(stored(static_cast<std::uint32_t>(slot)));
            std::size_t i = hash & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::string arena_;
    std::vector<std::size_t> starts_ = {0};  // value n spans starts_[n - 1] .. starts_[n]
    std::vector<std::uint64_t> slots_;       // hash tag << 32 | number; 0 is free
    std::string key_;
};

// Appends a column's value to a key of several columns: storage class, length and bytes, so two
// keys are equal exactly when every value has the same class and bytes.
inline void appendKeyPart(const Statement& st, int column, std::string& key) {
    const int type = st.columnType(column);
    const std::string_view bytes = type == 5 ? std::string_view() : st.textView(column);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    key += static_cast<char>('0' + type);
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(bytes);
}

// The distinct pairs of values of two columns. An analysis whose work for a row depends only on
// those two values, and is done once it was done (a set that takes the row's values in), does it on
// the first row of each pair and skips the rest: one look-up per row in place of several.
class RowPairs {
public:
    // Whether the pair of values of the row is met for the first time.
    bool firstSight(const Statement& st, int a, int b) {
        key_.clear();
        appendKeyPart(st, a, key_);
        appendKeyPart(st, b, key_);
        const std::uint32_t number = pairs_.ofText(key_);
        if (number <= count_) return false;
        count_ = number;
        return true;
    }

private:
    Values pairs_;
    std::uint32_t count_ = 0;
    std::string key_;
};

// A set of (group, value) numbers, open addressing.
class PairSet {
public:
    // Whether the pair is new (and records it).
    bool insert(std::uint32_t group, std::uint32_t value) {
        const std::uint64_t key = ((static_cast<std::uint64_t>(group) << 32) | value) + 1;
        if ((size_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == key) return false;
            if (slots_[i] == 0) {
                slots_[i] = key;
                ++size_;
                return true;
            }
        }
    }

    static std::uint64_t mix(std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return x;
    }

private:
    void grow() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (std::uint64_t key : old) {
            if (key == 0) continue;
            std::size_t i = mix(key) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = key;
        }
    }
    std::vector<std::uint64_t> slots_;
    std::size_t size_ = 0;
};

}  // namespace Dunmere::support
