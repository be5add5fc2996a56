// The classroom's views and layout on their own: a plain host controller,
// the views put in its tree as the screen puts them, and hooks that record
// what they are told.
#include "LumbrixClassroom/LumbrixClassLayout.h"

#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Named: the unity build joins this file's helpers with its neighbours'.
namespace class_layout_test {

using Layout = LumbrixClassLayout;

void tap(os::Control* control) { control->sendActionsForControlEvents(os::ControlEventTouchUpInside); }

// The frames come from fractions such as 7/10 of a width, so they are compared within a millionth
// of a point. The trace names the view, since a failure would otherwise point only to this helper.
void expectNear(const os::Rect& actual, const os::Rect& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-6);
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

// A host with the layout's views in its tree, where the screen puts them.
struct Classroom {
    // The layout keeps working on this controller, so the host is built before it and destroyed
    // after it.
    std::unique_ptr<os::ViewController> host = std::make_unique<os::ViewController>();
    std::vector<os::Button*> slideTaps;
    std::vector<os::Button*> switchTaps;
    int setUps = 0;
    // Each layout pass reports the bounds it used and whether it was portrait. The checks read the
    // last entry.
    std::vector<std::pair<os::Rect, bool>> popups;
    std::vector<bool> statusBarHidden;
    std::unique_ptr<Layout> layout = std::make_unique<Layout>(
        host.get(), nullptr,
        Layout::Hooks{.slideButton = [this](os::Button& b) { slideTaps.push_back(&b); },
                      .barrageSwitch = [this](os::Button& b) { switchTaps.push_back(&b); },
                      .setUpChatBar = [this](LumbrixTextfieldView*) { ++setUps; },
                      .setUpAskBar = [this](LumbrixTextfieldView*) { ++setUps; },
                      .setUpWideBar = [this](LumbrixTextfieldView*) { ++setUps; },
                      .emojiAction = [] { return os::Control::Action([](os::Control&) {}); },
                      .layOutPopups = [this](const os::Rect& bounds, bool portrait) { popups.emplace_back(bounds, portrait); },
                      .setStatusBarHidden = [this](bool hidden) { statusBarHidden.push_back(hidden); }});
    std::vector<os::View*> pageViews;

    Classroom() {
        host->loadViewIfNeeded();
        // The host takes the size of the current screen, so a test that wants another device must
        // set the screen metrics before it makes a Classroom.
        host->view()->setFrame(os::Screen::main().bounds());
        Layout& l = *layout;
        // This has to come first: slides() is null until the containers exist, and the room bar
        // takes its width from the slides when it is first asked for.
        l.createContainers();
        for (os::View* part : {static_cast<os::View*>(l.messageView()), static_cast<os::View*>(l.functionView()),
                               static_cast<os::View*>(l.hornView())})
            l.slides()->addSubview(part);
        os::View* root = host->view();
        root->addSubview(l.shadowView());
        root->addSubview(l.pages());
        l.setPageCount(3);
        // The pages start at 10 by 10, so the right frame later can only come from a layout pass.
        // Their tags count up from kPageTag, in page order.
        for (int i = 0; i < 3; ++i) {
            auto* page = new os::View(os::Rect(0, 0, 10, 10));
            page->setTag(Layout::kPageTag + i);
            l.pages()->addSubview(page);
            pageViews.push_back(page);
        }
        // These lie inside the scrolling pages, so their frames count from the pages' top left
        // corner. The wide bar and its panel, added next, count from the root's.
        for (os::View* part : {static_cast<os::View*>(l.chatBar()), l.chatPanel(), static_cast<os::View*>(l.askBar()),
                               static_cast<os::View*>(l.flowerHint())})
            l.pages()->addSubview(part);
        root->addSubview(l.wideBar());
        root->addSubview(l.widePanel());
        root->addSubview(l.tabBar());
        root->addSubview(l.camera());
        // The badge starts in the tab bar, its portrait place. A landscape pass moves it to the
        // root view.
        l.tabBar()->addSubview(l.networkStatusView());
        l.tabBar()->addSubview(l.barrageButton());
    }
    ~Classroom() {
        // The layout goes first, while the host it was given and the lists its hooks write to
        // still exist.
        layout.reset();
        host.reset();
        tltest::drainEvents();
    }
    os::Button* tab(int i) { return qobject_cast<os::Button*>(layout->tabBar()->viewWithTag(Layout::kTabButtonTag + i)); }
};

// With animations off, a frame can be read right after a turn and is already the final one.
struct ClassLayout : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    void TearDown() override {
        // The status bar is shared by the whole process, so a test that stops while in landscape
        // would pass that orientation on to the next one.
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
        tltest::drainEvents();
    }
};

struct Device {
    double width, height;  // points, held upright
    os::UserInterfaceIdiom idiom;
};

// What the layout must give for a screen of `w` x `h` points now, the
// camera keeping `camera`'s size.
struct Expected {
    // Each frame is in the coordinates of the view's own superview. The badge therefore counts
    // from the tab bar in portrait and from the root in landscape.
    os::Rect slides, tabBar, pages, camera, chatBar, askBar, wideBar, badge;
    double tabWidth;
};

// At 320 by 568 the slides are 240 high, the tab bar ends at 275 and the pages get 293. The chat
// bar is then at y = 243 within the pages, and the wide bar waits off screen at x = 320. The
// camera's left edge is at 170 on a phone, while a pad uses 0.7 of the width.
Expected portraitOf(double w, double h, os::Size camera, bool pad) {
    const double top = w * 3 / 4;
    const double areaH = h - top - 35;
    return {.slides = {0, 0, w, top},
            .tabBar = {0, top, w, 35},
            .pages = {0, top + 35, w, areaH},
            .camera = {pad ? w * 0.7 : w - 150, top + 35, camera.width, camera.height},
            .chatBar = {0, areaH - 50, w, 50},
            .askBar = {w, areaH - 50, w, 50},
            .wideBar = {w, h - 50, w, 50},
            .badge = {w - 30 - 5 - 40, 2, 30, 31},
            .tabWidth = 60};
}

// Takes the turned size, so w is the long side. At 568 by 320 the slides get 397.6 and the side
// column 170.4, and the three tabs share that at 56.8 each. At 1024 the column is 307.2, which is
// not under 240, so the tabs stay at 60. The share is no upper limit of 60: at 667 the column is
// 200.1 and each tab gets 66.7.
Expected landscapeOf(double w, double h, os::Size camera) {
    const double left = w * 7 / 10, side = w - left;
    return {.slides = {0, 0, left, h},
            .tabBar = {left, 0, side, 35},
            .pages = {left, 35, side, h - 35},
            .camera = {left - camera.width, 0, camera.width, camera.height},
            .chatBar = {0, h - 35 - 50, side, 50},
            .askBar = {side, h - 35 - 50, side, 50},
            .wideBar = {left, h - 50, side, 50},
            .badge = {w - 30 - 5 - 10, h - 35 - 50 - 5, 30, 31},
            .tabWidth = side < 240 ? side / 3 : 60};
}

// Checks one finished layout pass against the expected frames, and also that what the layout
// reports, such as its saved slides frame and camera frame, agrees with where the views really
// are.
void expectLayout(Classroom& room, const Expected& e, bool portrait) {
    Layout& l = *room.layout;
    const os::Rect root = room.host->view()->bounds();
    EXPECT_EQ(l.isLandscape(), !portrait);
    expectNear(l.slides()->frame(), e.slides, "slides");
    expectNear(l.savedSlidesFrame(), e.slides, "saved slides");
    expectNear(l.tabBar()->frame(), e.tabBar, "tab bar");
    expectNear(l.pages()->frame(), e.pages, "pages");
    expectNear(l.shadowView()->frame(), e.pages, "shadow");
    // The scrollable width must follow the new page width, or the later pages could not be reached
    // after a turn.
    EXPECT_NEAR(l.pages()->contentSize().width, e.pages.width() * 3, 1e-6);
    expectNear(l.camera()->frame(), e.camera, "camera");
    expectNear(l.cameraFrame(portrait), e.camera, "camera frame");
    expectNear(l.chatBar()->frame(), e.chatBar, "chat bar");
    expectNear(l.askBar()->frame(), e.askBar, "question bar");
    expectNear(l.wideBar()->frame(), e.wideBar, "wide bar");
    EXPECT_EQ(l.wideBar()->hidden(), portrait);
    expectNear(l.messageView()->frame(), {0, 0, e.slides.width(), LumbrixMessageView::kHeight}, "room bar");
    // The function view sits 60 points from the slides' right edge in portrait, but 10 points from
    // their left edge in landscape.
    EXPECT_NEAR(l.functionView()->frame().minX(), portrait ? e.slides.width() - 60 : 10, 1e-6);
    expectNear(l.hornView()->frame(),
               {0, e.slides.maxY() - LumbrixHornView::kHeight, e.slides.width(), LumbrixHornView::kHeight}, "horn");
    expectNear(l.coverView()->frame(), root, "cover");
    expectNear(l.networkStatusView()->frame(), e.badge, "badge");
    EXPECT_EQ(l.networkStatusView()->superview(), portrait ? l.tabBar() : room.host->view());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(room.tab(i)->frame().minX(), i * e.tabWidth, 1e-6);
        EXPECT_NEAR(room.tab(i)->frame().width(), e.tabWidth, 1e-6);
        // The first two pages stop 50 points short to leave room for their bar. The third has no
        // bar and takes the full height: 243, 243 and 293 at 320 by 568.
        const double pageHeight = i == 2 ? e.pages.height() : e.pages.height() - 50;
        expectNear(room.pageViews[i]->frame(), {i * e.pages.width(), 0, e.pages.width(), pageHeight}, "page");
    }
    EXPECT_NEAR(l.underline()->frame().width(), e.tabWidth, 1e-6);
    // Stops here if no pass was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(room.popups.empty());
    EXPECT_EQ(room.popups.back().first, root);
    EXPECT_EQ(room.popups.back().second, portrait);
}

TEST_F(ClassLayout, EachScreenTurnsBetweenThePortraitAndTheLandscapeFrames) {
    for (const Device& device : {Device{320, 568, os::UserInterfaceIdiom::Phone},
                                 Device{375, 667, os::UserInterfaceIdiom::Phone},
                                 Device{414, 896, os::UserInterfaceIdiom::Phone},
                                 Device{768, 1024, os::UserInterfaceIdiom::Pad}}) {
        SCOPED_TRACE(testing::Message() << device.width << "x" << device.height);
        // Pixels are twice the points at scale 2. The scope has to stand before the Classroom,
        // which reads the screen size as it is built.
        os::ScreenMetricsScope metrics(os::Screen::device({device.width * 2, device.height * 2}, 2, device.idiom));
        Classroom room;
        const bool pad = device.idiom == os::UserInterfaceIdiom::Pad;
        // Read before the first turn, because turning moves the camera but must keep its size. On
        // the pad that is 230.4 by 172.8.
        const os::Size camera = room.layout->camera()->frame().size;
        EXPECT_EQ(camera, (pad ? os::Size{device.width * 0.3, device.width * 0.3 * 3 / 4} : os::Size{150, 112}));

        room.layout->turnLandscape();
        EXPECT_EQ(os::StatusBar::shared().orientation(), os::DeviceOrientation::LandscapeLeft);
        // orientation() gives the one just left, not the current one: portrait after the turn to
        // landscape, and landscape after the turn back.
        EXPECT_EQ(room.layout->orientation(), qint64(os::DeviceOrientation::Portrait));
        EXPECT_EQ(room.host->view()->frame().size, (os::Size{device.height, device.width}));
        EXPECT_EQ(room.statusBarHidden, std::vector<bool>{true});
        EXPECT_EQ(room.layout->extraValue(), 10);
        // Width and height are swapped here, since the device sizes are given upright.
        expectLayout(room, landscapeOf(device.height, device.width, camera), false);

        room.layout->turnPortrait();
        EXPECT_EQ(os::StatusBar::shared().orientation(), os::DeviceOrientation::Portrait);
        EXPECT_EQ(room.layout->orientation(), qint64(os::DeviceOrientation::LandscapeLeft));
        EXPECT_EQ(room.host->view()->frame().size, (os::Size{device.width, device.height}));
        // Both turns ask for a hidden status bar, the one back to portrait too.
        EXPECT_EQ(room.statusBarHidden, (std::vector<bool>{true, true}));
        // The same 40 and 10 appear in the badge's expected x, for portrait and landscape.
        EXPECT_EQ(room.layout->extraValue(), 40);
        expectLayout(room, portraitOf(device.width, device.height, camera, pad), true);
    }
}

TEST_F(ClassLayout, ViewsAreBuiltOnceOnFirstUseAndKeptThroughLayoutPasses) {
    // Nothing is built until asked for.
    auto host = std::make_unique<os::ViewController>();
    host->loadViewIfNeeded();
    // Even with no hooks set, the calls below must work, as none of them needs one.
    auto bare = std::make_unique<Layout>(host.get(), nullptr, Layout::Hooks{});
    EXPECT_EQ(bare->shadowIfBuilt(), nullptr);
    EXPECT_FALSE(bare->barrageSwitchedOff());
    EXPECT_EQ(bare->slides(), nullptr);
    EXPECT_TRUE(host->view()->subviews().isEmpty());
    // What nothing took goes with the layout; what the tree took stays.
    const QPointer<os::Label> untaken = bare->tipsLabel();
    const QPointer<os::View> taken = bare->underline();
    host->view()->addSubview(taken);
    bare.reset();
    EXPECT_TRUE(untaken.isNull());
    EXPECT_FALSE(taken.isNull());

    Classroom room;
    Layout& l = *room.layout;
    // One for each of the chat, question and wide bars, all asked for in the Classroom
    // constructor.
    EXPECT_EQ(room.setUps, 3);
    // Built from the slide area it had then.
    EXPECT_EQ(l.messageView()->frame().width(), l.slides()->frame().width());
    EXPECT_EQ(l.shadowIfBuilt(), l.shadowView());
    // Asks for each view in a fixed order, so two results can be compared as whole lists. The room
    // bar is at index 2, which the end of the test uses.
    auto all = [&l] {
        return std::vector<QObject*>{l.slides(),     l.camera(),     l.messageView(),       l.functionView(),
                                     l.hornView(),   l.tabBar(),     l.underline(),         l.barrageButton(),
                                     l.groupTab(),   l.chatBar(),    l.askBar(),            l.wideBar(),
                                     l.pages(),      l.shadowView(), l.chatPanel(),         l.widePanel(),
                                     l.flowerHint(), l.tipsLabel(),  l.networkStatusView(), l.coverView()};
    };
    const std::vector<QObject*> first = all();
    for (QObject* view : first)
        EXPECT_NE(view, nullptr);
    EXPECT_EQ(all(), first);
    EXPECT_TRUE(l.groupTab()->hidden());
    l.layOut(false);
    l.layOut(true);
    // With the containers in place this call must change nothing. They are made anew only after
    // forgetContainers.
    l.createContainers();
    EXPECT_EQ(all(), first);
    EXPECT_EQ(room.setUps, 3) << "each bar set up once";

    // The status label goes when asked, and a new one comes on next use.
    const QPointer<os::Label> tips = l.tipsLabel();
    l.slides()->addSubview(tips);
    // The label leaves the tree at once but is deleted later, so its superview is checked before
    // the events are drained and its deletion after.
    l.removeTips();
    EXPECT_EQ(tips->superview(), nullptr);
    tltest::drainEvents();
    EXPECT_TRUE(tips.isNull());
    EXPECT_NE(l.tipsLabel(), nullptr);

    // A rebuild in place makes new containers; the other views stay.
    const QPointer<os::View> oldSlides = l.slides();
    l.forgetContainers();
    EXPECT_EQ(l.slides(), nullptr);
    l.createContainers();
    EXPECT_NE(l.slides(), oldSlides.data());
    EXPECT_EQ(l.slides()->superview(), room.host->view());
    // The rebuilt camera starts out hidden.
    EXPECT_TRUE(l.camera()->hidden());
    EXPECT_EQ(l.messageView(), first[2]);
}

TEST_F(ClassLayout, ButtonsReachTheirHandlersWhileTheLayoutLives) {
    Classroom room;
    Layout& l = *room.layout;
    // The pages need their real width before the taps, because a tab scrolls by whole page widths.
    l.layOut(true);

    tap(l.messageView()->returnButton());
    tap(l.functionView()->fullScreenButton());
    ASSERT_EQ(room.slideTaps.size(), 2u);
    // Both buttons share one hook, which tells them apart by the button it is handed.
    EXPECT_EQ(room.slideTaps[0], l.messageView()->returnButton());
    EXPECT_EQ(room.slideTaps[1], l.functionView()->fullScreenButton());
    tap(l.barrageButton());
    EXPECT_EQ(room.switchTaps, std::vector<os::Button*>{l.barrageButton()});
    // Selected means that the barrage is switched off, not on.
    l.barrageButton()->setSelected(true);
    EXPECT_TRUE(l.barrageSwitchedOff());

    // A tab: it alone selected, its dot hidden, the pages at its page.
    os::View* dot = room.tab(1)->viewWithTag(Layout::kTabDotTag + 1);
    ASSERT_NE(dot, nullptr);
    dot->setHidden(false);
    tap(room.tab(1));
    EXPECT_TRUE(room.tab(1)->selected());
    EXPECT_FALSE(room.tab(0)->selected());
    EXPECT_TRUE(dot->hidden());
    EXPECT_EQ(l.pages()->contentOffset().x, l.pages()->frame().width());
    // The notice tab ends editing.
    l.chatBar()->myTextField()->becomeFirstResponder();
    ASSERT_TRUE(l.chatBar()->myTextField()->isFirstResponder());
    tap(room.tab(2));
    EXPECT_FALSE(l.chatBar()->myTextField()->isFirstResponder());
    EXPECT_EQ(l.pages()->contentOffset().x, 2 * l.pages()->frame().width());

    // The badge opens and folds.
    tap(l.networkStatusView()->networkStatusButton());
    EXPECT_EQ(l.networkStatusView()->frame().width(), LumbrixNetworkStatusView::kOpenWidth);
    tap(l.networkStatusView()->networkStatusButton());
    EXPECT_EQ(l.networkStatusView()->frame().width(), LumbrixNetworkStatusView::kFoldedWidth);

    // Gone, the layout's buttons do nothing; the views in the tree stay.
    const QPointer<os::Button> back = l.messageView()->returnButton();
    const QPointer<os::Button> questions = room.tab(1);
    const QPointer<os::Button> badge = l.networkStatusView()->networkStatusButton();
    room.layout.reset();
    ASSERT_FALSE(back.isNull());
    tap(back);
    tap(questions);
    tap(badge);
    EXPECT_EQ(room.slideTaps.size(), 2u);
    // The notice tab was the last one chosen, so a handler that still worked would have selected
    // this one.
    EXPECT_FALSE(questions->selected());
}

}  // namespace class_layout_test
