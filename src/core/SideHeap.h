#pragma once
// A region of memory beside the process's one heap (core/ProcessHeap.h), for a thread that works
// beside the window program's start and whose allocations mostly stay for good: the font
// configuration read ahead (ui/FontWarmUp.h) and the reference lists (app/ReferenceLists.h). Their
// thousands of small allocations come while the main thread builds Qt's application object and the
// window with thousands of its own; on the one heap each of them may wait for the other thread's
// lock, and the start lost about 3.5 ms to that. In the region a thread takes memory by moving one
// pointer, without a lock.
//
// Memory taken from the region is never given back: freeing it does nothing, growing it copies it to
// a new block. The region is reserved as address space only; its pages are taken as they are written
// (a start writes a few MB of it). When it is full, allocations go to the heap as always.
// The C library's malloc_usable_size knows nothing of the region (it answers 0 for its blocks): work
// that asks it must not run inside a `Use`.
//
// The region serves a thread's allocations only in a program that links the allocation functions of
// heap/ReplacedMalloc.cpp (the window program); in any other program `Use` changes nothing.

#include <cstddef>

namespace sideheap {

// Reserves the region, once, before the program starts a thread (the window program's main).
// Without it, or when the system refuses the address space, every allocation stays on the heap.
void reserve() noexcept;

// While a Use lives, the allocations this thread makes come from the region (as long as it has
// room). Uses may nest; the outer one's end ends it.
class Use {
public:
    Use() noexcept;
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    bool previous_;
};

// For the allocation functions and their tests.
bool inUse() noexcept;                       // this thread's allocations come from the region now
void* take(std::size_t bytes) noexcept;      // a block of the region; nullptr when none is reserved or it lacks room
bool holds(const void* block) noexcept;      // `block` was taken from the region
std::size_t sizeOf(const void* block) noexcept;  // the bytes asked for when `block` was taken
std::size_t taken() noexcept;                // the region's bytes handed out so far

}  // namespace sideheap
