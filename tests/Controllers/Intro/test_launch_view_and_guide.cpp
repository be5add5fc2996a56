// The launch view of the app's launch interface and the usage guide.
#include "Controllers/Intro/TLLaunchScreen.h"
#include "Controllers/Intro/TLUseGuideViewController.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"
#include "tests/Controllers/Intro/intro_test_fixture.h"

#include <memory>

namespace {

using introtest::IntroTest;

// Looks at direct subviews only and keeps their order, so a comparison with an expected list also
// checks the sequence.
QStringList labelTexts(os::View* view) {
    QStringList texts;
    for (os::View* sub : view->subviews()) {
        if (auto* label = qobject_cast<os::Label*>(sub))
            texts << label->text();
    }
    return texts;
}

}  // namespace

TEST_F(IntroTest, LaunchViewFillsTheScreenWithTheSchoolsLogoAndName) {
    for (os::Size screen : {os::Size{375, 667}, os::Size{320, 568}, os::Size{414, 736}}) {
        os::Screen::Metrics metrics;
        metrics.points = screen;
        // Installed before the view is loaded, because the view takes its frame from the current
        // screen size.
        os::ScreenMetricsScope scope(metrics);
        // The view comes back without a superview, so the caller owns it and has to free it.
        std::unique_ptr<os::View> view(TLLoadLaunchScreenView());
        EXPECT_EQ(view->superview(), nullptr);
        EXPECT_EQ(view->frame(), os::Rect({0, 0}, screen));
        EXPECT_EQ(view->backgroundColor(), os::white());
        auto* icon = qobject_cast<os::ImageView*>(view->viewWithTag(TLLaunchScreenIconTag));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->image().name(), QStringLiteral("LaunchIcon"));
        EXPECT_FALSE(icon->image().isNull());
        EXPECT_DOUBLE_EQ(icon->frame().midX(), screen.width / 2);
        auto* name = qobject_cast<os::Label*>(view->viewWithTag(TLLaunchScreenNameTag));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString::fromUtf8(TLLaunchScreenText::schoolName));
        EXPECT_GT(name->frame().minY(), icon->frame().maxY());
        EXPECT_NE(view->viewWithTag(TLLaunchScreenSlogenTag), nullptr);
        // A wider view keeps the parts centred.
        view->setFrame({{0, 0}, {screen.width + 100, screen.height}});
        // On the 375-point screen the view grows to 475, so the icon's centre must move from 187.5
        // to 237.5. An icon placed once for the screen width would stay behind.
        EXPECT_DOUBLE_EQ(icon->frame().midX(), (screen.width + 100) / 2);
    }
}

TEST_F(IntroTest, UsageGuideIsPushedAndSetsTheDefaultStatusBar) {
    auto* navigation = new os::NavigationController(new os::ViewController);
    window()->setRootViewController(navigation);
    // Starts from the other style, so that finding the default one afterwards is the work of the
    // guide and not a leftover.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
    auto* guide = new TLUseGuideViewController;
    // Pushed without animation, so the stack and the status bar can be checked straight away.
    navigation->pushViewController(guide, false);
    EXPECT_EQ(navigation->viewControllers().last(), guide);
    EXPECT_EQ(os::StatusBar::shared().style(), os::StatusBarStyle::Default);
    EXPECT_FALSE(guide->shouldAutorotate());
    EXPECT_EQ(guide->supportedInterfaceOrientations(), os::InterfaceOrientationMaskPortrait);

    // Every section's title and text, top to bottom, all reachable by scrolling.
    os::ScrollView* content = guide->contentView();
    ASSERT_NE(content, nullptr);
    QStringList expected;
    // Two labels are expected per section, the title directly before its text.
    for (const TLUseGuideViewController::Section& section : TLUseGuideViewController::sections())
        expected << section.title << section.text;
    EXPECT_GE(TLUseGuideViewController::sections().size(), 4);
    EXPECT_EQ(labelTexts(content), expected);
    // Each label must begin at or below the bottom of the one before, which rules out overlaps;
    // starting from 0 also keeps the first from lying above the top edge.
    double previousBottom = 0;
    for (os::View* sub : content->subviews()) {
        if (!qobject_cast<os::Label*>(sub))
            continue;
        EXPECT_GE(sub->frame().minY(), previousBottom);
        EXPECT_GT(sub->frame().size.height, 0);
        previousBottom = sub->frame().maxY();
    }
    // The content must reach at least to the last label's bottom, or its end could not be scrolled
    // into view.
    EXPECT_GE(content->contentSize().height, previousBottom);
    // The status bar is shared by the whole process, so the style set here would otherwise carry
    // over into later tests.
    os::StatusBar::shared().reset();
}
