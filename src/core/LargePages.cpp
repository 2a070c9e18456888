#include "core/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/uio.h>
#endif

namespace largepages {
namespace {

struct Range {
    char* begin = nullptr;
    char* end = nullptr;
    bool overlaps(const char* b, const char* e) const { return begin < e && b < end; }
};

// The one helper thread of the process that has ranges backed before their writers reach them. It is
// started on the first request and never stopped or destroyed: a range may be asked for until the
// process ends.
class Backer {
public:
    static Backer* instance() {
#if defined(MADV_POPULATE_WRITE)
        static Backer* const backer = std::thread::hardware_concurrency() >= 2 ? new Backer : nullptr;
        return backer;
#else
        return nullptr;
#endif
    }

    void ask(char* begin, char* end) {
        {
            std::lock_guard lock(mutex_);
            if (!started_) {
                std::thread([this] { work(); }).detach();
                started_ = true;
            }
            pending_.push_back({begin, end});
        }
        wake_.notify_one();
    }

    void forget(const char* begin, const char* end) {
        std::unique_lock lock(mutex_);
        std::erase_if(pending_, [&](const Range& r) { return r.overlaps(begin, end); });
        if (busy_.overlaps(begin, end)) {
            cancel_ = true;
            done_.wait(lock, [&] { return !busy_.overlaps(begin, end); });
        }
    }

    void hold(bool hold) {
        {
            std::lock_guard lock(mutex_);
            held_ = hold;
        }
        wake_.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !held_ && !pending_.empty(); });
            busy_ = pending_.front();
            pending_.pop_front();
            cancel_ = false;
            // A large page at a time, so a writer that frees the range waits for one at most.
            for (char* at = busy_.begin; at < busy_.end && !cancel_;) {
                const std::size_t step = std::min(kLargePage, static_cast<std::size_t>(busy_.end - at));
                lock.unlock();
#if defined(MADV_POPULATE_WRITE)
                // Backs the pages as a write would, leaving what they hold; a refusal (no memory for
                // them now) leaves them to the writer.
                ::madvise(at, step, MADV_POPULATE_WRITE);
#endif
                at += step;
                lock.lock();
            }
            busy_ = {};
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Range> pending_;
    Range busy_;
    bool cancel_ = false;
    bool started_ = false;
    bool held_ = false;
};

// The start of the system page p lies in (the system backs whole pages, and asks start on one).
char* pageStart(const char* p) {
    static const std::uintptr_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t{4096};
    }();
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return const_cast<char*>(p) - (address & (page - 1));
}

}  // namespace

void BackAhead::start(void* from, void* end) noexcept {
    stop();
    if (!Backer::instance() || !from || end <= from) return;
    first_ = asked_ = pageStart(static_cast<char*>(from));
    end_ = static_cast<char*>(end);
    askMore(first_);
}

void BackAhead::askMore(const char* at) noexcept {
    // Up to kBackAhead beyond the writer, in whole large pages counted from the region's address, and
    // again once the writer has used half of that. Everything from what was asked before is asked:
    // a writer that takes room for many values at once (ScratchBuffer::extend) writes them after it
    // said where it got to, in any order; pages it has written already cost the helper little.
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t upTo = (address + kBackAhead + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    const auto endAddress = reinterpret_cast<std::uintptr_t>(end_);
    char* const wanted = upTo >= endAddress ? end_ : end_ - (endAddress - upTo);
    char* const from = asked_;
    if (wanted > from) {
        try {
            Backer::instance()->ask(from, wanted);
        } catch (...) {
            // No memory or no thread for the request: the writer backs its pages itself.
        }
        asked_ = wanted;
    }
    mark_ = asked_ >= end_ ? kNever : reinterpret_cast<std::uintptr_t>(asked_) - kBackAhead / 2;
}

void BackAhead::stop() noexcept {
    if (first_ && asked_ > first_) {
        try {
            Backer::instance()->forget(first_, asked_);
        } catch (...) {
            // A lock that cannot be taken is a broken process already; nothing better to do here.
        }
    }
    first_ = asked_ = end_ = nullptr;
    mark_ = kNever;
}

void BackAhead::swap(BackAhead& other) noexcept {
    std::swap(first_, other.first_);
    std::swap(asked_, other.asked_);
    std::swap(end_, other.end_);
    std::swap(mark_, other.mark_);
}

void DropBatch::giveBack(void* begin, std::size_t bytes) noexcept {
#if defined(MADV_DONTNEED)
    ::madvise(begin, bytes, MADV_DONTNEED);
#else
    (void)begin;
    (void)bytes;
#endif
}

void DropBatch::flush() noexcept {
    if (ranges_.empty()) return;
    // Neighbouring ranges are given back as one.
    std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (const Range& r : ranges_) {
        if (kept > 0 && ranges_[kept - 1].begin + ranges_[kept - 1].bytes == r.begin)
            ranges_[kept - 1].bytes += r.bytes;
        else
            ranges_[kept++] = r;
    }
    ranges_.resize(kept);
    bool done = false;
#if defined(__linux__) && defined(SYS_process_madvise) && defined(SYS_pidfd_open) && defined(MADV_DONTNEED)
    // The process's own descriptor, opened once; -1 where the system has none or refuses the advice
    // for it (older systems take only a few kinds of advice there), after which nothing is tried again.
    static std::atomic<int> self{-2};
    int fd = self.load(std::memory_order_acquire);
    if (fd == -2) {
        const long opened = ::syscall(SYS_pidfd_open, ::getpid(), 0);
        int expected = -2;
        fd = static_cast<int>(opened >= 0 ? opened : -1);
        if (!self.compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) {
            if (fd >= 0) ::close(fd);  // another thread opened it first
            fd = expected;
        }
    }
    if (fd >= 0) {
        std::vector<iovec> vectors;
        try {
            vectors.reserve(ranges_.size());
            std::size_t total = 0;
            for (const Range& r : ranges_) {
                vectors.push_back(iovec{r.begin, r.bytes});
                total += r.bytes;
            }
            const long given = ::syscall(SYS_process_madvise, fd, vectors.data(), vectors.size(), MADV_DONTNEED, 0);
            if (given >= 0 && static_cast<std::size_t>(given) == total) {
                done = true;
            } else if (given < 0 && (errno == EINVAL || errno == ENOSYS || errno == EPERM)) {
                self.store(-1, std::memory_order_release);
            }
        } catch (...) {
            // no room for the vectors: range by range below
        }
    }
#endif
    // Range by range (again where a batch was given back in part: giving back a page twice is harmless).
    if (!done)
        for (const Range& r : ranges_) giveBack(r.begin, r.bytes);
    forget();
}

void holdBackAheadForTesting(bool hold) {
    if (Backer* backer = Backer::instance()) backer->hold(hold);
}

bool backsAhead() { return Backer::instance() != nullptr; }

}  // namespace largepages
