/*
 * Checks a page control lying in a 375 wide root view: how it keeps its page number in range, lays
 * out its dots, answers taps and hides. The fixture builds a fresh control for each test and
 * counts the value-changed events it sends, which tells a page set from code (silent) from one
 * turned by a tap. Taps are given in the control's own coordinates, the hit tests in the root's,
 * where y 38 is the control's 18.
 */
#include "os/ui/EventSynthesis.h"
#include "os/ui/PageControl.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

struct PageControlTest : ::testing::Test {
    tltest::ManualClockScope clock;
    View root{Rect(0, 0, 375, 100)};
    PageControl* control = nullptr;
    int changes = 0;
    void SetUp() override {
        control = new PageControl(Rect(0, 20, 375, 37));
        root.addSubview(control);
        control->addTarget([this](Control&) { ++changes; }, ControlEventValueChanged);
    }
};

}  // namespace

TEST_F(PageControlTest, CurrentPageStaysInRange) {
    struct Case {
        int pages, setPage, expected;
    } cases[] = {{5, 3, 3}, {5, 7, 4}, {5, -2, 0}, {0, 2, 0}, {1, 1, 0}};
    // The cases share one control, so each starts from what the last one left. With 5 pages the
    // range is 0 to 4: 7 becomes 4 and -2 becomes 0. With no pages the current page is 0, not -1.
    for (const Case& c : cases) {
        control->setNumberOfPages(c.pages);
        control->setCurrentPage(c.setPage);
        EXPECT_EQ(control->currentPage(), c.expected) << c.pages << " " << c.setPage;
        EXPECT_EQ(control->displayedPage(), c.expected);
    }
    control->setNumberOfPages(5);
    control->setCurrentPage(4);
    // Page 4 no longer exists among 2 pages, so the control must move to 1 by itself, without
    // another setCurrentPage.
    control->setNumberOfPages(2);
    EXPECT_EQ(control->currentPage(), 1) << "fewer pages pull the current one back";
    control->setNumberOfPages(-3);
    EXPECT_EQ(control->numberOfPages(), 0);
    EXPECT_EQ(changes, 0) << "code changes send nothing";
}

TEST_F(PageControlTest, DotsAreCentredAndSized) {
    // The width is the dots plus the gaps between them: 3 * 7 + 2 * 9 = 39.
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3), Size(39, 37));
    EXPECT_EQ(PageControl::sizeForNumberOfPages(0).width, 0);
    control->setNumberOfPages(3);
    // Centred in 375 by 37: (375 - 39) / 2 = 168 and (37 - 7) / 2 = 15. Each further dot lies 7 +
    // 9 = 16 to the right, so the third starts at 200.
    EXPECT_EQ(control->indicatorRectForPage(0), Rect(168, 15, 7, 7));
    EXPECT_EQ(control->indicatorRectForPage(2), Rect(200, 15, 7, 7));
    EXPECT_EQ(control->sizeThatFits({}), Size(39, 37));
    EXPECT_EQ(control->currentPageIndicatorTintColor(), white());
    control->setCurrentPageIndicatorTintColor(rgb(255, 114, 0));
    EXPECT_EQ(control->currentPageIndicatorTintColor(), rgb(255, 114, 0));
}

TEST_F(PageControlTest, LargerDotsKeepTheirSpacingAndStayCentred) {
    control->setNumberOfPages(3);
    // Only the dots grow, the gap stays 9: 3 * 10 + 2 * 9 = 48. The first dot starts at (375 - 48)
    // / 2 = 163.5 and the third 2 * 19 further on, at 201.5.
    control->setIndicatorDiameter(10);
    EXPECT_EQ(control->indicatorDiameter(), 10);
    EXPECT_EQ(control->sizeThatFits({}), Size(48, 37));
    EXPECT_EQ(control->indicatorRectForPage(0), Rect(163.5, 13.5, 10, 10));
    EXPECT_EQ(control->indicatorRectForPage(2), Rect(201.5, 13.5, 10, 10));
    control->setIndicatorDiameter(-1);
    EXPECT_EQ(control->indicatorDiameter(), 0);
}

TEST_F(PageControlTest, TapsEitherSideOfTheCentreTurnThePage) {
    control->setNumberOfPages(3);
    control->setCurrentPage(1);
    // The centre is at x 187.5, so 300 steps one page forward and 50 one page back.
    synth::tap(control, Point{300, 18});
    EXPECT_EQ(control->currentPage(), 2);
    EXPECT_EQ(changes, 1);
    synth::tap(control, Point{300, 18});
    EXPECT_EQ(control->currentPage(), 2) << "no page after the last";
    EXPECT_EQ(changes, 1) << "nothing changed, nothing sent";
    synth::tap(control, Point{50, 18});
    synth::tap(control, Point{50, 18});
    EXPECT_EQ(control->currentPage(), 0);
    // One event from the first tap and one from each step back, 2 to 1 to 0.
    EXPECT_EQ(changes, 3);

    control->setEnabled(false);
    synth::tap(control, Point{300, 18});
    EXPECT_EQ(control->currentPage(), 0);
}

TEST_F(PageControlTest, DeferredDisplayWaitsForTheUpdate) {
    control->setNumberOfPages(4);
    control->setDefersCurrentPageDisplay(true);
    synth::tap(control, Point{300, 18});
    // The tap moves the logical page at once; the dots stay on 0 until updateCurrentPageDisplay
    // copies it over.
    EXPECT_EQ(control->currentPage(), 1);
    EXPECT_EQ(control->displayedPage(), 0);
    control->updateCurrentPageDisplay();
    EXPECT_EQ(control->displayedPage(), 1);
}

TEST_F(PageControlTest, ASinglePageHidesWhenAsked) {
    control->setNumberOfPages(1);
    EXPECT_FALSE(control->isIndicatorHidden());
    control->setHidesForSinglePage(true);
    EXPECT_TRUE(control->isIndicatorHidden());
    // The point is inside the control's frame (y 20 to 57), so the root gets it only because the
    // control is hidden.
    EXPECT_EQ(root.hitTest(Point{187, 38}), &root) << "a hidden indicator takes no touches";
    control->setNumberOfPages(2);
    EXPECT_FALSE(control->isIndicatorHidden());
    EXPECT_EQ(root.hitTest(Point{187, 38}), control);
}
