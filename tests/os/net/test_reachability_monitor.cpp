// Reachability monitors on the shared reachability, driven by its override:
// statuses, and change notifications to any number of observers.
#include "os/foundation/NotificationCenter.h"
#include "os/net/ReachabilityMonitor.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using os::net::Reachability;
using os::net::ReachabilityMonitor;
using Status = Reachability::Status;

// Drives the one shared Reachability through its override and, once record() is called, notes two
// kinds of notification: those the monitors post, by the monitor that sent them, and the shared
// object's own, by status. Comparing the two lists shows whether a change was posted once for each
// started monitor and once overall.
class ReachabilityMonitorTest : public ::testing::Test {
protected:
    // Starts from WiFi, so that a first override to NotReachable is a real change. Draining
    // delivers whatever that caused before a test adds its observers.
    void SetUp() override {
        Reachability::shared().setOverride(Status::ReachableViaWiFi);
        tltest::drainEvents();
    }
    // The observers capture this fixture, so they go first: lifting the override may be a change
    // too and would otherwise be recorded during teardown.
    void TearDown() override {
        for (auto token : tokens_)
            os::NotificationCenter::defaultCenter().removeObserver(token);
        Reachability::shared().setOverride(std::nullopt);
        tltest::drainEvents();
    }
    // The monitors each notification of either kind came from, in order.
    std::vector<ReachabilityMonitor*> changes_;
    // One entry for each change of the shared status, however many monitors are started.
    std::vector<int> changed_;
    std::vector<os::NotificationCenter::Token> tokens_;

    // Call it before the change to be seen, since nothing posted earlier is recorded. It is not in
    // SetUp, so a test that only reads statuses adds no observers.
    void record() {
        tokens_.push_back(os::NotificationCenter::defaultCenter().addObserver(
            os::net::kReachabilityChangedNotification, [this](const os::Notification& note) {
                changes_.push_back(note.object.value<ReachabilityMonitor*>());
            }));
        tokens_.push_back(os::NotificationCenter::defaultCenter().addObserver(
            Reachability::kChangedNotification,
            [this](const os::Notification& note) { changed_.push_back(note.userInfo.value("status").toInt()); }));
    }
};

// The monitors number the statuses their own way: 0 for none, 1 for WiFi, 2 for cellular. Unknown
// is 0 as well, and only connectionRequired tells it from NotReachable. Neither monitor is
// started, so reading a status does not need startNotifier.
TEST_F(ReachabilityMonitorTest, StatusesCountNoneWifiCellular) {
    const auto host = ReachabilityMonitor::forHost("LumbrixReachabilityHost");
    const auto internet = ReachabilityMonitor::forInternetConnection();
    EXPECT_EQ(host->hostName(), "LumbrixReachabilityHost");
    EXPECT_TRUE(internet->hostName().isEmpty());
    struct Case {
        Status status;
        int monitor;
        bool connectionRequired;
    };
    for (const Case& c : {Case{Status::NotReachable, 0, false}, Case{Status::ReachableViaWiFi, 1, false},
                          Case{Status::ReachableViaWWAN, 2, false}, Case{Status::Unknown, 0, true}}) {
        Reachability::shared().setOverride(c.status);
        EXPECT_EQ(host->currentReachabilityStatus(), c.monitor) << int(c.status);
        EXPECT_EQ(internet->currentReachabilityStatus(), c.monitor) << int(c.status);
        EXPECT_EQ(host->connectionRequired(), c.connectionRequired) << int(c.status);
    }
}

TEST_F(ReachabilityMonitorTest, EveryStartedMonitorPostsEachChangeAsItsObject) {
    record();
    const auto host = ReachabilityMonitor::forHost("LumbrixReachabilityHost");
    const auto internet = ReachabilityMonitor::forInternetConnection();
    const auto idle = ReachabilityMonitor::forInternetConnection();  // never started
    EXPECT_TRUE(host->startNotifier());
    EXPECT_TRUE(internet->startNotifier());
    // A repeated start succeeds but must not register again, or the change below would give three
    // entries instead of two.
    EXPECT_TRUE(host->startNotifier());  // once is enough

    Reachability::shared().setOverride(Status::NotReachable);
    ASSERT_TRUE(tltest::waitUntil([&] { return changes_.size() == 2; }));
    // The monitors post in the order they were started, and the idle one is absent.
    EXPECT_EQ(changes_, (std::vector<ReachabilityMonitor*>{host.get(), internet.get()}));
    // Two monitors posted, yet the shared notification came once.
    EXPECT_EQ(changed_, (std::vector<int>{int(Status::NotReachable)}));
    EXPECT_EQ(host->currentReachabilityStatus(), 0);

    // The same status again is no change.
    Reachability::shared().setOverride(Status::NotReachable);
    // From here only host is started, so the change to WWAN adds one entry: two before, three
    // after.
    internet->stopNotifier();
    Reachability::shared().setOverride(Status::ReachableViaWWAN);
    ASSERT_TRUE(tltest::waitUntil([&] { return changes_.size() == 3; }));
    // The wait ends at the third entry. Draining lets an unwanted fourth, from the stopped or the
    // idle monitor, arrive before the count is checked.
    tltest::drainEvents();
    EXPECT_EQ(changes_.size(), 3u);
    EXPECT_EQ(changes_.back(), host.get());
    EXPECT_EQ(host->currentReachabilityStatus(), 2);
    EXPECT_EQ(changed_, (std::vector<int>{int(Status::NotReachable), int(Status::ReachableViaWWAN)}));
}

// The shared object has room for one change handler. Monitors must not take it over, so both are
// in use here at once.
TEST_F(ReachabilityMonitorTest, TheSingleHandlerStillHearsEveryChangeBesideTheMonitors) {
    record();
    std::vector<Status> handled;
    Reachability::shared().setChangeHandler([&handled](Status s) { handled.push_back(s); });
    Reachability::shared().startMonitoring();
    const auto host = ReachabilityMonitor::forHost("h");
    host->startNotifier();
    ASSERT_TRUE(tltest::waitUntil([&] { return handled.size() == 1; }));  // the start's report
    Reachability::shared().setOverride(Status::NotReachable);
    // The handler has heard two statuses, the start's report and the change, while the monitor has
    // posted only the change.
    ASSERT_TRUE(tltest::waitUntil([&] { return handled.size() == 2 && changes_.size() == 1; }));
    EXPECT_EQ(handled.back(), Status::NotReachable);
    Reachability::shared().stopMonitoring();
    // The handler refers to the local vector, and the shared object outlives it. It must be
    // cleared before the test returns.
    Reachability::shared().setChangeHandler(nullptr);
}

TEST_F(ReachabilityMonitorTest, ADestroyedMonitorPostsNothing) {
    record();
    auto host = ReachabilityMonitor::forHost("h");
    host->startNotifier();
    // Destroyed while started, with no stopNotifier before, so destruction itself has to end the
    // posting.
    host.reset();
    Reachability::shared().setOverride(Status::NotReachable);
    // That nothing was posted proves little unless the change really went out. The shared
    // notification shows that it did, so the empty list below means something.
    ASSERT_TRUE(tltest::waitUntil([&] { return changed_.size() == 1; }));
    tltest::drainEvents();
    EXPECT_TRUE(changes_.empty());
}

}  // namespace
