#pragma once
// A bump allocator for the texts of one large table: memory is handed out from a few blocks and given
// back all at once. Fresh memory is what a table of a million rows mostly pays for (each new 4 KB page
// costs a page fault), so the arena asks for little: small blocks while the table is small, then
// large reserved regions that the system backs only as they are written (and a few megabytes ahead of
// that, on a helper thread: largepages::BackAhead), with transparent huge pages advised (one fault per
// 2 MB instead of one per 4 KB) where the system offers them.

#include <cstddef>
#include <vector>

#include "core/LargePages.h"

class ByteArena {
public:
    ByteArena() = default;
    ByteArena(const ByteArena&) = delete;
    ByteArena& operator=(const ByteArena&) = delete;
    ByteArena(ByteArena&& other) noexcept;
    ByteArena& operator=(ByteArena&& other) noexcept;
    ~ByteArena() { release(); }

    // Room for `bytes` bytes, aligned to `align` (a power of two, at most 16). Throws std::bad_alloc.
    char* allocate(std::size_t bytes, std::size_t align = 1);
    // Grows the most recent allocation at p from oldBytes to newBytes in place; false (nothing
    // changed) when p is not the most recent allocation or its block has no room.
    bool extend(const char* p, std::size_t oldBytes, std::size_t newBytes) noexcept;
    // Gives back the end of the most recent allocation at p (newBytes <= oldBytes); nothing when p is
    // not the most recent allocation.
    void shrink(const char* p, std::size_t oldBytes, std::size_t newBytes) noexcept;
    // Frees every block.
    void release() noexcept;
    // Bytes the arena holds in memory: small blocks whole, large regions as far as they were used.
    std::size_t memoryBytes() const noexcept;
    // Expect about this many more bytes: the next block is sized to hold them.
    void expect(std::size_t bytes) noexcept { expected_ = bytes; }

private:
    struct Block {
        char* data;
        std::size_t size;
        bool mapped;           // a reserved region (munmap) rather than a heap block (free)
        std::size_t used = 0;  // bytes handed out, set when the next block starts
    };
    void newBlock(std::size_t atLeast);

    std::vector<Block> blocks_;
    char* tail_ = nullptr;  // next free byte of the last block
    char* end_ = nullptr;   // end of the last block
    std::size_t heapBytes_ = 0;
    std::size_t expected_ = 0;
    largepages::BackAhead ahead_;  // the last block, when it is a region: backed ahead of tail_
};
