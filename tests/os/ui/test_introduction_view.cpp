/*
 * Drives an introduction of side-by-side pages through synthesized drags and taps, and checks
 * where it stands and what its delegate hears. Scrolling onto the empty page behind the last, or
 * pressing skip, calls a hook that by default finishes the introduction; a subclass can override
 * the hooks and keep it open. Finishing fades the view out first and tells the delegate
 * afterwards. Animations are off in the fixture, so results show at once, except in the test of
 * the fade, which turns them on and advances a manual clock.
 */
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/IntroductionView.h"
#include "os/ui/PageControl.h"
#include "tests/support/ManualClockScope.h"

#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

using namespace os;

namespace {

// Writes the different callbacks into one list of strings, so a test checks their order across
// kinds and notices extra calls as well as missing ones.
class RecordingIntroDelegate : public IntroductionDelegate {
public:
    QStringList calls;
    void introductionDidChangeToPage(IntroductionView&, int index) override {
        calls << QStringLiteral("page %1").arg(index);
    }
    void introductionDidPressSkip(IntroductionView&) override { calls << QStringLiteral("skip"); }
    void introductionDidFinish(IntroductionView&, IntroductionFinishType type) override {
        calls << (type == IntroductionFinishType::SwipeOut ? QStringLiteral("finish swipe-out")
                                                           : QStringLiteral("finish skip-button"));
    }
};

// Takes the two actions for itself, as an app may.
class OwnActionsIntro : public IntroductionView {
public:
    using IntroductionView::IntroductionView;
    int skips = 0;
    int swipeOuts = 0;
    // The base version is not called, so neither the delegate's skip call nor the finish takes
    // place.
    void didPressSkipButton() override { ++skips; }
    void didSwipePastLastPage() override { ++swipeOuts; }
};

// Each page gets its own content view, tagged from 100 upwards. All pages are made with the same
// frame; laying them side by side is left to the introduction.
QList<IntroductionPage*> makePages(int count, const Rect& frame) {
    QList<IntroductionPage*> pages;
    for (int i = 0; i < count; ++i) {
        auto* content = new View;
        content->setTag(100 + i);
        pages.append(new IntroductionPage(frame, content));
    }
    return pages;
}

// Drags one page to the left, slowly enough to count as a drag, not a flick.
void swipeLeft(View* root) { synth::pan(root, {300, 300}, {50, 300}, 10, 2.0); }
// The same 250 points the other way, two thirds of a 375-point page.
void swipeRight(View* root) { synth::pan(root, {50, 300}, {300, 300}, 10, 2.0); }

class IntroductionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills the root, so drags given in the root's coordinates land on the introduction.
        intro = new IntroductionView(root.bounds());
        intro->setDelegate(&delegate);
        root.addSubview(intro);
    }

    tltest::ManualClockScope clock;
    AnimationsEnabledScope animationsOff{false};
    View root{Rect(0, 0, 375, 667)};
    IntroductionView* intro = nullptr;
    RecordingIntroDelegate delegate;
};

}  // namespace

TEST_F(IntroductionViewTest, PagesLieSideBySideWithAnEmptyPageBeyondTheLast) {
    intro->buildIntroductionWithPages(makePages(3, root.bounds()));
    ASSERT_EQ(intro->pages().size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each page is moved one width further than the last: with 375 points, page 2 starts at
        // 750.
        EXPECT_EQ(intro->pages()[i]->frame(), Rect(375.0 * i, 0, 375, 667));
        ASSERT_NE(intro->pages()[i]->contentView(), nullptr);
        EXPECT_EQ(intro->pages()[i]->contentView()->frame(), Rect(0, 0, 375, 667));
        EXPECT_EQ(intro->pages()[i]->superview(), intro->pageScrollView());
    }
    // Three pages and the empty one behind them make four widths, 1500 points. That extra width is
    // what lets a swipe on the last page scroll on.
    EXPECT_EQ(intro->pageScrollView()->contentSize(), Size(375 * 4, 667));
    EXPECT_TRUE(intro->pageScrollView()->pagingEnabled());
    EXPECT_EQ(intro->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(intro->pageControl()->currentPage(), 0);
    EXPECT_EQ(intro->currentPageIndex(), 0);
    // Skip button on the right, page control centred, both near the bottom.
    const Rect skip = intro->rightSkipButton()->frame();
    EXPECT_GT(skip.minX(), 375 / 2.0);
    EXPECT_LE(skip.maxX(), 375);
    EXPECT_GT(skip.minY(), 667 / 2.0);
    EXPECT_DOUBLE_EQ(intro->pageControl()->frame().midX(), 375 / 2.0);
    EXPECT_FALSE(intro->rightSkipButton()->hidden());
}

TEST_F(IntroductionViewTest, SwipesTurnPagesAndTellTheDelegate) {
    intro->buildIntroductionWithPages(makePages(3, root.bounds()));
    swipeLeft(&root);
    EXPECT_EQ(intro->currentPageIndex(), 1);
    EXPECT_EQ(intro->pageControl()->currentPage(), 1);
    EXPECT_EQ(intro->pageScrollView()->contentOffset(), Point(375, 0));
    swipeLeft(&root);
    swipeRight(&root);
    EXPECT_EQ(intro->currentPageIndex(), 1);
    // The full list shows that a page turned back to is reported again, and that each swipe is
    // reported once.
    EXPECT_EQ(delegate.calls, (QStringList{"page 1", "page 2", "page 1"}));
    EXPECT_FALSE(intro->isFinished());

    // The page control turns pages too.
    synth::tap(intro->pageControl(), Point{intro->pageControl()->bounds().size.width - 2, 18});
    // The tap near the right end of the control steps forward from page 1 to page 2, whose offset
    // is 2 x 375 = 750.
    EXPECT_EQ(intro->currentPageIndex(), 2);
    EXPECT_EQ(intro->pageScrollView()->contentOffset(), Point(750, 0));
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("page 2"));
}

TEST_F(IntroductionViewTest, SwipingPastTheLastPageFinishesAfterTheFadeOut) {
    // Overrides the fixture's setting for this test, since without animations the start and the
    // end of the fade could not be told apart.
    AnimationsEnabledScope animations(true);
    intro->buildIntroductionWithPages(makePages(2, root.bounds()));
    swipeLeft(&root);
    clock.advanceSeconds(1);
    // Drops the report of page 1, so that whatever appears from here on belongs to the second
    // swipe.
    delegate.calls.clear();
    swipeLeft(&root);
    // Resting on the empty page past the last starts the fade-out.
    for (int step = 0; step < 120 && !intro->isFinished(); ++step)
        clock.advanceSeconds(1.0 / 60);
    // The loop gives up after 120 steps of a sixtieth, two seconds of manual time, so a view that
    // does not finish fails here rather than hanging. The finished state is set when the fade
    // starts, before the delegate is told.
    ASSERT_TRUE(intro->isFinished());
    EXPECT_TRUE(delegate.calls.isEmpty()) << "the delegate hears of it once the view has faded";
    clock.advanceSeconds(IntroductionView::kFadeOutDuration + 0.05);
    // An exact match also shows that the empty page was not reported as a page of its own.
    EXPECT_EQ(delegate.calls, (QStringList{"finish swipe-out"}));
    EXPECT_TRUE(intro->hidden());
    EXPECT_EQ(intro->alpha(), 0);
    // Finishing again does nothing.
    intro->finishIntroductionWithType(IntroductionFinishType::SkipButton);
    // Leaves a second finish enough time to fade and report, if there were one.
    clock.advanceSeconds(1);
    EXPECT_EQ(delegate.calls.size(), 1);
}

TEST_F(IntroductionViewTest, SkipButtonTellsTheDelegateAndFinishes) {
    intro->buildIntroductionWithPages(makePages(3, root.bounds()));
    synth::tap(intro->rightSkipButton());
    // The press is reported before the finish it causes.
    EXPECT_EQ(delegate.calls, (QStringList{"skip", "finish skip-button"}));
    EXPECT_TRUE(intro->hidden());
}

TEST_F(IntroductionViewTest, ASubclassMayTakeBothActionsForItself) {
    auto* own = new OwnActionsIntro(root.bounds());
    own->setDelegate(&delegate);
    // Removes the fixture's introduction, so that the subclass alone receives the drags on the
    // root.
    delete intro;
    intro = nullptr;
    root.addSubview(own);
    own->buildIntroductionWithPages(makePages(2, root.bounds()));
    synth::tap(own->rightSkipButton());
    EXPECT_EQ(own->skips, 1);
    swipeLeft(&root);
    swipeLeft(&root);
    // With two pages the first swipe reaches the last page and the second goes past it.
    EXPECT_EQ(own->swipeOuts, 1);
    // Not finished: the last page shows again and stays usable.
    EXPECT_FALSE(own->isFinished());
    EXPECT_FALSE(own->hidden());
    EXPECT_EQ(own->pageScrollView()->contentOffset(), Point(375, 0));
    EXPECT_EQ(own->currentPageIndex(), 1);
    // Going back to the last page after the swipe out is not reported as a page change, and the
    // tap on skip left no entry either.
    EXPECT_EQ(delegate.calls, (QStringList{"page 1"}));
    swipeLeft(&root);
    // A second swipe past the end reaches the hook again, so the first left the view ready for
    // another.
    EXPECT_EQ(own->swipeOuts, 2);
}

TEST_F(IntroductionViewTest, WithoutPagesNothingScrollsAndRebuildingReplacesPages) {
    intro->buildIntroductionWithPages({});
    // With no pages there is no empty extra page either: the content is one width, so a swipe has
    // nowhere to go and cannot finish the introduction.
    EXPECT_EQ(intro->pageScrollView()->contentSize(), Size(375, 667));
    swipeLeft(&root);
    EXPECT_EQ(intro->pageScrollView()->contentOffset(), Point(0, 0));
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_FALSE(intro->isFinished());

    intro->buildIntroductionWithPages(makePages(2, root.bounds()));
    QPointer<IntroductionPage> old = intro->pages().first();
    swipeLeft(&root);
    // Rebuilds with one page while page 1 is showing. That index would no longer exist, so both
    // the index and the offset have to return to 0.
    intro->buildIntroductionWithPages(makePages(1, root.bounds()));
    EXPECT_TRUE(old.isNull()) << "earlier pages are deleted";
    EXPECT_EQ(intro->currentPageIndex(), 0);
    EXPECT_EQ(intro->pageScrollView()->contentOffset(), Point(0, 0));
    EXPECT_EQ(intro->pageControl()->numberOfPages(), 1);
}
