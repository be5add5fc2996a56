/*
 * Builds small trees of os::View and checks what the tree promises: sibling order, hit testing,
 * coordinate conversion, resizing, layout passes and painting into an image, with the default
 * screen metrics beside them. A root mostly lives on the stack and owns the heap views added to
 * it, so a test deletes a child itself just when it has detached it or wants it gone early. Layout
 * is reached by two routes, a direct layoutIfNeeded and requests that wait for the event loop.
 * LoggingView writes both into one shared list, which makes order across views and repeated
 * layouts visible.
 */
#include "os/ui/Screen.h"
#include "os/ui/View.h"

#include <QCoreApplication>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

using os::Point;
using os::Rect;
using os::View;

TEST(View, FrameBoundsAndSubviewOrder) {
    View root(Rect(0, 0, 375, 667));
    auto* a = new View(Rect(10, 20, 100, 50));
    auto* b = new View(Rect(0, 0, 30, 30));
    root.addSubview(a);
    root.addSubview(b);
    EXPECT_EQ(a->frame(), Rect(10, 20, 100, 50));
    EXPECT_EQ(a->bounds(), Rect(0, 0, 100, 50));
    EXPECT_EQ(root.subviews(), (QList<View*>{a, b}));
    root.bringSubviewToFront(a);
    EXPECT_EQ(root.subviews().last(), a);
    root.sendSubviewToBack(a);
    EXPECT_EQ(root.subviews().first(), a);
    // Moving the centre keeps the size: 100 - 100/2 gives x 50 and 100 - 50/2 gives y 75.
    a->setCenter({100, 100});
    EXPECT_EQ(a->frame(), Rect(50, 75, 100, 50));
    EXPECT_EQ(a->superview(), &root);
}

// Adding puts a view on top of its new siblings, whether it came from
// another view, was already here at the back, or had no superview.
TEST(View, AnAddedViewGoesOnTopWhereverItCameFrom) {
    View root(Rect(0, 0, 100, 100));
    View other(Rect(0, 0, 100, 100));
    auto* a = new View(Rect(0, 0, 10, 10));
    auto* b = new View(Rect(0, 0, 10, 10));
    auto* c = new View(Rect(0, 0, 10, 10));
    root.addSubview(a);
    root.addSubview(b);
    other.addSubview(c);
    root.addSubview(c);
    EXPECT_EQ(root.subviews(), (QList<View*>{a, b, c}));
    EXPECT_TRUE(other.subviews().isEmpty());
    // The order is now c, a, b, so adding c again has to move it and cannot be skipped on the
    // ground that root is already its superview.
    root.sendSubviewToBack(c);
    root.addSubview(c);
    EXPECT_EQ(root.subviews(), (QList<View*>{a, b, c}));
    root.addSubview(a);
    EXPECT_EQ(root.subviews(), (QList<View*>{b, c, a}));
    c->removeFromSuperview();
    // Between removal and the next add nobody owns c. The pointer holds it for that time, and
    // release() hands it back to root, which would otherwise share it with a second owner.
    std::unique_ptr<View> owned(c);
    root.addSubview(owned.release());
    EXPECT_EQ(root.subviews(), (QList<View*>{b, a, c}));
}

TEST(View, RemoveFromSuperviewDetachesWithoutDeleting) {
    View root(Rect(0, 0, 100, 100));
    auto* child = new View(Rect(0, 0, 10, 10));
    root.addSubview(child);
    child->removeFromSuperview();
    // Once detached, the child is no longer deleted along with root, so the test takes it over.
    std::unique_ptr<View> owned(child);
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(root.subviews().isEmpty());
    // A widget without a parent counts as a window, so the detached view must at least not be
    // showing, or it would turn up as a stray window of its own.
    EXPECT_FALSE(child->isWindow() && child->isVisible());
}

TEST(View, TagLookupFindsSelfThenDescendantsDepthFirst) {
    View root(Rect(0, 0, 100, 100));
    auto* a = new View;
    auto* inner = new View;
    auto* b = new View;
    a->addSubview(inner);
    root.addSubview(a);
    root.addSubview(b);
    // Two views carry the same tag. inner is deeper than b, but a's whole branch is searched
    // before b is reached, so inner wins from root.
    inner->setTag(4444);
    b->setTag(4444);
    EXPECT_EQ(root.viewWithTag(4444), inner);
    EXPECT_EQ(b->viewWithTag(4444), b);
    EXPECT_EQ(root.viewWithTag(7), nullptr);
}

TEST(View, HitTestTakesTheFrontmostInteractiveVisibleView) {
    View root(Rect(0, 0, 200, 200));
    auto* back = new View(Rect(0, 0, 100, 100));
    auto* front = new View(Rect(50, 50, 100, 100));
    root.addSubview(back);
    root.addSubview(front);
    // (60, 60) lies where the two children overlap, from 50 to 100 on both axes, so sibling order
    // decides. (10, 10) is in back alone, (190, 10) misses both children and falls to root, and
    // (250, 10) is outside root and gives null.
    EXPECT_EQ(root.hitTest({60, 60}), front);
    EXPECT_EQ(root.hitTest({10, 10}), back);
    EXPECT_EQ(root.hitTest({190, 10}), &root);
    EXPECT_EQ(root.hitTest({250, 10}), nullptr);

    // Hidden, interaction off and zero alpha each take front out of the search by themselves. Each
    // is undone before the next is set, so a pass cannot be owed to an earlier setting.
    front->setHidden(true);
    EXPECT_EQ(root.hitTest({60, 60}), back);
    front->setHidden(false);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root.hitTest({60, 60}), back);
    front->setUserInteractionEnabled(true);
    front->setAlpha(0.0);
    EXPECT_EQ(root.hitTest({60, 60}), back);
}

TEST(View, ConvertsPointsBetweenBranches) {
    View root(Rect(0, 0, 300, 300));
    auto* a = new View(Rect(10, 10, 100, 100));
    auto* aa = new View(Rect(5, 5, 50, 50));
    auto* b = new View(Rect(200, 0, 50, 50));
    root.addSubview(a);
    a->addSubview(aa);
    root.addSubview(b);
    // Going up adds the origins: 1 + 5 + 10 = 16 on both axes.
    EXPECT_EQ(aa->convertPointToView({1, 1}, &root), Point(16, 16));
    // Going across climbs to the shared ancestor and comes down again: (16, 16) in root less b's
    // origin (200, 0) is (-184, 16). A result outside the target view is valid and is not clamped.
    EXPECT_EQ(aa->convertPointToView({1, 1}, b), Point(-184, 16));
    EXPECT_EQ(b->convertPointFromView({1, 1}, aa), Point(-184, 16));
}

TEST(View, AutoresizingFollowsTheSuperview) {
    View root(Rect(0, 0, 100, 100));
    auto* fill = new View(Rect(0, 0, 100, 100));
    fill->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    auto* pinnedRight = new View(Rect(90, 0, 10, 10));
    pinnedRight->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    root.addSubview(fill);
    root.addSubview(pinnedRight);
    // Root grows by 100 in width and shrinks by 50 in height. fill takes up both changes in its
    // size; pinnedRight puts the 100 into its left margin, 90 + 100 = 190, and keeps its size and
    // its y.
    root.setFrame(Rect(0, 0, 200, 50));
    EXPECT_EQ(fill->frame(), Rect(0, 0, 200, 50));
    EXPECT_EQ(pinnedRight->frame(), Rect(190, 0, 10, 10));
}

TEST(View, BoundsOriginShiftsSubviewsButKeepsTheirFrames) {
    // The using declaration makes setBoundsOrigin callable on this local type, so the test can
    // scroll a view directly.
    struct Scrolling : View {
        using View::setBoundsOrigin;
    } root;
    root.setFrame(Rect(0, 0, 100, 100));
    auto* child = new View(Rect(0, 150, 10, 10));
    root.addSubview(child);
    root.setBoundsOrigin({0, 100});
    EXPECT_EQ(child->frame(), Rect(0, 150, 10, 10));
    // The frame stays in root's own coordinates while the widget's position moves by the origin:
    // 150 - 100 = 50. Code that reads geometry() in place of frame() gets the shifted value.
    EXPECT_EQ(child->geometry(), QRect(0, 50, 10, 10));
    // Hit testing takes points in bounds coordinates. With the origin at 100, root covers y 100 to
    // 200, so 155 is inside it and inside the child's 150 to 160.
    EXPECT_EQ(root.hitTest({5, 155}), child);
}

TEST(View, LayoutRunsOnceWhenNeeded) {
    struct Counting : View {
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    } view;
    view.layoutIfNeeded();
    // How many layouts the first call makes is left open; the later counts are measured from this
    // number.
    const int first = view.layouts;
    view.layoutIfNeeded();
    EXPECT_EQ(view.layouts, first);
    view.setNeedsLayout();
    view.layoutIfNeeded();
    EXPECT_EQ(view.layouts, first + 1);
    // A new size asks for a layout by itself, with no setNeedsLayout before it.
    view.setFrame(Rect(0, 0, 20, 20));
    view.layoutIfNeeded();
    EXPECT_EQ(view.layouts, first + 2);
}

// A view that records its layouts in one log, and may add or take away its
// superview's children while it lays out.
struct LoggingView : View {
    // The log is kept by reference, so the list has to outlive the view.
    LoggingView(QStringList& log, QString name) : log(log), name(std::move(name)) {}
    void layoutSubviews() override {
        log << name;
        // The hook is emptied before it is called, so it runs once even if it starts another
        // layout of this view, and it may set a new hook while it runs.
        if (duringLayout)
            std::exchange(duringLayout, nullptr)();
    }
    QStringList& log;
    QString name;
    std::function<void()> duringLayout;
};

// Every level of the tree that needs it is laid out, parents before their
// children, children in order; also when a child's layout adds or takes
// away its siblings.
TEST(View, LayoutIfNeededLaysOutEveryLevelThatNeedsIt) {
    QStringList log;
    LoggingView root(log, QStringLiteral("root"));
    auto* a = new LoggingView(log, QStringLiteral("a"));
    auto* b = new LoggingView(log, QStringLiteral("b"));
    auto* c = new LoggingView(log, QStringLiteral("c"));
    auto* a1 = new LoggingView(log, QStringLiteral("a1"));
    auto* b1 = new LoggingView(log, QStringLiteral("b1"));
    auto* b11 = new LoggingView(log, QStringLiteral("b11"));
    root.addSubview(a);
    root.addSubview(b);
    root.addSubview(c);
    a->addSubview(a1);
    b->addSubview(b1);
    b1->addSubview(b11);
    // A plain widget between views is not a level of the view tree.
    auto* plain = new QWidget(c);
    auto* underPlain = new LoggingView(log, QStringLiteral("underPlain"));
    // setParent is used because plain is no View and has no addSubview. The name underPlain must
    // then be absent from the log below, since the pass does not go through plain widgets.
    underPlain->setParent(plain);
    root.layoutIfNeeded();
    EXPECT_EQ(log, QStringList({"root", "a", "a1", "b", "b1", "b11", "c"}));

    // Only what asked again.
    log.clear();
    // b11 asks before a, yet a comes first in the log, because a direct pass follows the tree and
    // not the order of asking. b and b1 are walked through to reach b11 without being laid out
    // themselves.
    b11->setNeedsLayout();
    a->setNeedsLayout();
    root.layoutIfNeeded();
    EXPECT_EQ(log, QStringList({"a", "b11"}));
    root.layoutIfNeeded();
    EXPECT_EQ(log, QStringList({"a", "b11"}));

    // b's layout takes a away and adds d after c: nothing is skipped, and
    // the new child is laid out in the same pass.
    log.clear();
    auto* d = new LoggingView(log, QStringLiteral("d"));
    // Deleting a moves c from index 2 to index 1 in the middle of the walk, so a loop that merely
    // counted indexes would step over c.
    b->duringLayout = [&] {
        delete a;
        root.addSubview(d);
    };
    b->setNeedsLayout();
    c->setNeedsLayout();
    root.layoutIfNeeded();
    EXPECT_EQ(log, QStringList({"b", "c", "d"}));

    // b's layout sends d to the back and brings itself to the front: each
    // that asked is still laid out once.
    root.layoutIfNeeded();
    // The pass just above uses up requests that are still pending, so from here the log holds only
    // the four views that ask below.
    log.clear();
    b->duringLayout = [&] {
        root.sendSubviewToBack(d);
        root.bringSubviewToFront(b);
    };
    b->setNeedsLayout();
    b1->setNeedsLayout();
    c->setNeedsLayout();
    d->setNeedsLayout();
    root.layoutIfNeeded();
    ASSERT_EQ(log.mid(0, 2), QStringList({"b", "b1"}));
    // Where c and d come after the reordering is left open, so the names are sorted before the
    // comparison. The check that b and b1 lead has to come first, as sorting loses the order.
    log.sort();
    EXPECT_EQ(log, QStringList({"b", "b1", "c", "d"}));
}

// Views that asked for a layout are laid out by the event loop, once each,
// in the order they asked; one destroyed meanwhile is left out.
TEST(View, AskedLayoutsRunFromTheEventLoopOnceEach) {
    QStringList log;
    auto first = std::make_unique<LoggingView>(log, QStringLiteral("first"));
    auto gone = std::make_unique<LoggingView>(log, QStringLiteral("gone"));
    auto last = std::make_unique<LoggingView>(log, QStringLiteral("last"));
    // This takes care of layouts already queued when the views were built, which would otherwise
    // mix with the requests under test.
    QCoreApplication::processEvents();
    log.clear();
    last->setNeedsLayout();
    gone->setNeedsLayout();
    first->setNeedsLayout();
    // Asking twice neither adds a second layout nor gives up the place in the queue: last still
    // runs before first.
    last->setNeedsLayout();
    // One that asks while the others are laid out waits for the next round.
    first->duringLayout = [&] { last->setNeedsLayout(); };
    gone.reset();
    QCoreApplication::processEvents();
    // Only the first two entries are compared, because the renewed request may or may not be
    // served within the same processEvents call. After the next call there must be exactly one
    // more.
    EXPECT_EQ(log.mid(0, 2), QStringList({"last", "first"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"last", "first", "last"}));
}

TEST(View, SnapshotDrawsBackgroundAtScreenScaleWithAlpha) {
    View root(Rect(0, 0, 10, 10));
    root.setBackgroundColor(os::rgb(255, 0, 0));
    auto* child = new View(Rect(5, 0, 5, 10));
    child->setBackgroundColor(os::rgb(0, 0, 255));
    root.addSubview(child);
    // At scale 2 the 10 x 10 points become 20 x 20 pixels and the child's x range of 5 to 10
    // becomes columns 10 to 19. Pixel 15 is therefore in the child, and pixel 2 shows root alone.
    QImage image = root.snapshot(2);
    ASSERT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(15, 2), QColor(0, 0, 255));

    child->setHidden(true);
    image = root.snapshot(2);
    EXPECT_EQ(image.pixelColor(15, 2), QColor(255, 0, 0));
    child->setHidden(false);
    child->setAlpha(0.5);
    image = root.snapshot(2);
    const QColor mixed = image.pixelColor(15, 2);
    // Half blue over full red gives about 127.5 in each channel; the margin of 3 leaves room for
    // rounding in the blend.
    EXPECT_NEAR(mixed.red(), 128, 3);
    EXPECT_NEAR(mixed.blue(), 128, 3);
}

TEST(View, CornerRadiusRoundsTheChosenCornersOnly) {
    struct Case {
        unsigned corners;
        bool topLeft, topRight, bottomLeft, bottomRight;  // drawn in the corner pixel
    };
    const Case cases[] = {
        {os::RectCornerAll, false, false, false, false},
        {os::RectCornerTopLeft | os::RectCornerTopRight, false, false, true, true},
        {os::RectCornerBottomRight, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        View root(Rect(0, 0, 40, 40));
        // White behind the panel makes a cut corner differ from a drawn one.
        root.setBackgroundColor(os::white());
        auto* panel = new View(Rect(0, 0, 40, 40));
        panel->setBackgroundColor(os::rgb(0, 0, 255));
        panel->setCornerRadius(10);
        panel->setMaskedCorners(c.corners);
        root.addSubview(panel);
        EXPECT_EQ(panel->maskedCorners(), c.corners);
        const QImage image = root.snapshot(1);
        // The comparison is exact, so a corner pixel that is blended at the edge of the curve
        // counts as not drawn.
        auto blue = [&](int x, int y) { return image.pixelColor(x, y) == QColor(0, 0, 255); };
        EXPECT_EQ(blue(0, 0), c.topLeft);
        EXPECT_EQ(blue(39, 0), c.topRight);
        EXPECT_EQ(blue(0, 39), c.bottomLeft);
        EXPECT_EQ(blue(39, 39), c.bottomRight);
        EXPECT_TRUE(blue(20, 20));
    }
}

TEST(Screen, DefaultsToA375By667PointScreenAt2x) {
    const os::Screen& screen = os::Screen::main();
    EXPECT_EQ(screen.bounds(), Rect(0, 0, 375, 667));
    EXPECT_EQ(screen.scale(), 2.0);
    EXPECT_EQ(screen.currentModeSize(), os::Size(750, 1334));
    // The device size is given in pixels, so 1536 x 2048 at scale 2 gives 768 x 1024 points.
    // main() is asked again for the new metrics.
    os::ScreenMetricsScope pad(os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad));
    EXPECT_EQ(os::Screen::main().bounds(), Rect(0, 0, 768, 1024));
}

}  // namespace

TEST(View, FrameChangedSignalsEachNewFrameOnce) {
    os::View view({0, 0, 100, 50});
    std::vector<os::Rect> seen;
    QObject::connect(&view, &os::View::frameChanged, [&](const os::Rect& frame) { seen.push_back(frame); });
    view.setFrame({0, 0, 100, 50});  // unchanged: nothing
    // This step only moves the view and the next one only changes its size; either is enough for a
    // signal.
    view.setFrame({10, 20, 100, 50});
    view.setFrame({10, 20, 300, 60});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (os::Rect{10, 20, 100, 50}));
    EXPECT_EQ(seen[1], (os::Rect{10, 20, 300, 60}));
}
