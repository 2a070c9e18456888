// Regions mapped straight from the system: aligned to a large page, usable over their whole rounded
// size, nothing of the extra mapping left behind, and gone after unmapRegion.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
