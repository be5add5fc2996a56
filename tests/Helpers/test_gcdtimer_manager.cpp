/*
 * Checks a registry of named timers, where scheduling a name creates its timer or re-arms the one
 * already there. The option decides about the actions: TLAbandonPreviousAction replaces the
 * earlier ones, TLMergePreviousAction collects them for the next firing, and the other numbers
 * tried here leave the handler as it is. Tests schedule through the fixture, move the manual clock
 * by hand and compare log with the expected firings. The last two tests use other queues, where
 * advancing the clock is not enough and the firing has to be waited for.
 */
#include "Helpers/TLGCDTimerManager.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cmath>
#include <limits>
#include <future>
#include <memory>

namespace {

// Timers on the main queue fire inside advance() on the main thread, so
// every expectation right after an advance is exact.
class GCDTimerTest : public ::testing::Test {
protected:
    // Passed explicitly because a null queue stands for the global one, whose firings run on
    // another thread.
    os::Queue* main() const { return &os::mainQueue(); }
    // The first firing comes after delay, the following ones every interval: interval 3 with delay
    // 1 fires at 1 and 4 seconds.
    void schedule(const QString& name, double interval, double delay, bool repeats,
                  TLGCDTimerActionOption option, TLGCDTimerManager::Action action) {
        manager.scheduledDispatchTimerWithName(name, interval, delay, main(), repeats, option,
                                               std::move(action));
    }
    std::function<void()> record(const QString& what) {
        // The action writes into the fixture through this, so it must not run after the test has
        // ended.
        return [this, what] { log.append(what); };
    }

    // Members are destroyed in reverse order: the manager and its timers go first, while the log
    // and the clock they use still exist.
    tltest::ManualClockScope clock;
    QStringList log;
    TLGCDTimerManager manager;
};

TEST_F(GCDTimerTest, SharedInstanceIsCreatedOnce) {
    EXPECT_NE(TLGCDTimerManager::sharedInstance(), nullptr);
    EXPECT_EQ(TLGCDTimerManager::sharedInstance(), TLGCDTimerManager::sharedInstance());
}

TEST_F(GCDTimerTest, AbandonOptionTwiceLeavesOneTimerRunningTheSecondAction) {
    schedule(QStringLiteral("taskDoing"), 60, 60, true, TLAbandonPreviousAction, record("first"));
    const auto timer = manager.timerWithName(QStringLiteral("taskDoing"));
    schedule(QStringLiteral("taskDoing"), 60, 60, true, TLAbandonPreviousAction, record("second"));
    EXPECT_EQ(manager.timerContainer().size(), 1);
    // Scheduling the name again re-arms the same timer object instead of adding a second one.
    EXPECT_EQ(manager.timerWithName(QStringLiteral("taskDoing")), timer);

    clock.advanceSeconds(59.9);
    EXPECT_TRUE(log.isEmpty());
    clock.advanceSeconds(0.1);
    EXPECT_EQ(log, QStringList{"second"});
    // Two more intervals of 60 seconds pass in one step, and each gives its own firing, three in
    // all.
    clock.advanceSeconds(120);
    EXPECT_EQ(log, (QStringList{"second", "second", "second"}));
}

TEST_F(GCDTimerTest, MergedActionsRunOnceAtTheNextFiringOnly) {
    schedule(QStringLiteral("m"), 5, 5, true, TLMergePreviousAction, record("a"));
    schedule(QStringLiteral("m"), 5, 5, true, TLMergePreviousAction, record("b"));
    EXPECT_EQ(manager.actionBlockCache().value(QStringLiteral("m")).size(), 2);

    clock.advanceSeconds(5);
    EXPECT_EQ(log, (QStringList{"a", "b"}));
    // The firing takes the whole list, so the merged actions cannot run a second time.
    EXPECT_FALSE(manager.actionBlockCache().contains(QStringLiteral("m")));
    // The timer falls due four more times, with nothing left to run, and stays registered.
    clock.advanceSeconds(20);
    EXPECT_EQ(log, (QStringList{"a", "b"}));
    EXPECT_TRUE(manager.hasTimerWithName(QStringLiteral("m")));

    // Actions cached by hand join the next merge; re-scheduling re-arms from now.
    manager.cacheAction(record("cached"), QStringLiteral("m"));
    schedule(QStringLiteral("m"), 5, 1, true, TLMergePreviousAction, record("c"));
    clock.advanceSeconds(1);
    // Actions run in the order they were added, whether by cacheAction() or by scheduling.
    EXPECT_EQ(log, (QStringList{"a", "b", "cached", "c"}));
}

TEST_F(GCDTimerTest, AbandonDropsMergedActionsAndRemoveActionCacheDropsTheList) {
    schedule(QStringLiteral("t"), 5, 5, true, TLMergePreviousAction, record("merged"));
    schedule(QStringLiteral("t"), 5, 5, true, TLAbandonPreviousAction, record("only"));
    // Abandoning has to empty the merged list as well; otherwise "merged" would wait there for a
    // later merge.
    EXPECT_FALSE(manager.actionBlockCache().contains(QStringLiteral("t")));
    clock.advanceSeconds(5);
    EXPECT_EQ(log, QStringList{"only"});

    manager.cacheAction(record("x"), QStringLiteral("u"));
    manager.cacheAction(record("y"), QStringLiteral("u"));
    // A null action is ignored, so the count below stays at 2.
    manager.cacheAction(nullptr, QStringLiteral("u"));
    EXPECT_EQ(manager.actionBlockCache().value(QStringLiteral("u")).size(), 2);
    manager.removeActionCacheForTimer(QStringLiteral("u"));
    // Removing the list of an unknown name is allowed and changes nothing.
    manager.removeActionCacheForTimer(QStringLiteral("never"));
    EXPECT_TRUE(manager.actionBlockCache().isEmpty());
}

TEST_F(GCDTimerTest, OtherOptionsReArmWithoutChangingTheHandler) {
    schedule(QStringLiteral("r"), 10, 10, true, TLAbandonPreviousAction, record("original"));
    // Option 2 takes over only the new times: the next firing comes after 1 second, then every 3,
    // still with "original".
    schedule(QStringLiteral("r"), 3, 1, true, 2, record("ignored"));
    clock.advanceSeconds(1);
    EXPECT_EQ(log, QStringList{"original"});
    clock.advanceSeconds(3);
    EXPECT_EQ(log, (QStringList{"original", "original"}));

    // A new timer under another option has no handler: it fires and does nothing.
    schedule(QStringLiteral("bare"), 1, 1, true, 7, record("never"));
    EXPECT_TRUE(manager.hasTimerWithName(QStringLiteral("bare")));
    clock.advanceSeconds(3);
    EXPECT_FALSE(log.contains("never"));
}

TEST_F(GCDTimerTest, OtherOptionsKeepWhetherTheHandlerRepeats) {
    // A repeating handler goes on after a re-arm that asks for no repeats.
    schedule(QStringLiteral("keeps"), 10, 10, true, TLAbandonPreviousAction, record("repeating"));
    // Fires at 1, 3 and 5 seconds: the interval and delay are taken from this call, but its
    // request not to repeat is not.
    schedule(QStringLiteral("keeps"), 2, 1, false, 3, record("ignored"));
    clock.advanceSeconds(1);
    EXPECT_EQ(log, QStringList{"repeating"});
    clock.advanceSeconds(4);
    EXPECT_EQ(log, (QStringList{"repeating", "repeating", "repeating"}));
    EXPECT_TRUE(manager.hasTimerWithName(QStringLiteral("keeps")));
    manager.cancelTimerWithName(QStringLiteral("keeps"));

    // A one-shot handler still ends its timer after a re-arm that asks for repeats.
    log.clear();
    schedule(QStringLiteral("ends"), 10, 10, false, TLAbandonPreviousAction, record("once"));
    schedule(QStringLiteral("ends"), 1, 1, true, 3, record("ignored"));
    // With repeats in effect this would give five firings; the one-shot handler ends the timer at
    // the first.
    clock.advanceSeconds(5);
    EXPECT_EQ(log, QStringList{"once"});
    EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("ends")));
}

// Delays too large for the clock must become a very long wait. A conversion that overflowed could
// put the firing in the past and make it due at once.
TEST_F(GCDTimerTest, HugeAndInfiniteDelaysWaitInsteadOfFiringAtOnce) {
    schedule(QStringLiteral("far"), 1, 1e300, false, TLAbandonPreviousAction, record("far"));
    schedule(QStringLiteral("never"), 1, std::numeric_limits<double>::infinity(), true, TLAbandonPreviousAction,
             record("never"));
    // Only the interval is infinite here, so the first firing still comes after 1 second.
    schedule(QStringLiteral("slow"), std::numeric_limits<double>::infinity(), 1, true, TLAbandonPreviousAction,
             record("slow"));
    clock.advanceSeconds(3600 * 24 * 365);
    EXPECT_EQ(log, QStringList{"slow"});  // its first firing, then an interval beyond reach
    EXPECT_TRUE(manager.hasTimerWithName(QStringLiteral("far")));
    EXPECT_TRUE(manager.hasTimerWithName(QStringLiteral("never")));

    // NaN counts as no delay.
    schedule(QStringLiteral("nan"), 1, std::nan(""), false, TLAbandonPreviousAction, record("nan"));
    // Advancing by zero runs what is already due, which shows that the NaN delay was taken as
    // none.
    clock.advanceSeconds(0);
    EXPECT_EQ(log, (QStringList{"slow", "nan"}));
    manager.cancelAllTimer();
}

TEST_F(GCDTimerTest, OneShotFiresOnceLeavesTheRegistryAndComesBackAsANewTimer) {
    // Both options have to treat a one-shot alike, so the same steps run for each.
    for (const TLGCDTimerActionOption option : {TLAbandonPreviousAction, TLMergePreviousAction}) {
        log.clear();
        schedule(QStringLiteral("once"), 1, 2, false, option, record("fired"));
        // Kept beyond the timer's removal, to ask it later whether it is still armed and to
        // compare it with its successor.
        const auto first = manager.timerWithName(QStringLiteral("once"));
        ASSERT_TRUE(first);
        clock.advanceSeconds(2);
        EXPECT_EQ(log, QStringList{"fired"});
        EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("once")));
        EXPECT_FALSE(first->isArmed());
        // Ten times the interval passes without a firing: a one-shot uses only its delay.
        clock.advanceSeconds(10);
        EXPECT_EQ(log, QStringList{"fired"});

        schedule(QStringLiteral("once"), 1, 2, false, option, record("again"));
        const auto second = manager.timerWithName(QStringLiteral("once"));
        EXPECT_NE(second, first);
        clock.advanceSeconds(2);
        EXPECT_EQ(log, (QStringList{"fired", "again"}));
        EXPECT_TRUE(manager.timerContainer().isEmpty());
    }
}

// The action schedules itself from within its own firing until it has run three times, at 1, 2 and
// 3 seconds.
TEST_F(GCDTimerTest, AOneShotActionMayScheduleItsOwnNameAgain) {
    int runs = 0;
    // The function refers to itself and to runs by reference, so both have to outlive the last
    // firing.
    std::function<void()> action = [&] {
        if (++runs < 3)
            schedule(QStringLiteral("chain"), 0, 1, false, TLAbandonPreviousAction, action);
    };
    schedule(QStringLiteral("chain"), 0, 1, false, TLAbandonPreviousAction, action);
    clock.advanceSeconds(1);
    EXPECT_EQ(runs, 1);
    // The finished one-shot must leave the registry without taking along the timer its action has
    // just scheduled under the same name.
    EXPECT_TRUE(manager.hasTimerWithName(QStringLiteral("chain")));  // re-armed by its action
    clock.advanceSeconds(1);
    clock.advanceSeconds(1);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("chain")));
}

TEST_F(GCDTimerTest, CancelByNameAndCancelAll) {
    schedule(QStringLiteral("a"), 1, 1, true, TLAbandonPreviousAction, record("a"));
    schedule(QStringLiteral("b"), 1, 1, true, TLMergePreviousAction, record("b"));
    schedule(QStringLiteral("c"), 1, 1, false, TLAbandonPreviousAction, record("c"));
    const auto timerA = manager.timerWithName(QStringLiteral("a"));

    manager.cancelTimerWithName(QStringLiteral("a"));
    // Unknown and null names are accepted and leave the other timers alone, as the count of 2
    // below shows.
    manager.cancelTimerWithName(QStringLiteral("no such timer"));
    manager.cancelTimerWithName(QString());
    EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("a")));
    EXPECT_FALSE(timerA->isArmed());
    EXPECT_EQ(manager.timerContainer().size(), 2);

    manager.cancelAllTimer();
    EXPECT_TRUE(manager.timerContainer().isEmpty());
    // Merged actions of cancelled timers do not surface at a later scheduling.
    EXPECT_TRUE(manager.actionBlockCache().isEmpty());
    clock.advanceSeconds(5);
    EXPECT_TRUE(log.isEmpty());

    // Only "b2" may run: the "b" merged before cancelAllTimer() is gone for good.
    schedule(QStringLiteral("b"), 1, 1, false, TLMergePreviousAction, record("b2"));
    clock.advanceSeconds(1);
    EXPECT_EQ(log, QStringList{"b2"});
}

TEST_F(GCDTimerTest, ARepeatingActionMayCancelItsOwnTimer) {
    int runs = 0;
    schedule(QStringLiteral("self"), 1, 1, true, TLAbandonPreviousAction, [&] {
        ++runs;
        // The timer is cancelled while its own action is running. Of the five firings that would
        // fall due, only the first happens.
        manager.cancelTimerWithName(QStringLiteral("self"));
    });
    clock.advanceSeconds(5);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(manager.timerContainer().isEmpty());
}

// What an action holds may use the registry when the action is let go.
struct CancelsWhenReleased {
    TLGCDTimerManager* manager;
    QString name;
    // The destructor calls back into the manager. A manager call that releases the last reference
    // to an action holding such an object is therefore entered again from within, and must have
    // its containers in order before it lets the action go.
    ~CancelsWhenReleased() { manager->cancelTimerWithName(name); }
};

TEST_F(GCDTimerTest, ReleasedActionsMayUseTheRegistry) {
    schedule(QStringLiteral("victim"), 1, 1, true, TLAbandonPreviousAction, record("victim"));
    schedule(QStringLiteral("victim2"), 1, 1, true, TLAbandonPreviousAction, record("victim2"));
    schedule(QStringLiteral("victim3"), 1, 1, true, TLAbandonPreviousAction, record("victim3"));
    auto holder = std::make_shared<CancelsWhenReleased>(CancelsWhenReleased{&manager, "victim"});
    schedule(QStringLiteral("a"), 1, 1, true, TLAbandonPreviousAction, [holder] {});
    holder.reset();
    schedule(QStringLiteral("a"), 1, 1, true, TLAbandonPreviousAction, record("a"));  // replaced
    EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("victim")));

    holder = std::make_shared<CancelsWhenReleased>(CancelsWhenReleased{&manager, "victim2"});
    manager.cacheAction([holder] {}, QStringLiteral("b"));
    // Drops the test's own reference, so that the cached action holds the last one.
    holder.reset();
    manager.removeActionCacheForTimer(QStringLiteral("b"));
    EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("victim2")));

    holder = std::make_shared<CancelsWhenReleased>(CancelsWhenReleased{&manager, "victim3"});
    schedule(QStringLiteral("c"), 1, 1, true, TLMergePreviousAction, [holder] {});
    holder.reset();
    manager.cancelTimerWithName(QStringLiteral("c"));
    EXPECT_FALSE(manager.hasTimerWithName(QStringLiteral("victim3")));

    clock.advanceSeconds(1);
    // The victims and "c" are cancelled by now, so "a" is the only timer left to fire.
    EXPECT_EQ(log, QStringList{"a"});
}

// A null name can be neither scheduled nor given cached actions, so no entry under an empty key
// appears.
TEST_F(GCDTimerTest, NamelessSchedulingDoesNothing) {
    schedule(QString(), 1, 1, true, TLAbandonPreviousAction, record("x"));
    manager.cacheAction(record("y"), QString());
    EXPECT_TRUE(manager.timerContainer().isEmpty());
    EXPECT_TRUE(manager.actionBlockCache().isEmpty());
    clock.advanceSeconds(2);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GCDTimerTest, QueuesDefaultToTheGlobalQueueAndStayWithTheTimer) {
    // The action runs on another thread, so what it touches is atomic and shared by ownership
    // instead of borrowed from this stack frame.
    auto counter = std::make_shared<std::atomic<int>>(0);
    // Starts as true, so the false expected below can only have been stored by the action.
    auto onMain = std::make_shared<std::atomic<bool>>(true);
    manager.scheduledDispatchTimerWithName(QStringLiteral("bg"), 1, 1, nullptr, true,
                                           TLAbandonPreviousAction, [counter, onMain] {
                                               onMain->store(os::isMainThread());
                                               // Counted after onMain is stored: once the test sees
                                               // 1, the other value is in place.
                                               ++*counter;
                                           });
    EXPECT_EQ(manager.timerWithName(QStringLiteral("bg"))->queue(), &os::globalQueue());
    manager.scheduledDispatchTimerWithName(QStringLiteral("bg"), 1, 1, main(), true, 5, nullptr);
    // Re-scheduling with the main queue re-arms the timer but does not move it; a timer keeps the
    // queue it was created with.
    EXPECT_EQ(manager.timerWithName(QStringLiteral("bg"))->queue(), &os::globalQueue());

    clock.advanceSeconds(1);
    // Advancing the clock only hands the firing to the global queue, so the test has to wait for
    // the action itself.
    ASSERT_TRUE(tltest::waitUntil([&] { return counter->load() == 1; }));
    EXPECT_FALSE(onMain->load());
    manager.cancelTimerWithName(QStringLiteral("bg"));
}

TEST_F(GCDTimerTest, AFiringOnItsWayIsDroppedWhenItsTimerIsCancelled) {
    auto queue = os::makeSerialQueue(QStringLiteral("gcdtimer.test"));
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto replacementRan = std::make_shared<std::atomic<int>>(0);
    manager.scheduledDispatchTimerWithName(QStringLiteral("late"), 1, 1, queue.get(), true,
                                           TLAbandonPreviousAction, [ran] { ++*ran; });
    queue->async([opened] { opened.wait(); });  // holds the queue while the timer falls due
    // The firing is now queued behind the blocked task: due, but not yet run.
    clock.advanceSeconds(1);
    manager.cancelTimerWithName(QStringLiteral("late"));
    // Reuses the name at once, so the late firing finds a timer registered under it. It must not
    // be taken for a firing of this one, which is due only in 10 seconds.
    manager.scheduledDispatchTimerWithName(QStringLiteral("late"), 1, 10, queue.get(), true,
                                           TLAbandonPreviousAction,
                                           [replacementRan] { ++*replacementRan; });
    gate->set_value();
    // On a serial queue this returns after the work queued before it, so the late firing has had
    // its turn when the counts are read.
    queue->sync([] {});
    EXPECT_EQ(ran->load(), 0);
    EXPECT_EQ(replacementRan->load(), 0);
    clock.advanceSeconds(10);
    queue->sync([] {});
    EXPECT_EQ(replacementRan->load(), 1);
    // The manager is a fixture member and outlives the local queue, so the repeating timer is
    // cancelled before that queue goes away.
    manager.cancelAllTimer();
}

}  // namespace
