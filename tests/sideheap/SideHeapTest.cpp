// The side region with the window program's allocation functions (heap/ReplacedMalloc.cpp, linked
// into this test program as into the window program): what a thread inside a sideheap::Use allocates
// comes from the region and stays usable whatever the program does with it; everything else is the
// heap's, as without the region.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/SideHeap.h"

namespace {

// The calls through volatile pointers: the compiler may otherwise pair a malloc with its free and
// leave both out.
void* (*volatile callMalloc)(std::size_t) = std::malloc;
void* (*volatile callCalloc)(std::size_t, std::size_t) = std::calloc;
void* (*volatile callRealloc)(void*, std::size_t) = std::realloc;
void (*volatile callFree)(void*) = std::free;

class SideHeapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sideheap::reserve(); }
};

// Every way the libraries allocate: malloc, calloc, realloc from nothing, new, the C library's own
// strdup, a growing string; from the region inside a Use, from the heap outside it and on any other
// thread meanwhile.
TEST_F(SideHeapTest, AllocationsInsideAUseComeFromTheRegionAndNoOthers) {
    void* before = callMalloc(40);
    EXPECT_FALSE(sideheap::holds(before));
    std::vector<void*> heapBlocksOfAnotherThread;
    {
        sideheap::Use fromRegion;
        void* m = callMalloc(40);
        void* c = callCalloc(10, 8);
        void* r = callRealloc(nullptr, 24);
        auto* n = new std::uint64_t[6];
        char* d = ::strdup("the font configuration");
        std::string grown;
        for (int i = 0; i < 200; ++i) grown += "glyph ";
        const std::vector<const void*> blocks = {m, c, r, n, d, grown.data()};
        for (const void* block : blocks) {
            EXPECT_TRUE(sideheap::holds(block));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        }
        EXPECT_STREQ(d, "the font configuration");
        std::thread other([&] {
            heapBlocksOfAnotherThread.push_back(callMalloc(40));
            heapBlocksOfAnotherThread.push_back(new int(7));
        });
        other.join();
        callFree(m);
        callFree(c);
        callFree(r);
        delete[] n;
        callFree(d);
    }
    for (void* block : heapBlocksOfAnotherThread) EXPECT_FALSE(sideheap::holds(block));
    callFree(heapBlocksOfAnotherThread[0]);
    delete static_cast<int*>(heapBlocksOfAnotherThread[1]);
    void* after = callMalloc(40);
    EXPECT_FALSE(sideheap::holds(after));
    callFree(after);
    callFree(before);
}

// A freed block of the region stays as it was and is never handed out again; calloc's blocks are
// zero; a block grown inside or outside the Use keeps its bytes, and given up (no bytes) it answers
// nullptr as the C library does.
TEST_F(SideHeapTest, RegionBlocksKeepTheirBytesWhenFreedOrGrown) {
    char* kept = nullptr;
    char* grownInside = nullptr;
    char* toGrowLater = nullptr;
    {
        sideheap::Use fromRegion;
        kept = static_cast<char*>(callMalloc(32));
        std::memcpy(kept, "configuration kept after free", 30);
        callFree(kept);
        char* next = static_cast<char*>(callMalloc(32));
        EXPECT_NE(next, kept);
        auto* zeros = static_cast<unsigned char*>(callCalloc(1000, 3));
        ASSERT_NE(zeros, nullptr);
        EXPECT_TRUE(std::all_of(zeros, zeros + 3000, [](unsigned char b) { return b == 0; }));

        grownInside = static_cast<char*>(callMalloc(8));
        std::memcpy(grownInside, "1234567", 8);
        grownInside = static_cast<char*>(callRealloc(grownInside, 5000));
        ASSERT_NE(grownInside, nullptr);
        EXPECT_TRUE(sideheap::holds(grownInside));
        EXPECT_EQ(sideheap::sizeOf(grownInside), 5000u);
        EXPECT_STREQ(grownInside, "1234567");

        toGrowLater = static_cast<char*>(callMalloc(16));
        std::memcpy(toGrowLater, "fifteen letters", 16);
        void* givenUp = callMalloc(10);
        EXPECT_EQ(callRealloc(givenUp, 0), nullptr);
    }
    EXPECT_EQ(std::memcmp(kept, "configuration kept after free", 30), 0);
    // Grown outside the Use, the bytes move to the heap, which frees it as any block of its own.
    char* onHeap = static_cast<char*>(callRealloc(toGrowLater, 100000));
    ASSERT_NE(onHeap, nullptr);
    EXPECT_FALSE(sideheap::holds(onHeap));
    EXPECT_STREQ(onHeap, "fifteen letters");
    onHeap = static_cast<char*>(callRealloc(onHeap, 200000));
    EXPECT_STREQ(onHeap, "fifteen letters");
    callFree(onHeap);
    // Shrunk, only the bytes asked for move.
    {
        sideheap::Use fromRegion;
        char* shrunk = static_cast<char*>(callRealloc(grownInside, 4));
        EXPECT_EQ(std::memcmp(shrunk, "1234", 4), 0);
        EXPECT_EQ(sideheap::sizeOf(shrunk), 4u);
    }
}

// What the region cannot hold comes from the heap, and the region stays usable; a product of calloc
// that overflows is refused as the C library refuses it; the end of a nested Use leaves the outer
// one in force.
TEST_F(SideHeapTest, TooLargeAndOverflowingRequestsAndNestedUses) {
    sideheap::Use outer;
    const std::size_t takenBefore = sideheap::taken();
    void* large = callMalloc(std::size_t{100} << 20);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(sideheap::holds(large));
    EXPECT_EQ(sideheap::taken(), takenBefore);
    callFree(large);
    EXPECT_EQ(sideheap::take(SIZE_MAX), nullptr);
    void* small = callMalloc(64);
    EXPECT_TRUE(sideheap::holds(small));

    errno = 0;
    EXPECT_EQ(callCalloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(errno, ENOMEM);

    {
        sideheap::Use inner;
        EXPECT_TRUE(sideheap::inUse());
    }
    EXPECT_TRUE(sideheap::inUse());
    void* stillRegion = callMalloc(8);
    EXPECT_TRUE(sideheap::holds(stillRegion));
}

}  // namespace
