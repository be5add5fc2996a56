// A chat in the app's window, as a person has it: the messages tab after the
// login, a friend's conversation opened, the field clicked (the bar stays at
// the bottom: a desktop has no keyboard on its screen), a text typed and
// sent, the friend's answer arriving, and back to the list, where the read
// conversation keeps its avatar. The demo's IM answers every text sent in
// the conversation with Ada O'Neil; the test finds it by its look (a
// one-to-one chat with a long history), wherever the list puts it.
#include "tests/window/window_journey_support.h"

#include "demo/ImSocketServer.h"

#include <chrono>

namespace {

using namespace windowtest;

// The chat's background, a light grey; its field is white.
bool isChatGrey(QRgb pixel) {
    const QColor c(pixel);
    return c.red() >= 242 && c.red() <= 248 && c.green() >= 242 && c.green() <= 248 && c.blue() >= 242 &&
           c.blue() <= 249;
}
// A bubble's white (the chat's grey is near white too).
bool isBubbleWhite(QRgb pixel) {
    const QColor c(pixel);
    return c.red() >= 252 && c.green() >= 252 && c.blue() >= 252;
}
// A bubble of mine: green.
bool isMineGreen(QRgb pixel) {
    const QColor c(pixel);
    return c.green() > 150 && c.red() < 80 && c.blue() < 80;
}
// The messages tab, fifth of the tab bar, selected (orange).
bool showsMessagesTab(const QImage& image) {
    return count(image, QRect(315, 625, 45, 35), isOrange) > 40 && count(image, QRect(0, 200, 375, 380), isWhite) > 100000;
}
bool showsChat(const QImage& image) { return count(image, QRect(0, 200, 375, 380), isChatGrey) > 60000; }
// The input bar along the bottom of the window, its white field in it.
bool inputBarAtTheBottom(const QImage& image) { return count(image, QRect(130, 636, 180, 16), isBubbleWhite) > 2500; }
// The friend's answer below my last bubble: a white bubble on the left,
// between the bottom of the lowest green and the input bar.
bool answerBelowMyBubble(const QImage& image) {
    int greenBottom = -1;
    for (int y = 84; y < 615; ++y)
        if (count(image, QRect(200, y, 175, 1), isMineGreen) > 5)
            greenBottom = y;
    // Mine is the last but one row: near the bottom, the answer under it.
    return greenBottom > 430 && count(image, QRect(60, greenBottom + 1, 200, 615 - greenBottom), isBubbleWhite) > 1500;
}
// The top row's avatar: something drawn where it stands, not the row's white.
bool topRowHasAnAvatar(const QImage& image) {
    return count(image, QRect(14, 76, 41, 41), [](QRgb p) { return !isBubbleWhite(p); }) > 800;
}

// `area` of the window shows the same for `still` and the picture passes `test`.
bool rests(AppWindow& window, const QRect& area, const std::function<bool(const QImage&)>& test,
           std::chrono::milliseconds still = std::chrono::seconds(2)) {
    QImage since;
    auto sinceTime = std::chrono::steady_clock::now();
    return window.waitForPicture([&](const QImage& i) {
        const QImage now = i.copy(area);
        const auto at = std::chrono::steady_clock::now();
        if (now != since) {
            since = now;
            sinceTime = at;
            return false;
        }
        return at - sinceTime >= still && test(i);
    });
}
const QRect kList(0, 64, 375, 554);
const QRect kChatArea(0, 64, 375, 558);

// A one-to-one chat (the person icon at the right of the bar, not the
// orange group icon; an input bar, which a notice list has not) with the
// friend's bubbles down its left.
bool showsFriendsChatWithHistory(const QImage& image) {
    return showsChat(image) && inputBarAtTheBottom(image) && count(image, QRect(330, 25, 40, 35), isOrange) < 20 &&
           count(image, QRect(338, 28, 30, 30), [](QRgb p) { return qGray(p) < 200; }) > 30 &&
           count(image, QRect(60, 84, 250, 530), isBubbleWhite) > 16000;
}

TEST_F(WindowJourneys, AChatOpensSendsReceivesAndGoesBackToTheListWithItsAvatar) {
    tltest::DemoServer school;
    demo::ImSocketServer& im = school.installImSocket();
    launch(school);
    ASSERT_TRUE(window_.waitForPicture(showsTabs)) << "the first launch reaches the tabs";
    logInFromTheMeTab(school, QStringLiteral("chat-01-login"));

    ASSERT_TRUE(window_.clickUntil({337, 640}, showsMessagesTab)) << "the messages tab";  // 消息, the fifth tab
    ASSERT_TRUE(waitFor([&] { return im.openConnectionCount() > 0; })) << "the IM connects";
    // The offline messages and the course groups fill the list and put it in order: it rests.
    ASSERT_TRUE(rests(window_, kList, [](const QImage& i) { return count(i, QRect(60, 580, 250, 30), isInk) > 30; }))
        << "the conversations fill the list";
    window_.save(QStringLiteral("chat-02-messages"));

    // Ada O'Neil's conversation, wherever the list put it: each row in turn,
    // the first screen's from the top, then from the list's end up, until
    // her chat opens (the others go back to the list).
    bool opened = false;
    for (int row = 0; row < 16 && !opened; ++row) {
        if (row == 8) {
            ASSERT_TRUE(window_.wheel({187, 350}, 5, 15));
            ASSERT_TRUE(rests(window_, kList, [](const QImage&) { return true; })) << "the list at its end";
        }
        const int y = row < 8 ? 96 + 65 * row : 585 - 65 * (row - 8);
        ASSERT_TRUE(window_.clickUntil({187, y}, showsChat)) << "a chat opens from row " << row;
        ASSERT_TRUE(window_.moveMouse({360, 300}));
        ASSERT_TRUE(rests(window_, kChatArea, [](const QImage&) { return true; }, std::chrono::seconds(1)));
        opened = showsFriendsChatWithHistory(window_.last(QRect(0, 0, 375, 667)));
        if (!opened) {
            ASSERT_TRUE(window_.clickUntil({35, 42}, showsMessagesTab)) << "back from row " << row;
            ASSERT_TRUE(rests(window_, kList, [](const QImage&) { return true; }, std::chrono::seconds(1)));
        }
    }
    ASSERT_TRUE(opened) << "the chat with Ada O'Neil opens";
    window_.save(QStringLiteral("chat-03-opened"));
    ASSERT_TRUE(inputBarAtTheBottom(window_.last(QRect(0, 0, 375, 667)))) << "the input bar at the bottom";

    // Clicking the field leaves the bar where it is: no keyboard shows on a desktop.
    ASSERT_TRUE(window_.click({187, 645}));
    ASSERT_TRUE(window_.moveMouse({360, 300}));  // the pointer off the field
    ASSERT_TRUE(window_.type(QStringLiteral("hello")));
    ASSERT_TRUE(window_.waitForPicture([](const QImage& i) {
        return showsChat(i) && inputBarAtTheBottom(i) && count(i, QRect(55, 636, 255, 16), isInk) > 20;
    })) << "the typed text shows in the field at the bottom";
    window_.save(QStringLiteral("chat-04-typed"));

    const int sentBefore = int(im.commands(QStringLiteral("send")).size());
    ASSERT_TRUE(window_.key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return int(im.commands(QStringLiteral("send")).size()) > sentBefore; }))
        << "the text reached the IM";
    ASSERT_TRUE(rests(window_, kChatArea, [&](const QImage& i) {
        return answerBelowMyBubble(i) && inputBarAtTheBottom(i) && count(i, QRect(55, 636, 255, 16), isInk) == 0;
    })) << "my bubble and the friend's answer show at the end, the bar empty at the bottom";
    window_.save(QStringLiteral("chat-05-sent-and-answered"));

    ASSERT_TRUE(window_.clickUntil({35, 42}, showsMessagesTab)) << "back to the list";
    ASSERT_TRUE(window_.wheel({187, 350}, 4, 15));
    // The answered conversation comes first, read, with its avatar.
    ASSERT_TRUE(window_.waitForPicture(topRowHasAnAvatar)) << "the read conversation keeps its avatar";
    window_.save(QStringLiteral("chat-06-back-to-the-list"));
}

}  // namespace
