/*
 * Posts notifications and checks who hears them and in what order. An observer is added under a
 * name, if wanted with an owner's address, and is taken away by its token or its owner. The harder
 * cases change the observers during a post or while one of them is being destroyed, and post from
 * several threads at once.
 */
#include "os/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using os::Notification;
using os::NotificationCenter;

TEST(NotificationCenter, ObserversRunInOrderAddedAndSeeObjectAndUserInfo) {
    NotificationCenter center;
    std::vector<QString> calls;
    center.addObserver("UserLogin", [&](const Notification& n) {
        calls.push_back("first:" + n.object.toString() + ":" + n.userInfo.value("k").toString());
    });
    center.addObserver("UserLogout", [&](const Notification&) { calls.push_back("other"); });
    center.addObserver("UserLogin", [&](const Notification& n) { calls.push_back("second:" + n.name); });
    // An empty name hears posts of other names too. It takes its turn in the order added, here
    // last, and sees the name that was posted.
    center.addObserver("", [&](const Notification& n) { calls.push_back("all:" + n.name); });

    center.post("UserLogin", QString("alice"), {{"k", "v"}});

    EXPECT_EQ(calls, (std::vector<QString>{"first:alice:v", "second:UserLogin", "all:UserLogin"}));
}

TEST(NotificationCenter, RemovalByTokenAndByOwner) {
    NotificationCenter center;
    // The two screens only lend their addresses as owners; their values are not used.
    int screenA = 0;
    int screenB = 0;
    int byToken = 0;
    int aCalls = 0, bCalls = 0;
    center.addObserver("N", [&](const Notification&) { ++aCalls; }, &screenA);
    center.addObserver("M", [&](const Notification&) { ++aCalls; }, &screenA);
    center.addObserver("N", [&](const Notification&) { ++bCalls; }, &screenB);
    const auto token = center.addObserver("N", [&](const Notification&) { ++byToken; });

    // Takes away both of this owner's observers, under N and under M, while screenB's observer of
    // N stays.
    center.removeObserversOwnedBy(&screenA);
    center.removeObserver(token);
    center.removeObserver(token);            // twice is harmless
    center.removeObserversOwnedBy(nullptr);  // never removes unowned observers wholesale
    center.post("N");
    center.post("M");

    EXPECT_EQ(aCalls, 0);
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(byToken, 0);
}

TEST(NotificationCenter, RemovingInsideAnObserverStopsLaterCallsAndAddingWaitsForNextPost) {
    NotificationCenter center;
    std::vector<int> calls;
    // Declared before the first observer and filled in after it. The callback captures it by
    // reference and so sees the real token once a post runs.
    NotificationCenter::Token second = 0;
    center.addObserver("N", [&](const Notification&) {
        calls.push_back(1);
        center.removeObserver(second);
        center.addObserver("N", [&](const Notification&) { calls.push_back(3); });
    });
    second = center.addObserver("N", [&](const Notification&) { calls.push_back(2); });

    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1}));

    calls.clear();
    // The first observer runs again: its removal of the old token finds nothing, and it adds one
    // more observer, which waits in turn. Only the one added during the first post answers now,
    // which gives 1, 3; a third post would give 1, 3, 3.
    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(NotificationCenter, ObserverMayRemoveItself) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token token = 0;
    token = center.addObserver("N", [&](const Notification&) {
        ++calls;
        // The callback is still running when its entry goes, so the center has to keep the
        // function and its captures alive until it returns.
        center.removeObserver(token);
    });
    center.post("N");
    center.post("N");
    EXPECT_EQ(calls, 1);
}

// Runs `onDestroy` when the last copy goes, like a screen whose destructor removes its observers.
struct DestructionHook {
    explicit DestructionHook(std::function<void()> f) : onDestroy(std::move(f)) {}
    ~DestructionHook() { onDestroy(); }
    std::function<void()> onDestroy;
};

TEST(NotificationCenter, ObserverWhoseCapturesRemoveObserversWhenDestroyed) {
    NotificationCenter center;
    int owner = 0;
    int otherCalls = 0;
    center.addObserver("N", [&](const Notification&) { ++otherCalls; }, &owner);
    // Held by shared_ptr because copies of the callback then share one hook; copies of the hook
    // itself would each run the function when destroyed.
    auto hook = std::make_shared<DestructionHook>([&] { center.removeObserversOwnedBy(&owner); });
    const auto token = center.addObserver("N", [hook](const Notification&) {});
    // Leaves the observer's capture as the last holder, so that removing the observer is what runs
    // the hook.
    hook.reset();

    // The hook calls the center again from inside this call. The center must therefore not destroy
    // a callback while it holds a non-recursive lock or walks its list.
    center.removeObserver(token);  // destroys the hook, which removes the owner's observers
    center.post("N");
    EXPECT_EQ(otherCalls, 0);
}

TEST(NotificationCenter, PostsFromSeveralThreads) {
    NotificationCenter center;
    // Callbacks may run on several threads at once, and a plain int could lose counts. Four
    // threads with 1,000 posts each must give exactly 4,000.
    std::atomic<int> calls{0};
    center.addObserver("N", [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                center.post("N");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 4000);
}

TEST(NotificationCenter, DefaultCenterIsShared) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    int owner = 0;
    NotificationCenter::defaultCenter().addObserver("os.test.shared", [&](const Notification&) { ++calls; }, &owner);
    NotificationCenter::defaultCenter().post("os.test.shared");
    // The default center outlives this test, while the callback refers to its locals; left in
    // place, it would write to a dead variable on a later post.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&owner);
    NotificationCenter::defaultCenter().post("os.test.shared");
    EXPECT_EQ(calls, 1);
}

}  // namespace
