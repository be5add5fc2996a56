// The running Lumbrix live class of the demo school's live plan in the app's
// window, reached by taps: logged in from the Me tab, the explore tab's
// 近期直播 column, its course set, the plan's directory and its Lumbrix
// lesson. While the stream plays, the room page lies under the SDK's views
// only: its own drawing stays in the slide, the title bar shows the bar
// alone, no spinner turns over the slide and the network badge stays away
// while the stream arrives well.
#include "tests/window/window_journey_support.h"

#include "demo/LiveService.h"
#include "demo/LumbrixProvider.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace windowtest;
using namespace windowtest::liveplan;

// The page's ink: its text is black or dark grey; the SDK's bar over it is a
// translucent grey with white text.
bool isPageInk(QRgb pixel) {
    const QColor c(pixel);
    return c.red() < 120 && c.green() < 120 && c.blue() < 120 && std::abs(c.red() - c.blue()) < 20;
}
// The spinner's white spokes over the page's light grey.
bool isSpoke(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}
bool isNotWhite(QRgb pixel) { return !isWhite(pixel); }

// The portrait class: the slide area (375 × 281), its title bar (the top 50
// points), the tab bar under it and the camera window on the right below.
const QRect kTitleBarText(0, 0, 135, 50);  // the return button and the title, left of the presenter
const QRect kSlideTitle(60, 150, 255, 50);  // where the room page draws its slide's title
const QRect kSlideCentre(171, 124, 33, 33);  // the load spinner's place
const QRect kFoldedBadge(300, 283, 30, 31);  // the network badge in the tab bar, folded
const QRect kCamera(225, 316, 150, 112);

bool isDimmedSlide(QRgb pixel) {
    const QColor c(pixel);
    return c.red() > 100 && c.red() < 140 && c.red() == c.green() && c.green() == c.blue();
}
// The room's vote over the class: a white panel, the screen dimmed behind it.
const QRect kVotePanel(50, 290, 270, 200);
bool showsVote(const QImage& image) {
    return count(image, kVotePanel, isWhite) > 45000 && count(image, QRect(60, 60, 250, 100), isDimmedSlide) > 15000;
}
// The vote's result in the same panel: the shares as blue bars (the ballot
// has none: its submit button, blue once an option is chosen, lies below).
bool isShareBar(QRgb pixel) {
    const QColor c(pixel);
    return c.red() < 40 && std::abs(c.green() - 180) < 30 && c.blue() > 225;
}
bool showsVoteResult(const QImage& image) { return showsVote(image) && count(image, kVotePanel, isShareBar) > 500; }

bool showsTheClass(const QImage& image) { return count(image, kCamera, isVivid) > 6000; }

size_t playDurationCalls(const demo::LumbrixProvider& provider) {
    size_t calls = 0;
    for (const std::string& call : provider.pageCalls(demo::LiveService::kLumbrixToken))
        calls += call.find("\"SDK.setPlayDuration\"") != std::string::npos ? 1 : 0;
    return calls;
}
// The messages the room page has sent the SDK so far, in order (a failed
// step names them: what the room showed over the class, and when).
std::string sentMessages(const demo::LumbrixProvider& provider) {
    std::string sent;
    for (const std::string& call : provider.pageCalls(demo::LiveService::kLumbrixToken)) {
        const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(call)).object();
        if (report.value(QStringLiteral("name")) == QLatin1String("sent"))
            sent += " " + report.value(QStringLiteral("args")).toArray().at(0).toString().toStdString();
    }
    return sent;
}

TEST_F(WindowJourneys, TheLumbrixLiveClassShowsOnlyTheSdksViewsOverItsRoomPage) {
    tltest::DemoServer school;
    school.installLive();
    demo::LumbrixProvider provider;
    ASSERT_GE(provider.start(0), 0) << provider.lastError();
    ASSERT_FALSE(provider.startLiveStream(demo::LiveService::kLumbrixToken).empty()) << provider.lastError();
    const QJsonObject lumbrixSettings =
        QJsonDocument::fromJson(QByteArray::fromStdString(provider.appSettings())).object();
    ASSERT_FALSE(lumbrixSettings.isEmpty());
    launch(school, lumbrixSettings);
    ASSERT_TRUE(window_.waitForPicture(showsTabs)) << "the first launch reaches the tabs";
    ASSERT_NO_FATAL_FAILURE(logInFromTheMeTab(school, QStringLiteral("lumbrix-live-01-login")));
    ASSERT_TRUE(window_.clickUntil({37, 640}, showsTabs)) << "the explore tab";

    int row = -1;
    for (int turns = 0; turns < 12 && row < 0; ++turns) {
        ASSERT_TRUE(window_.wheel({187, 400}, 5, 5));
        QImage previous;
        ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
            const bool settled = i == previous;
            previous = i;
            return settled;
        }));
        row = liveColumnRow(window_.last(QRect(0, 0, 375, 667)));
    }
    ASSERT_GT(row, 0) << "the 近期直播 column";
    ASSERT_TRUE(window_.click({97, row}));
    ASSERT_TRUE(requested(school, "GET", "/api/me/course_sets/3/course_members"));
    ASSERT_TRUE(window_.waitForPicture(showsBottomBar)) << "进入学习 along the bottom";
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "GET", "/api/courses/5"));
    ASSERT_TRUE(window_.clickUntil({187, 296}, [](const QImage& i) {
        return count(i, QRect(125, 312, 125, 8), isOrange) > 100 && lowestTaskRow(i) > 0;
    })) << "the plan's directory";
    ASSERT_TRUE(window_.wheel({187, 550}, 5, 30));
    QImage previous;
    ASSERT_TRUE(window_.waitForPicture([&](const QImage& i) {
        const bool settled = i == previous;
        previous = i;
        return settled && lowestTaskRow(i) > 500;
    })) << "the directory's end";
    window_.save(QStringLiteral("lumbrix-live-02-plan-directory"));

    // The Lumbrix live lesson lies four rows above the last (its replay).
    const int lesson = lowestTaskRow(window_.last(QRect(0, 0, 375, 667))) - 4 * 50;
    ASSERT_TRUE(window_.click({150, lesson}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/56"));
    ASSERT_TRUE(window_.waitForPicture(showsBottomBar)) << "进入直播";
    ASSERT_TRUE(window_.click({187, 642}));
    // The room opens a vote soon after the class starts and shows its result
    // a few seconds later in the same panel, both on the page's own timers.
    // A ballot closed before that would come back as the result over the
    // camera at whatever step a loaded machine has reached by then: so the
    // result is waited for, and its close button takes the vote away for the
    // rest of the class.
    ASSERT_TRUE(window_.waitForPicture(showsVote)) << "the room's vote; the page sent:" << sentMessages(provider);
    ASSERT_TRUE(window_.waitForPicture(showsVoteResult)) << "the vote's result; the page sent:" << sentMessages(provider);
    window_.save(QStringLiteral("lumbrix-live-03-vote-result"));
    ASSERT_TRUE(window_.clickUntil({311, 203}, [](const QImage& i) { return !showsVote(i); })) << "the vote closed";
    ASSERT_TRUE(window_.waitForPicture(showsTheClass)) << "the camera plays; the page sent:" << sentMessages(provider);
    window_.save(QStringLiteral("lumbrix-live-04-class"));

    // A few seconds of the class (its tick tells the page the play time):
    // speed reports have come and gone, and the page has sent its messages.
    const size_t calls = playDurationCalls(provider);
    ASSERT_TRUE(waitFor([&] { return playDurationCalls(provider) >= calls + 8; }, 60000)) << "the class's tick";
    ASSERT_TRUE(window_.waitForPicture(showsTheClass)) << "the camera plays on; the page sent:" << sentMessages(provider);
    const QImage picture = window_.last(QRect(0, 0, 375, 667));
    window_.save(QStringLiteral("lumbrix-live-05-class-runs"));
    EXPECT_GT(count(picture, kSlideTitle, isPageInk), 150) << "the room page draws its slide";
    EXPECT_LT(count(picture, kTitleBarText, isPageInk), 10) << "the room page's drawing shows in the title bar";
    EXPECT_LT(count(picture, kSlideCentre, isSpoke), 10) << "a spinner turns over the slide";
    EXPECT_LT(count(picture, kFoldedBadge, isNotWhite), 10) << "the network badge shows while the stream arrives well";
}

}  // namespace
