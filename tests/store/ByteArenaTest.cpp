// The result table's byte arena: texts stay intact while it moves from small heap blocks to large
// reserved regions, the most recent allocation grows and shrinks in place, alignment holds, and a
// moved arena keeps its texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/LargePages.h"
#include "store/ByteArena.h"

namespace {

std::string textOf(std::size_t i) { return "row " + std::to_string(i) + std::string(i % 50, 'x'); }

}  // namespace

TEST(ByteArena, TextsStayIntactFromHeapBlocksIntoRegions) {
    ByteArena arena;
    std::vector<std::pair<const char*, std::size_t>> texts;
    // About 10 MB of texts: past the heap blocks into a reserved region.
    for (std::size_t i = 0; i < 300000; ++i) {
        const std::string t = textOf(i);
        char* p = arena.allocate(t.size());
        std::memcpy(p, t.data(), t.size());
        texts.emplace_back(p, t.size());
    }
    // One piece larger than a region gets a region of its own.
    const std::size_t big = std::size_t{70} << 20;
    char* large = arena.allocate(big, 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 16, 0u);
    std::memset(large, 'L', big);
    // Aligned allocations after it.
    for (std::size_t align : {1u, 2u, 4u, 8u, 16u}) {
        char* p = arena.allocate(3, align);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << align;
        std::memcpy(p, "abc", 3);
    }

    ByteArena moved(std::move(arena));
    EXPECT_EQ(arena.memoryBytes(), 0u);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) wrong += std::string(texts[i].first, texts[i].second) != textOf(i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(large[0], 'L');
    EXPECT_EQ(large[big - 1], 'L');
    // The memory counted: at least what was written, in whole large pages for the regions.
    EXPECT_GE(moved.memoryBytes(), big);
    EXPECT_LT(moved.memoryBytes(), big + (std::size_t{64} << 20));

    ByteArena target;
    target.allocate(10);
    target = std::move(moved);
    EXPECT_EQ(std::string(texts.back().first, texts.back().second), textOf(texts.size() - 1));
    target.release();
    EXPECT_LT(target.memoryBytes(), 4096u);  // only the emptied list of blocks
}

TEST(ByteArena, MostRecentAllocationGrowsAndShrinksInPlace) {
    ByteArena arena;
    char* a = arena.allocate(10);
    char* b = arena.allocate(10);
    EXPECT_FALSE(arena.extend(a, 10, 20));  // not the most recent
    EXPECT_TRUE(arena.extend(b, 10, 100));
    arena.shrink(b, 100, 5);
    char* c = arena.allocate(1);
    EXPECT_EQ(c, b + 5);                                     // the shrunk end was given back
    EXPECT_FALSE(arena.extend(c, 1, std::size_t{1} << 30));  // no room in the block: nothing changes
    char* d = arena.allocate(1);
    EXPECT_EQ(d, c + 1);
}
