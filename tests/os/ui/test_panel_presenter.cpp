/*
 * Drives a panel presenter through its whole cycle: present a panel, let it arrive, dismiss it by
 * a call, a tap beside it, a replacement or the presenter's end, and check that its dismiss block
 * runs exactly once. Panels appear in a window layer of their own above the app's window, or
 * inside a host view when the options name one. Time moves only when a test advances the manual
 * clock, so animations can be stopped halfway. What a dismissal leaves behind is deleted later
 * from the event loop, which is why tests drain events before checking that views are gone.
 */
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/PanelPresenter.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace os;

namespace {

struct PanelPresenterTest : ::testing::Test {
    tltest::ManualClockScope clock;
    // Without animations a dismissal is complete when the call or tap returns. Tests that need the
    // time in between open a scope of their own with true.
    AnimationsEnabledScope animations{false};
    std::unique_ptr<Window> app;
    std::unique_ptr<PanelPresenter> presenter = std::make_unique<PanelPresenter>();
    int dismissals = 0;

    void SetUp() override {
        app = std::make_unique<Window>();
        app->makeKeyAndVisible();
    }
    // The presenter goes first, while the app window and the counter its block may write to are
    // still there; draining then carries out the deletions it put off, so none leak into the next
    // test.
    void TearDown() override {
        presenter.reset();
        tltest::drainEvents();
    }
    // The block holds the fixture, not a copy of the counter, so resetting dismissals to 0 between
    // cases also works for blocks handed out earlier.
    PanelPresenter::DismissBlock counting() {
        return [this] { ++dismissals; };
    }
    // A width of 0 leaves the width to the presenter: a panel that slides up is then stretched
    // across its container.
    static View* sheet(double width = 0, double height = 200) {
        auto* view = new View(Rect(0, 0, width, height));
        view->setBackgroundColor(white());
        return view;
    }
};

}  // namespace

// The resting frames follow from a 375 by 667 screen. A panel sliding up sits on the bottom edge,
// 667 - 200 = 467, and a narrower one is centred across, (375 - 300) / 2 = 37.5. A centred one is
// halved both ways: (375 - 280) / 2 = 47.5 and (667 - 160) / 2 = 253.5.
TEST_F(PanelPresenterTest, EachStyleAndBackdropShowsTheWayItSays) {
    struct Case {
        PanelStyle style;
        PanelBackdrop backdrop;
        Size size;
        Rect resting;
        QColor backdropColour;
    } cases[] = {
        {PanelStyle::SlideUp, PanelBackdrop::Dimmed, {0, 200}, {0, 467, 375, 200}, black(0.4)},
        {PanelStyle::SlideUp, PanelBackdrop::Clear, {300, 150}, {37.5, 517, 300, 150}, clearColor()},
        {PanelStyle::Centre, PanelBackdrop::Dimmed, {280, 160}, {47.5, 253.5, 280, 160}, black(0.4)},
        {PanelStyle::Centre, PanelBackdrop::Clear, {280, 160}, {47.5, 253.5, 280, 160}, clearColor()},
    };
    for (const Case& c : cases) {
        // Style in the tens and backdrop in the units, so a failure tells which case it came from.
        SCOPED_TRACE(int(c.style) * 10 + int(c.backdrop));
        dismissals = 0;
        View* panel = sheet(c.size.width, c.size.height);
        presenter->present(panel, {c.style, c.backdrop}, counting());
        ASSERT_TRUE(presenter->isPresented());
        Window* layer = presenter->window();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->windowLevel(), PanelPresenter::kWindowLevel);
        EXPECT_GT(layer->windowLevel(), app->windowLevel());
        EXPECT_FALSE(layer->hidden());
        EXPECT_EQ(Window::allWindows().back(), layer) << "the layer is in front of the app's window";
        EXPECT_EQ(panel->window(), layer);
        EXPECT_EQ(panel->frame(), c.resting);
        EXPECT_EQ(panel->alpha(), 1);
        EXPECT_EQ(presenter->backdropView()->backgroundColor(), c.backdropColour);
        EXPECT_EQ(presenter->backdropView()->frame(), Rect(0, 0, 375, 667));

        // A tap on the panel stays there; one beside it dismisses, over
        // either backdrop.
        EXPECT_EQ(synth::tap(panel), panel);
        EXPECT_TRUE(presenter->isPresented());
        View* backdrop = presenter->backdropView();
        EXPECT_EQ(synth::tap(layer, Point{5, 5}), backdrop);
        EXPECT_FALSE(presenter->isPresented());
        // The layer can still be read here because dismissal only hides it; its deletion waits for
        // the event loop.
        EXPECT_TRUE(layer->hidden());
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(Window::keyWindow(), app.get()) << "the app's window is key again";

        // Taken after the dismissal, while the panel still exists, so that the pointer turns null
        // only through the drain that follows.
        QPointer<View> gone(panel);
        tltest::drainEvents();
        EXPECT_TRUE(gone.isNull()) << "the panel goes with its layer";
    }
}

TEST_F(PanelPresenterTest, ThePanelComesAndGoesOverItsDuration) {
    // Overrides the fixture's scope until the test ends.
    AnimationsEnabledScope on(true);
    struct Case {
        PanelStyle style;
        // How far below its resting place the panel is drawn at the start,
        // and how opaque.
        double belowAtStart;
        double alphaAtStart;
    } cases[] = {
        {PanelStyle::SlideUp, 200, 1},
        {PanelStyle::Centre, 0, 0},
        {PanelStyle::Fade, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        dismissals = 0;
        View* panel = sheet();
        PanelOptions options{c.style};
        options.duration = 0.3;
        presenter->present(panel, options, counting());
        // One frame in, the panel has already moved a little from its start, hence the wide
        // tolerances: about 200 below its place for a slide, and nearly transparent for the other
        // two styles.
        clock.advanceSeconds(kAnimationFrameInterval);
        EXPECT_NEAR(panel->presentationFrame().y() - presenter->restingFrame().y(), c.belowAtStart, 30);
        EXPECT_NEAR(panel->presentationAlpha(), c.alphaAtStart, 0.2);
        EXPECT_LT(presenter->backdropView()->presentationAlpha(), 0.2);
        // With the frame before it this passes the 0.3 s duration, so the values drawn must now
        // equal the final ones exactly.
        clock.advanceSeconds(0.3);
        EXPECT_EQ(panel->presentationFrame(), presenter->restingFrame());
        EXPECT_EQ(panel->presentationAlpha(), 1);
        EXPECT_EQ(presenter->backdropView()->presentationAlpha(), 1);

        presenter->dismiss();
        EXPECT_TRUE(presenter->isDismissing());
        // Halfway through the 0.3 s the layer must still be visible and the block unsent; the next
        // step brings the total to 0.35 s, past the end.
        clock.advanceSeconds(0.15);
        EXPECT_EQ(dismissals, 0) << "the block waits until the panel has gone";
        EXPECT_FALSE(presenter->window()->hidden());
        clock.advanceSeconds(0.2);
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(presenter->panel(), nullptr);
        tltest::drainEvents();
    }
}

// Each case ends the panel another way, several of them twice over, such as a tap followed by a
// call while the panel is still leaving. Whichever comes first, the block must run once, and
// nothing that happens later may run it again.
TEST_F(PanelPresenterTest, TheDismissBlockRunsOnceHoweverThePanelGoes) {
    AnimationsEnabledScope on(true);
    struct Case {
        const char* name;
        bool animated;
        std::function<void(PanelPresenterTest&)> dismiss;
    } cases[] = {
        {"backdrop tap", false, [](PanelPresenterTest& t) { synth::tap(t.presenter->window(), Point{5, 5}); }},
        {"backdrop tap, animated", true, [](PanelPresenterTest& t) { synth::tap(t.presenter->window(), Point{5, 5}); }},
        {"dismiss", false, [](PanelPresenterTest& t) { t.presenter->dismiss(false); }},
        {"dismiss, animated", true, [](PanelPresenterTest& t) { t.presenter->dismiss(true); }},
        {"dismiss twice", true,
         [](PanelPresenterTest& t) {
             t.presenter->dismiss(true);
             t.presenter->dismiss(true);
         }},
        {"backdrop tap and dismiss", false,
         [](PanelPresenterTest& t) {
             synth::tap(t.presenter->window(), Point{5, 5});
             t.presenter->dismiss(false);
         }},
        {"backdrop tap, then dismiss while it goes", true,
         [](PanelPresenterTest& t) {
             synth::tap(t.presenter->window(), Point{5, 5});
             t.presenter->dismiss(false);
         }},
        {"dismiss, then a tap while it goes", true,
         [](PanelPresenterTest& t) {
             // Fetched before the dismissal so that the tap lands on the layer that is leaving,
             // whatever the presenter reports by then.
             QPointer<Window> layer = t.presenter->window();
             t.presenter->dismiss(true);
             synth::tap(layer, Point{5, 5});
         }},
        {"presenter destroyed", false, [](PanelPresenterTest& t) { t.presenter.reset(); }},
        {"presenter destroyed while it goes", true,
         [](PanelPresenterTest& t) {
             t.presenter->dismiss(true);
             t.presenter.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases that destroy the presenter leave it null, so the next one needs a new one.
        if (!presenter)
            presenter = std::make_unique<PanelPresenter>();
        // Nested in the scope above, it sets animation for this case alone.
        AnimationsEnabledScope animated(c.animated);
        dismissals = 0;
        presenter->present(sheet(), {PanelStyle::SlideUp}, counting());
        // Lets the panel finish arriving, so the case acts on one at rest; the same step after it
        // lets an animated departure finish.
        clock.advanceSeconds(1);
        c.dismiss(*this);
        clock.advanceSeconds(1);
        EXPECT_EQ(dismissals, 1);
        if (presenter) {
            EXPECT_FALSE(presenter->isPresented());
            EXPECT_FALSE(presenter->isDismissing());
            // Dismissing when nothing is shown must not bring the old block back.
            presenter->dismiss(false);
        }
        // Deferred deletions and leftover animations get their chance to run the block a second
        // time before the count is checked again.
        tltest::drainEvents();
        clock.advanceSeconds(1);
        EXPECT_EQ(dismissals, 1);
    }
}

TEST_F(PanelPresenterTest, ABackdropTapCanBeTurnedOff) {
    PanelOptions options{PanelStyle::Centre, PanelBackdrop::Clear};
    options.dismissOnBackdropTap = false;
    presenter->present(sheet(200, 100), options, counting());
    EXPECT_EQ(synth::tap(presenter->window(), Point{5, 5}), presenter->backdropView())
        << "the backdrop still keeps the tap from the app";
    EXPECT_TRUE(presenter->isPresented());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(PanelPresenterTest, PanelsComeOneAfterAnother) {
    std::vector<QString> log;
    // Makes a block that appends its label to the log, so the log shows the order in which the
    // panels were dismissed.
    const auto note = [&log](const QString& what) { return [&log, what] { log.push_back(what); }; };

    View* first = sheet();
    presenter->present(first, {PanelStyle::SlideUp}, note(QStringLiteral("first")));
    presenter->dismiss(false);
    View* second = sheet(200, 100);
    presenter->present(second, {PanelStyle::Centre}, note(QStringLiteral("second")));
    EXPECT_TRUE(presenter->isPresented());
    EXPECT_EQ(presenter->panel(), second);
    EXPECT_EQ(second->frame(), Rect(87.5, 283.5, 200, 100));

    // A new panel replaces the one shown, whose block runs first.
    View* third = sheet();
    presenter->present(third, {PanelStyle::SlideUp}, note(QStringLiteral("third")));
    // Already complete when present returns: the replaced panel's block ran inside that call.
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(presenter->panel(), third);
    EXPECT_FALSE(third->window()->hidden());

    // A dismiss block presents the next panel.
    View* fourth = sheet(300, 120);
    presenter->dismiss(false);
    ASSERT_EQ(log.back(), QStringLiteral("third"));
    // The block calls present from within the dismissal of its own panel. The presenter must have
    // let go of the old panel by then, or finishing that dismissal would take the new one with it.
    presenter->present(sheet(), {}, [&] {
        log.push_back(QStringLiteral("fifth"));
        presenter->present(fourth, {PanelStyle::Centre}, note(QStringLiteral("sixth")));
    });
    synth::tap(presenter->window(), Point{5, 5});
    EXPECT_EQ(log.back(), QStringLiteral("fifth"));
    EXPECT_TRUE(presenter->isPresented());
    EXPECT_EQ(presenter->panel(), fourth);
    EXPECT_FALSE(fourth->window()->hidden());
    tltest::drainEvents();
    EXPECT_EQ(presenter->panel(), fourth) << "the layer of the one before goes, not this one";
    synth::tap(presenter->window(), Point{5, 5});
    EXPECT_EQ(log.back(), QStringLiteral("sixth"));
    // First, second, third, fifth and sixth: one entry for each panel, none repeated.
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(PanelPresenterTest, ANewPanelWhileTheLastOneGoesStaysUp) {
    AnimationsEnabledScope on(true);
    int firstGone = 0;
    presenter->present(sheet(), {PanelStyle::SlideUp}, [&] { ++firstGone; });
    clock.advanceSeconds(1);
    presenter->dismiss();
    clock.advanceSeconds(0.1);
    View* next = sheet(280, 160);
    presenter->present(next, {PanelStyle::Centre}, counting());
    // The block of the panel cut short runs by the time present returns, without waiting for its
    // animation.
    EXPECT_EQ(firstGone, 1);
    // Long enough for the first panel's departure to have ended; its completion must not hide or
    // fade the panel that took its place.
    clock.advanceSeconds(1);
    EXPECT_TRUE(presenter->isPresented());
    EXPECT_EQ(presenter->panel(), next);
    EXPECT_EQ(next->presentationAlpha(), 1);
    EXPECT_EQ(presenter->backdropView()->presentationAlpha(), 1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(firstGone, 1);
}

// The host's bounds replace the screen in the layout: a sheet without a width becomes 320 wide and
// rests at 180 - 80 = 100. There is no window then, and dismissal must leave the host without
// subviews, the panel leaving at once and the rest by the time events are drained.
TEST_F(PanelPresenterTest, AHostViewTakesThePanelInsteadOfAWindow) {
    View host(Rect(0, 0, 320, 180));
    PanelOptions options{PanelStyle::SlideUp, PanelBackdrop::Dimmed};
    options.host = &host;
    View* panel = sheet(0, 80);
    presenter->present(panel, options, counting());
    EXPECT_EQ(presenter->window(), nullptr);
    EXPECT_TRUE(panel->isDescendantOf(&host));
    EXPECT_EQ(panel->frame(), Rect(0, 100, 320, 80));
    View* backdrop = presenter->backdropView();
    EXPECT_EQ(synth::tap(&host, Point{5, 5}), backdrop);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(panel->isDescendantOf(&host));
    tltest::drainEvents();
    EXPECT_TRUE(host.subviews().isEmpty());
}

// A null panel is ignored along with its block, which a later dismiss does not run either.
TEST_F(PanelPresenterTest, NoPanelPresentsNothing) {
    presenter->present(nullptr, {}, counting());
    EXPECT_FALSE(presenter->isPresented());
    EXPECT_EQ(presenter->window(), nullptr);
    presenter->dismiss();
    EXPECT_EQ(dismissals, 0);
}

// Unlike the other two styles, a fade does not compute a place: the frame set before present is
// kept as the resting frame.
TEST_F(PanelPresenterTest, AFadedPanelRestsWhereItsFramePlacesIt) {
    View* panel = sheet(300, 120);
    panel->setFrame(Rect(10, 211, 300, 120));
    presenter->present(panel, {PanelStyle::Fade}, counting());
    EXPECT_EQ(presenter->restingFrame(), Rect(10, 211, 300, 120));
    EXPECT_EQ(panel->frame(), Rect(10, 211, 300, 120));
    EXPECT_EQ(panel->alpha(), 1);
    presenter->dismiss(false);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(PanelPresenterTest, TheBackdropTapHookRunsBeforeTheDismissal) {
    struct Case {
        bool dismissOnTap;
        int dismissals;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.dismissOnTap);
        dismissals = 0;
        int taps = 0;
        bool presentedAtTap = false;
        PanelOptions options{PanelStyle::Fade, PanelBackdrop::Clear};
        options.dismissOnBackdropTap = c.dismissOnTap;
        // Reading isPresented inside the hook shows the order: it is still true there, even in the
        // case where the same tap then dismisses the panel.
        options.backdropTapped = [&] {
            ++taps;
            presentedAtTap = presenter->isPresented();
        };
        View* panel = sheet(375, 300);
        panel->setFrame(Rect(0, 300, 375, 300));
        presenter->present(panel, options, counting());
        View* backdrop = presenter->backdropView();
        // Sent to the backdrop's parent so that hit testing has to choose; y 50 is above the
        // panel, which covers 300 to 600.
        EXPECT_EQ(synth::tap(backdrop->superview(), Point{50, 50}), backdrop);
        EXPECT_EQ(taps, 1);
        EXPECT_TRUE(presentedAtTap);
        EXPECT_EQ(dismissals, c.dismissals);
        EXPECT_EQ(presenter->isPresented(), !c.dismissOnTap);
        // A tap on the panel is the panel's own.
        if (presenter->isPresented()) {
            synth::tap(panel);
            EXPECT_EQ(taps, 1);
        }
        // Ends the panel still up when taps do not dismiss, before the locals its hook refers to
        // go out of scope.
        presenter->dismiss(false);
        tltest::drainEvents();
    }
}
