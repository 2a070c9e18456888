#pragma once
// An allocator for buffers of several megabytes that are filled once and read soon after (lookup
// tables over a million rows). Each block of 2 MB or more is aligned to 2 MB and offered to the
// system for large pages: on virtual machines every fresh 4 KB page can cost several microseconds,
// which for such a buffer is more than the work done with it. Smaller blocks come from malloc.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace largepages {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

inline void* allocate(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= kLargePage) {
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        p = std::aligned_alloc(kLargePage, rounded);
#ifdef MADV_HUGEPAGE
        if (p) ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without large pages nothing changes
#endif
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

// Offers the whole 2 MB pages inside a block that came from elsewhere (the buffer of a large
// std::vector just reserved) for large pages. Only advice: the contents stay as they are.
inline void advise(const void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(largepages::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using Vector = std::vector<T, Allocator<T>>;
using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

}  // namespace largepages
