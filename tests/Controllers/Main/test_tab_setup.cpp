// The root tab controllers' five tabs, their bar, rotation answers and the
// generation TLTools picks for a school server's version.
#include "Controllers/Download/V9TLMyDownloadsViewController.h"
#include "Controllers/Explore/TLExploreViewController.h"
#include "Controllers/Explore/V9TLExploreViewController.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Me/TLMenuViewController.h"
#include "Controllers/Me/V9TLMenuViewController.h"
#include "Models/TLSiteData.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Main/tab_test_support.h"

namespace {

using tabtest::Generation;

// Builds the root tab controller of each generation and checks its pages, tab items, bar, rotation
// answers and splash list, then checks which generation a server version leads to. Each
// TabSetupTest case runs once per generation, with GetParam() choosing the expected classes and
// titles. Tests that only inspect the controller hold it in a unique_ptr, while those that depend
// on appearing put it on the window with install or installNew. The launch tests instead let
// TLTools make the controller and recognise the generation by its class.
class TabSetupTest : public tabtest::TabTest, public ::testing::WithParamInterface<Generation> {};

TEST_P(TabSetupTest, FiveNavigationTabsWithTheirPagesAndItems) {
    std::unique_ptr<TLRootTabViewController> tabs(tabtest::makeTabs(GetParam()));
    const QList<os::ViewController*> containers = tabs->viewControllers();
    // A wrong count stops the test here, before the loop below asks for tabs by index.
    ASSERT_EQ(containers.size(), 5);
    // The order is the tab order. The pages are compared by pointer below, so each accessor must
    // return the very object at the bottom of its tab's stack.
    const QList<os::ViewController*> roots = {tabs->exploreViewController(), tabs->menuViewController(),
                                              tabs->cacheController(), tabs->setViewController(),
                                              tabs->trendViewController()};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        os::NavigationController* navigation = tabs->navigationControllerAt(i);
        ASSERT_NE(navigation, nullptr);
        // Each stack starts with its root page alone; nothing is pushed while the tabs are being
        // built.
        ASSERT_EQ(navigation->viewControllers().size(), 1);
        EXPECT_EQ(navigation->viewControllers().first(), roots.at(i));
    }
    // Only the explore, Me and messages pages differ in class between the generations. The cache
    // and settings pages checked further down are the same classes for both.
    if (GetParam() == Generation::First) {
        EXPECT_NE(qobject_cast<TLExploreViewController*>(tabs->exploreViewController()), nullptr);
        EXPECT_NE(qobject_cast<TLMenuViewController*>(tabs->menuViewController()), nullptr);
    } else {
        EXPECT_NE(qobject_cast<V9TLExploreViewController*>(tabs->exploreViewController()), nullptr);
        EXPECT_NE(qobject_cast<V9TLMenuViewController*>(tabs->menuViewController()), nullptr);
    }
    EXPECT_NE(qobject_cast<V9TLMyDownloadsViewController*>(tabs->cacheController()), nullptr);
    EXPECT_NE(qobject_cast<TLMSettingsViewController*>(tabs->setViewController()), nullptr);
    // The messages tab, of the controller's generation, loaded at once.
    ASSERT_NE(tabs->trendViewController(), nullptr);
    // Comparing two booleans covers both generations in one line: true with true for the second,
    // false with false for the first, so a V9 page in the first generation fails as well.
    EXPECT_EQ(qobject_cast<V9TLTrendViewController*>(tabs->trendViewController()) != nullptr,
              GetParam() == Generation::Second);
    EXPECT_TRUE(tabs->trendViewController()->isViewLoaded());
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(tabs->contactViewController(), nullptr);

    // The bar shows each page's own item; its images are the tab images.
    const QList<os::TabBarItem*> items = tabs->tabBar()->items();
    ASSERT_EQ(items.size(), 5);
    // The Me tab's title is the only one of the five that depends on the generation.
    const QString meTitle = GetParam() == Generation::First ? QStringLiteral("我的") : QStringLiteral("我");
    const QStringList titles = {QStringLiteral("课程"), meTitle, QStringLiteral("缓存"), QStringLiteral("设置"),
                                QStringLiteral("消息")};
    const QStringList images = {"ExploreIcon", "MeIcon", "Cache", "SetIcon", "TrendIcon"};
    // The settings tab uses one image name, SetIcon, for both states; the other four have a name
    // of their own for the selected state.
    const QStringList selectedImages = {"ExploreIconSelected", "MeIconSelected", "Cache_selected", "SetIcon",
                                        "TrendIconSelected"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items.at(i)->title(), titles.at(i));
        EXPECT_FALSE(items.at(i)->image().isNull());
        EXPECT_EQ(items.at(i)->image().name(), images.at(i));
        EXPECT_FALSE(items.at(i)->selectedImage().isNull());
        EXPECT_EQ(items.at(i)->selectedImage().name(), selectedImages.at(i));
    }
}

TEST_P(TabSetupTest, TheTabBarHasAPaleTopBorderAndTheStatusBarShows) {
    // Hidden first, so that the check further down proves that showing the tabs brings the status
    // bar back.
    os::StatusBar::shared().setHidden(true);
    TLRootTabViewController* tabs = installNew(GetParam());
    os::TabBar* bar = tabs->tabBar();
    EXPECT_DOUBLE_EQ(bar->borderWidth(), 0.5);
    // The divisions need the 216.0, because 216 / 255 in whole numbers is 0. QColor keeps 16 bits
    // for each part: 216 / 255 of 65535 is 55512, and its upper byte is the 216 that red()
    // returns.
    EXPECT_EQ(bar->borderColor(), QColor::fromRgbF(216.0 / 255, 216.0 / 255, 216.0 / 255, 1));
    EXPECT_EQ(bar->borderColor().red(), 216);
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_FALSE(os::StatusBar::shared().hidden());
    EXPECT_TRUE(tabs->isAppeared());
    // The status bar is one shared object that outlives the test, so its state is put back for the
    // tests that follow.
    os::StatusBar::shared().reset();
}

// A page with rotation answers of its own.
class LandscapePage : public os::ViewController {
public:
    // False and landscape are the opposite of what an ordinary portrait page would answer, so they
    // can be recognised when they come back through the containers.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskLandscape; }
};

TEST_P(TabSetupTest, RotationFollowsTheSelectedTab) {
    std::unique_ptr<TLRootTabViewController> tabs(tabtest::makeTabs(GetParam()));
    tabs->setSelectedIndex(2);
    // The answers have to pass through two containers: the tab controller asks the selected stack,
    // and the stack answers for its top page.
    tabs->navigationControllerAt(2)->pushViewController(new LandscapePage, false);
    EXPECT_EQ(tabs->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskLandscape));
    EXPECT_FALSE(tabs->shouldAutorotate());
    // The landscape page stays on tab 2's stack, so these checks also show that a tab which is not
    // selected has no say.
    tabs->setSelectedIndex(3);
    EXPECT_EQ(tabs->supportedInterfaceOrientations(),
              tabs->navigationControllerAt(3)->supportedInterfaceOrientations());
    EXPECT_EQ(tabs->shouldAutorotate(), tabs->navigationControllerAt(3)->shouldAutorotate());
    EXPECT_EQ(tabs->preferredInterfaceOrientationForPresentation(), os::InterfaceOrientation::Portrait);
    // Without tabs: portrait only, no rotation.
    tabs->setViewControllers({});
    EXPECT_EQ(tabs->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_FALSE(tabs->shouldAutorotate());
}

TEST_P(TabSetupTest, CallersPickTheFirstTabBeforeShowingIt) {
    TLRootTabViewController* tabs = tabtest::makeTabs(GetParam());
    // The index is set before the controller is on the window. Tab 1 must then be the one that
    // appears, and tab 0 must not have been brought on screen first.
    tabs->setSelectedIndex(1);
    install(tabs);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(tabs->navigationControllerAt(1)->isAppeared());
    EXPECT_FALSE(tabs->navigationControllerAt(0)->isAppeared());
}

TEST_P(TabSetupTest, SplashListsAreKeptAsGiven) {
    std::unique_ptr<TLRootTabViewController> plain(tabtest::makeTabs(GetParam()));
    // A controller made without a list has no value at all, which is a different state from
    // holding an empty list.
    EXPECT_FALSE(plain->splashUrls().has_value());
    EXPECT_FALSE(plain->hasSplashs());
    const QJsonArray splashs{QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("http://127.0.0.1:9/b.png")};
    // The two branches make pointers to different classes, and the conditional operator needs one
    // common type, so the first is cast to the shared base.
    std::unique_ptr<TLRootTabViewController> withSplashs(
        GetParam() == Generation::First ? static_cast<TLRootTabViewController*>(new TLTabViewController(splashs))
                                        : new V9TLTabViewController(splashs));
    EXPECT_TRUE(withSplashs->hasSplashs());
    EXPECT_EQ(withSplashs->splashs(), splashs);
}

INSTANTIATE_TEST_SUITE_P(Generations, TabSetupTest, ::testing::Values(Generation::First, Generation::Second),
                         [](const auto& info) { return std::string(tabtest::nameOf(info.param)); });

// The generation of the root TLTools makes for a school server's version:
// above "8.0.13", compared as numbers, is the first generation.
using LaunchTabTest = tabtest::TabTest;

TEST_F(LaunchTabTest, TheServerVersionChoosesTheGeneration) {
    struct Row {
        const char* version;
        Generation generation;
    };
    // "8.0.13" itself is not above the limit. "8.1" is, as 1 beats 0 in the second place. "10.0"
    // is too, though as text it would sort before "8.0.13", and in "7.9.99" the leading 7 decides
    // whatever follows.
    const Row rows[] = {{"8.0.13", Generation::Second},
                        {"8.0.14", Generation::First},
                        {"8.1", Generation::First},
                        {"10.0", Generation::First},
                        {"7.9.99", Generation::Second}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        auto site = std::make_shared<TLSiteData>();
        site->systemVersion = QString::fromLatin1(row.version);
        std::unique_ptr<os::TabBarController> root(TLTools::selectLaunchTab(site, QJsonArray{QStringLiteral("s.png")}));
        ASSERT_NE(root, nullptr);
        // Both casts are checked for every row, so a root of neither class, or one that passes for
        // both, fails too.
        const bool first = qobject_cast<TLTabViewController*>(root.get()) != nullptr;
        const bool second = qobject_cast<V9TLTabViewController*>(root.get()) != nullptr;
        EXPECT_EQ(first, row.generation == Generation::First);
        EXPECT_EQ(second, row.generation == Generation::Second);
        // The splash list must reach the root unchanged whichever generation is picked.
        EXPECT_EQ(static_cast<TLRootTabViewController*>(root.get())->splashs(), QJsonArray{QStringLiteral("s.png")});
    }
}

}  // namespace
