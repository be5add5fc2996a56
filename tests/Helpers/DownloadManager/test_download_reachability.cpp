// The queue's network rule, driven through the reachability override.
#include "tests/Helpers/DownloadManager/download_test_support.h"

#include "os/ui/AlertController.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace downloadreachabilitytest {
namespace {

using downloadtest::DownloadTest;
using Status = os::net::Reachability::Status;

class DownloadReachabilityTest : public DownloadTest {
protected:
    // Gives null both when nothing is presented and when what is presented is no alert. The tests
    // therefore wait for a non-null result before they tap, and compare with null to check that no
    // alert stayed behind.
    os::AlertController* shownAlert() const {
        os::ViewController* root = delegate_->window()->rootViewController();
        return qobject_cast<os::AlertController*>(root->presentedViewController());
    }
};

// The launch rule is installed first and the queue comes after it. Had the launch rule still been
// in force, its observer would have counted a post, so a count of zero shows that the queue's rule
// stands alone.
TEST_F(DownloadReachabilityTest, TheQueueInstallsTheSingleRuleOfTheMonitor) {
    int launchRulePosts = 0;
    TLConfig::sharedConfig()->setChooseNetwork("1");
    TLTools::watchOnNetworkReachability();
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        TLTools::kNetworkReachableNotification, [&](const os::Notification&) { ++launchRulePosts; });
    tasks();
    os::net::Reachability::shared().setOverride(Status::ReachableViaWWAN);
    os::net::Reachability::shared().setOverride(Status::ReachableViaWiFi);
    ASSERT_TRUE(tltest::waitUntil([&] { return texts_.size() == 2; }));
    // Both texts are in by now. Draining gives a late third text or a launch post the chance to
    // arrive before the exact checks.
    tltest::drainEvents();
    EXPECT_EQ(texts_, (QStringList{"网络为WIFI", "网络为WIFI"}));
    EXPECT_EQ(launchRulePosts, 0);
    os::NotificationCenter::defaultCenter().removeObserver(token);
    os::net::Reachability::shared().stopMonitoring();
}

TEST_F(DownloadReachabilityTest, EachNetworkChangeFollowsTheRule) {
    const struct {
        const char* name;
        Status status;
        QString chooseNetwork;
        // 0 taps 否 and 1 taps 是. An empty value means that the case expects no alert.
        std::optional<int> tap;  // the alert's button, when it asks
        QStringList texts;
        bool pauses;    // the running lesson stops, the queue pauses
        bool restarts;  // and starts again
        // Only the tap on 是 changes the stored choice, from "0" to "1".
        QString chooseAfter;
    } cases[] = {
        {"Wi-Fi", Status::ReachableViaWiFi, "0", std::nullopt, {"网络为WIFI"}, false, false, "0"},
        {"cellular, 否", Status::ReachableViaWWAN, "0", 0, {}, true, false, "0"},
        {"cellular, 是", Status::ReachableViaWWAN, "0", 1, {}, true, true, "1"},
        {"cellular allowed", Status::ReachableViaWWAN, "1", std::nullopt, {}, true, true, "1"},
        {"no network", Status::NotReachable, "0", std::nullopt, {"网络已断开"}, false, false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one process, server and folder. A segment left on disk by the case
        // before would be skipped, and the request counts below would come out short.
        TLDownloadTasks::resetDownloadTasks();
        server_.clearRequests();
        texts_.clear();
        ASSERT_TRUE(QDir(os::paths::documentsDir() + "/Downloads").removeRecursively());
        os::net::Reachability& reachability = os::net::Reachability::shared();
        reachability.stopMonitoring();
        // The start status differs from the one under test: cellular before the Wi-Fi case, Wi-Fi
        // before the other four. The switch below is thus a real change.
        reachability.setOverride(c.status == Status::ReachableViaWiFi ? Status::ReachableViaWWAN
                                                                      : Status::ReachableViaWiFi);
        TLConfig::sharedConfig()->setChooseNetwork(c.chooseNetwork);

        const auto five = lesson("105"), one = lesson("101");
        choose({five, one});
        // With this answer held, lesson 105 is caught in the middle of its transfer when the
        // network changes.
        faults_->holdNext(segmentPath("105", 1));
        tasks()->downloadVideoWithArray({five, one});
        ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
        reachability.setOverride(c.status);
        reachability.startMonitoring();
        if (c.tap) {
            ASSERT_TRUE(tltest::waitUntil([&] { return shownAlert() != nullptr; }));
            EXPECT_EQ(shownAlert()->message(), QStringLiteral("您正在使用4G网络，该操作会消耗较多流量，是否确认开启"));
            // The lesson is paused already while the question is open, not only after 否.
            EXPECT_EQ(five->downloadStatus, TLDownloadTasks::Paused);
            shownAlert()->tapAction(*c.tap);
        }
        // The reaction to the change must run before the held answer goes out, or the segment
        // could complete ahead of the pause.
        tltest::drainEvents();
        server_.releaseHeld();
        if (c.pauses && !c.restarts) {
            ASSERT_TRUE(waitForQuiet());
            tltest::drainEvents();
            EXPECT_EQ(five->downloadStatus, TLDownloadTasks::Paused);
            EXPECT_EQ(one->downloadStatus, TLDownloadTasks::Paused);
            EXPECT_EQ(requestsTo(segmentPath("105", 2)), 0u);
        } else {
            // Lesson 101 was queued second, so the wait is on the end of the queue.
            ASSERT_TRUE(tltest::waitUntil([&] { return one->downloadStatus == TLDownloadTasks::Finished; }, 30000));
            ASSERT_TRUE(waitForQuiet());
            expectCachedExactly("105");
            expectCachedExactly("101");
            // Only a stop restarts it: its held segment is asked for again.
            EXPECT_EQ(requestsTo(segmentPath("105", 1)), c.pauses ? 2u : 1u);
        }
        EXPECT_EQ(texts_, c.texts);
        EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), c.chooseAfter);
        EXPECT_EQ(shownAlert(), nullptr);
        reachability.stopMonitoring();
    }
}

}  // namespace
}  // namespace downloadreachabilitytest
