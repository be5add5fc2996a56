/*
 * Tests the two panels that TLModelPresentViewManager puts over the course page, the list of
 * services and the menu of further actions: where they lie, what they show and how closing them
 * reports back. Both go through one shared presenter, so a test presents a panel and then fetches
 * it from there. Animations run on a manual clock and move on only when a test advances it. That
 * lets a test look at the state between a tap and the end of the closing animation, then call
 * finishAnimations() and look again.
 */
#include "Controllers/Common/TLDetailServiceCell.h"
#include "Controllers/Common/TLDetailServiceView.h"
#include "Controllers/Common/TLMenuButton.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLMorePopView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Screen.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using coursetest::str;

class CoursePanels : public coursetest::CourseTest {
protected:
    // The panels' own timing is under test: animations run, on the manual clock.
    os::AnimationsEnabledScope animationsOn_{true};

    static os::PanelPresenter& presenter() { return TLModelPresentViewManager::presenter(); }
    // Null when no panel is up or when the panel is not the menu.
    static TLMorePopView* shownMenu() { return qobject_cast<TLMorePopView*>(presenter().panel()); }
    // Runs the panel animations to their end on the manual clock.
    void finishAnimations() {
        // The clock jumps past the end of the animations; the events are drained afterwards so
        // that what their end sets off has run before the test goes on.
        clock_.advanceSeconds(2);
        tltest::drainEvents();
    }
};

std::shared_ptr<TLPServiceData> service(const char* shortName, const char* fullName) {
    auto s = std::make_shared<TLPServiceData>();
    s->shortName = QString::fromUtf8(shortName);
    s->fullName = QString::fromUtf8(fullName);
    s->summary = QStringLiteral("说明");
    return s;
}

TEST_F(CoursePanels, TheServicesPanelSlidesUpOverTheLowerTwoThirds) {
    TLModelPresentViewManager::modelPresentDetailServices({service("练", "作业批改"), service("答", "答疑")});
    auto* panel = qobject_cast<TLDetailServiceView*>(presenter().panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(presenter().options().style, os::PanelStyle::SlideUp);
    const os::Rect screen = os::Screen::main().bounds();
    const os::Rect resting = presenter().restingFrame();
    // With a screen 667 high the panel rests at about 222.33 and is about 444.67 high, so it ends
    // at the bottom edge. Thirds are not exact in floating point, hence the tolerance.
    EXPECT_NEAR(resting.y(), screen.height() / 3, 1e-9);
    EXPECT_NEAR(resting.height(), screen.height() * 2 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(resting.width(), screen.width());
    // Only the top corners are rounded, as the bottom ones lie on the screen's edge.
    EXPECT_EQ(panel->view()->maskedCorners(), unsigned(os::RectCornerTopLeft | os::RectCornerTopRight));
    EXPECT_EQ(panel->confirmButton()->backgroundColor(), os::rgb(255, 114, 0));
    // Without a layout pass the table may have no cell to return for the row below.
    panel->tableView()->layoutIfNeeded();
    ASSERT_EQ(panel->tableView()->numberOfRowsInSection(0), 2);
    // Section 0, row 1: the second service passed in.
    auto* cell = dynamic_cast<TLDetailServiceCell*>(panel->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(str(cell->tagLabel()->text()), "答");
    EXPECT_EQ(str(cell->titleLabel()->text()), "答疑");
    EXPECT_EQ(str(cell->contentLabel()->text()), "说明");

    panel->confirmButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    finishAnimations();
    EXPECT_FALSE(presenter().isPresented());
    EXPECT_EQ(presenter().panel(), nullptr);
}

TEST_F(CoursePanels, AnEmptyServicesPanelStillCloses) {
    TLModelPresentViewManager::modelPresentDetailServices({});
    auto* panel = qobject_cast<TLDetailServiceView*>(presenter().panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->tableView()->numberOfRowsInSection(0), 0);
    panel->clickConfirmButton();
    finishAnimations();
    EXPECT_FALSE(presenter().isPresented());
}

TEST_F(CoursePanels, TheMenuLiesBelowTheBannerWithItsItemsInThreeColumns) {
    TLModelPresentViewManager::modelPresentMoreFeatureViewClickButton({}, {});
    TLMorePopView* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    const double width = os::Screen::main().bounds().width();
    ASSERT_DOUBLE_EQ(width, 375);
    const double banner = width * 9 / 16;
    EXPECT_EQ(presenter().options().style, os::PanelStyle::Fade);
    EXPECT_EQ(presenter().options().backdrop, os::PanelBackdrop::Clear);
    // On a 375 wide screen the banner is 210.9375 high. The menu starts one point higher, at
    // 209.9375, to overlap the banner's edge, and the added point of height keeps its bottom on
    // the screen's edge.
    EXPECT_EQ(presenter().restingFrame(),
              os::Rect(0, banner - 1, width, os::Screen::main().bounds().height() - banner + 1));
    EXPECT_EQ(menu->backgroundColor(), os::rgb(43, 51, 59, 0.89));
    struct Item {
        double x;
        const char* title;
        const char* icon;
        QColor colour;
    };
    // The columns are evenly spread: the outer margins are 38 and the gaps 50.5, so with 66 wide
    // items the second starts at 38 + 66 + 50.5 = 154.5 and the third ends at 337, which is 38
    // from the right.
    const Item items[] = {{38, "问答", "faqIcon", os::rgb(174, 135, 244)},
                          {154.5, "分享", "shareIcon", os::rgb(255, 199, 64)},
                          {271, "评价", "evaluateIcon", os::rgb(102, 205, 253)}};
    ASSERT_EQ(menu->menuButtons().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TLMenuButton* button = menu->menuButtons().at(i);
        EXPECT_EQ(button->frame(), os::Rect(items[i].x, 30, 66, 111));
        EXPECT_EQ(str(button->titleForState(os::ControlStateNormal)), items[i].title);
        EXPECT_EQ(str(button->imageForState(os::ControlStateNormal).name()), items[i].icon);
        EXPECT_EQ(button->imageBgColor(), items[i].colour);
    }
    const os::Rect close = menu->closeButton()->frame();
    // A 54 point square, 15 from the menu's right edge and 70 from its bottom.
    EXPECT_EQ(close, os::Rect(menu->bounds().width() - 15 - 54, menu->bounds().height() - 54 - 70, 54, 54));
    // The mark takes no touches itself; a tap on it lands on the menu behind it, which closes.
    EXPECT_FALSE(menu->closeButton()->userInteractionEnabled());
    // The items spring up in turn.
    finishAnimations();
    for (TLMenuButton* button : menu->menuButtons())
        EXPECT_TRUE(button->transform().isIdentity());
    EXPECT_DOUBLE_EQ(menu->closeButton()->alpha(), 1);
}

// The tap is reported in two steps: the menu's own block gets the index at once, while the
// caller's block gets it after the closing animation, when the presenter is neither presenting nor
// dismissing.
TEST_F(CoursePanels, AnItemTapHandsItsIndexOverOnceTheMenuIsGone) {
    std::vector<int> clicks;
    int dismissals = 0;
    bool menuGoneAtClick = false;
    TLModelPresentViewManager::modelPresentMoreFeatureViewClickButton(
        [&](int index) {
            clicks.push_back(index);
            menuGoneAtClick = !presenter().isPresented() && !presenter().isDismissing();
        },
        [&] { ++dismissals; });
    TLMorePopView* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    int menuIndex = -1;
    // Wraps the block that the presenting call installed. The old block is copied into forward
    // before the assignment replaces it, and it must still be called, or the index would not reach
    // the caller.
    menu->clickButton = [&, forward = menu->clickButton](int index) {
        menuIndex = index;
        forward(index);
    };
    // The entrance animation ends first, so the tap meets the items at rest.
    finishAnimations();
    menu->menuButtons().at(1)->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    // The index before the grow-and-fade ends; the dismiss block at once.
    EXPECT_EQ(menuIndex, 1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(clicks.empty());
    finishAnimations();
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_TRUE(menuGoneAtClick);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(CoursePanels, EveryWayOutHidesTheMenuAndReportsOnce) {
    struct Case {
        const char* name;
        std::function<void(TLMorePopView*)> leave;
    };
    const Case cases[] = {
        {"menu background", [](TLMorePopView* menu) { menu->touchView(); }},
        {"close mark", [](TLMorePopView* menu) {
             const os::Rect close = menu->closeButton()->frame();
             // Half of 54 is 27, so the tap hits the centre of the mark. It is sent to the menu,
             // because the mark itself does not react.
             os::synth::tap(menu, os::Point{close.x() + 27, close.y() + 27});
         }},
        {"backdrop over the banner",
         [](TLMorePopView*) {
             os::View* backdrop = presenter().backdropView();
             // The point lies at y 50, above the menu's top at about 210. Tapping the superview
             // leaves it to hit testing to find the backdrop, which the returned view confirms.
             EXPECT_EQ(os::synth::tap(backdrop->superview(), os::Point{100, 50}), backdrop);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int dismissals = 0;
        int clicks = 0;
        TLModelPresentViewManager::modelPresentMoreFeatureViewClickButton([&](int) { ++clicks; },
                                                                          [&] { ++dismissals; });
        // Closing may delete the menu while the test still holds it; a QPointer then turns null
        // instead of dangling, and the check of the items is skipped.
        QPointer<TLMorePopView> menu(shownMenu());
        ASSERT_TRUE(menu);
        finishAnimations();
        c.leave(menu);
        tltest::drainEvents();
        // The dismiss block has run before the closing animation ends, and the same count after
        // finishAnimations() shows that the end of it does not report again.
        EXPECT_EQ(dismissals, 1);
        if (menu) {
            // The items went down again.
            EXPECT_GT(menu->menuButtons().at(0)->transform().dy(), 0);
        }
        finishAnimations();
        EXPECT_FALSE(presenter().isPresented());
        EXPECT_EQ(presenter().panel(), nullptr);
        EXPECT_EQ(dismissals, 1);
        // Leaving without choosing an item must not hand any index to the caller.
        EXPECT_EQ(clicks, 0);
    }
}

}  // namespace
