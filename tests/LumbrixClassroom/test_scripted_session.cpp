/*
 * Checks the scripted session that stands in for the LumbrixSDK one in tests. A
 * ScriptedLumbrixSessions object has to exist before the entry, because it makes
 * initWithAccessToken() hand out a scripted session; it also holds the log and the prepared
 * answers, so these can be read when the session is gone. Tests subscribe with on(), push events
 * through fire(), fireNext(), fireUntil() or fireAll(), and compare the calls recorded in log().
 * Requests are answered at once from a fixture or held until answerPending().
 */
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include "os/ui/ImageView.h"
#include "os/ui/View.h"
#include "tests/support/EventLoop.h"

#include <QThread>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Enters with playback on and checks that the SDK handed out the scripted session. It uses EXPECT
// because gtest's ASSERT macros return without a value and cannot stand in a function that has a
// result.
ScriptedLumbrixSession* enter(ScriptedLumbrixSessions& sessions, const QString& token = QStringLiteral("tok")) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken(token, {{LumbrixIsPlayback, true}});
    EXPECT_EQ(session, sessions.session());
    return sessions.session();
}

TEST(ScriptedSession, TakesThePlaceOfTheRealOneAndRecordsTheEntry) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions, QStringLiteral("class-token"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(LumbrixSDK::shareInstance(), session);
    EXPECT_EQ(session->token(), QStringLiteral("class-token"));
    EXPECT_EQ(session->access_token(), QStringLiteral("class-token"));
    EXPECT_TRUE(session->isPlayback());
    // A second entry sets the same session up again.
    EXPECT_EQ(LumbrixSDK::initWithAccessToken(QStringLiteral("other"), {}), session);
    // Entering again runs setUp on the same object, so one session has two setUp entries, and the
    // empty options switch playback off.
    EXPECT_EQ(sessions.sessionsMade(), 1);
    EXPECT_FALSE(session->isPlayback());
    EXPECT_EQ(sessions.log().count(QStringLiteral("setUp")), 2);
    EXPECT_EQ(sessions.log().last(QStringLiteral("setUp"))->value(0).toString(), QStringLiteral("other"));
}

TEST(ScriptedSession, RecordsCallsWithTheirArgumentsInOrder) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    os::View slides(os::Rect{0, 0, 320, 180});
    os::View camera(os::Rect{0, 0, 120, 90});
    os::View desktop(os::Rect{0, 0, 320, 180});
    // The order of the calls from here on is itself under test: names() must list them exactly,
    // after the setUp that enter() caused.
    session->setPauseInBackground(false);
    session->configurePPTContainerView(&slides);
    session->configureCameraContainerView(&camera);
    session->configureDesktopContainerView(&desktop);
    session->on(QStringLiteral("camera:show"), [](const QVariant&) {});
    session->on(QStringLiteral("live:info"), [](const QVariant&) {});
    session->play();
    session->setPlayDuration(61.5);
    session->configureAccessToken(QStringLiteral("album-2"));
    session->pause();

    const ScriptedLumbrixLog& log = sessions.log();
    EXPECT_EQ(log.names(), (QStringList{"setUp", "setPauseInBackground", "configurePPTContainerView",
                                        "configureCameraContainerView", "configureDesktopContainerView", "on", "on",
                                        "play", "setPlayDuration", "configureAccessToken", "pause"}));
    // Both lists are drawn from the same log: containers in the order they were configured, event
    // names in the order they were subscribed.
    EXPECT_EQ(log.containers(), (QStringList{"ppt", "camera", "desktop"}));
    EXPECT_EQ(log.registrations(), (QStringList{"camera:show", "live:info"}));
    // The view is logged as a bare pointer, good for comparing addresses but not to be followed
    // once the view is gone.
    EXPECT_EQ(log.last(QStringLiteral("configurePPTContainerView"))->value(0).value<void*>(), &slides);
    EXPECT_DOUBLE_EQ(log.last(QStringLiteral("setPlayDuration"))->value(0).toDouble(), 61.5);
    // Called with one argument, it is logged with two, the second being an empty text.
    EXPECT_EQ(*log.last(QStringLiteral("configureAccessToken")), (QVariantList{"album-2", QString()}));
    EXPECT_EQ(session->token(), QStringLiteral("album-2"));
    // A call that was not made gives an empty result, so dereferencing last() needs a call known
    // to be in the log.
    EXPECT_FALSE(log.last(QStringLiteral("setNetworkLine")));
    // Compares two positions without spelling out the whole log: the camera container is at 3, the
    // two on entries are at 5 and 6.
    EXPECT_LT(log.indexOf(QStringLiteral("configureCameraContainerView")), log.indexOf(QStringLiteral("on")));
}

TEST(ScriptedSession, DrawsTheFixturePicturesAndSwapsThemOnExchange) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    os::View slides(os::Rect{0, 0, 320, 180});
    os::View camera(os::Rect{0, 0, 120, 90});
    session->configurePPTContainerView(&slides);
    session->configureCameraContainerView(&camera);
    // Configuring the containers is enough to get the pictures; no event has been fired yet.
    ASSERT_NE(session->slidePicture(), nullptr);
    ASSERT_NE(session->cameraPicture(), nullptr);
    EXPECT_EQ(slides.viewWithTag(ScriptedLumbrixSession::kSlidePictureTag), session->slidePicture());
    EXPECT_EQ(camera.viewWithTag(ScriptedLumbrixSession::kCameraPictureTag), session->cameraPicture());
    // 120 is the width of the camera view, which the picture fills from side to side.
    EXPECT_EQ(session->cameraPicture()->frame().size.width, 120);
    const QImage& pixels = session->slidePicture()->image().pixels();
    // The sample point is worked out from the picture's own size, a quarter in from the left and
    // the top, so it stays inside a fixture picture of another size.
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 4, pixels.height() / 4), ScriptedLumbrixSession::slideColor());

    // The containers stay where they are and the pictures change places, so each tag must now be
    // found under the other view.
    session->exchangePPTAndCameraContainer();
    EXPECT_TRUE(session->isExchanged());
    EXPECT_EQ(camera.viewWithTag(ScriptedLumbrixSession::kSlidePictureTag), session->slidePicture());
    EXPECT_EQ(slides.viewWithTag(ScriptedLumbrixSession::kCameraPictureTag), session->cameraPicture());
    // The slide picture takes the width of the view it moved into, so an exchange resizes as well
    // as moves.
    EXPECT_EQ(session->slidePicture()->frame().size.width, 120);
    session->exchangePPTAndCameraContainer();
    EXPECT_FALSE(session->isExchanged());
    EXPECT_EQ(session->slidePicture()->superview(), &slides);
}

TEST(ScriptedSession, FiresAScriptStepByStepUpToMarksAndToTheEnd) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    QStringList seen;
    QVariant duration;
    // A scripted event without a subscriber fails the test, so all ten events of the script are
    // subscribed before it is loaded. The name is captured by value because the loop variable
    // changes; the literal it points to lives on.
    for (const char* name : {"camera:show", "live:info", "live:chapter:list", "vod:start", "live:duration",
                             "live:message:append", "live:questions:append", "live:mode:change", "play", "vod:stop"})
        session->on(QString::fromLatin1(name), [&seen, &duration, name](const QVariant& value) {
            seen << QString::fromLatin1(name);
            if (seen.last() == QStringLiteral("live:duration"))
                duration = value;
        });
    session->loadScript(QStringLiteral("playback_class"));
    EXPECT_EQ(session->stepsLeft(), 10);

    EXPECT_TRUE(session->fireNext());
    EXPECT_EQ(seen, QStringList{"camera:show"});
    // fireUntil() returns how many steps it fired. One step has gone before, 3 lead to "started",
    // 3 more to "playing" and 3 are left for fireAll(), which makes up the 10.
    EXPECT_EQ(session->fireUntil(QStringLiteral("started")), 3);
    EXPECT_EQ(seen.last(), QStringLiteral("vod:start"));
    EXPECT_EQ(session->fireUntil(QStringLiteral("playing")), 3);
    EXPECT_DOUBLE_EQ(duration.toDouble(), 3725.4);
    EXPECT_EQ(session->fireAll(), 3);
    EXPECT_EQ(seen.last(), QStringLiteral("vod:stop"));
    // Running past the end is reported by the result alone and does not fail the test.
    EXPECT_FALSE(session->fireNext());
    EXPECT_EQ(session->stepsLeft(), 0);
}

TEST(ScriptedSession, AScriptedEventNobodySubscribedOrAMissingMarkFailsTheTest) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    session->setScript(QJsonArray{QJsonObject{{"event", "room:init"}}});
    // EXPECT_NONFATAL_FAILURE passes when the statement records one failure containing this text,
    // so the failure raised by the session is the wanted outcome here.
    EXPECT_NONFATAL_FAILURE(session->fireNext(), "nothing subscribed the scripted event room:init");
    // Firing by hand is more lenient than a script step: without a subscriber it returns false and
    // records no failure.
    EXPECT_FALSE(session->fire(QStringLiteral("room:init")));
    EXPECT_NONFATAL_FAILURE(session->fireUntil(QStringLiteral("nowhere")), "no mark nowhere");
    EXPECT_NONFATAL_FAILURE(lumbrixClassroomFixture(QStringLiteral("no_such_fixture")), "no fixture");
}

TEST(ScriptedSession, FiresOnAnotherThreadWhenAskedTo) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    // A default id belongs to no thread, so the first check after fireAll() proves that the
    // callback ran at all.
    std::thread::id firedOn;
    QVariantMap payload;
    session->on(QStringLiteral("member:kick"), [&](const QVariant& value) {
        firedOn = std::this_thread::get_id();
        payload = value.toMap();
    });
    session->loadScript(QStringLiteral("kick_on_thread"));
    // The results are read without a lock right after this call, so fireAll() has to wait for the
    // other thread before it returns.
    EXPECT_EQ(session->fireAll(), 1);
    EXPECT_NE(firedOn, std::thread::id{});
    EXPECT_NE(firedOn, std::this_thread::get_id());
    EXPECT_EQ(payload.value(QStringLiteral("xid")).toInt(), 7);
    // An event fired by hand arrives on the calling thread, even though the script step for the
    // same event used another one.
    EXPECT_TRUE(session->fire(QStringLiteral("member:kick"), QVariantMap{{"xid", 8}}));
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST(ScriptedSession, AnswersRequestsFromTheRepliesFixtureAndHoldsTheOthers) {
    ScriptedLumbrixSessions sessions;
    sessions.answers().loadReplies(QStringLiteral("live_replies"));
    ScriptedLumbrixSession* session = enter(sessions);
    QVariantList replies;
    // The list is captured by reference, so a held callback may be answered only while it is
    // alive.
    const auto collect = [&replies](const QVariant& reply) { replies << reply; };
    session->emitEvent(QStringLiteral("chat:send"), {{"msg", "hi"}}, collect);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().toMap().value(QStringLiteral("code")).toInt(), 0);
    // A null reply in the fixture: the callback waits until a test answers.
    session->emitEvent(QStringLiteral("flower:post:send"), {}, collect);
    session->emitEvent(QStringLiteral("flower:post:send"), {}, collect);
    EXPECT_EQ(replies.size(), 1);
    EXPECT_EQ(session->pendingReplies(QStringLiteral("flower:post:send")), 2);
    // One answer releases one held callback: pending goes from 2 to 1 and replies grows from 1 to
    // 2.
    EXPECT_TRUE(session->answerPending(QStringLiteral("flower:post:send"), QVariantMap{{"code", 3}}));
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies.last().toMap().value(QStringLiteral("code")).toInt(), 3);
    EXPECT_EQ(session->pendingReplies(QStringLiteral("flower:post:send")), 1);
    // The chat:send request got its reply at once from the fixture, so nothing is held under that
    // name.
    EXPECT_FALSE(session->answerPending(QStringLiteral("chat:send"), {}));
    EXPECT_EQ(*sessions.log().last(QStringLiteral("emitEvent")),
              (QVariantList{QStringLiteral("flower:post:send"), QVariantMap{}}));
    // Held requests are logged like answered ones: one chat:send and two flower:post:send.
    EXPECT_EQ(sessions.log().count(QStringLiteral("emitEvent")), 3);
}

TEST(ScriptedSession, AnswersTheLineListsFromTheFixture) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    // Before a fixture is loaded there is no list at all, which differs from an empty one.
    EXPECT_FALSE(session->getNetworkLinesList());
    // Loaded after the entry, yet the running session finds it, because the list is looked up when
    // it is asked for.
    sessions.answers().loadNetworkLists(QStringLiteral("network_lists"));
    const std::optional<QJsonArray> lines = session->getNetworkLinesList();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2);
    EXPECT_EQ(lines->at(0).toObject().value(QStringLiteral("current")).toInt(), 1);
    session->setNetworkLine(2);
    EXPECT_EQ(*sessions.log().last(QStringLiteral("setNetworkLine")), QVariantList{2});

    QVariantMap liveLines;
    // This list comes through a callback, not as a result, but with an answer prepared the
    // callback runs before the call returns, so the next line can read it.
    session->getNetworkList([&liveLines](const QVariant& reply) { liveLines = reply.toMap(); });
    EXPECT_EQ(liveLines.value(QStringLiteral("data")).toList().size(), 2);
    session->lineSwitching(1);
    session->setNetwork(QStringLiteral("ct"), QStringLiteral("main"), 1);
    EXPECT_EQ(*sessions.log().last(QStringLiteral("lineSwitching")), QVariantList{1});
    EXPECT_EQ(*sessions.log().last(QStringLiteral("setNetwork")), (QVariantList{"ct", "main", qint64(1)}));
}

TEST(ScriptedSession, ALiveLineListWithoutAnAnswerWaitsForTheTest) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    QVariantMap reply;
    session->getNetworkList([&reply](const QVariant& value) { reply = value.toMap(); });
    EXPECT_TRUE(reply.isEmpty());
    // The held callback is filed under the method's name and answered through answerPending(),
    // just like a request from emitEvent().
    EXPECT_EQ(session->pendingReplies(QStringLiteral("getNetworkList")), 1);
    EXPECT_TRUE(session->answerPending(QStringLiteral("getNetworkList"), QVariantMap{{"code", 1}}));
    EXPECT_EQ(reply.value(QStringLiteral("code")).toInt(), 1);
}

TEST(ScriptedSession, DestroyEndsDeliveryAndTheLogOutlivesTheSession) {
    ScriptedLumbrixSessions sessions;
    ScriptedLumbrixSession* session = enter(sessions);
    int shown = 0;
    session->on(QStringLiteral("camera:show"), [&shown](const QVariant&) { ++shown; });
    EXPECT_TRUE(session->fire(QStringLiteral("camera:show")));
    session->destroy();
    // The object must still exist right after destroy(), since this line and the next one call it.
    EXPECT_TRUE(session->isDestroyed());
    EXPECT_FALSE(session->fire(QStringLiteral("camera:show")));
    // The subscription made before destroy() no longer delivers, so the count stays at the one
    // event fired earlier.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
    // The shared instance is cleared at once, while the session object is given turns of the event
    // loop to go away. From here on the session pointer must not be used, and the log is read
    // through sessions.
    tltest::waitUntil([&sessions] { return sessions.session() == nullptr; });
    EXPECT_EQ(sessions.session(), nullptr);
    EXPECT_EQ(sessions.log().names().last(), QStringLiteral("destroy"));
    // The next entry makes a fresh session.
    enter(sessions);
    EXPECT_EQ(sessions.sessionsMade(), 2);
}

TEST(ScriptedSession, ASessionLeftAliveEndsWithItsScope) {
    {
        // The block leaves without calling destroy(), so the end of this object has to clear the
        // shared instance; otherwise the next test would start with a leftover session.
        ScriptedLumbrixSessions sessions;
        enter(sessions);
        ASSERT_NE(LumbrixSDK::shareInstance(), nullptr);
    }
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
}

}  // namespace
