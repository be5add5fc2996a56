// Timers of the main run loop's modes while the user tracks a gesture: a
// default-mode timer waits for a scroll view's drag or a pinch to end and
// then fires once; a common-mode timer keeps firing.
#include "os/foundation/RunLoop.h"
#include "os/foundation/Timer.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/PinchGestureRecognizer.h"
#include "os/ui/ScrollView.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using os::Point;
using os::Rect;
using os::RunLoopMode;

// Holds a scroll view in a root view and two repeating timers: pacing every 80 ms in the default
// mode and heartbeat every 20 ms in the common mode.
class RunLoopModes : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_unique<os::View>(Rect(0, 0, 375, 667));
        scroll = new os::ScrollView(Rect(0, 0, 375, 600));
        scroll->setContentSize({375, 2000});
        root->addSubview(scroll);
        pacing = os::Timer::schedule(80ms, 80ms, true, [this] { ++paced; }, nullptr, RunLoopMode::Default);
        heartbeat = os::Timer::schedule(20ms, 20ms, true, [this] { ++beats; }, nullptr, RunLoopMode::Common);
    }

    // Declared first, so it is set up before the timers and taken down after them; time moves only
    // when a test advances it.
    tltest::ManualClockScope clock;
    std::unique_ptr<os::View> root;
    os::ScrollView* scroll = nullptr;
    std::shared_ptr<os::Timer> pacing;
    std::shared_ptr<os::Timer> heartbeat;
    int paced = 0;
    int beats = 0;
};

TEST_F(RunLoopModes, ADragHoldsDefaultModeTimersThenTheyFireOnce) {
    // Without a gesture both timers run: one pacing firing, and beats at 20, 40, 60 and 80 ms.
    clock.advance(80ms);
    ASSERT_EQ(paced, 1);
    ASSERT_EQ(beats, 4);

    os::synth::press(root.get(), Point{100, 500});
    os::synth::moveTo(root.get(), Point{100, 450});
    os::synth::moveTo(root.get(), Point{100, 400});
    ASSERT_TRUE(scroll->isTracking());
    EXPECT_TRUE(os::runloop::isTracking());
    const int beatsBefore = beats;
    clock.advance(400ms);  // five pacing firings fall due
    EXPECT_EQ(paced, 1);
    EXPECT_EQ(beats, beatsBefore + 20);

    // The release alone delivers the held firing; the clock isn't moved between it and the check.
    os::synth::release(root.get(), Point{100, 400});
    EXPECT_FALSE(os::runloop::isTracking());
    EXPECT_EQ(paced, 2);  // the held firings come as one
    clock.advance(80ms);
    EXPECT_EQ(paced, 3);  // and the timer keeps its pace
}

TEST_F(RunLoopModes, APinchHoldsDefaultModeTimersUntilItEnds) {
    os::PinchGestureRecognizer* pinch = new os::PinchGestureRecognizer;
    scroll->addGestureRecognizer(pinch);
    // Two fingers, told apart by the last argument, move from 100 to 140 points apart.
    os::synth::press(root.get(), Point{150, 300}, 0);
    os::synth::press(root.get(), Point{250, 300}, 1);
    os::synth::moveTo(root.get(), Point{130, 300}, 0);
    os::synth::moveTo(root.get(), Point{270, 300}, 1);
    ASSERT_EQ(pinch->state(), os::GestureRecognizer::State::Changed);
    EXPECT_TRUE(os::runloop::isTracking());
    // Pacing falls due three times in 240 ms and is held, while the heartbeat gets its 240 / 20 =
    // 12.
    clock.advance(240ms);
    EXPECT_EQ(paced, 0);
    EXPECT_EQ(beats, 12);
    os::synth::release(root.get(), Point{130, 300}, 0);
    os::synth::release(root.get(), Point{270, 300}, 1);
    EXPECT_FALSE(os::runloop::isTracking());
    EXPECT_EQ(paced, 1);
}

TEST_F(RunLoopModes, ATimerCancelledDuringTheGestureDoesNotFireAfterIt) {
    // Tracking is switched directly, without a gesture. The firing due at 80 ms is already held
    // when cancel is called, and must be dropped with the timer.
    os::runloop::beginTracking();
    clock.advance(80ms);
    pacing->cancel();
    os::runloop::endTracking();
    EXPECT_EQ(paced, 0);
    EXPECT_EQ(beats, 4);
}

}  // namespace
