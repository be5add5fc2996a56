/*
 * Stress-tests one timer registry from six worker threads that schedule, merge, cancel and read
 * timers under five shared names, while a ticker thread keeps moving a manual clock so that timers
 * come due. Halfway through, each worker also checks that a timer under a name of its own still
 * fires. Once the workers and then the ticker have ended, the registry is emptied, checked, and
 * used again from the test thread alone.
 */
#include "Helpers/TLGCDTimerManager.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Mid-storm: a one-shot of this thread's own name fires while the others go
// on (a cancelAllTimer of another thread may take it first: then again).
bool probeFires(TLGCDTimerManager& manager, const QString& name,
                const std::shared_ptr<std::atomic<int>>& fired) {
    auto done = std::make_shared<std::promise<void>>();
    // A later attempt can leave two firings in flight, and set_value on a promise already set
    // throws; the flag lets only the first firing set it. Both are shared pointers because a
    // firing may still run after this function has returned.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto future = done->get_future();
    // 500 waits of 20 ms: the probe gives up after about 10 seconds.
    for (int attempt = 0; attempt < 500; ++attempt) {
        manager.scheduledDispatchTimerWithName(name, 1, 0, nullptr, false, TLAbandonPreviousAction,
                                               [done, once, fired] {
                                                   ++*fired;
                                                   if (!once->exchange(true))
                                                       done->set_value();
                                               });
        // Bounded wait for the pool to run the firing the ticker hands it.
        if (future.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
            return true;
    }
    return false;
}

// Schedule, cancel and merge storms on shared names from several threads
// while the clock runs and handlers fire on the pool (some of them using the
// registry themselves). Afterwards the registry must be whole and usable.
TEST(GCDTimerThreadsTest, RegistryStaysConsistentUnderConcurrentUse) {
    tltest::ManualClockScope clock;
    auto manager = std::make_shared<TLGCDTimerManager>();
    std::weak_ptr<TLGCDTimerManager> weakManager = manager;
    auto fired = std::make_shared<std::atomic<int>>(0);
    const QStringList names = {"n0", "n1", "n2", "n3", "n4"};

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t]() {
            std::mt19937 random(1234 + t);
            for (int i = 0; i < 400; ++i) {
                if (i == 200) {
                    EXPECT_TRUE(probeFires(*manager, QStringLiteral("probe%1").arg(t), fired));
                }
                const QString name = names[random() % names.size()];
                const unsigned choice = random() % 10;
                // The action holds the manager weakly: the manager stores actions, so a strong
                // pointer here could form a cycle that keeps both alive.
                TLGCDTimerManager::Action action = [fired, weakManager, name, choice] {
                    ++*fired;
                    if (auto m = weakManager.lock(); m && choice == 0)
                        m->cancelTimerWithName(name);  // an action cancelling its own timer
                };
                switch (choice) {
                case 0: case 1: case 2:
                    // Choices 0 to 2 pass 0 or 1 as the last option and case 3 passes 2, so the
                    // storm mixes three ways of treating an earlier action.
                    manager->scheduledDispatchTimerWithName(name, 0.5, (random() % 4) * 0.25, nullptr,
                                                            random() % 2, choice % 2, action);
                    break;
                case 3:
                    manager->scheduledDispatchTimerWithName(name, 0.5, 0.25, nullptr, true, 2, action);
                    break;
                case 4: case 5:
                    manager->cancelTimerWithName(name);
                    break;
                case 6:
                    manager->cacheAction(action, name);
                    break;
                case 7:
                    manager->removeActionCacheForTimer(name);
                    break;
                case 8:
                    for (const auto& timer : manager->timerContainer())
                        EXPECT_TRUE(timer);
                    (void)manager->actionBlockCache();
                    break;
                default:
                    if (i % 50 == 0)
                        manager->cancelAllTimer();
                    else
                        (void)manager->hasTimerWithName(name);
                    break;
                }
            }
        });
    }
    std::thread ticker([&] {
        while (!stop.load())
            clock.advanceSeconds(0.25);
    });
    // The workers end first because their probes need the clock to go on; with the ticker stopped,
    // a waiting probe would run out of attempts.
    for (auto& thread : threads)
        thread.join();
    stop = true;
    ticker.join();

    EXPECT_GT(fired->load(), 0);
    manager->cancelAllTimer();
    EXPECT_TRUE(manager->timerContainer().isEmpty());
    // Probe names are not in this list, so the empty cache below also shows that the probes left
    // no action behind.
    for (const QString& name : names)
        manager->removeActionCacheForTimer(name);
    EXPECT_TRUE(manager->actionBlockCache().isEmpty());

    // Still fully usable: every name fires exactly once and leaves.
    QStringList log;
    for (const QString& name : names)
        manager->scheduledDispatchTimerWithName(name, 1, 1, &os::mainQueue(), false,
                                                TLAbandonPreviousAction,
                                                [&log, name] { log.append(name); });
    EXPECT_EQ(manager->timerContainer().size(), names.size());
    clock.advanceSeconds(1);
    // Sorting takes the firing order out of the check; a name that fired twice would still make
    // the log longer than names.
    log.sort();
    EXPECT_EQ(log, names);
    EXPECT_TRUE(manager->timerContainer().isEmpty());
}

}  // namespace
