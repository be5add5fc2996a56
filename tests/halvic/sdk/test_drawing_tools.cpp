/*
 * Feeds drawing tools the points of a gesture, paints them on small images and reads pixels back
 * to check strokes, erasing, dashes, arrowheads, outlines and pictures. A tool gets its colour,
 * alpha and width as plain fields, then a start point, then moves, and is drawn last. Hit tests
 * and rescaling work on the geometry the tool has stored and need no painting.
 */
#include "halvic/sdk/drawing/ZOQDrawingMarkTools.h"
#include "halvic/sdk/drawing/ZOQDrawingPenTool.h"
#include "halvic/sdk/drawing/ZOQDrawingShapeTools.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Premultiplied pixels have a single form for full transparency, so comparing with a fresh blank
// image proves that nothing was drawn.
QImage blank(int width = 120, int height = 60, QColor fill = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

int alphaAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alpha();
}

// The painter ends with this scope, so the caller can read the image as soon as the function
// returns.
void drawOn(QImage& image, const ZOQDrawingTool& tool)
{
    QPainter painter(&image);
    tool.draw(painter);
}

TEST(DrawingToolsTest, PenRecordsBothEndsOfEveryStep)
{
    ZOQDrawingPenTool pen;
    EXPECT_EQ(pen.lineWidth, 1.0);
    pen.setInitialPoint({0, 0});
    // The start point alone adds neither a recorded point nor a path element; both come from
    // moves.
    EXPECT_TRUE(pen.pointAry->isEmpty());
    EXPECT_TRUE(pen.path().isEmpty());

    pen.moveFromPoint({0, 0}, {10, 0});
    pen.moveFromPoint({10, 0}, {20, 0});
    // A move adds its from and its to, so the joint at (10, 0) stands twice and two moves give
    // four points.
    EXPECT_EQ(*pen.pointAry, (QList<QPointF>{{0, 0}, {10, 0}, {10, 0}, {20, 0}}));
    EXPECT_EQ(pen.path().boundingRect(), QRectF(0, 0, 20, 0));
}

TEST(DrawingToolsTest, PenWithOnlyItsStartDrawsNothing)
{
    ZOQDrawingPenTool pen;
    pen.lineColor = QColor(Qt::red);
    pen.lineAlpha = 1;
    pen.lineWidth = 6;
    // A press without a move leaves no dot, even with a wide opaque pen.
    pen.setInitialPoint({30, 30});
    QImage image = blank();
    drawOn(image, pen);
    EXPECT_EQ(image, blank());
}

TEST(DrawingToolsTest, PenStrokesAtItsOpacityWithRoundCaps)
{
    struct Case {
        double alpha;
        int expected;
    };
    // Half opacity is 0.5 * 255 = 127.5, so 128 is expected, with a tolerance of 2 for rounding.
    for (const Case c : {Case{1.0, 255}, Case{0.5, 128}}) {
        ZOQDrawingPenTool pen;
        pen.lineColor = QColor(Qt::red);
        pen.lineAlpha = c.alpha;
        pen.lineWidth = 10;
        pen.setInitialPoint({20, 30});
        pen.moveFromPoint({20, 30}, {80, 30});
        QImage image = blank();
        drawOn(image, pen);
        EXPECT_NEAR(alphaAt(image, 50, 30), c.expected, 2) << c.alpha;
        // The round cap reaches past the end by half the width.
        EXPECT_GT(alphaAt(image, 83, 30), 0) << c.alpha;
        // A width of 10 around y = 30 covers 25 to 35, so y = 40 must stay empty.
        EXPECT_EQ(alphaAt(image, 50, 40), 0) << c.alpha;
    }
}

TEST(DrawingToolsTest, SmoothingStepCurvesBetweenMidpoints)
{
    ZOQDrawingPenTool pen;
    // The midpoints of the two steps are (5, 5) and (15, 5). With the middle point (10, 10) they
    // span x 5 to 15 and y 5 to 10, which is the box returned.
    const QRectF box = pen.addPathPreviousPreviousPoint({0, 0}, {10, 10}, {20, 0});
    EXPECT_EQ(box, QRectF(5, 5, 10, 5));
    // Only the later two of the three points are recorded.
    EXPECT_EQ(*pen.pointAry, (QList<QPointF>{{10, 10}, {20, 0}}));
}

TEST(DrawingToolsTest, EraserLeavesTransparentPixels)
{
    // The image starts opaque so that erasing shows as alpha 0. A width of 12 around y = 30 clears
    // 24 to 36: row 33 goes and row 50 stays blue.
    QImage image = blank(120, 60, Qt::blue);
    ZOQDrawingEraserTool eraser;
    eraser.lineWidth = 12;
    eraser.setInitialPoint({10, 30});
    eraser.moveFromPoint({10, 30}, {110, 30});
    drawOn(image, eraser);
    EXPECT_EQ(alphaAt(image, 60, 30), 0);
    EXPECT_EQ(alphaAt(image, 60, 33), 0);
    EXPECT_EQ(image.pixelColor(60, 50), QColor(Qt::blue));
}

// The tests below use lineType 0 for a plain line, 1 for dashes and 2 for an arrow. Equal end
// points are allowed and give a line without length.
ZOQDrawingLineTool line(QPointF from, QPointF to, int lineType)
{
    ZOQDrawingLineTool tool;
    tool.lineColor = QColor(Qt::black);
    tool.lineAlpha = 1;
    tool.lineWidth = 2;
    tool.lineType = lineType;
    tool.setInitialPoint(from);
    tool.moveFromPoint(from, to);
    return tool;
}

TEST(DrawingToolsTest, DashedLineDrawsTenAndLeavesFive)
{
    QImage image = blank();
    drawOn(image, line({0, 10}, {100, 10}, 1));
    // Dashes 0-10, 15-25, 30-40 (each capped 1 further), gaps between.
    for (int x : {5, 20, 35})
        EXPECT_GT(alphaAt(image, x, 10), 200) << x;
    // The caps take 1 from each side of a gap, so 10 to 15 is clear only from 11 to 14 and 25 to
    // 30 only from 26 to 29. The samples sit inside those ranges.
    for (int x : {12, 13, 27, 28})
        EXPECT_EQ(alphaAt(image, x, 10), 0) << x;
}

TEST(DrawingToolsTest, ArrowBarbsEightBackAndEightAside)
{
    const ZOQDrawingLineTool arrow = line({0, 0}, {100, 0}, 2);
    const auto [left, right] = arrow.arrowBarbs();
    EXPECT_NEAR(left.x(), 92, 1e-4);
    // The sign is left open here because either barb may be the upper one; the check on both y
    // values below makes sure they lie on opposite sides.
    EXPECT_NEAR(std::abs(left.y()), 8, 1e-4);
    EXPECT_NEAR(right.x(), 92, 1e-4);
    EXPECT_NEAR(left.y(), -right.y(), 1e-4);

    QImage image = blank(120, 60);
    drawOn(image, line({0, 30}, {100, 30}, 2));
    // The tip is at (100, 30) and the barbs end at (92, 22) and (92, 38). Six back from the tip
    // they are six aside, at (94, 24) and (94, 36).
    EXPECT_GT(alphaAt(image, 94, 24), 100);
    EXPECT_GT(alphaAt(image, 94, 36), 100);
    QImage plain = blank(120, 60);
    drawOn(plain, line({0, 30}, {100, 30}, 0));
    EXPECT_EQ(alphaAt(plain, 94, 24), 0);
}

TEST(DrawingToolsTest, PointToLineDistanceToTheExtendedLine)
{
    struct Case {
        QPointF q, p1, p2;
        float expected;
    };
    // The first point lies past the segment's end and still measures 5, since the line is taken as
    // endless. In the third case twice the area is 100 and the length about 14.14, giving about
    // 7.07. In the last it is 0.75 * 100 = 75, already whole, so nothing is lost.
    const Case cases[] = {
        {{150, 5}, {0, 0}, {100, 0}, 5.0f},
        {{50, -7}, {0, 0}, {100, 0}, 7.0f},
        {{0, 10}, {0, 0}, {10, 10}, float(100 / std::hypot(10.0, 10.0))},
        // Twice the area is truncated to a whole number first.
        {{50, 0.75}, {0, 0}, {100, 0}, 0.75f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(pointToLineDistance(c.q, c.p1, c.p2), c.expected) << c.q.x() << "," << c.q.y();
    // Equal end points divide zero by zero. A comparison with NaN is false, which fits the miss
    // expected below for a line of one point.
    EXPECT_TRUE(std::isnan(pointToLineDistance({3, 3}, {5, 5}, {5, 5})));
}

TEST(DrawingToolsTest, HitTests)
{
    ZOQDrawingPenTool pen;
    // The pen is hit within less than 10 of a recorded point, not of the stroke: (25, 0) lies on
    // the stroke but 25 from both points.
    pen.moveFromPoint({0, 0}, {50, 0});
    ZOQDrawingRectangleTool rect;
    rect.setInitialPoint({10, 10});
    // The outline runs from x 10 to 110 and its band reaches 5 outwards. The band's left limit, 5,
    // counts as a hit, while its right limit, 115, does not.
    rect.moveFromPoint({10, 10}, {110, 60});
    ZOQDrawingEllipseTool ellipse;
    ellipse.setInitialPoint({0, 0});
    ellipse.moveFromPoint({0, 0}, {100, 50});
    const ZOQDrawingLineTool straight = line({0, 0}, {100, 0}, 0);
    const ZOQDrawingLineTool dot = line({5, 5}, {5, 5}, 0);
    ZOQDrawingWordTool word;
    // The box covers x 10 to 50; its top left corner belongs to it and its right edge does not.
    word.drawRect = QRectF(10, 10, 40, 20);
    ZOQDrawingPointTool stamp;
    // The square reaches 30 from the stamp's point: 129 is inside and 130 is out.
    stamp.setInitialPoint({100, 100});
    ZOQDrawingCleanTool clean;
    ZOQDrawImageTool pointer;

    struct Case {
        const char* what;
        // A reference keeps the derived tool, so its own hit test runs; the tools are locals
        // declared above and outlive the table.
        const ZOQDrawingTool& tool;
        QPointF q;
        bool hit;
    };
    const Case cases[] = {
        {"pen near a recorded point", pen, {50, 9.9}, true},
        {"pen at exactly 10", pen, {50, 10}, false},
        {"pen between recorded points", pen, {25, 0}, false},
        {"line on its extension", straight, {150, 5}, true},
        {"line 10 away", straight, {50, 10}, false},
        {"line of one point", dot, {5, 5}, false},
        {"rectangle edge band", rect, {10, 30}, true},
        {"rectangle deep inside", rect, {60, 35}, false},
        {"rectangle outside the band", rect, {3, 30}, false},
        {"rectangle's outer right edge", rect, {115, 30}, false},
        {"rectangle's outer left edge", rect, {5, 30}, true},
        {"ellipse on its outline", ellipse, {100, 25}, true},
        {"ellipse centre", ellipse, {50, 25}, false},
        {"ellipse outside", ellipse, {100, 0}, false},
        {"word inside", word, {10, 10}, true},
        {"word's right edge", word, {50, 20}, false},
        {"stamp square", stamp, {129, 129}, true},
        {"stamp beyond 30", stamp, {130, 110}, false},
        {"clean", clean, {0, 0}, false},
        {"pointer image", pointer, {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tool.isContaintPoint(c.q), c.hit) << c.what;
}

TEST(DrawingToolsTest, ReGetPathMapsRecordedPoints)
{
    ZOQDrawingPenTool pen;
    // The points count as recorded at scale 2, so going to 4 multiplies by 4 / 2 = 2: x 10 to 30
    // becomes 20 to 60.
    pen.tScale = 2.0f;
    pen.moveFromPoint({10, 10}, {30, 10});
    pen.reGetPath(4.0f);
    EXPECT_EQ(pen.path().boundingRect(), QRectF(20, 20, 40, 0));
    EXPECT_EQ(*pen.pointAry, (QList<QPointF>{{10, 10}, {30, 10}}));
    // A second call gives the same path because it starts from the recorded points, which stay
    // unchanged, and not from the last result.
    pen.reGetPath(4.0f);
    EXPECT_EQ(pen.path().boundingRect(), QRectF(20, 20, 40, 0));

    ZOQDrawingLineTool straight = line({10, 0}, {20, 0}, 0);
    // The second move keeps the first point and replaces the last, so halving gives 5 and 20.
    straight.moveFromPoint({20, 0}, {40, 0});
    straight.reGetPath(0.5f);
    EXPECT_EQ(straight.firstPoint, QPointF(5, 0));
    EXPECT_EQ(straight.lastPoint, QPointF(20, 0));

    ZOQDrawingWordTool word;
    word.drawRect = QRectF(1, 2, 3, 4);
    word.setInitialPoint({10, 10});
    word.reGetPath(2.0f);
    EXPECT_EQ(word.drawRect, QRectF(1, 2, 3, 4));
    word.moveFromPoint({10, 10}, {50, 20});
    word.reGetPath(2.0f);
    EXPECT_EQ(word.drawRect, QRectF(20, 20, 100, 40));

    ZOQDrawingPointTool stamp;
    stamp.setInitialPoint({10, 10});
    // The stamp scales its own point in place, so unlike the pen its calls add up: 10, 20, 40.
    stamp.reGetPath(2.0f);
    stamp.reGetPath(2.0f);
    EXPECT_EQ(stamp.drawPoint, QPointF(40, 40));
}

TEST(DrawingToolsTest, ShapesOutlinedOrFilled)
{
    for (bool fill : {false, true}) {
        ZOQDrawingRectangleTool rect;
        rect.lineColor = QColor(Qt::red);
        rect.lineAlpha = 1;
        rect.lineWidth = 2;
        rect.fill = fill;
        // Starting at the lower right makes width and height negative, and the shape must still
        // cover x 20 to 100.
        rect.setInitialPoint({100, 50});
        rect.moveFromPoint({100, 50}, {20, 10});  // drawn right to left
        QImage image = blank();
        drawOn(image, rect);
        EXPECT_GT(alphaAt(image, 20, 30), 200) << fill;
        // The left edge is painted in both rounds, but the centre only when filled.
        EXPECT_EQ(alphaAt(image, 60, 30) > 200, fill) << fill;
        EXPECT_EQ(alphaAt(image, 110, 30), 0) << fill;
    }
    ZOQDrawingEllipseTool ellipse;
    ellipse.lineColor = QColor(Qt::red);
    ellipse.lineAlpha = 1;
    ellipse.lineWidth = 2;
    ellipse.setInitialPoint({0, 0});
    ellipse.moveFromPoint({0, 0}, {100, 50});
    QImage image = blank();
    drawOn(image, ellipse);
    // The ellipse meets its box at x = 100 halfway down. The corner (2, 2) is in the box but
    // outside the curve, and the centre stays empty because fill was not set.
    EXPECT_GT(alphaAt(image, 99, 25), 100);
    EXPECT_EQ(alphaAt(image, 2, 2), 0);
    EXPECT_EQ(alphaAt(image, 50, 25), 0);
}

TEST(DrawingToolsTest, MarksDrawTheirPictures)
{
    ZOQDrawImageTool pointer;
    for (int type : {0, 1}) {
        pointer.imgType = type;
        ASSERT_FALSE(pointer.image().isNull()) << type;
    }
    pointer.imgType = 0;
    const QImage mouse = pointer.image();
    // A type other than 0 and 1 must not fall back to the picture of type 0.
    pointer.imgType = 7;
    EXPECT_NE(pointer.image(), mouse);

    pointer.setInitialPoint({30, 20});
    QImage image = blank(200, 200);
    drawOn(image, pointer);
    // Columns left of the start point's x stay blank, so the picture begins at 30 or further
    // right.
    EXPECT_EQ(image.copy(0, 0, 30, 200), blank(30, 200));
    EXPECT_NE(image, blank(200, 200));

    ZOQDrawingPointTool stamp;
    // Placed at (10, 10), a 4x4 picture covers pixels 10 to 13, which leaves 14 empty.
    stamp.drawImage = blank(4, 4, Qt::green);
    stamp.setInitialPoint({10, 10});
    QImage stamped = blank();
    drawOn(stamped, stamp);
    EXPECT_EQ(stamped.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(stamped.pixelColor(13, 13), QColor(Qt::green));
    EXPECT_EQ(alphaAt(stamped, 14, 14), 0);

    ZOQDrawingWordTool word;
    word.lineColor = QColor(Qt::black);
    word.fontSize = 14;
    word.drawRect = QRectF(10, 5, 100, 50);
    word.drawString = QStringLiteral("Ab 文字");
    QImage text = blank();
    drawOn(text, word);
    // Glyph shapes depend on the installed fonts, so only two things are checked: some ink
    // appears, and none of it lies well left of the box, which starts at x = 10.
    EXPECT_EQ(text.copy(0, 0, 8, 60), blank(8, 60));
    EXPECT_NE(text, blank());
}

}  // namespace
