#include "store/ByteArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "core/LargePages.h"

namespace {

constexpr std::size_t kFirstBlock = std::size_t{8} << 10;     // 8 KB
constexpr std::size_t kLastHeapBlock = std::size_t{1} << 20;  // blocks double up to 1 MB
constexpr std::size_t kHugePage = largepages::kLargePage;
constexpr std::size_t kRegion = std::size_t{64} << 20;  // a reserved region: backed only as written

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

ByteArena::ByteArena(ByteArena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      tail_(std::exchange(other.tail_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      heapBytes_(std::exchange(other.heapBytes_, 0)),
      expected_(std::exchange(other.expected_, 0)),
      ahead_(std::move(other.ahead_)) {
    other.blocks_.clear();
}

ByteArena& ByteArena::operator=(ByteArena&& other) noexcept {
    if (this != &other) {
        release();
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        tail_ = std::exchange(other.tail_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        heapBytes_ = std::exchange(other.heapBytes_, 0);
        expected_ = std::exchange(other.expected_, 0);
        ahead_ = std::move(other.ahead_);
    }
    return *this;
}

void ByteArena::release() noexcept {
    ahead_.stop();
    for (const Block& b : blocks_) {
        if (b.mapped)
            largepages::unmapRegion(b.data, b.size);
        else
            std::free(b.data);
    }
    blocks_.clear();
    tail_ = end_ = nullptr;
    heapBytes_ = 0;
    expected_ = 0;
}

void ByteArena::newBlock(std::size_t atLeast) {
    blocks_.reserve(blocks_.size() + 1);  // so that push_back below cannot throw after the allocation
    if (!blocks_.empty()) blocks_.back().used = static_cast<std::size_t>(tail_ - blocks_.back().data);
    const std::size_t want = std::max(atLeast, expected_);
    expected_ = 0;
    if (heapBytes_ >= kLastHeapBlock || want > kLastHeapBlock) {
        const std::size_t bytes = roundUp(std::max(want, kRegion), kHugePage);
        if (auto* p = static_cast<char*>(largepages::mapRegion(bytes, /*reserveOnly=*/true))) {
            blocks_.push_back({p, bytes, true, 0});
            tail_ = p;
            end_ = p + bytes;
            ahead_.start(p, end_);
            return;
        }
    }
    std::size_t bytes = blocks_.empty() ? kFirstBlock : std::min(kLastHeapBlock, blocks_.back().size * 2);
    bytes = std::max(bytes, roundUp(want, 16));
    auto* p = static_cast<char*>(std::malloc(bytes));
    if (!p) throw std::bad_alloc();
    blocks_.push_back({p, bytes, false, 0});
    heapBytes_ += bytes;
    tail_ = p;
    end_ = p + bytes;
    ahead_.stop();
}

char* ByteArena::allocate(std::size_t bytes, std::size_t align) {
    auto aligned = [&](char* p) {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return p + (roundUp(a, align) - a);
    };
    if (!tail_ || static_cast<std::size_t>(end_ - aligned(tail_)) < bytes) newBlock(bytes + align);
    char* p = aligned(tail_);
    tail_ = p + bytes;
    ahead_.reached(tail_);
    return p;
}

bool ByteArena::extend(const char* p, std::size_t oldBytes, std::size_t newBytes) noexcept {
    if (!tail_ || p + oldBytes != tail_ || newBytes < oldBytes) return false;
    if (static_cast<std::size_t>(end_ - p) < newBytes) return false;
    tail_ = const_cast<char*>(p) + newBytes;
    ahead_.reached(tail_);
    return true;
}

void ByteArena::shrink(const char* p, std::size_t oldBytes, std::size_t newBytes) noexcept {
    if (tail_ && p + oldBytes == tail_ && newBytes <= oldBytes) tail_ = const_cast<char*>(p) + newBytes;
}

std::size_t ByteArena::memoryBytes() const noexcept {
    std::size_t total = heapBytes_ + blocks_.capacity() * sizeof(Block);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (!blocks_[i].mapped) continue;
        // A region is backed as far as it was written.
        const std::size_t used =
            i + 1 == blocks_.size() ? static_cast<std::size_t>(tail_ - blocks_[i].data) : blocks_[i].used;
        total += roundUp(used, kHugePage);
    }
    return total;
}
