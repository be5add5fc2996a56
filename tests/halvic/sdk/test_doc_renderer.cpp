/*
 * Drives a whole page view against a player that records its calls in a shared log, and checks
 * those calls, the page's annotation map, the layers and the rendered pixels. A test creates the
 * view with make(), sets a mode, draws a page, and then displays the GL view to get a rendering.
 * Annotation changes come in through drawAnnos: a list replaces the page's map, while a single
 * change is paced, so tests move the manual clock to let it through. Changes then reach the page's
 * map and the label view, or the overlay for pointers and unfinished strokes. Tearing the view
 * down ends all of this, and later calls have to leave the player alone.
 */
#include "doc_test_support.h"

#include "halvic/sdk/kit/GLView.h"
#include "halvic/sdk/kit/doc/PageFit.h"
#include "os/foundation/RunLoop.h"
#include "os/ui/Screen.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using doctest::PlayerLog;

// The page size used for the layout and the pixel size of the JPEG are independent. The default 80
// x 60 picture has the same 4:3 shape as the 800 x 600 pages used below.
std::shared_ptr<HVPDocPage> jpegPage(int width, int height, int pixelsWide = 80, int pixelsHigh = 60)
{
    auto page = std::make_shared<HVPDocPage>();
    page->pageData = doctest::twoColourJpeg(pixelsWide, pixelsHigh);
    page->pageWidth = width;
    page->pageHeight = height;
    return page;
}

// Nothing ties the type number to the class, so the caller has to pair them: 3 cleaner, 4 text, 5
// circle, 6 rectangle, 8 line, 9 pointer.
template <class Anno>
std::shared_ptr<Anno> annoOf(qint64 type, qint64 id)
{
    auto anno = std::make_shared<Anno>();
    anno->type = type;
    anno->annoID = id;
    return anno;
}


class OpenRecorder : public QObject, public PageDrawingViewDelegate {
public:
    void docOpenFinishSuccess(const std::shared_ptr<HVPDocPage>& page, quint32 docID) override
    {
        opened.push_back({page, docID});
    }
    // Holding the shared pointers keeps the reported pages alive, so they can be compared by
    // identity later.
    std::vector<std::pair<std::shared_ptr<HVPDocPage>, quint32>> opened;
};

class DocRendererTest : public ::testing::Test {
protected:
    // The view is created on request and not in the constructor, because it takes its ratio from
    // the screen and a test may first have to install another screen.
    void make(os::Rect frame = os::Rect(0, 0, 400, 400))
    {
        view = std::make_unique<PageDrawingView>(frame, doctest::recordingFactory(log));
    }
    // The page opened from memory, laid out and rendered once in `mode`.
    void showInMode(qint64 mode, std::shared_ptr<HVPDocPage> page)
    {
        view->setDocModeType(mode);
        view->drawPage(std::move(page), {}, {});
        // Clearing the log after the page was opened leaves only the calls caused by the display
        // that follows.
        log->clear();
        view->glkView()->display();
    }
    // The result is grouped by call name, not by time. It proves how many calls came and with
    // which numbers, but not that the rectangle was set before the rendering.
    QStringList renders() const { return log->with("SetRenderRect") + log->with("Render"); }

    // Members are destroyed in reverse order, so the view goes first, while the log it writes to
    // and the clock it runs on still exist.
    tltest::ManualClockScope clock;
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    std::unique_ptr<PageDrawingView> view;
};

TEST_F(DocRendererTest, CreationSetsUpThePlayerAndLayersBottomToTop)
{
    make();
    // The whole log is compared, so any additional call to the player during creation would fail
    // here.
    EXPECT_EQ(log->calls, (QStringList{"SetSink", "SetBackgroundColor 255 255 255"}));
    // Subviews are listed from the bottom up: the page, then the labels, then the overlay on top.
    const auto layers = view->subviews();
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers[0], view->glkView());
    EXPECT_EQ(layers[1], view->annoLabelView());
    EXPECT_EQ(layers[2], view->annoDrawingView());
    EXPECT_EQ(view->currentRatio(), os::Screen::main().scale());
    for (os::View* layer : layers)
        EXPECT_EQ(layer->frame(), os::Rect(0, 0, 400, 400));
}

TEST_F(DocRendererTest, FitModesLayThePageOutAndRenderItInPixels)
{
    struct Case {
        qint64 mode;
        QString rect;
        double scaleX, scaleY, offX, offY;
    };
    // An 800 x 600 page in a 400 x 400 view on a 2x screen.
    const Case cases[] = {
        {2, "SetRenderRect 0.0 100.0 800.0 600.0", 0.5, 0.5, 0, 50},
        {3, "SetRenderRect -133.3 0.0 1066.7 800.0", 400.0 / 600, 400.0 / 600, -66.667, 0},
        {1, "SetRenderRect 0.0 0.0 800.0 800.0", 0.5, 400.0 / 600, 0, 0},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        showInMode(c.mode, jpegPage(800, 600));
        // The player gets the layout in pixels, twice the points. For mode 3 the page is 533.33
        // wide and starts at -66.667, which gives 1066.7 and -133.3.
        EXPECT_EQ(renders(), (QStringList{c.rect, "Render"}));
        EXPECT_NEAR(view->scaleX(), c.scaleX, 1e-3);
        EXPECT_NEAR(view->scaleY(), c.scaleY, 1e-3);
        EXPECT_NEAR(view->offX(), c.offX, 1e-3);
        EXPECT_NEAR(view->offY(), c.offY, 1e-3);
        // The label view has to carry the same numbers as the page view, otherwise annotations
        // would drift away from the page beneath them.
        EXPECT_EQ(view->annoLabelView()->scaleX, view->scaleX());
        EXPECT_EQ(view->annoLabelView()->offY, view->offY());
    }
    // Mode 2 ran first and mode 1 last, so this also shows that no scale from the earlier fit is
    // left behind.
    EXPECT_EQ(view->scale(), 0) << "the uniform scale belongs to the aspect fit";
}

TEST_F(DocRendererTest, OtherModesAndPagesWithoutSidesRenderNothingButRedrawTheLabels)
{
    make();
    struct Case {
        qint64 mode;
        int width, height;
    };
    // Modes 0 and 4 lie just outside the valid range 1 to 3. The other cases have a side of 0, or
    // a negative one, which has to be refused in the same way.
    const Case cases[] = {{0, 800, 600}, {4, 800, 600}, {1, 0, 600}, {1, 800, 0}, {3, 0, 600},
                          {3, 800, 0},   {2, 0, 600},   {2, 800, 0}, {3, -5, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.width << "x" << c.height);
        showInMode(c.mode, jpegPage(c.width, c.height));
        // Any redraw still pending is done first, so the count taken next changes only through the
        // display being tested.
        view->annoLabelView()->displayIfNeeded();
        const int before = view->annoLabelView()->redrawCount();
        view->glkView()->display();
        EXPECT_TRUE(renders().isEmpty()) << renders().join(", ").toStdString();
        // Displaying the GL view only marks the labels; the redraw itself happens on their own
        // display, exactly once.
        EXPECT_TRUE(view->annoLabelView()->needsRedraw());
        view->annoLabelView()->displayIfNeeded();
        EXPECT_EQ(view->annoLabelView()->redrawCount(), before + 1);
    }
}

TEST_F(DocRendererTest, TheRatioIsTheScreensScale)
{
    // The screen has to be replaced before make(), since the view's ratio comes from it.
    os::ScreenMetricsScope screen(os::Screen::device({1242, 2208}, 3));
    make();
    EXPECT_EQ(view->currentRatio(), 3);
    showInMode(2, jpegPage(800, 600));
    // The points are those of the 2x case, multiplied by 3: offset 50 becomes 150, and 400 x 300
    // becomes 1200 x 900.
    EXPECT_EQ(log->with("SetRenderRect"), QStringList{"SetRenderRect 0.0 150.0 1200.0 900.0"});
    EXPECT_EQ(view->glkView()->picture().size(), QSize(1200, 1200));
}

TEST_F(DocRendererTest, PagesOpenFromTheirFileOrFromMemoryAndResetTheAnnotations)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.jpg");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(doctest::twoColourJpeg(80, 60));
    }
    make();
    OpenRecorder recorder;
    view->setPageDrawingViewDelegate(&recorder);

    auto first = jpegPage(80, 60);
    // An annotation is planted in each page before it is drawn, so that an empty map afterwards
    // proves the reset and not just a fresh page.
    first->annos.insert("1", annoOf<HVPAnnoRect>(6, 1));
    // The second path names a file that does not exist; the page must open without it.
    view->drawPage(first, path, dir.filePath("none.xml"));
    EXPECT_EQ(log->with("OpenFile"), QStringList{"OpenFile " + path});
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0].first, first);
    EXPECT_EQ(recorder.opened[0].second, 0u);
    EXPECT_TRUE(first->annos.isEmpty());
    EXPECT_EQ(view->annoLabelView()->docPage(), first);
    EXPECT_TRUE(view->glkView()->needsRedraw());

    log->clear();
    auto fromMemory = jpegPage(80, 60);
    // With an empty path the page's own bytes are opened, and the log shows their count instead of
    // a path.
    view->drawPage(fromMemory, {}, {});
    EXPECT_EQ(log->with("OpenFile"), QStringList{QStringLiteral("OpenFile memory %1").arg(fromMemory->pageData.size())});
    EXPECT_EQ(recorder.opened.size(), 2u);

    log->clear();
    auto missing = jpegPage(80, 60);
    missing->annos.insert("2", annoOf<HVPAnnoRect>(6, 2));
    // This page has bytes in memory too, but a path was given. One attempt and no report show that
    // a failed file is not replaced by the memory copy.
    view->drawPage(missing, dir.filePath("missing.jpg"), {});
    EXPECT_EQ(log->with("OpenFile").size(), 1);
    EXPECT_EQ(recorder.opened.size(), 2u) << "a failed open tells nobody";
    EXPECT_TRUE(missing->annos.isEmpty());

    log->clear();
    auto empty = std::make_shared<HVPDocPage>();
    empty->annos.insert("3", annoOf<HVPAnnoRect>(6, 3));
    // The path is good here, yet a page without data is not opened. It still becomes the current
    // page, with its annotations cleared.
    view->drawPage(empty, path, {});
    EXPECT_TRUE(log->with("OpenFile").isEmpty()) << "no bytes, no open";
    EXPECT_TRUE(empty->annos.isEmpty());
    EXPECT_EQ(view->docPage(), empty);
}

TEST_F(DocRendererTest, TheSlideTransitionRunsOnTheAnimationTimer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.jpg");
    // The sidecar describes the slide's transition; the page picture itself comes from the other
    // file.
    const QString sidecar = dir.filePath("page.xml");
    {
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(doctest::twoColourJpeg(80, 60));
        QFile slide(sidecar);
        ASSERT_TRUE(slide.open(QIODevice::WriteOnly));
        slide.write("<slide type=\"CoverLeft\"><animations></animations><InvisibleWhenLoad></InvisibleWhenLoad></slide>");
    }
    make(os::Rect(0, 0, 80, 60));
    view->setDocModeType(2);
    view->drawPage(jpegPage(80, 60), path, sidecar);
    view->glkView()->display();
    ASSERT_TRUE(view->animationTimerRunning()) << "the first rendering starts the transition";
    log->clear();
    {
        os::runloop::TrackingScope tracking;  // it ticks while the page is dragged or pinched too
        clock.advanceSeconds(PageDrawingView::kAnimationInterval);
    }
    EXPECT_EQ(log->with("OnTimer").size(), 1);
    EXPECT_TRUE(view->glkView()->needsRedraw()) << "each tick asks for a drawing";
    int ticks = 1;
    // The limit of 100 turns a timer that never stops into a failed check instead of an endless
    // loop. The count starts at 1 for the tick already taken above.
    while (view->animationTimerRunning() && ticks < 100) {
        // Each tick only asks for a drawing, so the test displays the view itself before it moves
        // the clock on.
        view->glkView()->display();
        clock.advanceSeconds(PageDrawingView::kAnimationInterval);
        ++ticks;
    }
    EXPECT_FALSE(view->animationTimerRunning()) << "the player ends its timer";
    EXPECT_GT(ticks, 1);

    log->clear();
    view->goToAnimationStep(1);
    EXPECT_EQ(log->with("GotoAnimation"), QStringList{"GotoAnimation 1 1"});
}

// A change shows at once if the last one is long enough ago; otherwise it waits its turn at 0.08 s
// per change. Counting from the first change at 0, the next two arrive at 0.01 s and are due at
// 0.09 s and 0.17 s. The clock stops just before and after the second at 0.089 and 0.091 s, and
// for the third at 0.168 and 0.170 s.
TEST_F(DocRendererTest, SingleChangesArePacedInArrivalOrder)
{
    make();
    view->setDocModeType(2);
    view->drawPage(jpegPage(800, 600), {}, {});
    // A reference to the page's own map, so each paced change becomes visible in it without asking
    // the view again.
    auto& annos = view->docPage()->annos;
    clock.advanceSeconds(1);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 1)});
    EXPECT_TRUE(annos.contains("1")) << "the first change shows at once";
    clock.advanceSeconds(0.01);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 2)});
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 3)});
    EXPECT_EQ(annos.size(), 1);
    // The second 0.08 s after it came, the third 0.16 s after it came.
    clock.advanceSeconds(0.079);
    EXPECT_FALSE(annos.contains("2"));
    clock.advanceSeconds(0.002);
    EXPECT_TRUE(annos.contains("2"));
    EXPECT_FALSE(annos.contains("3"));
    clock.advanceSeconds(0.077);
    EXPECT_FALSE(annos.contains("3"));
    clock.advanceSeconds(0.002);
    EXPECT_TRUE(annos.contains("3"));
    EXPECT_EQ(view->pacedWaiting(), 0);

    // Long after, a change shows at once again; one 10 ms later waits 0.08 s.
    clock.advanceSeconds(1);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 4)});
    EXPECT_TRUE(annos.contains("4"));
    clock.advanceSeconds(0.01);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 5)});
    clock.advanceSeconds(0.079);
    EXPECT_FALSE(annos.contains("5"));
    clock.advanceSeconds(0.002);
    EXPECT_TRUE(annos.contains("5"));
}

// The queue of waiting changes is bounded. 200 changes come within 2 s, but at 0.08 s each only
// about 25 could show in that time. As none may be lost and no more than kCapacity may wait, a
// full queue has to let changes through ahead of their pace.
TEST_F(DocRendererTest, ABurstWaitsBoundedAndStepsOfOneStrokeMerge)
{
    make();
    view->setDocModeType(2);
    view->drawPage(jpegPage(800, 600), {}, {});
    auto& annos = view->docPage()->annos;
    clock.advanceSeconds(1);
    constexpr int kBurst = 200;
    for (int id = 1; id <= kBurst; ++id) {
        view->drawAnnos({annoOf<HVPAnnoRect>(6, id)});
        ASSERT_LE(view->pacedWaiting(), PacedChanges::kCapacity);
        clock.advanceSeconds(0.01);
    }
    // Nothing waits longer than a full queue of 16 takes to drain.
    clock.advanceSeconds(0.08 * 17);
    EXPECT_EQ(annos.size(), kBurst) << "nothing is lost";
    EXPECT_EQ(view->pacedWaiting(), 0);

    // A stroke sent in many steps while others wait: one waiting step.
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 900)});
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 901)});
    view->drawAnnos({doctest::strokeStep(7, 1, {{1, 1}, {2, 2}})});
    view->drawAnnos({doctest::strokeStep(7, 2, {{3, 3}})});
    view->drawAnnos({doctest::strokeStep(7, 2, {{4, 4}, {5, 5}})});
    // The first rectangle shows at once, so the two still waiting are the second rectangle and the
    // stroke, whose three steps became one.
    EXPECT_EQ(view->pacedWaiting(), 2);
    clock.advanceSeconds(1);
    auto* overlay = view->annoDrawingView();
    ASSERT_TRUE(overlay->points());
    // The merged step keeps the points of all three in order, 2 + 1 + 2 = 5, and carries the type
    // of the last one.
    EXPECT_EQ(overlay->points()->size(), 5);
    EXPECT_EQ(static_cast<const HVPAnnoFreePenEx&>(*overlay->anno()).stepType, 2);
}

TEST_F(DocRendererTest, ANewPageOrDocumentDropsWhatWaits)
{
    make();
    view->setDocModeType(2);
    view->drawPage(jpegPage(800, 600), {}, {});
    clock.advanceSeconds(1);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 1)});
    // Sent right after the first change, this one is held back, which gives the new page something
    // to drop.
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 2)});
    ASSERT_EQ(view->pacedWaiting(), 1);
    auto next = jpegPage(800, 600);
    view->drawPage(next, {}, {});
    EXPECT_EQ(view->pacedWaiting(), 0);
    clock.advanceSeconds(1);
    // The second that passed would have been enough for the old change to arrive, had it still
    // been queued.
    EXPECT_TRUE(next->annos.isEmpty()) << "the old page's change stays off the new page";

    view->drawAnnos({annoOf<HVPAnnoRect>(6, 3)});
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 4)});
    ASSERT_EQ(view->pacedWaiting(), 1);
    // Switching the document empties the page as well: change 3 was already shown and has to go
    // along with the waiting change 4. The local pointer keeps the page at hand for checking.
    view->switchDoc(false);
    EXPECT_EQ(view->pacedWaiting(), 0);
    EXPECT_TRUE(next->annos.isEmpty());
    clock.advanceSeconds(1);
    EXPECT_TRUE(next->annos.isEmpty());
}

// Paced changes are held while a gesture is tracked, unlike the animation timer, which keeps
// ticking. The second spent in tracking is room for twelve intervals of 0.08 s, yet only one
// change comes through at the release, so a long gesture does not end in a flood.
TEST_F(DocRendererTest, PacingWaitsWhileAGestureIsTrackedAndDrawsOnceAfter)
{
    make();
    view->setDocModeType(2);
    view->drawPage(jpegPage(800, 600), {}, {});
    auto& annos = view->docPage()->annos;
    clock.advanceSeconds(1);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 1)});
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 2)});
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 3)});
    {
        os::runloop::TrackingScope tracking;
        clock.advanceSeconds(1);
        EXPECT_EQ(annos.size(), 1);
    }
    // The held change is delivered through the event loop, so its events have to run before the
    // map is checked.
    tltest::drainEvents();
    EXPECT_TRUE(annos.contains("2"));
    EXPECT_FALSE(annos.contains("3")) << "one at the release, the next on its pace";
    clock.advanceSeconds(1);
    EXPECT_TRUE(annos.contains("3"));
}

TEST_F(DocRendererTest, ErasuresListsAndPointers)
{
    make();
    view->setDocModeType(2);
    view->drawPage(jpegPage(800, 600), {}, {});
    auto& annos = view->docPage()->annos;
    // A list of several is applied at once, without pacing, as the checks right after it need no
    // step of the clock.
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 1), annoOf<HVPAnnoCircle>(5, 2), annoOf<HVPAnnoRect>(6, 2)});
    EXPECT_EQ(annos.keys(), (QStringList{"1", "2"}));
    EXPECT_EQ(annos["2"]->type, 6) << "a later one of the same id replaces";
    // A list changes the whole page, so the labels must redraw from the map and not add to their
    // cached picture.
    EXPECT_FALSE(view->annoLabelView()->isDrawingSingleAnno);

    view->drawAnnos({annoOf<HVPAnnoText>(4, 9), annoOf<HVPAnnoLineEx>(8, 8)});
    // The keys come back sorted, although 9 was sent before 8.
    EXPECT_EQ(annos.keys(), (QStringList{"8", "9"})) << "a list replaces everything";

    // The seconds between single changes let each one show immediately.
    clock.advanceSeconds(1);
    auto missing = annoOf<HVPAnnoCleaner>(3, 50);
    // No annotation has id 77, so this erasure must leave both others in place.
    missing->removedAnnoID = 77;
    view->drawAnnos({missing});
    EXPECT_EQ(annos.size(), 2);
    clock.advanceSeconds(1);
    auto one = annoOf<HVPAnnoCleaner>(3, 51);
    one->removedAnnoID = 8;
    view->drawAnnos({one});
    EXPECT_EQ(annos.keys(), QStringList{"9"});
    clock.advanceSeconds(1);
    // An erasure whose removedAnnoID was left unset clears the whole page.
    view->drawAnnos({annoOf<HVPAnnoCleaner>(3, 52)});
    EXPECT_TRUE(annos.isEmpty());

    clock.advanceSeconds(1);
    auto pointer = annoOf<HVPAnnoPointEx>(9, 60);
    view->drawAnnos({pointer});
    EXPECT_TRUE(annos.isEmpty()) << "a pointer never enters the page";
    EXPECT_EQ(view->annoDrawingView()->anno(), pointer);
    clock.advanceSeconds(1);
    auto next = annoOf<HVPAnnoPointEx>(9, 61);
    view->drawAnnos({next});
    EXPECT_EQ(view->annoDrawingView()->anno(), next);
    EXPECT_TRUE(annos.isEmpty());
}

TEST_F(DocRendererTest, AFinishedStrokeIsAddedToTheLabelPicture)
{
    make();
    view->setDocModeType(2);
    view->drawPage(jpegPage(800, 600), {}, {});
    view->glkView()->display();
    // Type 1 begins the stroke, 2 continues it and 3 ends it. Only with the end does it leave the
    // overlay and enter the page's map under its id, with 2 + 1 + 1 = 4 points.
    for (auto step : {doctest::strokeStep(5, 1, {{10, 10}, {20, 20}}), doctest::strokeStep(5, 2, {{30, 30}}), doctest::strokeStep(5, 3, {{40, 40}})}) {
        clock.advanceSeconds(1);
        view->drawAnnos({step});
    }
    auto& annos = view->docPage()->annos;
    ASSERT_TRUE(annos.contains("5"));
    EXPECT_EQ(static_cast<const HVPAnnoFreePenEx&>(*annos["5"]).points.size(), 4);
    auto* labels = view->annoLabelView();
    EXPECT_TRUE(labels->isDrawingSingleAnno);
    EXPECT_TRUE(labels->needDrawFreePenEx);
    // The labels hold the same object as the map, not a copy with equal contents.
    EXPECT_EQ(labels->anno, annos["5"]);
    EXPECT_FALSE(view->annoDrawingView()->anno()) << "the overlay is empty again";

    view->switchDoc(true);
    EXPECT_TRUE(annos.isEmpty());
    // The view and its labels must let go of the stroke too; otherwise the next single drawing
    // could bring it back.
    EXPECT_FALSE(view->anno());
    EXPECT_FALSE(labels->anno);
    EXPECT_FALSE(labels->isDrawingSingleAnno);
}

TEST_F(DocRendererTest, ChangesWithoutAPageShowOnlyOnTheOverlay)
{
    make();
    // Without a page there is no map to store the rectangle in. The call must simply do nothing,
    // and must not create a page.
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 1)});
    EXPECT_FALSE(view->docPage());
    clock.advanceSeconds(1);
    auto pointer = annoOf<HVPAnnoPointEx>(9, 2);
    view->drawAnnos({pointer});
    EXPECT_EQ(view->annoDrawingView()->anno(), pointer);
}

TEST_F(DocRendererTest, TeardownReleasesInOrderAndLeavesNothingToRender)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.jpg");
    const QString sidecar = dir.filePath("page.xml");
    {
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(doctest::twoColourJpeg(80, 60));
        QFile slide(sidecar);
        ASSERT_TRUE(slide.open(QIODevice::WriteOnly));
        slide.write("<slide type=\"CoverLeft\"><animations></animations><InvisibleWhenLoad></InvisibleWhenLoad></slide>");
    }
    make(os::Rect(0, 0, 80, 60));
    view->setDocModeType(2);
    view->drawPage(jpegPage(80, 60), path, sidecar);
    view->glkView()->display();
    // Teardown is tested in its busiest state, with a transition running and its timer active.
    ASSERT_TRUE(view->animationTimerRunning());
    log->clear();
    view->clearLastPageAndAnno();
    // The render resources go first, and the sink is detached before the player is destroyed, so
    // the player has nobody left to call at that point.
    EXPECT_EQ(log->calls, (QStringList{"FreeRender", "SetSink null", "Destroy"}));
    EXPECT_FALSE(view->animationTimerRunning());
    EXPECT_FALSE(view->player());
    EXPECT_FALSE(view->docPage());
    EXPECT_FALSE(view->glkView());
    // From here on each call reaches a view without player, page or GL view. The clock moves as
    // well, so a timer that survived would show up in the log.
    clock.advanceSeconds(1);
    view->drawAnnos({annoOf<HVPAnnoRect>(6, 1)});
    view->goToAnimationStep(1);
    view->setGlkBackColor(1, 2, 3);
    view->setFrame(os::Rect(0, 0, 100, 100));
    view->drawPage(jpegPage(80, 60), path, {});
    EXPECT_TRUE(log->calls == (QStringList{"FreeRender", "SetSink null", "Destroy"}));
    // Destroying the view here checks that its destructor copes with a player that is already
    // gone.
    view.reset();
}

TEST_F(DocRendererTest, TheGLViewShowsThePagesPixels)
{
    // 40 x 40 points at 2x: an 80 x 60 page fits 80 x 60 pixels, 10 above and below.
    make(os::Rect(0, 0, 40, 40));
    view->setDocModeType(2);
    view->drawPage(jpegPage(80, 60), {}, {});
    view->glkView()->display();
    const QImage& picture = view->glkView()->picture();
    ASSERT_EQ(picture.size(), QSize(80, 80));
    // JPEG is lossy, so colours are compared with near(). The left half of the picture is red and
    // the right half blue.
    EXPECT_TRUE(doctest::near(doctest::pixel(picture, 20, 40), QColor(255, 0, 0)));
    EXPECT_TRUE(doctest::near(doctest::pixel(picture, 60, 40), QColor(0, 0, 255)));
    // The page fills rows 10 to 69, so row 12 is just inside it, while rows 4 and 76 below fall in
    // the empty bands.
    EXPECT_TRUE(doctest::near(doctest::pixel(picture, 20, 12), QColor(255, 0, 0)));
    EXPECT_EQ(doctest::pixel(picture, 40, 4).alpha(), 0) << "outside the page the view shows through";
    EXPECT_EQ(doctest::pixel(picture, 40, 76).alpha(), 0);

    // The view's background colour shows around the page.
    view->setGlkBackColor(0, 255, 0);
    view->glkView()->display();
    // The GL picture itself stays transparent around the page, so the colour can only be seen in a
    // snapshot of the whole view. Two pixels per point keep the coordinates used above.
    const QImage shown = view->snapshot(2);
    EXPECT_TRUE(doctest::near(shown.pixelColor(40, 4), QColor(0, 255, 0)));
    EXPECT_TRUE(doctest::near(shown.pixelColor(20, 40), QColor(255, 0, 0)));

    // Stretched, the page covers the view.
    view->setDocModeType(1);
    view->glkView()->display();
    // Rows 4 and 76 were empty bands in mode 2. Now they show the page, after a mode change and a
    // display alone, without opening the page again.
    EXPECT_TRUE(doctest::near(doctest::pixel(view->glkView()->picture(), 20, 4), QColor(255, 0, 0)));
    EXPECT_TRUE(doctest::near(doctest::pixel(view->glkView()->picture(), 60, 76), QColor(0, 0, 255)));
}

}  // namespace
