/*
 * Drives the live screen the way a user would and checks what becomes of its views, its session
 * and the calls the scripted session logged. Button presses and taps go straight to the screen's
 * handlers, while pinches and drags are synthesized on the camera view. Tests that need a running
 * class begin with started(), because the buttons depend on events that have to arrive first.
 * Several checks compare the session's state with the screen's own, since the two can differ on
 * purpose.
 */
#include "LumbrixClassroom/ChoiceButton.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Image.h"
#include "os/ui/TapGestureRecognizer.h"
#include "tests/LumbrixClassroom/test_live_screen_support.h"

#include <QJsonArray>

namespace {

// Adds shortcuts to the shared fixture. They work on screen_, so they can be used after open() has
// filled it.
class LiveControls : public LiveScreenTest {
protected:
    // Opens the screen and brings it to a running class with a visible camera. The start is fired
    // before the camera because the hide button refuses to act until the class has started.
    LumbrixViewController* started() {
        LumbrixViewController* screen = open();
        fire("live:start", QVariantMap{{"title", "t"}});
        fire("camera:show");
        return screen;
    }
    // Calls the click handler directly with the button itself, so no touch is synthesized and hit
    // testing plays no part.
    void press(os::Button* button) { screen_->pptsButtonClicked(*button); }
    LumbrixFunctionView* tools() { return screen_->functionView(); }
    // Just an argument for the tap handlers, which the tests call themselves; it is not attached
    // to a view here.
    os::TapGestureRecognizer recognizer_;
};

// Two flags are followed here. The session's flag tells whether the pictures are swapped now, the
// screen's flag whether the user wants them swapped. A swap sets both, hiding the camera clears
// the session's alone, and showing it again brings the session's back.
TEST_F(LiveControls, HidingTheCameraWhileSwappedPutsTheSlidesBackAndShowingSwapsAgain) {
    LumbrixViewController* screen = started();
    press(tools()->exchangeButton());
    ASSERT_TRUE(session()->isExchanged());
    press(tools()->hideCameraButton());
    EXPECT_TRUE(tools()->hideCameraButton()->selected());
    EXPECT_TRUE(screen->cameraView()->hidden());
    EXPECT_FALSE(session()->isExchanged());
    // The screen keeps the user's choice while the camera is away; without it the show further
    // down could not restore the swap.
    EXPECT_TRUE(screen->isExchanged());
    EXPECT_EQ(sessions_.log().count("hideCamera"), 1);
    // The exchange button does nothing while the camera is hidden.
    press(tools()->exchangeButton());
    EXPECT_FALSE(session()->isExchanged());
    EXPECT_TRUE(screen->isExchanged());
    press(tools()->hideCameraButton());
    EXPECT_FALSE(screen->cameraView()->hidden());
    EXPECT_TRUE(session()->isExchanged());
    EXPECT_EQ(sessions_.log().count("showCamera"), 1);
}

// Without the start event a refusal has to leave three things untouched: the button's selected
// state, the session's call log and the hidden camera.
TEST_F(LiveControls, TheHideButtonRefusesBeforeTheStart) {
    LumbrixViewController* screen = open();
    press(tools()->hideCameraButton());
    EXPECT_FALSE(tools()->hideCameraButton()->selected());
    EXPECT_EQ(sessions_.log().count("hideCamera"), 0);
    EXPECT_TRUE(screen->cameraView()->hidden());
}

TEST_F(LiveControls, APinchGrowsTheCameraUntilItLeavesTheScreenAndShrinksWithoutLimit) {
    LumbrixViewController* screen = started();
    os::View* camera = screen->cameraView();
    // Where it starts it touches the right edge: it cannot grow there.
    os::synth::pinch(camera, camera->bounds().center(), 40, 60);
    // The fingers ask for 60 / 40 = 1.5, but growth stops almost at once, near 1.05, because the
    // camera already touches the edge.
    EXPECT_NEAR(camera->transform().m11(), 1.05, 0.01);
    // The scale is cleared first so that the next pinch is measured from 1 again.
    camera->setTransform(QTransform());
    // Here there is room on both sides: scaled by 1.5 about its centre, the 150 wide camera
    // becomes 225 wide and spans x from 62.5 to 287.5.
    camera->setFrame(os::Rect(100, 300, 150, 112));
    os::synth::pinch(camera, camera->bounds().center(), 40, 60);
    EXPECT_NEAR(camera->transform().m11(), 1.5, 0.05);
    EXPECT_NEAR(camera->transform().m22(), 1.5, 0.05);
    // Against the left edge it can shrink but not grow.
    camera->setTransform(QTransform());
    // One point past the left edge is enough to refuse the very first enlargement, hence the exact
    // comparison with 1 below.
    camera->setFrame(os::Rect(-1, 300, 150, 112));
    os::synth::pinch(camera, camera->bounds().center(), 40, 60);
    EXPECT_EQ(camera->transform().m11(), 1);
    // 15 / 60 gives 0.25, which is reached in full, so no lower limit cuts the shrinking short.
    os::synth::pinch(camera, camera->bounds().center(), 60, 15);
    EXPECT_NEAR(camera->transform().m11(), 0.25, 0.05);
}

TEST_F(LiveControls, DraggingBeyondAnEdgeLeavesTheCameraTouchingIt) {
    LumbrixViewController* screen = started();
    os::View* camera = screen->cameraView();
    const os::Point c = camera->bounds().center();
    // The 2000 points exceed the screen in both directions, so one drag checks the stop at the
    // right edge and at the top together.
    os::synth::pan(camera, c, os::Point{c.x + 2000, c.y - 2000});
    EXPECT_EQ(camera->frame().maxX(), screen->view()->bounds().width());
    EXPECT_EQ(camera->frame().minY(), 0);
}

TEST_F(LiveControls, ATapTakesTheCameraFullScreenAndBack) {
    LumbrixViewController* screen = started();
    os::View* camera = screen->cameraView();
    // Kept to prove that the second tap restores exactly this frame.
    const os::Rect normal = camera->frame();
    screen->tap(recognizer_);
    EXPECT_EQ(camera->frame(), os::Screen::main().bounds());
    EXPECT_EQ(camera->backgroundColor(), os::black());
    // No pinch while full screen.
    os::synth::pinch(camera, os::Point{100, 100}, 60, 30);
    EXPECT_EQ(camera->frame(), os::Screen::main().bounds());
    // Getting the old frame back also shows that the refused pinch left no scale behind.
    screen->tap(recognizer_);
    EXPECT_EQ(camera->frame(), normal);
}

TEST_F(LiveControls, SingleTapsToggleTheBarsButNotOnEnlargedSlides) {
    LumbrixViewController* screen = started();
    screen->pptTapGR(recognizer_);
    EXPECT_TRUE(screen->messageView()->hidden());
    EXPECT_TRUE(screen->functionView()->hidden());
    screen->pptTapGR(recognizer_);
    EXPECT_FALSE(screen->messageView()->hidden());
    EXPECT_FALSE(screen->functionView()->hidden());
    screen->pptShareTapGR(recognizer_);
    EXPECT_EQ(screen->pptView()->frame(), os::Screen::main().bounds());
    EXPECT_TRUE(screen->messageView()->hidden());
    // The bars are already hidden at this point, so a tap that still toggled them would bring them
    // back.
    screen->pptTapGR(recognizer_);
    EXPECT_TRUE(screen->messageView()->hidden());
    screen->pptShareTapGR(recognizer_);
    EXPECT_EQ(screen->pptView()->frame(), screen->savedPPTFrame());
    // This tap shows the bars, which means that shrinking the slides left them hidden and merely
    // made single taps work again.
    screen->pptTapGR(recognizer_);
    EXPECT_FALSE(screen->messageView()->hidden());
    EXPECT_FALSE(screen->functionView()->hidden());
}

// The double-tap count decides between enlarging and restoring, so it has to belong to one screen.
// Carried over from the first screen, it would make this tap the second one and restore the slides
// instead.
TEST_F(LiveControls, ASecondScreensFirstDoubleTapEnlarges) {
    LumbrixViewController* first = started();
    first->pptShareTapGR(recognizer_);
    EXPECT_EQ(first->doubleTapCount(), 1);
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    // open() would replace the window anyway; dropping it here lets the queued work of the first
    // screen run before the second one is made.
    window_.reset();
    tltest::drainEvents();
    LumbrixViewController* second = open();
    EXPECT_EQ(second->doubleTapCount(), 0);
    second->pptShareTapGR(recognizer_);
    EXPECT_EQ(second->pptView()->frame(), os::Screen::main().bounds());
}

TEST_F(LiveControls, QuitCancelledLeavesTheScreenConfirmedPopsIt) {
    LumbrixViewController* screen = started();
    // Compared after the cancel to show that asking the question left no extra view on the screen.
    const int subviews = int(screen->view()->subviews().size());
    press(screen->messageView()->returnButton());
    auto* alert = qobject_cast<os::AlertController*>(presented());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
    EXPECT_EQ(alert->message(), QStringLiteral("确定要退出吗"));
    // In this alert action 0 cancels and action 1 confirms. The forced-out alert is ordered
    // differently: there 0 leaves and 1 refreshes.
    alert->tapAction(0);
    tltest::drainEvents();
    EXPECT_EQ(navigation_->topViewController(), screen);
    EXPECT_EQ(int(screen->view()->subviews().size()), subviews);
    EXPECT_EQ(sessions_.log().count("destroy"), 0);

    press(screen->messageView()->returnButton());
    alert = qobject_cast<os::AlertController*>(presented());
    ASSERT_NE(alert, nullptr);
    alert->tapAction(1);
    tltest::drainEvents();
    EXPECT_EQ(navigation_->topViewController(), root_);
    // At least one call is required, not exactly one, as the way out may end the session more than
    // once.
    EXPECT_GE(sessions_.log().count("destroy"), 1);
}

// With no navigation stack around it the screen cannot be popped and has to be dismissed. The
// window is built by hand because open() pushes the screen; screen_ therefore stays null and
// press() and tools() cannot be used here, while fire() still works through the sessions.
TEST_F(LiveControls, AScreenPresentedOnItsOwnIsDismissed) {
    root_ = new os::ViewController;
    window_ = std::make_unique<os::Window>(os::Screen::main().bounds());
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    auto* screen = new LumbrixViewController;
    screen->setToken(QStringLiteral("tok"));
    root_->presentViewController(screen, false);
    tltest::drainEvents();
    QPointer<LumbrixViewController> kept(screen);
    // The alert is asked for twice, by this call and by the event, and one tap on its first action
    // must still be enough to leave.
    screen->forceOutAlertView();
    fire("member:forceout");
    ASSERT_NE(screen->presentedViewController(), nullptr);
    qobject_cast<os::AlertController*>(screen->presentedViewController())->tapAction(0);  // 退出
    tltest::drainEvents();
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_GE(sessions_.log().count("destroy"), 1);
}

TEST_F(LiveControls, RefreshFromLandscapeTurnsToPortraitFirst) {
    LumbrixViewController* screen = started();
    press(tools()->fullScreenButton());
    EXPECT_TRUE(screen->isOrientationLandscape());
    EXPECT_EQ(os::StatusBar::shared().orientation(), os::DeviceOrientation::LandscapeLeft);
    fire("member:forceout");
    auto* alert = qobject_cast<os::AlertController*>(presented());
    ASSERT_NE(alert, nullptr);
    alert->tapAction(1);  // 刷新
    tltest::drainEvents();
    EXPECT_EQ(os::StatusBar::shared().orientation(), os::DeviceOrientation::Portrait);
    EXPECT_FALSE(screen->isOrientationLandscape());
    // orientation() keeps the landscape value after the turn back, so isOrientationLandscape() is
    // the one to ask for the current layout.
    EXPECT_EQ(screen->orientation(), qint64(os::DeviceOrientation::LandscapeLeft));
    EXPECT_TRUE(screen->coverView()->hidden());
}

TEST_F(LiveControls, TheLineButtonFillsTheLinePageFromTheSessionsList) {
    LumbrixViewController* screen = started();
    const QVariantList lines = {
        QVariantMap{{"name", "电信"}, {"key", "telecom"}, {"sourceName", "src-telecom"}},
        QVariantMap{{"name", "联通"}, {"key", "unicom"}, {"sourceName", "src-unicom"}},
    };
    // The answer is scripted before the press, since the press is what requests the list.
    sessions_.answers().setNetworkList(QVariantMap{{"code", 0}, {"data", lines}});
    press(tools()->networkSelectButton());
    NetworkSelectionViewController* page = screen->networkSelectionVC();
    EXPECT_EQ(sessions_.log().count("getNetworkList"), 1);
    EXPECT_EQ(page->view()->superview(), screen->view());
    ASSERT_EQ(page->NetworkSelectionArray().size(), 2);
    ASSERT_EQ(page->choiceButtons().size(), 2u);
    // Pressing the button at index 1 must hand the session that line's key, its source name and
    // the index 1, in this order.
    page->buttonClick(*page->choiceButtons()[1]);
    const auto args = sessions_.log().last("setNetwork");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->value(0).toString(), QStringLiteral("unicom"));
    EXPECT_EQ(args->value(1).toString(), QStringLiteral("src-unicom"));
    EXPECT_EQ(args->value(2).toLongLong(), 1);
}

TEST_F(LiveControls, AFailedLineListToastsItsMessageAndAReplyWithoutDataChangesNothing) {
    LumbrixViewController* screen = started();
    const QVariantList lines = {QVariantMap{{"name", "电信"}, {"key", "telecom"}}};
    // Fills the page with one line first; starting from an empty page, a list wrongly cleared
    // later would go unnoticed.
    fire("network:select", QVariantMap{{"data", lines}});
    sessions_.answers().setNetworkList(QVariantMap{{"code", 1}, {"msg", "播放流地址为空"}});
    press(tools()->networkSelectButton());
    os::Button* toast = UIViewLumbrixActivityIndicator::getToastBtn(screen->view());
    ASSERT_NE(toast, nullptr);
    EXPECT_FALSE(toast->hidden());
    EXPECT_EQ(toast->currentTitle(), QStringLiteral("播放流地址为空"));
    EXPECT_EQ(screen->networkSelectionVC()->NetworkSelectionArray().size(), 1);
    // A success code without data must not be taken for an empty list, so the one line stays.
    sessions_.answers().setNetworkList(QVariantMap{{"code", 0}});
    press(tools()->networkSelectButton());
    EXPECT_EQ(screen->networkSelectionVC()->NetworkSelectionArray().size(), 1);
}

}  // namespace
