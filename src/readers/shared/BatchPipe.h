#pragma once
// One thread that stores a reader's rows while the reader parses on.
//
// The reader fills one batch while the thread writes the ones handed over before; three batches go
// round (or as many as asked), so at most two (all but one) wait or are being written and memory
// stays flat. A reader that is faster than the thread waits for an emptied batch at every hand-over,
// and waking it is a system call on the thread, which sets the pace: with more batches the reader can
// be woken only once several are free again (wakeAt), while the thread still has batches to write. A
// reader that is slower than the thread has it the other way round: the thread waits for every batch,
// and each hand-over wakes it. With writeAt, a thread that has written everything sleeps until that many
// batches wait (or the reader waits for a batch, or for the thread to be idle), then writes on until
// none is left, so it is woken once for several batches. Every batch, the queue and
// the failure are guarded by one mutex; a batch belongs to the reader while it fills it and to the
// thread from hand-over until the thread gives it back emptied.
//
// Once a batch has failed, the batches after it are not written (they are still settled and given
// back), so the rows stored are exactly those before the failing one. The reader learns of the
// failure at its next hand-over or wait, with the failure's text.
//
// A pipe may also build its batches ahead on threads of their own (builders), in any order and
// several at once, before the thread writes them one by one in the order they were handed over: what
// can be prepared apart (a batch's records made into rows of a database of its own) is then made on
// those threads, and the thread only writes. A batch that no builder has begun when its turn comes is
// built by the thread itself, so a pipe whose builders could not start still writes every batch.
//
// A Batch is default-constructible and has empty() (nothing to write) and clear() (made empty for
// reuse, keeping its memory). Rows pass between the threads only inside batches.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace readers {

template <class Batch>
class BatchPipe {
public:
    // write stores a batch on the thread and throws when it cannot. settle runs on the thread under
    // the pipe's lock after every batch (written, failed or passed over), before the batch is
    // emptied: where results of the thread are handed to the reader (see locked()).
    // batches: how many go round (at least three); wakeAt: how many must be free before a reader
    // that waits for one is woken (at least one, at most batches - 2, so that the thread still has
    // one to write meanwhile).
    // build, when given, runs on `builders` threads of their own before write (see above); it tells
    // a failure in the batch itself (what it throws is ignored), for write to act on.
    // writeAt: how many batches must wait before a thread that has written everything is woken (at
    // least one, at most batches - 1; one where batches are built ahead, which builders begin at once).
    explicit BatchPipe(std::function<void(Batch&)> write, std::function<void(Batch&)> settle = {},
                       std::size_t batches = 3, std::size_t wakeAt = 1, std::function<void(Batch&)> build = {},
                       std::size_t builders = 0, std::size_t writeAt = 1)
        : write_(std::move(write)), settle_(std::move(settle)), build_(std::move(build)) {
        batches = std::max<std::size_t>(batches, 3);
        wakeAt_ = std::clamp<std::size_t>(wakeAt, 1, batches - 2);
        writeAt_ = build_ ? 1 : std::clamp<std::size_t>(writeAt, 1, batches - 1);
        batches_.resize(batches);
        for (auto& b : batches_) b = std::make_unique<Batch>();
        filling_ = batches_[0].get();
        for (std::size_t i = 1; i < batches; ++i) free_.push_back(batches_[i].get());
        thread_ = std::jthread([this] { run(); });
        if (!build_) return;
        // Builders that cannot start leave their batches to the thread.
        try {
            for (std::size_t i = 0; i < builders; ++i) builders_.emplace_back([this] { buildAhead(); });
        } catch (const std::system_error&) {
        }
    }
    // Stops the thread once the batch it writes is done; batches not yet written are dropped (the
    // reader's transaction is then rolled back or ends where the reader says).
    ~BatchPipe() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_all();
        toBuild_.notify_all();
        // the jthreads join
    }
    BatchPipe(const BatchPipe&) = delete;
    BatchPipe& operator=(const BatchPipe&) = delete;

    // The batch the reader fills.
    Batch& filling() { return *filling_; }

    // Hands the batch being filled to the thread (when it holds something) and takes an empty one,
    // waiting while the thread is two batches behind. False, with the failure's text, once a batch
    // has failed.
    bool handOver(std::string& message) {
        std::unique_lock lock(mutex_);
        if (!filling_->empty()) {
            queue_.push_back(Queued{filling_, Stage::Waiting});
            ++inFlight_;
            // A thread that is writing takes the batch without being told; one asleep is woken once
            // enough wait.
            if (queue_.size() >= writeAt_) ready_.notify_one();
            if (!builders_.empty()) toBuild_.notify_one();
            if (free_.empty()) {
                ++readerWaits_;
                if (writeAt_ > 1) ready_.notify_one();  // a thread asleep with fewer than writeAt waiting
                done_.wait(lock, [&] { return !free_.empty(); });
                --readerWaits_;
            }
            filling_ = free_.back();
            free_.pop_back();
        }
        return ok(message);
    }

    // Waits until every batch handed over is written (or passed over after a failure).
    bool waitIdle(std::string& message) {
        std::unique_lock lock(mutex_);
        if (inFlight_ != 0) {
            ++readerWaits_;
            if (writeAt_ > 1) ready_.notify_one();
            done_.wait(lock, [&] { return inFlight_ == 0; });
            --readerWaits_;
        }
        return ok(message);
    }

    // Runs f under the pipe's lock: for reading what settle passed on.
    template <class F>
    decltype(auto) locked(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)();
    }

private:
    bool ok(std::string& message) const {
        if (failed_) message = message_;
        return !failed_;
    }

    void run() {
        std::unique_lock lock(mutex_);
        bool writing = false;  // written a batch since the queue was last found empty
        for (;;) {
            // The next batch in order, once no builder is at it; after a pause, once enough wait or
            // the reader waits.
            ready_.wait(lock, [&] {
                if (stop_) return true;
                if (queue_.empty()) return writing = false;
                return queue_.front().stage != Stage::Building &&
                       (writing || queue_.size() >= writeAt_ || readerWaits_ > 0);
            });
            if (stop_) return;
            writing = true;
            const Queued next = queue_.front();
            queue_.pop_front();
            Batch* b = next.batch;
            const bool skip = failed_;
            lock.unlock();
            std::string error;
            if (!skip) {
                try {
                    if (build_ && next.stage == Stage::Waiting) buildQuietly(*b);
                    write_(*b);
                } catch (const std::exception& e) {
                    error = e.what();
                    if (error.empty()) error = "unknown failure";
                } catch (...) {
                    error = "unknown failure";
                }
            }
            lock.lock();
            if (!error.empty() && !failed_) {
                failed_ = true;
                message_ = error;
            }
            if (settle_) {
                try {
                    settle_(*b);
                } catch (const std::exception& e) {
                    if (!failed_) {
                        failed_ = true;
                        message_ = e.what();
                    }
                }
            }
            b->clear();
            free_.push_back(b);
            --inFlight_;
            // A reader waiting for a batch is woken once enough are free (the thread still has
            // others to write); one waiting for the thread to be idle, or after a failure, at once.
            if (free_.size() >= wakeAt_ || inFlight_ == 0 || failed_) done_.notify_all();
        }
    }

    // A builder: builds the first batch handed over that nobody has begun, until the pipe stops.
    // Once a batch has failed, the ones after it are not built (they are not written either).
    void buildAhead() {
        std::unique_lock lock(mutex_);
        for (;;) {
            Queued* next = nullptr;
            toBuild_.wait(lock, [&] {
                if (stop_) return true;
                for (Queued& q : queue_)
                    if (q.stage == Stage::Waiting) {
                        next = &q;
                        return true;
                    }
                return false;
            });
            if (stop_) return;
            next->stage = Stage::Building;  // the deque keeps it in place: only the thread takes batches out, built ones
            Batch* b = next->batch;
            const bool skip = failed_;
            lock.unlock();
            if (!skip) buildQuietly(*b);
            lock.lock();
            next->stage = Stage::Built;
            ready_.notify_one();
        }
    }

    void buildQuietly(Batch& b) noexcept {
        try {
            build_(b);
        } catch (...) {
            // the batch tells its failure itself
        }
    }

    std::function<void(Batch&)> write_;
    std::function<void(Batch&)> settle_;
    std::function<void(Batch&)> build_;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::size_t wakeAt_ = 1;
    std::size_t writeAt_ = 1;
    Batch* filling_ = nullptr;  // the reader's

    // Where a batch handed over stands: waiting to be built (or to be written, without builders),
    // being built, or built.
    enum class Stage : unsigned char { Waiting, Building, Built };
    struct Queued {
        Batch* batch;
        Stage stage;
    };

    std::mutex mutex_;
    std::condition_variable ready_;    // a batch was handed over or built, or stop
    std::condition_variable done_;     // a batch was written
    std::condition_variable toBuild_;  // a batch was handed over, or stop
    std::deque<Queued> queue_;
    std::vector<Batch*> free_;
    std::size_t inFlight_ = 0;
    std::size_t readerWaits_ = 0;  // the reader waits for a batch or for the thread to be idle
    bool stop_ = false;
    bool failed_ = false;
    std::string message_;
    std::vector<std::jthread> builders_;
    std::jthread thread_;  // last: it starts when everything above exists, and joins first
};

}  // namespace readers
