// The live class's alerts on their own: each button's hook, the alerts made
// once and owned by the given owner.
#include "LumbrixClassroom/LumbrixClassAlerts.h"

#include "os/ui/AlertController.h"
#include "tests/support/EventLoop.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both hooks append to one list, so calls shows which hook ran, in what order, and whether leave
// was told the class had emptied. The alerts get owner as a plain pointer, which is why owner is
// declared, and so built, before them.
struct ClassAlerts : ::testing::Test {
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    QStringList calls;
    std::unique_ptr<LumbrixClassAlerts> alerts = std::make_unique<LumbrixClassAlerts>(
        owner.get(), LumbrixClassAlerts::Hooks{.leave = [this](bool empty) { calls << (empty ? "leave emptied" : "leave"); },
                                               .refresh = [this] { calls << "refresh"; }});

    // The alerts go while their owner is still alive, and the drain then runs what either deletion
    // left in the event queue.
    ~ClassAlerts() override {
        alerts.reset();
        owner.reset();
        tltest::drainEvents();
    }
    static QStringList titles(os::AlertController* alert) {
        QStringList found;
        for (const os::AlertAction& action : alert->actions())
            found << action.title;
        return found;
    }
};

TEST_F(ClassAlerts, EachButtonCallsItsHook) {
    struct Row {
        // A pointer to the getter rather than an alert, so the loop can ask twice and compare the
        // two answers.
        os::AlertController* (LumbrixClassAlerts::*alert)();
        const char* title;
        QStringList buttons;
        QStringList calls;
    };
    const Row rows[] = {
        {&LumbrixClassAlerts::quitAlert, "提示", {"取消", "确定"}, {"leave emptied"}},
        {&LumbrixClassAlerts::forcedOutAlert, "你被迫下线了", {"退出", "刷新"}, {"leave", "refresh"}},
        {&LumbrixClassAlerts::kickedOutAlert, "你被踢出房间了", {"退出"}, {"leave"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        calls.clear();
        os::AlertController* alert = ((*alerts).*row.alert)();
        EXPECT_EQ(alert->alertTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(titles(alert), row.buttons);
        EXPECT_EQ(alert->parent(), owner.get());
        EXPECT_EQ(((*alerts).*row.alert)(), alert) << "made once";
        // Presses the buttons in order. The quit alert has two buttons but expects one call, so
        // one of them must reach no hook.
        for (const os::AlertAction& action : alert->actions())
            if (action.handler)
                action.handler(action);
        EXPECT_EQ(calls, row.calls);
    }
}

TEST_F(ClassAlerts, AButtonPressedAfterTheAlertsWentDoesNothing) {
    // A copy of the action, so its handler can still be called once the alerts object is gone.
    const os::AlertAction kick = alerts->kickedOutAlert()->actions().at(0);
    alerts.reset();
    ASSERT_TRUE(kick.handler);
    kick.handler(kick);
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
