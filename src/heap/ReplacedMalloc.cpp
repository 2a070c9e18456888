// The allocation functions of the window program, in place of the C library's (the GNU C library
// lets a program replace malloc, free, calloc and realloc; every library of the process then calls
// these). Each call goes on to the C library's own allocator (__libc_malloc and its kin), except the
// allocations of a thread inside a sideheap::Use, which come from the side region (core/SideHeap.h),
// and the freeing of the region's blocks, which keeps them. The other allocation functions
// (aligned_alloc, posix_memalign, malloc_usable_size, ...) stay the C library's: their blocks are the
// heap's, which free hands back to it.
//
// Linked into the window program only (and the tests of this file), never into a build with a
// sanitizer, which replaces these functions itself.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/SideHeap.h"

extern "C" {

void* __libc_malloc(std::size_t bytes) noexcept;
void __libc_free(void* block) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t bytes) noexcept;

void* malloc(std::size_t bytes) noexcept {
    if (sideheap::inUse())
        if (void* block = sideheap::take(bytes)) return block;
    return __libc_malloc(bytes);
}

void free(void* block) noexcept {
    if (!sideheap::holds(block)) __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    std::size_t bytes = 0;
    // The region's blocks are zero: none is handed out twice, and its pages start as zeros.
    if (sideheap::inUse() && !__builtin_mul_overflow(count, size, &bytes))
        if (void* block = sideheap::take(bytes)) return block;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t bytes) noexcept {
    if (!sideheap::holds(block)) {
        if (block == nullptr) return malloc(bytes);
        return __libc_realloc(block, bytes);
    }
    // A block of the region stays where it is; its bytes move to a new one (from the region while
    // this thread takes from it, else from the heap). Asked for no bytes, realloc gives the block up
    // and answers nullptr, as the C library's does.
    if (bytes == 0) return nullptr;
    void* moved = malloc(bytes);
    if (moved) std::memcpy(moved, block, std::min(bytes, sideheap::sizeOf(block)));
    return moved;
}

}  // extern "C"
