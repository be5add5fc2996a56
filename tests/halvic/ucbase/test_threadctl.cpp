#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "resultcode.h"
#include "threadctl.h"

namespace {

// Spins (yielding) until pred() holds; fails the test after a generous bound.
template <class Pred>
bool Eventually(Pred pred) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(Locks, MutexGuardReleasesAtScopeEnd) {
    CMutexWrapper mutex;
    {
        CMutexGuard<CMutexWrapper> guard(mutex);
        bool taken = true;
        std::thread([&] { taken = mutex.TryLock(); }).join();
        EXPECT_FALSE(taken);
    }
    bool taken = false;
    std::thread([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.UnLock();
    }).join();
    EXPECT_TRUE(taken);
}

TEST(Locks, RecursiveLockIsFreeOnlyAfterEveryUnlock) {
    CRecursiveMutexWrapper lock;
    lock.Lock();
    lock.Lock();
    lock.Lock();
    lock.UnLock();
    lock.UnLock();
    bool taken = true;
    std::thread([&] { taken = lock.TryLock(); }).join();
    EXPECT_FALSE(taken) << "still held after two of three unlocks";

    lock.UnLock();
    std::thread([&] {
        taken = lock.TryLock();
        if (taken) {
            lock.Lock();  // nested on the new owner
            lock.UnLock();
            lock.UnLock();
        }
    }).join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(lock.TryLock());
    lock.UnLock();
}

TEST(Locks, RecursiveLockSerialisesThreads) {
    CRecursiveMutexWrapper lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CMutexGuard<CRecursiveMutexWrapper> outer(lock);
                CMutexGuard<CRecursiveMutexWrapper> inner(lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(Condition, TimedWaitWithoutSignalTimesOut) {
    CMutexWrapper mutex;
    CConditionVarWrapper cond(mutex);
    CTimeValueWrapper duration(0, 30000);
    auto start = std::chrono::steady_clock::now();
    mutex.Lock();
    int rv = cond.Wait(&duration);
    mutex.UnLock();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rv, RV_ERROR_TIMEOUT);
    // The system's own timed wait never ends before its time; how much later
    // it ends depends on the machine's load, so nothing is asserted on that.
    EXPECT_GE(elapsed, std::chrono::milliseconds(29));
}

TEST(Condition, PredicateWaitIgnoresWakeupsWithoutTheState) {
    CMutexWrapper mutex;
    CConditionVarWrapper cond(mutex);
    bool ready = false;
    std::atomic<int> checks{0};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        mutex.Lock();
        int rv = cond.Wait([&] {
            ++checks;
            return ready;
        });
        mutex.UnLock();
        EXPECT_EQ(rv, RV_OK);
        returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return checks.load() == 1; }));
    // A wake-up that is not the awaited state (as a spurious one would be).
    mutex.Lock();
    cond.Broadcast();
    mutex.UnLock();
    ASSERT_TRUE(Eventually([&] { return checks.load() == 2; }));
    EXPECT_FALSE(returned.load());

    mutex.Lock();
    ready = true;
    cond.Signal();
    mutex.UnLock();
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(checks.load(), 3);
}

TEST(Condition, TimedPredicateWaitReturnsOnceTheStateHolds) {
    CMutexWrapper mutex;
    CConditionVarWrapper cond(mutex);
    bool ready = false;
    std::thread setter([&] {
        mutex.Lock();
        ready = true;
        cond.Signal();
        mutex.UnLock();
    });
    CTimeValueWrapper limit(10, 0);
    mutex.Lock();
    int rv = cond.Wait([&] { return ready; }, &limit);
    mutex.UnLock();
    setter.join();
    EXPECT_EQ(rv, RV_OK);

    CTimeValueWrapper shortLimit(0, 1000);
    mutex.Lock();
    rv = cond.Wait([] { return false; }, &shortLimit);
    mutex.UnLock();
    EXPECT_EQ(rv, RV_ERROR_TIMEOUT);
}

// Durations at the edges: nothing left, already past, and no limit at all.
TEST(Condition, TimedWaitDurationEdges) {
    struct Case {
        const char* what;
        CTimeValueWrapper duration;
        bool signalled;
        int expected;
    };
    const Case cases[] = {
        {"zero", CTimeValueWrapper::s_zero, false, RV_ERROR_TIMEOUT},
        {"negative", CTimeValueWrapper(-1, -500000), false, RV_ERROR_TIMEOUT},
        {"unlimited, then signalled", CTimeValueWrapper::s_maxTime, true, RV_OK},
        {"one hour, then signalled", CTimeValueWrapper(3600, 0), true, RV_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMutexWrapper mutex;
        CConditionVarWrapper cond(mutex);
        bool ready = false;
        std::atomic<bool> waiting{false};
        std::thread setter;
        if (c.signalled)
            setter = std::thread([&] {
                ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
                mutex.Lock();
                ready = true;
                cond.Signal();
                mutex.UnLock();
            });
        mutex.Lock();
        waiting = true;
        // The setter needs the mutex, so its signal lands inside this wait.
        int raw = cond.Wait(&c.duration);
        int rv = cond.Wait([&] { return ready; }, &c.duration);
        mutex.UnLock();
        if (setter.joinable())
            setter.join();
        EXPECT_EQ(raw, c.expected);
        EXPECT_EQ(rv, c.expected);
    }
}

TEST(Locks, PlainMutexIsNotRecursive) {
    CMutexWrapper mutex;
    mutex.Lock();
    EXPECT_FALSE(mutex.TryLock()) << "not even its owner takes it twice";
    mutex.UnLock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.UnLock();
}

TEST(Event, SignalWithoutWaiterLetsOneWaitThrough) {
    CEventWrapper event;
    EXPECT_EQ(event.Signal(), RV_OK);
    EXPECT_EQ(event.Wait(), RV_OK);  // returns at once

    std::atomic<bool> returned{false};
    std::thread second([&] {
        EXPECT_EQ(event.Wait(), RV_OK);
        returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return event.GetWaiterCount() == 1; }));
    EXPECT_FALSE(returned.load()) << "the second wait blocks";
    event.Signal();
    second.join();
    EXPECT_TRUE(returned.load());
}

TEST(Event, SignalReleasesABlockedWaiterAndStaysUnsignalled) {
    CEventWrapper event;
    std::thread first([&] { EXPECT_EQ(event.Wait(), RV_OK); });
    ASSERT_TRUE(Eventually([&] { return event.GetWaiterCount() == 1; }));
    event.Signal();
    first.join();

    std::atomic<bool> returned{false};
    std::thread next([&] {
        EXPECT_EQ(event.Wait(), RV_OK);
        returned = true;
    });
    ASSERT_TRUE(Eventually([&] { return event.GetWaiterCount() == 1; }));
    EXPECT_FALSE(returned.load()) << "the signal was consumed by the first waiter";
    event.Signal();
    next.join();
}

TEST(Event, TwoSignalsForOneWaiterLeaveTheSecondPending) {
    CEventWrapper event;
    std::thread waiter([&] { EXPECT_EQ(event.Wait(), RV_OK); });
    ASSERT_TRUE(Eventually([&] { return event.GetWaiterCount() == 1; }));
    event.Signal();
    event.Signal();
    waiter.join();
    EXPECT_EQ(event.Wait(), RV_OK);  // the second signal is kept
}

TEST(Event, EachSignalReleasesOneOfManyWaiters) {
    CEventWrapper event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            EXPECT_EQ(event.Wait(), RV_OK);
            ++released;
        });
    ASSERT_TRUE(Eventually([&] { return event.GetWaiterCount() == 4; }));
    for (int i = 1; i <= 4; ++i) {
        event.Signal();
        ASSERT_TRUE(Eventually([&] { return released.load() == i; }));
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 4);
}

TEST(Event, ManualResetStaysSignalled) {
    CEventWrapper event(true, false);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { EXPECT_EQ(event.Wait(), RV_OK); });
    ASSERT_TRUE(Eventually([&] { return event.GetWaiterCount() == 3; }));
    event.Signal();
    for (auto& t : waiters)
        t.join();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(event.Wait(), RV_OK);
}

TEST(Event, InitiallySignalled) {
    CEventWrapper event(false, true);
    EXPECT_EQ(event.Wait(), RV_OK);
}

TEST(TimeValue, NormalisesAndCompares) {
    struct Case {
        int64_t sec;
        int64_t usec;
        int64_t wantSec;
        int32_t wantUsec;
    };
    const Case cases[] = {
        {0, 1500000, 1, 500000}, {2, -1, 1, 999999}, {-2, 1, -1, -999999},
        {0, -2500000, -2, -500000}, {5, 0, 5, 0},
    };
    for (const Case& c : cases) {
        CTimeValueWrapper v(c.sec, c.usec);
        EXPECT_EQ(v.GetSec(), c.wantSec) << c.sec << " " << c.usec;
        EXPECT_EQ(v.GetUsec(), c.wantUsec) << c.sec << " " << c.usec;
    }
    EXPECT_EQ(CTimeValueWrapper(1, 700000) + CTimeValueWrapper(0, 400000), CTimeValueWrapper(2, 100000));
    EXPECT_EQ(CTimeValueWrapper(1, 0) - CTimeValueWrapper(0, 1), CTimeValueWrapper(0, 999999));
    EXPECT_LT(CTimeValueWrapper(1, 5), CTimeValueWrapper(1, 6));
    EXPECT_GT(CTimeValueWrapper(2, 0), CTimeValueWrapper(1, 999999));
    EXPECT_TRUE(CTimeValueWrapper::s_maxTime.IsInfinite());
    EXPECT_EQ(CTimeValueWrapper::s_zero, CTimeValueWrapper());
}

}  // namespace
