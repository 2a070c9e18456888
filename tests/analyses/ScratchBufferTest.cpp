// The analyses' scratch buffer: values survive every growth, from the heap into mapped regions and
// between regions, for a value size that does not divide the large page; moves hand the memory on;
// a fresh region reads zero and a region passes to a buffer of another type;
// room taken at once in a large buffer is backed before it is written; piece lists read back in order
// and give their pieces back as read, or a batch at a time.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analyses/ScratchBuffer.h"

using Dunmere::support::ScratchBuffer;

namespace {

struct Entry {  // 24 bytes: a large page holds no whole number of them
    std::uint64_t key;
    std::uint64_t row;
    std::uint32_t month;
    std::uint32_t group;
};

Entry entry(std::uint64_t i) {
    return {i * 7919u, i, static_cast<std::uint32_t>(i % 12), static_cast<std::uint32_t>(i % 1000)};
}

bool same(const Entry& a, const Entry& b) {
    return a.key == b.key && a.row == b.row && a.month == b.month && a.group == b.group;
}

}  // namespace

TEST(ScratchBuffer, ValuesSurviveGrowthFromHeapIntoMappedRegions) {
    constexpr std::uint64_t kCount = 400000;  // about 9.6 MB: several growths past 2 MB
    ScratchBuffer<Entry> buffer;
    for (std::uint64_t i = 0; i < kCount; ++i) buffer.push_back(entry(i));
    ASSERT_EQ(buffer.size(), kCount);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < kCount; ++i) wrong += !same(buffer[i], entry(i));
    EXPECT_EQ(wrong, 0u);

    // Moved on, twice, and appended to after the move.
    ScratchBuffer<Entry> moved(std::move(buffer));
    EXPECT_TRUE(buffer.empty());
    ScratchBuffer<Entry> small(10);
    small.push_back(entry(1));
    small = std::move(moved);
    const Entry extra[2] = {entry(kCount), entry(kCount + 1)};
    small.append(extra, 2);
    ASSERT_EQ(small.size(), kCount + 2);
    EXPECT_TRUE(same(small[0], entry(0)));
    EXPECT_TRUE(same(small[kCount + 1], entry(kCount + 1)));

    // resize zeroes new values, also across a growth into a region; reserve keeps what is there.
    ScratchBuffer<std::uint32_t> words;
    words.push_back(5);
    words.resize(3u << 20);  // 12 MB
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[(3u << 20) - 1], 0u);
    words.reserve(5u << 20);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words.size(), 3u << 20);
    std::uint32_t* tail = words.extend(2);
    tail[0] = 7;
    tail[1] = 8;
    EXPECT_EQ(words[(3u << 20) + 1], 8u);
}

// A buffer without memory resized into a mapped region reads zero without being written first; a
// buffer that takes another's region starts empty in its memory and grows from there.
TEST(ScratchBuffer, FreshRegionsReadZeroAndRegionsPassToAnotherType) {
    ScratchBuffer<std::uint64_t> slots;
    slots.resize(std::size_t{1} << 20);  // 8 MB
    std::uint64_t nonZero = 0;
    for (std::size_t i = 0; i < slots.size(); i += 511) nonZero += slots[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = ~std::uint64_t{0};
    const void* region = slots.data();

    ScratchBuffer<Entry> entries;
    entries.takeRoom(slots);
    EXPECT_TRUE(slots.empty());
    EXPECT_EQ(slots.data(), nullptr);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(static_cast<const void*>(entries.data()), region);
    constexpr std::uint64_t kCount = 600000;  // about 14 MB: beyond the region taken
    Entry* room = entries.extend(kCount);
    for (std::uint64_t i = 0; i < kCount; ++i) room[i] = entry(i);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < kCount; ++i) wrong += !same(entries[i], entry(i));
    EXPECT_EQ(wrong, 0u);

    // A heap block stays where it is: the taker keeps no memory and the other its values.
    ScratchBuffer<std::uint64_t> small;
    small.push_back(3);
    ScratchBuffer<Entry> none;
    none.takeRoom(small);
    EXPECT_EQ(none.data(), nullptr);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0], 3u);
}

// A buffer that grows past half a megabyte lies in a mapped region (not in heap blocks of half and
// one megabyte, each page of which is a fault of its own), keeps its values on the way, and can pass
// the region on.
TEST(ScratchBuffer, BuffersPastHalfAMegabyteGrowIntoRegions) {
    ScratchBuffer<std::uint64_t> words;
    constexpr std::uint64_t kCount = 80000;  // 640 KB
    for (std::uint64_t i = 0; i < kCount; ++i) words.push_back(i * 3);
    const void* region = words.data();
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < kCount; ++i) wrong += words[i] != i * 3;
    EXPECT_EQ(wrong, 0u);
    ScratchBuffer<Entry> entries;
    entries.takeRoom(words);
    EXPECT_EQ(static_cast<const void*>(entries.data()), region);
    EXPECT_TRUE(words.empty());
}

TEST(ScratchBuffer, RoomTakenAtOnceIsBackedBeforeItIsWrittenAndNothingFarBeyond) {
    if (!largepages::backsAhead()) GTEST_SKIP() << "one processor, or no request to back pages ahead";
    // Room for 24 MB of values taken in one step (as a sort takes its second place) in a region of 32
    // MB: all of it is backed by the helper, in any order the caller then writes it, but not the end.
    constexpr std::size_t kMB = std::size_t{1} << 20;
    ScratchBuffer<std::uint64_t> buffer;
    buffer.reserve(32 * kMB / sizeof(std::uint64_t));
    std::uint64_t* room = buffer.extend(24 * kMB / sizeof(std::uint64_t));
    auto residentPages = [](const void* p, std::size_t bytes) {
        std::vector<unsigned char> pages(bytes / 4096);
        if (::mincore(const_cast<void*>(p), bytes, pages.data()) != 0) return std::size_t{0};
        std::size_t n = 0;
        for (unsigned char b : pages) n += b & 1;
        return n;
    };
    bool backed = false;
    for (int i = 0; i < 500 && !backed; ++i) {
        backed = residentPages(room, 24 * kMB) == 24 * kMB / 4096;
        if (!backed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(backed);
    // What was backed ahead reads as fresh memory; the last megabytes of the region stay untouched.
    EXPECT_EQ(room[24 * kMB / sizeof(std::uint64_t) - 1], 0u);
    EXPECT_EQ(residentPages(reinterpret_cast<const char*>(room) + 30 * kMB, 2 * kMB), 0u);
    for (std::size_t i = buffer.size(); i-- > 0;) room[i] = i * 3;  // written back to front
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) wrong += room[i] != i * 3;
    EXPECT_EQ(wrong, 0u);
}

// Piece lists: every list reads back its bytes in the order written, whatever the order of the lists
// and the sizes of the appends (pieces of 4 KB that double, an append larger than the largest piece,
// one larger than a shared region), and a piece read goes back to the system: its pages are no longer
// resident after the read.
TEST(PieceLists, ReadBackInOrderAndGivenBackAsReadWhileBackedAhead) {
    using Dunmere::support::PieceLists;
    constexpr std::size_t kLists = 300;
    PieceLists lists;
    std::vector<std::string> expected(kLists);
    auto append = [&](std::size_t list, std::size_t bytes, char seed) {
        std::string text(bytes, '\0');
        for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(seed + i * 31 + list);
        std::memcpy(lists.extend(list, bytes), text.data(), bytes);
        expected[list] += text;
    };
    for (std::size_t i = 0; i < 40000; ++i) append(i * 7919 % kLists, 1 + i % 600, static_cast<char>(i));
    append(7, 300u << 10, 'a');   // above the largest piece of a list
    append(5, 9u << 20, 'b');     // above half a shared region: a region of its own
    append(5, 10, 'c');
    const long page = ::sysconf(_SC_PAGESIZE);
    std::size_t stillResident = 0;
    for (std::size_t n = kLists; n-- > 0;) {
        const std::size_t list = (n * 17) % kLists;
        std::string actual;
        std::vector<const char*> pieces;
        lists.consume(list, [&](const char* begin, const char* end) {
            actual.append(begin, end);
            // Fuller than a small piece can be: a piece of whole pages, dropped once read.
            if (end - begin > 4064) pieces.push_back(begin);
        });
        ASSERT_EQ(actual, expected[list]) << list;
        for (const char* p : pieces) {
            unsigned char in = 0;
            auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~static_cast<std::uintptr_t>(page - 1));
            ASSERT_EQ(::mincore(start, static_cast<std::size_t>(page), &in), 0);
            stillResident += in & 1;
        }
        // Read once: a second read finds nothing.
        std::size_t again = 0;
        lists.consume(list, [&](const char* begin, const char* end) { again += static_cast<std::size_t>(end - begin); });
        EXPECT_EQ(again, 0u);
    }
    EXPECT_EQ(stillResident, 0u);
}

// A list per row (a booking date of its own in every row) costs about its rows, not a page each.
TEST(PieceLists, AListOfOneRowCostsAboutTheRow) {
    auto residentBytes = [] {
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return resident * ::sysconf(_SC_PAGESIZE);
    };
    Dunmere::support::PieceLists lists;
    constexpr std::size_t kLists = 100000;
    const long before = residentBytes();
    for (std::size_t i = 0; i < kLists; ++i) std::memset(lists.extend(i, 100), 'x', 100);
    // 100,000 rows of 100 bytes: some 15 MB with their pieces, where a page a list would be 400 MB.
    EXPECT_LT(residentBytes() - before, 100l << 20);
    std::size_t bytes = 0;
    lists.consume(kLists - 1, [&](const char* begin, const char* end) { bytes += static_cast<std::size_t>(end - begin); });
    EXPECT_EQ(bytes, 100u);
}

// Piece lists that give their pieces back in batches read back the same bytes, and once every list is
// read at most one batch of pieces is still resident, however many pieces there were.
TEST(PieceLists, GivenBackInBatchesReadBackTheSameAndHoldAtMostABatch) {
    constexpr std::size_t kLists = 400;
    Dunmere::support::PieceLists lists(true);
    std::vector<std::string> expected(kLists);
    for (std::size_t i = 0; i < 120000; ++i) {
        const std::size_t list = i * 7919 % kLists;
        const std::size_t bytes = 1 + i % 400;
        std::string text(bytes, '\0');
        for (std::size_t k = 0; k < bytes; ++k) text[k] = static_cast<char>(i + k * 13);
        std::memcpy(lists.extend(list, bytes), text.data(), bytes);
        expected[list] += text;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<std::pair<const char*, std::size_t>> pieces;  // pieces of whole pages, as read
    for (std::size_t n = 0; n < kLists; ++n) {
        const std::size_t list = (n * 31) % kLists;
        std::string actual;
        lists.consume(list, [&](const char* begin, const char* end) {
            actual.append(begin, end);
            if (end - begin > 4064) pieces.emplace_back(begin, static_cast<std::size_t>(end - begin));
        });
        ASSERT_EQ(actual, expected[list]) << list;
    }
    std::size_t total = 0, resident = 0;
    for (const auto& [p, bytes] : pieces) {
        auto* start = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) & ~static_cast<std::uintptr_t>(page - 1));
        const std::size_t span = static_cast<std::size_t>(p + bytes - start);
        std::vector<unsigned char> in((span + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
        ASSERT_EQ(::mincore(start, span, in.data()), 0);
        for (const unsigned char b : in) resident += b & 1;
        total += in.size();
    }
    // Some 22 MB read in pieces of whole pages: two batches and more.
    EXPECT_GT(total * static_cast<std::size_t>(page), 2 * largepages::DropBatch::kBatchBytes);
    EXPECT_LE(resident * static_cast<std::size_t>(page), largepages::DropBatch::kBatchBytes + 64 * static_cast<std::size_t>(page));
}
