#pragma once
// Working memory of an analysis that reads a million rows before it can build its table (not for
// use outside src/analyses). Large buffers are mapped straight from the system and asked to be
// backed by huge pages: the first touch of each new 4 KB page is what such a pass costs most on
// the virtual machines these programs run on, and a 2 MB page is touched once for 512 of them. The
// memory goes back to the system as soon as the analysis ends, so the result table never competes
// with it. Without huge pages (or on another system) it is ordinary memory. The regions come from
// core/LargePages.h, and a large buffer that is filled from its start has its next pages backed ahead
// of the values written (largepages::BackAhead).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/LargePages.h"

namespace Dunmere::support {

// An append-only array of trivially copyable values.
template <typename T>
class ScratchBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ScratchBuffer() = default;
    explicit ScratchBuffer(std::size_t count) { reserve(count); }
    ~ScratchBuffer() {
        ahead_.stop();
        release(data_, mappedBytes_);
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    ScratchBuffer(ScratchBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          mappedBytes_(std::exchange(other.mappedBytes_, 0)),
          ahead_(std::move(other.ahead_)) {}
    ScratchBuffer& operator=(ScratchBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(mappedBytes_, other.mappedBytes_);
        ahead_.swap(other.ahead_);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void push_back(const T& value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
        ahead_.reached(data_ + size_);
    }
    // Room for count more values at the end, uninitialised: the caller writes them.
    T* extend(std::size_t count) {
        if (size_ + count > capacity_) grow(size_ + count);
        T* out = data_ + size_;
        size_ += count;
        ahead_.reached(data_ + size_);
        return out;
    }
    void append(const T* values, std::size_t count) {
        if (count) std::memcpy(extend(count), values, count * sizeof(T));
    }
    // Sets the size; new values are zero. A buffer that had no memory yet and gets a region mapped
    // from the system has it zeroed already: it is left to be backed where it is written, not
    // written whole first.
    void resize(std::size_t count) {
        const bool fresh = data_ == nullptr;
        if (count > capacity_) grow(count, fresh);
        if (fresh && mappedBytes_) {
            size_ = count;
            ahead_.reached(data_ + size_);
            return;
        }
        if (count > size_) std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
        size_ = count;
        ahead_.reached(data_ + size_);
    }
    void reserve(std::size_t count) {
        if (count > capacity_) grow(count, true);
    }
    // Takes the other buffer's mapped region as room for values of this type, for a buffer whose
    // values are all written before they are read: pages the system has backed already are reused
    // instead of fresh ones cleared for it (what they held is left as it is). Only an empty buffer
    // without memory takes one, and only a region mapped from the system (a heap block stays with
    // the other buffer); the other buffer is left empty.
    template <typename U>
    void takeRoom(ScratchBuffer<U>& other) noexcept {
        if (data_ || !other.mappedBytes_ || other.mappedBytes_ < sizeof(T)) return;
        other.ahead_.stop();
        data_ = reinterpret_cast<T*>(other.data_);
        size_ = 0;
        capacity_ = other.mappedBytes_ / sizeof(T);
        mappedBytes_ = other.mappedBytes_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = other.mappedBytes_ = 0;
    }

private:
    template <typename U>
    friend class ScratchBuffer;
    // From kMapped on a buffer is a mapped region in 2 MB units. A buffer that grows past a few
    // hundred kilobytes goes there at once rather than through heap blocks of half and one megabyte:
    // the heap gives blocks that large fresh pages of 4 KB each time, and on the virtual machines
    // measured the first touch of each took about 15 us, some 4 ms a megabyte, where a large page
    // the system had just had back took about 0.1 ms a megabyte and one it had to find about 2 ms.
    static constexpr std::size_t kMapped = std::size_t{512} << 10;

    void grow(std::size_t wanted, bool exact = false) {
        std::size_t capacity = exact ? wanted : std::max(wanted, capacity_ ? capacity_ * 2 : 64 * 1024 / sizeof(T));
        std::size_t bytes = capacity * sizeof(T);
        std::size_t mapped = 0;
        T* fresh = nullptr;
        if (bytes >= kMapped) {
            bytes = largepages::wholeLargePages(bytes);
            capacity = bytes / sizeof(T);
#if defined(MREMAP_MAYMOVE)
            // A mapped region grows where the system can put it without a copy: its pages move as
            // they are, and the old ones are neither copied nor held twice while it grows.
            if (mappedBytes_) {
                ahead_.stop();  // the region may move
                void* p = ::mremap(static_cast<void*>(data_), mappedBytes_, bytes, MREMAP_MAYMOVE);
                if (p != MAP_FAILED) {
#if defined(MADV_HUGEPAGE)
                    ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only
#endif
                    data_ = static_cast<T*>(p);
                    capacity_ = capacity;
                    mappedBytes_ = bytes;
                    ahead_.start(data_ + size_, static_cast<char*>(p) + bytes);
                    return;
                }
            }
#endif
            if (void* p = largepages::mapRegion(bytes)) {
                fresh = static_cast<T*>(p);
                mapped = bytes;
            }
        }
        if (!fresh) {  // small, or the system gave no region: the heap
            fresh = static_cast<T*>(std::malloc(bytes));
            if (!fresh) throw std::bad_alloc();
        }
        if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
        ahead_.stop();
        release(data_, mappedBytes_);
        data_ = fresh;
        capacity_ = capacity;
        mappedBytes_ = mapped;
        if (mapped) ahead_.start(data_ + size_, reinterpret_cast<char*>(fresh) + mapped);
    }

    // mappedBytes: the size of the region data was mapped with; 0 for a heap block.
    static void release(T* data, std::size_t mappedBytes) {
        if (!data) return;
        if (mappedBytes)
            largepages::unmapRegion(static_cast<void*>(data), mappedBytes);
        else
            std::free(static_cast<void*>(data));
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t mappedBytes_ = 0;  // the region's size when data_ is mapped; 0 for a heap block
    largepages::BackAhead ahead_;  // a mapped region: backed ahead of size_
};

// An append-only array that never moves its values: it grows by whole chunks, so the million
// groups of an analysis are neither copied at every doubling nor held twice while they grow. A chunk
// of 2 MB or more (ChunkBits chosen for it) lies in large pages, so that looking up groups all over
// it does not wait on the translation of every address, and is backed ahead of the values added
// (largepages::BackAhead); a value is made as it is added, and the memory more than that ahead of
// the last one is left untouched.
template <typename T, std::size_t ChunkBits = 12>
class ChunkedArray {
public:
    static constexpr std::size_t kChunkBits = ChunkBits;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;
    ~ChunkedArray() {
        ahead_.stop();
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (std::size_t i = 0; i < size_; ++i) (*this)[i].~T();
        for (T* chunk : chunks_) std::free(chunk);
    }

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
    T& back() { return (*this)[size_ - 1]; }
    // A new value at the end, as T{} makes it.
    T& emplace_back() {
        if ((size_ >> kChunkBits) == chunks_.size()) {
            chunks_.reserve(chunks_.size() + 1);
            chunks_.push_back(static_cast<T*>(largepages::allocate(kChunk * sizeof(T))));
            if constexpr (kChunk * sizeof(T) >= largepages::kLargePage)
                ahead_.start(chunks_.back(), chunks_.back() + kChunk);
        }
        T* slot = &(*this)[size_];
        ::new (static_cast<void*>(slot)) T{};
        ++size_;
        ahead_.reached(slot + 1);
        return *slot;
    }
    // Asks the memory for the value at i (a hint; i may be past the end).
    void prefetch(std::size_t i) const {
        if (i < size_) __builtin_prefetch(&(*this)[i]);
    }

private:
    std::vector<T*> chunks_;
    std::size_t size_ = 0;
    largepages::BackAhead ahead_;  // the last chunk, when in large pages
};

// Lists of bytes that are each read once, whole, in any order of the lists, and given back to the
// system as they are read (the rows of each booking date of a transaction list, copied into its table
// date by date). A list grows by pieces of its own, 128 bytes at first and twice the last up to 256 KB
// (or what one append needs), carved from regions mapped from the system. Pieces of a page or more
// lie on whole pages and have their pages dropped as soon as they have been read, or a few megabytes at
// a time (largepages::DropBatch) where the owner asks for it; the smaller ones (a list's first few, about 4 KB a list in all, so
// that a list of a row or two costs about its rows) lie in a region of their own, in large pages,
// that goes back at the end. While the lists are copied into a table the
// process holds the bytes not copied yet and the table so far, not both whole. The regions of whole
// pages are carved from their start and backed a few megabytes ahead of that (largepages::BackAhead)
// in ordinary pages: a large page would stay whole until the last of its pieces has been read.
class PieceLists {
public:
    // inBatches: the pieces read go back a few megabytes at a time (largepages::DropBatch) rather than
    // each as soon as it is read: for thousands of lists, where a system call and its flush of the
    // address translations per piece would cost more than the reading.
    explicit PieceLists(bool inBatches = false) : inBatches_(inBatches) {}
    PieceLists(const PieceLists&) = delete;
    PieceLists& operator=(const PieceLists&) = delete;
    ~PieceLists() {
        ahead_.stop();
        dropping_.forget();  // the regions go back whole
        for (const Region& r : regions_) freeRegion(r);
    }

    // Room for `bytes` more bytes at the end of list `list` (numbered from 0), in one piece: the
    // caller writes them. Throws std::bad_alloc.
    char* extend(std::size_t list, std::size_t bytes) {
        if (list >= lists_.size()) lists_.resize(list + 1);
        List& l = lists_[list];
        if (l.left < bytes) addPiece(l, bytes);
        char* out = l.at;
        l.at += bytes;
        l.left -= bytes;
        return out;
    }
    // Calls read(begin, end) for each piece of the list in the order written, and gives each piece
    // back after its call. The list is empty afterwards.
    template <typename F>
    void consume(std::size_t list, F&& read) {
        ahead_.stop();  // nothing more is carved once reading starts
        if (list >= lists_.size()) return;
        List& l = lists_[list];
        if (l.last) l.last->used = static_cast<std::size_t>(l.at - reinterpret_cast<char*>(l.last + 1));
        Piece* p = l.first;
        l = List();
        while (p) {
            Piece* next = p->next;
            const char* begin = reinterpret_cast<const char*>(p + 1);
            read(begin, begin + p->used);
            drop(p, dropping_);
            if (!inBatches_) dropping_.flush();
            p = next;
        }
    }

private:
    struct Piece {
        Piece* next;
        std::size_t bytes;  // the piece's size, this header included
        std::size_t used;   // bytes written after the header
    };
    // A list's end is kept here, beside the other lists' ends, not in its last piece: the lists'
    // last pieces lie on as many pages, and a look there at every append waited on the translation
    // of the page's address. A piece's `used` is written once the list goes on in another piece.
    struct List {
        Piece* first = nullptr;
        Piece* last = nullptr;
        char* at = nullptr;     // where the next bytes go in the last piece
        std::size_t left = 0;   // bytes free there
        std::size_t nextBytes = kFirstBytes;
    };
    struct Region {
        char* data;
        std::size_t bytes;
    };
    static constexpr std::size_t kPageBytes = 4096;
    static constexpr std::size_t kSmallAlign = 16;
    static constexpr std::size_t kFirstBytes = 128;
    static constexpr std::size_t kMostBytes = std::size_t{256} << 10;
    static constexpr std::size_t kRegionBytes = std::size_t{16} << 20;

    void addPiece(List& l, std::size_t need) {
        std::size_t bytes = std::max(l.nextBytes, need + sizeof(Piece));
        l.nextBytes = std::min(l.nextBytes * 2, kMostBytes);
        char* at;
        if (bytes <= kPageBytes - kSmallAlign) {
            bytes = (bytes + kSmallAlign - 1) / kSmallAlign * kSmallAlign;
            if (bytes > smallLeft_) {
                smallRest_ = newRegion(kRegionBytes, true);
                smallLeft_ = kRegionBytes;
            }
            at = smallRest_;
            smallRest_ += bytes;
            smallLeft_ -= bytes;
        } else if ((bytes = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes) > kRegionBytes / 2) {
            at = newRegion(bytes);  // a piece of its own size
        } else {
            if (bytes > left_) {
                ahead_.stop();
                rest_ = newRegion(kRegionBytes);
                left_ = kRegionBytes;
                ahead_.start(rest_, rest_ + left_);
            }
            at = rest_;
            rest_ += bytes;
            left_ -= bytes;
            ahead_.reached(rest_);
        }
        auto* piece = reinterpret_cast<Piece*>(at);
        piece->next = nullptr;
        piece->bytes = bytes;
        piece->used = 0;
        if (l.last) {
            l.last->used = static_cast<std::size_t>(l.at - reinterpret_cast<char*>(l.last + 1));
            l.last->next = piece;
        } else {
            l.first = piece;
        }
        l.last = piece;
        l.at = reinterpret_cast<char*>(piece + 1);
        l.left = bytes - sizeof(Piece);
    }

    // A region of whole pages: mapped from the system where it can (backed only as written, its pages
    // dropped one piece at a time), else a heap block that is given back whole at the end. The region
    // of small pieces (large: kRegionBytes, never dropped in part) lies in large pages: it is written
    // piece by piece all over as the lists grow, and each of its 4 KB pages touched first by a write
    // cost a fault of its own.
    char* newRegion(std::size_t bytes, bool large = false) {
        regions_.reserve(regions_.size() + 1);
#if defined(MAP_ANONYMOUS) && defined(MADV_DONTNEED)
        void* p = large ? largepages::mapRegion(bytes, true) : nullptr;
        if (!p) {
            int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_NORESERVE)
            flags |= MAP_NORESERVE;
#endif
            p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
        }
#else
        (void)large;
        void* p = std::aligned_alloc(kPageBytes, bytes);
        if (!p) throw std::bad_alloc();
#endif
        regions_.push_back(Region{static_cast<char*>(p), bytes});
        return static_cast<char*>(p);
    }
    // A piece of whole pages goes back to the system with the next batch (a few megabytes later).
    static void drop(Piece* p, largepages::DropBatch& batch) {
#if defined(MAP_ANONYMOUS) && defined(MADV_DONTNEED)
        if (p->bytes >= kPageBytes) batch.add(static_cast<void*>(p), p->bytes);
#else
        (void)p;
        (void)batch;
#endif
    }
    static void freeRegion(const Region& r) {
#if defined(MAP_ANONYMOUS) && defined(MADV_DONTNEED)
        ::munmap(r.data, r.bytes);
#else
        std::free(r.data);
#endif
    }

    std::vector<List> lists_;
    std::vector<Region> regions_;
    char* rest_ = nullptr;  // the unused end of the last region of whole pages
    std::size_t left_ = 0;
    char* smallRest_ = nullptr;  // the unused end of the last region of small pieces
    std::size_t smallLeft_ = 0;
    largepages::BackAhead ahead_;  // the last shared region: backed ahead of rest_
    largepages::DropBatch dropping_;  // pieces read, on their way back to the system
    bool inBatches_ = false;
};

}  // namespace Dunmere::support
