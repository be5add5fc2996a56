/*
 * Checks a slider's value limits, thumb geometry, touch handling and animation against a fixture
 * whose numbers are easy to work out by hand. Touches are synthesized in the slider's own
 * coordinates, and its value-changed target appends to a list, so a test can compare the resulting
 * value with what was reported. Animations start switched off; the one animated test turns them on
 * and steps a manual clock.
 */
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Slider.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

// The thumb is 28 wide in a 228-wide slider, so its centre travels 200 points and 50 points of x
// are worth 0.25 in the default 0 to 1 range.
struct SliderTest : ::testing::Test {
    tltest::ManualClockScope clock;
    AnimationsEnabledScope animations{false};
    View root{Rect(0, 0, 300, 100)};
    Slider* slider = nullptr;
    std::vector<double> sent;
    void SetUp() override {
        // Travel of the thumb's centre: 14 ... 214.
        slider = new Slider(Rect(10, 20, 228, 31));
        root.addSubview(slider);
        slider->addTarget([this](Control& c) { sent.push_back(static_cast<Slider&>(c).value()); },
                          ControlEventValueChanged);
    }
};

}  // namespace

TEST_F(SliderTest, ValuesStayWithinTheRange) {
    struct Case {
        double min, max, set, expected;
    } cases[] = {{0, 1, 0.25, 0.25}, {0, 1, 2, 1}, {0, 1, -1, 0}, {10, 20, 15, 15}, {10, 20, 5, 10}};
    // The cases share one slider, so each starts from the last one's range. Going from 0...1 to
    // 10...20 works with the minimum set first, because a minimum above the maximum pushes the
    // maximum up.
    for (const Case& c : cases) {
        slider->setMinimumValue(c.min);
        slider->setMaximumValue(c.max);
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.expected) << c.min << " " << c.max << " " << c.set;
    }
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    slider->setValue(0.8);
    slider->setMaximumValue(0.5);
    EXPECT_EQ(slider->value(), 0.5) << "a lower maximum pulls the value down";
    slider->setMinimumValue(0.9);
    EXPECT_EQ(slider->maximumValue(), 0.9);
    EXPECT_EQ(slider->value(), 0.9);
    EXPECT_TRUE(sent.empty()) << "code changes send nothing";
}

TEST_F(SliderTest, TheThumbSitsAtTheValue) {
    slider->setValue(0.5);
    // x is 0.5 * 200 and y is (31 - 28) / 2, which centres the thumb in the height.
    EXPECT_EQ(slider->thumbRect(), Rect(100, 1.5, 28, 28));
    EXPECT_EQ(slider->trackRectForBounds(Rect(0, 0, 228, 31)), Rect(0, 14.5, 228, 2));
    EXPECT_DOUBLE_EQ(slider->valueForX(64), 0.25);
    EXPECT_EQ(slider->valueForX(-50), 0);
    EXPECT_EQ(slider->valueForX(500), 1);
}

TEST_F(SliderTest, DraggingTheThumbSendsEveryChangeWhenContinuous) {
    // Four moves of the drag give four reports; the press and the release add none.
    synth::pan(slider, Point{14, 15}, Point{114, 15}, 4);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_DOUBLE_EQ(sent.back(), 0.5);
    EXPECT_FALSE(slider->tracking());
}

TEST_F(SliderTest, ANonContinuousSliderSendsOnceWhenLetGo) {
    slider->setContinuous(false);
    synth::press(slider, Point{14, 15});
    synth::moveTo(slider, Point{64, 15});
    EXPECT_TRUE(slider->tracking());
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    EXPECT_TRUE(sent.empty());
    synth::moveTo(slider, Point{214, 15});
    synth::release(slider, Point{214, 15});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], 1);

    // Dragged away and back: nothing changed, nothing sent.
    synth::press(slider, Point{214, 15});
    // The value falls to 0.43 here, (100 - 14) / 200, but the release compares with the value at
    // the press, which was 1.
    synth::moveTo(slider, Point{100, 15});
    synth::release(slider, Point{214, 15});
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SliderTest, OnlyTheThumbIsGrabbed) {
    synth::pan(slider, Point{150, 15}, Point{200, 15});
    EXPECT_EQ(slider->value(), 0) << "a drag along the track away from the thumb moves nothing";
    // A grab off the thumb's centre keeps the offset.
    synth::pan(slider, Point{20, 15}, Point{70, 15});
    // The grab is 6 points right of the centre, so x 70 puts the centre at 64, and (64 - 14) / 200
    // is 0.25.
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    slider->setEnabled(false);
    synth::pan(slider, Point{64, 15}, Point{214, 15});
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
}

TEST_F(SliderTest, AnimatedValueMovesTheThumbOnTheClock) {
    AnimationsEnabledScope on(true);
    slider->setValue(1, true);
    // The value jumps at once while the drawn thumb still stands at its old place.
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(slider->thumbRect().x(), 0);
    clock.advanceSeconds(0.125);
    EXPECT_GT(slider->thumbRect().x(), 0);
    EXPECT_LT(slider->thumbRect().x(), 200);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(slider->thumbRect().x(), 200);
}
