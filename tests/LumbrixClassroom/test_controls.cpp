/*
 * Builds the classroom's small controls directly, lays them out and reads back frames, colours,
 * titles and images. The play bar tests go further: they synthesise touches on the slider, run the
 * event loop and read the values that the bar's block pushed into a shared vector. Delays in those
 * tests run on a manual clock, so a reset comes due when the test advances it. The factory tests
 * wrap the raw pointers they are given in unique_ptr, which makes the test their owner. No view
 * here is put in a window.
 */
#include "LumbrixClassroom/ChoiceButton.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "LumbrixClassroom/UTLHelpper.h"
#include "LumbrixClassroom/UIButton+LumbrixButton.h"
#include "LumbrixClassroom/UILabel+LumbrixLabel.h"
#include "LumbrixClassroom/UIScrollView+LumbrixScrollView.h"
#include "LumbrixClassroom/UITextField+LumbrixTextField.h"
#include "LumbrixClassroom/barrageSwitch.h"
#include "os/net/Reachability.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Slider.h"
#include "os/ui/TextField.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One handler serves all four buttons and is passed the control that sent the event. Comparing the
// collected pointers in order shows both that a button is wired and that it passes itself, not a
// neighbour.
TEST(FunctionColumn, FourButtonsOneActionAndTheLiveOnlyOnes) {
    LumbrixFunctionView column;
    std::vector<os::Control*> senders;
    column.buttonsAddTarget([&senders](os::Control& c) { senders.push_back(&c); });
    column.fullScreenButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    column.hideCameraButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    column.exchangeButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    column.networkSelectButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(senders, (std::vector<os::Control*>{column.fullScreenButton(), column.hideCameraButton(),
                                                  column.exchangeButton(), column.networkSelectButton()}));
    column.liveStart(true);
    // The three conditions are joined by "or" under one EXPECT_FALSE, so a single button still
    // hidden fails the check.
    EXPECT_FALSE(column.hideCameraButton()->hidden() || column.exchangeButton()->hidden() ||
                 column.networkSelectButton()->hidden());
    // The camera hidden, then the class stops: the camera-shown look again.
    column.hideCameraButton()->setSelected(true);
    // Selection and picture are set by hand because the handler above merely records senders. Both
    // differ from the values checked after liveStart(false), so those checks can pass only if the
    // call really resets them.
    column.hideCameraButton()->setImage(os::Image::named("icon_operation_07"), os::ControlStateNormal);
    column.liveStart(false);
    EXPECT_TRUE(column.hideCameraButton()->hidden() && column.exchangeButton()->hidden() &&
                column.networkSelectButton()->hidden());
    // Full screen does not depend on a running class, so this button has to survive the stop that
    // hides the other three.
    EXPECT_FALSE(column.fullScreenButton()->hidden());
    EXPECT_FALSE(column.hideCameraButton()->selected());
    EXPECT_EQ(column.hideCameraButton()->imageForState(os::ControlStateNormal).name(), "icon_operation_08");
    // Moving the swap button.
    const double before = column.exchangeButton()->frame().y();
    // The new space is taken relative to the current one, and the y below relative to the earlier
    // y, so the test holds whatever the default spacing is. Layout has to run before the frame is
    // read.
    column.setTopSpaceToExchangeBtn(column.topSpaceToExchangeBtn() + 15);
    column.layoutIfNeeded();
    EXPECT_EQ(column.exchangeButton()->frame().y(), before + 15);
}

TEST(FunctionColumn, AFunctionButtonsIconIsTwentyPointsInItsMiddle) {
    LumbrixFunctionButton button(os::Rect(0, 0, 44, 30));
    button.setImage(os::Image::named("icon_operation_01"));
    button.layoutIfNeeded();
    // Centred on both axes: (44 - 20) / 2 = 12 across and (30 - 20) / 2 = 5 down.
    EXPECT_EQ(button.imageView()->frame(), os::Rect(12, 5, 20, 20));
}

TEST(ChoiceButtons, IconAndTitlePlaces) {
    ChoiceButton withIcon(os::Rect(0, 0, 200, 35));
    EXPECT_EQ(withIcon.titleLabel()->font(), os::systemFont(15));
    EXPECT_EQ(withIcon.titleColorForState(os::ControlStateNormal), os::black());
    NetworkModel model;
    model.key = "vote";
    model.name = "电信";
    // The button gets a model made from a copy, so changing the key of the local model further
    // down does not reach this button.
    withIcon.setNetwork(std::make_shared<NetworkModel>(model));
    withIcon.layoutIfNeeded();
    // The icon is 20 points square and centred in the height, (35 - 20) / 2 = 7.5. The title
    // starts at 31 and runs to the button's right edge, 200 - 31 = 169.
    EXPECT_EQ(withIcon.imageView()->frame(), os::Rect(18, 7.5, 20, 20));
    EXPECT_EQ(withIcon.titleLabel()->frame(), os::Rect(31, 0, 169, 35));
    EXPECT_EQ(withIcon.titleForState(os::ControlStateNormal), "电信");
    EXPECT_EQ(withIcon.Network()->key, "vote");

    ChoiceButton noIcon(os::Rect(0, 0, 200, 35));
    // Nothing but the key differs from the first button, so the key decides whether there is an
    // icon. With a key that names no picture the title takes the full 200 points instead of
    // leaving a gap.
    model.key = "no such picture";
    noIcon.setNetwork(std::make_shared<NetworkModel>(model));
    noIcon.layoutIfNeeded();
    EXPECT_EQ(noIcon.titleLabel()->frame(), os::Rect(0, 0, 200, 35));
}

// Gives the tests a bar whose slider is 300 points wide and runs to 3600, so one point along it is
// worth 12. Members are destroyed in reverse order, which keeps the clock and the animation switch
// alive until the views are gone.
class PlayBar : public ::testing::Test {
protected:
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    os::View root{os::Rect(0, 0, 400, 100)};
    // Handed to root in SetUp, so the fixture never deletes it.
    LumbrixVideoControlView* bar = new LumbrixVideoControlView(os::Rect(0, 0, 400, 35));
    std::vector<double> reported;

    void SetUp() override {
        root.addSubview(bar);
        bar->slider()->setFrame(os::Rect(50, 2, 300, 31));
        bar->slider()->setMaximumValue(3600);
        // Collects the reported values in order, so a test can check how many reports there were
        // as well as what they held. The block holds the fixture's this pointer and must not run
        // after the fixture is gone.
        bar->setSliderValueBlock([this](double v) { reported.push_back(v); });
    }
    // Runs queued work while the bar and the vector still exist; members are destroyed after
    // TearDown returns.
    void TearDown() override { tltest::drainEvents(); }
};

TEST_F(PlayBar, ADisabledSliderIgnoresTheUser) {
    // Not continuous means that a drag gives its value when it ends, which the drag test below
    // depends on.
    EXPECT_FALSE(bar->slider()->continuous());
    EXPECT_EQ(bar->slider()->value(), 0);
    // Interaction was not switched on in SetUp, so this meets the slider as the bar made it. The
    // same tap gives 2700 once interaction is on.
    os::synth::tap(bar->slider(), os::Point{225, 15});
    tltest::drainEvents();
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(bar->slider()->value(), 0);
}

TEST_F(PlayBar, ATapAtThreeQuartersSeeksOnceAndShowsThePlayingLook) {
    bar->slider()->setUserInteractionEnabled(true);
    // Selected first, so that the unselected state checked at the end is a change made by the tap
    // and not the starting state.
    bar->playBtn()->setSelected(true);
    os::synth::tap(bar->slider(), os::Point{225, 15});
    tltest::drainEvents();
    // A tap at 225 of 300 points is 0.75 of the range: 0.75 * 3600 = 2700. Comparing the whole
    // vector also catches a second report of the same tap.
    EXPECT_EQ(reported, std::vector<double>{2700});
    EXPECT_EQ(bar->slider()->value(), 2700);
    EXPECT_EQ(bar->playBtnImageView()->image().name(), "pause");
    EXPECT_FALSE(bar->playBtn()->selected());
}

TEST_F(PlayBar, ATapWhileTheThumbIsHeldReportsTheCurrentValueAndTouchResets) {
    bar->slider()->setUserInteractionEnabled(true);
    bar->slider()->setValue(600);
    // Touch down marks the thumb as held. While it is held the tap must not seek: the block gets
    // the current 600, not the 2700 that the tapped place stands for.
    bar->slider()->sendActionsForControlEvents(os::ControlEventTouchDown);
    EXPECT_TRUE(bar->touch());
    os::synth::tap(bar->slider(), os::Point{225, 15});
    tltest::drainEvents();
    EXPECT_EQ(reported, std::vector<double>{600});
    EXPECT_EQ(bar->slider()->value(), 600);
    // Every report lets go of touch a second later.
    clock.advanceSeconds(1.0);
    // Advancing the clock makes the reset due, but it still has to run in the event loop, hence a
    // wait rather than an immediate check.
    ASSERT_TRUE(tltest::waitUntil([&] { return !bar->touch(); }));

    // Releasing the thumb lets go half a second later.
    bar->slider()->sendActionsForControlEvents(os::ControlEventTouchDown);
    bar->slider()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(bar->touch());
    clock.advanceSeconds(0.4);
    // Without this drain the next check would prove little, since a reset that came too early
    // might still be sitting in the queue. The remaining 0.1 s then completes the half second.
    tltest::drainEvents();
    EXPECT_TRUE(bar->touch());
    clock.advanceSeconds(0.1);
    ASSERT_TRUE(tltest::waitUntil([&] { return !bar->touch(); }));
}

TEST_F(PlayBar, ADragReportsOneValueAtItsEnd) {
    bar->slider()->setUserInteractionEnabled(true);
    const os::Rect thumb = bar->slider()->thumbRect();
    // The drag starts at the thumb's own centre so that it takes hold of the thumb. Just one
    // positive value is asked for; the exact end value is left open.
    os::synth::pan(bar->slider(), thumb.center(), {150, 15});
    tltest::drainEvents();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_GT(reported.front(), 0);
}

TEST(Factories, ButtonsLabelsFieldsAndThePager) {
    std::unique_ptr<os::Button> black(UIButtonLumbrixButton::initButtonWithFrame(os::Rect(0, 0, 80, 30), "x",
                                                                                  os::rgb(255, 0, 0), 14, {}));
    EXPECT_EQ(black->backgroundColor(), os::black());
    EXPECT_EQ(black->alpha(), 1);
    EXPECT_TRUE(black->clipsToBounds());
    std::unique_ptr<os::Button> horn(UIButtonLumbrixButton::initHornButtonWithPPTFrame(os::Rect(0, 0, 375, 211)));
    // The horn bar keeps the full width and lies along the bottom of the slide area: 211 - 25 =
    // 186.
    EXPECT_EQ(horn->frame(), os::Rect(0, 186, 375, 25));
    EXPECT_EQ(horn->alpha(), 0.9);
    std::unique_ptr<os::Button> close(UIButtonLumbrixButton::initCloseButtonWithHornButtonFrame(horn->frame()));
    // Placed in the horn bar's own coordinates, hence y 0: it fills the last 50 points, 375 - 50 =
    // 325. Its 12-point picture is centred, (50 - 12) / 2 = 19 and (25 - 12) / 2 = 6.5.
    EXPECT_EQ(close->frame(), os::Rect(325, 0, 50, 25));
    EXPECT_EQ(close->subviews().last()->frame(), os::Rect(19, 6.5, 12, 12));
    std::unique_ptr<os::Button> download(
        UIButtonLumbrixButton::initDownloadBtnWithFrame(os::Rect(0, 0, 60, 44), [](os::Control&) {}));
    auto* arrow = qobject_cast<os::ImageView*>(download->subviews().last());
    // The cast gives null if the last subview is not an image view, so this must stop the test
    // before the frame is read.
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->frame(), os::Rect(24, 12, 17, 20));
    EXPECT_EQ(arrow->image().name(), "下载-默认");
    std::unique_ptr<os::Button> back(UIButtonLumbrixButton::initReturnButton());
    EXPECT_EQ(back->cornerRadius(), 20);

    std::unique_ptr<os::Label> count(UILabelLumbrixLabel::initFlowerNumberLabel());
    EXPECT_EQ(count->text(), "3");
    std::unique_ptr<os::Label> tips(UILabelLumbrixLabel::initFlowerTipsLabelWithFrame(os::Rect(10, 10, 200, 30)));
    EXPECT_TRUE(tips->hidden());
    // The last subview starts at half the label's width, 200 / 2 = 100, and at its bottom edge, y
    // 30, so it hangs below the label's bounds.
    EXPECT_EQ(tips->subviews().last()->frame(), os::Rect(100, 30, 10, 5));

    std::unique_ptr<os::TextField> ask(UITextFieldLumbrixTextField::initAskTFWithFrame(os::Rect(0, 0, 300, 40)));
    EXPECT_EQ(ask->placeholder(), "请输入文字...");
    EXPECT_EQ(ask->leftView()->frame().size, (os::Size{20, 30}));
    EXPECT_EQ(ask->rightViewMode(), os::TextFieldViewMode::Always);
    std::unique_ptr<os::TextField> wide(UITextFieldLumbrixTextField::initLongTFWithFrame(os::Rect(30, 100, 10, 300)));
    // The given x of 30 and width of 10 do not survive. The y fits a 50-point field resting on the
    // given frame's bottom edge: 100 + 300 - 50 = 350.
    EXPECT_EQ(wide->frame(), os::Rect(0, 350, 375, 50));

    std::unique_ptr<os::ScrollView> pager(UIScrollViewLumbrixScrollView::initScrollViewWithTarget(nullptr,
                                                                                                  os::Rect(0, 0, 375, 300)));
    EXPECT_TRUE(pager->pagingEnabled());
    EXPECT_FALSE(pager->bounces());
    EXPECT_FALSE(pager->showsVerticalScrollIndicator());
}

TEST(Factories, TheBulletSwitchIsDrawnAtThreeQuartersWithItsCaption) {
    barrageSwitch toggle(os::Rect(0, 0, 51, 31));
    toggle.layoutIfNeeded();
    EXPECT_EQ(toggle.barrage()->text(), "弹");
    // The scale sits in the transform, so the caption's font is still the unscaled 15 points.
    EXPECT_EQ(toggle.transform(), os::View::scale(0.75, 0.75));
    EXPECT_EQ(toggle.barrage()->font(), os::boldSystemFont(15));
    EXPECT_LT(barrageSwitch::getWidthWithTitle("弹", os::systemFont(15)),
              barrageSwitch::getWidthWithTitle("弹弹", os::systemFont(15)));
}

TEST(Factories, TheNetworkProbeIsNoWithoutAConnection) {
    // The reachability object is shared by the whole process, so the override has to be cleared at
    // the end or later tests would see it. The checks are EXPECT, not ASSERT, so a failure still
    // reaches that last line.
    auto& reachability = os::net::Reachability::shared();
    reachability.setOverride(os::net::Reachability::Status::NotReachable);
    EXPECT_FALSE(UTLHelpper::NetWorkIsOK());
    reachability.setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    EXPECT_TRUE(UTLHelpper::NetWorkIsOK());
    reachability.setOverride(std::nullopt);
}

}  // namespace
