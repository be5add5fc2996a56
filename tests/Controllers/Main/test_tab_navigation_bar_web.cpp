// The tabs' navigation bar shows on every pushed page, web pages (the web
// host and pages made from it) included: its back control is the way out of
// a school page that draws no back control of its own.
#include "Controllers/Web/TLBaseWebviewController.h"
#include "tests/Controllers/Main/tab_test_support.h"

namespace {

using tabtest::Generation;

// A page built on the web host.
class CourseWebPage : public TLBaseWebviewController {
    Q_OBJECT
};

class NavigationBarTest : public tabtest::TabTest, public ::testing::WithParamInterface<Generation> {};

TEST_P(NavigationBarTest, ShownOnEveryPushedPageWebPagesIncluded) {
    TLRootTabViewController* tabs = installNew(GetParam());
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        tabs->setSelectedIndex(index);
        os::NavigationController* stack = tabs->navigationControllerAt(index);
        ASSERT_FALSE(stack->navigationBarHidden());
        stack->pushViewController(new TLBaseWebviewController, false);
        toolstest::drainEvents();
        EXPECT_FALSE(stack->navigationBarHidden());
        stack->pushViewController(new os::ViewController, false);
        EXPECT_FALSE(stack->navigationBarHidden());
        stack->pushViewController(new CourseWebPage, false);
        toolstest::drainEvents();
        EXPECT_FALSE(stack->navigationBarHidden());
        stack->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
        EXPECT_FALSE(stack->navigationBarHidden());
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, NavigationBarTest, ::testing::Values(Generation::First, Generation::Second),
                         [](const auto& info) { return std::string(tabtest::nameOf(info.param)); });

}  // namespace

#include "test_tab_navigation_bar_web.moc"
