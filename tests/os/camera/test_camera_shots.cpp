// The camera screen of several shots over a fake camera.
#include "os/camera/CameraShotsController.h"

#include "os/camera/CameraPreviewView.h"
#include "os/camera/FakeCameraCapture.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::CameraShotsController;

// One solid colour per frame lets a test tell by comparing whole pictures which frame a shot was
// taken from.
QImage colour(Qt::GlobalColor c) {
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(c);
    return picture;
}

// Shows the shots screen over a fake camera in a real window. A test presents a screen, calls
// countFrames() for its new capture, and then moves the camera on with nextFrame(). The outcomes
// gather in finished and cancels.
class CameraShots : public ::testing::Test {
protected:
    CameraShots() {
        // The order matters: the first shot is expected to be red and the second green.
        devices.setFrames({colour(Qt::red), colour(Qt::green), colour(Qt::blue)});
        root = new os::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~CameraShots() override {
        // The window goes first, while the fake devices and their override still exist. No event
        // loop runs here to carry out deleteLater(), so the pending deletions are sent by hand
        // before the members they may use are destroyed.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Both blocks note the report and then dismiss the screen. Tests that need a screen to stay
    // up, or to have no blocks, make their own.
    CameraShotsController* present(int maximum) {
        auto* screen = new CameraShotsController(maximum);
        screen->setFinishedBlock([this](CameraShotsController* s, const QList<QImage>& shots) {
            finished << shots;
            s->dismissViewControllerAnimated(false);
        });
        screen->setCancelledBlock([this](CameraShotsController* s) {
            ++cancels;
            s->dismissViewControllerAnimated(false);
        });
        root->presentViewController(screen, false);
        return screen;
    }

    // The camera's next frame has arrived and the shutter may take it.
    void nextFrame(CameraShotsController* screen) {
        os::FakeCameraCapture* capture = devices.lastCapture();
        ASSERT_NE(capture, nullptr);
        // The count is taken before playing because delivery comes on a later turn of the event
        // loop. The wait ends when the connection made by countFrames() raises it, so without that
        // call it would time out.
        const int before = frames;
        ASSERT_TRUE(capture->playNextFrame());
        ASSERT_TRUE(tltest::waitUntil([&] { return frames > before; }));
        (void)screen;
    }

    // Connects to the newest capture only, so it must be called again after each screen is
    // presented. With root as the context, the connection ends when either object is destroyed.
    void countFrames() {
        QObject::connect(devices.lastCapture(), &os::CameraCapture::frameArrived, root, [this] { ++frames; });
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    os::FakeCameraDevices devices;
    // Refers to devices and so must be declared after it: members are destroyed in reverse order,
    // and the override has to end first.
    os::CameraDevicesOverride useDevices{devices};
    std::unique_ptr<os::Window> window = std::make_unique<os::Window>();
    os::ViewController* root = nullptr;
    // One entry for each finished report, holding the shots handed over in it.
    QList<QList<QImage>> finished;
    int cancels = 0;
    // Frames that have arrived, not frames played.
    int frames = 0;
};

TEST_F(CameraShots, TakesShotsUpToItsLimitAndHandsThemOverOldestFirst) {
    QPointer<CameraShotsController> screen = present(2);
    ASSERT_EQ(root->presentedViewController(), screen.data());
    countFrames();
    EXPECT_EQ(screen->shutterButton()->currentTitle(), QStringLiteral("拍摄"));
    ASSERT_TRUE(screen->capture());
    EXPECT_TRUE(screen->capture()->isRunning());
    // The preview shows the same capture the shots are taken from, not a second one.
    EXPECT_EQ(screen->preview()->capture(), screen->capture());
    // No frame yet: nothing to take, nothing to hand over.
    EXPECT_FALSE(screen->shutterButton()->enabled());
    EXPECT_FALSE(screen->doneButton()->enabled());
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("0/2"));

    nextFrame(screen);
    ASSERT_TRUE(screen->shutterButton()->enabled());
    // Sent as a control event, so the button's wiring to the screen is tested along with the shot.
    screen->shutterButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("1/2"));
    EXPECT_TRUE(screen->doneButton()->enabled());
    nextFrame(screen);
    screen->shutterButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("2/2"));
    // The limit: a further frame takes nothing.
    nextFrame(screen);
    EXPECT_FALSE(screen->shutterButton()->enabled());
    // Called directly, past the disabled button, to show that the controller keeps the limit
    // itself.
    screen->takeShot();
    ASSERT_EQ(screen->shots().size(), 2);
    ASSERT_EQ(screen->shotViews().size(), 2);
    // Index 1 is the second shot, so the thumbnails also run from oldest to newest.
    EXPECT_EQ(screen->shotViews()[1]->image().pixels(), colour(Qt::green));

    screen->doneButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_EQ(finished.size(), 1);
    ASSERT_EQ(finished.first().size(), 2);
    EXPECT_EQ(finished.first()[0], colour(Qt::red));
    // Blue arrived third, after the limit was reached, and is in neither place.
    EXPECT_EQ(finished.first()[1], colour(Qt::green));
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Finishing and dismissing together stop the camera exactly once.
    EXPECT_EQ(devices.lastCapture()->stopCount(), 1);
}

TEST_F(CameraShots, SixShotsByDefaultAndAtLeastOne) {
    EXPECT_EQ(CameraShotsController().maximumShots(), 6);
    // Zero and negative limits are raised to 1, so a screen can take at least one shot.
    EXPECT_EQ(CameraShotsController(0).maximumShots(), 1);
    EXPECT_EQ(CameraShotsController(-2).maximumShots(), 1);
}

TEST_F(CameraShots, CancelAndDoneWithoutShotsReportACancelOnce) {
    // Both passes share one fixture, so cancels is reset each time. A frame has arrived in each
    // pass but no shot was taken, which is what turns done() into a cancel.
    for (bool viaDone : {false, true}) {
        cancels = 0;
        CameraShotsController* screen = present(6);
        countFrames();
        nextFrame(screen);
        // done() is called directly because its button is disabled while there are no shots.
        if (viaDone)
            screen->done();
        else
            screen->cancelButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_FALSE(devices.lastCapture()->isRunning());
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST_F(CameraShots, EachScreenReportsOnce) {
    // Made without present(), whose blocks would dismiss the screen. These only count, so the
    // screen stays up and can be told to end again.
    CameraShotsController* screen = new CameraShotsController(3);
    int reports = 0;
    screen->setFinishedBlock([&](CameraShotsController*, const QList<QImage>&) { ++reports; });
    screen->setCancelledBlock([&](CameraShotsController*) { ++reports; });
    root->presentViewController(screen, false);
    countFrames();
    nextFrame(screen);
    screen->takeShot();
    screen->done();
    // The first done() has already reported, so this call and the cancel() after it must do
    // nothing: three calls, one report.
    screen->done();
    screen->cancel();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(screen->hasFinished());
    // Disabled because the screen has finished, not because of the limit: only one of three shots
    // was taken.
    EXPECT_FALSE(screen->shutterButton()->enabled());
    // The block decides: the screen is still shown.
    EXPECT_EQ(root->presentedViewController(), screen);
}

TEST_F(CameraShots, WithoutACameraItSaysSoAndOnlyCancelWorksDismissingItself) {
    // Set before the screen is made, so that it finds no camera from the start.
    devices.setHasCamera(false);
    // No blocks are set, so this also covers the default: a cancel nobody handles dismisses the
    // screen itself.
    auto* screen = new CameraShotsController;
    root->presentViewController(screen, false);
    EXPECT_FALSE(screen->capture());
    EXPECT_EQ(screen->countLabel()->text(), CameraShotsController::kNoCameraText);
    EXPECT_FALSE(screen->shutterButton()->enabled());
    EXPECT_FALSE(screen->doneButton()->enabled());
    // With no capture and no frame the call returns without adding a shot.
    screen->takeShot();
    EXPECT_TRUE(screen->shots().isEmpty());
    EXPECT_TRUE(screen->cancelButton()->enabled());
    screen->cancelButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
