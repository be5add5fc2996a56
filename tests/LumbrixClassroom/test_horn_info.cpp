/*
 * Room data given as JSON or plain maps is fed to the scrolling announcement strip and to the info
 * bar, and the tests read back what the views show, post, open and fetch. The strip tests run on a
 * manual clock, so its motion can be read at chosen moments. The info bar tests collect posted
 * notifications in order and take pictures from a local server shared by the process. In both,
 * work put off to the event loop has to be drained or waited for before the result is read.
 */
#include "LumbrixClassroom/ChatTableViewController.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/NoticeTableViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/Animation.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/LayoutConstraint.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The variant holds a QJsonObject and not a QVariantMap, so roomInit is tried with JSON as parsed.
// Text that does not parse would give an empty object, not an error.
QVariant roomJson(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The box is 9999 points wide so that the text stays on one line and its full width is measured.
double width12(const QString& text) { return os::boundingRectOfText(text, {9999, 25}, os::systemFont(12)).width(); }

// A text at least `points` wide in the strip's 12-point type.
QString textOfWidth(double points) {
    QString text;
    // Text is added a pair of characters at a time, so the result passes the wanted width by less
    // than one pair. Callers measure the real width again.
    while (width12(text) < points)
        text += QStringLiteral("通知");
    return text;
}

// The clock is declared before the strip, so it is in place when the strip is built and still
// there when the strip is destroyed.
class HornStrip : public ::testing::Test {
protected:
    tltest::ManualClockScope clock;
    LumbrixHornView strip{os::Rect(0, 0, 375, 25)};

    // Announces and then drains the event loop, because a roll in a dictionary is handled later on
    // the main queue. Tests that look at the state in between call announceRoll themselves.
    void announce(const QVariant& roll) {
        strip.announceRoll(roll);
        tltest::drainEvents();
    }
    // The link is empty unless given, and an empty link is one the horn button does not open.
    static QVariantMap roll(const QString& content, int duration, const QString& link = {}) {
        return {{"content", content}, {"duration", duration}, {"link", link}};
    }
};

TEST_F(HornStrip, ALongTextRunsFromTheRightEdgeToMinusItsWidthAt35PointsASecond) {
    // Animations have to be on here: the presentation frame is compared with the label's final
    // frame while the text moves.
    os::AnimationsEnabledScope animations(true);
    const QString text = textOfWidth(500);
    const double w = width12(text);
    EXPECT_TRUE(strip.hidden());
    strip.announceRoll(roll(text, 60));
    EXPECT_TRUE(strip.hidden());  // the work runs later on the main queue
    tltest::drainEvents();
    EXPECT_FALSE(strip.hidden());
    EXPECT_EQ(strip.rollLabel()->text(), text);
    EXPECT_EQ(strip.rollLabel()->frame().width(), w);
    EXPECT_EQ(strip.rollLabel()->frame().x(), -w);  // the final value at once
    EXPECT_EQ(strip.rollLabel()->presentationFrame().x(), 375);
    // The time comes from the text's width alone, while the label travels 375 + w. A text of 525
    // points takes 525 / 35 = 15 seconds for 900 points, so it crosses at 60 points a second.
    const double duration = float(w) / 35.0f;
    clock.advanceSeconds(duration / 2);
    tltest::drainEvents();
    // Half the time is half the way: 375 - (375 + w) / 2, which is (375 - w) / 2. With w = 525
    // that is -75.
    EXPECT_NEAR(strip.rollLabel()->presentationFrame().x(), (375 - w) / 2, 4);
    const double speed = (375 + w) / duration;
    // Stops 0.05 seconds short of the end, because at the end itself the run starts over and the
    // position jumps back to the right edge. With w = 525 there are 3 points left to go.
    clock.advanceSeconds(duration / 2 - 0.05);
    tltest::drainEvents();
    EXPECT_NEAR(strip.rollLabel()->presentationFrame().x(), -w + 0.05 * speed, 4);
    // It starts over, linearly, again and again.
    clock.advanceSeconds(0.05 + duration / 4);
    tltest::drainEvents();
    // The remaining 0.05 seconds finish the first run, and a quarter of the second follows. With w
    // = 525 the label is at 375 - 225 = 150.
    EXPECT_NEAR(strip.rollLabel()->presentationFrame().x(), 375 - (375 + w) / 4, 4);
    EXPECT_GE(os::runningAnimationCount(), 1);

    // A short text keeps the long label's width, so its duration too.
    announce(roll("短", 60));
    EXPECT_EQ(strip.rollLabel()->frame().width(), w);
    // A new announcement starts again from the right edge, wherever the previous one had got to.
    EXPECT_EQ(strip.rollLabel()->presentationFrame().x(), 375);
    strip.closeBtnClicked();
    EXPECT_TRUE(strip.hidden());
    // With the animation gone, the presentation frame falls back to the label's own frame, which
    // has been at -w since the start.
    EXPECT_EQ(strip.rollLabel()->presentationFrame().x(), -w);
    EXPECT_EQ(strip.rollLabel()->text(), "短");
}

TEST_F(HornStrip, DurationZeroOrNoDictionaryHides) {
    os::AnimationsEnabledScope noAnimations(false);
    announce(roll("通知", 30));
    EXPECT_FALSE(strip.hidden());
    // A roll with duration 0 hides the strip, and its content is not taken over either.
    announce(roll("新通知", 0));
    EXPECT_TRUE(strip.hidden());
    EXPECT_EQ(strip.rollLabel()->text(), "通知");  // hiding clears nothing
    // Shown again first, so that the hiding checked below comes from the missing duration and not
    // from the step before.
    announce(roll("通知", 30));
    announce(QVariantMap{{"content", "没有时长"}});
    EXPECT_TRUE(strip.hidden());
    announce(roll("通知", 30));
    // Called without draining: anything but a dictionary is dealt with before the call returns.
    strip.announceRoll(QString("not a dictionary"));
    EXPECT_TRUE(strip.hidden());  // at once
    // roomInit sets text and link without showing the strip.
    strip.roomInit(roomJson(R"({"roomInfo":{"announce":{"roll":{"content":"开场","link":"http://127.0.0.1/a"}}}})"));
    EXPECT_TRUE(strip.hidden());
    EXPECT_EQ(strip.rollLabel()->text(), "开场");
    EXPECT_EQ(strip.link(), "http://127.0.0.1/a");
}

TEST_F(HornStrip, TheHornOpensOnlyAWebLink) {
    os::AnimationsEnabledScope noAnimations(false);
    os::RecordingUrlOpener opener;
    struct Case {
        // The address is passed on as the roll's link, and the empty one stands for a roll that
        // has none.
        const char* link;
        bool opened;
    };
    for (const Case& c : {Case{"https://127.0.0.1/notice", true}, Case{"http://127.0.0.1:8080/x", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"", false}}) {
        SCOPED_TRACE(c.link);
        // Announcing again shows the strip that the case before may have hidden.
        announce(roll("通知", 30, c.link));
        // The opener lives through the whole loop, so each case compares against the count at its
        // start.
        const qsizetype before = opener.openedURLs().size();
        strip.hornBtnClicked();
        EXPECT_EQ(opener.openedURLs().size(), before + (c.opened ? 1 : 0));
        // The strip goes away when its link was opened and stays when the link was refused.
        EXPECT_EQ(strip.hidden(), c.opened);
    }
    EXPECT_EQ(opener.openedURLs().value(0), QUrl("https://127.0.0.1/notice"));
}

// One server for the process, started on first use. Its replies and request count outlast a test,
// so a test that counts requests clears them or compares with an earlier count.
tltest::DemoServer& pictureServer() {
    static tltest::DemoServer server;
    return server;
}

class InfoBar : public tltest::DataRootTest {
protected:
    os::AnimationsEnabledScope noAnimations{false};
    // Notifications in the order they were posted, under both observed names together.
    QList<os::Notification> posted;
    QList<os::NotificationCenter::Token> tokens;

    void SetUp() override {
        // Pictures are fetched through the shared cache, so it starts afresh; one left by an
        // earlier test could otherwise save a fetch that this test waits for.
        os::ImageCache::resetShared();
        for (const char* name : {"notice", "broadcastInfo"})
            tokens << os::NotificationCenter::defaultCenter().addObserver(
                name, [this](const os::Notification& n) { posted << n; });
    }
    void TearDown() override {
        // The observers capture this fixture, so they have to go before it does.
        for (auto token : tokens)
            os::NotificationCenter::defaultCenter().removeObserver(token);
        // A test that stops early may leave a reply held. It is released and the event loop
        // drained before the cache is reset, so that the fetch does not run on into the next test.
        pictureServer().releaseHeld();
        tltest::drainEvents();
        os::ImageCache::resetShared();
    }
};

TEST_F(InfoBar, TheNoticeAndTheStartUpBroadcastsArePostedByTheAutoTable) {
    LumbrixMessageView bar;
    // Of the five events, the number 0 in __auto holds back the first, and the last has no message
    // to post. A missing __auto and the string "0" both let the message through.
    bar.roomInit(roomJson(R"({"roomInfo":{"announce":{"notice":{"content":"今日公告","time":1}},
        "initEvent":[{"args":{"__auto":0,"message":"不发"}},{"args":{"__auto":1,"message":"一"}},
                     {"args":{"message":"二"}},{"args":{"__auto":"0","message":"三"}},{"args":{"__auto":1}}],
        "zhubo":{"nickname":"王老师"}}})"));
    // One notice and three broadcasts. The check ends the test on a mismatch because the lines
    // below index into the list.
    ASSERT_EQ(posted.size(), 4);
    EXPECT_EQ(posted[0].name, "notice");
    EXPECT_EQ(posted[0].userInfo.value("mess").toMap().value("content").toString(), "今日公告");
    QStringList broadcasts, messes;
    for (const os::Notification& n : posted.mid(1)) {
        EXPECT_EQ(n.name, "broadcastInfo");
        // The same event carries two texts: broadcast has the prefix put before the message, mess
        // is the message alone.
        broadcasts << n.userInfo.value("broadcast").toString();
        messes << n.userInfo.value("mess").toString();
    }
    EXPECT_EQ(broadcasts, (QStringList{"公共广播: 一", "公共广播: 二", "公共广播: 三"}));
    EXPECT_EQ(messes, (QStringList{"一", "二", "三"}));
    EXPECT_EQ(bar.zhuboNameLabel()->text(), "王老师");

    posted.clear();
    bar.roomInit(roomJson(R"({"roomInfo":{"zhubo":{}}})"));
    EXPECT_TRUE(posted.isEmpty());  // no notice, no events: nothing
}

TEST_F(InfoBar, RoomSetUpReachesTheNoticeAndChatLists) {
    NoticeTableViewController notices;
    ChatTableViewController chats;
    // Both pages are loaded before roomInit runs, since a notification reaches just those already
    // observing. The bar is given no pointer to either page.
    notices.loadViewIfNeeded();
    chats.loadViewIfNeeded();
    LumbrixMessageView bar;
    bar.roomInit(roomJson(R"({"roomInfo":{"announce":{"notice":{"content":"带好草稿纸","time":"2026-12-19 10:00"}},
        "initEvent":[{"args":{"__auto":1,"message":"欢迎"}},{"args":{"__auto":0,"message":"自动"}}]}})"));
    EXPECT_EQ(notices.timeLabelView()->text(), "2026-12-19 10:00");
    EXPECT_EQ(notices.contentLabel()->text(), "带好草稿纸");
    // The event with __auto 0 is left out, so one row of the two arrives.
    ASSERT_EQ(chats.dataSource()->size(), 1);
    EXPECT_EQ(chats.dataSource()->at(0).value("broadcast").toString(), "公共广播: 欢迎");
    EXPECT_EQ(chats.dataSource()->at(0).value("mess").toString(), "欢迎");
}

TEST_F(InfoBar, LabelWidthsFollowTheirTexts) {
    LumbrixMessageView bar;
    // Before a name is set the width constraint is 1, not 0.
    EXPECT_EQ(bar.zhuboNameLabelWidth()->constant(), 1);
    EXPECT_EQ(bar.liveStatusLabel()->text(), "");
    bar.renshuLabel()->setText("128人");
    const double wide = bar.renshuLabelWidth()->constant();
    // The width is that of the text in 14-point type, measured in a box of 375 by 20 points.
    EXPECT_EQ(wide, os::boundingRectOfText("128人", {375, 20}, os::systemFont(14)).width());
    bar.renshuLabel()->setText("8人");
    // The constraint is measured again with a new text, so it shrinks as well as grows.
    EXPECT_LT(bar.renshuLabelWidth()->constant(), wide);
    bar.zhuboNameLabel()->setText("王老师");
    EXPECT_EQ(bar.zhuboNameLabelWidth()->constant(),
              os::boundingRectOfText("王老师", {375, 20}, os::systemFont(14)).width());
    // Frames take up the new constraints at layout; until then they can be out of date.
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.zhuboNameLabel()->frame().width(), bar.zhuboNameLabelWidth()->constant());
    // A corner radius of half the width makes a square picture round, so it has to follow the
    // frame.
    EXPECT_EQ(bar.headImageView()->cornerRadius(), bar.headImageView()->frame().width() / 2);
}

TEST_F(InfoBar, ThePresenterPictureComesFromAWebAddressOnly) {
    auto& server = pictureServer();
    demo::Reply picture;
    picture.body = tltest::pngOf(150, 150, Qt::red).toStdString();
    picture.contentType = "image/png";
    // The reply is held back so that the test can look at the bar while the picture is still on
    // its way.
    server.setReply("GET", "/files/lumbrix/zhubo.png", demo::Reply::held(picture));
    server.setReply("GET", "/files/lumbrix/missing.png", 404, "{}");
    server.setReply("GET", "/files/lumbrix/text.png", 200, "not a picture", "image/png");
    server.clearRequests();

    auto room = [](const QString& address) {
        return roomJson(QStringLiteral(R"({"roomInfo":{"zhubo":{"nickname":"王","p_150":"%1"}}})").arg(address));
    };
    LumbrixMessageView bar;
    bar.roomInit(room(server.urlString("files/lumbrix/zhubo.png")));
    // Waits until the request has reached the server; checking for an empty picture before that
    // would prove nothing.
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(bar.headImageView()->image().isNull());
    server.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return !bar.headImageView()->image().isNull(); }));
    EXPECT_EQ(bar.headImageView()->image().size(), os::Size(150, 150));

    // A picture that cannot be read leaves the one shown.
    for (const char* path : {"files/lumbrix/missing.png", "files/lumbrix/text.png"}) {
        SCOPED_TRACE(path);
        const size_t before = server.requestCount();
        bar.roomInit(room(server.urlString(path)));
        // The request is seen first, then the end of the fetch, then the event loop is drained.
        // Looking earlier, the old picture would still be there simply because the reply had not
        // been handled.
        ASSERT_TRUE(server.waitForRequestCount(before + 1));
        ASSERT_TRUE(tltest::waitUntil([&] { return os::ImageCache::shared().runningFetches() == 0; }));
        tltest::drainEvents();
        EXPECT_EQ(bar.headImageView()->image().size(), os::Size(150, 150));
    }

    // Room data naming another scheme is never fetched.
    const size_t before = server.requestCount();
    tltest::LogCapture log;
    bar.roomInit(room(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(os::ImageCache::shared().runningFetches(), 0);
    bar.roomInit(room(QStringLiteral("ftp://127.0.0.1:%1/files/lumbrix/zhubo.png").arg(server.port())));
    EXPECT_EQ(os::ImageCache::shared().runningFetches(), 0);
    // One line for each of the two refused addresses.
    EXPECT_EQ(log.captured().filter("not a web address").size(), 2);
    // The fetch count is read once more after draining, in case a fetch was put off to the event
    // loop.
    tltest::drainEvents();
    EXPECT_EQ(os::ImageCache::shared().runningFetches(), 0);
    EXPECT_EQ(server.requestCount(), before);
}

}  // namespace
