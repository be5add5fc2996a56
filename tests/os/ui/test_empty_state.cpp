/*
 * Checks the view that stands in for an empty list, once on a table and once on a collection. The
 * fixture attaches it to a list with no rows; the tests then change the row count, drag on the
 * view to refresh, and move or fill its stack of image, title and detail. Animations are off, so
 * results can be read straight after a change.
 */
#include "os/ui/Animation.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/RefreshHeader.h"
#include "tests/os/ui/RowListSupport.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using os::EmptyStateView;
using os::Point;
using rowlist::Kind;
using rowlist::RowList;

class EmptyStateTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        empty->setTitle(QStringLiteral("暂无记录"));
        empty->attachTo(list.view);
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    RowList list{GetParam(), 0};
    EmptyStateView* empty = new EmptyStateView;
};

TEST_P(EmptyStateTest, ShowsOnlyWhileTheListIsEmpty) {
    EXPECT_TRUE(empty->isShowing());
    // Row counts one after another, as replies change the list.
    struct Step {
        int rows;
        bool shown;
    };
    // Covers both directions as well as a change from one filled state to another, where the view
    // must stay hidden.
    const std::vector<Step> steps{{3, false}, {0, true}, {1, false}, {5, false}, {0, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rows);
        list.setRows(step.rows);
        EXPECT_EQ(empty->isShowing(), step.shown);
    }
    // Behind the rows, the size of the list (cells waiting for reuse stay
    // in the list, hidden).
    os::View* back = nullptr;
    // Subviews run from back to front, so the first one that is not hidden is the one behind the
    // rest.
    for (os::View* view : list.view->subviews()) {
        if (!view->hidden()) {
            back = view;
            break;
        }
    }
    EXPECT_EQ(back, empty);
    EXPECT_EQ(empty->frame().size, list.view->frame().size);
}

TEST_P(EmptyStateTest, ADragOnItReachesTheRefreshHeader) {
    int refreshes = 0;
    auto* header = new os::RefreshHeader([&] { ++refreshes; });
    header->attachTo(list.view);
    empty->layoutIfNeeded();
    // The drag is given in the root's coordinates, so the title's centre is converted first.
    // Starting on the title shows that the label does not keep the touch from the list.
    const Point onTitle =
        empty->titleLabel()->convertPointToView(empty->titleLabel()->bounds().center(), list.root.get());
    os::synth::pan(list.root.get(), onTitle, {onTitle.x, onTitle.y + 300});
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
    header->endRefreshing();
    // With animations off the list is back at the top as soon as the refresh ends.
    EXPECT_EQ(list.view->contentOffset().y, 0);
    EXPECT_TRUE(empty->isShowing());
}

TEST_P(EmptyStateTest, TheVerticalOffsetMovesTheStack) {
    for (double offset : {0.0, -rowlist::kListHeight / 8, 40.0}) {
        SCOPED_TRACE(offset);
        empty->setVerticalOffset(offset);
        empty->layoutIfNeeded();
        // With only a title in the stack, its middle is the list's middle plus the offset.
        EXPECT_NEAR(empty->titleLabel()->frame().midY(), rowlist::kListHeight / 2 + offset, 0.5);
    }
    // An image and a detail text stack around the middle, in that order.
    QImage pixels(60, 40, QImage::Format_ARGB32);
    // A QImage built from a size holds undefined pixels until it is filled.
    pixels.fill(Qt::gray);
    empty->setImage(os::Image(pixels));
    empty->setDetailText(QStringLiteral("下拉刷新试试"));
    empty->setVerticalOffset(0);
    empty->layoutIfNeeded();
    const double imageTop = empty->imageView()->frame().minY();
    const double detailBottom = empty->detailLabel()->frame().maxY();
    EXPECT_LT(imageTop, empty->titleLabel()->frame().minY());
    EXPECT_LT(empty->titleLabel()->frame().maxY(), empty->detailLabel()->frame().minY());
    // With a zero offset the stack is centred as a whole, so the title itself need not be in the
    // middle any more.
    EXPECT_NEAR((imageTop + detailBottom) / 2, rowlist::kListHeight / 2, 0.5);
}

// Runs the tests above for both kinds of list, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Lists, EmptyStateTest, ::testing::Values(Kind::Table, Kind::Collection), rowlist::kindName);

}  // namespace
