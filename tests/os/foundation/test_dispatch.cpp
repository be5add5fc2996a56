/*
 * Checks the main queue, serial queues and the global queue: on which thread blocks run, in which
 * order, and whether the caller waits. Blocks for the main thread run only when that thread turns
 * its event loop, so the tests wait with waitUntil() instead of blocking. Blocks capture local
 * variables by reference, so each test must see its blocks finish before it returns.
 */
#include "os/foundation/Dispatch.h"

#include "tests/support/EventLoop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Dispatch, MainThreadIsRecognised) {
    EXPECT_TRUE(os::isMainThread());
    // Starts at -1 so that a thread that never stored its answer is not mistaken for the expected
    // 0.
    std::atomic<int> onWorker{-1};
    std::thread([&] { onWorker = os::isMainThread() ? 1 : 0; }).join();
    EXPECT_EQ(onWorker.load(), 0);
}

TEST(Dispatch, DispatchMainFromAWorkerRunsOnTheMainThreadLater) {
    std::atomic<bool> ran{false};
    std::atomic<bool> ranOnMain{false};
    os::globalQueue().async([&] {
        os::dispatchMain([&] {
            // Stored before ran, because the waiting test goes on to read it as soon as ran is
            // true.
            ranOnMain = os::isMainThread();
            ran = true;
        });
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain.load());

    // Called on the main thread it still runs later, not inside the call.
    bool inline_ = false;
    bool later = false;
    os::dispatchMain([&] { later = true; });
    // Copied before the event loop turns again, so it tells whether the block ran inside the call.
    inline_ = later;
    EXPECT_FALSE(inline_);
    ASSERT_TRUE(tltest::waitUntil([&] { return later; }));
}

TEST(Dispatch, MainQueueSyncFromAWorkerWaitsForTheBlock) {
    std::atomic<bool> done{false};
    std::atomic<int> value{0};
    std::thread worker([&] {
        os::mainQueue().sync([&] { value = os::isMainThread() ? 7 : -1; });
        // The block has finished when sync returns.
        EXPECT_EQ(value.load(), 7);
        done = true;
    });
    // The event loop has to turn before the join. Joining first would deadlock: the worker waits
    // in sync() for the main thread, and the main thread would wait for the worker.
    ASSERT_TRUE(tltest::waitUntil([&] { return done.load(); }));
    worker.join();

    int direct = 0;
    os::mainQueue().sync([&] { direct = 1; });  // on the main thread: at once
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(os::mainQueue().label(), "main");
}

TEST(Dispatch, SerialQueueRunsBlocksInOrderOneAtATime) {
    auto queue = os::makeSerialQueue("test.serial");
    EXPECT_EQ(queue->label(), "test.serial");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> anyOnMain{false};
    constexpr int kBlocks = 500;
    // Posted from several threads at once; each thread's blocks keep their order.
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            // Each value carries its thread and its place: thread 2, block 5 posts 2005, split
            // again below as 2005 / 1000 = 2 and 2005 % 1000 = 5. With 125 blocks per thread the
            // places stay below 1000 and cannot run into the next thread's range.
            for (int i = 0; i < kBlocks / 4; ++i)
                queue->async([&, value = t * 1000 + i] {
                    // Blocks count themselves in here and out at the end, so two running together
                    // would make this 2.
                    const int now = ++running;
                    maxRunning = std::max(maxRunning.load(), now);
                    if (os::isMainThread())
                        anyOnMain = true;
                    {
                        std::lock_guard lock(mutex);
                        order.push_back(value);
                    }
                    --running;
                });
        });
    // The joins come first so that all 500 blocks are queued; the empty sync() then returns only
    // after they have run.
    for (auto& p : posters)
        p.join();
    queue->sync([] {});

    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks));
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_FALSE(anyOnMain.load());
    // Threads may interleave freely, so only the order within each thread is checked. Starting at
    // -1 lets place 0 pass as the first.
    int last[4] = {-1, -1, -1, -1};
    for (int v : order) {
        const int t = v / 1000;
        EXPECT_GT(v % 1000, last[t]);
        last[t] = v % 1000;
    }
}

TEST(Dispatch, SerialQueueDoesNotStartABlockWhileAnotherRuns) {
    auto queue = os::makeSerialQueue("test.exclusive");
    std::mutex mutex;
    std::condition_variable cv;
    bool secondStarted = false;
    bool overlapped = false;
    queue->async([&] {
        // Gives a wrongly concurrent queue the chance to start the next block.
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, so a second block could set the flag if it were allowed to
        // start. The result is false when the 100 milliseconds pass without that, which is the
        // right outcome.
        overlapped = cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return secondStarted; });
    });
    queue->async([&] {
        std::lock_guard lock(mutex);
        secondStarted = true;
        cv.notify_all();
    });
    // Waits for both blocks, after which the plain flags can be read here without the mutex.
    queue->sync([] {});
    EXPECT_TRUE(secondStarted);
    EXPECT_FALSE(overlapped);
}

TEST(Dispatch, SerialSyncWaitsAndRunsAfterEarlierBlocks) {
    auto queue = os::makeSerialQueue("test.sync");
    // Needs no mutex: the queue runs one block at a time, and the vector is read only after a
    // sync().
    std::vector<int> order;
    queue->async([&] { order.push_back(1); });
    queue->async([&] { order.push_back(2); });
    queue->sync([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // sync from inside the queue runs the block at once instead of deadlocking.
    queue->sync([&] { queue->sync([&] { order.push_back(4); }); });
    EXPECT_EQ(order.back(), 4);
}

TEST(Dispatch, PendingBlocksStillRunWhenTheQueueIsReleased) {
    // Declared outside the inner scope, because blocks may still be counting after the queue
    // handle is gone. The wait for 20 also keeps it alive until the last one.
    std::atomic<int> ran{0};
    {
        auto queue = os::makeSerialQueue("test.released");
        for (int i = 0; i < 20; ++i)
            queue->async([&] { ++ran; });
    }
    ASSERT_TRUE(tltest::waitUntil([&] { return ran.load() == 20; }));
}

TEST(Dispatch, GlobalQueueRunsConcurrentlyOffTheMainThread) {
    // Two blocks that wait for each other finish only when they run at the same time.
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    std::atomic<bool> anyOnMain{false};
    for (int i = 0; i < 2; ++i)
        os::globalQueue().async([&] {
            if (os::isMainThread())
                anyOnMain = true;
            ++arrived;
            // Run one after the other, the first block would spin here without end and the wait
            // below would fail. Passing needs two threads at once.
            while (arrived.load() < 2)
                std::this_thread::yield();
            ++finished;
        });
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.load() == 2; }));
    EXPECT_FALSE(anyOnMain.load());
}

}  // namespace

// A main-thread-only call from another thread stops the process, naming it.
TEST(DispatchDeathTest, AMainThreadCallFromAnotherThreadStopsTheProcessByName) {
    // The child runs the program anew, which keeps the death test dependable in a process where
    // earlier tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    os::assertMainThread("on the main thread");  // passes
    // The expected text is matched against what the child writes to stderr. It must contain the
    // name handed to assertMainThread(), so a crash for another reason does not pass.
    EXPECT_DEATH(
        [] {
            std::thread worker([] { os::assertMainThread("probe"); });
            worker.join();
        }(),
        "probe called off the main thread");
}
