// The line page on its own: a plain host controller, a scripted session,
// toasts collected.
#include "LumbrixClassroom/LumbrixLineChooser.h"

#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The lines as the session's reply carries them under "data". Key and sourceName are the two
// values handed to setNetwork when a line is chosen.
const QVariantList kLines = {
    QVariantMap{{"name", "电信"}, {"key", "telecom"}, {"sourceName", "src-telecom"}},
    QVariantMap{{"name", "联通"}, {"key", "unicom"}, {"sourceName", "src-unicom"}},
};

// The scripted sessions are declared before the room is asked for, so they are in place by then.
// The chooser takes the host as a plain pointer and does not own it.
struct LineChooser : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    ScriptedLumbrixSessions sessions;
    std::unique_ptr<os::ViewController> host = std::make_unique<os::ViewController>();
    LumbrixSDK* room = LumbrixSDK::initWithAccessToken(QStringLiteral("live-token"), {});
    QStringList toasts;
    // The session is looked up through a function that reads room when called, so a test can take
    // the session away by setting room to null.
    LumbrixLineChooser lines{host.get(),
                             {.session = [this] { return room; }, .toast = [this](const QString& t) { toasts << t; }}};

    LineChooser() { host->loadViewIfNeeded(); }
    // The host goes while the chooser is still alive, and the event loop is drained while the
    // clock and sessions still stand.
    ~LineChooser() override {
        host.reset();
        tltest::drainEvents();
    }
};

TEST_F(LineChooser, TheShownPageFillsFromTheSessionsLinesAndAChoiceMovesTheSession) {
    sessions.answers().setNetworkList(QVariantMap{{"code", 0}, {"data", kLines}});
    lines.show();
    NetworkSelectionViewController* page = lines.page();
    EXPECT_EQ(page->view()->superview(), host->view());
    EXPECT_EQ(sessions.log().count("getNetworkList"), 1);
    ASSERT_EQ(page->choiceButtons().size(), 2u);
    // The second button belongs to the second line, so its key and source name are expected below.
    page->buttonClick(*page->choiceButtons()[1]);
    const auto chosen = sessions.log().last("setNetwork");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(0).toString(), "unicom");
    EXPECT_EQ(chosen->value(1).toString(), "src-unicom");
    EXPECT_EQ(chosen->value(2).toLongLong(), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(LineChooser, AFailedListToastsItsMessageAndKeepsTheLinesItHad) {
    // Gives the page one line to start with, without asking the session.
    lines.select(QVariantMap{{"data", QVariantList{kLines.first()}}});
    struct Row {
        QVariantMap reply;
        QStringList toasts;
    };
    // A reply with a code other than 0 toasts its msg. A reply with code 0 but no data toasts
    // nothing, and in both cases the one line stays.
    for (const Row& row : {Row{{{"code", 1}, {"msg", "播放流地址为空"}}, {"播放流地址为空"}}, Row{{{"code", 0}}, {}}}) {
        toasts.clear();
        sessions.answers().setNetworkList(row.reply);
        lines.show();
        EXPECT_EQ(toasts, row.toasts);
        EXPECT_EQ(lines.page()->NetworkSelectionArray().size(), 1);
    }
}

TEST_F(LineChooser, WithoutASessionNothingIsAskedAndTheBuiltPageTurnsWithTheHost) {
    // The chooser's session function now returns null; show still builds the page, but asks for no
    // list.
    room = nullptr;
    lines.show();
    lines.choose(QStringLiteral("telecom"));
    EXPECT_EQ(sessions.log().count("getNetworkList"), 0);
    EXPECT_EQ(sessions.log().count("setNetwork"), 0);
    const os::Rect turned(0, 0, 667, 375);
    lines.layOut(turned, false);
    // Passing false gives the page the whole rectangle and leaves it rotated.
    EXPECT_EQ(lines.page()->view()->frame(), turned);
    EXPECT_TRUE(lines.page()->rotated());
}

}  // namespace
