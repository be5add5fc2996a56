/*
 * Exercises the network side of TLTools: the numeric status, the watcher that turns status changes
 * into notifications or a HUD text, and the gate that decides whether an action may use cellular
 * data. Tests force a status on the shared Reachability object and then call the helper. The gate
 * replies through a callback, either before the call returns or after a tap on its alert, so the
 * fixture keeps a separate list of answers for each call. Reachability and the notification center
 * are shared by the process, and the fixture's destructor takes back what a test changed there.
 */
#include "Helpers/TLTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Reachability.h"
#include "tests/Helpers/tools_device_fixture.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <vector>

using devicetest::DeviceToolsTest;
using devicetest::drainEvents;
using Status = os::net::Reachability::Status;

namespace {

// The two values the gate passes to its callback. The defaulted comparison lets whole lists be
// compared, so a missing or a second answer fails as well as a wrong one.
struct GateAnswer {
    bool allowed;
    int status;
    bool operator==(const GateAnswer&) const = default;
};

class NetworkToolsTest : public DeviceToolsTest {
protected:
    // Monitoring stops and the handler goes before the override is lifted, so lifting it cannot be
    // reported as one more change. The observer has to go too, because its callback holds a
    // pointer to this fixture.
    ~NetworkToolsTest() override {
        os::net::Reachability& reachability = os::net::Reachability::shared();
        reachability.stopMonitoring();
        reachability.setChangeHandler({});
        reachability.setOverride(std::nullopt);
        os::NotificationCenter::defaultCenter().removeObserver(token_);
    }

    static void setStatus(Status status) { os::net::Reachability::shared().setOverride(status); }

    // Asks the gate; the answers it gave so far.
    std::vector<GateAnswer> askGate() {
        // The callback shares ownership of the list, since it may run long after this function has
        // returned. The return value is a copy taken now: empty means that the gate is still
        // waiting for the user.
        auto answers = std::make_shared<std::vector<GateAnswer>>();
        gateAnswers_.push_back(answers);
        TLTools::cellularNetworkAlert([answers](bool allowed, int status) { answers->push_back({allowed, status}); });
        return *answers;
    }
    // Reads the list of the latest askGate call as it is now, including answers that came after a
    // tap. askGate must have been called before, as back() needs an element.
    std::vector<GateAnswer> lastGateAnswers() const { return *gateAnswers_.back(); }

    // Call at most once per test: token_ has room for one registration, and the destructor removes
    // just that one.
    void countReachablePosts() {
        token_ = os::NotificationCenter::defaultCenter().addObserver(TLTools::kNetworkReachableNotification,
                                                                     [this](const os::Notification& n) {
                                                                         EXPECT_FALSE(n.object.isValid());
                                                                         EXPECT_TRUE(n.userInfo.isEmpty());
                                                                         ++reachablePosts_;
                                                                     });
    }

    std::vector<std::shared_ptr<std::vector<GateAnswer>>> gateAnswers_;
    int reachablePosts_ = 0;
    os::NotificationCenter::Token token_{};
};

// Unknown is -1 and counts as not reachable, so a test for a value other than 0 would be wrong;
// the two reachable values are the positive ones.
TEST_F(NetworkToolsTest, StatusValuesAndReachability) {
    const std::tuple<Status, int, bool> cases[] = {
        {Status::Unknown, -1, false},
        {Status::NotReachable, 0, false},
        {Status::ReachableViaWWAN, 1, true},
        {Status::ReachableViaWiFi, 2, true},
    };
    for (const auto& [status, value, reachable] : cases) {
        setStatus(status);
        EXPECT_EQ(TLTools::networkStatusType(), value);
        EXPECT_EQ(TLTools::isNetworkReachable(), reachable) << value;
    }
}

// Losing the network shows a HUD text and posts nothing. An unknown status does post, although
// isNetworkReachable answers false for it.
TEST_F(NetworkToolsTest, WatchingPostsEveryChangeToAUsableOrUnknownStatusAndShowsTheLossOfTheNetwork) {
    // Has to come before the watch starts, or the first report could go uncounted.
    countReachablePosts();
    setStatus(Status::ReachableViaWiFi);
    TLTools::watchOnNetworkReachability();
    // Starting reports the status once.
    ASSERT_TRUE(tltest::waitUntil([&] { return reachablePosts_ == 1; }));

    setStatus(Status::NotReachable);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(hudText(), QStringLiteral("网络不可用"));
    // By now the loss has been handled, as its HUD text shows, so a post for it would already be
    // in the count.
    EXPECT_EQ(reachablePosts_, 1);

    // The counts are running totals: one from the start, then 2, 3 and 4.
    const std::pair<Status, int> changes[] = {
        {Status::ReachableViaWWAN, 2}, {Status::ReachableViaWiFi, 3}, {Status::Unknown, 4}};
    for (const auto& [status, posts] : changes) {
        setStatus(status);
        // Waits for each post before the next change, so two quick changes cannot merge into one
        // report.
        ASSERT_TRUE(tltest::waitUntil([&, posts = posts] { return reachablePosts_ == posts; }))
            << static_cast<int>(status);
    }
    // Gives a surplus post the chance to arrive before the final count.
    drainEvents();
    EXPECT_EQ(reachablePosts_, 4);
}

// The stored choice matters on cellular alone: "1" does not help without a network, and "0" does
// not hold back Wi-Fi. The answer carries the status number, so a caller can tell why it was
// refused.
TEST_F(NetworkToolsTest, GateAnswersAtOnceExceptOnCellularWhenNotYetAllowed) {
    struct Case {
        Status status;
        const char* chooseNetwork;
        GateAnswer answer;
        const char* hud;
    };
    const Case cases[] = {
        {Status::Unknown, "0", {false, -1}, "网络已断开"},
        {Status::NotReachable, "1", {false, 0}, "网络已断开"},
        {Status::ReachableViaWiFi, "0", {true, 2}, nullptr},
        {Status::ReachableViaWWAN, "1", {true, 1}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        clearHUD();
        setStatus(c.status);
        TLConfig::sharedConfig()->setChooseNetwork(QString::fromLatin1(c.chooseNetwork));
        // Compares the copy taken when the call returned, which proves that the callback ran
        // within the call and ran once.
        EXPECT_EQ(askGate(), std::vector<GateAnswer>{c.answer});
        EXPECT_EQ(hudText(), c.hud ? QString::fromUtf8(c.hud) : QString());
        EXPECT_EQ(shownAlert(), nullptr);
    }
}

// Follows the stored choice through its life: "0" asks, a yes stores "1" and lets later calls
// through, and the cache reset makes the gate ask again.
TEST_F(NetworkToolsTest, CellularAskOnceYesIsRememberedUntilTheCacheReset) {
    setStatus(Status::ReachableViaWWAN);
    ASSERT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("0"));
    EXPECT_TRUE(askGate().empty());
    os::AlertController* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
    EXPECT_EQ(alert->message(), QStringLiteral("您正在使用4G网络，该操作会消耗较多流量，是否确认开启"));
    EXPECT_EQ(actionTitles(alert), (QStringList{"否", "是"}));
    alert->tapAction(1);
    drainEvents();
    // The tap answers the call that put up the alert, and answers it once.
    EXPECT_EQ(lastGateAnswers(), (std::vector<GateAnswer>{{true, 1}}));
    EXPECT_EQ(os::UserDefaults::standard().value(QStringLiteral("chooseNetwork")).toString(), QStringLiteral("1"));

    // Not asked again.
    EXPECT_EQ(askGate(), (std::vector<GateAnswer>{{true, 1}}));
    EXPECT_EQ(shownAlert(), nullptr);

    // The cache reset brings the question back.
    TLTools::clearExistCacheWithReset(true);
    EXPECT_TRUE(askGate().empty());
    EXPECT_NE(shownAlert(), nullptr);
}

// A refusal is passed to the callback but not stored, so the choice stays "0" and the next call
// puts up a new alert.
TEST_F(NetworkToolsTest, CellularNoRefusesAndAsksAgainNextTime) {
    setStatus(Status::ReachableViaWWAN);
    EXPECT_TRUE(askGate().empty());
    ASSERT_NE(shownAlert(), nullptr);
    shownAlert()->tapAction(0);
    drainEvents();
    EXPECT_EQ(lastGateAnswers(), (std::vector<GateAnswer>{{false, 1}}));
    EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("0"));
    EXPECT_TRUE(askGate().empty());
    EXPECT_NE(shownAlert(), nullptr);
}

TEST_F(NetworkToolsTest, CellularAsksFromTheScreenPresentedOnTop) {
    setStatus(Status::ReachableViaWWAN);
    // A screen presented over the root (as the lesson chooser is) asks.
    auto* front = new os::ViewController;
    rootScreen()->presentViewController(front, false);
    EXPECT_TRUE(askGate().empty());
    // Looks on the front screen itself, since the point is which screen presents the alert.
    auto* alert = qobject_cast<os::AlertController*>(front->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(actionTitles(alert), (QStringList{"否", "是"}));
    alert->tapAction(1);
    drainEvents();
    EXPECT_EQ(lastGateAnswers(), (std::vector<GateAnswer>{{true, 1}}));
    // The tap closes the alert alone; the screen beneath it stays presented.
    EXPECT_EQ(rootScreen()->presentedViewController(), front);
    EXPECT_EQ(front->presentedViewController(), nullptr);
}

// With no screen to present on, the caller still gets its one answer instead of waiting forever.
// That refusal is not stored as the user's choice.
TEST_F(NetworkToolsTest, CellularWithNobodyToAskRefusesAtOnce) {
    setStatus(Status::ReachableViaWWAN);
    // No screen in the key window: no alert can go up.
    window()->setRootViewController(nullptr);
    EXPECT_EQ(askGate(), (std::vector<GateAnswer>{{false, 1}}));
    EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("0"));
}

}  // namespace
