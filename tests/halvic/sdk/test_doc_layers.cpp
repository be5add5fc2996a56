/*
 * Checks how a document page is fitted into a view and how annotations turn into pixels on it. The
 * plain tests call the layout and painter functions directly and read the resulting numbers or a
 * transparent image. The fixture's tests drive the overlay, which holds the stroke in progress or
 * a pointer, and the label view, which keeps a cached picture of the page's annotations. A stroke
 * grows on the overlay step by step and moves into the label picture with its last step. The label
 * view has to be displayed after a change before its cached picture is read.
 */
#include "doc_test_support.h"

#include "halvic/sdk/kit/doc/AnnoPainter.h"
#include "halvic/sdk/kit/doc/PageFit.h"
#include "halvic/sdk/live/doc/HVPDocAnnoDrawingView.h"
#include "halvic/sdk/live/doc/HVPDocPageLabelView.h"
#include "os/ui/Font.h"

#include "tests/support/ManualClockScope.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor kRed(255, 0, 0);

QImage canvas(int width = 200, int height = 120)
{
    // The image starts fully transparent, so the alpha of a pixel alone tells whether anything was
    // painted there.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool opaque(const QImage& image, int x, int y)
{
    // The threshold is stricter than the one in inked(): an antialiased edge pixel covered by half
    // has an alpha near 128, which counts as ink but not as opaque.
    return image.pixelColor(x, y).alpha() > 200;
}

// Opaque pixels in a rectangle.
int inked(const QImage& image, const QRect& area)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the <=. QRect(102,
    // 42, 4, 4) visits x 102 to 105 and y 42 to 45, 16 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).alpha() > 100 ? 1 : 0;
    return count;
}

// The tests below use lineType 0 for a plain line, 1 for a dashed one and 2 for one with an arrow
// head.
std::shared_ptr<HVPAnnoLineEx> lineOf(QPointF from, QPointF to, quint8 lineType, quint8 lineSize = 2)
{
    auto line = std::make_shared<HVPAnnoLineEx>();
    line->type = 8;
    line->annoID = 1;
    line->startPoint = from;
    line->endPoint = to;
    line->lineType = lineType;
    line->lineSize = lineSize;
    line->lineColor = kRed;
    return line;
}

// Passing std::nullopt leaves the annotation without a colour, a case the painter has to draw in
// black. The id matters only where a test stores or compares annotations.
std::shared_ptr<HVPAnnoRect> rectOf(QRectF rect, std::optional<QColor> color = kRed, qint64 id = 2)
{
    auto anno = std::make_shared<HVPAnnoRect>();
    anno->type = 6;
    anno->annoID = id;
    anno->rect = rect;
    anno->lineSize = 2;
    anno->lineColor = color;
    return anno;
}


// The painter lives only in this call, so it has finished with the image when the caller reads
// pixels. With the default mapping, annotation coordinates are pixel coordinates.
void paint(QImage& image, const HVPAnnoBase& anno, const hvkit::AnnoMapping& mapping = {})
{
    QPainter painter(&image);
    hvkit::AnnoPainter(painter, mapping).paint(anno);
}

// Mode 2 takes the smaller of the two side ratios and centres the page, mode 3 takes the larger
// and lets the page overhang, and mode 1 scales each axis on its own. An 800 x 600 page in 400 x
// 400 has the ratios 0.5 and 0.6667. Mode 2 gives 400 x 300 with (400 - 300) / 2 = 50 above; mode
// 3 gives 533.333 x 400 with (400 - 533.333) / 2 = -66.667 at the left.
TEST(PageFit, LaysPagesOutByMode)
{
    struct Case {
        long long mode;
        QSizeF view;
        double pw, ph;
        double scaleX, scaleY, offX, offY, scale;
        QRectF render;
    };
    // The uniform scale in the last number before the rectangle is set for mode 2 only; the other
    // modes report 0 even where both axes happen to scale alike.
    const Case cases[] = {
        {2, {400, 400}, 800, 600, 0.5, 0.5, 0, 50, 0.5, {0, 50, 400, 300}},
        {3, {400, 400}, 800, 600, 0.6667, 0.6667, -66.667, 0, 0, {-66.667, 0, 533.333, 400}},
        {1, {400, 400}, 800, 600, 0.5, 0.6667, 0, 0, 0, {0, 0, 400, 400}},
        {2, {320, 320}, 1024, 768, 0.3125, 0.3125, 0, 40, 0.3125, {0, 40, 320, 240}},
        {3, {320, 320}, 1024, 768, 0.41667, 0.41667, -53.333, 0, 0, {-53.333, 0, 426.667, 320}},
        {3, {400, 200}, 100, 100, 4, 4, 0, -100, 0, {0, -100, 400, 400}},
        {2, {400, 200}, 100, 100, 2, 2, 100, 0, 2, {100, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.pw << "x" << c.ph << " in " << c.view.width());
        const auto layout = hvkit::layoutPage(c.mode, c.view, c.view, c.pw, c.ph);
        ASSERT_TRUE(layout);
        EXPECT_NEAR(layout->scaleX, c.scaleX, 1e-3);
        EXPECT_NEAR(layout->scaleY, c.scaleY, 1e-3);
        EXPECT_NEAR(layout->offX, c.offX, 1e-3);
        EXPECT_NEAR(layout->offY, c.offY, 1e-3);
        EXPECT_NEAR(layout->scale, c.scale, 1e-3);
        // The size is asserted before renders[0] is read, since indexing an empty list would end
        // the run instead of failing the test.
        ASSERT_EQ(layout->renders.size(), 1);
        EXPECT_NEAR(layout->renders[0].x(), c.render.x(), 1e-3);
        EXPECT_NEAR(layout->renders[0].y(), c.render.y(), 1e-3);
        EXPECT_NEAR(layout->renders[0].width(), c.render.width(), 1e-3);
        EXPECT_NEAR(layout->renders[0].height(), c.render.height(), 1e-3);
    }
    for (long long mode : {0, 4, -1})
        EXPECT_FALSE(hvkit::layoutPage(mode, {400, 400}, {400, 400}, 800, 600));
    for (long long mode : {1, 2, 3}) {
        // A page side of 0 would be a divisor in the ratios, so there must be no layout at all, in
        // any of the valid modes.
        EXPECT_FALSE(hvkit::layoutPage(mode, {400, 400}, {400, 400}, 0, 600));
        EXPECT_FALSE(hvkit::layoutPage(mode, {400, 400}, {400, 400}, 800, 0));
        EXPECT_FALSE(hvkit::layoutPage(mode, {400, 400}, {400, 400}, 0, 0));
    }
    // Points become pixels by multiplying position and size with the ratio: y 50 * 2 = 100 and
    // height 300 * 2 = 600.
    const auto pixels = hvkit::toPixels({0, 50, 400, 300}, 2);
    EXPECT_EQ(pixels.y, 100.0f);
    EXPECT_EQ(pixels.height, 600.0f);
}

TEST(AnnoPainter, ArrowBarbsStandAtEightPointsBackAndAcross)
{
    // The mapping lists scaleX, scaleY, offX and offY. The tip is the mapped end point, and each
    // barb ends 8 back along the line and 8 to one side: (100 - 8, 0 - 8) and (100 - 8, 0 + 8).
    const auto head = hvkit::arrowHead({0, 0}, {100, 0}, {1, 1, 0, 0});
    EXPECT_EQ(head.tip, QPointF(100, 0));
    EXPECT_NEAR(head.barbs[0].x(), 92, 1e-4);
    EXPECT_NEAR(head.barbs[0].y(), -8, 1e-4);
    EXPECT_NEAR(head.barbs[1].x(), 92, 1e-4);
    EXPECT_NEAR(head.barbs[1].y(), 8, 1e-4);

    // An offset moves tip and barbs together: the tip goes to (110, 20) and the lower barb to 20 +
    // 8 = 28.
    const auto shifted = hvkit::arrowHead({0, 0}, {100, 0}, {1, 1, 10, 20});
    EXPECT_EQ(shifted.tip, QPointF(110, 20));
    EXPECT_NEAR(shifted.barbs[1].y(), 28, 1e-4);

    const auto collapsed = hvkit::arrowHead({0, 0}, {100, 0}, {0.1, 0.1, 0, 0});
    EXPECT_EQ(collapsed.tip, QPointF(10, 0));
    EXPECT_EQ(collapsed.barbs[0], collapsed.tip) << "L is 0 at scale 0.1";
    EXPECT_EQ(collapsed.barbs[1], collapsed.tip);

    // Drawn, the barbs ink the pixels behind the tip on both sides.
    QImage image = canvas();
    paint(image, *lineOf({10, 50}, {110, 50}, 2));
    // With the tip at (110, 50) the barbs end near (102, 42) and (102, 58). Both small rectangles
    // lie on those diagonals and well off the shaft at y 50.
    EXPECT_GT(inked(image, QRect(102, 42, 4, 4)), 0);
    EXPECT_GT(inked(image, QRect(102, 54, 4, 4)), 0);
    // The same line without a head is the control: it shows that the ink found above came from the
    // barbs and not from the shaft.
    QImage plain = canvas();
    paint(plain, *lineOf({10, 50}, {110, 50}, 0));
    EXPECT_EQ(inked(plain, QRect(102, 42, 4, 4)), 0);
}

TEST(AnnoPainter, ADashedLineLeavesTheNextShapeSolid)
{
    QImage image = canvas();
    {
        QPainter painter(&image);
        // Both shapes must go through one painter, because the dash pattern could only leak from
        // the first to the second through pen state they share.
        hvkit::AnnoPainter annoPainter(painter, {});
        annoPainter.paint(*lineOf({10, 10}, {190, 10}, 1));
        annoPainter.paint(*rectOf({10, 50, 180, 40}));
    }
    int gaps = 0;
    for (int x = 12; x < 188; ++x)
        gaps += opaque(image, x, 10) ? 0 : 1;
    // The loop looks at 176 columns, and equal dashes and gaps leave about 88 of them empty.
    // Asking for more than 40 leaves room for softened dash ends.
    EXPECT_GT(gaps, 40) << "3 on, 3 off";
    for (int x = 12; x < 188; ++x)
        ASSERT_TRUE(opaque(image, x, 50)) << x;
}

TEST(AnnoPainter, TextsScaleWithThePage)
{
    EXPECT_EQ(os::pointSize(hvkit::annoFont(20, {0.5, 0.5, 0, 0})), 10);
    auto text = std::make_shared<HVPAnnoText>();
    text->type = 4;
    text->fontSize = 40;
    text->text = "HH";
    text->textColor = kRed;
    text->point = {20, 10};
    QImage image = canvas();
    // The font size shrinks with the page as well, from 40 to 20. The origin is 20 * 0.5 + 30 = 40
    // across and 10 * 0.5 + 40 = 45 down.
    paint(image, *text, {0.5, 0.5, 30, 40});
    // The origin maps to (40, 45): the text stands right of and below it.
    EXPECT_EQ(inked(image, QRect(0, 0, 40, 120)), 0);
    EXPECT_EQ(inked(image, QRect(0, 0, 200, 45)), 0);
    EXPECT_GT(inked(image, QRect(40, 45, 40, 25)), 20);
}

TEST(AnnoPainter, ShapesLandWhereTheMappingPutsThemAndColourlessOnesAreBlack)
{
    QImage image = canvas();
    paint(image, *rectOf({10, 20, 30, 20}, std::nullopt), {2, 2, 5, 5});
    // (10, 20) -> (25, 45), size 60 x 40.
    const QColor edge = image.pixelColor(55, 45);
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_LT(edge.red() + edge.green() + edge.blue(), 30) << "opaque black";
    EXPECT_TRUE(opaque(image, 25, 65));
    EXPECT_TRUE(opaque(image, 85, 65));
    EXPECT_FALSE(opaque(image, 55, 65)) << "an outline only";

    // A rectangle given from its lower right corner covers the same pixels.
    QImage flipped = canvas();
    // Starting at (40, 40) with size -30 x -20 spans the same area as (10, 20) with 30 x 20. The
    // images are compared whole, so a shift of one pixel would fail.
    paint(flipped, *rectOf({40, 40, -30, -20}, std::nullopt), {2, 2, 5, 5});
    EXPECT_EQ(flipped, image);

    auto circle = std::make_shared<HVPAnnoCircle>();
    circle->type = 5;
    circle->rect = {10, 10, 80, 80};
    circle->lineSize = 2;
    circle->lineColor = kRed;
    QImage round = canvas(120, 120);
    paint(round, *circle);
    // The ellipse touches its rectangle at the middle of each side, here (50, 10), and stays clear
    // of the corners.
    EXPECT_TRUE(opaque(round, 50, 10));
    EXPECT_FALSE(opaque(round, 11, 11)) << "the ellipse inside the rectangle";
}

TEST(AnnoPainter, ErasuresAndPointersDrawNothing)
{
    QImage image = canvas();
    auto cleaner = std::make_shared<HVPAnnoCleaner>();
    cleaner->type = 3;
    auto pointer = std::make_shared<HVPAnnoPointEx>();
    pointer->type = 9;
    pointer->point = {50, 50};
    paint(image, *cleaner);
    paint(image, *pointer);
    EXPECT_EQ(inked(image, image.rect()), 0);
}

class LayerTest : public ::testing::Test {
protected:
    // As a fixture member the clock exists before a test body creates its views and outlasts them.
    tltest::ManualClockScope clock;
};

TEST_F(LayerTest, TheOverlayJoinsStepsWithThePencilAtTheEndUntilAPointerComes)
{
    HVPDocAnnoDrawingView overlay(os::Rect(0, 0, 200, 120));
    // With both scales at 1, stroke coordinates are view points, and snapshot(1) makes those
    // points pixels.
    overlay.scaleX = overlay.scaleY = 1;
    overlay.drawSomeSpecialAnnos(doctest::strokeStep(5, 1, {{10, 10}, {40, 10}}));
    overlay.drawSomeSpecialAnnos(doctest::strokeStep(5, 2, {{80, 10}, {120, 60}, {150, 60}}));
    ASSERT_TRUE(overlay.points());
    // Two points from the first step and three from the second make 5, so the second step was
    // appended and did not replace the first.
    EXPECT_EQ(overlay.points()->size(), 5);
    const QImage drawn = overlay.snapshot(1);
    EXPECT_TRUE(opaque(drawn, 25, 10)) << "the first step";
    EXPECT_TRUE(opaque(drawn, 135, 60)) << "the second step";
    ASSERT_FALSE(overlay.pencilImage.isNull());
    // The picture holds two pixels per point, so half its size is what it covers in the view.
    const QSize pencil = overlay.pencilImage.size() / 2;
    // The rectangle begins 2 points beyond the stroke's end at (150, 60), to keep the line itself
    // from passing as the pencil.
    EXPECT_GT(inked(drawn, QRect(QPoint(152, 62), pencil - QSize(3, 3))), 0) << "the pencil at the end";

    auto pointer = std::make_shared<HVPAnnoPointEx>();
    pointer->type = 9;
    pointer->annoID = 6;
    pointer->pointType = 1;
    pointer->point = {20, 80};
    overlay.drawSomeSpecialAnnos(pointer);
    EXPECT_FALSE(overlay.points());
    EXPECT_EQ(overlay.anno(), pointer);
    const QImage pointed = overlay.snapshot(1);
    EXPECT_EQ(inked(pointed, QRect(0, 0, 200, 70)), 0) << "the stroke is gone";
    const QSize arrow = overlay.arrowImage.size() / 2;
    EXPECT_GT(inked(pointed, QRect(QPoint(20, 80), arrow)), 0);
    // The strip right of the arrow must be empty, which shows that the arrow is drawn at half its
    // pixel size and not at full size.
    EXPECT_EQ(inked(pointed, QRect(QPoint(20 + arrow.width(), 80), QSize(20, arrow.height()))), 0);
}

TEST_F(LayerTest, AStepWithoutACurrentStrokeAndIdZeroAddsNothing)
{
    HVPDocAnnoDrawingView overlay(os::Rect(0, 0, 200, 120));
    overlay.scaleX = overlay.scaleY = 1;
    // Step type 1 begins a stroke and 2 continues one. Nothing has begun here, so there is nothing
    // to join, and id 0 must not be taken for a match.
    overlay.drawSomeSpecialAnnos(doctest::strokeStep(0, 2, {{10, 10}, {90, 90}}));
    EXPECT_FALSE(overlay.points());
    EXPECT_EQ(inked(overlay.snapshot(1), QRect(0, 0, 200, 120)), 0);
    auto rect = rectOf({1, 1, 5, 5});
    overlay.drawSomeSpecialAnnos(rect);
    EXPECT_NE(overlay.anno(), rect) << "other kinds are ignored";
}

TEST_F(LayerTest, AFinishedStrokeShowsInTheLabelView)
{
    PageDrawingView page(os::Rect(0, 0, 200, 150), doctest::recordingFactory(std::make_shared<doctest::PlayerLog>()));
    // The page measures the same 200 x 150 as the view, so stretching gives a scale of 1 and no
    // offset.
    page.setDocModeType(1);
    auto docPage = std::make_shared<HVPDocPage>();
    docPage->pageData = doctest::twoColourJpeg(40, 30);
    docPage->pageWidth = 200;
    docPage->pageHeight = 150;
    page.drawPage(docPage, {}, {});
    page.drawAllAnnos();
    auto* labels = page.annoLabelView();
    labels->displayIfNeeded();
    for (auto step : {doctest::strokeStep(5, 1, {{10, 10}, {60, 10}}), doctest::strokeStep(5, 2, {{60, 100}}), doctest::strokeStep(5, 3, {{150, 100}})}) {
        // A second between steps is longer than the pacing interval, so each step is applied at
        // once and none is left waiting.
        clock.advanceSeconds(1);
        page.drawAnnos({step});
    }
    EXPECT_FALSE(page.annoDrawingView()->anno());
    EXPECT_EQ(inked(page.annoDrawingView()->snapshot(1), QRect(0, 0, 200, 150)), 0) << "the overlay is empty";
    labels->displayIfNeeded();
    const QImage& picture = labels->cacheImage();
    ASSERT_FALSE(picture.isNull());
    const double scale = picture.devicePixelRatio();
    // One point lies on each segment of (10, 10), (60, 10), (60, 100), (150, 100); the middle and
    // last ones prove that later steps were joined on. Points are multiplied by the ratio because
    // the cached picture is in device pixels.
    for (QPointF on : {QPointF(35, 10), QPointF(60, 55), QPointF(100, 100)})
        EXPECT_TRUE(opaque(picture, int(on.x() * scale), int(on.y() * scale))) << on.x() << "," << on.y();

    // A later whole-page redraw keeps it: it is in the page now.
    labels->isDrawingSingleAnno = false;
    labels->setNeedsRedraw();
    labels->displayIfNeeded();
    EXPECT_TRUE(opaque(labels->cacheImage(), int(100 * scale), int(100 * scale)));
}

TEST_F(LayerTest, SingleModeAddsToTheCachedPicture)
{
    HVPDocPageLabelView labels(os::Rect(0, 0, 200, 120));
    labels.scaleX = labels.scaleY = 1;
    auto docPage = std::make_shared<HVPDocPage>();
    docPage->annos.insert("2", rectOf({10, 10, 50, 50}));
    labels.drawPage(docPage);
    labels.displayIfNeeded();
    const double scale = labels.cacheImage().devicePixelRatio();
    ASSERT_TRUE(opaque(labels.cacheImage(), int(35 * scale), int(10 * scale)));

    // The page's map changes, but single mode draws only the picture and the one addition.
    docPage->annos.clear();
    labels.isDrawingSingleAnno = true;
    labels.anno = rectOf({100, 10, 50, 50}, kRed, 3);
    labels.setNeedsRedraw();
    labels.displayIfNeeded();
    EXPECT_TRUE(opaque(labels.cacheImage(), int(35 * scale), int(10 * scale)));
    EXPECT_TRUE(opaque(labels.cacheImage(), int(125 * scale), int(10 * scale)));

    // A stroke is added only when asked for.
    labels.anno = doctest::strokeStep(4, 3, {{10, 100}, {190, 100}});
    labels.needDrawFreePenEx = false;
    labels.setNeedsRedraw();
    labels.displayIfNeeded();
    // The flag guards strokes alone: the rectangle above was added in single mode without setting
    // it.
    EXPECT_FALSE(opaque(labels.cacheImage(), int(100 * scale), int(100 * scale)));
    labels.needDrawFreePenEx = true;
    labels.setNeedsRedraw();
    labels.displayIfNeeded();
    EXPECT_TRUE(opaque(labels.cacheImage(), int(100 * scale), int(100 * scale)));

    // The whole map again: empty now.
    labels.isDrawingSingleAnno = false;
    labels.setNeedsRedraw();
    labels.displayIfNeeded();
    // The full redraw starts from an empty picture, so everything that single mode had added is
    // gone too.
    EXPECT_EQ(inked(labels.cacheImage(), labels.cacheImage().rect()), 0);
}

}  // namespace
