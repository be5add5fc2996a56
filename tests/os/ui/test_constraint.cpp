/*
 * Checks that layout constraints between views turn into the expected frames once the root view
 * lays out. The tests activate constraints through two small helpers, call layoutIfNeeded on a 375
 * by 667 root and compare the frames with values worked out by hand. Several then change a
 * constant, a content size or the root's own size and lay out again. A frame keeps its old value
 * until that layout call, so it has to come between a change and its check.
 */
#include "os/ui/Animation.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/View.h"

#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

namespace {

using os::LayoutAttribute;
using os::LayoutConstraint;
using os::LayoutRelation;
using os::Rect;
using os::View;
using A = LayoutAttribute;
using R = LayoutRelation;

// Activates a.aa = b.ba * multiplier + constant, with the given relation in place of the equals
// sign. The constraint goes on acting after the caller drops the returned pointer, so it is kept
// only where a test changes or inspects the constraint later.
std::shared_ptr<LayoutConstraint> pin(View* a, A aa, View* b, A ba, double constant = 0, double multiplier = 1,
                                      R relation = R::Equal) {
    auto c = LayoutConstraint::make(a, aa, relation, b, ba, multiplier, constant);
    c->setActive(true);
    return c;
}

// The form with one view: sizes are plain lengths and edges are measured in the superview's space,
// so fixing Left at 10 gives a frame x of 10.
std::shared_ptr<LayoutConstraint> fix(View* a, A aa, double constant, R relation = R::Equal) {
    auto c = LayoutConstraint::make(a, aa, relation, constant);
    c->setActive(true);
    return c;
}

// A view whose content asks for a size, as a label's text does.
class SizedView : public View {
public:
    using View::View;
    // Changing this after a layout must be followed by invalidateIntrinsicContentSize, as a plain
    // field write tells the solver nothing.
    os::Size content{80, 20};
    os::Size intrinsicContentSize() const override { return content; }
};

struct ConstraintTest : ::testing::Test {
    View root{Rect(0, 0, 375, 667)};
};

TEST_F(ConstraintTest, EdgesPinnedToTheSuperviewFollowItsSize) {
    auto* child = new View;
    root.addSubview(child);
    pin(child, A::Leading, &root, A::Leading, 15);
    pin(child, A::Top, &root, A::Top, 64);
    // With root.trailing = child.trailing + 15 the child's right edge is 375 - 15 = 360. The
    // constant is positive here because the root comes first; the bottom edge below has the child
    // first and needs -49.
    auto trailing = pin(&root, A::Trailing, child, A::Trailing, 15);  // written the other way round
    pin(child, A::Bottom, &root, A::Bottom, -49);
    root.layoutIfNeeded();
    // The width is 360 - 15 = 345. The bottom edge is 667 - 49 = 618, so the height is 618 - 64 =
    // 554.
    EXPECT_EQ(child->frame(), Rect(15, 64, 345, 554));

    root.setFrame(Rect(0, 0, 320, 568));
    root.layoutIfNeeded();
    EXPECT_EQ(child->frame(), Rect(15, 64, 290, 455));

    trailing->setConstant(40);
    root.layoutIfNeeded();
    // The new inset leaves 320 - 40 - 15 = 265.
    EXPECT_EQ(child->frame().width(), 265);
}

TEST_F(ConstraintTest, ChainsOfSiblingsSolveInAnyOrder) {
    auto* a = new View;
    auto* b = new View;
    auto* c = new View;
    root.addSubview(a);
    root.addSubview(b);
    root.addSubview(c);
    // Written from the end of the chain backwards.
    pin(c, A::Left, b, A::Right, 8);
    pin(c, A::Width, b, A::Width);
    pin(c, A::Top, b, A::Top);
    pin(c, A::Height, b, A::Height);
    pin(b, A::Left, a, A::Right, 8);
    fix(b, A::Width, 50);
    pin(b, A::CenterY, a, A::CenterY);
    fix(b, A::Height, 20);
    fix(a, A::Left, 10);
    fix(a, A::Top, 100);
    fix(a, A::Width, 40);
    fix(a, A::Height, 40);
    root.layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(10, 100, 40, 40));
    // b starts 8 past a's right edge at 50. Its centre is a's, 100 + 20 = 120, so a height of 20
    // puts its top at 110. c follows at 58 + 50 + 8 = 116.
    EXPECT_EQ(b->frame(), Rect(58, 110, 50, 20));
    EXPECT_EQ(c->frame(), Rect(116, 110, 50, 20));
}

TEST_F(ConstraintTest, CentresMultipliersAndIntrinsicSizes) {
    auto* label = new SizedView;
    auto* half = new View;
    root.addSubview(label);
    root.addSubview(half);
    pin(label, A::CenterX, &root, A::CenterX);
    pin(label, A::CenterY, &root, A::CenterY, -10);
    pin(half, A::Width, &root, A::Width, 0, 0.5);
    fix(half, A::Height, 10);
    fix(half, A::Top, 0);
    pin(half, A::Trailing, &root, A::Trailing);
    root.layoutIfNeeded();
    // No width or height is fixed, so the content size fills in: x is 187.5 - 40 = 147.5, and y is
    // 333.5 - 10 - 10 = 313.5.
    EXPECT_EQ(label->frame(), Rect(147.5, 313.5, 80, 20));
    EXPECT_EQ(half->frame(), Rect(187.5, 0, 187.5, 10));

    label->content = {120, 30};
    label->invalidateIntrinsicContentSize();
    root.layoutIfNeeded();
    // The centre stays put while the size grows, so x is 187.5 - 60 and y is 323.5 - 15.
    EXPECT_EQ(label->frame(), Rect(127.5, 308.5, 120, 30));
}

TEST_F(ConstraintTest, InequalitiesAndPrioritiesBoundTheResult) {
    auto* wide = new SizedView;
    wide->content = {500, 20};
    root.addSubview(wide);
    fix(wide, A::Left, 20);
    fix(wide, A::Top, 0);
    // An upper bound on the right edge: 375 - 20 = 355, which leaves at most 355 - 20 = 335 of the
    // 500 the content asks for.
    pin(wide, A::Right, &root, A::Right, -20, 1, R::LessThanOrEqual);
    root.layoutIfNeeded();
    EXPECT_EQ(wide->frame(), Rect(20, 0, 335, 20)) << "clamped by the trailing margin";

    wide->content = {100, 20};
    wide->invalidateIntrinsicContentSize();
    root.layoutIfNeeded();
    // The right edge is now at 120, well inside the bound, so the inequality no longer shapes the
    // result.
    EXPECT_EQ(wide->frame().width(), 100);

    auto* box = new View;
    root.addSubview(box);
    auto soft = fix(box, A::Width, 300);
    // Left 0 and right 200 already force a width of 200, so the 300 can only give way if it ranks
    // below them.
    soft->setPriority(os::kLayoutPriorityDefaultHigh);
    fix(box, A::Left, 0);
    fix(box, A::Right, 200);
    fix(box, A::Top, 0);
    fix(box, A::Height, 10);
    // A height of 10 does not meet this minimum, and the expected result is the minimum, 50.
    fix(box, A::Height, 50, R::GreaterThanOrEqual);
    root.layoutIfNeeded();
    EXPECT_EQ(box->frame(), Rect(0, 0, 200, 50)) << "the required edges win over the high width";
}

TEST_F(ConstraintTest, DeactivatedConstraintsLeaveTheFrameAlone) {
    auto* child = new View(Rect(5, 5, 10, 10));
    root.addSubview(child);
    auto width = fix(child, A::Width, 100);
    // A constraint without a second view is listed on the view it sizes.
    EXPECT_EQ(child->constraints().size(), 1u);
    root.layoutIfNeeded();
    EXPECT_EQ(child->frame().width(), 100);

    width->setActive(false);
    EXPECT_TRUE(child->constraints().empty());
    child->setFrame(Rect(5, 5, 10, 10));
    // Forces another pass, so the check below shows that solving ignores the inactive constraint
    // rather than that no layout ran.
    root.setNeedsLayout();
    root.layoutIfNeeded();
    EXPECT_EQ(child->frame(), Rect(5, 5, 10, 10));

    // The constant is changed while inactive and counts from activation on. No setNeedsLayout
    // follows, so activating has to request the layout itself.
    width->setConstant(30);
    width->setActive(true);
    root.layoutIfNeeded();
    EXPECT_EQ(child->frame().width(), 30);
}

TEST_F(ConstraintTest, DeletingAViewDropsItsConstraints) {
    auto* a = new View;
    auto* b = new View;
    root.addSubview(a);
    root.addSubview(b);
    auto link = pin(b, A::Left, a, A::Right, 8);
    // a is only the second item, yet the constraint is listed on it too.
    EXPECT_EQ(a->constraints().size(), 1u);
    delete b;
    EXPECT_TRUE(a->constraints().empty());
    // The shared pointer keeps the constraint object alive past its view, so it can be asked: it
    // is inactive, has lost the deleted side and still names the other.
    EXPECT_FALSE(link->active());
    EXPECT_EQ(link->secondItem(), a);
    EXPECT_EQ(link->firstItem(), nullptr);
    root.setNeedsLayout();
    root.layoutIfNeeded();  // nothing left to solve, nothing to crash on
}

TEST_F(ConstraintTest, NestedViewsSolveInTheirOwnersSpace) {
    auto* card = new View;
    auto* title = new SizedView;
    root.addSubview(card);
    card->addSubview(title);
    pin(card, A::Left, &root, A::Left, 10);
    pin(card, A::Right, &root, A::Right, -10);
    fix(card, A::Top, 100);
    fix(card, A::Height, 60);
    pin(title, A::Left, card, A::Left, 12);
    pin(title, A::CenterY, card, A::CenterY);
    root.layoutIfNeeded();
    EXPECT_EQ(card->frame(), Rect(10, 100, 355, 60));
    // The frame is in the card's space, so x is 12 and not 22. The card's middle is at 30, which
    // puts a 20 high title at y 20.
    EXPECT_EQ(title->frame(), Rect(12, 20, 80, 20));
    // Four constraints have the card as first item, and the title's two have it as second.
    EXPECT_EQ(card->constraints().size(), 4u + 2u);
}

TEST_F(ConstraintTest, AConstantChangeAnimatesThroughLayoutIfNeeded) {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope on(true);
    auto* bar = new View;
    root.addSubview(bar);
    fix(bar, A::Left, 0);
    fix(bar, A::Top, 0);
    fix(bar, A::Width, 375);
    auto height = fix(bar, A::Height, 44);
    // Settles the bar at 44 first, which gives the animation a height to start from.
    root.layoutIfNeeded();
    height->setConstant(0);
    // Setting the constant moves nothing yet. The frame changes in the layout inside the block,
    // and that is what gets animated.
    os::animate(0.25, 0, os::AnimationOptionCurveLinear, [&] { root.layoutIfNeeded(); });
    EXPECT_EQ(bar->frame().height(), 0);
    EXPECT_EQ(bar->presentationFrame().height(), 44);
    clock.advanceSeconds(0.125);
    // Half of the 0.25 seconds on a linear curve is half of 44.
    EXPECT_NEAR(bar->presentationFrame().height(), 22, 3);  // within a frame
    clock.advanceSeconds(0.2);
    EXPECT_EQ(bar->presentationFrame().height(), 0);
}

}  // namespace
