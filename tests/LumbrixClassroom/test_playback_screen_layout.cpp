// The recorded-class screen's geometry: the layouts of both orientations on
// a small phone, a common phone and a tablet, the overlays, full-screen
// slides and camera, the camera's pinch and drag and the keyboard shift.
#include "tests/LumbrixClassroom/playback_screen_support.h"

#include "LumbrixClassroom/ChapterTableViewCell.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Color.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableView.h"

#include <QJsonDocument>

using playbacktest::PlaybackScreenTest;

namespace {

class PlaybackLayout : public PlaybackScreenTest {
protected:
    // A fresh window on a device of `points` at 2x.
    void relaunchOn(os::Size points, os::UserInterfaceIdiom idiom) {
        // The running app goes first, then the old metrics, and only then the new device and
        // launch, so no window lives through a change of screen size. Resetting before the
        // assignment matters: otherwise the new scope would be built while the old one still
        // existed.
        quit();
        metrics_.reset();
        // The device takes pixels, so the points are doubled to match the scale of 2: 320 x 568
        // points become 640 x 1136.
        metrics_ = std::make_unique<os::ScreenMetricsScope>(
            os::Screen::device(os::Size(points.width * 2, points.height * 2), 2, idiom));
        launch();
    }
    // The base class closes the app while the test's screen metrics still apply; only then are
    // they dropped.
    void TearDown() override {
        PlaybackScreenTest::TearDown();
        metrics_.reset();
    }
    // Stays null in tests that never call relaunchOn. Those run on the base fixture's screen, and
    // their literal numbers assume 375 x 667 points.
    std::unique_ptr<os::ScreenMetricsScope> metrics_;
};

struct Device {
    const char* name;
    // Given in portrait; the landscape expectations swap the two sides.
    os::Size points;
    os::UserInterfaceIdiom idiom;
};

// The 320-point phone is the one whose portrait slides are under 330 wide and so take the narrow
// control column. The tablet brings the proportional camera and the download button.
const Device kDevices[] = {
    {"320 x 568", {320, 568}, os::UserInterfaceIdiom::Phone},
    {"375 x 667", {375, 667}, os::UserInterfaceIdiom::Phone},
    {"Pad", {768, 1024}, os::UserInterfaceIdiom::Pad},
};

// Tabs are 60 wide until the bar cannot hold them, then they share it equally. Four tabs need 240:
// a 375-point bar gives 60 each, while the landscape bar of the 320 x 568 phone is 170.4 wide and
// gives 42.6.
double tabWidth(double barWidth, int tabs) { return barWidth < tabs * 60 ? barWidth / tabs : 60; }

// Expected frames are worked out from the device size, so the same formulas serve all six
// combinations. Each one starts from a new launch, so no rotation carries over, and ends by
// turning back to portrait.
TEST_F(PlaybackLayout, BothOrientationsOnEachDevice) {
    for (const Device& d : kDevices) {
        for (const bool portrait : {true, false}) {
            SCOPED_TRACE(std::string(d.name) + (portrait ? " portrait" : " landscape"));
            relaunchOn(d.points, d.idiom);
            LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
            const double W0 = d.points.width;
            const double H0 = d.points.height;
            // As the screen opens.
            const os::Size cam = d.idiom == os::UserInterfaceIdiom::Pad ? os::Size(0.3 * W0, 0.3 * W0 * 3 / 4)
                                                                        : os::Size(150, 112);
            // The slides keep 4:3 over the full width, so 375 points give a height of 281.25. The
            // tab bar's 35 points follow, and the camera and the pages start beneath it.
            EXPECT_EQ(screen->pptView()->frame(), os::Rect(0, 0, W0, W0 * 3 / 4));
            EXPECT_EQ(screen->cameraView()->frame(),
                      os::Rect(d.idiom == os::UserInterfaceIdiom::Pad ? 0.7 * W0 : W0 - 150, W0 * 3 / 4 + 35, cam.width,
                               cam.height));
            EXPECT_EQ(screen->scrollView()->frame(), os::Rect(0, W0 * 3 / 4 + 35, W0, H0 - W0 * 3 / 4 - 35));

            if (portrait)
                screen->orientationPortrait();
            else
                screen->orientationLandscape();
            EXPECT_EQ(os::StatusBar::shared().orientation(),
                      portrait ? os::DeviceOrientation::Portrait : os::DeviceOrientation::LandscapeRight);
            EXPECT_EQ(screen->supportedInterfaceOrientations(),
                      portrait ? unsigned(os::InterfaceOrientationMaskPortrait)
                               : unsigned(os::InterfaceOrientationMaskLandscapeRight));
            // After the turn the long side is the width; W0 and H0 keep the portrait values for
            // the check on the way back.
            const double W = portrait ? W0 : H0;
            const double H = portrait ? H0 : W0;
            EXPECT_EQ(os::Screen::main().bounds().size, os::Size(W, H));
            EXPECT_EQ(screen->view()->bounds().size, os::Size(W, H));

            // Landscape gives the slides seven tenths of the width and the full height, leaving
            // the rest for the tabs and pages at the right.
            const os::Rect ppt = portrait ? os::Rect(0, 0, W, W * 3 / 4) : os::Rect(0, 0, W * 7 / 10, H);
            EXPECT_EQ(screen->pptView()->frame(), ppt);
            EXPECT_EQ(screen->originPPTFrame(), ppt);
            EXPECT_EQ(screen->messageView()->frame(), os::Rect(0, 0, ppt.width(), 50));
            // Of the combinations here only the 320-point phone in portrait is narrow. On the same
            // phone in landscape the slides are 568 * 7 / 10 = 397.6 wide.
            const bool narrow = ppt.width() < 330;
            const double column = narrow ? 78 : 35;
            // Both portrait variants end 25 points from the right edge: 320 - 103 + 78 is 295, and
            // 375 - 60 + 35 is 350. In landscape the column moves to the left side.
            const double columnX = portrait ? ppt.width() - (narrow ? 103 : 60) : 10;
            // The column fills the space between the 50-point message bar and the 35-point control
            // bar: on 375 points, 281.25 - 85 = 196.25.
            EXPECT_EQ(screen->functionView()->frame(), os::Rect(columnX, 50, column, ppt.height() - 50 - 35));
            EXPECT_EQ(screen->functionView()->topSpaceToExchangeBtn(), narrow ? -35 : 8);
            EXPECT_EQ(screen->functionView()->trailingSpaceToContainer(), narrow ? 43 : 0);
            EXPECT_EQ(screen->videoControlView()->frame(), os::Rect(0, ppt.height() - 35, ppt.width(), 35));

            const os::Rect bar = portrait ? os::Rect(0, ppt.maxY(), W, 35) : os::Rect(ppt.maxX(), 0, W - ppt.maxX(), 35);
            EXPECT_EQ(screen->btnView()->frame(), bar);
            const double tab = tabWidth(bar.width(), 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(screen->btnView()->viewWithTag(100 + i)->frame(), os::Rect(i * tab, 0, tab, 35)) << i;
            EXPECT_EQ(screen->selectView()->frame().width(), tab);

            EXPECT_EQ(screen->cameraView()->frame(),
                      portrait ? os::Rect(W - cam.width, ppt.maxY() + 35, cam.width, cam.height)
                               : os::Rect(ppt.maxX() - cam.width, 0, cam.width, cam.height));
            const os::Rect sv = portrait ? os::Rect(0, ppt.maxY() + 35, W, H - ppt.maxY() - 35)
                                         : os::Rect(ppt.maxX(), 35, W - ppt.maxX(), H - 35);
            EXPECT_EQ(screen->scrollView()->frame(), sv);
            EXPECT_EQ(screen->shadowView()->frame(), sv);
            // Room for four pages is laid out even though no album has arrived, and the offset
            // lands on the chapters page.
            EXPECT_EQ(screen->scrollView()->contentSize(), os::Size(sv.width() * 4, sv.height()));
            EXPECT_EQ(screen->scrollView()->contentOffset(), os::Point(2 * sv.width(), 0));
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(screen->tabPage(i)->view()->frame(), os::Rect(i * sv.width(), 0, sv.width(), sv.height()));
                EXPECT_EQ(screen->tabPage(i)->rotated, !portrait);
            }
            if (d.idiom == os::UserInterfaceIdiom::Pad) {
                ASSERT_NE(screen->downloadBtn(), nullptr);
                // The button sits at the right end of the tab bar. In landscape that bar is 307.2
                // wide, so the button starts at 247.2, clear of the four tabs that end at 240.
                EXPECT_EQ(screen->downloadBtn()->frame(), os::Rect(bar.width() - 60, 0, 60, 35));
            }
            // And back.
            screen->orientationPortrait();
            // Turning back must restore the frame from the portrait width, with nothing left over
            // from the landscape sizes.
            EXPECT_EQ(screen->pptView()->frame(), os::Rect(0, 0, W0, W0 * 3 / 4));
            navigation()->popViewControllerAnimated(false);
            tltest::drainEvents();
        }
    }
}

TEST_F(PlaybackLayout, TheFullScreenButtonTurnsTheScreenBothWays) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    LumbrixFunctionView* functions = screen->functionView();
    functions->fullScreenButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(os::StatusBar::shared().orientation(), os::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(screen->pptView()->frame().height(), screen->view()->bounds().height());
    EXPECT_TRUE(os::StatusBar::shared().hidden());
    // The same button is used for both directions, so the screen must act on its present
    // orientation.
    functions->fullScreenButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(os::StatusBar::shared().orientation(), os::DeviceOrientation::Portrait);
    EXPECT_EQ(screen->pptView()->frame(), os::Rect(0, 0, 375, 375 * 0.75));
}

TEST_F(PlaybackLayout, ATapTogglesTheOverlaysExceptOnFullScreenSlides) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    // True means hidden, in the order message bar, function column, video controls.
    auto overlays = [&] {
        return std::vector<bool>{screen->messageView()->hidden(), screen->functionView()->hidden(),
                                 screen->videoControlView()->hidden()};
    };
    // The handlers are called directly and only need some recogniser as argument. value(0) gives
    // null on an empty list, hence the check that follows.
    os::GestureRecognizer* anyTap = screen->pptView()->gestureRecognizers().value(0);
    ASSERT_NE(anyTap, nullptr);
    screen->pptTapGR(*anyTap);
    EXPECT_EQ(overlays(), (std::vector<bool>{true, true, true}));
    screen->pptTapGR(*anyTap);
    EXPECT_EQ(overlays(), (std::vector<bool>{false, false, false}));

    screen->pptDoubleTapGR(*anyTap);
    EXPECT_TRUE(screen->pptFullScreen());
    EXPECT_EQ(screen->pptView()->frame(), os::Screen::main().bounds());
    EXPECT_EQ(screen->view()->subviews().last(), screen->pptView());
    EXPECT_EQ(screen->pptView()->backgroundColor(), os::black());
    // The overlays were visible before the double tap, so it is the enlargement that hid them; the
    // single tap that follows must not bring them back.
    EXPECT_EQ(overlays(), (std::vector<bool>{true, true, true}));
    screen->pptTapGR(*anyTap);
    EXPECT_EQ(overlays(), (std::vector<bool>{true, true, true}));

    screen->pptDoubleTapGR(*anyTap);
    EXPECT_FALSE(screen->pptFullScreen());
    EXPECT_EQ(screen->pptView()->frame(), screen->originPPTFrame());
    // Back at the bottom, just under the backdrop; the overlays wait for a tap.
    const QList<os::View*> order = screen->view()->subviews();
    EXPECT_EQ(order.indexOf(screen->pptView()) + 1, order.indexOf(screen->shadowView()));
    EXPECT_EQ(overlays(), (std::vector<bool>{true, true, true}));
    screen->pptTapGR(*anyTap);
    EXPECT_EQ(overlays(), (std::vector<bool>{false, false, false}));
}

// The second round repeats the first on a new screen: whether the slides are enlarged must belong
// to the screen, or the second double tap would shrink instead of enlarge.
TEST_F(PlaybackLayout, ASecondScreensFirstDoubleTapEnlargesItsSlides) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
        // A real double tap on the slide area.
        os::View* hit = os::synth::tap(screen->pptView(), os::Point(100, 100), 2);
        ASSERT_NE(hit, nullptr);
        // The tap may land on a child of the slide view, and its recognisers still have to receive
        // it.
        EXPECT_TRUE(hit->isDescendantOf(screen->pptView())) << hit->metaObject()->className();
        tltest::drainEvents();
        EXPECT_TRUE(screen->pptFullScreen());
        EXPECT_EQ(screen->pptView()->frame(), os::Screen::main().bounds());
        navigation()->popViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(PlaybackLayout, TheCameraGoesFullScreenAndBack) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    session()->fire(QStringLiteral("camera:show"));
    os::View* camera = screen->cameraView();
    const os::Rect before = camera->frame();
    os::synth::tap(camera);
    tltest::drainEvents();
    EXPECT_EQ(camera->frame(), os::Screen::main().bounds());
    EXPECT_EQ(camera->backgroundColor(), os::black());
    // No pinch on the full-screen camera.
    os::synth::pinch(camera, camera->bounds().center(), 40, 20);
    EXPECT_EQ(camera->transform(), QTransform());
    os::synth::tap(camera);
    tltest::drainEvents();
    EXPECT_EQ(camera->frame(), before);
    EXPECT_EQ(camera->backgroundColor(), os::clearColor());
}

TEST_F(PlaybackLayout, APinchGrowsTheCameraOnlyInsideTheScreenAndAlwaysShrinks) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    session()->fire(QStringLiteral("camera:show"));
    os::View* camera = screen->cameraView();
    // Away from the edges, it grows.
    camera->setCenter(os::Point(187.5, 450));
    // The finger distance goes from 40 to 60, a factor of 1.5, which is read back from m11, the
    // horizontal scale.
    os::synth::pinch(camera, camera->bounds().center(), 40, 60);
    const double grown = camera->transform().m11();
    EXPECT_NEAR(grown, 1.5, 0.05);
    // At the right edge, grown past it: growing is refused, shrinking is not.
    camera->setTransform(QTransform());
    // The transform is cleared before the frame is set, because a frame read or set on a scaled
    // view does not describe its unscaled size. The right edge then lies exactly on 375.
    camera->setFrame(os::Rect(375 - 150, 400, 150, 112));
    os::synth::pinch(camera, camera->bounds().center(), 40, 60);
    const double atEdge = camera->transform().m11();
    EXPECT_GT(atEdge, 1);  // touching the edge is still inside
    os::synth::pinch(camera, camera->bounds().center(), 40, 60);
    // Growing from a camera already past the edge must change nothing at all, hence the exact
    // comparison where the accepted pinches allow a tolerance.
    EXPECT_DOUBLE_EQ(camera->transform().m11(), atEdge);
    os::synth::pinch(camera, camera->bounds().center(), 60, 30);
    // Going from 60 to 30 halves the present scale, so the gesture multiplies the scale already
    // there and does not start again from 1.
    EXPECT_NEAR(camera->transform().m11(), atEdge / 2, 0.05);
}

TEST_F(PlaybackLayout, DraggingTheCameraStopsAtTheEdges) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    session()->fire(QStringLiteral("camera:show"));
    os::View* camera = screen->cameraView();
    camera->setFrame(os::Rect(100, 400, 150, 112));
    struct Case {
        const char* name;
        os::Point by;
        os::Point centre;
    };
    // The drags build on each other. The centre starts at (175, 456), and (-50, 30) takes it to
    // (125, 486). The larger moves stop where the camera's edge meets the screen's: half its size,
    // 75 and 56, from the left and top, then (300, 611) at the right and bottom.
    const Case cases[] = {
        {"inside", {-50, 30}, {125, 486}},
        {"beyond the left and top", {-500, -900}, {75, 56}},
        {"beyond the right and bottom", {900, 1500}, {375 - 75, 667 - 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const os::Point from = camera->bounds().center();
        os::synth::pan(camera, from, os::Point(from.x + c.by.x, from.y + c.by.y));
        EXPECT_NEAR(camera->center().x, c.centre.x, 0.5);
        EXPECT_NEAR(camera->center().y, c.centre.y, 0.5);
    }
}

TEST_F(PlaybackLayout, TheKeyboardLiftsEveryViewByItsHeight) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    // The keyboard's final frame, 258 high at the bottom of the screen. The begin frame lies one
    // height lower, just off screen.
    const os::Rect keyboard(0, 667 - 258, 375, 258);
    os::NotificationCenter::defaultCenter().post(os::Keyboard::willShowNotification, {},
                                                 {{os::Keyboard::frameEndKey, keyboard.toQt()},
                                                  {os::Keyboard::frameBeginKey, keyboard.offsetBy(0, 258).toQt()},
                                                  {os::Keyboard::animationDurationKey, 0.25}});
    for (os::View* subview : screen->view()->subviews())
        EXPECT_EQ(subview->transform(), QTransform::fromTranslate(0, -258));
    // Posted without any frame, so the views have to return to zero without reading a height from
    // the notification.
    os::NotificationCenter::defaultCenter().post(os::Keyboard::willHideNotification, {}, {});
    for (os::View* subview : screen->view()->subviews())
        EXPECT_EQ(subview->transform(), QTransform::fromTranslate(0, 0));
}

// Whether `view` and every view above it up to `root` show.
bool showsUpTo(os::View* view, os::View* root) {
    // Stops with null when root is not above the view, and the function then returns false. The
    // visibility of root itself is not examined.
    for (; view && view != root; view = view->superview()) {
        if (view->hidden() || view->alpha() == 0)
            return false;
    }
    return view == root;
}

TEST_F(PlaybackLayout, TheChapterRowsShowTheirTitlesInBothOrientations) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    session()->fire(QStringLiteral("live:chapter:list"),
                    QJsonDocument::fromJson(R"([{"course": "二次函数的定义", "page": "1", "starttime": 0},
                                                {"course": "图像与开口方向", "page": "2", "starttime": 20},
                                                {"course": "屏幕分享", "page": "3", "starttime": 40}])")
                        .toVariant());
    const QStringList titles = {"二次函数的定义", "图像与开口方向", "屏幕分享"};
    // Landscape comes first so that the portrait pass checks rows that were laid out for landscape
    // and then turned back.
    for (const bool portrait : {false, true}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        if (portrait)
            screen->orientationPortrait();
        else
            screen->orientationLandscape();
        tltest::drainEvents();
        os::TableView* table = screen->tabPage(LumbrixPlaybackViewController::ChapterTab)->tableView();
        // Chapter rows are counted from 1 here, so row 1 shows titles.at(0) and page 1.
        for (int row = 1; row <= 3; ++row) {
            SCOPED_TRACE(row);
            auto* cell = qobject_cast<ChapterTableViewCell*>(lumbrixlists::shownCell(table, row));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->rotated, !portrait);
            EXPECT_EQ(cell->frame().width(), table->frame().width());
            // The label, thumbnail and badge frames are all compared in the coordinates of the
            // row's content view.
            const os::Rect box = cell->contentView()->bounds();
            for (os::Label* text : {cell->course.data(), cell->page.data()}) {
                EXPECT_TRUE(showsUpTo(text, screen->view())) << str(text->text());
                const os::Rect frame = text->frame();
                // Inside the row, clear of the thumbnail and the badge, wide
                // enough for a few characters.
                EXPECT_GE(frame.minX(), box.minX());
                EXPECT_LE(frame.maxX(), box.maxX());
                EXPECT_GE(frame.minY(), box.minY());
                EXPECT_LE(frame.maxY(), box.maxY());
                EXPECT_GE(frame.width(), 60);
                EXPECT_FALSE(frame.intersects(cell->thumb->frame()));
                EXPECT_FALSE(frame.intersects(cell->chapter->frame()));
            }
            // Course and page are checked against the row number, so a cell that kept another
            // chapter's text after the turn would fail.
            EXPECT_EQ(str(cell->course->text()), str(titles.at(row - 1)));
            EXPECT_EQ(str(cell->page->text()), str(QStringLiteral("第%1页").arg(row)));
            EXPECT_TRUE(showsUpTo(cell->chapter, screen->view()));
            EXPECT_LE(cell->chapter->frame().maxX(), box.maxX());
            EXPECT_LE(cell->chapter->frame().maxY(), box.maxY());
        }
    }
}

}  // namespace
