/*
 * Exercises the recorded page renderer, the zooming view around it, the annotation layer and the
 * video view. The renderer talks to a recording player whose log holds its calls as text, so tests
 * compare call order and render rectangles without a real player. Opening a page and laying it out
 * are separate steps: drawPage opens it, and display() on the GL view sends the rectangle. Tests
 * therefore clear the log just before the step they check. Annotation tests look at the page
 * model's map, keyed by id, or render the layer and read its alpha.
 */
#include "doc_test_support.h"

#include "halvic/sdk/kit/GLView.h"
#include "halvic/sdk/kit/doc/PageFit.h"
#include "halvic/sdk/vod/doc/HVVodDocPageLabelView.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "os/ui/ImageView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/PinchGestureRecognizer.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using doctest::PlayerLog;

// The type number is not derived from the class, so callers must pass the pair that belongs
// together, such as 6 with HVVodAnnoRect.
template <class Anno>
std::shared_ptr<Anno> annoOf(qint64 type, qint64 id)
{
    auto anno = std::make_shared<Anno>();
    anno->type = type;
    anno->annoID = id;
    return anno;
}

// The first id is the eraser's own and the second its target. A target of 0 means the whole set.
std::shared_ptr<HVVodAnnoCleaner> erase(qint64 id, qint64 removed)
{
    auto anno = annoOf<HVVodAnnoCleaner>(3, id);
    anno->removedAnnoID = removed;
    return anno;
}

// A pointType of 1 shows the arrow image and 0 the cross.
std::shared_ptr<HVVodAnnoPointEx> pointer(qint64 id, quint8 pointType = 1)
{
    auto anno = annoOf<HVVodAnnoPointEx>(9, id);
    anno->pointType = pointType;
    anno->point = {10, 10};
    return anno;
}

QStringList keys(const HVVodDocSwfView& view)
{
    return view.docPage()->annos.keys();
}

// Keeps the pages it is told about, so a test can check both how often an open was reported and
// that the very same page object was passed.
class OpenRecorder : public QObject, public HVVodDocSwfViewDelegate {
public:
    void docVodOpenFinishSuccess(const std::shared_ptr<HVVodDocPage>& page) override { opened.push_back(page); }
    std::vector<std::shared_ptr<HVVodDocPage>> opened;
};

class VodDocRendererTest : public ::testing::Test {
protected:
    VodDocRendererTest()
    {
        // The file is closed when this local goes out of scope, which puts the slide on disk
        // before a test opens it.
        QFile slide(dir.filePath("page.xml"));
        EXPECT_TRUE(slide.open(QIODevice::WriteOnly));
        slide.write(kSlide);
    }
    void make(os::Rect frame = os::Rect(0, 0, 320, 320))
    {
        // The new view is built before the assignment destroys the old one, so a second call has
        // both alive for a moment.
        view = std::make_unique<HVVodDocSwfView>(frame, doctest::recordingFactory(log));
        view->setDocModeType(2);
    }
    void showPage(quint32 width = 1024, quint32 height = 768)
    {
        // The picture is 80 by 60 whatever page size is passed. Layout has to follow the passed
        // size, which is why the expected scales divide by 1024 and 768.
        const QByteArray jpeg = doctest::twoColourJpeg(80, 60);
        view->drawPage(7, jpeg, quint32(jpeg.size()), width, height, dir.filePath("page.xml"));
    }

    static constexpr char kSlide[] = "<slide type=\"CoverLeft\"><animations></animations></slide>";
    tltest::ManualClockScope clock;
    QTemporaryDir dir;
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    // Declared last so that it is destroyed first, while the clock and the slide's folder still
    // exist.
    std::unique_ptr<HVVodDocSwfView> view;
};

TEST_F(VodDocRendererTest, FitModesAsRenderRectangles)
{
    struct Case {
        qint64 mode;
        QStringList rects;
        double scaleX, scaleY, offX, offY;
    };
    // Rectangles are in pixels at two per unit; offsets are in units. Mode 1 stretches to the 320
    // by 320 frame. Mode 2 fits the width: 768 * 0.3125 = 240 leaves 80 spare units, so 40 above
    // the page, or 80 pixels. Mode 3 fills the height: the page becomes 426.7 wide and starts at
    // (320 - 426.7) / 2 = -53.3, or -106.7 pixels.
    const Case cases[] = {
        {1, {"SetRenderRect 0.0 0.0 640.0 640.0"}, 0.3125, 320.0 / 768, 0, 0},
        {2, {"SetRenderRect 0.0 80.0 640.0 480.0"}, 0.3125, 0.3125, 0, 40},
        {3, {"SetRenderRect -106.7 0.0 853.3 640.0"}, (320.0 * 1024 / 768) / 1024, 320.0 / 768, -53.333, 0},
    };
    for (const Case& c : cases) {
        log = std::make_shared<PlayerLog>();
        make();
        view->setDocModeType(c.mode);
        showPage();
        log->clear();
        view->glkView()->display();
        EXPECT_EQ(log->with("SetRenderRect"), c.rects) << c.mode;
        EXPECT_NEAR(view->scaleX(), c.scaleX, 1e-4) << c.mode;
        EXPECT_NEAR(view->scaleY(), c.scaleY, 1e-4) << c.mode;
        EXPECT_NEAR(view->offX(), c.offX, 1e-2) << c.mode;
        EXPECT_NEAR(view->offY(), c.offY, 1e-2) << c.mode;
        // The layer maps annotations with its own copy of these numbers. If they differed from the
        // renderer's, strokes would drift off the slide beneath them.
        EXPECT_EQ(view->annoLabelView()->scaleX, view->scaleX());
        EXPECT_EQ(view->annoLabelView()->offY, view->offY());
        EXPECT_FALSE(view->glkView()->picture().isNull());
    }
}

TEST(VodPageFitTest, RecordedFillStartsAtTheOrigin)
{
    // A frame larger than the bounds (a transformed view): the live fill
    // centres the bounds, the recorded one keeps the page at the origin.
    const auto live = hvkit::layoutPage(1, {400, 300}, {320, 240}, 1024, 768);
    const auto recorded = hvkit::layoutPage(1, {400, 300}, {320, 240}, 1024, 768, {.fillAtOrigin = true});
    ASSERT_TRUE(live && recorded);
    // Centring the 320 wide bounds in the 400 wide frame gives (400 - 320) / 2 = 40.
    EXPECT_EQ(live->offX, 40);
    EXPECT_EQ(recorded->offX, 0);
    EXPECT_EQ(recorded->offY, 0);
    EXPECT_EQ(recorded->renders, QList<QRectF>{QRectF(0, 0, 320, 240)});
    EXPECT_EQ(recorded->scaleX, 320.0 / 1024);
}

TEST_F(VodDocRendererTest, OpensFromMemoryWithItsAnimationsThenTheFirstStep)
{
    make();
    OpenRecorder recorder;
    view->setVodDelegate(&recorder);
    // Drops the calls made while the view was built, so that the first two entries below belong to
    // the page.
    log->clear();
    showPage();
    const QByteArray jpeg = doctest::twoColourJpeg(80, 60);
    // The log gives byte counts: the picture's, then the slide's. sizeof counts the closing null
    // of kSlide, which was never written to the file, hence the - 1.
    EXPECT_EQ(log->calls.mid(0, 2), (QStringList{QStringLiteral("OpenFile memory %1 with %2").arg(jpeg.size()).arg(sizeof(kSlide) - 1),
                                                 "GotoAnimation 0 1"}));
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], view->vodDocPage());
    EXPECT_EQ(view->docPage(), view->vodDocPage());
    EXPECT_EQ(view->docPage()->pageWidth, 1024);
}

TEST_F(VodDocRendererTest, RefusedOpenTellsNobodyAndStepsNothing)
{
    make();
    OpenRecorder recorder;
    view->setVodDelegate(&recorder);
    log->clear();
    // These ten bytes are no picture, and the slide file doesn't exist, so the logged open has no
    // "with" part.
    view->drawPage(1, "not a page", 10, 100, 100, dir.filePath("missing.xml"));
    EXPECT_EQ(log->calls.mid(0, 1), QStringList{"OpenFile memory 10"});
    EXPECT_TRUE(log->with("GotoAnimation").isEmpty());
    EXPECT_TRUE(recorder.opened.empty());
    // Annotations still apply to the page model.
    view->vodDrawAnnos({annoOf<HVVodAnnoRect>(6, 1)});
    EXPECT_EQ(keys(*view), QStringList{"1"});
}

TEST_F(VodDocRendererTest, PageSidesKeepThirtyTwoBitsAndZeroSidesLayOutNothing)
{
    make();
    // 40000 doesn't fit in a signed 16-bit number, where it would turn into -25536.
    showPage(40000, 30000);
    EXPECT_EQ(view->docPage()->pageWidth, 40000);
    EXPECT_EQ(view->docPage()->pageHeight, 30000);
    // Scales divide by the page's sides, so a zero side has no layout, and no rectangle may reach
    // the player.
    for (auto [w, h] : {std::pair{0u, 768u}, {1024u, 0u}, {0u, 0u}}) {
        showPage(w, h);
        log->clear();
        view->glkView()->display();
        EXPECT_TRUE(log->with("SetRenderRect").isEmpty()) << w << "x" << h;
    }
}

TEST_F(VodDocRendererTest, SingleMergesTwoOrMoreReplace)
{
    make();
    showPage();
    // A list of one is added to what is there. A list of two or more is taken as the complete set,
    // and an empty list changes nothing.
    view->vodDrawAnnos({annoOf<HVVodAnnoRect>(6, 1)});
    view->vodDrawAnnos({annoOf<HVVodAnnoRect>(6, 2)});
    EXPECT_EQ(keys(*view), (QStringList{"1", "2"}));
    view->vodDrawAnnos({annoOf<HVVodAnnoRect>(6, 3), annoOf<HVVodAnnoLineEx>(8, 4)});
    EXPECT_EQ(keys(*view), (QStringList{"3", "4"}));
    view->vodDrawAnnos({});
    EXPECT_EQ(keys(*view), (QStringList{"3", "4"}));

    // One erasure of nothing in particular empties the set; with a line
    // beside it, the two are the set and nothing is erased.
    view->vodDrawAnnos({erase(9, 0)});
    EXPECT_TRUE(keys(*view).isEmpty());
    view->vodDrawAnnos({annoOf<HVVodAnnoRect>(6, 5)});
    view->vodDrawAnnos({erase(9, 0), annoOf<HVVodAnnoLineEx>(8, 6)});
    EXPECT_EQ(keys(*view), (QStringList{"6", "9"}));
    // Eraser 9 was stored as an ordinary member of the pair above. Eraser 10 comes alone, so it
    // acts: it removes 6 and is not kept itself.
    view->vodDrawAnnos({erase(10, 6)});
    EXPECT_EQ(keys(*view), QStringList{"9"});
}

TEST_F(VodDocRendererTest, OnePointerAtATime)
{
    make();
    showPage();
    view->vodDrawAnnos({pointer(1)});
    view->vodDrawAnnos({pointer(2)});
    EXPECT_EQ(keys(*view), QStringList{"2"});
    EXPECT_EQ(view->annoLabelView()->anno, view->docPage()->annos.value("2"));
    EXPECT_FALSE(view->annoLabelView()->isDrawingSingleAnno);
    view->vodDrawAnnos({annoOf<HVVodAnnoRect>(6, 3)});
    // A rectangle passed here removes nothing.
    view->removeAnnoPointEx(annoOf<HVVodAnnoRect>(6, 4));
    EXPECT_EQ(keys(*view), (QStringList{"2", "3"}));
    // No annotation has the id 5, yet pointer 2 goes: removal works by kind, not by id.
    view->removeAnnoPointEx(pointer(5));
    EXPECT_EQ(keys(*view), QStringList{"3"});
}

TEST_F(VodDocRendererTest, TeardownLeavesNoPlayerOrSurface)
{
    make();
    showPage();
    view->glkView()->display();
    log->clear();
    view.reset();
    // The order matters: rendering is freed and the sink detached while the player still exists,
    // and only then is it destroyed.
    EXPECT_EQ(log->calls, (QStringList{"FreeRender", "SetSink null", "Destroy"}));
}

class VodDocViewTest : public ::testing::Test {
protected:
    VodDocViewTest()
    {
        doc = new HVVodDocView(os::Rect(0, 0, 320, 240), doctest::recordingFactory(log));
        root.addSubview(doc);
    }
    ~VodDocViewTest() override
    {
        // The test that deletes the view itself leaves a null pointer, on which delete does
        // nothing. Events are drained afterwards, while the fixture's members are still there.
        delete doc;
        tltest::drainEvents();
    }
    HVVodDocSwfView& page() const { return *doc->vodDocSwfView(); }
    // Calls the pinch action directly, without touches. The recognizer is local, so its scale is
    // saved afterwards to show whether the action changed it.
    void pinchTo(double scale)
    {
        os::PinchGestureRecognizer recognizer;
        recognizer.setScale(scale);
        doc->docViewPinchActionForScale(recognizer);
        lastRecognizerScale = recognizer.scale();
    }

    tltest::ManualClockScope clock;
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    os::View root{os::Rect(0, 0, 375, 667)};
    HVVodDocView* doc = nullptr;
    double lastRecognizerScale = 0;
};

TEST_F(VodDocViewTest, StartsInAspectFitFillingTheView)
{
    EXPECT_EQ(doc->hVDocModeType(), 2);
    EXPECT_EQ(page().docModeType(), 2);
    EXPECT_TRUE(doc->zoomEnabled());
    EXPECT_EQ(page().frame(), os::Rect(0, 0, 320, 240));
    EXPECT_EQ(doc->contentSize(), os::Size(320, 240));
}

TEST_F(VodDocViewTest, PinchOfTwoStopsAtOneAndAHalfTimesTheView)
{
    // The page stops at 1.5 times the view, 320 * 1.5 = 480 by 240 * 1.5 = 360, while lastScale
    // and the recognizer keep the full 2.0.
    pinchTo(2.0);
    EXPECT_EQ(lastRecognizerScale, 2.0);
    EXPECT_EQ(doc->lastScale(), 2.0);
    EXPECT_EQ(page().bounds().size, os::Size(480, 360));
    EXPECT_EQ(doc->contentSize(), os::Size(480, 360));
}

TEST_F(VodDocViewTest, PinchUnderHalfGivesHalf)
{
    // 0.3 is raised to 0.5, which gives 160 by 120. The content doesn't shrink below the view, so
    // the small page sits in its middle.
    pinchTo(0.3);
    EXPECT_EQ(page().bounds().size, os::Size(160, 120));
    EXPECT_EQ(doc->contentSize(), os::Size(320, 240));
    EXPECT_EQ(page().center(), os::Point(160, 120));
}

TEST_F(VodDocViewTest, TheEndOfAPinchCentresThePage)
{
    os::synth::pinch(doc, {160, 120}, 100, 130, 3);
    const os::Size content = doc->contentSize();
    // Without this check a pinch that did nothing would pass, since both offsets would then be 0.
    // The later values are worked out from the content size, so the exact growth doesn't matter.
    ASSERT_GT(content.width, 320);
    EXPECT_EQ(doc->contentOffset(), os::Point((content.width - 320) / 2, (content.height - 240) / 2));
    EXPECT_EQ(page().center(), os::Point(content.width / 2, content.height / 2));
}

TEST_F(VodDocViewTest, ModeThreeReLaysThePageAtOnce)
{
    const QByteArray jpeg = doctest::twoColourJpeg(80, 60);
    doc->drawPage(1, jpeg, quint32(jpeg.size()), 1000, 1000, {});
    page().glkView()->display();
    // Leaves the page larger than the view, so that the frame check below proves the mode change
    // undid the zoom.
    pinchTo(1.2);
    doc->setHVDocModeType(3);
    EXPECT_EQ(page().docModeType(), 3);
    EXPECT_EQ(page().frame(), os::Rect(0, 0, 320, 240));
    log->clear();
    page().glkView()->display();
    // A square page covering 320 by 240 is scaled to 320 by 320. It starts at (240 - 320) / 2 =
    // -40, which is -80 pixels.
    EXPECT_EQ(log->with("SetRenderRect"), QStringList{"SetRenderRect 0.0 -80.0 640.0 640.0"});
}

TEST_F(VodDocViewTest, ANewPageUndoesThePinch)
{
    pinchTo(2.0);
    const QByteArray jpeg = doctest::twoColourJpeg(80, 60);
    doc->drawPage(1, jpeg, quint32(jpeg.size()), 800, 600, {});
    EXPECT_EQ(page().frame(), os::Rect(0, 0, 320, 240));
    EXPECT_EQ(doc->contentSize(), os::Size(320, 240));
}

TEST_F(VodDocViewTest, TheRendererGoesWithTheView)
{
    log->clear();
    delete doc;
    // Keeps the fixture's destructor from deleting the view a second time.
    doc = nullptr;
    EXPECT_EQ(log->calls, (QStringList{"FreeRender", "SetSink null", "Destroy"}));
}

// The layer's drawing of one page model.
QImage layerPicture(const hvkit::AnnoList& annos, double scaleX = 1, double scaleY = 1, double offX = 0, double offY = 0)
{
    HVVodDocPageLabelView layer(os::Rect(0, 0, 120, 80));
    auto page = std::make_shared<HVVodDocPage>();
    for (const auto& anno : annos)
        page->annos.insert(QString::number(anno->annoID), anno);
    layer.scaleX = scaleX;
    layer.scaleY = scaleY;
    layer.offX = offX;
    layer.offY = offY;
    layer.drawPage(page);
    layer.displayIfNeeded();
    return layer.cacheImage();
}

int alphaAt(const QImage& image, double x, double y)
{
    // Takes view units and turns them into pixels by the image's device ratio.
    return image.pixelColor(int(x * image.devicePixelRatio()), int(y * image.devicePixelRatio())).alpha();
}

TEST(VodDocLayerTest, MapsAPenByScaleAndOffset)
{
    auto pen = annoOf<HVVodAnnoFreePen>(10, 1);
    pen->points = {{10, 10}, {20, 30}};
    pen->lineSize = 2;
    pen->lineColor = QColor(Qt::red);
    // x maps to 2x + 5 and y to y / 2, so (10, 10) lands on (25, 5) and (20, 30) on (45, 15).
    const QImage picture = layerPicture({pen}, 2, 0.5, 5, 0);
    // The stroke runs (25, 5) to (45, 15): its middle (35, 10) is inked.
    EXPECT_GT(alphaAt(picture, 35, 10), 100);
    EXPECT_EQ(alphaAt(picture, 15, 5), 0);
    EXPECT_EQ(alphaAt(picture, 55, 20), 0);
}

TEST(VodDocLayerTest, PointersShowTheirImageTopLeftOnThePoint)
{
    // Serves only as the source of the two pointer images; the drawing itself happens in the layer
    // that layerPicture makes.
    HVVodDocPageLabelView layer;
    ASSERT_FALSE(layer.arrowImage.isNull());
    ASSERT_FALSE(layer.crossImage.isNull());
    EXPECT_NE(layer.arrowImage, layer.crossImage);
    for (quint8 type : {0, 1}) {
        const QImage picture = layerPicture({pointer(1, type)});
        const QImage& image = type ? layer.arrowImage : layer.crossImage;
        const double dpr = picture.devicePixelRatio();
        // Cuts out the area the pointer should cover: from the point (10, 10), with the image's
        // size converted from its own pixels to units and then to the picture's pixels.
        const QImage placed = picture.copy(int(10 * dpr), int(10 * dpr), int(image.width() / image.devicePixelRatio() * dpr),
                                           int(image.height() / image.devicePixelRatio() * dpr));
        EXPECT_NE(placed, QImage(placed.size(), placed.format())) << int(type);
        // Nothing left of or above the point.
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < int(10 * dpr); x += 3)
                ASSERT_EQ(picture.pixelColor(x, y).alpha(), 0) << int(type);
        // The row of pixels directly above the point, checked across the full width.
        for (int x = 0; x < picture.width(); x += 3)
            ASSERT_EQ(picture.pixelColor(x, int(10 * dpr) - 1).alpha(), 0) << int(type);
    }
}

TEST(VodDocLayerTest, AnEmptyMapClearsTheLayer)
{
    const QImage picture = layerPicture({});
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            ASSERT_EQ(picture.pixelColor(x, y).alpha(), 0);
}

// Red on the left half and blue on the right, so corner pixels show how the frame was placed and
// stretched.
os::Image videoFrame(int width, int height)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(Qt::red);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            frame.setPixelColor(x, y, Qt::blue);
    return os::Image(frame);
}

TEST(VodVideoViewTest, AnInterfaceFilesViewMakesItsImageViewAtTheFirstFrame)
{
    // With false the view starts without an image view, and the first frame has to create one.
    VodGLView view(os::Rect(0, 0, 100, 100), false);
    EXPECT_FALSE(view.movieASImageView());
    view.setFrame(os::Rect(10, 20, 400, 300));
    view.renderAsVideoByImage(videoFrame(64, 36));
    ASSERT_TRUE(view.movieASImageView());
    // The image view fills its parent from (0, 0); the parent's own position (10, 20) must not
    // carry over.
    EXPECT_EQ(view.movieASImageView()->frame(), os::Rect(0, 0, 400, 300));
    EXPECT_FALSE(view.movieASImageView()->hidden());
    view.setFrame(os::Rect(0, 0, 200, 150));
    EXPECT_EQ(view.movieASImageView()->frame(), os::Rect(0, 0, 200, 150));
}

TEST(VodVideoViewTest, NoImageOrAnEmptyOneKeepsTheLastFrame)
{
    VodGLView view(os::Rect(0, 0, 400, 300));
    const os::Image first = videoFrame(64, 36);
    view.renderAsVideoByImage(first);
    // First an image with no pixels at all, then one with a width but no height. Neither may blank
    // the picture on show.
    view.renderAsVideoByImage(os::Image());
    view.renderAsVideoByImage(os::Image(QImage(64, 0, QImage::Format_RGB32)));
    EXPECT_EQ(view.movieASImageView()->image().pixels(), first.pixels());
}

TEST(VodVideoViewTest, AWideFrameIsStretchedToTheView)
{
    os::View root(os::Rect(0, 0, 400, 300));
    auto* view = new VodGLView(os::Rect(0, 0, 400, 300));
    root.addSubview(view);
    view->renderAsVideoByImage(videoFrame(640, 360));
    EXPECT_EQ(view->movieASImageView()->contentMode(), os::ContentMode::ScaleToFill);
    // Keeping its shape, a 640 by 360 frame would be 400 by 225 here, with empty bands of 37.5
    // above and below. Colour at y = 2 and y = 297 therefore proves that it was stretched.
    const QImage shot = view->snapshot(1);
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(2, 297), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(397, 297), QColor(Qt::blue));
}

}  // namespace
