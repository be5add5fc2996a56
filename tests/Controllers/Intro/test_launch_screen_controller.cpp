// The animated launch page: its three springs in a row, then the hand-over
// of the window to the next screen.
#include "Controllers/Intro/TLLaunchScreenController.h"
#include "os/ui/Animation.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "tests/Controllers/Intro/intro_test_fixture.h"

#include <QPointer>

#include <cmath>

namespace {

using introtest::IntroTest;

class LaunchScreenControllerTest : public IntroTest {
protected:
    // Moves the manual clock first and then runs the pending events, so that work queued by timers
    // and animations, deletions included, is done before the next check.
    void advance(double seconds) {
        clock_.advanceSeconds(seconds);
        toolstest::drainEvents();
    }
};

}  // namespace

// The view is loaded without going on a window, so no spring has started and the initial values
// can be read. The ring begins a quarter turn away from its final, untransformed position.
TEST_F(LaunchScreenControllerTest, PartsStartHiddenWithTheRingTurned) {
    TLLaunchScreenController launch;
    launch.loadViewIfNeeded();
    EXPECT_FALSE(launch.isAnimationFinished());
    EXPECT_EQ(launch.circleImage()->transform(), os::View::rotation(M_PI / 2));
    for (os::View* part : {static_cast<os::View*>(launch.circleImage()), static_cast<os::View*>(launch.iconImage()),
                           static_cast<os::View*>(launch.schoolNameLabel()),
                           static_cast<os::View*>(launch.slogenLabel())})
        EXPECT_EQ(part->alpha(), 0);
    EXPECT_FALSE(launch.schoolNameLabel()->text().isEmpty());
    EXPECT_FALSE(launch.slogenLabel()->text().isEmpty());
    EXPECT_NE(launch.iconCenterConstraint()->constant(), -2);
    EXPECT_FALSE(launch.shouldAutorotate());
    EXPECT_EQ(launch.supportedInterfaceOrientations(), os::InterfaceOrientationMaskPortrait);
}

TEST_F(LaunchScreenControllerTest, SpringsRunOneAfterTheOtherThenTheWindowIsHandedOverWithADissolve) {
    // The fixture switches animations off, which would end the springs at once; this turns them on
    // for the test.
    os::AnimationsEnabledScope animations(true);
    QPointer<TLLaunchScreenController> launch = new TLLaunchScreenController;
    window()->setRootViewController(launch);
    // The parts take their final values as each spring starts.
    EXPECT_EQ(launch->iconCenterConstraint()->constant(), -2);
    EXPECT_EQ(launch->iconImage()->alpha(), 1);
    EXPECT_EQ(launch->circleImage()->alpha(), 0) << "the ring waits for the icon";
    QPointer<os::ViewController> next = new os::ViewController;
    // Called while the springs still run, so the controller is only remembered and the launch page
    // stays the root.
    launch->dismissByShowingController(next);
    EXPECT_EQ(launch->showingController(), next.data());
    EXPECT_EQ(rootScreen(), launch.data());

    // The steps add up from the start: at 0.85 s the ring has its final values but the name is
    // still hidden, at 1.85 s the third spring has started but not ended, and at 2.35 s all are
    // done.
    advance(0.85);
    EXPECT_EQ(launch->circleImage()->alpha(), 1);
    EXPECT_EQ(launch->circleImage()->transform(), QTransform());
    EXPECT_EQ(launch->schoolNameLabel()->alpha(), 0);
    advance(1.0);
    EXPECT_EQ(launch->nameConstraint()->constant(), 5);
    EXPECT_EQ(launch->slogenConstraint()->constant(), 30);
    EXPECT_EQ(launch->schoolNameLabel()->alpha(), 1);
    EXPECT_EQ(launch->slogenLabel()->alpha(), 1);
    EXPECT_FALSE(launch->isAnimationFinished());
    advance(0.5);
    ASSERT_TRUE(launch->isAnimationFinished());

    // 1.5 s after the end, the next screen comes in with a 0.2 s dissolve.
    advance(1.45);
    EXPECT_EQ(rootScreen(), launch.data());
    advance(0.1);
    EXPECT_EQ(rootScreen(), next.data());
    EXPECT_GT(os::runningAnimationCount(), 0);
    // Longer than the 0.2 s dissolve, so the transition has ended and the launch page can go.
    advance(0.25);
    EXPECT_EQ(os::runningAnimationCount(), 0);
    EXPECT_TRUE(launch.isNull());
    // Once only.
    advance(3);
    EXPECT_EQ(rootScreen(), next.data());
}

TEST_F(LaunchScreenControllerTest, AfterTheAnimationTheWindowIsHandedOverAtOnce) {
    os::AnimationsEnabledScope animations(true);
    QPointer<TLLaunchScreenController> launch = new TLLaunchScreenController;
    window()->setRootViewController(launch);
    // Past the end of all three springs, with no controller given yet, so the page simply stays.
    advance(2.5);
    ASSERT_TRUE(launch->isAnimationFinished());
    auto* next = new os::ViewController;
    launch->dismissByShowingController(next);
    EXPECT_EQ(rootScreen(), next);
    EXPECT_EQ(os::runningAnimationCount(), 0) << "no transition";
    // Runs well beyond the 1.5 s delay to show that no second hand-over was left waiting.
    advance(3);
    EXPECT_EQ(rootScreen(), next);
    EXPECT_TRUE(launch.isNull());
}

TEST_F(LaunchScreenControllerTest, AControllerGivenAtCreationIsShownAfterTheAnimation) {
    // Animations off: the springs end at once, the hand-over follows 1.5 s later.
    QPointer<os::ViewController> next = new os::ViewController;
    QPointer<TLLaunchScreenController> launch = new TLLaunchScreenController(next);
    window()->setRootViewController(launch);
    EXPECT_TRUE(launch->isAnimationFinished());
    // 1.49 s falls just short of the 1.5 s delay; the next step brings the total to 1.51 s, just
    // past it.
    advance(1.49);
    EXPECT_EQ(rootScreen(), launch.data());
    ASSERT_FALSE(next.isNull()) << "kept until it is shown";
    advance(0.02);
    EXPECT_EQ(rootScreen(), next.data());
}

// Until the hand-over the launch page owns the controller it was given, so deleting the page must
// delete that controller too.
TEST_F(LaunchScreenControllerTest, AControllerNeverShownGoesWithTheLaunchPage) {
    QPointer<os::ViewController> next = new os::ViewController;
    auto* launch = new TLLaunchScreenController(next);
    delete launch;
    EXPECT_TRUE(next.isNull());
}
