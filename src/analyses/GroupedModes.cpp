// The grouping analyses over one column of Transactions (IBAN with several names, name with several
// IBANs, invalid counterparty IBANs). Each reads its columns in one plain pass and forms the groups
// here: a GROUP BY over an unindexed column makes the database sort a million rows first, which
// costs several times the reading. The groups come out as the database forms them: keys ordered
// NULL first, then texts by their bytes (then blobs); values fed in reading order, which is the
// order the database's stable sort feeds each group. IBAN with several names and name with several
// IBANs form their groups on a thread of their own while the rows are read (groupOnThread).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/AnalysisSupport.h"
#include "analyses/Dunmere.h"
#include "analyses/RowsAhead.h"
#include "analyses/ScratchBuffer.h"
#include "analyses/ValueIndex.h"
#include "core/Text.h"
#include "readers/shared/BatchPipe.h"
#include "store/ByteArena.h"

namespace Dunmere::support {

namespace {

// The distinct values of one group in order of first appearance (COUNT(DISTINCT) and
// GROUP_CONCAT(DISTINCT), joined by ","), kept as cheaply as the common case allows: the first value
// in a shared arena, the others (a group of several values is the rare case) in DistinctTexts.
struct FewTexts {
    const char* at = nullptr;  // the first value in the arena; nullptr: no value yet
    std::uint32_t size = 0;
    std::uint32_t more = 0;  // 1 + the group's place among the groups of several values; 0: none
    bool any() const { return at != nullptr; }
};

// Lists of numbers that grow at their ends, many at once, in one buffer: each list a chain of
// blocks of 4, 8, 16 ... up to 4,096 numbers, a block's first entry the place of the next block.
// A list never moves as it grows: a few lists of a hundred thousand numbers each (the IBANs of a
// few names) no longer copy themselves as they double, each copy into fresh heap pages.
class NumberChains {
public:
    // A new empty list; its number.
    std::uint32_t add() {
        lists_.push_back(List{});
        return static_cast<std::uint32_t>(lists_.size() - 1);
    }
    void push(std::uint32_t list, std::uint32_t number) {
        List& l = lists_[list];
        if (l.count == 0 || l.inLast == capacity(l.blocks - 1)) {
            const std::uint32_t cap = capacity(l.blocks);
            if (pool_.size() + 1 + cap > kMostPlaces) throw std::length_error("too many values in the groups");
            const auto at = static_cast<std::uint32_t>(pool_.size());
            std::uint32_t* block = pool_.extend(std::size_t{1} + cap);
            block[0] = 0;
            if (l.count == 0)
                l.first = at;
            else
                pool_[l.last] = at;
            l.last = at;
            l.inLast = 0;
            ++l.blocks;
        }
        pool_[std::size_t{l.last} + 1 + l.inLast++] = number;
        ++l.count;
    }
    std::size_t size(std::uint32_t list) const { return lists_[list].count; }
    // Calls visit(number) for every number of the list in the order they came.
    template <class Visit>
    void forEach(std::uint32_t list, Visit&& visit) const {
        const List& l = lists_[list];
        std::size_t left = l.count;
        std::uint32_t at = l.first;
        for (std::uint32_t b = 0; left > 0; ++b) {
            const std::size_t n = std::min<std::size_t>(left, capacity(b));
            for (std::size_t i = 0; i < n; ++i) visit(pool_[std::size_t{at} + 1 + i]);
            left -= n;
            at = pool_[at];
        }
    }

private:
    struct List {
        std::uint32_t first = 0, last = 0;  // places of the first and the last block
        std::uint32_t count = 0, inLast = 0, blocks = 0;
    };
    static constexpr std::uint32_t capacity(std::uint32_t block) { return block >= 10 ? 4096 : 4u << block; }
    static constexpr std::size_t kMostPlaces = ~std::uint32_t{0};
    std::vector<List> lists_;
    ScratchBuffer<std::uint32_t> pool_;
};

// The distinct values of all groups: each value the bytes the caller compares by. A value beyond a
// group's first is looked up by the pair of group and value, whose hash is made from the value's
// own hash (valueHash) and the group's number: a caller that hashed the value and guessed its group
// some rows ahead can ask the memory for the pair's place (prefetchPair) before it comes to the row.
class DistinctTexts {
public:
    static std::uint64_t valueHash(std::string_view value) { return std::hash<std::string_view>()(value); }
    static std::uint64_t pairHash(std::uint32_t group, std::uint64_t hashOfValue) {
        return hashOfValue ^ ((std::uint64_t{group} + 1) * 0x9E3779B97F4A7C15ULL);
    }
    // Adds the value to the group's values; whether it is new there. hashOfValue, when given, is
    // valueHash(value).
    bool add(std::uint32_t group, FewTexts& g, std::string_view value) { return add(group, g, value, nullptr); }
    bool add(std::uint32_t group, FewTexts& g, std::string_view value, const std::uint64_t* hashOfValue) {
        if (!g.any()) {
            // The arena never moves what it holds, so growing it copies nothing.
            char* at = value.empty() ? nullptr : arena_.allocate(value.size());
            if (at) std::memcpy(at, value.data(), value.size());
            g.at = at ? at : kEmpty;
            g.size = static_cast<std::uint32_t>(value.size());
            firstBytes_ += value.size();
            return true;
        }
        if (first(g) == value) return false;
        if (g.more == 0) g.more = more_.add() + 1;
        // Group number and value: one key per pair of a group of several values.
        key_.assign(reinterpret_cast<const char*>(&group), sizeof group);
        key_.append(value);
        const std::uint32_t id = pairs_.ofText(key_, pairHash(group, hashOfValue ? *hashOfValue : valueHash(value)));
        if (id <= pairCount_) return false;
        pairCount_ = id;
        more_.push(g.more - 1, id);
        return true;
    }
    // Asks the memory for the group's first value.
    void prefetch(const FewTexts& g) const {
        if (g.any()) __builtin_prefetch(g.at);
    }
    // Whether the look-ups of pairs go to a table larger than a processor's own cache: only then
    // does asking for their places ahead pay.
    bool manyPairs() const { return pairCount_ >= kManyPairs; }
    // Asks the memory for the place where the pair of group and value (by valueHash) is looked up.
    void prefetchPair(std::uint32_t group, std::uint64_t hashOfValue) const {
        pairs_.prefetchTextHash(pairHash(group, hashOfValue));
    }
    // Whether the group has the value.
    bool contains(std::uint32_t group, const FewTexts& g, std::string_view value) {
        if (!g.any()) return false;
        if (first(g) == value) return true;
        if (g.more == 0) return false;
        key_.assign(reinterpret_cast<const char*>(&group), sizeof group);
        key_.append(value);
        return pairs_.find(key_, pairHash(group, valueHash(value))) != Values::kNull;
    }
    // The bytes of every group's values together (the others with some bytes of their own each):
    // about what showing all of them takes.
    std::size_t bytes() const { return firstBytes_ + pairs_.bytes(); }
    // The group's first value (empty when it has none).
    std::string_view firstValue(const FewTexts& g) const { return g.any() ? first(g) : std::string_view(); }
    std::int64_t count(const FewTexts& g) const {
        return !g.any() ? 0 : 1 + (g.more ? static_cast<std::int64_t>(more_.size(g.more - 1)) : 0);
    }
    // The values joined by ","; skip: bytes in front of every value that are not shown. A group of
    // one value gives a view of it, without a copy; of several, a view of out.
    std::string_view joinedView(const FewTexts& g, std::string& out, std::size_t skip = 0) const {
        if (g.any() && g.more == 0) return first(g).substr(skip);
        joined(g, out, skip);
        return out;
    }
    void joined(const FewTexts& g, std::string& out, std::size_t skip = 0) const {
        out.clear();
        if (!g.any()) return;
        out = first(g).substr(skip);
        if (g.more)
            more_.forEach(g.more - 1, [&](std::uint32_t id) {
                out += ',';
                out += pairs_.text(id).substr(sizeof(std::uint32_t) + skip);
            });
    }

private:
    static constexpr const char* kEmpty = "";                            // where an empty first value is
    static constexpr std::uint32_t kManyPairs = std::uint32_t{1} << 15;  // their slots: 512 KB and more
    std::string_view first(const FewTexts& g) const { return std::string_view(g.at, g.size); }
    ByteArena arena_;
    NumberChains more_;
    Values pairs_;
    std::uint32_t pairCount_ = 0;
    std::size_t firstBytes_ = 0;
    std::string key_;
};

// One value of a statement's first column, grouped as GROUP BY groups it: numbers by value (-0 is 0),
// then texts, then blobs, the last two by their bytes.
struct GroupedValue {
    int kind = 0;  // 1 number, 2 text, 3 blob
    double number = 0;
    std::string bytes;  // a text's or blob's bytes
    std::string shown;  // the value's text
    std::int64_t lines = 0;
};

// The order GROUP BY (and ORDER BY) gives two grouped values.
bool groupedBefore(const GroupedValue& a, const GroupedValue& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 1) return a.number < b.number;
    return a.bytes < b.bytes;
}

// The groups of a statement's first column, in the order their first row came; Group extends
// GroupedValue with what the caller adds up.
template <class Group>
class ValueGroups {
public:
    Group& of(Statement& st) {
        const int type = st.columnType(0);
        key_.clear();
        double number = 0;
        if (type == 1 || type == 2) {
            number = st.getDouble(0);
            if (number == 0) number = 0;  // -0 is 0
            key_ += '\x01';
            key_.append(reinterpret_cast<const char*>(&number), sizeof number);
        } else {
            key_ += type == 4 ? '\x03' : '\x02';
            key_.append(st.textView(0));
        }
        const std::uint32_t k = keys_.ofText(key_);
        if (k >= groupOfKey_.size()) groupOfKey_.resize(k + 1, 0);
        if (groupOfKey_[k] == 0) {
            Group& g = groups.emplace_back();
            g.kind = key_[0];
            g.number = number;
            if (g.kind != 1) g.bytes = key_.substr(1);
            g.shown = exactCellText(st, 0);
            groupOfKey_[k] = static_cast<std::uint32_t>(groups.size());
        }
        return groups[groupOfKey_[k] - 1];
    }

    std::vector<Group> groups;

private:
    Values keys_;
    std::vector<std::uint32_t> groupOfKey_;
    std::string key_;
};

// Rows of two columns on their way from the reading thread to the thread that groups them, in
// reading order: each value's storage class and bytes as the reading prepared them, and room for the
// hash of the first (worked out by the grouping, which has time to spare) and for a mark the
// grouping may set on a row it looked at ahead. Full at kRows rows or kBytes bytes, so the offsets
// stay small (a value is at most 2^31 - 1 bytes in SQLite) and a hand-over, which may wake the other
// thread, comes once per some thousand rows. A batch is small
// (about half a megabyte with its rows): the batches are made afresh for every analysis, and each
// 4 KB page of them first touched costs a fault that on a virtual machine takes longer than
// grouping a hundred rows; small ones also stay in the processors' caches between the threads.
struct PairBatch {
    static constexpr std::size_t kRows = 8192;
    static constexpr std::size_t kBytes = std::size_t{1} << 18;
    struct Row {
        std::uint64_t hash = 0;
        std::uint32_t firstAt = 0, firstSize = 0, secondAt = 0, secondSize = 0;
        std::uint8_t firstType = 5, secondType = 5;  // storage classes (Statement::columnType)
        bool mark = false;
    };
    std::vector<Row> rows;
    ScratchBuffer<char> bytes;  // each value written where its room is made, the room not cleared first

    // Room for a full batch made at once, below the size that is mapped in large pages (which would
    // be resident as a whole): a batch only outgrows it with a value of its own over some 16 KB.
    PairBatch() {
        rows.reserve(kRows);
        bytes.reserve(kBytes + kBytes / 16);
    }

    bool empty() const { return rows.empty(); }
    bool full() const { return rows.size() >= kRows || bytes.size() >= kBytes; }
    void clear() {
        rows.clear();
        bytes.resize(0);
    }
    std::string_view first(const Row& r) const { return std::string_view(bytes.data() + r.firstAt, r.firstSize); }
    std::string_view second(const Row& r) const { return std::string_view(bytes.data() + r.secondAt, r.secondSize); }
    // Room for a value of `size` bytes behind the others, noted as the value at (at, sizeOf): where
    // the caller writes it.
    char* room(std::size_t size, std::uint32_t& at, std::uint32_t& sizeOf) {
        at = static_cast<std::uint32_t>(bytes.size());
        sizeOf = static_cast<std::uint32_t>(size);
        return bytes.extend(size);
    }
    // The value's bytes as they are.
    void copy(std::string_view value, std::uint32_t& at, std::uint32_t& sizeOf) {
        char* to = room(value.size(), at, sizeOf);
        if (!value.empty()) std::memcpy(to, value.data(), value.size());
    }
};

// Reads the statement's rows on the calling thread and hands them in batches to a thread of its own,
// so that the database's reading and the forming of the groups overlap; fill(st, batch) appends one
// row. On that thread each row of a batch is asked ahead (ask(batch, i), RowsAhead::kAhead rows
// before its turn: where its look-ups will go) and then grouped (group(batch, i)), in reading order.
// Returns once every row is grouped. A failure of the grouping comes back as an exception here; a
// failure of the reading stops the grouping before the exception leaves.
template <class Fill, class Ask, class Group>
void groupOnThread(Statement& st, Fill&& fill, Ask&& ask, Group&& group) {
    readers::BatchPipe<PairBatch> pipe([&ask, &group](PairBatch& batch) {
        constexpr std::size_t kAhead = RowsAhead::kAhead;
        const std::size_t n = batch.rows.size();
        for (std::size_t i = 0; i < n && i < kAhead; ++i) ask(batch, i);
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) ask(batch, i + kAhead);
            group(batch, i);
        }
    });
    std::string message;
    while (st.step()) {
        fill(st, pipe.filling());
        if (pipe.filling().full() && !pipe.handOver(message)) throw std::runtime_error(message);
    }
    if (!pipe.handOver(message) || !pipe.waitIdle(message)) throw std::runtime_error(message);
}

// The `ask` of groupOnThread for groups by the first value of a row (never NULL): its hash, and the
// place of its look-up in `values` asked for.
auto askByFirstValue(const Values& values) {
    return [&values](PairBatch& batch, std::size_t i) {
        PairBatch::Row& r = batch.rows[i];
        r.hash = Values::valueHash(r.firstType, batch.first(r));
        values.prefetchTextHash(r.hash);
    };
}

}  // namespace

// TRIM(x) of SQLite: blanks (only " ") off both ends.
std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The normalised name of the analysis, as its statement forms it: UPPER(TRIM(COALESCE(PartyNm, '')))
// (ASCII letters only), then ".", "'", "’", " " and "-" removed, one after the other in that
// order (a removal can join the bytes of a later one).
// Done in two passes: the upper case without "." and "'" (removals of single bytes, in any order);
// then the "’" found in that text from left to right, and " " and "-" left out of what remains (a
// "’" that only their removal would join stays, as it does when they go last).
void normaliseName(std::string_view trimmed, std::string& out) {
    out.resize(trimmed.size());
    std::size_t n = 0;
    for (const char c : trimmed)
        if (c != '.' && c != '\'') out[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n;) {
        const char c = out[i];
        if (c == '\xE2' && i + 2 < n && out[i + 1] == '\x80' && out[i + 2] == '\x99') {
            i += 3;
        } else {
            if (c != ' ' && c != '-') out[kept++] = c;
            ++i;
        }
    }
    out.resize(kept);
}

// Whether a trimmed name keeps some byte once normalised (normaliseName): at once when it has a byte
// that no removal takes, else by normalising it.
bool normalisesToSomething(std::string_view trimmed, std::string& scratch) {
    for (const char c : trimmed)
        if (c != '.' && c != '\'' && c != ' ' && c != '-' && c != '\xE2' && c != '\x80' && c != '\x99') return true;
    normaliseName(trimmed, scratch);
    return !scratch.empty();
}

void ibanWithSeveralNames(Db& db, Dataset& table) {
    // The rows the grouping sees: a name that is not empty once normalised and an IBAN that is not
    // blank. The names are trimmed and normalised here (the database's REPLACE chain costs more than
    // reading the whole table). An IBAN with one name (the common case) needs no normalised form:
    // the forms are made and kept only from an IBAN's second name on (its first name's form then
    // too), each name once (a name met again has the form it had).
    Statement statement = db.prepare("SELECT PartyIBAN, PartyNm FROM Transactions " + mainFilter());
    Values ibans;
    ScratchBuffer<FewTexts> groups;  // the names of each IBAN, by the number of the IBAN
    DistinctTexts normalisedSeen, namesSeen;
    // The normalised forms of the IBANs of several names, by their place among those groups
    // (FewTexts::more of their names).
    std::vector<FewTexts> normalisedOf;
    std::string normalised;
    // The number of distinct normalised forms of an IBAN's names.
    auto normalisedCount = [&](const FewTexts& names) -> std::int64_t {
        if (!names.any()) return 0;
        return names.more ? normalisedSeen.count(normalisedOf[names.more - 1]) : 1;
    };
    // The reading thread leaves out the rows without an IBAN or a name and trims the names; the
    // grouping thread hashes the IBANs and asks for the place of a row's look-up a few rows before it
    // comes to the row.
    auto fill = [](Statement& row, PairBatch& batch) {
        int ibanType = 5;
        const std::string_view iban = row.typedView(0, ibanType);
        if (ibanType == 5) return;
        if (trimBlanks(iban).empty()) return;
        const std::string_view trimmed = trimBlanks(row.textView(1));
        if (trimmed.empty()) return;  // NULL or blanks: nothing once normalised
        PairBatch::Row& r = batch.rows.emplace_back();
        r.firstType = static_cast<std::uint8_t>(ibanType);
        batch.copy(iban, r.firstAt, r.firstSize);
        r.secondType = 3;
        batch.copy(trimmed, r.secondAt, r.secondSize);
    };
    const auto ask = askByFirstValue(ibans);
    auto group = [&](const PairBatch& batch, std::size_t i) {
        const PairBatch::Row& r = batch.rows[i];
        const std::string_view trimmed = batch.second(r);
        const std::uint32_t key = ibans.ofValue(r.firstType, batch.first(r), r.hash);
        while (groups.size() <= key) groups.push_back(FewTexts{});
        FewTexts& names = groups[key];
        // A name the group has: nothing new (its normalised form is counted already).
        if (namesSeen.contains(key, names, trimmed)) return;
        if (!names.any()) {
            if (normalisesToSomething(trimmed, normalised)) namesSeen.add(key, names, trimmed);
            return;
        }
        normaliseName(trimmed, normalised);
        if (normalised.empty()) return;
        namesSeen.add(key, names, trimmed);
        if (names.more > normalisedOf.size()) {
            // The second name: the first one's form goes first, as it came first.
            FewTexts& forms = normalisedOf.emplace_back();
            std::string first;
            normaliseName(namesSeen.firstValue(names), first);
            normalisedSeen.add(key, forms, first);
        }
        normalisedSeen.add(key, normalisedOf[names.more - 1], normalised);
    };
    groupOnThread(statement, fill, ask, group);
    std::vector<std::uint32_t> shown;
    for (std::uint32_t key = 0; key < groups.size(); ++key)
        if (normalisedCount(groups[key]) > 1) shown.push_back(key);
    // ORDER BY countPartyNM DESC, PartyIBAN.
    if (!shown.empty()) {
        const std::vector<std::uint32_t> rank = ibans.ranks();
        std::sort(shown.begin(), shown.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::int64_t ca = normalisedCount(groups[a]);
            const std::int64_t cb = normalisedCount(groups[b]);
            if (ca != cb) return ca > cb;
            return rank[a] < rank[b];
        });
    }
    table.AddHead("PartyIBAN", kTypeText);
    table.AddHead("countPartyNM", kTypeCount);
    table.AddHead("DoubleNames", kTypeText);
    std::string joined;
    for (const std::uint32_t key : shown) {
        table.appendCell(ibans.text(key));
        table.appendCell(std::to_string(normalisedCount(groups[key])));
        namesSeen.joined(groups[key], joined);
        table.appendCell(joined);
    }
    table.updateRowcount();
}

void nameWithSeveralIbans(Db& db, Dataset& table) {
    // Grouped by UPPER(PartyNM): NULL, or the text with its ASCII letters in upper case. A group's
    // IBANs are compared by their kind (text or blob) and bytes.
    Statement st = db.prepare("SELECT PartyNM, PartyIBAN FROM Transactions " + mainFilter());
    Values names;
    ScratchBuffer<FewTexts> groups;  // by the number of their name; [0]: NULL
    DistinctTexts seen;
    std::vector<std::uint32_t> several;  // the names of groups of two IBANs or more
    bool haveNull = false;
    // The reading thread puts each name in upper case; the grouping thread works out its hash and
    // asks for the place of its look-up a few rows before it comes to the row. Once the groups hold
    // many IBANs beyond their first (seen.manyPairs), half as far ahead, that place now in the
    // cache, the name's group is guessed by the hash alone; a row whose name was met before (a group
    // that may be about to get a further IBAN) has its IBAN hashed there and the place of the
    // pair's look-up asked for too, unless it is the group's one IBAN again (no look-up to come).
    // On a set of few names and many IBANs that look-up, in a table of a million pairs, is
    // otherwise a cache miss for every row. The IBAN's hash stays beside the row (marked in
    // Row::mark) for the grouping to use.
    auto fill = [](Statement& row, PairBatch& batch) {
        PairBatch::Row& r = batch.rows.emplace_back();
        int type = 5;
        const std::string_view name = row.typedView(0, type);
        r.firstType = static_cast<std::uint8_t>(type);
        if (type != 5) upperAsciiInto(name, batch.room(name.size(), r.firstAt, r.firstSize));
        const std::string_view iban = row.typedView(1, type);
        r.secondType = static_cast<std::uint8_t>(type);
        if (type != 5) {
            // The IBAN with its kind in front: a text and a blob of the same bytes differ.
            char* to = batch.room(iban.size() + 1, r.secondAt, r.secondSize);
            to[0] = Values::kindOf(r.secondType);
            if (!iban.empty()) std::memcpy(to + 1, iban.data(), iban.size());
        }
    };
    std::vector<std::uint64_t> ibanHashes(PairBatch::kRows);  // by the row's place in its batch
    auto ask = [&](PairBatch& batch, std::size_t i) {
        PairBatch::Row& r = batch.rows[i];
        if (r.firstType != 5) {
            r.hash = Values::textHash(batch.first(r));
            names.prefetchTextHash(r.hash);
        }
        constexpr std::size_t kNear = RowsAhead::kAhead / 2;
        if (!seen.manyPairs() || i < kNear || i - kNear >= ibanHashes.size()) return;
        PairBatch::Row& near = batch.rows[i - kNear];
        if (near.secondType == 5) return;
        const std::uint32_t guess = near.firstType == 5 ? Values::kNull : names.probableOfHash(near.hash);
        if (guess == Values::kNull && near.firstType != 5) return;  // a name not met before
        if (guess < groups.size()) {
            // Its one IBAN again (a name of one IBAN, the common case): no look-up to come.
            const FewTexts& g = groups[guess];
            if (g.any() && g.more == 0 && seen.firstValue(g) == batch.second(near)) return;
        }
        ibanHashes[i - kNear] = DistinctTexts::valueHash(batch.second(near));
        near.mark = true;
        seen.prefetchPair(guess, ibanHashes[i - kNear]);
    };
    auto group = [&](const PairBatch& batch, std::size_t i) {
        const PairBatch::Row& r = batch.rows[i];
        std::uint32_t name = Values::kNull;
        if (r.firstType != 5)
            name = names.ofText(batch.first(r), r.hash);
        else
            haveNull = true;
        while (groups.size() <= name) groups.push_back(FewTexts{});
        // COUNT(DISTINCT) leaves NULL out; the group is there. The groups of several IBANs, each
        // listed when its second IBAN comes.
        if (r.secondType != 5 && seen.add(name, groups[name], batch.second(r), r.mark ? &ibanHashes[i] : nullptr) &&
            seen.count(groups[name]) == 2)
            several.push_back(name);
    };
    groupOnThread(st, fill, ask, group);
    // Every name met is a group (NULL only when a row had it). ORDER BY countIBAN DESC as SQLite
    // sorts it: groups of one count come out in the reverse of the GROUP BY order. The groups of
    // several IBANs (known from the reading, mostly few) are sorted by count and their place in that
    // order and come first; then one walk through the names in that order writes the groups of one
    // IBAN as it meets them and keeps those of none (NULL IBANs only) for the end.
    auto shownName = [&](std::uint32_t name) { return name < groups.size() && (name != Values::kNull || haveNull); };
    const Values::Sorted order = names.sortedLast();  // no look-ups from here on
    if (!several.empty()) {
        // Their place among themselves in that order: NULL, first in GROUP BY order, comes last.
        std::vector<std::uint32_t> named;
        named.reserve(several.size());
        for (const std::uint32_t name : several)
            if (name != Values::kNull) named.push_back(name);
        struct Place {
            std::int64_t count;
            std::uint32_t at, name;
        };
        std::vector<Place> byCount;
        byCount.reserve(several.size());
        auto place = [&](std::uint32_t name) {
            byCount.push_back({seen.count(groups[name]), static_cast<std::uint32_t>(byCount.size()), name});
        };
        names.visitInOrder(
            names.sorted(named), true, [&](std::uint32_t name, std::string_view) { place(name); },
            [](std::uint32_t) {});
        if (named.size() < several.size()) place(Values::kNull);
        std::sort(byCount.begin(), byCount.end(), [](const Place& a, const Place& b) {
            if (a.count != b.count) return a.count > b.count;
            return a.at < b.at;
        });
        for (std::size_t i = 0; i < byCount.size(); ++i) several[i] = byCount[i].name;
    }
    table.AddHead("PartyNM", kTypeText);
    table.AddHead("countIBAN", kTypeCount);
    table.AddHead("IBANlijst", kTypeText);
    // The table sized once, from what the groups hold: its texts then come in one region of large
    // pages instead of heap blocks growing up to it (each of their 4 KB pages a fault of its own).
    // A name's bytes and its kind byte, about the count's digits, and the IBANs shown.
    const std::size_t rows = names.count() + (haveNull ? 1 : 0);
    table.sData.reserve(3 * rows, names.bytes() + seen.bytes());
    std::string joined;
    char number[kNumberTextSize];
    auto writeRow = [&](std::string_view name, std::int64_t count, const FewTexts& ibans) {
        table.appendCell(name);
        const char* end = std::to_chars(number, number + kNumberTextSize, count).ptr;
        table.appendCell(std::string_view(number, static_cast<std::size_t>(end - number)));
        table.appendCell(seen.joinedView(ibans, joined, 1));
    };
    for (const std::uint32_t name : several) writeRow(names.text(name), seen.count(groups[name]), groups[name]);
    // In order the names' groups lie all over the memory: a group is asked for kVisitAhead names
    // ahead, its first IBAN (known once the group is in the cache) half as far ahead.
    constexpr std::size_t kRing = 2 * Values::kVisitAhead;
    std::uint32_t upcoming[kRing] = {};
    std::size_t asked = Values::kVisitAhead, visited = 0;  // the first kVisitAhead come unasked
    std::vector<std::uint32_t> none;                       // the names of groups without an IBAN
    names.visitInOrder(
        order, true,
        [&](std::uint32_t name, std::string_view text) {
            const std::size_t next = visited + Values::kVisitAhead / 2;
            if (next >= Values::kVisitAhead && next < asked) {
                const std::uint32_t soon = upcoming[next % kRing];
                if (soon < groups.size()) seen.prefetch(groups[soon]);
            }
            ++visited;
            if (!shownName(name)) return;
            const FewTexts& g = groups[name];
            const std::int64_t count = seen.count(g);
            if (count == 1)
                writeRow(text, 1, g);
            else if (count == 0)
                none.push_back(name);
        },
        [&](std::uint32_t name) {
            upcoming[asked++ % kRing] = name;
            if (name < groups.size()) __builtin_prefetch(&groups[name]);
        });
    for (const std::uint32_t name : none) writeRow(names.text(name), 0, groups[name]);
    table.updateRowcount();
}

void forDistinctCounterpartyIbans(Db& db, bool (*keep)(std::string_view),
                                  const std::function<void(std::string_view)>& visit,
                                  const std::function<void(std::size_t, std::size_t)>& expect) {
    Statement st = db.prepare("SELECT PartyIBAN FROM Transactions" + mainFilter());
    Values ibans;
    std::uint32_t known = 0;            // the values numbered so far
    ScratchBuffer<std::uint32_t> kept;  // the numbers of the values kept, as they came
    bool haveNull = false;
    // The reading thread copies the values (NULL only noted); the grouping thread works out each
    // row's hash a few rows ahead, numbers the values and asks keep about each value the first time
    // it meets it, noting the new ones kept, so only those are sorted. A value met again (the common
    // case on a set of few counterparties) is not checked again; where every value is met once, a
    // third thread for the checks cost more processor time than it saved in the clock.
    auto fill = [&haveNull](Statement& row, PairBatch& batch) {
        int type = 5;
        const std::string_view iban = row.typedView(0, type);
        if (type == 5) {
            haveNull = true;
            return;
        }
        PairBatch::Row& r = batch.rows.emplace_back();
        r.firstType = static_cast<std::uint8_t>(type);
        batch.copy(iban, r.firstAt, r.firstSize);
    };
    const auto ask = askByFirstValue(ibans);
    auto group = [&](const PairBatch& batch, std::size_t i) {
        const PairBatch::Row& r = batch.rows[i];
        const std::string_view value = batch.first(r);
        const std::uint32_t id = ibans.ofValue(r.firstType, value, r.hash);
        if (id <= known) return;
        known = id;
        if (keep(value)) kept.push_back(id);
    };
    groupOnThread(st, fill, ask, group);
    // Every value met is a group, NULL (first) only when a row had it.
    const bool nullKept = haveNull && keep(std::string_view());
    if (expect && ibans.count() > 0) {
        // The values kept are taken to be of the values' mean size (their kind bytes left out).
        const std::size_t mean = (ibans.bytes() - ibans.count()) / ibans.count();
        expect(kept.size() + (nullKept ? 1 : 0), kept.size() * mean);
    }
    if (nullKept) visit(std::string_view());
    const Values::Sorted order = ibans.sortedLast(std::span<const std::uint32_t>(kept.data(), kept.size()));
    ibans.visitInOrder(
        order, false, [&](std::uint32_t, std::string_view text) { visit(text); }, [](std::uint32_t) {});
}

void sumsPerCounterpartyIban(Db& db, Dataset& table) {
    // The three summed expressions are worked out by the database, so each value has the type the
    // grouped statement would sum; the sums are made in reading order, as the database feeds them.
    const std::string own = kOwnAmount;
    Statement st = db.prepare("SELECT PartyIBAN, PartyNm, CASE WHEN CdtDbtInd = 'CRDT' THEN " + own +
                              " ELSE 0 END, CASE WHEN CdtDbtInd = 'DBIT' THEN " + own + " ELSE 0 END, " +
                              std::string(kSignedAmount) + " FROM Transactions " + mainFilter());
    // A group's MIN(UPPER(PartyNm)) lives in one arena of names: a smaller name is added behind, so
    // the arena holds at most one name per row and no group holds an allocation of its own.
    struct Sums {
        std::uint32_t key = 0;
        std::uint32_t nameSize = 0;
        std::size_t nameAt = 0;
        bool haveName = false;
        std::int64_t lines = 0;
        SqlSum in, out, saldo;
    };
    Values ibans;
    // By the number of their key; [0]: NULL, a group only with rows. In chunks of 65,536 groups (about
    // 10 MB) in large pages: a million groups in chunks of a few hundred kilobytes took a fault for
    // every 4 KB page as they were added.
    ChunkedArray<Sums, 16> groups;
    groups.emplace_back();
    std::string upper, names;
    RowsAhead rows(st, {0, 1});
    auto ahead = [&](RowsAhead::Row& row) { ibans.remember(row, 0); };
    auto near = [&](const RowsAhead::Row& row) {
        const std::uint32_t probable = ibans.probableRemembered(row, 0);
        ibans.prefetchPlace(probable);
        groups.prefetch(probable);
    };
    while (const RowsAhead::Row* row = rows.next(ahead, near)) {
        const RowsAhead::Row& r = *row;
        const std::uint32_t key = ibans.ofRemembered(r, 0);
        if (key == groups.size()) groups.emplace_back();
        Sums& g = groups[key];
        g.key = key;
        ++g.lines;  // every row of the group, also the group without a counterparty IBAN
        if (r.columnType(1) != 5) {
            toUpperAscii(r.textView(1), upper);
            if (!g.haveName || std::string_view(upper) < std::string_view(names).substr(g.nameAt, g.nameSize)) {
                g.nameAt = names.size();
                g.nameSize = static_cast<std::uint32_t>(upper.size());
                names += upper;
                g.haveName = true;
            }
        }
        g.in.add(r, 2);
        g.out.add(r, 3);
        g.saldo.add(r, 4);
    }
    table.AddHead("PartyIBAN", kTypeText);
    table.AddHead("PartyNm", kTypeText);
    table.AddHead("LineCount", kTypeCount);
    table.AddHead("CashIN", kTypeAmount);
    table.AddHead("CashOUT", kTypeAmount);
    table.AddHead("Saldo", kTypeAmount);
    table.sData.reserve(groups.size() * 6);
    char buffer[kNumberTextSize];
    // Every key met is a group: the groups come in the order of their keys, in no order in memory.
    // A group spans several cache lines and its name lies elsewhere: all its lines are asked for
    // kVisitAhead groups ahead, its name (known once the group is in the cache) half as far ahead.
    constexpr std::size_t kRing = 2 * Values::kVisitAhead;
    std::uint32_t upcoming[kRing] = {};
    std::size_t asked = Values::kVisitAhead, visited = 0;  // the first kVisitAhead come unasked
    auto askGroup = [&](std::uint32_t key) {
        if (key >= groups.size()) return;
        const char* at = reinterpret_cast<const char*>(&groups[key]);
        for (std::size_t line = 0; line < sizeof(Sums); line += 64) __builtin_prefetch(at + line);
    };
    ibans.visitInOrder(
        ibans.sortedLast(), false,
        [&](std::uint32_t key, std::string_view iban) {
            const std::size_t next = visited + Values::kVisitAhead / 2;
            if (next >= Values::kVisitAhead && next < asked) {
                const std::uint32_t soon = upcoming[next % kRing];
                if (soon < groups.size()) __builtin_prefetch(names.data() + groups[soon].nameAt);
            }
            ++visited;
            const Sums& g = groups[key];
            if (g.lines == 0) return;
            table.appendCell(iban);
            table.appendCell(std::string_view(names).substr(g.nameAt, g.nameSize));
            const char* end = std::to_chars(buffer, buffer + kNumberTextSize, g.lines).ptr;
            table.appendCell(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
            table.appendCell(g.in.text(buffer));
            table.appendCell(g.out.text(buffer));
            table.appendCell(g.saldo.text(buffer));
        },
        [&](std::uint32_t key) {
            upcoming[asked++ % kRing] = key;
            askGroup(key);
        });
    table.updateRowcount();
}

void riskScoreSummary(Db& db, Dataset& table) {
    // GROUP BY COALESCE(RiskScore, 0): numbers by value, then texts, then blobs by their bytes, shown
    // ORDER BY ... DESC; each group sums ABS(COALESCE(Amt, 0)) as the database works it out.
    Statement st = db.prepare("SELECT COALESCE(RiskScore, 0), ABS(COALESCE(Amt, 0)) FROM RisicoclassificatieKV");
    struct Score : GroupedValue {
        SqlSum sum;
    };
    ValueGroups<Score> grouping;
    while (st.step()) {
        Score& s = grouping.of(st);
        ++s.lines;
        s.sum.add(st, 1);
    }
    std::vector<Score>& scores = grouping.groups;
    std::sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) { return groupedBefore(b, a); });
    table.AddHead("RiskScore", kTypeCode);
    table.AddHead("LinesCount", kTypeCount);
    table.AddHead("TotalABSamnt", kTypeAmount);
    for (const Score& s : scores) {
        table.appendCell(s.shown);
        table.appendCell(std::to_string(s.lines));
        table.appendCell(s.sum.text());
    }
    table.updateRowcount();
}

void riskFlagSummary(Db& db, Dataset& table, std::span<const RiskFlag> flags) {
    // One pass in place of one pass per flag: the database tells for each flag whether "flag = 1".
    std::string sql = "SELECT ABS(COALESCE(Amt, 0))";
    for (const RiskFlag& flag : flags) sql += std::string(", ") + flag.column + " = 1";
    Statement st = db.prepare(sql + " FROM RisicoclassificatieKV");
    struct Flag {
        const char* column;
        std::string explanation;
        std::int64_t lines = 0;
        SqlSum sum;
    };
    std::vector<Flag> counts;
    for (const RiskFlag& flag : flags) counts.push_back(Flag{flag.column, riskFlagExplanation(flag), 0, SqlSum()});
    const int n = static_cast<int>(flags.size());
    while (st.step()) {
        for (int f = 0; f < n; ++f) {
            if (st.columnType(f + 1) != 1 || st.getInt64(f + 1) != 1) continue;
            Flag& c = counts[static_cast<std::size_t>(f)];
            ++c.lines;
            c.sum.add(st, 0);
        }
    }
    // Only flags with rows form a group; ORDER BY LinesCount DESC, flag.
    std::erase_if(counts, [](const Flag& c) { return c.lines == 0; });
    std::sort(counts.begin(), counts.end(), [](const Flag& a, const Flag& b) {
        if (a.lines != b.lines) return a.lines > b.lines;
        return std::string_view(a.column) < std::string_view(b.column);
    });
    table.AddHead("flag", kTypeCode);
    table.AddHead("Explanation", kTypeText);
    table.AddHead("LinesCount", kTypeCount);
    table.AddHead("TotalABSamnt", kTypeAmount);
    for (const Flag& c : counts) {
        table.appendCell(c.column);
        table.appendCell(c.explanation);
        table.appendCell(std::to_string(c.lines));
        table.appendCell(c.sum.text());
    }
    table.updateRowcount();
}

void amountsWithFirstDigit(Db& db, Dataset& table, const std::string& digit) {
    // The statement's own rows (its test on the text of the amount stays the database's), grouped
    // here by amount: numbers by value, then texts, then blobs by their bytes; then ORDER BY the
    // count DESC as SQLite sorts it, groups of one count in the reverse of that order.
    // The main filter goes first, so the dear test on the amount's text runs only for rows it keeps.
    const std::string own = kOwnAmount;
    const std::string filter = mainFilter();
    Statement st = db.prepare("SELECT " + own + " FROM Transactions" + (filter.empty() ? " WHERE" : filter + " AND") +
                              " (substr(CAST(ABS(" + own + " * 100) AS TEXT),1,1) = ?)");
    st.bind(1, digit);
    ValueGroups<GroupedValue> grouping;
    while (st.step()) {
        if (st.columnType(0) == 5) continue;  // COUNT(amount) leaves NULL out; its test never holds for NULL anyway
        ++grouping.of(st).lines;
    }
    std::vector<GroupedValue>& amounts = grouping.groups;
    std::sort(amounts.begin(), amounts.end(),
              [](const GroupedValue& a, const GroupedValue& b) { return groupedBefore(b, a); });
    std::stable_sort(amounts.begin(), amounts.end(),
                     [](const GroupedValue& a, const GroupedValue& b) { return a.lines > b.lines; });
    table.AddHead("amnt", kTypeText);
    table.AddHead("LinesCount", kTypeCount);
    table.sData.reserve(amounts.size() * 2);
    for (const GroupedValue& a : amounts) {
        table.appendCell(a.shown);
        table.appendCell(std::to_string(a.lines));
    }
    table.updateRowcount();
}

}  // namespace Dunmere::support
