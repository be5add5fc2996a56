/*
 * Shows the share panel through the shared client and checks its layout, its window and the ways
 * it goes away. The client holds the current panel, and the panel sits in a window of its own that
 * takes the key from the app's window and has to give it back. Orientation and login state are set
 * before share(), since the tiles and the grid are worked out when the panel is built. Time moves
 * only when a case advances the clock, which matters for the delayed share and for the sliding
 * animations.
 */
#include "Controllers/Login/TLShareActivity.h"
#include "Controllers/Login/TLShareActivityViewController.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Models/TLUserData.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QPointer>

#include <cmath>
#include <functional>

namespace {

using tltest::str;

// The app's window with a plain root screen under the panel, portrait.
class SharePanelTest : public toolstest::ToolsTest {
protected:
    // The app's window is made key first, so that a case can see the key leave it and return.
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        window()->setRootViewController(new os::ViewController);
        window()->makeKeyAndVisible();
        toolstest::drainEvents();
    }

    // The panel of a share by nobody logged in: five platform tiles.
    TLShareActivityViewController* share(unsigned style = 0) {
        TLSocialSDK::sharedClient()->showShareActivityViewIn(rootScreen(), items_, style);
        toolstest::drainEvents();
        return TLSocialSDK::sharedClient()->shareActivity();
    }
    // A tile's place in the grid.
    static os::Rect gridFrame(TLShareActivityViewController* panel, TLShareActivity* tile) {
        return tile->convertRectToView(tile->bounds(), panel->collectionView());
    }
    // Gone means both that the client has let go of the panel and that the app's window has the
    // key again. It only drains events and doesn't move the clock, so an animated dismissal needs
    // its time advanced first.
    bool panelGone() {
        toolstest::drainEvents();
        return !TLSocialSDK::sharedClient()->shareActivity() && window()->isKeyWindow();
    }

    os::FakeDeviceOrientation orientation_;
    os::DeviceOrientationOverride orientationScope_{orientation_};
    const QVariantList items_{QStringLiteral("http://school/course/1"), QStringLiteral("摄影"),
                              QStringLiteral("简介"), QStringLiteral("http://school/c.jpg"),
                              QStringLiteral("http://school/mobile/main#/course/1")};
};

TEST_F(SharePanelTest, PortraitTilesFillColumnsOfTwoWithAGapOf48) {
    ASSERT_EQ(os::Screen::main().bounds().width(), 375);
    TLShareActivityViewController* panel = share();
    ASSERT_TRUE(panel);
    const double w = 375;
    const double h = panel->view()->bounds().height();
    EXPECT_EQ(panel->collectionView()->frame(), os::Rect(0, 50, w, 190));
    EXPECT_EQ(panel->containerView()->frame(), os::Rect(0, h - 190 - 104, w, 296));
    EXPECT_EQ(panel->cancelButton()->frame(), os::Rect(0, 296 - 54, w, 55));
    EXPECT_EQ(str(panel->cancelButton()->titleForState(0)), "取消");
    ASSERT_EQ(panel->shareActivityItems().size(), 5);
    // Column-major: 48 + column * (60 + 48) across; down, the flow layout
    // spreads a full column over the grid's 170 inner points (spacing 30 >= 5).
    const os::Point expected[] = {{48, 5}, {48, 105}, {156, 5}, {156, 105}, {264, 5}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const os::Rect frame = gridFrame(panel, panel->shareActivityItems().at(i));
        EXPECT_EQ(frame.origin.x, expected[i].x);
        EXPECT_EQ(frame.origin.y, expected[i].y);
    }
    EXPECT_EQ(panel->tile(TLShareActivity::WechatSession)->title()->textColor(), os::rgb(113, 119, 125));
    EXPECT_EQ(panel->containerView()->backgroundColor(), os::white());
}

TEST_F(SharePanelTest, LandscapeMakesOneRowOfSix) {
    orientation_.setCurrentOrientation(os::DeviceOrientation::LandscapeLeft);
    // The sixth tile needs messaging switched on and somebody logged in, so the token and the user
    // are set before the panel is built.
    TLConfig::sharedConfig()->setIMEnabled(true);
    TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("3");
    TLConfig::sharedConfig()->setUserData(user);
    TLShareActivityViewController* panel = share();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->shareActivityItems().size(), 6);
    EXPECT_EQ(panel->collectionView()->frame().height(), 90);
    // Six tiles of 60 take 360 points, and the rest is shared by seven gaps, the outer edges
    // included. A view 667 wide gives 307 / 7 = 43.86, cut to 43, and tiles at 43, 146, 249 and so
    // on.
    const double gap = std::trunc((panel->view()->bounds().width() - 360) / 7);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const os::Rect frame = gridFrame(panel, panel->shareActivityItems().at(i));
        EXPECT_EQ(frame.origin.x, gap + i * (60 + gap));
        EXPECT_EQ(frame.origin.y, 5);
    }
}

TEST_F(SharePanelTest, TheDarkStyleDarkensSheetGridAndButton) {
    TLShareActivityViewController* panel = share(1);
    ASSERT_TRUE(panel);
    const QColor dark = os::rgb(43, 51, 59);
    EXPECT_EQ(panel->containerView()->backgroundColor(), dark);
    EXPECT_EQ(panel->collectionView()->backgroundColor(), dark);
    EXPECT_EQ(panel->cancelButton()->backgroundColor(), dark);
    for (const auto& tile : panel->shareActivityItems())
        EXPECT_EQ(tile->title()->textColor(), os::white());
}

TEST_F(SharePanelTest, ThePanelHasAnAlertLevelWindowOfItsOwn) {
    TLShareActivityViewController* panel = share();
    ASSERT_TRUE(panel);
    os::Window* own = panel->backWindow();
    ASSERT_TRUE(own);
    EXPECT_NE(own, window());
    EXPECT_EQ(own->windowLevel(), os::kWindowLevelAlert);
    EXPECT_TRUE(own->isKeyWindow());
    EXPECT_FALSE(own->hidden());
    // The panel is the root of its own window and is not presented by the app's screen, which
    // therefore remains free to present something else.
    EXPECT_EQ(own->rootViewController(), panel);
    // The app's screen stays where it was, under the panel.
    EXPECT_FALSE(rootScreen()->presentedViewController());
}

TEST_F(SharePanelTest, EveryDismissalTakesThePanelOffAndGivesTheKeyBack) {
    struct Case {
        const char* name;
        // Takes the panel as an argument, because every case runs on a newly shown one.
        std::function<void(TLShareActivityViewController*)> dismiss;
    };
    const Case cases[] = {
        {"cancel button", [](TLShareActivityViewController* p) { os::synth::tap(p->cancelButton()); }},
        {"backdrop", [](TLShareActivityViewController* p) { os::synth::tap(p->view(), os::Point{20, 40}); }},
        {"sheet title", [](TLShareActivityViewController* p) {
             os::synth::tap(p->containerView(), os::Point{5, 10});
         }},
        {"tile", [](TLShareActivityViewController* p) { os::synth::tap(p->tile(TLShareActivity::Weibo)); }},
        {"rotation", [this](TLShareActivityViewController*) {
             orientation_.setOrientation(os::DeviceOrientation::LandscapeRight);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the panel is built, so the turn to landscape in the rotation case is a real
        // change for it.
        orientation_.setCurrentOrientation(os::DeviceOrientation::Portrait);
        // A QPointer becomes null when its object is destroyed. The checks after the dismissal
        // thus prove that the panel and its window are really deleted and not just hidden.
        QPointer<TLShareActivityViewController> panel = share();
        ASSERT_TRUE(panel);
        QPointer<os::Window> own = panel->backWindow();
        // Without this check, finding the key at the app's window afterwards could mean that it
        // had never left.
        ASSERT_FALSE(window()->isKeyWindow());
        c.dismiss(panel);
        EXPECT_TRUE(panelGone());
        EXPECT_FALSE(own);
        EXPECT_FALSE(panel);
        // Anything the tile started has run by now.
        clock_.advanceSeconds(10);
        toolstest::drainEvents();
    }
}

TEST_F(SharePanelTest, ATappedTileStillSharesAfterThePanelHasGone) {
    TLShareActivityViewController* panel = share();
    ASSERT_TRUE(panel);
    os::synth::tap(panel->tile(TLShareActivity::QQ));
    EXPECT_TRUE(panelGone());
    // The share starts 0.7 seconds after the tap: nothing may show at 0.69, and the last hundredth
    // brings it. The message about the missing QQ app is the visible sign that the share ran,
    // although the panel that started it no longer exists.
    clock_.advanceSeconds(0.69);
    toolstest::drainEvents();
    EXPECT_FALSE(shownHUD());
    clock_.advanceSeconds(0.01);
    toolstest::drainEvents();
    ASSERT_TRUE(shownHUD());
    EXPECT_EQ(str(shownHUD()->labelText()), "您还未安装QQ客户端");
}

TEST_F(SharePanelTest, ANewShareReplacesThePanelShown) {
    QPointer<TLShareActivityViewController> first = share();
    ASSERT_TRUE(first);
    TLShareActivityViewController* second = share();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    // With no animation to wait for, the first panel is already destroyed when share() returns
    // with the second.
    EXPECT_FALSE(first);
    EXPECT_TRUE(second->backWindow()->isKeyWindow());
}

TEST_F(SharePanelTest, APanelStillAnimatingOffLeavesTheKeyWithTheOneReplacingIt) {
    // Animations are on for this case only, which gives the two panels a time in which both exist.
    os::AnimationsEnabledScope animations(true);
    QPointer<TLShareActivityViewController> first = share();
    ASSERT_TRUE(first);
    // Lets the first panel finish sliding in, so that the second share meets it at rest.
    clock_.advanceSeconds(1);
    toolstest::drainEvents();
    TLShareActivityViewController* second = share();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->backWindow());
    // The first panel is still sliding out when the second one takes the key.
    EXPECT_TRUE(first);
    EXPECT_TRUE(second->backWindow()->isKeyWindow());
    clock_.advanceSeconds(1);
    toolstest::drainEvents();
    EXPECT_FALSE(first);
    // The end of the first panel's slide comes after the second has taken the key. It must not
    // pass the key to the app's window, as an ordinary dismissal would.
    EXPECT_TRUE(second->backWindow()->isKeyWindow());
    EXPECT_FALSE(window()->isKeyWindow());
    // The second one's dismissal gives the key back to the app's window.
    second->cancelButtonClick();
    // The slide out needs its second before panelGone() is asked.
    clock_.advanceSeconds(1);
    EXPECT_TRUE(panelGone());
}

}  // namespace
