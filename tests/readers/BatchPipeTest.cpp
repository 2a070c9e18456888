// The pipe between a reader and its storing thread (readers/shared/BatchPipe.h), with as many batches and
// the late wake-up of the reader that the MT940 reader asks for, and the late wake-up of the thread
// that the CAMT reader asks for: every batch is written once and in order, neither side waits for
// good, and after a failure nothing more is written.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "readers/shared/BatchPipe.h"

namespace {

struct NumberBatch {
    std::vector<int> numbers;
    bool empty() const { return numbers.empty(); }
    void clear() { numbers.clear(); }
};

struct PipeCase {
    std::size_t batches;
    std::size_t wakeAt;
    std::size_t writeAt = 1;
    bool readerSlower = false;  // else the thread is the slower side
};

// Hands over batches of ten numbers, counting up from 0 below `end`, until the pipe tells of a
// failure, then waits for it to be idle: whether a failure was told (its text in message).
template <class Pipe>
bool feedUntilTold(Pipe& pipe, int end, std::string& message) {
    bool told = false;
    for (int n = 0; n < end && !told; n += 10) {
        for (int k = n; k < n + 10; ++k) pipe.filling().numbers.push_back(k);
        told = !pipe.handOver(message);
    }
    return told || !pipe.waitIdle(message);
}

}  // namespace

TEST(BatchPipe, EveryBatchIsWrittenOnceInOrderWhateverTheWakeUp) {
    // The thread written to sleep until several batches wait (writeAt): with the reader the slower
    // side it sleeps after every few batches; with the thread the slower side the reader waits for an
    // empty batch and must wake it, whatever waits; the last batches, fewer than writeAt, are written
    // when the reader waits for the thread to be idle.
    for (const PipeCase c : {PipeCase{3, 1}, PipeCase{6, 3}, PipeCase{6, 4}, PipeCase{4, 9}, PipeCase{1, 0},
                             PipeCase{6, 1, 3}, PipeCase{6, 1, 3, true}, PipeCase{3, 1, 2, true}, PipeCase{4, 1, 9},
                             PipeCase{4, 1, 9, true}, PipeCase{8, 2, 5, true}}) {
        SCOPED_TRACE(std::to_string(c.batches) + " batches, woken at " + std::to_string(c.wakeAt) + ", written at " +
                     std::to_string(c.writeAt) + (c.readerSlower ? ", the reader slower" : ""));
        std::vector<int> written;  // on the thread; read once it is idle
        readers::BatchPipe<NumberBatch> pipe(
            [&](NumberBatch& b) {
                if (!c.readerSlower) std::this_thread::sleep_for(std::chrono::microseconds(50));
                written.insert(written.end(), b.numbers.begin(), b.numbers.end());
            },
            {}, c.batches, c.wakeAt, {}, 0, c.writeAt);
        std::string message;
        for (int n = 0; n < 2000; ++n) {
            pipe.filling().numbers.push_back(n);
            if (n % 7 == 6) {
                if (c.readerSlower) std::this_thread::sleep_for(std::chrono::microseconds(20));
                ASSERT_TRUE(pipe.handOver(message)) << message;
            }
        }
        ASSERT_TRUE(pipe.handOver(message)) << message;
        ASSERT_TRUE(pipe.waitIdle(message)) << message;
        ASSERT_EQ(written.size(), 2000u);
        for (int n = 0; n < 2000; ++n) ASSERT_EQ(written[static_cast<std::size_t>(n)], n);
    }
}

TEST(BatchPipe, AfterAFailureNothingMoreIsWrittenAndTheReaderIsTold) {
    for (const std::size_t writeAt : {1, 3}) {
        SCOPED_TRACE("written at " + std::to_string(writeAt));
        std::vector<int> written;
        readers::BatchPipe<NumberBatch> pipe(
            [&](NumberBatch& b) {
                if (b.numbers.front() == 50) throw std::runtime_error("refused at 50");
                written.insert(written.end(), b.numbers.begin(), b.numbers.end());
            },
            {}, 6, 3, {}, 0, writeAt);
        std::string message;
        EXPECT_TRUE(feedUntilTold(pipe, 500, message));
        EXPECT_EQ(message, "refused at 50");
        ASSERT_EQ(written.size(), 50u);
        EXPECT_EQ(written.back(), 49);
    }
}

namespace {

struct BuiltBatch {
    std::vector<int> numbers;
    int builds = 0;  // how often it was built since it was handed over
    bool empty() const { return numbers.empty(); }
    void clear() {
        numbers.clear();
        builds = 0;
    }
};

}  // namespace

// Batches built ahead: each is built once (by a builder, or by the thread when none has begun it,
// also where no builder runs), before it is written, and written in order; builders that throw
// leave the batch to the thread; after a failure nothing more is written.
TEST(BatchPipe, BatchesBuiltAheadAreBuiltOnceAndWrittenInOrder) {
    for (const std::size_t builders : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(builders) + " builders");
        std::vector<int> written;
        std::atomic<int> wrongBuilds{0};
        readers::BatchPipe<BuiltBatch> pipe(
            [&](BuiltBatch& b) {
                if (b.builds != 1) ++wrongBuilds;
                if (b.numbers.front() == 1800) throw std::runtime_error("refused at 1800");
                written.insert(written.end(), b.numbers.begin(), b.numbers.end());
            },
            {}, 8, 3,
            [](BuiltBatch& b) {
                ++b.builds;
                std::this_thread::sleep_for(std::chrono::microseconds(b.numbers.front() % 3 * 40));
                if (b.numbers.front() == 700) throw std::runtime_error("ignored");
            },
            builders);
        std::string message;
        EXPECT_TRUE(feedUntilTold(pipe, 2000, message));
        EXPECT_EQ(message, "refused at 1800");
        EXPECT_EQ(wrongBuilds.load(), 0);
        ASSERT_EQ(written.size(), 1800u);
        for (int n = 0; n < 1800; ++n) ASSERT_EQ(written[static_cast<std::size_t>(n)], n);
    }
}
