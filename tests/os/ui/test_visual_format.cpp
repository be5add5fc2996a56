/*
 * Turns layout strings into constraints on three small views and compares the resulting frames,
 * then looks at the constraints themselves and at the reasons given for bad strings. Board holds
 * the views and their names; its solve() activates the formats, forces a layout and reads the
 * frames back. The fixture inherits Board, so tests use its members directly.
 */
#include "os/ui/VisualFormat.h"

#include "os/ui/View.h"

#include <gtest/gtest.h>

namespace {

using os::Rect;
using os::View;

// A superview of 375 x 200 with three views a, b and c of 10 x 10.
struct Board {
    Board()
    {
        for (View* v : {a, b, c})
            root.addSubview(v);
    }
    // Lays out the formats and answers the frames of a, b and c.
    std::vector<Rect> solve(const QStringList& formats)
    {
        // The last argument names the numbers a format may use: gap stands for 15 points, low for
        // priority 250.
        const QString error = os::activateVisualFormats(formats, views, {{"gap", 15}, {"low", 250}});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        root.layoutIfNeeded();
        return {a->frame(), b->frame(), c->frame()};
    }

    View root{Rect(0, 0, 375, 200)};
    View* a = new View(Rect(0, 0, 10, 10));
    View* b = new View(Rect(0, 0, 10, 10));
    View* c = new View(Rect(0, 0, 10, 10));
    // The map copies the pointers, so it has to be declared after a, b and c.
    QHash<QString, View*> views{{"a", a}, {"b", b}, {"c", c}};
};

struct VisualFormat : ::testing::Test, Board {};

TEST_F(VisualFormat, GapsSizesAndPrioritiesPlaceTheViews)
{
    struct Case {
        const char* name;
        QStringList formats;
        std::vector<Rect> frames;  // a, b, c
    };
    // Views and axes that a case does not name keep 0, 0, 10, 10. With standard gaps a covers 20
    // to 120, b starts at 120 + 8 = 128 and ends at 375 - 20 = 355, so it is 227 wide. In the
    // metric chain c ends at 190 and starts at 159, b ends 15 above that at 144 and starts at 50,
    // so it is 94 high.
    const std::vector<Case> cases = {
        {"flush to the superview", {"H:|[a]|", "V:|[a]|"}, {{0, 0, 375, 200}, {0, 0, 10, 10}, {0, 0, 10, 10}}},
        {"standard gaps: 20 to the edges, 8 between",
         {"|-[a(100)]-[b]-|", "V:[a(10)]", "V:[b(10)]"},
         {{20, 0, 100, 10}, {128, 0, 227, 10}, {0, 0, 10, 10}}},
        {"explicit and metric gaps, vertical chain",
         {"V:|-5-[a(40)]-5-[b]-gap-[c(31)]-10-|"},
         {{0, 5, 10, 40}, {0, 50, 10, 94}, {0, 159, 10, 31}}},
        {"a line open at its end hangs each view on the one before",
         {"V:|-5-[a(40)]", "V:[a]-[b(20)]", "V:[b]-[c(==b)]"},
         {{0, 5, 10, 40}, {0, 53, 10, 20}, {0, 81, 10, 20}}},
        {"flush neighbours", {"H:|-10-[a(30)][b(40)][c(==b)]"},
         {{10, 0, 30, 10}, {40, 0, 40, 10}, {80, 0, 40, 10}}},
        {"a weak edge gives way to required sizes", {"H:|-20@750-[a(40)]-[b(40)]-20@750-|"},
         {{20, 0, 40, 10}, {68, 0, 40, 10}, {0, 0, 10, 10}}},
        {"metric priority and inequalities", {"H:|-(>=30)-[a(>=50,==20@low)]"},
         {{30, 0, 50, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own board, as constraints left active by one case would pull on the
        // next.
        Board fresh;
        const std::vector<Rect> frames = fresh.solve(c.formats);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(frames[i], c.frames[i]) << "view " << i << ": " << frames[i].x() << "," << frames[i].y() << " "
                                              << frames[i].width() << "x" << frames[i].height();
    }
}

TEST_F(VisualFormat, ConstraintsCarryTheirRelationAndPriority)
{
    const os::VisualFormatResult result = os::constraintsWithVisualFormat("H:|-20@750-[a(<=40)]", views);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.constraints.size(), 2u);
    // The size in brackets comes first in the result and the gap before it second; the checks rely
    // on that order.
    const os::LayoutConstraintPtr& gap = result.constraints[1];
    EXPECT_EQ(gap->firstItem(), a);
    EXPECT_EQ(gap->secondItem(), &root);
    EXPECT_EQ(gap->constant(), 20);
    EXPECT_EQ(gap->priority(), 750);
    // Parsing alone does not activate anything; solve() goes through activateVisualFormats for
    // that.
    EXPECT_FALSE(gap->active());
    EXPECT_EQ(result.constraints[0]->relation(), os::LayoutRelation::LessThanOrEqual);
    EXPECT_EQ(result.constraints[0]->constant(), 40);
}

TEST_F(VisualFormat, BadFormatsAreRefusedWithTheirReason)
{
    // The name is known but the view has no superview, so "|" has nothing to refer to. That is a
    // different reason from an unknown name.
    View orphan;
    views.insert("orphan", &orphan);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"H:|-[x]", "unknown view"},
        {"H:|-[a(wide)]", "unknown name"},
        {"H:|-[a", "\"]\" expected"},
        {"H:[a]-", "a number or a name"}, {"H:[a]-8-", "followed by a view"},
        {"H:|-8[a]", "\"-\" expected"},
        {"H:[a(10@2000)]", "priority"},
        {"H:|-[orphan]", "superview"},
        {"H:|", "a view is expected"},
        {"H:[a]x", "unexpected"},
    };
    for (const auto& [format, reason] : cases) {
        SCOPED_TRACE(format);
        const os::VisualFormatResult result = os::constraintsWithVisualFormat(format, views);
        // A bad format gives no constraints at all, even when its start is valid, as in "H:[a]x".
        EXPECT_TRUE(result.constraints.empty());
        EXPECT_TRUE(result.error.contains(reason)) << result.error.toStdString();
    }
}

}  // namespace
