// Regions mapped straight from the system: aligned to a large page, usable over their whole rounded
// size, nothing of the extra mapping left behind, and gone after unmapRegion. Backing ahead: the pages
// a few megabytes in front of a writer backed beforehand, nothing written changed, and nothing done for
// a region once it is stopped. Pages given back in batches.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/LargePages.h"

namespace {

// Whether the page at p is mapped in this process (msync answers ENOMEM for an unmapped one).
bool mapped(const void* p) {
    const long page = 4096;
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(page - 1));
    return ::msync(start, static_cast<std::size_t>(page), MS_ASYNC) == 0 || errno != ENOMEM;
}

}  // namespace

TEST(LargePages, MappedRegionsAreAlignedWholeAndGivenBack) {
    using largepages::kLargePage;
    EXPECT_EQ(largepages::wholeLargePages(1), kLargePage);
    EXPECT_EQ(largepages::wholeLargePages(kLargePage), kLargePage);
    EXPECT_EQ(largepages::wholeLargePages(kLargePage + 1), 2 * kLargePage);
    EXPECT_EQ(largepages::mapRegion(0), nullptr);
    EXPECT_EQ(largepages::mapRegion(static_cast<std::size_t>(-1)), nullptr);

    for (std::size_t bytes : {std::size_t{1}, kLargePage, kLargePage + 1, 3 * kLargePage - 5}) {
        for (bool reserveOnly : {false, true}) {
            auto* p = static_cast<unsigned char*>(largepages::mapRegion(bytes, reserveOnly));
            ASSERT_NE(p, nullptr) << bytes;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kLargePage, 0u) << bytes;
            const std::size_t size = largepages::wholeLargePages(bytes);
            // Fresh memory reads as zero and the whole rounded size can be written.
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[size - 1], 0);
            std::memset(p, 0xA5, size);
            EXPECT_EQ(p[size - 1], 0xA5);
            // The extra large page asked for the alignment does not stay mapped behind the region.
            EXPECT_FALSE(mapped(p + size)) << bytes;
            largepages::unmapRegion(p, bytes);
            EXPECT_FALSE(mapped(p)) << bytes;
            EXPECT_FALSE(mapped(p + size - 1)) << bytes;
        }
    }
    largepages::unmapRegion(nullptr, kLargePage);  // nothing to give back
}

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

// Whether every system page of [p, p + bytes) is backed (mincore: resident).
bool backed(const void* p, std::size_t bytes) {
    const std::size_t page = 4096;
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (::mincore(const_cast<void*>(p), bytes, pages.data()) != 0) return false;
    for (unsigned char b : pages)
        if (!(b & 1)) return false;
    return true;
}

// Whether no system page of [p, p + bytes) is backed.
bool unbacked(const void* p, std::size_t bytes) {
    const std::size_t page = 4096;
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (::mincore(const_cast<void*>(p), bytes, pages.data()) != 0) return false;
    for (unsigned char b : pages)
        if (b & 1) return false;
    return true;
}

// Waits up to five seconds for the helper to have backed [p, p + bytes).
bool becomesBacked(const void* p, std::size_t bytes) {
    for (int i = 0; i < 500; ++i) {
        if (backed(p, bytes)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(LargePages, BackAheadBacksAFewMegabytesBeforeTheWriterAndChangesNothingWritten) {
    if (!largepages::backsAhead()) GTEST_SKIP() << "one processor, or no request to back pages ahead";
    const std::size_t size = 64 * kMB;
    auto* region = static_cast<unsigned char*>(largepages::mapRegion(size, /*reserveOnly=*/true));
    ASSERT_NE(region, nullptr);
    {
        largepages::BackAhead ahead;
        ahead.start(region, region + size);
        // Before the first write: the first kBackAhead bytes, and nothing far beyond.
        EXPECT_TRUE(becomesBacked(region, largepages::kBackAhead));
        EXPECT_TRUE(unbacked(region + 16 * kMB, size - 16 * kMB));

        // A writer filling 20 MB byte pattern by byte pattern, telling how far it got.
        const std::size_t written = 20 * kMB;
        for (std::size_t i = 0; i < written; ++i) {
            region[i] = static_cast<unsigned char>(i * 7 + 3);
            if (i % 4096 == 0) ahead.reached(region + i + 1);
        }
        ahead.reached(region + written);
        EXPECT_TRUE(becomesBacked(region + written, largepages::kBackAhead));
        EXPECT_TRUE(unbacked(region + written + largepages::kBackAhead + 2 * kMB,
                             size - written - largepages::kBackAhead - 2 * kMB));
        // Backing pages never changes what the writer wrote.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < written; ++i) wrong += region[i] != static_cast<unsigned char>(i * 7 + 3);
        EXPECT_EQ(wrong, 0u);
        // Memory backed ahead and not yet written reads as fresh memory does.
        EXPECT_EQ(region[written + kMB], 0);
        ahead.stop();
    }
    largepages::unmapRegion(region, size);
}

TEST(LargePages, AStoppedBackAheadDropsWhatItHadNotDoneAndFreedRegionsAreLeftAlone) {
    if (!largepages::backsAhead()) GTEST_SKIP() << "one processor, or no request to back pages ahead";
    const std::size_t size = 16 * kMB;
    // Asked while the helper is held, then stopped: none of it is ever backed.
    auto* dropped = static_cast<unsigned char*>(largepages::mapRegion(size, true));
    auto* kept = static_cast<unsigned char*>(largepages::mapRegion(size, true));
    ASSERT_NE(dropped, nullptr);
    ASSERT_NE(kept, nullptr);
    largepages::holdBackAheadForTesting(true);
    largepages::BackAhead droppedAhead, keptAhead;
    droppedAhead.start(dropped, dropped + size);
    keptAhead.start(kept, kept + size);
    droppedAhead.stop();
    largepages::holdBackAheadForTesting(false);
    // The helper takes requests in order: once the later one is done, the dropped one would have been.
    EXPECT_TRUE(becomesBacked(kept, largepages::kBackAhead));
    EXPECT_TRUE(unbacked(dropped, size));
    keptAhead.stop();
    largepages::unmapRegion(kept, size);
    largepages::unmapRegion(dropped, size);

    // Regions freed right after they were started, while the helper may be at them, many times over,
    // each written as far as it got: nothing breaks, and a new region is fresh memory.
    for (int round = 0; round < 40; ++round) {
        auto* p = static_cast<unsigned char*>(largepages::mapRegion(size, true));
        ASSERT_NE(p, nullptr);
        largepages::BackAhead ahead;
        ahead.start(p, p + size);
        const std::size_t upTo = static_cast<std::size_t>(round % 5) * kMB;
        std::memset(p, 0x5A, upTo);
        ahead.reached(p + upTo);
        ahead.stop();
        largepages::unmapRegion(p, size);
    }
    auto* fresh = static_cast<unsigned char*>(largepages::mapRegion(size, true));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], 0);
    EXPECT_EQ(fresh[3 * kMB], 0);
    largepages::unmapRegion(fresh, size);
}

// Pages given back in a batch: nothing changes until the batch is given back (by flush, or by itself
// once a few megabytes are gathered), then exactly the pages added read as zero and are no longer
// resident, neighbours given back together included; pages not added keep what they held, and a
// batch that is forgotten gives nothing back.
TEST(LargePages, ADropBatchGivesBackExactlyItsPagesOnceGathered) {
    const std::size_t page = 4096;
    constexpr std::size_t kPages = 16;
    auto* region = static_cast<unsigned char*>(
        ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    auto fill = [&] {
        for (std::size_t i = 0; i < kPages; ++i) std::memset(region + i * page, static_cast<int>(i + 1), page);
    };
    auto holds = [&](std::size_t i) { return region[i * page] == i + 1 && region[i * page + page - 1] == i + 1; };
    fill();
    {
        largepages::DropBatch batch;
        batch.add(region + 6 * page, page);  // added out of order: 1-2 and 6 given back
        batch.add(region + page, page);
        batch.add(region + 2 * page, page);
        for (std::size_t i = 0; i < kPages; ++i) EXPECT_TRUE(holds(i)) << i;  // nothing given back yet
        batch.flush();
        for (std::size_t i : {1u, 2u, 6u}) {
            EXPECT_TRUE(unbacked(region + i * page, page)) << i;
            EXPECT_EQ(region[i * page], 0) << i;
            EXPECT_EQ(region[i * page + page - 1], 0) << i;
        }
        for (std::size_t i : {0u, 3u, 4u, 5u, 7u, 15u}) EXPECT_TRUE(holds(i)) << i;
        batch.flush();  // nothing gathered: nothing happens
        EXPECT_TRUE(holds(0));

        fill();
        batch.add(region + 3 * page, 2 * page);
        batch.forget();
    }  // the batch ends with nothing gathered
    for (std::size_t i = 0; i < kPages; ++i) EXPECT_TRUE(holds(i)) << i;
    {
        largepages::DropBatch batch;
        batch.add(region + 9 * page, page);
    }  // what is gathered when the batch ends is given back then
    EXPECT_EQ(region[9 * page], 0);
    EXPECT_TRUE(holds(8));
    EXPECT_TRUE(holds(10));
    ASSERT_EQ(::munmap(region, kPages * page), 0);

    // Gathered past its size, a batch gives itself back without being asked.
    const std::size_t bytes = largepages::DropBatch::kBatchBytes + 4 * page;
    auto* large = static_cast<unsigned char*>(
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(large, MAP_FAILED);
    std::memset(large, 0x5A, bytes);
    {
        largepages::DropBatch batch;
        const std::size_t step = 16 * page;  // a few dozen ranges, well below the most a batch gathers
        for (std::size_t at = 0; at + step <= largepages::DropBatch::kBatchBytes; at += 2 * step)
            batch.add(large + at, step);  // every other range: kBatchBytes / 2 gathered
        EXPECT_TRUE(backed(large, largepages::DropBatch::kBatchBytes));
        for (std::size_t at = step; at + step <= largepages::DropBatch::kBatchBytes; at += 2 * step)
            batch.add(large + at, step);  // the other ranges: the batch is full and given back
        EXPECT_TRUE(unbacked(large, largepages::DropBatch::kBatchBytes));
        EXPECT_EQ(large[bytes - 1], 0x5A);
        batch.forget();
    }
    ASSERT_EQ(::munmap(large, bytes), 0);
}
