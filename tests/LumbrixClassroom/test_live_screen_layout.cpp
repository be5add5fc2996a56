/*
 * Checks the frames that the screen's layout pass computes in portrait and landscape on a phone of
 * a chosen size. The screen metrics are replaced before the window is built, and replaced again to
 * imitate a turn, after which the pass is run by hand. The expected numbers are written out from
 * the screen size, so a changed proportion shows up at the view it affects. The last tests cover
 * the folding network badge and the selection of tabs.
 */
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "tests/LumbrixClassroom/test_live_screen_support.h"

#include <cmath>

namespace {

// Landscape widths come from fractions such as 0.7 * 568 and are not exact in a double;
// whole-number frames are compared exactly.
constexpr double kEps = 1e-6;

// Tabs carry the tags 100, 101 and so on inside the bar, and the dot of tab i is tagged 200 + i
// inside that tab.
os::View* tab(LumbrixViewController& screen, int i) { return screen.btnView()->viewWithTag(100 + i); }
os::View* dot(LumbrixViewController& screen, int i) { return tab(screen, i)->viewWithTag(200 + i); }

// Owns the screen metrics a test runs under, so that a test can choose the phone and later turn
// it.
class LiveLayout : public LiveScreenTest {
protected:
    // Opens the screen on a phone whose screen is `w` x `h` points.
    LumbrixViewController* openOn(double w, double h) {
        // The device is described in pixels at scale 2, so 320 x 568 points are passed as 640 x
        // 1136. This has to come before open(), which sizes the window from the main screen.
        metrics_ = std::make_unique<os::ScreenMetricsScope>(os::Screen::device({w * 2, h * 2}, 2));
        return open();
    }
    // The landscape layout pass on the turned screen (`w` x `h`).
    void layOutLandscape(LumbrixViewController& screen, double w, double h) {
        // The old scope has to end before the new one begins. A plain assignment would build the
        // new scope first and destroy the old one after it.
        metrics_.reset();
        metrics_ = std::make_unique<os::ScreenMetricsScope>(os::Screen::device({w * 2, h * 2}, 2));
        // The view gets the turned size by hand before the pass runs.
        screen.view()->setFrame(os::Rect(0, 0, w, h));
        screen.orientationPortrait(false);
    }
    // TearDown() drops the window before the fixture's members are destroyed, so the chosen
    // metrics outlast the window.
    std::unique_ptr<os::ScreenMetricsScope> metrics_;
};

// The slides take the full width at 4:3, which gives 240 for 320, and the 35 high tab bar follows.
// The pages and the camera therefore start at 275.
TEST_F(LiveLayout, Portrait320) {
    LumbrixViewController* screen = openOn(320, 568);
    screen->orientationPortrait(true);
    EXPECT_FALSE(screen->isOrientationLandscape());
    EXPECT_EQ(screen->pptView()->frame(), os::Rect(0, 0, 320, 240));
    EXPECT_EQ(screen->btnView()->frame(), os::Rect(0, 240, 320, 35));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tab(*screen, i)->frame().minX(), i * 60.0);
        EXPECT_EQ(tab(*screen, i)->frame().width(), 60);
        // The dot's x follows the tab width: 60 - 7 - 3 * 60 / 60 = 50. The landscape test uses
        // the same formula with narrower tabs.
        EXPECT_EQ(dot(*screen, i)->frame(), os::Rect(50, 7, 6, 6));
    }
    EXPECT_EQ(screen->selectView()->frame().width(), 60);
    EXPECT_EQ(screen->scrollView()->frame(), os::Rect(0, 275, 320, 568 - 275));
    EXPECT_EQ(screen->scrollView()->contentSize().width, 320 * 3);
    EXPECT_EQ(screen->cameraView()->frame(), os::Rect(320 - 150, 275, 150, 112));
    EXPECT_EQ(screen->messageView()->frame(), os::Rect(0, 0, 320, 50));
    EXPECT_EQ(screen->functionView()->frame().minX(), 260);
    EXPECT_EQ(screen->hornView()->frame(), os::Rect(0, 215, 320, 25));
    EXPECT_TRUE(screen->longTFView()->hidden());
    // The input bars are placed in page coordinates: a page is 568 - 275 = 293 high, so a 50 high
    // bar starts at 243. The question bar sits one page width further right.
    EXPECT_EQ(screen->chatTFView()->frame(), os::Rect(0, 568 - 275 - 50, 320, 50));
    EXPECT_EQ(screen->askTFView()->frame(), os::Rect(320, 568 - 275 - 50, 320, 50));
    EXPECT_EQ(screen->networkStatusView()->superview(), screen->btnView());
    // The last 40 subtracted is the extraValue() checked next; in landscape that value is 10.
    EXPECT_EQ(screen->networkStatusView()->frame(), os::Rect(320 - 30 - 5 - 40, 2, 30, 31));
    EXPECT_EQ(screen->extraValue(), 40);
    EXPECT_EQ(screen->savedPPTFrame(), screen->pptView()->frame());
}

// Slides take 0.7 of the width, 397.6 of 568, and the tab bar and pages share the remaining 170.4.
// Three tabs are then 56.8 wide each and four are 42.6.
TEST_F(LiveLayout, Landscape568WithThreeAndFourTabs) {
    LumbrixViewController* screen = openOn(320, 568);
    const os::Rect switchFrame = screen->barrageButton()->frame();
    layOutLandscape(*screen, 568, 320);
    EXPECT_TRUE(screen->isOrientationLandscape());
    const os::Rect slides = screen->pptView()->frame();
    EXPECT_NEAR(slides.width(), 397.6, kEps);
    EXPECT_EQ(slides.height(), 320);
    const os::Rect bar = screen->btnView()->frame();
    EXPECT_NEAR(bar.minX(), 397.6, kEps);
    EXPECT_NEAR(bar.width(), 170.4, kEps);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tab(*screen, i)->frame().width(), 56.8, kEps);
        EXPECT_NEAR(tab(*screen, i)->frame().minX(), i * 56.8, kEps);
        // With numbers: 56.8 - 7 - 2.84 = 46.96.
        EXPECT_NEAR(dot(*screen, i)->frame().minX(), 56.8 - 7 - 3 * 56.8 / 60, kEps);
    }
    EXPECT_NEAR(screen->selectView()->frame().width(), 56.8, kEps);
    EXPECT_NEAR(screen->functionView()->frame().minX(), 10, kEps);
    const os::Rect area = screen->scrollView()->frame();
    EXPECT_NEAR(area.minX(), 397.6, kEps);
    EXPECT_EQ(area.minY(), 35);
    EXPECT_NEAR(area.width(), 170.4, kEps);
    EXPECT_EQ(area.height(), 285);
    const os::Rect camera = screen->cameraView()->frame();
    EXPECT_NEAR(camera.maxX(), 397.6, kEps);
    EXPECT_EQ(camera.minY(), 0);
    EXPECT_FALSE(screen->longTFView()->hidden());
    EXPECT_NEAR(screen->longTFView()->frame().minX(), 397.6, kEps);
    EXPECT_EQ(screen->networkStatusView()->superview(), screen->view());
    EXPECT_EQ(screen->extraValue(), 10);
    // The switch keeps the frame it was built with.
    EXPECT_EQ(screen->barrageButton()->frame(), switchFrame);

    screen->setTableViewNum(4);
    // The new tab count shows in the widths once another pass has run.
    screen->orientationPortrait(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(tab(*screen, i)->frame().width(), 42.6, kEps) << i;
    // Back in portrait the long bar hides again.
    screen->setTableViewNum(3);
    layOutLandscape(*screen, 320, 568);
    screen->orientationPortrait(true);
    EXPECT_TRUE(screen->longTFView()->hidden());
    EXPECT_EQ(screen->pptView()->frame(), os::Rect(0, 0, 320, 240));
}

TEST_F(LiveLayout, ALayoutPassFoldsAnOpenBadge) {
    LumbrixViewController* screen = openOn(320, 568);
    LumbrixNetworkStatusView* badge = screen->networkStatusView();
    const os::Rect folded = badge->frame();
    screen->networkStatusButtonClicked();
    EXPECT_EQ(badge->frame().width(), 147);
    // The badge opens to the left: it grows from 30 to 147 and moves by the difference of 117, so
    // its right edge stays put.
    EXPECT_EQ(badge->frame().minX(), folded.minX() - 117);
    screen->networkStatusButtonClicked();
    EXPECT_EQ(badge->frame(), folded);
    // Opened once more so that the pass below really finds an open badge to fold.
    screen->networkStatusButtonClicked();
    screen->orientationPortrait(true);
    EXPECT_EQ(badge->frame().width(), 30);
}

TEST_F(LiveLayout, TappingATabSelectsItHidesItsDotAndScrollsToItsPage) {
    LumbrixViewController* screen = open();
    auto* questions = qobject_cast<os::Button*>(tab(*screen, 1));
    // Shown by hand first, otherwise a dot that was hidden all along would pass the check.
    dot(*screen, 1)->setHidden(false);
    screen->btnViewButtonsClicked(*questions);
    EXPECT_TRUE(questions->selected());
    EXPECT_FALSE(qobject_cast<os::Button*>(tab(*screen, 0))->selected());
    EXPECT_TRUE(dot(*screen, 1)->hidden());
    // Page 1 begins one page width into the scroll view.
    EXPECT_EQ(screen->scrollView()->contentOffset().x, screen->scrollView()->frame().width());
    // The selected tab again still hides its dot.
    dot(*screen, 1)->setHidden(false);
    screen->btnViewButtonsClicked(*questions);
    EXPECT_TRUE(dot(*screen, 1)->hidden());
}

}  // namespace
