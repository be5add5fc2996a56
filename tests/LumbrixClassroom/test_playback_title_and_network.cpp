/*
 * Checks the bar that shows a lesson's title and view count, and the detector that reports the
 * network to its owner as 0, 1 or 2. The bar tests pass maps to liveInfo and read the labels back.
 * The detector tests set an override on the shared Reachability, let the event loop deliver the
 * change and compare what the owner's block collected in told_. Because that override outlives a
 * single detector, the fixture starts from WiFi and removes the override at the end, once the
 * detector is gone.
 */
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/NetworkDetector.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Reachability.h"
#include "os/net/ReachabilityMonitor.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using os::net::Reachability;
using Status = Reachability::Status;

// Expected between the two status lines of a check. The "active" text goes even with NotReachable;
// the "available" one is expected for Unknown.
const QString kActive = "Cellular data network is active.\nInternet traffic will be routed through it";
const QString kAvailable =
    "Cellular data network is available.\nInternet traffic will be routed through it after a connection is established";

TEST(PlaybackTitleBar, StartsEmptyAndShowsTheTitleAndTheViewCount) {
    LumbrixPlaybackMessageView bar;
    EXPECT_EQ(bar.frame(), os::Rect(0, 0, 375, 50));
    EXPECT_TRUE(bar.lessonTitleLabel()->text().isEmpty());
    EXPECT_TRUE(bar.viewsNum()->text().isEmpty());
    ASSERT_NE(bar.returnBtn(), nullptr);
    EXPECT_EQ(bar.returnBtn()->superview(), &bar);

    struct Row {
        QVariantMap info;
        QString title, views;
    };
    // The rows run in order on one bar, so each also checks that nothing is left from the row
    // before: the third must empty "Lines" and the fourth must empty "3次". The count may be a
    // number or a string.
    const Row rows[] = {
        {{{"title", "二次函数"}, {"views", 128}}, "二次函数", "128次"},
        {{{"title", "Lines"}, {"views", "7"}}, "Lines", "7次"},
        {{{"views", 3}}, "", "3次"},  // no title: the title label is emptied
        {{{"title", "No count"}}, "No count", ""},
        {{}, "", ""},
    };
    for (const Row& row : rows) {
        bar.liveInfo(row.info);
        EXPECT_EQ(bar.lessonTitleLabel()->text(), row.title) << row.title.toStdString();
        EXPECT_EQ(bar.viewsNum()->text(), row.views) << row.title.toStdString();
    }
    bar.liveInfo(QVariant());
    EXPECT_TRUE(bar.lessonTitleLabel()->text().isEmpty());
}

TEST(PlaybackTitleBar, TheTitleTakesTheWidthAndTheCountStaysAtTheRight) {
    os::View slides(os::Rect(0, 0, 320, 180));
    auto* bar = new LumbrixPlaybackMessageView(os::Rect(0, 0, 320, 50));
    slides.addSubview(bar);
    const double narrowTitle = bar->lessonTitleLabel()->frame().width();
    EXPECT_DOUBLE_EQ(bar->viewsNum()->frame().maxX(), 310);
    // The bar grows by 568 - 320 = 248 and the title takes all of it, while the count keeps its
    // distance of 10 from the right edge: 310 of 320, then 558 of 568.
    bar->setFrame(os::Rect(0, 0, 568, 50));
    EXPECT_DOUBLE_EQ(bar->lessonTitleLabel()->frame().width(), narrowTitle + 248);
    EXPECT_DOUBLE_EQ(bar->viewsNum()->frame().maxX(), 558);
    EXPECT_LT(bar->lessonTitleLabel()->frame().maxX(), bar->viewsNum()->frame().minX());
    EXPECT_GE(bar->lessonTitleLabel()->frame().minX(), bar->returnBtn()->frame().maxX());
}

class NetworkDetectorTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        Reachability::shared().setOverride(Status::ReachableViaWiFi);
        tltest::drainEvents();
    }
    void TearDown() override {
        // The detector goes before the override does; otherwise that last change could still reach
        // its block, which writes to told_.
        detector_.reset();
        Reachability::shared().setOverride(std::nullopt);
        tltest::drainEvents();
    }
    NetworkDetector& detector() {
        // Each call replaces the detector of the call before, so a reference obtained earlier is
        // no longer valid. The block uses this fixture's told_, which several detectors may fill
        // in turn.
        detector_ = std::make_unique<NetworkDetector>();
        detector_->setNetworkChangeBlock([this](qint64 status) { told_.push_back(status); });
        return *detector_;
    }
    std::unique_ptr<NetworkDetector> detector_;
    std::vector<qint64> told_;
};

TEST_F(NetworkDetectorTest, TheCheckReportsTheHostMonitorThenTheInternetMonitorOnce) {
    struct Row {
        Status status;
        qint64 told;
        QStringList console;
    };
    const Row rows[] = {
        {Status::NotReachable, 0, {"NotReachable", kActive, "NotReachable"}},
        {Status::ReachableViaWiFi, 1, {"wifi 1", kActive, "wifi 1"}},
        {Status::ReachableViaWWAN, 2, {"WWAN", kActive, "WWAN"}},
        // Not known yet: unreachable, and a connection is still required.
        {Status::Unknown, 0, {"NotReachable", kAvailable, "NotReachable"}},
    };
    for (const Row& row : rows) {
        Reachability::shared().setOverride(row.status);
        // The detector of the previous pass is still alive and may report the new override.
        // Draining and then clearing drops those reports before the next detector is made.
        tltest::drainEvents();
        told_.clear();
        NetworkDetector& watch = detector();
        tltest::LogCapture log;
        watch.networkcheck();
        EXPECT_EQ(told_, (std::vector<qint64>{row.told, row.told})) << int(row.status);
        EXPECT_EQ(log.captured(), row.console) << int(row.status);
        EXPECT_EQ(watch.networkStatus(), row.told);
        EXPECT_EQ(watch.networkStatus(), watch.hostReachability()->currentReachabilityStatus());
    }
}

TEST_F(NetworkDetectorTest, EveryChangeOfEitherMonitorReachesTheOwnerAndOtherMonitorsDoNot) {
    NetworkDetector& watch = detector();
    // A third monitor, not owned by the detector, hears the same changes. If the detector listened
    // to it as well, a change would give three reports instead of two.
    const auto sdkMonitor = os::net::ReachabilityMonitor::forInternetConnection();
    sdkMonitor->startNotifier();
    watch.networkcheck();
    watch.networkcheck();  // watching starts once: each check reports, changes come once per monitor
    // Two checks with two monitors each make four reports, all 1 for WiFi.
    EXPECT_EQ(told_, (std::vector<qint64>{1, 1, 1, 1}));
    told_.clear();

    Reachability::shared().setOverride(Status::ReachableViaWWAN);
    ASSERT_TRUE(tltest::waitUntil([&] { return told_.size() >= 2; }));
    // The wait ends at two reports; draining afterwards gives a surplus one the chance to show up.
    tltest::drainEvents();
    EXPECT_EQ(told_, (std::vector<qint64>{2, 2}));
    told_.clear();
    Reachability::shared().setOverride(Status::NotReachable);
    ASSERT_TRUE(tltest::waitUntil([&] { return told_.size() >= 2; }));
    tltest::drainEvents();
    EXPECT_EQ(told_, (std::vector<qint64>{0, 0}));
    EXPECT_EQ(watch.networkStatus(), 0);

    // Gone, it hears nothing more.
    told_.clear();
    detector_.reset();
    Reachability::shared().setOverride(Status::ReachableViaWiFi);
    tltest::drainEvents();
    EXPECT_TRUE(told_.empty());
}

TEST_F(NetworkDetectorTest, TheMonitorsAreMadeOnFirstUseAndTheHostComesFromTheSetting) {
    // With nothing stored, the name of the setting itself serves as the host.
    EXPECT_EQ(NetworkDetector::watchedHost(), "LumbrixReachabilityHost");
    os::UserDefaults::standard().setValue("LumbrixReachabilityHost", "reach.lumbrix.test");
    EXPECT_EQ(NetworkDetector::watchedHost(), "reach.lumbrix.test");
    NetworkDetector& watch = detector();
    os::net::ReachabilityMonitor* host = watch.hostReachability();
    EXPECT_EQ(host->hostName(), "reach.lumbrix.test");
    // Asking again returns the same monitor, so the pointer taken above stays the one in use.
    EXPECT_EQ(watch.hostReachability(), host);
    EXPECT_TRUE(watch.internetReachability()->hostName().isEmpty());
    EXPECT_EQ(watch.internetReachability(), watch.internetReachability());
    // Made and started without a check: a change is posted, nobody is told.
    Reachability::shared().setOverride(Status::ReachableViaWWAN);
    tltest::drainEvents();
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(watch.networkStatus(), 2);
}

}  // namespace
