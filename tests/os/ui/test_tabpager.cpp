#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/TabPagerController.h"
#include "tests/os/ui/ControllerLog.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::Point;
using os::Rect;

class Pages : public os::TabPagerDataSource {
public:
    QStringList titles{QStringLiteral("推荐"), QStringLiteral("职业技能考试"), QStringLiteral("语言"), QStringLiteral("IT")};
    QList<int> asked;
    QStringList* log = nullptr;

    int numberOfPagesInTabPager(os::TabPagerController*) override { return int(titles.size()); }
    QString tabPagerTitleForPage(os::TabPagerController*, int index) override { return titles[index]; }
    os::ViewController* tabPagerControllerForPage(os::TabPagerController*, int index) override {
        asked << index;
        return new LoggingController(QStringLiteral("p%1").arg(index), log);
    }
};

// The pager fills a 375 x 667 root; its title bar is 44 high, so the pages
// span y 44 ... 667 in the root's coordinates, where drags are given.
class TabPagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pages.log = &log;
        root = std::make_unique<os::View>(Rect(0, 0, 375, 667));
        pager = new os::TabPagerController(root.get());
        pager->setDataSource(&pages);
        pager->view()->setFrame(root->bounds());
        root->addSubview(pager->view());
        pager->setPageChangeHandler([this](int index) { reports << index; });
        root->layoutIfNeeded();
    }

    void appear() {
        pager->beginAppearanceTransition(true, false);
        pager->endAppearanceTransition();
    }
    void disappear() {
        pager->beginAppearanceTransition(false, false);
        pager->endAppearanceTransition();
    }
    void dragPages(double fromX, double toX) { os::synth::pan(root.get(), {fromX, 300}, {toX, 300}, 10, 2.0); }
    double pageWidth() const { return pager->contentScrollView()->bounds().width(); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    Pages pages;
    QStringList log;
    std::unique_ptr<os::View> root;
    os::TabPagerController* pager = nullptr;  // a child of the root view, deleted with it
    QList<int> reports;
};

TEST_F(TabPagerTest, PagesAreMadeOnlyWhenTheyFirstComeIntoLayout) {
    appear();
    EXPECT_EQ(pages.asked, (QList<int>{0}));
    ASSERT_TRUE(pager->controllerForPageIfLoaded(0));
    EXPECT_TRUE(pager->controllerForPageIfLoaded(0)->view()->isDescendantOf(pager->contentScrollView()));

    // A jump makes the target page only, not those it passes.
    pager->selectPage(2, false);
    EXPECT_EQ(pages.asked, (QList<int>{0, 2}));
    EXPECT_FALSE(pager->controllerForPageIfLoaded(1));

    // A drag makes the next page as soon as a sliver of it shows, before the finger lifts.
    os::synth::press(root.get(), Point{300, 300});
    os::synth::moveTo(root.get(), {280, 300});
    os::synth::moveTo(root.get(), {260, 300});
    EXPECT_EQ(pages.asked, (QList<int>{0, 2, 3}));
    os::synth::release(root.get(), Point{260, 300});
    // Going back and forth asks for no page twice.
    pager->selectPage(0, false);
    pager->selectPage(3, false);
    EXPECT_EQ(pages.asked, (QList<int>{0, 2, 3}));
}

TEST_F(TabPagerTest, TapsOnTitlesAndDragsReportThePageChange) {
    appear();
    struct Step {
        const char* what;
        std::function<void()> act;
        int current;
        QList<int> reports;
    };
    const std::vector<Step> steps = {
        {"tap the third title", [&] { os::synth::tap(pager->titleLabelForPage(2)); }, 2, {2}},
        {"tap it again", [&] { os::synth::tap(pager->titleLabelForPage(2)); }, 2, {2}},
        {"drag one page on", [&] { dragPages(300, 50); }, 3, {2, 3}},
        {"drag past the last", [&] { dragPages(300, 50); }, 3, {2, 3}},
        {"drag back a little", [&] { dragPages(50, 100); }, 3, {2, 3}},
        {"drag one page back", [&] { dragPages(50, 300); }, 2, {2, 3, 2}},
        {"tap the first title", [&] { os::synth::tap(pager->titleLabelForPage(0)); }, 0, {2, 3, 2, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(pager->currentPage(), step.current);
        EXPECT_EQ(pager->contentScrollView()->contentOffset(), (Point{pageWidth() * step.current, 0}));
        EXPECT_EQ(reports, step.reports);
        EXPECT_EQ(pager->titleLabelForPage(step.current)->textColor(), pager->selectedTitleColor());
    }
}

TEST_F(TabPagerTest, TheUnderlineFollowsTheScroll) {
    pager->setUnderlineHeight(3);
    struct Case {
        double pages;  // content offset in page widths
        int from;
        int to;
        double t;  // how far from `from` to `to` the underline is
    };
    const Case cases[] = {{0, 0, 0, 0}, {0.5, 0, 1, 0.5}, {1, 1, 1, 0}, {2.25, 2, 3, 0.25}, {3, 3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        pager->contentScrollView()->setContentOffset({pageWidth() * c.pages, 0});
        const Rect a = pager->titleFrameForPage(c.from), b = pager->titleFrameForPage(c.to);
        const Rect line = pager->underlineView()->frame();
        EXPECT_NEAR(line.midX(), a.midX() + (b.midX() - a.midX()) * c.t, 0.01);
        EXPECT_NEAR(line.width(), a.width() + (b.width() - a.width()) * c.t, 0.01);
        EXPECT_DOUBLE_EQ(line.maxY(), pager->titleBarHeight());
        EXPECT_DOUBLE_EQ(line.height(), 3);
    }
    // Titles sized by their text differ in width; a fixed width makes them equal.
    EXPECT_GT(pager->titleFrameForPage(1).width(), pager->titleFrameForPage(3).width());
    pager->setItemWidth(80);
    pager->setItemSpacing(5);
    EXPECT_EQ(pager->titleFrameForPage(1), Rect(10 + 85, 0, 80, 44));
    // A fixed underline width keeps its width and follows the centre.
    pager->setUnderlineWidth(20);
    pager->contentScrollView()->setContentOffset({pageWidth() * 1.5, 0});
    EXPECT_EQ(pager->underlineView()->frame(), Rect(10 + 85 + 40 + 42.5 - 10, 41, 20, 3));
}

TEST_F(TabPagerTest, AMoveFromCodeReportsOnceWithOrWithoutAnimation) {
    appear();
    pager->selectPage(3, false);
    EXPECT_EQ(reports, (QList<int>{3}));
    EXPECT_EQ(pager->contentScrollView()->contentOffset(), (Point{pageWidth() * 3, 0}));
    pager->selectPage(3, false);
    EXPECT_EQ(reports, (QList<int>{3}));

    os::AnimationsEnabledScope animations(true);
    pager->selectPage(1, true);
    EXPECT_EQ(reports, (QList<int>{3, 1}));
    clock.advanceSeconds(1);
    EXPECT_EQ(pager->contentScrollView()->contentOffset(), (Point{pageWidth(), 0}));
    EXPECT_EQ(reports, (QList<int>{3, 1}));
    // Out of range is clamped.
    pager->selectPage(9, false);
    EXPECT_EQ(reports, (QList<int>{3, 1, 3}));
}

TEST_F(TabPagerTest, AppearAndDisappearCallsAreBalanced) {
    qsizetype mark = 0;
    // The calls since the last look, as one line.
    auto since = [&] {
        const QStringList calls = log.mid(mark);
        mark = log.size();
        return calls.join(QLatin1Char(' ')).toStdString();
    };
    appear();
    EXPECT_EQ(since(), "p0.willMoveTo p0.didLoad p0.willAppear p0.didAppear");

    pager->selectPage(1, false);
    EXPECT_EQ(since(), "p1.willMoveTo p1.didLoad p0.willDisappear p1.willAppear p0.didDisappear p1.didAppear");

    // A page that only shows during a drag that goes back is made but never appears.
    dragPages(300, 250);
    EXPECT_EQ(since(), "p2.willMoveTo p2.didLoad");

    dragPages(50, 300);
    EXPECT_EQ(since(), "p1.willDisappear p0.willAppear p1.didDisappear p0.didAppear");

    // Off screen, page changes bring no appearance calls; the next appearance goes to the current page.
    disappear();
    pager->selectPage(2, false);
    appear();
    EXPECT_EQ(since(), "p0.willDisappear p0.didDisappear p2.willAppear p2.didAppear");
    disappear();
    EXPECT_EQ(since(), "p2.willDisappear p2.didDisappear");

    // Over the whole run every page appeared as often as it disappeared, each call in its pair.
    for (const QString& name : {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")}) {
        SCOPED_TRACE(name.toStdString());
        const auto count = [&](const char* call) { return log.count(name + QLatin1Char('.') + QLatin1String(call)); };
        EXPECT_GE(count("willAppear"), 1);
        EXPECT_EQ(count("willAppear"), count("didAppear"));
        EXPECT_EQ(count("willAppear"), count("willDisappear"));
        EXPECT_EQ(count("willDisappear"), count("didDisappear"));
    }
    for (int i = 0; i < pager->numberOfPages(); ++i) {
        if (os::ViewController* page = pager->controllerForPageIfLoaded(i)) {
            EXPECT_FALSE(page->isOnScreen()) << i;
        }
    }
}

}  // namespace
