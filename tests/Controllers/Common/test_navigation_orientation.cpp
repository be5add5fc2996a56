/*
 * Compares what a navigation controller says about rotation with what the screen on top of its
 * stack says. The free functions under test take the container, pass the question to the top
 * controller and return its answer, so pushing or popping a screen changes the result. With an
 * empty stack they fall back on the container's plain view controller behaviour.
 */
#include "Controllers/Common/UINavigationController+Extensions.h"
#include "os/ui/NavigationController.h"

#include <gtest/gtest.h>

namespace {

// Differs from the portrait screen in all three answers, so a push must change each of them.
class LandscapeScreen : public os::ViewController {
public:
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskLandscape; }
    os::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return os::InterfaceOrientation::LandscapeRight;
    }
};

// Overrides the mask alone; the autorotation and preferred orientation expected below come from
// the base class.
class PortraitScreen : public os::ViewController {
public:
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }
};

}  // namespace

TEST(NavigationOrientation, TheTopControllerAnswers) {
    auto* portrait = new PortraitScreen;
    os::NavigationController navigation(portrait);
    using namespace UINavigationControllerExtensions;
    EXPECT_TRUE(shouldAutorotate(navigation));
    EXPECT_EQ(supportedInterfaceOrientations(navigation), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_EQ(preferredInterfaceOrientationForPresentation(navigation), os::InterfaceOrientation::Portrait);

    navigation.pushViewController(new LandscapeScreen, false);
    EXPECT_FALSE(shouldAutorotate(navigation));
    EXPECT_EQ(supportedInterfaceOrientations(navigation), unsigned(os::InterfaceOrientationMaskLandscape));
    EXPECT_EQ(preferredInterfaceOrientationForPresentation(navigation), os::InterfaceOrientation::LandscapeRight);
    // The container's own answers agree with the category's.
    EXPECT_EQ(navigation.supportedInterfaceOrientations(), supportedInterfaceOrientations(navigation));
    EXPECT_EQ(navigation.shouldAutorotate(), shouldAutorotate(navigation));

    navigation.popViewControllerAnimated(false);
    EXPECT_EQ(supportedInterfaceOrientations(navigation), unsigned(os::InterfaceOrientationMaskPortrait));
}

TEST(NavigationOrientation, AnEmptyStackAnswersForItself) {
    os::NavigationController navigation;
    using namespace UINavigationControllerExtensions;
    // The qualified call skips the container's own override and gives the base class's default to
    // compare with.
    EXPECT_EQ(supportedInterfaceOrientations(navigation), navigation.os::ViewController::supportedInterfaceOrientations());
    EXPECT_EQ(shouldAutorotate(navigation), navigation.os::ViewController::shouldAutorotate());
}
