/*
 * Exercises the window layer of the UI: showing and key status, level order, root controllers and
 * their replacement, touch delivery, the shared status bar and placement on the desktop. Each test
 * builds its windows on the stack or in smart pointers, drives them directly and reads the result
 * back from the window, from Window's static lists or from a log. LoggingController turns
 * appearance calls into strings, so a test can compare their exact order. The fixture resets the
 * shared status bar after each test, since that state outlives the windows. Tests that need time
 * or movement advance a manual clock or process Qt's events themselves.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using os::Rect;
using os::View;
using os::ViewController;
using os::Window;

// Writes down its life-cycle calls.
class LoggingController : public ViewController {
public:
    explicit LoggingController(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void viewWillAppear(bool) override { m_log->push_back(m_name + " will appear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + " did appear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + " will disappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + " did disappear"); }
    // Read by preferredStatusBarStyle(), so a test can change the controller's answer without
    // another subclass.
    os::StatusBarStyle style = os::StatusBarStyle::Default;
    os::StatusBarStyle preferredStatusBarStyle() const override { return style; }

private:
    std::string m_name;
    // Not owned: the vector must outlive the controller. Tests therefore declare the log before
    // the window, so that it is destroyed after the window.
    std::vector<std::string>* m_log;
};

// Delivers what Qt has queued without running an event loop. The second call names DeferredDelete
// because sendPostedEvents() without a type does not generally carry out deleteLater() requests
// when no event loop is running.
void flushDeletions() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The given windows in the order Window::allWindows() has them (other
// tests' windows left out).
QList<Window*> orderOf(const QList<Window*>& ours) {
    // Walks the global list and filters it, so the result has that list's order and not the order
    // in which the caller named the windows.
    QList<Window*> order;
    for (Window* w : Window::allWindows()) {
        if (ours.contains(w))
            order.append(w);
    }
    return order;
}

// Tests may leave a style, a hidden bar or controller-based appearance set on the shared status
// bar; the reset keeps that from reaching the next test.
struct WindowTest : ::testing::Test {
    void TearDown() override { os::StatusBar::shared().reset(); }
};

TEST_F(WindowTest, FillsTheScreenAndBecomesKeyWhenShown) {
    Window window;
    EXPECT_EQ(window.frame(), Rect(0, 0, 375, 667));
    EXPECT_TRUE(window.hidden());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isKeyWindow());
    window.makeKeyAndVisible();
    EXPECT_FALSE(window.hidden());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isKeyWindow());
    EXPECT_EQ(Window::keyWindow(), &window);

    // The window answer comes from the chain of superviews: deeper finds the window through inner,
    // and loses it when it is taken out. After that no view tree holds deeper, so the test deletes
    // it itself.
    auto* inner = new View(Rect(0, 0, 10, 10));
    auto* deeper = new View(Rect(0, 0, 5, 5));
    window.addSubview(inner);
    inner->addSubview(deeper);
    EXPECT_EQ(deeper->window(), &window);
    EXPECT_EQ(window.window(), &window);
    deeper->removeFromSuperview();
    EXPECT_EQ(deeper->window(), nullptr);
    delete deeper;
}

// Windows are shown in the order alert, main, hud, yet the list must read main, hud, alert from
// back to front: level outranks the order of showing. Main keeps key status because
// setHidden(false) shows hud without making it key.
TEST_F(WindowTest, LevelsOrderTheWindowsAndKeyPassesOnWhenTheKeyWindowGoes) {
    auto main = std::make_unique<Window>();
    auto alert = std::make_unique<Window>();
    auto hud = std::make_unique<Window>();
    alert->setWindowLevel(os::kWindowLevelAlert);
    hud->setWindowLevel(os::kWindowLevelStatusBar);
    alert->makeKeyAndVisible();
    main->makeKeyAndVisible();
    hud->setHidden(false);
    EXPECT_EQ(orderOf({alert.get(), hud.get(), main.get()}), (QList<Window*>{main.get(), hud.get(), alert.get()}));
    EXPECT_EQ(Window::keyWindow(), main.get());
    EXPECT_TRUE(alert->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(main->windowFlags() & Qt::WindowStaysOnTopHint);

    alert->makeKeyWindow();
    EXPECT_TRUE(alert->isKeyWindow());
    EXPECT_FALSE(main->isKeyWindow());
    // Destroying the key window hands key status on. Both hud and main are visible, and hud wins
    // by its higher level although main held key status before.
    alert.reset();
    EXPECT_EQ(Window::keyWindow(), hud.get()) << "the front-most visible window takes over";
    EXPECT_EQ(orderOf({hud.get(), main.get()}).size(), 2);
    EXPECT_EQ(Window::allWindows().count(nullptr), 0);
}

TEST_F(WindowTest, RootControllerFillsTheWindowAndFollowsItsVisibility) {
    std::vector<std::string> log;
    Window window;
    auto* first = new LoggingController("first", &log);
    window.setRootViewController(first);
    EXPECT_EQ(window.rootViewController(), first);
    EXPECT_EQ(first->view()->superview(), &window);
    EXPECT_EQ(first->view()->frame(), window.bounds());
    EXPECT_TRUE(log.empty()) << "a hidden window shows nothing";

    window.makeKeyAndVisible();
    EXPECT_EQ(log, (std::vector<std::string>{"first will appear", "first did appear"}));

    log.clear();
    // QPointer turns null once the object is destroyed, so it can be asked after the controller is
    // gone. The deletion may be queued, hence flushDeletions() before the check.
    QPointer<ViewController> old(first);
    auto* second = new LoggingController("second", &log);
    window.setRootViewController(second);
    EXPECT_EQ(log, (std::vector<std::string>{"first will disappear", "first did disappear", "second will appear",
                                             "second did appear"}));
    // An exact list: the old controller's view must have left the window, not merely be covered by
    // the new one.
    EXPECT_EQ(window.subviews(), (QList<View*>{second->view()}));
    flushDeletions();
    EXPECT_TRUE(old.isNull()) << "the replaced controller is released";

    log.clear();
    window.setHidden(true);
    EXPECT_EQ(log, (std::vector<std::string>{"second will disappear", "second did disappear"}));

    // The window is hidden here, so the root view has to follow the new size without waiting for
    // the next showing.
    window.setFrame(Rect(0, 0, 320, 480));
    EXPECT_EQ(second->view()->frame(), Rect(0, 0, 320, 480));
}

TEST_F(WindowTest, ANewRootGoesBehindTheHUDAndWhatElseLiesAboveTheOldOne) {
    // With animations off the cross-dissolve completes at once, so both ways of replacing the root
    // can be held to the same exact subview list.
    os::AnimationsEnabledScope off(false);
    std::vector<std::string> log;
    Window window;
    window.setRootViewController(new LoggingController("first", &log));
    window.makeKeyAndVisible();
    auto* launch = new View(window.bounds());
    window.addSubview(launch);
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(&window, false);
    ASSERT_NE(hud, nullptr);
    const os::Point middle = window.bounds().center();

    for (bool transition : {false, true}) {
        SCOPED_TRACE(transition ? "cross-dissolve" : "set");
        auto* next = new LoggingController(transition ? "third" : "second", &log);
        if (transition)
            window.transitionToRootViewController(next);
        else
            window.setRootViewController(next);
        // Subviews run from back to front. The new root view takes the old one's place at the
        // bottom instead of being appended, which would cover launch and the HUD.
        EXPECT_EQ(window.subviews(), (QList<View*>{next->view(), launch, hud}));
        View* touched = window.hitTest(middle);
        EXPECT_TRUE(touched && touched->isDescendantOf(hud)) << "the HUD stays frontmost";
        EXPECT_TRUE(hud->isShowing());
    }
    launch->removeFromSuperview();
    delete launch;
    EXPECT_EQ(window.subviews().last(), hud);
}

TEST_F(WindowTest, RootReplacementCrossDissolvesOnTheClock) {
    // Animation time moves only when the test advances it, so the checks before advanceSeconds()
    // see the dissolve still running however slow the machine is.
    tltest::ManualClockScope clock;
    std::vector<std::string> log;
    Window window;
    window.setRootViewController(new LoggingController("first", &log));
    window.makeKeyAndVisible();
    auto* second = new LoggingController("second", &log);
    // Empty until the completion runs, so "not called yet" can be told from "called with false".
    std::optional<bool> finished;
    {
        os::AnimationsEnabledScope on(true);
        window.transitionToRootViewController(second, 0.3, [&](bool f) { finished = f; });
        EXPECT_EQ(window.rootViewController(), second) << "the new root is in place at once, under the old picture";
        EXPECT_EQ(os::runningAnimationCount(), 1);
        EXPECT_FALSE(finished);
        // 0.4 s goes past the 0.3 s duration, so the animation has ended and its completion has
        // run.
        clock.advanceSeconds(0.4);
    }
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(os::runningAnimationCount(), 0);

    os::AnimationsEnabledScope off(false);
    finished.reset();
    auto* third = new LoggingController("third", &log);
    window.transitionToRootViewController(third, 0.3, [&](bool f) { finished = f; });
    // With animations off the completion runs before the call returns; the clock is not advanced
    // here.
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(window.rootViewController(), third);
}

TEST_F(WindowTest, TouchesOfTheWindowGoThroughItsOwnDispatch) {
    Window window;
    window.makeKeyAndVisible();
    auto* button = new View(Rect(100, 100, 80, 40));
    window.addSubview(button);
    int taps = 0;
    button->addGestureRecognizer(new os::TapGestureRecognizer([&](os::GestureRecognizer&) { ++taps; }));
    // tap() returns the view that took the touch, so this checks the hit as well as the
    // recognizer's count.
    EXPECT_EQ(os::synth::tap(button), button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(os::TouchDispatch::forView(button), window.touchDispatch());
    // A clear window still takes touches outside its subviews; a hidden one none.
    EXPECT_EQ(os::synth::tap(&window, os::Point{10, 10}), &window);
    window.setHidden(true);
    // The hidden window yields no target, and the unchanged count below shows that the recognizer
    // did not run.
    EXPECT_EQ(os::synth::tap(button), nullptr);
    EXPECT_EQ(taps, 1);
}

TEST_F(WindowTest, StatusBarStateAndControllerAnswers) {
    os::StatusBar& bar = os::StatusBar::shared();
    bar.reset();
    int changes = 0;
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        os::StatusBar::didChangeNotification, [&](const os::Notification&) { ++changes; });
    EXPECT_EQ(bar.frame(), Rect(0, 0, 375, 20));
    bar.setStyle(os::StatusBarStyle::LightContent);
    // Setting the same style again posts nothing: three calls, but only the first style change and
    // the hiding count, which makes 2.
    bar.setStyle(os::StatusBarStyle::LightContent);
    bar.setHidden(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(bar.frame().isEmpty());
    bar.setHidden(false);

    std::vector<std::string> log;
    Window window;
    auto* root = new LoggingController("root", &log);
    root->style = os::StatusBarStyle::Default;
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    EXPECT_EQ(bar.style(), os::StatusBarStyle::LightContent) << "the application's style by default";

    // Until this switch is on, the controller's Default style is ignored and LightContent stays.
    // Afterwards updateFromController() takes the controller's answer.
    bar.setViewControllerBasedAppearance(true);
    bar.updateFromController(window.rootViewController());
    EXPECT_EQ(bar.style(), os::StatusBarStyle::Default);
    // The observer refers to the local counter, so it has to go before the test returns.
    os::NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace

TEST_F(WindowTest, TheAppWindowWearsTheDesktopFrameAroundAFixedClientArea) {
    Window app;
    app.makeKeyAndVisible();
    EXPECT_FALSE(app.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(app.windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(app.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(app.windowTitle().isEmpty());
    // Qt's geometry() leaves out the window frame, so this measures the client area alone.
    EXPECT_EQ(app.geometry().size(), QSize(375, 667));
    EXPECT_EQ(app.minimumSize(), app.maximumSize()) << "the desktop cannot resize the screen's points";

    Window above;
    above.setWindowLevel(os::kWindowLevelAlert);
    EXPECT_TRUE(above.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(WindowTest, WindowsAboveOpenOverTheMovedAppWindowAndFollowIt) {
    Window app;
    app.makeKeyAndVisible();
    app.move(210, 140);
    // Lets the move event be handled before positions are read, since the windows above take their
    // place from the app window.
    QCoreApplication::processEvents();
    // The client area lies inside the desktop's frame, below and right of the place moved to.
    const QPoint client = app.mapToGlobal(QPoint(0, 0));
    ASSERT_GE(client.x(), 210);
    ASSERT_GE(client.y(), 140);

    Window panel;
    panel.setWindowLevel(os::kWindowLevelNormal + 100);
    panel.makeKeyAndVisible();
    EXPECT_EQ(panel.geometry().topLeft(), client) << "a panel opens over the app's window, not at the screen's corner";

    // A window with its own frame keeps its place inside the app's points.
    Window bar(Rect(0, 400, 375, 267));
    bar.setWindowLevel(os::kWindowLevelNormal + 200);
    bar.setHidden(false);
    // The bar's y of 400 is an offset from the app's client corner: a corner at (210, 170) would
    // put the bar at (210, 570).
    EXPECT_EQ(bar.geometry().topLeft(), client + QPoint(0, 400));

    app.move(40, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.geometry().topLeft(), app.mapToGlobal(QPoint(0, 0))) << "they follow the app's window";
    EXPECT_EQ(bar.geometry().topLeft(), app.mapToGlobal(QPoint(0, 400)));
    // frame() is in the app's coordinates and geometry() in the desktop's, so moving the app
    // changes only the latter.
    EXPECT_EQ(panel.frame(), Rect(0, 0, 375, 667)) << "the frame stays in the app's points";
}
