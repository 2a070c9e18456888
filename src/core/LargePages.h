#pragma once
// Large pages from one place. On virtual machines every fresh 4 KB page can cost several
// microseconds, which for a buffer of several megabytes is more than the work done with it; a 2 MB
// page is touched once for 512 of them.
//
// - allocate / Allocator / Vector / String: heap blocks for buffers that are filled once and read
//   soon after (lookup tables over a million rows). Each block of 2 MB or more is aligned to 2 MB and
//   offered to the system for large pages; smaller blocks come from malloc.
// - mapRegion / unmapRegion: regions mapped straight from the system, for memory that must go back
//   to the system the moment it is freed, or a large reserved region of which only the part written
//   is ever backed.
// - BackAhead: a writer that fills a large region from its start has the next few megabytes backed
//   by a helper thread before it reaches them.
// - DropBatch: pages given back to the system while the region they lie in stays, a batch at a time.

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

// bytes rounded up to whole large pages.
inline constexpr std::size_t wholeLargePages(std::size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

// A region of wholeLargePages(bytes) bytes mapped from the system, starting on a large-page boundary
// and offered for large pages (advice only: without them it is ordinary memory); nullptr when bytes is
// 0, when the system refuses, or where it has no such mapping; the caller then takes ordinary memory.
// reserveOnly: no swap is set aside for the region, so a large one costs only the pages written.
// Give it back with unmapRegion and the same bytes.
inline void* mapRegion(std::size_t bytes, bool reserveOnly = false) noexcept {
#if defined(MAP_ANONYMOUS)
    if (bytes == 0 || bytes > static_cast<std::size_t>(-1) - 2 * kLargePage) return nullptr;
    const std::size_t size = wholeLargePages(bytes);
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_NORESERVE)
    if (reserveOnly) flags |= MAP_NORESERVE;
#endif
    // One large page more than asked, so the region can start on a large-page boundary; the piece
    // before that boundary and the rest after the region go back at once.
    void* raw = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(raw);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(base);
    const std::size_t lead =
        static_cast<std::size_t>(((address + kLargePage - 1) & ~(std::uintptr_t{kLargePage} - 1)) - address);
    if (lead) ::munmap(base, lead);
    if (kLargePage - lead) ::munmap(base + lead + size, kLargePage - lead);
#if defined(MADV_HUGEPAGE)
    ::madvise(base + lead, size, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
#endif
    return base + lead;
#else
    (void)bytes;
    (void)reserveOnly;
    return nullptr;
#endif
}

// Gives back a region from mapRegion(bytes); bytes as asked there.
inline void unmapRegion(void* region, std::size_t bytes) noexcept {
#if defined(MAP_ANONYMOUS)
    if (region) ::munmap(region, wholeLargePages(bytes));
#else
    (void)region;
    (void)bytes;
#endif
}

// Backing ahead. The first write to a fresh page makes the system clear it, and on a virtual machine
// the host may have to find memory for it as well: for a buffer filled by a pass over a million rows
// that can be a third of the pass, and what it costs moves from run to run. A BackAhead follows a
// writer that fills a region from its start and asks one helper thread, shared by the process, to
// have the system back the next kBackAhead bytes before the writer gets there; the clearing is then
// done beside the writer. Nothing written is changed, and at most kBackAhead bytes beyond the writer
// are backed and perhaps never used. Without a second processor, or without the system's request for
// it, nothing is asked and the pages are backed as they are written, as before.
inline constexpr std::size_t kBackAhead = std::size_t{4} << 20;

class BackAhead {
public:
    BackAhead() = default;
    BackAhead(const BackAhead&) = delete;
    BackAhead& operator=(const BackAhead&) = delete;
    BackAhead(BackAhead&& other) noexcept { swap(other); }
    BackAhead& operator=(BackAhead&& other) noexcept {
        swap(other);
        return *this;
    }
    ~BackAhead() { stop(); }

    // A region the writer fills from `from` up to `end` (what lies before `from` is written already).
    // Stops following the region before, if any.
    void start(void* from, void* end) noexcept;
    // The writer has got to p.
    void reached(const void* p) noexcept {
        if (reinterpret_cast<std::uintptr_t>(p) > mark_) askMore(static_cast<const char*>(p));
    }
    // Call before the region is freed or moved: what was asked and not done yet is dropped, and the
    // part in progress waited for, so the helper no longer touches it afterwards.
    void stop() noexcept;
    void swap(BackAhead& other) noexcept;

private:
    static constexpr std::uintptr_t kNever = ~std::uintptr_t{0};
    void askMore(const char* at) noexcept;

    char* first_ = nullptr;  // the start of what was asked
    char* asked_ = nullptr;  // the end of what was asked
    char* end_ = nullptr;    // the region's end
    std::uintptr_t mark_ = kNever;  // asked again when the writer passes it
};

// Test support: while held, the helper takes on nothing new (what was asked waits), so a test can see
// what stop() drops.
void holdBackAheadForTesting(bool hold);
// Whether this process backs ahead at all (a second processor, and the system's request).
bool backsAhead();

// Pages given back to the system while their region stays mapped (what they held then reads as
// zeros), gathered and given back a few megabytes at a time. Every page given back makes the system
// flush the address translations of the process on every processor that ran one of its threads, and
// on a loaded machine each such flush waits for processors busy with other work: dropped one piece at
// a time, the thousands of pieces of a transaction list cost more than reading its rows. A batch is
// given back in one system call with one flush where the system allows it (process_madvise on the
// process itself), else range by range. Ranges start on a page and span whole pages, and stay mapped
// until they are given back (flush) or forgotten (forget): what is gathered when the batch ends is
// given back then.
class DropBatch {
public:
    static constexpr std::size_t kBatchBytes = std::size_t{8} << 20;  // given back once this much is gathered
    static constexpr std::size_t kBatchRanges = 512;                  // or this many ranges

    DropBatch() = default;
    DropBatch(const DropBatch&) = delete;
    DropBatch& operator=(const DropBatch&) = delete;
    ~DropBatch() { flush(); }

    void add(void* begin, std::size_t bytes) {
        if (bytes == 0) return;
        try {
            ranges_.push_back(Range{static_cast<char*>(begin), bytes});
        } catch (...) {
            giveBack(begin, bytes);  // no room to gather it: given back alone
            return;
        }
        gathered_ += bytes;
        if (gathered_ >= kBatchBytes || ranges_.size() >= kBatchRanges) flush();
    }
    // Gives back what was gathered.
    void flush() noexcept;
    // Forgets what was gathered, for a caller that is about to give back the regions whole.
    void forget() noexcept {
        ranges_.clear();
        gathered_ = 0;
    }

private:
    struct Range {
        char* begin;
        std::size_t bytes;
    };
    static void giveBack(void* begin, std::size_t bytes) noexcept;
    std::vector<Range> ranges_;
    std::size_t gathered_ = 0;
};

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
