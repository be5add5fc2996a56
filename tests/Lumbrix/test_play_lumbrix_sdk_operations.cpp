// The session's further operations: the live lines and the operator choice
// against nginx-rtmp, the alerts, the orientation answers, the delegate,
// parked subscriptions and the smaller settings.
#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixStream.h"
#include "demo/live/LiveFeed.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "tests/Lumbrix/lumbrix_session_test_support.h"

namespace lumbrix_sdk_operations_test {
namespace {

using lumbrixtest::roomStream;
using lumbrixtest::PlayClips;
using lumbrixtest::SessionTestBase;

// Keeps the statuses in the order they arrive, repeats included, so a test can compare the whole
// sequence.
class RecordingDelegate : public LumbrixSDKDelegate {
public:
    QList<int> statuses;
    void lumbrixPlayStatusChange(int status) override { statuses << status; }
};

// Adds what the operations need beyond the shared base: a status bar put back after use, the
// room's stream command, and a readable form of an alert's buttons.
class SessionOperationsTest : public SessionTestBase {
protected:
    void TearDown() override {
        // The status bar is shared by the process. Resetting it here, not at the end of a test,
        // also covers a test that an assertion ends early.
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
        SessionTestBase::TearDown();
    }
    // Joins the play address and the stream name with "|", as the page's "audioStart" command
    // carries them. It dereferences roomStream(), so a caller must first check that there is one.
    static QString roomCommand() {
        return QString::fromStdString(roomStream()->PlayUrl() + "|" + roomStream()->PlayStream());
    }
    // Lists the buttons in the order of actions(), with " cancel" after a button of the Cancel
    // style, as in "取消 cancel" then "确定". The position in the list is also the index tapAction
    // takes.
    static QStringList titles(os::AlertController* alert) {
        QStringList found;
        for (const os::AlertAction& action : alert->actions())
            found << action.title + (action.style == os::AlertAction::Style::Cancel ? " cancel" : "");
        return found;
    }
};

// Whether a live RTMP stream answers at `address` (ffprobe reads its streams).
bool streamAnswers(const std::string& address) {
    // ffprobe exits with 0 once it has read the streams. Its -rw_timeout is in microseconds, so
    // 3000000 gives up on a silent server after three seconds and the caller can ask again.
    const tltest::ProgramOutput out =
        tltest::runProgram("ffprobe", {"-v", "error", "-rw_timeout", "3000000", "-show_streams", QString::fromStdString(address)},
                           QProcessEnvironment::systemEnvironment(), 10000);
    return out.exitCode == 0;
}

// Follows a live class through three sources: its own stream, that stream again after a line
// switch, and the operator's server once the provider has given its address. The requests recorded
// on the way show which step asks the provider and with what.
TEST_F(SessionOperationsTest, TheLineListAndTheOperatorChoiceMoveTheLivePlayer) {
    // Without the module there is no stream object, so the test must skip before the dereference
    // in the next statement.
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    // The operator's server: nginx-rtmp with the provider's operator
    // application, fed the class's stream.
    demo::RtmpLiveSource::Options options;
    options.application = "lbdemo-op/live";
    demo::RtmpLiveSource operatorServer(options);
    ASSERT_TRUE(operatorServer.Ok()) << operatorServer.Error();
    // The port is known once the server runs. The same host text goes to the provider and into
    // operatorStream, which lets the player's path be compared with that address later.
    const std::string operatorHost = "127.0.0.1:" + std::to_string(operatorServer.Port());
    const std::string operatorStream = "rtmp://" + operatorHost + "/lbdemo-op/live/" + demo::RoomStream::kStream;
    // The application's name holds a "/": ffmpeg is told where it ends.
    demo::LiveFeed feed((PlayClips::shared().folder() + "/cam3.mp4").toStdString(),
                        {"-c", "copy", "-f", "flv", "-rtmp_app", "lbdemo-op/live", "-rtmp_playpath", demo::RoomStream::kStream,
                         operatorStream},
                        operatorServer.Folder() + "/operator-feed.log");
    provider().setRtmpAddress("");
    provider().setOperatorAddress(operatorHost);

    // The session holds its delegate weakly, so this local pointer keeps it alive through the
    // test.
    auto delegate = std::make_shared<RecordingDelegate>();
    LumbrixSDK* session = joinLive("session-lines");
    session->setDelegate(delegate);
    ASSERT_TRUE(pageReady(page(session)));
    ASSERT_TRUE(send("audioStart", command(roomCommand())));
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000));
    // Looks for one status among those heard instead of the whole list, since a connecting player
    // may report others around it.
    EXPECT_TRUE(delegate->statuses.contains(1)) << "the delegate hears the live player's status";

    std::optional<QVariant> reply;
    session->getNetworkList([&](const QVariant& value) {
        EXPECT_TRUE(os::isMainThread());
        reply = value;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return reply.has_value(); }, 10000));
    const QJsonObject list = QJsonValue::fromVariant(*reply).toObject();
    // The session keeps the same reply it hands to the callback.
    EXPECT_EQ(session->networkDict(), list);
    const QJsonArray lines = list.value("data").toArray();
    ASSERT_EQ(lines.size(), 2) << compact(list).toStdString();
    QStringList described;
    for (const QJsonValue& line : lines)
        described << line["name"].toString() + " " + line["key"].toString() + " " + line["sourceName"].toString();
    EXPECT_EQ(described, (QStringList{"电信 telecom lbdemo-telecom", "联通 unicom lbdemo-unicom"}));
    const auto asked = provider().requestsTo("GET", "/live/network.php");
    ASSERT_EQ(asked.size(), 1u);  // the page hosts answer over https only
    EXPECT_EQ(asked[0].queryValue("act"), "list");
    EXPECT_EQ(asked[0].queryValue("access_token"), "session-lines");
    // The provider is told which stream is being played, here the class's own address.
    EXPECT_EQ(asked[0].queryValue("pullUrl"), roomStream()->StreamUrl());
    EXPECT_EQ(asked[0].queryValue("version"), "2");

    // A line in its own form: the class's stream again, connected afresh.
    session->lineSwitching(QVariant("1"));
    // The index came as the text "1"; the call below passes a number, so both forms have to be
    // accepted.
    EXPECT_EQ(player(session)->path().toStdString(), roomStream()->StreamUrl());
    // The list has two lines, so 7 points at none of them and the address must stay as it was.
    session->lineSwitching(QVariant(7));  // past the list: nothing
    EXPECT_EQ(player(session)->path().toStdString(), roomStream()->StreamUrl());
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000));

    // The operator's server of the first line.
    ASSERT_TRUE(tltest::waitUntil([&] { return streamAnswers(operatorStream); }, 30000))
        << tltest::runProgram("cat", {QString::fromStdString(operatorServer.Folder() + "/operator-feed.log"),
                                      QString::fromStdString(operatorServer.ErrorLog())}).out.toStdString();
    // The wait above matters: the feed must be answering before the player is sent to the
    // operator's server, or it would connect to a stream that is not there yet.
    session->setNetwork("telecom", "lbdemo-telecom", 0);
    // Both conditions are needed together. The path can change before a picture plays, and
    // "playing" alone could still be true of the class's former stream.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return player(session)->path().toStdString() == operatorStream && playing(player(session)); }, 30000));
    // The page is told of the choice once, through a script call whose argument is quoted as a
    // JSON string.
    EXPECT_EQ(pageScripts(token_, "MT.network.setOperator"), QStringList{R"("telecom")"});
    const auto chosen = provider().requestsTo("GET", "/live/network.php");
    // The count is the list request plus this one, so neither line switch above asked the
    // provider.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].queryValue("act"), "get");
    EXPECT_EQ(chosen[1].queryValue("type"), "telecom");
    EXPECT_EQ(chosen[1].queryValue("sourceName"), "lbdemo-telecom");
    EXPECT_EQ(chosen[1].queryValue("access_token"), "session-lines");
    // The provider outlives this test while the operator's server does not, so its address must
    // not be handed to a later class.
    provider().setOperatorAddress("");
}

// A recorded class has no live stream to choose a line for. The list request is answered on the
// spot with code 1 and a message, and choosing or switching a line does nothing.
TEST_F(SessionOperationsTest, ARecordedClassHasNoLineList) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-vod-lines", {{LumbrixIsPlayback, true}});
    std::optional<QVariant> reply;
    session->getNetworkList([&](const QVariant& value) { reply = value; });
    // No events are run between the call and this check, so the callback must have been called
    // inside getNetworkList.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(QJsonValue::fromVariant(*reply).toObject(), (QJsonObject{{"code", 1}, {"msg", "播放流地址为空"}}));
    session->setNetwork("telecom", "lbdemo-telecom", 0);
    session->lineSwitching(0);
    // Gives a request that was merely queued the chance to go out before the provider is checked
    // for none.
    tltest::drainEvents();
    EXPECT_TRUE(provider().requestsTo("GET", "/live/network.php").empty());
}

// Walks through both alerts on a real controller stack. The network alert's exit pops the pushed
// class screen, the leave alert dismisses the presented session, and between them the refresh
// button and its indicator follow the state of the network.
TEST_F(SessionOperationsTest, TheAlertsLeaveTheControllersOfTheClass) {
    // With animations off for this scope, the controller lists can be read right after a pop or a
    // dismissal, without waiting for a transition.
    os::AnimationsEnabledScope animationsOff{false};
    auto screen = std::make_unique<os::View>(os::Screen::main().bounds());
    auto* root = new os::ViewController();
    auto* navigation = new os::NavigationController(root);
    std::unique_ptr<os::ViewController> owner{navigation};
    screen->addSubview(navigation->view());
    // No window shows this stack, so the test runs the appearance pair by hand. A begin has to be
    // matched by its end.
    navigation->beginAppearanceTransition(true, false);
    navigation->endAppearanceTransition();
    // The class screen holds the session's containers.
    auto* classScreen = new os::ViewController();
    navigation->pushViewController(classScreen, false);
    classScreen->view()->addSubview(container_.get());

    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-alerts", {{LumbrixIsPlayback, false}});
    // This container is what ties the session to the class screen in this test; the exit action
    // further down leaves that screen. One container alone does not configure the class.
    session->configurePPTContainerView(container_.get());
    os::AlertController* network = session->networtAlert();
    EXPECT_EQ(session->networtAlert(), network) << "kept";
    EXPECT_EQ(network->alertTitle(), "网络已断开");
    EXPECT_EQ(network->message(), "");
    // The order fixes the indexes used below: 0 is "退出", 1 is "刷新".
    EXPECT_EQ(titles(network), (QStringList{"退出", "刷新"}));
    os::AlertController* goback = session->gobackAlert();
    EXPECT_EQ(goback->alertTitle(), "确定退出直播间？");
    EXPECT_EQ(titles(goback), (QStringList{"取消 cancel", "确定"}));
    os::ActivityIndicator* indicator = session->networkActivityIndicator();
    EXPECT_EQ(indicator->style(), os::ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(indicator->color(), QColor(Qt::black));
    // The indicator is handed out without a parent; placing it in a view is left to the caller.
    EXPECT_EQ(indicator->superview(), nullptr);

    // "刷新" turns the indicator only while the network is lost.
    classScreen->presentViewController(network, false);
    network->tapAction(1);
    EXPECT_FALSE(indicator->isAnimating());
    // The session hears of the loss through the event loop, so events must run before its flag is
    // read.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    tltest::drainEvents();
    ASSERT_TRUE(session->isNoNetwork());
    // The alert is asked for again before each showing, so the test does not rely on the earlier
    // pointer outliving its tap.
    network = session->networtAlert();
    classScreen->presentViewController(network, false);
    network->tapAction(1);
    EXPECT_TRUE(indicator->isAnimating());
    // The network's return stops it.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    tltest::drainEvents();
    EXPECT_FALSE(session->isNoNetwork());
    EXPECT_FALSE(indicator->isAnimating());

    // "退出" leaves the class screen: it was pushed, so it is popped.
    network = session->networtAlert();
    classScreen->presentViewController(network, false);
    network->tapAction(0);
    // The root alone is left: the class screen was popped and nothing else went with it.
    EXPECT_EQ(navigation->viewControllers(), QList<os::ViewController*>{root});
    // The container belongs to the fixture, so it is taken out of the popped screen's view before
    // events run and that screen can be deleted.
    container_->removeFromSuperview();
    tltest::drainEvents();

    // "确定" leaves the session's own controller: presented, so dismissed.
    navigation->presentViewController(session, false);
    ASSERT_EQ(navigation->presentedViewController(), session);
    goback = session->gobackAlert();
    session->presentViewController(goback, false);
    goback->tapAction(0);  // "取消" leaves nothing
    EXPECT_EQ(navigation->presentedViewController(), session);
    goback = session->gobackAlert();
    session->presentViewController(goback, false);
    goback->tapAction(1);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    tltest::drainEvents();
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr) << "a dismissed session is released";
    EXPECT_FALSE(LumbrixLivePlay::exists()) << "and its class ends with it";
}

// The same two appearance calls are made with and without a live driver. With none, they must not
// create one; with one, appearing loads the room page again and disappearing drops the player.
TEST_F(SessionOperationsTest, ShownAsAControllerTheSessionReloadsTheLiveRoomItHolds) {
    // Without a driver, showing the view makes none.
    LumbrixSDK* bare = LumbrixSDK::initWithAppID("lbdemo-app-1", "lbdemo-app-secret-1", {});
    // Makes sure the app id entry left no driver behind, or the check after the appearance calls
    // would prove nothing.
    ASSERT_FALSE(LumbrixLivePlay::exists());
    bare->view();
    bare->viewWillAppear(false);
    bare->viewWillDisappear(false);
    EXPECT_FALSE(LumbrixLivePlay::exists());
    endSession();

    LumbrixSDK* session = joinLive("session-shown");
    ASSERT_TRUE(pageReady(page(session)));
    // The load made by joining, counted first so that the 2 awaited below stands for exactly one
    // reload.
    EXPECT_EQ(requestsHolding("/room.php", "access_token=session-shown&"), 1u);
    session->view();  // loads it: in mode 2 nothing more is configured
    EXPECT_TRUE(session->hadConfig());
    session->viewWillAppear(false);
    EXPECT_TRUE(tltest::waitUntil([&] { return requestsHolding("/room.php", "access_token=session-shown&") == 2; }, 20000));
    session->viewWillDisappear(false);
    EXPECT_EQ(player(session)->existingPlayer(), nullptr);
}

// In mode 2 a portrait bar gives the portrait mask, and the other three positions give landscape
// right, so a bar at landscape left still answers landscape right. In mode 0 the answer is
// portrait wherever the bar stands.
TEST_F(SessionOperationsTest, OrientationMasksFollowTheStatusBarOnceTheClassIsEntered) {
    struct Row {
        const char* name;
        bool tokenEntry;  // mode 2; else the app-id entry's mode 0
        os::DeviceOrientation bar;
        unsigned mask;
    };
    const Row rows[] = {
        {"class, portrait", true, os::DeviceOrientation::Portrait, os::InterfaceOrientationMaskPortrait},
        {"class, landscape right", true, os::DeviceOrientation::LandscapeRight, os::InterfaceOrientationMaskLandscapeRight},
        {"class, landscape left", true, os::DeviceOrientation::LandscapeLeft, os::InterfaceOrientationMaskLandscapeRight},
        {"class, upside down", true, os::DeviceOrientation::PortraitUpsideDown, os::InterfaceOrientationMaskLandscapeRight},
        {"no class, landscape", false, os::DeviceOrientation::LandscapeRight, os::InterfaceOrientationMaskPortrait},
        {"no class, portrait", false, os::DeviceOrientation::Portrait, os::InterfaceOrientationMaskPortrait},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LumbrixSDK* session = row.tokenEntry
                                  ? LumbrixSDK::initWithAccessToken("session-orientation", {{LumbrixIsPlayback, false}})
                                  : LumbrixSDK::initWithAppID("lbdemo-app-1", "lbdemo-app-secret-1", {});
        // Turned after the session is made, so the mask must come from the bar at the time of
        // asking and not from a value kept at set-up.
        os::StatusBar::shared().setOrientation(row.bar);
        EXPECT_EQ(session->supportedInterfaceOrientations(), row.mask);
        EXPECT_FALSE(session->shouldAutorotate());
        endSession();
    }
}

TEST_F(SessionOperationsTest, SmallerSettings) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-settings", {{LumbrixIsPlayback, false}});
    // Pairs of the name given and the name kept. The match is case-sensitive: "lumbrixstreamvideo"
    // is not known and ends as LumbrixStreamAll, as does an empty name.
    const std::pair<QString, QString> modes[] = {
        {"LumbrixStreamVideo", "LumbrixStreamVideo"}, {"LumbrixStreamAudio", "LumbrixStreamAudio"},
        {"LumbrixStreamAll", "LumbrixStreamAll"},     {"lumbrixstreamvideo", "LumbrixStreamAll"},
        {"", "LumbrixStreamAll"},
    };
    EXPECT_EQ(session->streamMode(), LumbrixStreamAll);
    for (const auto& [given, kept] : modes) {
        session->configureStream(given);
        EXPECT_EQ(session->streamMode(), kept) << given.toStdString();
    }
    // A live class only keeps the rate.
    EXPECT_EQ(session->playbackRate(), 0);
    // 1.5 has an exact binary form, so it can be compared for equality after being stored.
    session->setPlaybackRate(1.5);
    EXPECT_EQ(session->playbackRate(), 1.5);
    // The stream manager works on the driver's player and stays.
    configure(session);
    LumbrixStream* stream = session->streamManager();
    // The cast takes the player's pointer to its LumbrixStreamMedia base, the type the manager
    // holds, so that both sides compare as the same kind of pointer.
    EXPECT_EQ(stream->media().get(), static_cast<LumbrixStreamMedia*>(player(session)));
    EXPECT_EQ(session->streamManager(), stream);
    session->setLog(false);
    EXPECT_FALSE(LumbrixLogger::shared().enable());
    // The logger is shared by the process, so the test ends with it switched on.
    session->setLog(true);
    EXPECT_TRUE(LumbrixLogger::shared().enable());
    session->destroy();
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
}

TEST_F(SessionOperationsTest, TheRateReachesTheRecordedPlayer) {
    LumbrixSDK* session = joinPlayback("session-rate");
    ASSERT_TRUE(pageReady(page(session)));
    // The class lasts 20 seconds, and its one video section covers seconds 0 to 3, played from
    // cam3.mp4. The section list and one tick are what start the player here.
    ASSERT_TRUE(send("live:info", {{"duration", 20}}));
    ASSERT_TRUE(send("live:video:sections",
                     {{"videoList", QJsonArray{QJsonObject{{"st", 0}, {"et", 3}, {"duration", 3}, {"name", "video"},
                                                           {"allUrl", QJsonArray{media("cam3.mp4")}}}}}}));
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000));
    // Set while a clip is already playing, so the rate must reach the existing player and not just
    // the next one.
    session->setPlaybackRate(2);
    EXPECT_EQ(session->playbackRate(), 2);
    // The session keeps the rate at once, while the player under it takes the change later, hence
    // the wait.
    EXPECT_TRUE(tltest::waitUntil([&] { return player(session)->existingPlayer()->rate() == 2; }, 10000));
}

// Hands value changes straight to the observer method, so no container, page or player is needed
// to test what is passed on.
TEST_F(SessionOperationsTest, TheDelegateIsToldEveryReportedStatus) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-delegate", {{LumbrixIsPlayback, false}});
    auto delegate = std::make_shared<RecordingDelegate>();
    session->setDelegate(delegate);
    EXPECT_EQ(session->delegate(), delegate);
    session->observeValueForKeyPath("playStatus", {{"new", 1}});
    session->observeValueForKeyPath("playStatus", {{"new", 1}});
    session->observeValueForKeyPath("rate", {{"new", 2}});
    // Status 1 came twice and is heard twice: equal values are not merged. The change of "rate"
    // does not reach the delegate.
    EXPECT_EQ(delegate->statuses, (QList<int>{1, 1}));
    EXPECT_EQ(session->playStatus(), 1);
    // The delegate is held weakly.
    delegate.reset();
    EXPECT_EQ(session->delegate(), nullptr);
    // With the delegate gone, a report must still update the session's own status.
    session->observeValueForKeyPath("playStatus", {{"new", 3}});
    EXPECT_EQ(session->playStatus(), 3);
}

// Subscriptions made while the access key flag is set are kept in onDict by event name, then
// handed over once the class is configured. The flag is set by hand, so the waiting state is
// tested without a key exchange.
TEST_F(SessionOperationsTest, ParkedSubscriptionsAreMadeAgainOnceTheClassIsConfigured) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-parked", {{LumbrixIsPlayback, false}});
    token_ = "session-parked";
    EXPECT_FALSE(session->isAccessKey());
    session->setIsAccessKey(true);
    // Two handlers for one name: the second replaces the first, which is why onDict holds one key
    // and the broadcast below is heard as "parked" alone.
    session->on("flower:total", [this](const QVariant& v) { events_ << "first " + compact(QJsonValue::fromVariant(v)); });
    session->on("flower:total", [this](const QVariant& v) { events_ << "parked " + compact(QJsonValue::fromVariant(v)); });
    EXPECT_EQ(session->onDict().keys(), QStringList{"flower:total"});
    // While parking, the containers configure nothing.
    configure(session);
    EXPECT_FALSE(session->hadConfig());
    session->setIsAccessKey(false);
    // One container call is enough here, because the camera container given while parking was
    // kept.
    session->configurePPTContainerView(container_.get());
    ASSERT_TRUE(session->hadConfig());
    EXPECT_TRUE(session->onDict().isEmpty());
    ASSERT_TRUE(pageReady(page(session)));
    // A broadcast carries the event's name in "cmd" and its value in "args", so this reaches the
    // subscriber of "flower:total" with {"total":5}.
    ASSERT_TRUE(send("broadcast", {{"cmd", "flower:total"}, {"args", QJsonObject{{"total", 5}}}}));
    EXPECT_EQ(events_, QStringList{R"(parked {"total":5})"});
    // Without parking, nothing is kept.
    session->on("vote:new", {});
    EXPECT_TRUE(session->onDict().isEmpty());
}

}  // namespace
}  // namespace lumbrix_sdk_operations_test
