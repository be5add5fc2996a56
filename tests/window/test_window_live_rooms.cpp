// The running live classes of the demo school's live plan and its Halvic
// replay in the app's window, reached by taps from the explore tab: the own
// live service's class and the Halvic class over RTMP each play (their
// pictures move) and show a text sent in their room chat; the Halvic replay,
// taken near its end, reaches its end and plays again from its start.
#include "tests/window/window_journey_support.h"

#include "demo/ImSocketServer.h"
#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"

#include <QJsonDocument>

// Named, not anonymous: the journeys compile in one unity batch.
namespace liverooms {

using namespace windowtest;
using namespace windowtest::liveplan;

// An empty field may still show its caret (a line of up to this many pixels).
constexpr int kCaret = 40;
// The field has the focus once the app took the click: its caret shows
// (blinking, so some picture has it); keys typed before would be lost.
// `start` is the field's left end, where an empty field's caret stands.
bool showsCaret(const QImage& image, const QRect& start) { return count(image, start, isInk) >= 8; }

// The pointer right of the window, out of its pictures.
const QPoint kOutOfTheWindow(520, 300);

QImage shot(const AppWindow& window) { return window.last(QRect(0, 0, 375, 667)); }

// How many pixels of `area` differ between two pictures (a moving picture
// changes many; a still one none).
int changedPixels(const QImage& a, const QImage& b, const QRect& area) {
    int n = 0;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// Until the video in `area` shows the media's colours in two pictures that
// differ: the class plays, its frames move.
bool waitForMovingPicture(AppWindow& window, const QRect& area, int vivid) {
    QImage first;
    return window.waitForPicture([&](const QImage& i) {
        if (count(i, area, isVivid) < vivid)
            return false;
        if (first.isNull()) {
            first = i;
            return false;
        }
        return changedPixels(first, i, area) > area.width() * area.height() / 50;
    }, 60000);
}

// The task rows of the plan's directory once the list rests at its end.
QList<int> directoryEnd(AppWindow& window, const std::function<bool()>& settle) {
    EXPECT_TRUE(window.wheel({187, 550}, 5, 30));
    EXPECT_TRUE(settle());
    return taskRows(shot(window));
}

// --- The own live service ---------------------------------------------------

// The own class: its video along the top (375 × 211), the room chat under it,
// the input bar along the bottom.
const QRect kOwnVideo(0, 0, 375, 211);
const QRect kOwnChat(0, 250, 375, 360);
const QRect kOwnField(40, 632, 260, 26);
const QRect kOwnFieldStart(2, 628, 38, 32);

bool isMineGreen(QRgb pixel) {
    const QColor c(pixel);
    return c.green() > 150 && c.red() < 80 && c.blue() < 80;
}

TEST_F(WindowJourneys, TheOwnLiveClassFromTheExploreTabPlaysAndShowsATextSentInItsRoomChat) {
    if (!demo::RtmpLiveSource::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    demo::RoomStream roomStream;
    ASSERT_TRUE(roomStream.Ok()) << roomStream.Error();
    tltest::DemoServer school;
    demo::ImSocketServer& im = school.installImSocket();
    school.installLive().setPlayUrl(roomStream.PlayUrl());
    launch(school);
    ASSERT_NO_FATAL_FAILURE(openTheLivePlanDirectory(school, QStringLiteral("own-live")));

    // The second task, the class running now (the rows where they stay once
    // the directory settled).
    ASSERT_TRUE(waitUntilSettled());
    const QList<int> rows = taskRows(shot(window_));
    ASSERT_GE(rows.size(), 2);
    window_.save(QStringLiteral("own-live-04-plan-directory"));
    ASSERT_TRUE(window_.click({150, rows.at(1)}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/52"));
    ASSERT_TRUE(window_.waitForPicture(showsBottomBar)) << "进入直播";
    window_.save(QStringLiteral("own-live-05-lesson"));
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "POST", "/api/lessons/52/live_tickets"));
    ASSERT_TRUE(waitFor([&] { return im.commands(QStringLiteral("add")).size() > 0; })) << "the room chat joins";

    ASSERT_TRUE(waitForMovingPicture(window_, kOwnVideo, 8000)) << "the class's video plays";
    window_.save(QStringLiteral("own-live-06-class"));

    // A text typed into the room chat and sent: the room has it, and it shows
    // in the chat as mine.
    const QImage before = shot(window_);
    const int greenBefore = count(before, kOwnChat, isMineGreen);
    ASSERT_TRUE(window_.clickUntil({187, 645}, [](const QImage& i) { return showsCaret(i, kOwnFieldStart); }))
        << "the field's caret";
    ASSERT_TRUE(window_.moveMouse(kOutOfTheWindow));
    ASSERT_TRUE(window_.type(QStringLiteral("hello room")));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, kOwnField, isInk) > 3 * kCaret; }))
        << "the typed text shows in the field";
    window_.save(QStringLiteral("own-live-07-typed"));
    ASSERT_TRUE(window_.key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonObject& sent : im.commands(QStringLiteral("flashSend")))
            if (sent.value(QStringLiteral("msg")).toString().contains(QStringLiteral("hello room")))
                return true;
        return false;
    })) << "the room received the text";
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        return count(i, kOwnChat, isMineGreen) > greenBefore + 800 && count(i, kOwnField, isInk) < kCaret;
    })) << "my text shows in the chat, the field empty";
    window_.save(QStringLiteral("own-live-08-sent"));
}

// --- Halvic -----------------------------------------------------------------

// The Halvic class under the navigation bar: its 4:3 video, the 聊天, 问答
// and 文档 tabs under it, the chat list and the input bar along the bottom.
const QRect kHalvicVideo(0, 64, 375, 281);
const QRect kHalvicChatList(0, 400, 375, 215);
const QRect kHalvicField(92, 630, 225, 24);  // right of the 所有人 chooser
const QRect kHalvicFieldStart(80, 626, 40, 34);
// A chat row's title line (sender and time) over its text: red.
bool isTitleRed(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}
bool isTextGrey(QRgb pixel) {
    const QColor c(pixel);
    return std::max({c.red(), c.green(), c.blue()}) < 160 &&
           std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 20;
}
// A chat row: its red title line, and its text in grey on the line below.
bool showsChatRow(const QImage& image) {
    int titleBottom = -1;
    for (int y = kHalvicChatList.top(); y < kHalvicChatList.bottom(); ++y)
        if (count(image, QRect(kHalvicChatList.left(), y, kHalvicChatList.width(), 1), isTitleRed) > 0)
            titleBottom = y;
    return count(image, kHalvicChatList, isTitleRed) > 40 &&
           count(image, QRect(0, titleBottom + 2, 200, 18), isTextGrey) > 40;
}

TEST_F(WindowJourneys, TheHalvicLiveClassFromTheExploreTabPlaysOverRtmpAndShowsATextSentInItsChat) {
    HalvicRun halvic;
    std::string error;
    ASSERT_TRUE(halvic.start(true, folder_.filePath(QStringLiteral("halvic")), error)) << error;
    tltest::DemoServer school;
    ASSERT_NO_FATAL_FAILURE(launchWithHalvic(school, halvic));
    ASSERT_NO_FATAL_FAILURE(openTheLivePlanDirectory(school, QStringLiteral("halvic-live")));

    // The Halvic class: the fifth task, six rows above the last.
    const QList<int> rows = directoryEnd(window_, [&] { return waitUntilSettled(); });
    ASSERT_GE(rows.size(), 6);
    window_.save(QStringLiteral("halvic-live-04-plan-directory"));
    ASSERT_TRUE(window_.click({150, rows.at(rows.size() - 6)}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/55"));
    ASSERT_TRUE(window_.waitForPicture(showsBottomBar)) << "进入直播";
    window_.save(QStringLiteral("halvic-live-05-lesson"));
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "POST", "/api/lessons/55/live_tickets"));

    ASSERT_TRUE(waitForMovingPicture(window_, kHalvicVideo, 8000)) << "the class's video plays";
    window_.save(QStringLiteral("halvic-live-06-class"));

    ASSERT_EQ(count(shot(window_), kHalvicChatList, isTitleRed), 0) << "no chat yet";
    ASSERT_TRUE(window_.clickUntil({200, 641}, [](const QImage& i) { return showsCaret(i, kHalvicFieldStart); }))
        << "the field's caret";
    ASSERT_TRUE(window_.moveMouse(kOutOfTheWindow));
    ASSERT_TRUE(window_.type(QStringLiteral("hello halvic")));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, kHalvicField, isInk) > 3 * kCaret; }))
        << "the typed text shows in the field";
    window_.save(QStringLiteral("halvic-live-07-typed"));
    ASSERT_TRUE(window_.key(QStringLiteral("Return")));
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        return showsChatRow(i) && count(i, kHalvicField, isInk) < kCaret;
    })) << "my text shows in the chat under its red title line, the field empty";
    window_.save(QStringLiteral("halvic-live-08-sent"));
}

// The Halvic replay under the navigation bar: its 4:3 video, the control
// bar along the video's bottom (play button, slider, time), hidden while the
// lecture plays until a tap on the video shows it.
const QRect kReplayVideo(0, 64, 375, 281);
constexpr int kReplayBarTop = 64 + 281 - 40;
constexpr int kReplayBarMiddle = kReplayBarTop + 20;
// The title's place, centred, right of the back button's "Halvic 直播回放".
const QRect kNavigationTitle(151, 22, 150, 40);

// The slider's thumb, a white disc 28 points across in the middle of the
// bar's translucent black: its middle, -1 when none shows. (The lecture's
// own white, without the bar over it, runs through the bar's whole height.)
int replayThumb(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 40; x < 265; ++x) {
        const bool disc = count(image, QRect(x, kReplayBarTop + 8, 1, 24), isWhite) >= 12 &&
                          !isWhite(image.pixel(x, kReplayBarTop + 2)) && !isWhite(image.pixel(x, kReplayBarTop + 38));
        if (disc) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 || last - first < 14 ? -1 : (first + last) / 2;
}
// How wide the title in the navigation bar is (white on orange): "播放中"
// is three characters, "播放结束" four.
int titleWidth(const QImage& image) {
    int first = -1, last = -1;
    for (int x = kNavigationTitle.left(); x <= kNavigationTitle.right(); ++x) {
        if (count(image, QRect(x, kNavigationTitle.top(), 1, kNavigationTitle.height()), isWhite) > 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}
bool saysPlaying(const QImage& image) { return titleWidth(image) > 40 && titleWidth(image) < 58; }
bool saysEnded(const QImage& image) { return titleWidth(image) >= 58 && titleWidth(image) < 80; }

TEST_F(WindowJourneys, TheHalvicReplayPlayedToItsEndPlaysAgainFromItsStart) {
    HalvicRun halvic;
    std::string error;
    ASSERT_TRUE(halvic.start(false, folder_.filePath(QStringLiteral("halvic")), error)) << error;
    tltest::DemoServer school;
    ASSERT_NO_FATAL_FAILURE(launchWithHalvic(school, halvic));
    ASSERT_NO_FATAL_FAILURE(openTheLivePlanDirectory(school, QStringLiteral("halvic-replay")));

    // The last task but one replays the Halvic lecture.
    const QList<int> rows = directoryEnd(window_, [&] { return waitUntilSettled(); });
    ASSERT_GE(rows.size(), 2);
    ASSERT_TRUE(window_.click({150, rows.at(rows.size() - 2)}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/59"));
    ASSERT_TRUE(window_.waitForPicture(showsBottomBar)) << "点击回看";
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/59/replay"));
    // The lecture's picture is a still test card: its playing shows in its
    // bar, whose thumb goes on.
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, kReplayVideo, isVivid) > 8000 && saysPlaying(i); }))
        << "播放中, the lecture's picture";
    window_.save(QStringLiteral("halvic-replay-04-playing"));

    // A tap on the video shows the bar; the lecture's own picture changes
    // hide it again, and a tap shows it again (a few pictures apart, so that
    // two taps never make a double tap).
    int pictures = 0, tappedAt = -100;
    const auto thumbShown = [&](const QImage& i) {
        const int thumb = replayThumb(i);
        if (thumb < 0 && ++pictures - tappedAt >= 4) {
            tappedAt = pictures;
            window_.click({187, 150});
        } else if (thumb >= 0) {
            ++pictures;
        }
        return thumb;
    };
    int thumb = -1;
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) { return (thumb = thumbShown(i)) >= 0; })) << "the bar";
    const int first = thumb;
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) { return (thumb = thumbShown(i)) > first + 5; }))
        << "the lecture plays on";
    window_.save(QStringLiteral("halvic-replay-05-bar"));
    ASSERT_TRUE(window_.drag({thumb, kReplayBarMiddle}, {235, kReplayBarMiddle}));
    ASSERT_TRUE(window_.moveMouse(kOutOfTheWindow));

    // It plays its last seconds and ends: the title says so, the bar stays
    // with the thumb at the end and the play button.
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return saysEnded(i) && replayThumb(i) > 230; }, 60000))
        << "播放结束, the thumb at the end";
    window_.save(QStringLiteral("halvic-replay-06-ended"));

    // 播放 plays it again from its start: the title playing, the thumb back
    // near the beginning and going on.
    ASSERT_TRUE(window_.click({20, kReplayBarMiddle}));
    ASSERT_TRUE(window_.moveMouse(kOutOfTheWindow));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) { return count(i, kReplayVideo, isVivid) > 8000 && saysPlaying(i); }))
        << "播放中";
    window_.save(QStringLiteral("halvic-replay-07-again"));
    // Played from where it ended, the thumb would stay past 230 and the
    // lecture end again at once; from its start it shows well left of that
    // for the lecture's first seconds, however late the bar is seen.
    int restart = -1;
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        const int at = thumbShown(i);
        if (at < 0 || at >= 200)
            return false;
        restart = at;
        return true;
    })) << "played from the start, not from where it ended";
    QStringList seen;  // what the bar showed meanwhile, for a failure's message
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        const int at = thumbShown(i);
        seen.append(QStringLiteral("%1/%2").arg(at).arg(titleWidth(i)));
        return at > restart + 10 && saysPlaying(i);
    })) << "and goes on (thumb/title: " << seen.join(' ').toStdString() << ")";
    window_.save(QStringLiteral("halvic-replay-08-playing-again"));
}

}  // namespace liverooms
