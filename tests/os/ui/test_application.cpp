/*
 * Drives an Application through launch, life cycle, system events, notifications and background
 * tasks, and checks what its delegate hears. The delegates write their hooks into a list owned by
 * the test, so the order of calls is compared as a whole. The fixture makes a new Application for
 * each test, which is also the one Application::shared() returns while it lives. State is changed
 * by calling the application, which passes real changes on to both the delegate and the
 * notification centre and swallows repeated ones. The last part runs the real main loop from
 * launch to termination.
 */
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using os::Application;
using os::ApplicationState;

// A delegate that writes down every hook.
class LoggingDelegate : public os::ApplicationDelegate {
public:
    // Borrowed from the test, so it must outlive the application that owns this delegate.
    std::vector<std::string>* log;
    // With 0 the application falls back to portrait; a value such as 26 is passed on unchanged.
    unsigned mask = 0;
    std::vector<os::LocalNotification> local;
    // Kept and not called, so a test can check that the completion arrived.
    std::function<void()> sessionCompletion;
    explicit LoggingDelegate(std::vector<std::string>* l) : log(l) {}

    bool didFinishLaunching(Application&, const QVariantMap&) override {
        log->push_back("launch");
        return true;
    }
    void didBecomeActive(Application&) override { log->push_back("active"); }
    void willResignActive(Application&) override { log->push_back("resign"); }
    void didEnterBackground(Application&) override { log->push_back("background"); }
    void willEnterForeground(Application&) override { log->push_back("foreground"); }
    void willTerminate(Application&) override { log->push_back("terminate"); }
    bool handleOpenURL(Application&, const QUrl& url) override {
        log->push_back("url " + url.toString().toStdString());
        // openURL hands this answer to its caller. The URL is logged before the scheme is looked
        // at, so a refused one appears in the log too.
        return url.scheme() == QStringLiteral("wx");
    }
    void didReceiveLocalNotification(Application&, const os::LocalNotification& n) override { local.push_back(n); }
    void didRegisterForRemoteNotifications(Application&, const QByteArray& token) override {
        log->push_back("token " + token.toStdString());
    }
    void didReceiveRemoteNotification(Application&, const QVariantMap& payload,
                                      std::function<void(os::BackgroundFetchResult)> completion) override {
        log->push_back("push " + payload.value(QStringLiteral("content")).toString().toStdString());
        // Called inside the hook, so the fetch result is known as soon as
        // receiveRemoteNotification returns.
        completion(os::BackgroundFetchResult::NewData);
    }
    void handleEventsForBackgroundURLSession(Application&, const QString& id, std::function<void()> done) override {
        log->push_back("session " + id.toStdString());
        sessionCompletion = std::move(done);
    }
    unsigned supportedInterfaceOrientationsForWindow(Application&, os::Window*) override { return mask; }
};

struct ApplicationTest : ::testing::Test {
    // Declared before app and so destroyed after it: the delegate can still write here while the
    // application is taken down.
    std::vector<std::string> log;
    LoggingDelegate* delegate = nullptr;
    std::unique_ptr<Application> app;
    void SetUp() override {
        auto d = std::make_unique<LoggingDelegate>(&log);
        // The plain pointer has to be taken before the move, which leaves d empty. The application
        // owns the delegate, so this pointer is good only as long as app is.
        delegate = d.get();
        app = std::make_unique<Application>(std::move(d));
    }
};

TEST_F(ApplicationTest, LaunchAndTheLifeCycleReachTheDelegateInOrder) {
    EXPECT_EQ(Application::shared(), app.get());
    std::vector<std::string> posted;
    // The observer names no notification and filters by prefix instead, which keeps the posting
    // order across names in one list. It captures a local by reference, so it has to be removed
    // before the test returns.
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        {}, [&](const os::Notification& n) {
            if (n.name.startsWith(QStringLiteral("UIApplication")))
                posted.push_back(n.name.toStdString());
        });
    EXPECT_EQ(app->applicationState(), ApplicationState::Inactive);
    EXPECT_TRUE(app->finishLaunching());
    EXPECT_TRUE(app->finishLaunching()) << "once only";
    EXPECT_EQ(app->applicationState(), ApplicationState::Active);
    app->enterBackground();
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
    // The repeated call adds nothing to either list, and neither does becomeActive after
    // terminate. Going from active to background passes through resign, coming back passes through
    // foreground, and terminating while already inactive gives no second resign.
    app->enterBackground();
    app->becomeActive();
    EXPECT_EQ(app->applicationState(), ApplicationState::Active);
    app->resignActive();
    EXPECT_EQ(app->applicationState(), ApplicationState::Inactive);
    app->terminate();
    app->becomeActive();
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground", "active",
                                             "resign", "terminate"}));
    EXPECT_EQ(posted, (std::vector<std::string>{
                          "UIApplicationDidFinishLaunchingNotification", "UIApplicationDidBecomeActiveNotification",
                          "UIApplicationWillResignActiveNotification", "UIApplicationDidEnterBackgroundNotification",
                          "UIApplicationWillEnterForegroundNotification", "UIApplicationDidBecomeActiveNotification",
                          "UIApplicationWillResignActiveNotification", "UIApplicationWillTerminateNotification"}));
    os::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ApplicationTest, SystemEventsReachTheDelegate) {
    app->finishLaunching();
    log.clear();
    EXPECT_TRUE(app->openURL(QUrl(QStringLiteral("wx://pay")), QStringLiteral("com.tencent.xin")));
    EXPECT_FALSE(app->openURL(QUrl(QStringLiteral("http://x"))));
    app->receiveDeviceToken("abc");
    std::optional<os::BackgroundFetchResult> fetched;
    QVariantMap payload{{QStringLiteral("content"), QStringLiteral("hello")}};
    app->receiveRemoteNotification(payload, [&](os::BackgroundFetchResult r) { fetched = r; });
    app->receiveRemoteNotification(payload);  // the plain form goes to the fetch form
    app->handleEventsForBackgroundURLSession(QStringLiteral("downloads"), [] {});
    EXPECT_EQ(log, (std::vector<std::string>{"url wx://pay", "url http://x", "token abc", "push hello", "push hello",
                                             "session downloads"}));
    EXPECT_EQ(fetched, os::BackgroundFetchResult::NewData);
    EXPECT_TRUE(delegate->sessionCompletion);

    bool actionDone = false;
    app->receiveRemoteNotificationAction(QStringLiteral("ACCEPT_IDENTIFIER"), payload, [&] { actionDone = true; });
    EXPECT_TRUE(actionDone) << "the default hook calls the completion";
}

TEST_F(ApplicationTest, LocalNotificationsFireOnTheClockAndCanBeCancelled) {
    tltest::ManualClockScope clock;
    app->finishLaunching();
    os::LocalNotification reminder;
    // 259200 s is three days. The date comes from the system clock while the delivery follows the
    // manual one, so the checks stand ten seconds before and ten seconds after the due time to
    // leave room for the time the test itself takes.
    reminder.fireDate = QDateTime::currentDateTime().addSecs(259200);
    reminder.alertBody = QStringLiteral("您已经很久没有学习了，请继续学习吧");
    app->scheduleLocalNotification(reminder);
    // Scheduling the same reminder again is not merged with the first: it counts as a second
    // entry.
    app->scheduleLocalNotification(reminder);
    EXPECT_EQ(app->scheduledLocalNotifications().size(), 2);
    app->cancelAllLocalNotifications();
    EXPECT_TRUE(app->scheduledLocalNotifications().isEmpty());
    app->scheduleLocalNotification(reminder);
    clock.advanceSeconds(259200 - 10);
    EXPECT_TRUE(delegate->local.empty());
    clock.advanceSeconds(20);
    ASSERT_EQ(delegate->local.size(), 1u);
    EXPECT_EQ(delegate->local[0].alertBody, reminder.alertBody);
    EXPECT_TRUE(app->scheduledLocalNotifications().isEmpty());

    app->scheduleLocalNotification(reminder);
    app->cancelLocalNotification(reminder);
    // 300000 s is longer than the whole 259200 s wait, so a reminder that was still pending would
    // show up as a second delivery.
    clock.advanceSeconds(300000);
    EXPECT_EQ(delegate->local.size(), 1u);
}

TEST_F(ApplicationTest, BadgeOrientationsAndStatusBar) {
    app->setApplicationIconBadgeNumber(1);
    app->setApplicationIconBadgeNumber(0);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
    // A negative number is held at 0: -3 reads back as 0.
    app->setApplicationIconBadgeNumber(-3);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);

    os::Window window;
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(&window), unsigned(os::InterfaceOrientationMaskPortrait));
    delegate->mask = 26;
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(&window), 26u);

    app->setStatusBarStyle(os::StatusBarStyle::LightContent);
    EXPECT_EQ(os::StatusBar::shared().style(), os::StatusBarStyle::LightContent);
    app->setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app->networkActivityIndicatorVisible());
    // The status bar is shared by the whole process, so the light style would otherwise carry over
    // into later tests.
    os::StatusBar::shared().reset();

    window.makeKeyAndVisible();
    EXPECT_EQ(app->keyWindow(), &window);
    EXPECT_TRUE(app->windows().contains(&window));
    const QImage screen = app->snapshotScreen();
    // The picture is measured in pixels: 750 by 1334 is a screen of 375 by 667 points at scale 2.
    EXPECT_EQ(screen.size(), QSize(750, 1334));
}

TEST_F(ApplicationTest, TheIdleTimerRunsUntilSwitchedOffAndBack) {
    EXPECT_FALSE(app->isIdleTimerDisabled());
    app->setIdleTimerDisabled(true);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    app->setIdleTimerDisabled(false);
    EXPECT_FALSE(app->isIdleTimerDisabled());
}

TEST(RemoteControlEvents, MediaKeysAndSystemEventsArriveOnlyWhileReceiving) {
    os::Application application;
    QList<os::RemoteControlEvent> received;
    QObject::connect(&application, &os::Application::remoteControlReceived,
                     [&](os::RemoteControlEvent event) { received << event; });
    // An event that comes before receiving begins is dropped, not held back: Play is missing from
    // the final list as well.
    application.receiveRemoteControlEvent(os::RemoteControlEvent::Play);
    EXPECT_TRUE(received.isEmpty());
    application.beginReceivingRemoteControlEvents();
    application.receiveRemoteControlEvent(os::RemoteControlEvent::NextTrack);
    QKeyEvent stop(QEvent::KeyPress, Qt::Key_MediaStop, Qt::NoModifier);
    // The probe has no tie to the application, so a media key sent to it must be picked up
    // application-wide and not by the object that receives it.
    QObject probe;
    QCoreApplication::sendEvent(&probe, &stop);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&probe, &letter);
    application.endReceivingRemoteControlEvents();
    application.receiveRemoteControlEvent(os::RemoteControlEvent::Pause);
    QKeyEvent play(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::NoModifier);
    QCoreApplication::sendEvent(&probe, &play);
    // Of six inputs two arrive: NextTrack and the stop key. Play came too early, the letter is no
    // media key, and Pause and the play key came after receiving had ended.
    EXPECT_EQ(received, (QList<os::RemoteControlEvent>{os::RemoteControlEvent::NextTrack, os::RemoteControlEvent::Stop}));
}

}  // namespace

namespace {

// Ends the loop from the first turn of it.
class QuittingDelegate : public os::ApplicationDelegate {
public:
    std::vector<std::string>* log;
    explicit QuittingDelegate(std::vector<std::string>* l) : log(l) {}
    bool didFinishLaunching(Application& application, const QVariantMap&) override {
        log->push_back("launch");
        // Termination is queued and not called here, because launching still has to return and
        // become active; that is why "active" stands before "terminate" in the log. The reference
        // stays good because the application lives for as long as its loop runs.
        os::dispatchMain([&application] { application.terminate(); });
        return true;
    }
    void didBecomeActive(Application&) override { log->push_back("active"); }
    void willTerminate(Application&) override { log->push_back("terminate"); }
};

TEST(ApplicationMain, RunsTheLoopFromLaunchToTermination) {
    std::vector<std::string> log;
    // A writable array and a closing null pointer that the count of 1 leaves out, the same form in
    // which main gets its arguments.
    char name[] = "tolvane";
    char* argv[] = {name, nullptr};
    const int result = os::applicationMain(1, argv, [&] { return std::make_unique<QuittingDelegate>(&log); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active", "terminate"}));
    // The application is gone once applicationMain returns, so no stale shared pointer is left for
    // the next test.
    EXPECT_EQ(Application::shared(), nullptr);
}

}  // namespace

namespace {

TEST_F(ApplicationTest, BackgroundTasksCountUntilEndedAndNeverExpire) {
    bool expired = false;
    // The handler would set the flag if the task expired. Going to the background with both tasks
    // open must not call it.
    const quint64 first = app->beginBackgroundTask([&] { expired = true; });
    const quint64 second = app->beginBackgroundTask();
    EXPECT_NE(first, Application::kInvalidBackgroundTask);
    EXPECT_NE(first, second);
    EXPECT_EQ(app->openBackgroundTasks(), 2);
    app->enterBackground();
    app->endBackgroundTask(first);
    app->endBackgroundTask(first);  // ending twice changes nothing
    // The invalid id is accepted and ignored, so after three calls the count has gone from 2 to 1
    // only once.
    app->endBackgroundTask(Application::kInvalidBackgroundTask);
    EXPECT_EQ(app->openBackgroundTasks(), 1);
    app->endBackgroundTask(second);
    EXPECT_EQ(app->openBackgroundTasks(), 0);
    EXPECT_FALSE(expired);
}

}  // namespace
