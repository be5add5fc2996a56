// Reachability with the test override: statuses, and changes announced on
// the main thread while monitoring.
#include "os/net/Reachability.h"
#include "tests/os/net/NetTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>
#include <vector>

namespace {

using os::net::Reachability;
using Status = Reachability::Status;

// What a change handler heard, in order of arrival. There is no lock: the tests read it on the
// main thread, where the handler is expected to run as well.
struct Announcements {
    std::vector<Status> statuses;
    bool allOnMain = true;
};

// The returned handler shares ownership of the record, so the record lives as long as the
// Reachability keeps the handler. Any single call off the main thread turns allOnMain false for
// good.
Reachability::ChangeHandler recorder(std::shared_ptr<Announcements> into) {
    return [into](Status s) {
        into->statuses.push_back(s);
        into->allOnMain = into->allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
}

// status() follows the override at once, with no monitoring and no event loop. Unknown counts as
// not reachable, and only WWAN sets both flags.
TEST(Reachability, OverrideDecidesTheStatusAndItsFlags) {
    Reachability r;
    struct Case {
        Status status;
        bool reachable;
        bool wwan;
    };
    const Case cases[] = {
        {Status::Unknown, false, false},
        {Status::NotReachable, false, false},
        {Status::ReachableViaWWAN, true, true},
        {Status::ReachableViaWiFi, true, false},
    };
    for (const Case& c : cases) {
        r.setOverride(c.status);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.isReachable(), c.reachable);
        EXPECT_EQ(r.isReachableViaWWAN(), c.wwan);
    }
}

TEST(Reachability, WithoutOverrideTheSystemAnswers) {
    Reachability r;
    // The system's answer depends on the machine, so it is read first and compared with itself
    // rather than with a fixed status.
    const Status system = r.status();
    r.setOverride(Status::ReachableViaWWAN);
    // An empty optional lifts the override; it does not set Unknown.
    r.setOverride(std::nullopt);
    EXPECT_EQ(r.status(), system);
}

TEST(Reachability, StartReportsTheCurrentStatusThenEveryChangeOnTheMainThread) {
    Reachability r;
    r.setOverride(Status::ReachableViaWiFi);
    auto seen = std::make_shared<Announcements>();
    r.setChangeHandler(recorder(seen));
    r.startMonitoring();
    EXPECT_TRUE(seen->statuses.empty());  // announced later, from the event loop
    // Delivers the start's report. Only after this is the list known to hold exactly one entry, on
    // which the next expectation builds.
    nettest::drainEvents();
    ASSERT_EQ(seen->statuses, std::vector<Status>{Status::ReachableViaWiFi});

    // Three overrides before one drain give two announcements: the repeat is dropped, but the two
    // real changes are not merged into the last one.
    r.setOverride(Status::NotReachable);
    r.setOverride(Status::NotReachable);  // no change, no announcement
    r.setOverride(Status::ReachableViaWWAN);
    nettest::drainEvents();
    const std::vector<Status> expected{Status::ReachableViaWiFi, Status::NotReachable, Status::ReachableViaWWAN};
    EXPECT_EQ(seen->statuses, expected);
    EXPECT_TRUE(seen->allOnMain);
}

TEST(Reachability, OverrideFromAnotherThreadIsAnnouncedOnTheMainThread) {
    Reachability r;
    r.setOverride(Status::NotReachable);
    auto seen = std::make_shared<Announcements>();
    r.setChangeHandler(recorder(seen));
    r.startMonitoring();
    // Takes the start's report out of the queue, so the second entry awaited below can only come
    // from the worker's override.
    nettest::drainEvents();
    // The worker has ended before the wait begins, so the announcement has to reach the main
    // thread through its event loop.
    std::thread worker([&] { r.setOverride(Status::Unknown); });
    worker.join();
    ASSERT_TRUE(tltest::waitUntil([&] { return seen->statuses.size() == 2; }));
    EXPECT_EQ(seen->statuses.back(), Status::Unknown);
    EXPECT_TRUE(seen->allOnMain);
}

TEST(Reachability, NothingIsAnnouncedWhenNotMonitoring) {
    Reachability r;
    auto seen = std::make_shared<Announcements>();
    r.setChangeHandler(recorder(seen));
    r.setOverride(Status::ReachableViaWiFi);
    nettest::drainEvents();
    EXPECT_TRUE(seen->statuses.empty());

    // Two announcements are queued when monitoring stops, the start's report and the change to
    // NotReachable, and neither may arrive.
    r.startMonitoring();
    r.setOverride(Status::NotReachable);
    r.stopMonitoring();  // drops what was queued before it
    nettest::drainEvents();
    EXPECT_TRUE(seen->statuses.empty());
    r.setOverride(Status::ReachableViaWWAN);
    nettest::drainEvents();
    EXPECT_TRUE(seen->statuses.empty());
    // Only the announcements stop; the status still follows the override.
    EXPECT_EQ(r.status(), Status::ReachableViaWWAN);
}

TEST(Reachability, EveryThreadReadsTheOneSharedInstanceAndItsOverride) {
    Reachability::shared().setOverride(Status::ReachableViaWWAN);
    struct Seen {
        const Reachability* instance = nullptr;
        Status status = Status::Unknown;
    };
    // Sized before any thread starts and never resized, so the references the threads hold stay
    // valid. Each thread writes only its own element, which needs no lock, and the elements are
    // read after the joins.
    std::vector<Seen> seen(8);
    std::vector<std::thread> readers;
    for (Seen& s : seen)
        readers.emplace_back([&s] {
            s.instance = &Reachability::shared();
            s.status = Reachability::shared().status();
        });
    for (std::thread& t : readers)
        t.join();
    for (const Seen& s : seen) {
        EXPECT_EQ(s.instance, &Reachability::shared());
        EXPECT_EQ(s.status, Status::ReachableViaWWAN);
    }
    // The shared instance outlives this test, so its override is lifted and anything queued is
    // delivered here rather than in a later test.
    Reachability::shared().setOverride(std::nullopt);
    nettest::drainEvents();
}

}  // namespace
