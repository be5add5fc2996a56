/*
 * Composes annotation XML onto a page image and checks the pixels that come out. A composer first
 * takes the page through addDocInfo and then deliveries of commands through addAnnotaion, each
 * filed under a timestamp; the tests read the result back in page units. The fixture starts with a
 * white page, and tests that need a transparent, unsized or absent page build their own composer.
 * One test also draws the same XML with the reader and painter of the live layers, so that both
 * paths agree on opacity.
 */
#include "halvic/sdk/drawing/VodCreateDoc.h"
#include "halvic/sdk/kit/doc/AnnoPainter.h"
#include "halvic/sdk/vod/doc/HVVodDocPage.h"
#include "os/ui/ImageView.h"

#include "tests/support/EventLoop.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 200, kHeight = 100;

os::Image whitePage()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return os::Image(image);
}

// The composer gets its page size from these strings, not from the image, so passing 0 here makes
// a page without a size even though the image has one.
QMap<QString, QString> pageInfo(int width = kWidth, int height = kHeight)
{
    return {{"timestamp", "1200"}, {"width", QString::number(width)}, {"height", QString::number(height)}};
}

QString xml(const QString& commands)
{
    return "<module>" + commands + "</module>";
}

// A null colour leaves the attribute out altogether, which is a different case from a colour
// without a flag. The stroke is horizontal from x 20 to 180 and 8 units thick, so a sample at
// (100, y) lies well inside it.
QString pen(int id, const QString& colour, int y, int type = 2)
{
    const QString colourAttribute = colour.isNull() ? QString() : QString(" color=\"%1\"").arg(colour);
    // Each arg() fills the lowest numbered marker left, so the calls must stay in the order type,
    // id, colour, y. The last one fills both places of %4.
    return QString("<command type=\"%1\" id=\"%2\"%3 linesize=\"8\"><p>20,%4</p><p>180,%4</p></command>")
        .arg(type)
        .arg(id)
        .arg(colourAttribute)
        .arg(y);
}

// The composed page's pixel at a point in page units.
QColor at(const VodCreateDoc& composer, double x, double y)
{
    // The composed image may hold more pixels than the page has units. At a scale of 2, the point
    // (12.5, 80) is read from pixel (25, 160).
    const os::Image& image = composer.mCurrentImage();
    return image.pixels().pixelColor(int(x * image.scale()), int(y * image.scale()));
}

bool isWhite(const QColor& c)
{
    // Leaves some room below 255 so that slight blending doesn't count as ink.
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

class VodComposerTest : public ::testing::Test {
protected:
    void SetUp() override { composer.addDocInfo(pageInfo(), whitePage()); }
    VodCreateDoc composer;
};

TEST_F(VodComposerTest, RectangleThenDashedLineOverThePage)
{
    composer.addAnnotaion("1200", xml("<command type=\"6\" id=\"1\" color=\"#FF0000,1\" linesize=\"2\">"
                                      "<p>10,10</p><ep>110,60</ep></command>"
                                      "<command type=\"7\" id=\"2\" style=\"1\" color=\"#0000FF,1\" linesize=\"2\">"
                                      "<p>0,80</p><ep>200,80</ep></command>"));
    EXPECT_EQ(composer.mCurrentImage().pixels().size(), QSize(kWidth, kHeight) * composer.mCurrentImage().scale());
    // x = 10 is the rectangle's left edge, and y = 30 lies between its corners at 10 and 60, so
    // this point is on the outline.
    EXPECT_GT(at(composer, 10, 30).red(), 200);
    EXPECT_LT(at(composer, 10, 30).green(), 60);
    EXPECT_TRUE(isWhite(at(composer, 60, 35)));  // an outline only
    // The dashed line: drawn at 5, a gap at 12.5.
    EXPECT_GT(at(composer, 5, 80).blue(), 200);
    EXPECT_LT(at(composer, 5, 80).red(), 60);
    EXPECT_TRUE(isWhite(at(composer, 12.5, 80)));
    // Both commands came in one delivery, so they share the list under its timestamp.
    ASSERT_EQ(composer.mAnnoManage().count("1200"), 1u);
    EXPECT_EQ(composer.mAnnoManage().at("1200").size(), 2u);
}

// The layers' drawing of the same XML: the recorded reader and the painter.
QImage layerDrawing(const QString& text)
{
    // Calling main() directly parses on this thread, so the result array can be read on the next
    // line. The canvas has one pixel per unit, which lets the caller sample it at page
    // coordinates.
    VodAnnoXMLParseOperation operation(text.toUtf8());
    operation.main();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    hvkit::AnnoPainter annoPainter(painter, {});
    for (const auto& anno : *operation.resultAnnoArray())
        annoPainter.paint(*anno);
    return image;
}

TEST_F(VodComposerTest, ColourFlagGivesTheLayersOpacity)
{
    struct Case {
        QString colour;
        int alpha;  // on a transparent canvas
    };
    // The number after the comma picks the opacity: 0 gives half, 1 gives full. A colour without a
    // flag and a command without a colour are both drawn opaque.
    const Case cases[] = {{"#00FF00,0", 128}, {"#00FF00,1", 255}, {"#00FF00", 255}, {QString(), 255}};
    for (const Case& c : cases) {
        const QString text = xml(pen(1, c.colour, 50));
        // The fixture's white page would hide the opacity, since its pixels have full alpha
        // whatever is drawn on them. A clear page lets the stroke's own alpha through.
        VodCreateDoc transparentPage;
        QImage clear(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        transparentPage.addDocInfo(pageInfo(), os::Image(clear));
        transparentPage.addAnnotaion("1", text);
        const int composed = at(transparentPage, 100, 50).alpha();
        EXPECT_NEAR(composed, c.alpha, 3) << c.colour.toStdString();
        EXPECT_NEAR(layerDrawing(text).pixelColor(100, 50).alpha(), composed, 3) << c.colour.toStdString();
    }
}

TEST_F(VodComposerTest, DeliveriesStackAndANewPageStartsAfresh)
{
    composer.addAnnotaion("1200", xml(pen(1, "#FF0000,1", 20)));
    // A second delivery under the same timestamp must add to the first, not replace it.
    composer.addAnnotaion("1200", xml(pen(2, "#0000FF,1", 60)));
    EXPECT_GT(at(composer, 100, 20).red(), 200);
    EXPECT_GT(at(composer, 100, 60).blue(), 200);

    composer.addDocInfo(pageInfo(), whitePage());
    EXPECT_TRUE(isWhite(at(composer, 100, 20)));
    // Composing again under a new timestamp must not bring back the strokes of the page before.
    composer.addAnnotaion("1300", xml(pen(3, "#0000FF,1", 80)));
    EXPECT_TRUE(isWhite(at(composer, 100, 20)));
    EXPECT_TRUE(isWhite(at(composer, 100, 60)));
    EXPECT_GT(at(composer, 100, 80).blue(), 200);
}

TEST_F(VodComposerTest, EraseComposesThePageWithoutWhatItErases)
{
    composer.addAnnotaion("1", xml(pen(1, "#FF0000,1", 20) + pen(2, "#0000FF,1", 60)));
    // "removed" names the id to erase, while "id" is the eraser's own. Only the red stroke goes,
    // although it was already part of the composed image.
    composer.addAnnotaion("1", xml("<command type=\"3\" id=\"9\" removed=\"1\"/>"));
    EXPECT_TRUE(isWhite(at(composer, 100, 20)));
    EXPECT_GT(at(composer, 100, 60).blue(), 200);
    // No annotation has the id 0; it stands for everything still on the page, here the blue
    // stroke.
    composer.addAnnotaion("1", xml("<command type=\"3\" id=\"10\" removed=\"0\"/>"));
    EXPECT_TRUE(isWhite(at(composer, 100, 60)));
}

TEST_F(VodComposerTest, StrokeInStepsDrawsAsAPen)
{
    // Type 10 carries the same points as the pen of type 2 and must leave the same kind of stroke.
    composer.addAnnotaion("1", xml(pen(1, "#FF0000,1", 40, 10)));
    EXPECT_GT(at(composer, 100, 40).red(), 200);
    EXPECT_LT(at(composer, 100, 40).green(), 60);
}

TEST_F(VodComposerTest, TextFromItsAttributeOrItsElement)
{
    // The words may come as an attribute or as character data after the points; both forms have to
    // reach the page.
    for (const QString& command :
         {QString("<command type=\"4\" id=\"1\" color=\"#000000,1\" fontsize=\"20\" text=\"Hello\">"
                  "<p>10,10</p><p>150,40</p></command>"),
          QString("<command type=\"4\" id=\"1\" color=\"#000000,1\" fontsize=\"20\">"
                  "<p>10,10</p><p>150,40</p>Hello</command>")}) {
        VodCreateDoc page;
        page.addDocInfo(pageInfo(), whitePage());
        page.addAnnotaion("1", xml(command));
        int dark = 0;
        // Glyph shapes depend on the installed font, so the test counts dark pixels around the
        // text box instead of checking fixed positions.
        for (int y = 10; y < 50; ++y)
            for (int x = 10; x < 160; ++x)
                dark += at(page, x, y).red() < 100 ? 1 : 0;
        EXPECT_GT(dark, 20) << command.toStdString();
    }
}

TEST_F(VodComposerTest, PageWithoutASizeComposesNothing)
{
    // Covers a zero width, a zero height and missing keys. In each case the image must come back
    // pixel for pixel, with no stroke on it.
    for (const auto& info : {pageInfo(0, kHeight), pageInfo(kWidth, 0), QMap<QString, QString>{}}) {
        VodCreateDoc page;
        const os::Image image = whitePage();
        page.addDocInfo(info, image);
        page.addAnnotaion("1", xml(pen(1, "#FF0000,1", 20)));
        EXPECT_EQ(page.mCurrentImage().pixels(), image.pixels());
    }
}

TEST_F(VodComposerTest, RejectedXmlAndNoPageChangeNothing)
{
    const QImage before = composer.mCurrentImage().pixels();
    // The XML breaks off inside a tag. Nothing may be drawn, and no entry may be left under the
    // timestamp either.
    composer.addAnnotaion("1", "<module><command");
    EXPECT_EQ(composer.mCurrentImage().pixels(), before);
    EXPECT_TRUE(composer.mAnnoManage().empty());

    VodCreateDoc noPage;
    noPage.addAnnotaion("1", xml(pen(1, "#FF0000,1", 20)));
    EXPECT_TRUE(noPage.mCurrentImage().isNull());
    // Without a page there is nothing to draw on, yet the delivery is still parsed and kept.
    EXPECT_EQ(noPage.mAnnoManage().count("1"), 1u);
}

TEST_F(VodComposerTest, UnknownKindsAndShortAnnotationsLeaveThePage)
{
    // Type 0 has enough points but no drawing of its own; the text and the pen lack their second
    // point, and type 9 has no point at all.
    composer.addAnnotaion("1", xml("<command type=\"0\" id=\"1\" color=\"#FF0000,1\" linesize=\"4\"><p>20,20</p><p>80,20</p></command>"
                                   "<command type=\"4\" id=\"2\" color=\"#FF0000,1\" text=\"x\"><p>20,20</p></command>"
                                   "<command type=\"9\" id=\"3\"/>"
                                   "<command type=\"2\" id=\"4\" color=\"#FF0000,1\" linesize=\"4\"><p>20,20</p></command>"));
    // The grid of 5 units passes through y = 20, where these strokes would lie if they were drawn.
    for (int x = 0; x < kWidth; x += 5)
        for (int y = 0; y < kHeight; y += 5)
            ASSERT_TRUE(isWhite(at(composer, x, y))) << x << "," << y;
}

TEST_F(VodComposerTest, ShowsTheComposedPageInItsView)
{
    os::ImageView view;
    composer.setMShowDocView(&view);
    composer.addAnnotaion("1", xml(pen(1, "#FF0000,1", 20)));
    EXPECT_TRUE(view.image().isNull());  // handed over after the callback
    // The image reaches the view only once the event loop runs, so the test has to wait here
    // instead of checking at once.
    ASSERT_TRUE(tltest::waitUntil([&] { return !view.image().isNull(); }));
    EXPECT_EQ(view.image().pixels(), composer.mCurrentImage().pixels());
}

}  // namespace
