#include "core/SideHeap.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace sideheap {

namespace {

// Address space, not memory: the pages are the system's until written.
constexpr std::size_t kReserved = std::size_t{64} << 20;
// Each block is preceded by the size asked for; sixteen bytes keep every block at the alignment
// malloc promises.
constexpr std::size_t kHeader = 16;

// Set once by reserve(), before any other thread runs; the allocation functions read them from
// every thread, before any constructor of the program has run, so they are constant-initialised.
constinit std::atomic<std::uintptr_t> regionStart{0};
constinit std::atomic<std::uintptr_t> regionEnd{0};
constinit std::atomic<std::uintptr_t> nextFree{0};
constinit thread_local bool usingRegion = false;

}  // namespace

void reserve() noexcept {
    if (regionStart.load(std::memory_order_relaxed) != 0) return;
    void* space = ::mmap(nullptr, kReserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) return;
    const auto start = reinterpret_cast<std::uintptr_t>(space);
    nextFree.store(start, std::memory_order_relaxed);
    regionEnd.store(start + kReserved, std::memory_order_relaxed);
    regionStart.store(start, std::memory_order_release);
}

Use::Use() noexcept : previous_(usingRegion) { usingRegion = true; }

Use::~Use() { usingRegion = previous_; }

bool inUse() noexcept { return usingRegion; }

void* take(std::size_t bytes) noexcept {
    if (regionStart.load(std::memory_order_acquire) == 0) return nullptr;
    const std::uintptr_t end = regionEnd.load(std::memory_order_relaxed);
    if (bytes > kReserved) return nullptr;
    // A block of at least one byte, so that every block has an address of its own.
    const std::size_t need = kHeader + (((bytes == 0 ? 1 : bytes) + 15) & ~std::size_t{15});
    std::uintptr_t block = nextFree.load(std::memory_order_relaxed);
    do {
        if (need > end - block) return nullptr;  // no room: the block comes from the heap, the region stays as it is
    } while (!nextFree.compare_exchange_weak(block, block + need, std::memory_order_relaxed));
    *reinterpret_cast<std::size_t*>(block) = bytes;
    return reinterpret_cast<void*>(block + kHeader);
}

bool holds(const void* block) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = regionStart.load(std::memory_order_relaxed);
    return start != 0 && at >= start && at < regionEnd.load(std::memory_order_relaxed);
}

std::size_t sizeOf(const void* block) noexcept {
    return *reinterpret_cast<const std::size_t*>(reinterpret_cast<std::uintptr_t>(block) - kHeader);
}

std::size_t taken() noexcept {
    const std::uintptr_t start = regionStart.load(std::memory_order_acquire);
    return start == 0 ? 0 : nextFree.load(std::memory_order_relaxed) - start;
}

}  // namespace sideheap
