/*
 * Shows and hides progress HUDs over a bare host view and checks their life cycle, content modes
 * and bezel layout. The tests that need a view build a Fixture, which puts time under a manual
 * clock and switches animations off, so a hide ends inside the call or after an exact advance. A
 * test shows a HUD, hides it directly or through the static calls, then reads the delegate's list
 * to see that each end is told once. The fade test switches animations on again to look at the
 * time between the hide call and its end.
 */
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/Label.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Appends on every call, so the list's size is the number of notifications and a second one for
// the same HUD would show.
struct RecordingHUDDelegate : os::ProgressHUDDelegate {
    QList<os::ProgressHUD*> hidden;
    void hudWasHidden(os::ProgressHUD* hud) override { hidden.append(hud); }
};

// Members are destroyed in reverse order, so the host goes while the clock and animation scopes
// are still alive.
struct Fixture {
    os::AnimationsEnabledScope animationsOff{false};
    tltest::ManualClockScope clock;
    std::unique_ptr<os::View> host{new os::View(os::Screen::main().bounds())};
    RecordingHUDDelegate delegate;
};

TEST(ProgressHUDShowing, CoversTheViewAndIsFoundUntilItHasGone) {
    Fixture f;
    EXPECT_EQ(os::ProgressHUD::HUDForView(f.host.get()), nullptr);
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(f.host.get(), true);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->superview(), f.host.get());
    EXPECT_EQ(hud->frame(), f.host->bounds());
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->hidden());
    EXPECT_DOUBLE_EQ(hud->alpha(), 1.0);
    EXPECT_EQ(os::ProgressHUD::HUDForView(f.host.get()), hud);
    // It takes the touches of the view it covers.
    EXPECT_EQ(f.host->hitTest({10, 10}), hud);

    // The guard turns null when the HUD is destroyed, so deletion can be checked without touching
    // a dead pointer.
    QPointer<os::ProgressHUD> guard(hud);
    hud->setDelegate(&f.delegate);
    // The hide asks for animation, but animations are off, so it has ended when the call returns
    // and the clock need not move.
    EXPECT_TRUE(os::ProgressHUD::hideHUDForView(f.host.get(), true));
    EXPECT_EQ(f.delegate.hidden, QList<os::ProgressHUD*>{hud});
    EXPECT_EQ(os::ProgressHUD::HUDForView(f.host.get()), nullptr);
    EXPECT_FALSE(os::ProgressHUD::hideHUDForView(f.host.get(), true));
    // No event loop runs in the test, so pending deferred deletions are delivered by hand before
    // the guard is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(ProgressHUDShowing, NoViewMeansNoHUD) {
    EXPECT_EQ(os::ProgressHUD::showHUDAddedTo(nullptr, true), nullptr);
    EXPECT_EQ(os::ProgressHUD::HUDForView(nullptr), nullptr);
    EXPECT_FALSE(os::ProgressHUD::hideHUDForView(nullptr, false));
}

TEST(ProgressHUDHiding, DelayedHideRunsOnTheClockAndTellsOnce) {
    Fixture f;
    // Made by hand instead of through showHUDAddedTo, so the HUD stays in its superview after
    // hiding and can be asked to hide again further down.
    auto* hud = new os::ProgressHUD(f.host.get());
    f.host->addSubview(hud);
    hud->setDelegate(&f.delegate);
    int completions = 0;
    hud->setCompletionBlock([&] { ++completions; });
    hud->showAnimated(false);
    hud->hideAnimated(true, 1.5);
    // 1.4 s is just short of the 1.5 s delay; the next step brings the clock to 1.6 s, just past
    // it.
    f.clock.advanceSeconds(1.4);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_TRUE(f.delegate.hidden.isEmpty());
    f.clock.advanceSeconds(0.2);
    EXPECT_TRUE(hud->hasFinished());
    EXPECT_TRUE(hud->hidden());
    EXPECT_EQ(hud->superview(), f.host.get());  // stays: removeFromSuperViewOnHide is off
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(f.delegate.hidden.size(), 1);
    // Hiding a finished HUD must tell nobody again. The five seconds would let a leftover timer
    // fire.
    hud->hideAnimated(false);
    f.clock.advanceSeconds(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(f.delegate.hidden.size(), 1);
}

TEST(ProgressHUDHiding, ANewDelayReplacesTheOldAndShowingAgainCancelsIt) {
    Fixture f;
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(f.host.get(), false);
    hud->setDelegate(&f.delegate);
    hud->hideAnimated(true, 1);
    hud->hideAnimated(true, 3);
    // At 2 s the first hide, due at 1 s, would have run if the second call had not replaced it.
    f.clock.advanceSeconds(2);
    EXPECT_TRUE(hud->isShowing());
    // Shown again at 2 s; the clock then reaches 4 s, past the 3 s at which the replaced hide was
    // due.
    hud->showAnimated(false);
    f.clock.advanceSeconds(2);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_TRUE(f.delegate.hidden.isEmpty());
    hud->hideAnimated(false);
    EXPECT_EQ(f.delegate.hidden.size(), 1);
}

TEST(ProgressHUDHiding, FadesOnTheClockAndAnImmediateHideEndsTheFadeOnce) {
    Fixture f;
    // Overrides the fixture's setting until the end of this test, so fades take clock time here.
    os::AnimationsEnabledScope animationsOn(true);
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(f.host.get(), false);
    hud->setDelegate(&f.delegate);
    QPointer<os::ProgressHUD> guard(hud);
    hud->hideAnimated(true);
    EXPECT_FALSE(hud->hasFinished());
    EXPECT_EQ(os::ProgressHUD::HUDForView(f.host.get()), hud);  // fading still counts
    f.clock.advanceSeconds(os::ProgressHUD::kAnimationDuration / 2);
    EXPECT_TRUE(f.delegate.hidden.isEmpty());
    // Cuts the fade short at its half: the end is told now, inside the call.
    EXPECT_TRUE(os::ProgressHUD::hideHUDForView(f.host.get(), false));
    EXPECT_EQ(f.delegate.hidden.size(), 1);
    EXPECT_EQ(os::ProgressHUD::HUDForView(f.host.get()), nullptr);
    // Long enough for the interrupted fade to reach its own end, which must not be told as a
    // second one.
    f.clock.advanceSeconds(1);
    EXPECT_EQ(f.delegate.hidden.size(), 1);

    os::ProgressHUD* second = os::ProgressHUD::showHUDAddedTo(f.host.get(), true);
    second->setDelegate(&f.delegate);
    second->hideAnimated(true);
    f.clock.advanceSeconds(os::ProgressHUD::kAnimationDuration + 0.05);
    EXPECT_TRUE(second->hasFinished());
    EXPECT_EQ(f.delegate.hidden.size(), 2);
}

TEST(ProgressHUDModes, EachModeShowsItsOwnContent) {
    Fixture f;
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(f.host.get(), false);
    // Indeterminate: a running spinner in the bezel.
    auto* spinner = qobject_cast<os::ActivityIndicator*>(hud->indicatorView());
    // The cast gives null for another view type, so this checks the type and protects the calls
    // below.
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isDescendantOf(hud->bezelView()));

    hud->setMode(os::ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("网络不可用"));
    // Text mode has no indicator view at all, rather than a hidden one.
    EXPECT_EQ(hud->indicatorView(), nullptr);
    EXPECT_EQ(hud->labelText(), QStringLiteral("网络不可用"));
    EXPECT_FALSE(hud->label()->hidden());

    auto* icon = new os::View(os::Rect(0, 0, 28, 28));
    hud->setCustomView(icon);
    EXPECT_TRUE(icon->hidden());  // not in custom view mode
    hud->setMode(os::ProgressHUD::Mode::CustomView);
    EXPECT_FALSE(icon->hidden());
    EXPECT_EQ(icon->superview(), hud->bezelView());
    EXPECT_LT(icon->frame().maxY(), hud->label()->frame().minY());
    // One content colour reaches both the custom view's tint and the label's text.
    hud->setContentColor(os::white());
    EXPECT_EQ(icon->tintColor(), os::white());
    EXPECT_EQ(hud->label()->textColor(), os::white());
}

TEST(ProgressHUDLayout, BezelHonoursMarginsOffsetAndMinimumSize) {
    Fixture f;
    os::ProgressHUD* hud = os::ProgressHUD::showHUDAddedTo(f.host.get(), false);
    hud->setMode(os::ProgressHUD::Mode::Text);
    hud->setMinSize({45, 45});
    hud->setMargin(15);
    hud->setHorizontalMargin(25);
    hud->setOffset({0, -84});
    hud->setLabelText(QStringLiteral("保存成功"));
    const os::Rect bezel = hud->bezelView()->frame();
    const os::Rect label = hud->label()->frame();
    EXPECT_NEAR(bezel.midX(), f.host->bounds().midX(), 0.5);
    EXPECT_NEAR(bezel.midY(), f.host->bounds().midY() - 84, 0.5);
    // The label's frame is relative to the bezel, so its x is the horizontal margin. Both sides
    // add 2 x 25 = 50 to the width, and top and bottom add 2 x 15 = 30 to the height unless the
    // minimum of 45 is larger.
    EXPECT_NEAR(label.x(), 25, 0.5);
    EXPECT_NEAR(bezel.width(), label.width() + 50, 0.5);
    EXPECT_NEAR(bezel.height(), std::max(45.0, label.height() + 30), 0.5);

    // Empty: the minimum size; long text wraps inside the view's width.
    hud->setHorizontalMargin(15);
    hud->setLabelText(QString());
    // Without text the margins come to 15 + 15 = 30 each way, less than 45, so the minimum size
    // decides both sides.
    EXPECT_EQ(hud->bezelView()->frame().size, os::Size(45, 45));
    // Zero lifts the limit on lines, which lets the 200 characters wrap.
    hud->setLabelNumberOfLines(0);
    hud->setLabelText(QString(200, QChar(0x6587)));
    const os::Rect wide = hud->bezelView()->frame();
    EXPECT_GE(wide.minX(), 15);
    EXPECT_LE(wide.maxX(), f.host->bounds().width() - 15);
    // The copied frame still holds the height of the earlier short text.
    EXPECT_GT(hud->label()->frame().height(), 2 * label.height());
}

}  // namespace
