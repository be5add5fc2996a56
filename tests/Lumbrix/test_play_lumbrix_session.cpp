// The session a classroom screen joins a class through, against the
// provider's pages, nginx-rtmp and libmpv, on the manual clock.
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "os/media/MediaPlayerView.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Reachability.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/ReachabilityMonitor.h"
#include "os/ui/Application.h"
#include "tests/Lumbrix/lumbrix_play_test_support.h"

namespace {

using lumbrixtest::compact;
using lumbrixtest::roomStream;

// A session that records what it is asked, for the factory override.
class RecordingSession : public LumbrixSDK {
public:
    // One entry per overridden call, in the order made. A set-up entry also holds the token and
    // the parameters as compact JSON.
    QStringList calls;
    // Records and stops there: the base is not called, so no page view or driver comes of it.
    void configurePPTContainerView(os::View*) override { calls << "ppt"; }
    // Records, then runs the base, because the base is what takes the session out of the shared
    // instance.
    void destroy() override {
        calls << "destroy";
        LumbrixSDK::destroy();
    }

protected:
    // Runs for a first entry and again for an entry on the existing session. The base is left out,
    // so the recording session keeps no token and starts nothing.
    void setUp(const QString& token, const QVariantMap& parameters) override {
        calls << "setUp " + token + " " + compact(QJsonObject::fromVariantMap(parameters));
    }
};

class RecordingFactory : public LumbrixSessionFactory {
public:
    int made = 0;
    // Returns a plain new object and keeps no pointer to it. The session is ended through
    // destroy(), not through the factory.
    LumbrixSDK* makeSession() override {
        ++made;
        return new RecordingSession();
    }
};

// Starts its tests with an empty download list, a fixed byte count and a Wi-Fi network, and ends
// the session a test leaves behind. The join helpers set token_, which the page helpers then use
// to find the right page.
class SessionTest : public lumbrixtest::PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // The download list a class's key is looked up in is this test's.
        LumbrixDownloadManager::reset();
        // The count stays at 1000, so the difference between two readings is 0 and the measured
        // speed does not depend on the machine's own traffic.
        LumbrixNetwork::setByteSource([] { return std::optional<std::uint32_t>(1000); });
        // The change notice is run off by the drain below, before a session exists that could take
        // it for news.
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
        tltest::drainEvents();
    }
    // The session goes first and the drain lets its deferred deletion finish. The network override
    // and the byte source stay until then, so that ending the session does not meet the machine's
    // real network.
    void TearDown() override {
        if (LumbrixSDK* session = LumbrixSDK::shareInstance())
            session->destroy();
        tltest::drainEvents();
        LumbrixDownloadManager::reset();
        os::net::Reachability::shared().setOverride(std::nullopt);
        LumbrixNetwork::setByteSource({});
        PlayTest::TearDown();
    }

    // The live session of `token` as the live-class screen makes it, with
    // its slide view first unless asked otherwise.
    LumbrixSDK* joinLive(const std::string& token, bool cameraFirst = false) {
        // Must match the class in hand: send() delivers to the page of this token.
        token_ = token;
        LumbrixSDK* session = LumbrixSDK::initWithAccessToken(QString::fromStdString(token), {{LumbrixIsPlayback, false}});
        // Set-up leaves pausing in the background switched on, so it is turned off here and a test
        // that needs it turns it on again.
        session->setPauseInBackground(false);
        session->setDomainWhitelist({});
        // In both orders the first container must leave the class unconfigured and the second must
        // configure it.
        if (cameraFirst) {
            session->configureCameraContainerView(camera_.get());
            EXPECT_FALSE(session->hadConfig());
            session->configurePPTContainerView(container_.get());
        } else {
            session->configurePPTContainerView(container_.get());
            EXPECT_FALSE(session->hadConfig());
            session->configureCameraContainerView(camera_.get());
        }
        return session;
    }
    // Joins a recorded class in the same way as a live one, but without checks between the
    // containers, and adds the desktop container last, once the other two are in place.
    LumbrixSDK* joinPlayback(const std::string& token, bool cameraFirst = false) {
        token_ = token;
        LumbrixSDK* session = LumbrixSDK::initWithAccessToken(QString::fromStdString(token), {{LumbrixIsPlayback, true}});
        session->setPauseInBackground(false);
        if (cameraFirst) {
            session->configureCameraContainerView(camera_.get());
            session->configurePPTContainerView(container_.get());
        } else {
            session->configurePPTContainerView(container_.get());
            session->configureCameraContainerView(camera_.get());
        }
        session->configureDesktopContainerView(desktop_.get());
        return session;
    }
    // The driver of the other kind is null, so the kind has to be asked before a driver is used.
    // The page itself is null until the class is configured.
    static LumbrixWebView* page(LumbrixSDK* session) {
        return session->isPlayback() ? session->vodPlay()->webView() : session->livePlay()->webView();
    }
    // Chooses the driver as page() does. The result is the driver's player object, whose
    // existingPlayer() may still be null.
    static LumbrixPlayer* player(LumbrixSDK* session) {
        return session->isPlayback() ? session->vodPlay()->media() : session->livePlay()->media();
    }
    // Writes the message as compact JSON and lets the page of token_ send it, as if the page's own
    // script had. A test that changes class must change token_ first.
    bool send(const std::string& method, const QJsonObject& message) {
        return pageSends(token_, method, compact(message).toStdString());
    }
    // Wraps the text the way the page sends a command: "a|b" becomes {"command":{"c":"a|b"}}.
    static QJsonObject command(const QString& c) { return {{"command", QJsonObject{{"c", c}}}}; }
    static QString roomCommand() {
        return QString::fromStdString(roomStream()->PlayUrl() + "|" + roomStream()->PlayStream());
    }
    // Subscribes `names` on the session, recording "NAME VALUE" lines.
    void subscribe(LumbrixSDK* session, const QStringList& names) {
        // The name is captured by value, because the handler outlives the loop. An event without a
        // value is written with "-", for example "live:start -".
        for (const QString& name : names)
            session->on(name, [this, name](const QVariant& value) {
                events_ << name + " " + (value.isValid() ? compact(QJsonValue::fromVariant(value)) : QString("-"));
            });
    }
    static void post(const QString& name) { os::NotificationCenter::defaultCenter().post(name); }
    // Loads of the room (or playback) page of `token`, on either host.
    static size_t pageLoads(const std::string& token, const std::string& path = "/room.php") {
        // The "&" after the token keeps longer tokens out: counting "session-network" does not
        // count a load of "session-network-vod".
        size_t loads = 0;
        for (const demo::RecordedRequest& r : provider().requests())
            if (r.path == path && r.rawQuery.find("access_token=" + token + "&") != std::string::npos)
                ++loads;
        return loads;
    }

    std::string token_;
};

// The whole way of a live class: the token and two containers configure it, the page loads, its
// "audioStart" command names the stream, and the picture appears in the camera container.
TEST_F(SessionTest, ALiveClassJoinedFromItsTokenPlaysItsCameraStream) {
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    LumbrixSDK* session = joinLive("session-live");
    EXPECT_TRUE(session->hadConfig());
    EXPECT_EQ(session->mode(), 2);
    EXPECT_EQ(session->access_token(), "session-live");
    EXPECT_TRUE(session->messageDict().value("apiAddress").toString().contains("room.php?access_token=session-live"));
    ASSERT_TRUE(pageReady(page(session)));
    EXPECT_FALSE(page(session)->isExchanged());
    ASSERT_TRUE(send("audioStart", command(roomCommand())));
    // Waits for the reported status and for actual playing together, since either could come
    // before the other.
    ASSERT_TRUE(tltest::waitUntil([&] { return session->playStatus() == 1 && playing(player(session)); }, 30000));
    os::MediaPlayerView* picture = player(session)->existingPlayer()->view();
    EXPECT_EQ(picture->superview(), camera_.get());
}

// The class is configured by the slide and camera containers together, in either order, and giving
// them again must not build a second page view.
TEST_F(SessionTest, BothContainerOrdersConfigureOnceAndADesktopContainerAloneNever) {
    for (const bool cameraFirst : {false, true}) {
        LumbrixSDK* session = joinLive("session-order", cameraFirst);
        EXPECT_TRUE(session->hadConfig()) << cameraFirst;
        LumbrixWebView* first = page(session);
        // Two null pointers would also compare equal below, so the page view must be known to
        // exist first.
        ASSERT_NE(first, nullptr);
        session->configurePPTContainerView(container_.get());
        session->configureCameraContainerView(camera_.get());
        EXPECT_EQ(page(session), first) << "configured a second time";
        session->destroy();
        // Lets the ended session be deleted before the next round makes its own.
        tltest::drainEvents();
    }
    LumbrixSDK* recorded = LumbrixSDK::initWithAccessToken("session-desktop", {{LumbrixIsPlayback, true}});
    recorded->configureDesktopContainerView(desktop_.get());
    EXPECT_FALSE(recorded->hadConfig());
    // The recorded driver is there from set-up; what the desktop container alone must not bring is
    // a page view.
    EXPECT_EQ(recorded->vodPlay()->webView(), nullptr);
}

// A swap has to reach three places that each know the containers: the session, the player and the
// page view. The first half swaps there and back, the second shows the swap refused while the
// desktop is shared.
TEST_F(SessionTest, TwoSwapsRestoreTheLayoutAndNoneHappensInDesktopMode) {
    LumbrixSDK* session = joinPlayback("session-swap");
    ASSERT_TRUE(pageReady(page(session)));
    session->exchangePPTAndCameraContainer();
    EXPECT_EQ(session->cameraContainerView(), container_.get());
    EXPECT_EQ(session->pptContainerView(), camera_.get());
    // The player follows the camera role, so after one swap its picture belongs in what was the
    // slide container.
    EXPECT_EQ(player(session)->containerView(), container_.get());
    EXPECT_TRUE(page(session)->isExchanged());
    EXPECT_EQ(page(session)->myPPTContainer(), camera_.get());
    session->exchangePPTAndCameraContainer();
    EXPECT_EQ(session->cameraContainerView(), camera_.get());
    EXPECT_EQ(session->pptContainerView(), container_.get());
    EXPECT_EQ(player(session)->containerView(), camera_.get());
    EXPECT_FALSE(page(session)->isExchanged());

    // Desktop mode with a desktop view that is not the player's first view.
    session->destroy();
    tltest::drainEvents();
    session = joinLive("session-swap-desktop");
    session->configureDesktopContainerView(desktop_.get());
    ASSERT_TRUE(pageReady(page(session)));
    // The page announces mode 2, and the session takes it as its live mode, the state in which
    // swaps and container calls are dropped.
    ASSERT_TRUE(send("live:mode:change", {{"currentMode", 2}, {"beforeMode", 0}}));
    ASSERT_EQ(session->liveMode(), 2);
    session->exchangePPTAndCameraContainer();
    EXPECT_EQ(session->cameraContainerView(), camera_.get());
    EXPECT_FALSE(page(session)->isExchanged());
    // Container calls are dropped while the desktop is shared.
    session->configureCameraContainerView(desktop_.get());
    EXPECT_EQ(session->cameraContainerView(), camera_.get());
}

TEST_F(SessionTest, AnotherTokenReloadsTheClassAndTheSameTokenChangesNothing) {
    LumbrixSDK* session = joinPlayback("session-album-1");
    ASSERT_TRUE(pageReady(page(session)));
    // Counted once the page is ready, so loads made by joining are not taken for a reaction to the
    // calls below.
    const size_t requests = provider().requests().size();
    // The text is joined at run time so that it does not share storage with the first token, which
    // makes the session compare contents.
    session->configureAccessToken(QString("session-album-") + "1");  // another object, the same text
    // An empty token is ignored too; it neither clears the present one nor reloads.
    session->configureAccessToken({});
    tltest::drainEvents();
    EXPECT_EQ(provider().requests().size(), requests);
    EXPECT_EQ(session->access_token(), "session-album-1");

    token_ = "session-album-2";
    // Clears the count left by the first class, so what is counted from here on belongs to the
    // second.
    verifications_ = 0;
    session->configureAccessToken("session-album-2");
    EXPECT_EQ(session->access_token(), "session-album-2");
    // The old player and its status go with the call itself, before the new page has loaded.
    EXPECT_EQ(player(session)->existingPlayer(), nullptr);
    EXPECT_EQ(player(session)->playStatus(), 0);
    EXPECT_TRUE(pageReady(page(session)));
    EXPECT_GE(pageLoads("session-album-2", "/playback.php"), 1u);
}

// Naming a class that is in the download list plays it with its stored token. The new id must
// reach the driver, the page view and the shared tools alike, or the page and the player would
// work on different classes.
TEST_F(SessionTest, AnotherDownloadedClassIsTheClassPlayedForTheWholeSdk) {
    // "album-b" is on the device, downloaded with its own token.
    LumbrixSaveData list;
    list.setKey(LumbrixDBManager::kListStoreKey);
    list.setSql(LumbrixDBManager::kDownloadListSql);
    list.setModelName("LumbrixDownloadModel");
    LumbrixDownloadListModel model;
    model.playbackID = "album-b";
    model.title = "album-b";
    model.access_token = "session-album-b";
    model.downloadStatus = 4;
    // Saved under the id that is later passed to configureAccessToken; that is how the stored
    // token is found.
    ASSERT_TRUE(list.saveDownloadListModel(model, "album-b"));

    token_ = "session-album-a";
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken(
        "session-album-a", {{LumbrixIsPlayback, true}, {LumbrixOfflineKey, QString("album-a")}});
    session->configurePPTContainerView(container_.get());
    session->configureCameraContainerView(camera_.get());
    EXPECT_EQ(LumbrixTools::shareTools().playbackID, "album-a");
    ASSERT_TRUE(pageReady(page(session)));
    // The page to wait for is that of the stored token, not of the one passed in the next call.
    token_ = "session-album-b";
    // The token given here differs from the stored one on purpose: the stored "session-album-b"
    // must win.
    session->configureAccessToken("another-token", "album-b");
    EXPECT_EQ(session->access_token(), "session-album-b");
    EXPECT_EQ(session->vodPlay()->liveid(), "album-b");
    EXPECT_EQ(page(session)->playbackID(), "album-b");
    // The player finds the class's media in the folder of this id.
    EXPECT_EQ(LumbrixTools::shareTools().playbackID, "album-b");
    EXPECT_TRUE(pageReady(page(session)));
}

// A session has the driver of its own kind alone. Calls meant for the other kind must do nothing,
// and above all must not create the missing driver.
TEST_F(SessionTest, CallsOfTheOtherKindAreIgnored) {
    LumbrixSDK* live = joinLive("session-kind");
    ASSERT_TRUE(pageReady(page(live)));
    EXPECT_EQ(live->vodPlay(), nullptr);
    EXPECT_FALSE(live->getNetworkLinesList().has_value());
    live->setPlayDuration(12);
    live->setNetworkLine(1);
    // Setting a play time or a network line on a live class could make the recorded driver as a
    // side effect; this shows that it did not.
    EXPECT_FALSE(LumbrixVodPlay::exists());
    live->destroy();
    tltest::drainEvents();

    LumbrixSDK* recorded = joinPlayback("session-kind-vod");
    EXPECT_EQ(recorded->livePlay(), nullptr);
    EXPECT_FALSE(LumbrixLivePlay::exists());
}

// A second entry reuses the object but resets its state, while destroy() empties the shared
// instance at once and leaves the deletion to the event loop. The next entry then starts with a
// new session.
TEST_F(SessionTest, TheSessionIsOnePerProcessAndFreshAfterDestroy) {
    LumbrixSDK* first = joinLive("session-one");
    EXPECT_EQ(LumbrixSDK::shareInstance(), first);
    // Set up again in place: the same object, the flags reset.
    LumbrixSDK* again = LumbrixSDK::initWithAccessToken("session-two", {{LumbrixIsPlayback, true}});
    EXPECT_EQ(again, first);
    // Joining had set this flag and switched pausing off; the second entry must undo both.
    EXPECT_FALSE(again->hadConfig());
    EXPECT_TRUE(again->isPlayback());
    EXPECT_TRUE(again->pauseInBackground());
    // A QPointer turns null when its object is deleted, so the deletion can be checked later
    // without touching the freed session.
    QPointer<LumbrixSDK> gone(first);
    first->destroy();
    // The second call runs on an object that still exists, as its deletion waits for the event
    // loop. It must change nothing.
    first->destroy();
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
    EXPECT_FALSE(LumbrixLivePlay::exists());
    tltest::drainEvents();
    EXPECT_TRUE(gone.isNull());
    LumbrixSDK* fresh = LumbrixSDK::initWithAccessToken("session-three", {{LumbrixIsPlayback, false}});
    EXPECT_FALSE(fresh->hadConfig());
    EXPECT_EQ(fresh->liveMode(), 0);
    EXPECT_EQ(fresh->access_token(), "session-three");
}

// The old page view is deleted after the next class has been set up. Its clean-up must not clear
// the tools, the whitelist or the URL protocol's registration, which by then belong to the new
// class.
TEST_F(SessionTest, AClassSetUpInTheTurnTheLastEndedKeepsItsToolsAfterTheOldPageGoes) {
    LumbrixSDK* first = LumbrixSDK::initWithAccessToken(
        "session-ending", {{LumbrixIsPlayback, true}, {LumbrixOfflineKey, QString("album-old")}});
    first->setDomainWhitelist({"old.example"});
    first->configurePPTContainerView(container_.get());
    first->configureCameraContainerView(camera_.get());
    QPointer<LumbrixWebView> oldPage(page(first));
    ASSERT_FALSE(oldPage.isNull());
    // No events are run after this, so the old page view is still alive while the next class is
    // made.
    first->destroy();
    // The ended session's class is gone at once.
    EXPECT_FALSE(LumbrixTools::shareTools().isPlayback);
    EXPECT_TRUE(LumbrixTools::shareTools().playbackID.isEmpty());

    // The next class in the same turn, before the old page view is deleted.
    LumbrixSDK* next = LumbrixSDK::initWithAccessToken(
        "session-next", {{LumbrixIsPlayback, true}, {LumbrixOfflineKey, QString("album-next")}});
    next->setDomainWhitelist({"next.example"});
    next->configurePPTContainerView(container_.get());
    next->configureCameraContainerView(camera_.get());
    // The old view has not been deleted yet, so its address cannot have been used again and
    // different pointers mean different views.
    ASSERT_NE(page(next), oldPage.data());
    // Here the old page view is deleted, the moment the checks below are about.
    tltest::drainEvents();
    ASSERT_TRUE(oldPage.isNull());

    EXPECT_TRUE(LumbrixTools::shareTools().isPlayback);
    EXPECT_EQ(LumbrixTools::shareTools().playbackID, "album-next");
    EXPECT_EQ(LumbrixTools::shareTools().getPermissibleUrls(), QStringList{"next.example"});
    // The page of the next class is still served from its store.
    EXPECT_TRUE(LumbrixURLProtocol::isRegistered());
    // A registration that survives is not enough; it must also serve the store of the next class
    // and not that of "album-old".
    EXPECT_EQ(LumbrixURLProtocol::playing().playbackID, "album-next");
}

TEST_F(SessionTest, TheFactoryOverridePutsARecordingSessionInPlace) {
    RecordingFactory factory;
    // Declared after the factory, so it is destroyed first and does not outlive the object it
    // refers to.
    LumbrixSessionFactoryOverride scoped(factory);
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-recorded", {{LumbrixIsPlayback, true}});
    // The second entry sets up the existing session again, which is why the factory is asked once
    // while two "setUp" lines are recorded.
    LumbrixSDK::initWithAccessToken("session-recorded-2", {});
    auto* recording = dynamic_cast<RecordingSession*>(session);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(factory.made, 1);
    session->configurePPTContainerView(container_.get());
    session->destroy();
    // The list is read after destroy() but before events run, so the object has not been deleted
    // yet.
    EXPECT_EQ(recording->calls, (QStringList{"setUp session-recorded {\"LumbrixIsPlayback\":true}",
                                             "setUp session-recorded-2 {}", "ppt", "destroy"}));
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
}

TEST_F(SessionTest, PageEventsReachTheirSubscribersWithTheirKeys) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-bus", {{LumbrixIsPlayback, false}});
    // Before configuration there is no page view: the subscription is lost.
    session->on("member:total", [this](const QVariant&) { events_ << "early"; });
    session->configurePPTContainerView(container_.get());
    session->configureCameraContainerView(camera_.get());
    token_ = "session-bus";
    ASSERT_TRUE(pageReady(page(session)));
    struct Case {
        const char* method;
        const char* fragment;
        const char* heard;  // the subscriber's line; nullptr: none
    };
    // A chat message is passed on if its "chat" object has an "enable" other than 0, so 1 and 2
    // are heard while 0 or no "chat" is not. "getOperators" arrives under the name
    // "network:select". QJsonObject sorts its keys, which puts "chat" before "msg" in the expected
    // line.
    const Case cases[] = {
        {"room:init", R"({"roomInfo":{"announce":"a","me":{"xid":1},"roll":"r"}})",
         R"(room:init {"roomInfo":{"announce":"a","me":{"xid":1},"roll":"r"}})"},
        {"live:start", R"({"title":"T"})", R"(live:start {"title":"T"})"},
        {"getOperators", R"({"data":[{"ip":"1.2.3.4"}]})", R"(network:select {"data":[{"ip":"1.2.3.4"}]})"},
        {"broadcast", R"({"cmd":"member:join:other","args":{"total":3}})", R"(member:join:other {"total":3})"},
        {"broadcast", R"({"cmd":"vote:new","args":{"info":"i","nickname":"n","startTime":1,"vid":7}})",
         R"(vote:new {"info":"i","nickname":"n","startTime":1,"vid":7})"},
        {"broadcast", R"({"cmd":"flower:total","args":{"total":9}})", R"(flower:total {"total":9})"},
        {"broadcast", R"({"cmd":"chat:send","args":{"msg":"hi","chat":{"enable":1}}})",
         R"(chat:send {"chat":{"enable":1},"msg":"hi"})"},
        {"broadcast", R"({"cmd":"chat:send","args":{"msg":"off","chat":{"enable":0}}})", nullptr},
        {"broadcast", R"({"cmd":"chat:send","args":{"msg":"none"}})", nullptr},
        {"broadcast", R"({"cmd":"chat:send","args":{"msg":"two","chat":{"enable":2}}})",
         R"(chat:send {"chat":{"enable":2},"msg":"two"})"},
        {"flower:get:init", R"({"amount":2,"code":0})", R"(flower:get:init {"amount":2,"code":0})"},
        {"cameraStart", R"({})", nullptr},
        {"broadcast", R"({"cmd":"member:total","args":{"total":4}})", nullptr},
    };
    // "member:total" is left out on purpose. Its handler from before configuration is gone, so the
    // last case must be heard by nobody.
    subscribe(session, {"room:init", "live:start", "network:select", "member:join:other", "vote:new", "flower:total",
                        "chat:send", "flower:get:init", "cameraStart"});
    for (const Case& c : cases) {
        // Emptied for each case, so an event that comes twice or under a wrong name shows in the
        // case that caused it.
        events_.clear();
        ASSERT_TRUE(send(c.method, QJsonDocument::fromJson(c.fragment).object())) << c.method;
        if (c.heard)
            EXPECT_EQ(events_, QStringList{c.heard}) << c.fragment;
        else
            EXPECT_TRUE(events_.isEmpty()) << c.fragment << events_.join("|").toStdString();
    }
}

// A request with a callback takes the next number, starting at 1, and one without goes out as 0.
// The page's answer carries the number back, and that alone decides which callback hears it.
TEST_F(SessionTest, RequestsAreNumberedPerPageViewAndTheirAnswersReachTheirCallbacks) {
    LumbrixSDK* session = joinLive("session-acks");
    ASSERT_TRUE(pageReady(page(session)));
    QStringList answers;
    session->emitEvent("chat:send", {{"msg", "hello"}}, [&](const QVariant& v) { answers << "chat " + v.toString(); });
    // Without a callback the request is sent as 0 and uses up no number, so the vote request after
    // it gets 2.
    session->emitEvent("flower:post:send", {});
    session->emitEvent("vote:get:data", {{"vid", 7}}, [&](const QVariant& v) { answers << "vote " + v.toString(); });
    session->emitEvent("question:ask", {{"msg", "q"}}, [&](const QVariant& v) { answers << "ask " + v.toString(); });
    session->emitEvent("vote:post:data", {{"vid", 7}, {"options", "[1,2]"}},
                       [&](const QVariant& v) { answers << "post " + v.toString(); });
    ASSERT_TRUE(tltest::waitUntil([&] { return emitted(token_).size() == 5; }, 10000));
    QStringList acks;
    for (const QString& text : emitted(token_))
        acks << QJsonDocument::fromJson(text.toUtf8()).object().value("cmd").toString() + " " +
                    QString::number(QJsonDocument::fromJson(text.toUtf8()).object().value("acks").toInt());
    // The page records its calls as they reach it, not necessarily in order.
    acks.sort();
    EXPECT_EQ(acks, (QStringList{"chat:send 1", "flower:post:send 0", "question:ask 3", "vote:get:data 2",
                                 "vote:post:data 4"}));
    // The answers come in another order than the requests, 2 before 1, so matching by order would
    // give the wrong callbacks.
    ASSERT_TRUE(send("callback", {{"acks", 2}, {"response", "v"}}));
    ASSERT_TRUE(send("callback", {{"acks", 1}, {"response", "c"}}));
    // The number 0 belongs to no callback, so this answer must be dropped.
    ASSERT_TRUE(send("callback", {{"acks", 0}, {"response", "none"}}));
    ASSERT_TRUE(send("callback", {{"acks", 3}, {"response", "a"}}));
    ASSERT_TRUE(send("callback", {{"acks", 4}, {"response", "p"}}));
    // Each number is answered once.
    ASSERT_TRUE(send("callback", {{"acks", 4}, {"response", "again"}}));
    EXPECT_EQ(answers, (QStringList{"vote v", "chat c", "ask a", "post p"}));
}

TEST_F(SessionTest, TheBackgroundFlagLastsUntilThreeSecondsAfterTheReturn) {
    for (const bool pauseInBackground : {false, true}) {
        LumbrixSDK* session = joinPlayback("session-background");
        session->setPauseInBackground(pauseInBackground);
        ASSERT_TRUE(pageReady(page(session)));
        LumbrixPlayer* media = player(session);
        // Cleared first, so that a lock seen after the notice can come from nothing but entering
        // the background.
        media->setIsLock(false);
        post(os::Application::didEnterBackgroundNotification);
        EXPECT_TRUE(media->backgroundIn());
        EXPECT_EQ(media->isLock(), pauseInBackground) << "paused only when asked";
        post(os::Application::willResignActiveNotification);
        post(os::Application::willEnterForegroundNotification);
        EXPECT_TRUE(session->vodPlay()->hasTimer()) << "the recorded driver plays on return";
        // Coming back starts the three seconds. At 2.9 the flag still holds, and the last 0.1
        // brings the clock to 3.0, where it drops.
        clock_.advanceSeconds(2.9);
        EXPECT_TRUE(media->backgroundIn());
        clock_.advanceSeconds(0.1);
        EXPECT_FALSE(media->backgroundIn());
        session->destroy();
        tltest::drainEvents();
    }
}

// A loss stops the live player, reports an error and sends a speed event; the return loads the
// room page again. Later changes between two kinds of network must not reload it.
TEST_F(SessionTest, ALossStopsTheLiveClassAndItsReturnReloadsThePageOnce) {
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    // Set up twice: still one handling per change.
    LumbrixSDK::initWithAccessToken("session-network", {{LumbrixIsPlayback, false}});
    LumbrixSDK* session = joinLive("session-network");
    ASSERT_TRUE(pageReady(page(session)));
    subscribe(session, {"network:speed"});
    ASSERT_TRUE(send("audioStart", command(roomCommand())));
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000));
    // Counted once the stream plays, so the reload after the loss must show up as exactly one
    // more.
    const size_t loads = pageLoads("session-network");

    // Mobile data is a network.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWWAN);
    tltest::drainEvents();
    EXPECT_TRUE(errors_.isEmpty());
    EXPECT_FALSE(session->isNoNetwork());

    // The loss, then one more change notice of the monitor during it.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    // The first pass handles the loss itself. The second posts the monitor's notice by hand while
    // the network is still gone, and that is reported again. Each pass adds one error and one
    // event, so the counts are 1 and then 2; observers doubled by the second set-up would give 2
    // in the first pass.
    for (int loss = 1; loss <= 2; ++loss) {
        if (loss == 2)
            os::NotificationCenter::defaultCenter().post(os::net::kReachabilityChangedNotification,
                                                         QVariant::fromValue(session->hostReachability()));
        tltest::drainEvents();
        EXPECT_EQ(errors_.size(), loss);
        EXPECT_EQ(events_.count(R"(network:speed {"networkStatus":2,"speed":"0B/s"})"), loss);
        EXPECT_TRUE(session->isNoNetwork());
        // Without a network the live player is dropped altogether, not merely paused.
        EXPECT_EQ(player(session)->existingPlayer(), nullptr);
    }
    EXPECT_EQ(errors_, (QStringList{"网络断开", "网络断开"}));
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    tltest::drainEvents();
    EXPECT_FALSE(session->isNoNetwork());
    // The page loads in its own time, so the count is awaited. Asking for equality with one more
    // also refuses a double reload.
    EXPECT_TRUE(tltest::waitUntil([&] { return pageLoads("session-network") == loads + 1; }, 20000));
    // A further change with a network reloads nothing.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWWAN);
    tltest::drainEvents();
    EXPECT_EQ(pageLoads("session-network"), loads + 1);
    EXPECT_FALSE(session->isNoNetwork());
}

TEST_F(SessionTest, TheNetworkWatchFollowsTheDeploymentsHost) {
    struct Row {
        const char* setting;  // nullptr: none
        QString watched;
    };
    // The stored setting stays in the user defaults from one row to the next, so the row without a
    // setting has to come first.
    const Row rows[] = {
        {nullptr, "127.0.0.1"},  // the provider's own host
        {"watch.lumbrix.test", "watch.lumbrix.test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting ? row.setting : "(none)");
        if (row.setting)
            os::UserDefaults::standard().setValue("LumbrixReachabilityHost", QString(row.setting));
        LumbrixSDK* session = LumbrixSDK::initWithAccessToken("session-watch", {{LumbrixIsPlayback, false}});
        ASSERT_NE(session->hostReachability(), nullptr);
        // Without a setting the watched host is that of the provider; a stored one takes its
        // place.
        EXPECT_EQ(session->hostReachability()->hostName(), row.watched);
        session->destroy();
        tltest::drainEvents();
    }
}

// A loss is still reported for a recorded class, but it stops neither the timer nor the player and
// sends no speed event, unlike in a live class.
TEST_F(SessionTest, ARecordedClassPlaysOnThroughALoss) {
    LumbrixSDK* session = joinPlayback("session-network-vod");
    ASSERT_TRUE(pageReady(page(session)));
    subscribe(session, {"network:speed"});
    // The class lasts 20 seconds with one section from 0 to 2, played from cam2.mp4; the tick
    // after the section list lets the driver start it.
    ASSERT_TRUE(send("live:info", {{"duration", 20}}));
    ASSERT_TRUE(send("live:video:sections",
                     {{"videoList", QJsonArray{QJsonObject{{"st", 0}, {"et", 2}, {"duration", 2}, {"name", "video"},
                                                           {"allUrl", QJsonArray{media("cam2.mp4")}}}}}}));
    ticks(1);
    // The timer is part of the condition, because the check after the loss means something only if
    // it was running before.
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)) && session->vodPlay()->hasTimer(); }, 30000));
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    tltest::drainEvents();
    EXPECT_EQ(errors_, QStringList{"网络断开"});
    EXPECT_TRUE(session->isNoNetwork());
    // "network:speed" was subscribed above, so an empty list means that the event was not sent,
    // not that nobody listened.
    EXPECT_TRUE(events_.isEmpty());
    EXPECT_TRUE(session->vodPlay()->hasTimer());
    EXPECT_TRUE(playing(player(session)));
}

}  // namespace
