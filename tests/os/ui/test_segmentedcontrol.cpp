/*
 * Drives a segmented control with synthesized touches and direct calls, and checks how it divides
 * its width, which selections it reports and how the selection moves when segments come and go.
 * The fixture builds a fresh control of three segments for each test and appends the selected
 * index to one list at every value-changed action, so a test sees both what was chosen and whether
 * anything was sent. Touch points are computed from the control's current segment rectangles.
 */
#include "os/ui/EventSynthesis.h"
#include "os/ui/SegmentedControl.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

struct SegmentedControlTest : ::testing::Test {
    tltest::ManualClockScope clock;
    View root{Rect(0, 0, 375, 100)};
    // Null until SetUp, which hands the control to root as a subview; the fixture itself does not
    // delete it.
    SegmentedControl* control = nullptr;
    std::vector<int> sent;
    void SetUp() override {
        // A width of 300 gives each of the three segments 100 points. The y of 10 does not enter
        // the tests' points, which are in the control's own coordinates.
        control = new SegmentedControl({QStringLiteral("课程"), QStringLiteral("班级"), QStringLiteral("直播")},
                                       Rect(0, 10, 300, 29));
        root.addSubview(control);
        // The index is read while the action runs. That matters for a momentary control, whose
        // selection is gone once the action is over.
        control->addTarget([this](Control& c) { sent.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex()); },
                           ControlEventValueChanged);
    }
    // For segment 1 of the untouched control this is (150, 14.5). It is worked out at each call,
    // so it follows later changes of width.
    Point centreOf(int segment) const { return control->rectForSegmentAtIndex(segment).center(); }
};

}  // namespace

TEST_F(SegmentedControlTest, SegmentsShareTheWidth) {
    EXPECT_EQ(control->numberOfSegments(), 3);
    EXPECT_EQ(control->selectedSegmentIndex(), kSegmentedControlNoSegment);
    EXPECT_EQ(control->rectForSegmentAtIndex(1), Rect(100, 0, 100, 29));
    control->setWidth(60, 0);
    EXPECT_EQ(control->rectForSegmentAtIndex(0), Rect(0, 0, 60, 29));
    // Segment 0 is fixed at 60, and the other two share the rest: (300 - 60) / 2 = 120 each.
    EXPECT_EQ(control->rectForSegmentAtIndex(1), Rect(60, 0, 120, 29));
    EXPECT_EQ(control->rectForSegmentAtIndex(2), Rect(180, 0, 120, 29));
    EXPECT_EQ(control->segmentAtPoint({250, 5}), 2);
    // The control ends at 300, so a point at 350 belongs to no segment.
    EXPECT_EQ(control->segmentAtPoint({350, 5}), kSegmentedControlNoSegment);
    EXPECT_EQ(control->rectForSegmentAtIndex(3), Rect());

    // A width of 0 lifts the fixed 60, which would otherwise keep the long title's segment
    // narrower than the others.
    control->setWidth(0, 0);
    control->setTitle(QStringLiteral("一个很长很长的标题"), 0);
    control->setApportionsSegmentWidthsByContent(true);
    EXPECT_GT(control->rectForSegmentAtIndex(0).width(), control->rectForSegmentAtIndex(1).width());
    EXPECT_DOUBLE_EQ(control->rectForSegmentAtIndex(2).maxX(), 300);
}

TEST_F(SegmentedControlTest, TapSelectsAndSendsOnlyChanges) {
    synth::tap(control, centreOf(1));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    synth::tap(control, centreOf(1));
    synth::tap(control, centreOf(2));
    // Three taps give two entries, because the second tap on segment 1 changed nothing.
    EXPECT_EQ(sent, (std::vector<int>{1, 2}));

    // A finger that slides to another segment before lifting chooses nothing.
    synth::press(control, centreOf(0));
    // Pressing only highlights; the selection waits for the release.
    EXPECT_EQ(control->highlightedSegmentIndex(), 0);
    synth::moveTo(control, centreOf(1));
    synth::release(control, centreOf(1));
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(control->highlightedSegmentIndex(), kSegmentedControlNoSegment);

    // With an index, setEnabled concerns one segment; without one, as below, it concerns the whole
    // control.
    control->setEnabled(false, 0);
    synth::tap(control, centreOf(0));
    EXPECT_EQ(control->selectedSegmentIndex(), 2) << "a disabled segment cannot be chosen";
    control->setEnabled(true);
    control->setEnabled(false);
    // Segment 1 was never disabled by itself, so it is the disabled control that refuses this tap.
    synth::tap(control, centreOf(1));
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(SegmentedControlTest, SelectionFromCodeIsCheckedAndSilent) {
    control->setSelectedSegmentIndex(2);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    control->setSelectedSegmentIndex(3);
    control->setSelectedSegmentIndex(-5);
    EXPECT_EQ(control->selectedSegmentIndex(), 2) << "out-of-range indexes are ignored";
    // The no-segment value is the exception to the range check: it clears the selection, where -5
    // was ignored.
    control->setSelectedSegmentIndex(kSegmentedControlNoSegment);
    EXPECT_EQ(control->selectedSegmentIndex(), kSegmentedControlNoSegment);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SegmentedControlTest, InsertAndRemoveKeepTheSelectedSegment) {
    control->setSelectedSegmentIndex(1);
    control->insertSegmentWithTitle(QStringLiteral("首"), 0);
    // The selection stays with its segment and not with its number: a segment inserted in front
    // moves it from 1 to 2.
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(control->titleForSegmentAtIndex(2), QStringLiteral("班级"));
    // An index past the end is brought back to it: 99 becomes 4, after the four segments there are
    // by now.
    control->insertSegmentWithTitle(QStringLiteral("尾"), 99);
    EXPECT_EQ(control->titleForSegmentAtIndex(4), QStringLiteral("尾"));
    const Image image = Image::withColor(rgb(255, 0, 0), {12, 12});
    // A negative index is brought up to 0, so the image goes in front and the selection moves on
    // to 3.
    control->insertSegmentWithImage(image, -3);
    EXPECT_EQ(control->imageForSegmentAtIndex(0), image);
    EXPECT_EQ(control->selectedSegmentIndex(), 3);
    EXPECT_EQ(control->numberOfSegments(), 6);

    control->removeSegmentAtIndex(0);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    // Unlike insertion, removal does not adjust an index out of range: 10 is ignored and five
    // segments stay.
    control->removeSegmentAtIndex(10);
    EXPECT_EQ(control->numberOfSegments(), 5);
    // This removes the selected segment itself, and the selection is cleared instead of passing to
    // a neighbour.
    control->removeSegmentAtIndex(2);
    EXPECT_EQ(control->selectedSegmentIndex(), kSegmentedControlNoSegment);
    // Something is selected again so that removeAllSegments has a selection to clear.
    control->setSelectedSegmentIndex(1);
    control->removeAllSegments();
    EXPECT_EQ(control->numberOfSegments(), 0);
    EXPECT_EQ(control->selectedSegmentIndex(), kSegmentedControlNoSegment);
    EXPECT_EQ(control->titleForSegmentAtIndex(0), QString());
    EXPECT_TRUE(sent.empty());
}

TEST_F(SegmentedControlTest, AMomentaryControlSelectsOnlyDuringTheAction) {
    control->setMomentary(true);
    // No segment has the index -2, so the value would remain if the action never ran.
    int duringAction = -2;
    control->addTarget([&](Control&) { duringAction = control->selectedSegmentIndex(); }, ControlEventValueChanged);
    synth::tap(control, centreOf(2));
    synth::tap(control, centreOf(2));
    EXPECT_EQ(sent, (std::vector<int>{2, 2})) << "every tap is sent";
    EXPECT_EQ(duringAction, 2);
    // The selection is cleared after each action, which is also why a second tap on the same
    // segment counts as a change and is sent.
    EXPECT_EQ(control->selectedSegmentIndex(), kSegmentedControlNoSegment);
}

TEST_F(SegmentedControlTest, ImageSegmentsAndFitting) {
    const Image icon = Image::withColor(rgb(0, 0, 255), {20, 20});
    SegmentedControl images(std::vector<Image>{icon, icon});
    EXPECT_EQ(images.numberOfSegments(), 2);
    EXPECT_EQ(images.imageForSegmentAtIndex(1), icon);
    // With no size to fit into, the control gives its natural size: 52 points for each of the two
    // equal images, 104 in all.
    EXPECT_EQ(images.sizeThatFits({}), Size(104, 29));
    EXPECT_EQ(control->titleColor(), control->tintColor());
    EXPECT_EQ(control->selectedTitleColor(), white());
}
