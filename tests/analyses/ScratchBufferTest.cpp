// The analyses' scratch buffer: values survive every growth, from the heap into mapped regions and
// between regions, for a value size that does not divide the large page; moves hand the memory on.
#include <gtest/gtest.h>

#include <cstdint>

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
