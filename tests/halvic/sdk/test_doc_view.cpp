/*
 * Drives a document view with synthetic pinches, taps and drags, then checks the page frame,
 * content size, scroll offset, mode and placeholder that result. The fixture hangs a 300x200 view
 * under a root view and hands it a player factory that writes to a shared log, so a test can read
 * both the view's state and the calls its page player got. Time comes from a manual clock, while
 * annotation texts are parsed on background blocks. Tests about those texts therefore wait for a
 * condition or for idle workers before they look at the page.
 */
#include "doc_test_support.h"

#include "halvic/sdk/kit/GLView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"

#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

namespace {

namespace synth = os::synth;

// Annotation XML of rectangles with the given ids.
QString rectangles(std::initializer_list<int> ids)
{
    // The shapes differ only by id, so the keys on a page tell which text was filed there. An
    // empty list gives an annos element without commands.
    QString xml = "<annos>";
    for (int id : ids)
        xml += QStringLiteral("<command type=\"6\" id=\"%1\" color=\"#ff0000,1\" linesize=\"2\"><p>10,10</p><ep>50,40</ep></command>")
                   .arg(id);
    return xml + "</annos>";
}

class DocViewTest : public ::testing::Test {
protected:
    DocViewTest()
    {
        // The default member initialisers have already made the log and the root when this body
        // runs, so the factory gets a live log.
        doc = new HVPDocView(os::Rect(0, 0, 300, 200), doctest::recordingFactory(log));
        root.addSubview(doc);
    }
    // This body runs before the members go, so events still queued are delivered while the clock,
    // the log and the root exist.
    ~DocViewTest() override { tltest::drainEvents(); }

    PageDrawingView& page() const { return *doc->pageDrawingView(); }
    void showPage() { doc->drawPage(doctest::twoColourJpeg(80, 60), 800, 600); }
    os::Point middle() const { return {150, 100}; }

    tltest::ManualClockScope clock;
    std::shared_ptr<doctest::PlayerLog> log = std::make_shared<doctest::PlayerLog>();
    os::View root{os::Rect(0, 0, 375, 667)};
    HVPDocView* doc = nullptr;
};

TEST_F(DocViewTest, StartsWithThePlaceholderInAspectFit)
{
    ASSERT_TRUE(doc->placeholder());
    EXPECT_FALSE(doc->placeholder()->hidden());
    // The 62x58 picture is centred on the view's middle (150, 100), which puts its origin at (119,
    // 71).
    EXPECT_EQ(doc->placeholder()->frame(), os::Rect(150 - 31, 100 - 29, 62, 58));
    EXPECT_FALSE(doc->placeholder()->image().isNull());
    EXPECT_EQ(doc->hVDocModeType(), 2);
    EXPECT_EQ(doc->originDocModeType(), 2);
    EXPECT_EQ(page().docModeType(), 2);
    EXPECT_TRUE(doc->zoomEnabled());
    EXPECT_TRUE(doc->scrollEnabled());
    EXPECT_EQ(doc->contentSize(), os::Size(300, 200));
    EXPECT_EQ(page().frame(), os::Rect(0, 0, 300, 200));
    EXPECT_EQ(doc->lastScale(), 1);
}

TEST_F(DocViewTest, APageHidesThePlaceholderAndAClosedDocumentShowsItAgain)
{
    showPage();
    EXPECT_TRUE(doc->placeholder()->hidden());
    EXPECT_EQ(log->with("OpenFile"), QStringList{QStringLiteral("OpenFile memory %1").arg(doctest::twoColourJpeg(80, 60).size())})
        << "a page without a path opens from memory";
    // Only a switch with true brings the placeholder back; false leaves the page on show.
    doc->switchDoc(false);
    EXPECT_TRUE(doc->placeholder()->hidden());
    doc->switchDoc(true);
    EXPECT_FALSE(doc->placeholder()->hidden());
    EXPECT_TRUE(page().docPage()) << "the last page stays under the placeholder";
    showPage();
    EXPECT_TRUE(doc->placeholder()->hidden());
}

TEST_F(DocViewTest, PageSizesKeepThirtyTwoBits)
{
    // Both sizes are too big for a signed 16-bit field, and 70000 also passes the unsigned limit
    // of 65535: cut to 16 bits it would read 4464.
    doc->drawPage(doctest::twoColourJpeg(80, 60), 40000, 70000);
    ASSERT_TRUE(page().docPage());
    EXPECT_EQ(page().docPage()->pageWidth, 40000);
    EXPECT_EQ(page().docPage()->pageHeight, 70000);
    EXPECT_EQ(page().docPage()->pageID, 0u);
    page().glkView()->display();
    EXPECT_EQ(log->with("SetRenderRect").size(), 1) << "a large page still lays out";
}

TEST_F(DocViewTest, APinchZoomsBetweenTheViewAndOneAndAHalfTimesIt)
{
    showPage();
    // The fingers close from 100 to 80, which asks for 240x160. That is smaller than the view, so
    // the page returns to 300x200.
    synth::pinch(doc, middle(), 100, 80, 2);
    EXPECT_EQ(page().frame().size, os::Size(300, 200)) << "0.8 snaps back";
    EXPECT_EQ(doc->contentSize(), os::Size(300, 200));

    // The fingers ask for 600x400 but the page stops at 450x300. The offset is then half of what
    // does not fit: (450 - 300) / 2 = 75 across and (300 - 200) / 2 = 50 down.
    synth::pinch(doc, middle(), 100, 200, 10);
    EXPECT_EQ(page().frame().size, os::Size(450, 300)) << "2.0 stops at 1.5 times";
    EXPECT_EQ(doc->contentSize(), os::Size(450, 300));
    EXPECT_EQ(doc->contentOffset(), os::Point(75, 50)) << "the end shows the middle";
    EXPECT_EQ(page().center(), os::Point(225, 150));
}

TEST_F(DocViewTest, AfterASmallPinchTheContentIsThePageAndTheEndScrollsToItsMiddle)
{
    showPage();
    // 100 -> 110 begins the pinch, 110 -> 120 grows the page by 1.2.
    synth::pinch(doc, middle(), 100, 120, 2);
    EXPECT_NEAR(page().frame().width(), 360, 1e-9);
    EXPECT_NEAR(page().frame().height(), 240, 1e-9);
    EXPECT_EQ(doc->contentSize(), page().frame().size);
    // Half the overhang again: (360 - 300) / 2 = 30 and (240 - 200) / 2 = 20. The checks allow a
    // tiny error because 1.2 has no exact binary form.
    EXPECT_NEAR(doc->contentOffset().x, 30, 1e-9);
    EXPECT_NEAR(doc->contentOffset().y, 20, 1e-9);
    EXPECT_NEAR(page().center().x, 180, 1e-9);
}

TEST_F(DocViewTest, EveryPinchStartsFromScaleOne)
{
    showPage();
    synth::pinch(doc, middle(), 100, 120, 2);
    ASSERT_NEAR(page().frame().width(), 360, 1e-9);
    // The same pinch again grows the page again, by 1.2 of its size.
    synth::pinch(doc, {180, 120}, 100, 120, 2);
    // 360 * 1.2 = 432 and 240 * 1.2 = 288, still under the 450x300 limit. A pinch measured from
    // the view's own width would leave the page at 360.
    EXPECT_NEAR(page().frame().width(), 432, 1e-9);
    EXPECT_NEAR(page().frame().height(), 288, 1e-9);
}

TEST_F(DocViewTest, NoPinchWhileZoomIsOff)
{
    showPage();
    // Turning zoom off turns scrolling off with it, and the pinch that reached the limit above now
    // has no effect.
    doc->setZoomEnabled(false);
    EXPECT_FALSE(doc->scrollEnabled());
    synth::pinch(doc, middle(), 100, 200, 10);
    EXPECT_EQ(page().frame().size, os::Size(300, 200));
}

TEST_F(DocViewTest, DoubleTapsSwitchBetweenFillAndTheChosenMode)
{
    showPage();
    // The page is grown to 360x240 first so that the double tap has a zoom to undo.
    synth::pinch(doc, middle(), 100, 120, 2);
    synth::tap(doc, middle(), 2);
    EXPECT_EQ(doc->hVDocModeType(), 1);
    EXPECT_EQ(page().docModeType(), 1);
    EXPECT_EQ(page().frame(), os::Rect(0, 0, 300, 200)) << "the zoom is undone";
    EXPECT_EQ(doc->contentSize(), os::Size(300, 200));
    EXPECT_EQ(doc->contentOffset(), os::Point(0, 0));
    synth::wait(1);
    synth::tap(doc, middle(), 2);
    EXPECT_EQ(doc->hVDocModeType(), 2);

    // Setting the mode also changes the one that double taps return to: from 1 they now lead back
    // to 3, no longer to 2.
    doc->setHVDocModeType(3);
    EXPECT_EQ(page().docModeType(), 3);
    synth::wait(1);
    synth::tap(doc, middle(), 2);
    EXPECT_EQ(doc->hVDocModeType(), 1);
    synth::wait(1);
    synth::tap(doc, middle(), 2);
    EXPECT_EQ(doc->hVDocModeType(), 3);
}

TEST_F(DocViewTest, ADoubleTapOnAViewWithoutSizeChangesNothing)
{
    // With a height of 0 there is no usable page size. The handler is called directly, so no tap
    // has to land on an empty view; it logs the error and leaves the mode at 2.
    doc->setFrame(os::Rect(0, 0, 300, 0));
    tltest::LogCapture capture;
    doc->handleTapGestureEvent();
    EXPECT_TRUE(capture.captured().contains("docViewPinchActionForScale_pagesize_error"));
    EXPECT_EQ(doc->hVDocModeType(), 2);
}

TEST_F(DocViewTest, AnnotationTextsAreFiledInTheOrderSent)
{
    showPage();
    // Two parses are under way at once. A text replaces the annotations of the one before, so
    // filing them out of order would leave 1 and 2 on the page.
    doc->drawAnno(rectangles({1, 2}));
    doc->drawAnno(rectangles({3, 4}));
    ASSERT_TRUE(tltest::waitUntil([&] {
        return os::backgroundBlocksInFlight() == 0 && page().docPage()->annos.keys() == QStringList{"3", "4"};
    }));
    // Lets a late report of the first text arrive, which must not replace the second.
    tltest::drainEvents();
    EXPECT_EQ(page().docPage()->annos.keys(), (QStringList{"3", "4"}));

    doc->drawAnno("<annos><command type=\"6\" id=\"7\" color=\"#00ff00,1\"><p>1,1</p><ep>2,2</ep></command>"
                  "<command type=\"6\" id=\"8\" color=\"#00ff00,1\"><p>1,1</p><ep>2,2</ep></command><broken");
    ASSERT_TRUE(tltest::waitUntil([&] { return page().docPage()->annos.keys() == QStringList({"7", "8"}); }))
        << "a broken text keeps what came before the break";
}

// A parse still on its way when its view goes lands nowhere: not on the
// page that view showed, not on a view made in its place, and not at the
// page player after its teardown.
TEST_F(DocViewTest, AParseThatEndsAfterTheViewWentIsDropped)
{
    showPage();
    doc->drawAnno(rectangles({1, 2}));
    ASSERT_TRUE(tltest::waitUntil([&] { return page().docPage()->annos.keys() == QStringList({"1", "2"}); }));
    // Holding the page keeps it alive after its view is deleted, so a late parse result would show
    // up on it.
    const std::shared_ptr<HVPDocPage> shown = page().docPage();

    // The loop does not turn between the request and the deletion, so the
    // parse can only report after the view went.
    doc->drawAnno(rectangles({3, 4}));
    delete doc;
    // Taken right after the deletion, so a call the old player gets later makes the log differ
    // from this copy.
    const QStringList teardown = log->calls;
    ASSERT_FALSE(teardown.isEmpty());
    EXPECT_EQ(teardown.last(), "Destroy");
    // The new view writes to its own log, otherwise its calls would be mistaken for calls to the
    // old player.
    auto successorLog = std::make_shared<doctest::PlayerLog>();
    doc = new HVPDocView(os::Rect(0, 0, 300, 200), doctest::recordingFactory(successorLog));
    root.addSubview(doc);
    showPage();

    // Waiting for the workers and then draining the loop gives the old parse its chance to report.
    // Without both, the checks below could pass merely because it was not done yet.
    ASSERT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
    tltest::drainEvents();
    EXPECT_EQ(shown->annos.keys(), (QStringList{"1", "2"}));
    ASSERT_TRUE(page().docPage());
    EXPECT_TRUE(page().docPage()->annos.isEmpty()) << "the view in its place got its annotations";
    EXPECT_EQ(log->calls, teardown) << "the torn-down player was called";
}

TEST_F(DocViewTest, PacedChangesWaitWhileTheContentIsDragged)
{
    showPage();
    // The content must be larger than the view before it can be dragged.
    synth::pinch(doc, middle(), 100, 200, 10);
    ASSERT_EQ(doc->contentSize(), os::Size(450, 300));
    // After this second the first text is drawn at once and the second has to wait its turn, which
    // pacedWaiting shows as 1.
    clock.advanceSeconds(1);
    doc->drawAnno(rectangles({1}));
    doc->drawAnno(rectangles({2}));
    ASSERT_TRUE(tltest::waitUntil([&] { return page().pacedWaiting() == 1; }));
    ASSERT_TRUE(page().docPage()->annos.contains("1"));

    synth::press(doc, middle());
    // Five moves of 8 points take the finger 40 to the left, with a short wait before each.
    for (int step = 1; step <= 5; ++step) {
        synth::wait(0.02);
        synth::moveTo(doc, {middle().x - 8 * step, middle().y});
    }
    ASSERT_TRUE(doc->isDragging());
    clock.advanceSeconds(0.5);
    EXPECT_FALSE(page().docPage()->annos.contains("2")) << "waits while the finger drags";
    synth::release(doc, os::Point{middle().x - 40, middle().y});
    tltest::drainEvents();
    EXPECT_TRUE(page().docPage()->annos.contains("2")) << "drawn once the drag ends";
}

TEST_F(DocViewTest, ItsDeletionTearsThePageViewDown)
{
    showPage();
    page().glkView()->display();
    // Cleared after the display call so that only the teardown is left to compare: the render goes
    // first, then the sink is cut, then the player is destroyed.
    log->clear();
    delete doc;
    doc = nullptr;
    EXPECT_EQ(log->calls, (QStringList{"FreeRender", "SetSink null", "Destroy"}));
}

}  // namespace
