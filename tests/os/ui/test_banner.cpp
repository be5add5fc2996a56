/*
 * Runs a cycling banner on a hand-moved clock and checks its turning, dragging, taps and loading
 * of pictures, then the fade-in of image views in general. The fixture puts the banner in a root
 * view with animations off, and empties the shared image cache around each test. The turning,
 * dragging and tapping cases fill that cache first so that pictures show without a fetch, while
 * the fade cases load from a local demo server with animations on. With three pictures the pages
 * have a copy at both ends, so picture i rests on page i + 1; a single picture sits on page 0.
 */
#include "os/ui/Animation.h"
#include "os/ui/CyclingBanner.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageCache.h"
#include "os/ui/PageControl.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tltest::pngOf;

using os::Point;
using os::Rect;

os::Image placeholder() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    return os::Image(image);
}

// The banner is 375 x 150 at the top of a root view; drags are given in the root's coordinates.
class BannerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The tests reuse the same picture addresses, so a cache left over from one would change
        // what the next has to load.
        os::ImageCache::resetShared();
        root = std::make_unique<os::View>(Rect(0, 0, 375, 667));
        banner = new os::CyclingBanner(Rect(0, 0, 375, 150));
        root->addSubview(banner);
        banner->setTapHandler([this](int index) { taps << index; });
    }
    void TearDown() override { os::ImageCache::resetShared(); }

    // Pictures already in the cache show at once.
    void showCachedPictures(int count) {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            // Nothing is fetched from this address: the picture is stored under it before the
            // banner gets the list.
            const QUrl url(QStringLiteral("http://127.0.0.1:9/banner/%1.png").arg(i));
            // Hues 60 apart stay below 360 for up to six pictures.
            os::ImageCache::shared().storeImageData(pngOf(30, 12, QColor::fromHsv(i * 60, 200, 200)), url);
            urls << url;
        }
        banner->setImageURLs(urls);
    }
    // Which of the banner's pages is at rest under it (0 is the copy of the last picture).
    double restingPage() const { return banner->scrollView()->contentOffset().x / 375; }
    void wait(double s) { clock.advanceSeconds(s); }

    // Declared before root, so it is destroyed after the views that run on it.
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    std::unique_ptr<os::View> root;
    os::CyclingBanner* banner = nullptr;
    QList<int> taps;
};

TEST_F(BannerTest, TurnsOnTheClockAndLoopsFromTheLastToTheFirst) {
    showCachedPictures(3);
    QList<int> changes;
    banner->setIndexChangeHandler([&](int index) { changes << index; });
    EXPECT_TRUE(banner->isCycling());
    EXPECT_EQ(banner->pageControl()->numberOfPages(), 3);
    struct Step {
        double seconds;
        int index;
    };
    // The waits add up to turns at 3, 6, 9 and 12 s: 2.9 s leaves picture 0 in place and 0.1 s
    // more completes the interval.
    const Step steps[] = {{2.9, 0}, {0.1, 1}, {2.9, 1}, {0.1, 2}, {3, 0}, {3, 1}};
    for (const Step& step : steps) {
        wait(step.seconds);
        EXPECT_EQ(banner->currentIndex(), step.index);
        EXPECT_EQ(banner->pageControl()->currentPage(), step.index);
        // At rest on the picture itself, never on a copy at the ends.
        EXPECT_EQ(restingPage(), step.index + 1);
    }
    // The starting picture is not reported, only the four turns.
    EXPECT_EQ(changes, (QList<int>{1, 2, 0, 1}));
}

TEST_F(BannerTest, ADragBackFromTheFirstShowsTheLast) {
    showCachedPictures(3);
    os::synth::pan(root.get(), {50, 75}, {300, 75}, 10, 2.0);
    EXPECT_EQ(banner->currentIndex(), 2);
    // The drag goes through the copy on page 0, but the banner then rests on the real third
    // picture at page 3.
    EXPECT_EQ(restingPage(), 3);
    os::synth::pan(root.get(), {300, 75}, {50, 75}, 10, 2.0);
    EXPECT_EQ(banner->currentIndex(), 0);
    EXPECT_EQ(restingPage(), 1);
}

TEST_F(BannerTest, ADragPausesTheTurning) {
    showCachedPictures(3);
    // Two of the three seconds are used up before the finger goes down.
    wait(2);
    os::synth::press(root.get(), Point{300, 75});
    os::synth::moveTo(root.get(), {280, 75});
    os::synth::moveTo(root.get(), {260, 75});
    EXPECT_FALSE(banner->isCycling());
    wait(10);
    EXPECT_EQ(banner->currentIndex(), 0);
    // The drag covered 40 of 375 points, too little to change the page.
    os::synth::release(root.get(), Point{260, 75});
    EXPECT_EQ(restingPage(), 1);
    // The interval starts over when the drag comes to rest.
    EXPECT_TRUE(banner->isCycling());
    // Had the 2 s before the drag still counted, the banner would turn after 1 s here.
    wait(2.9);
    EXPECT_EQ(banner->currentIndex(), 0);
    wait(0.1);
    EXPECT_EQ(banner->currentIndex(), 1);
}

TEST_F(BannerTest, ReportsTapsByIndex) {
    showCachedPictures(3);
    for (int index : {0, 2, 1}) {
        banner->scrollToIndex(index, false);
        os::synth::tap(banner, Point{100, 40});
    }
    // A tap on the dots is a tap on the picture.
    os::synth::tap(banner, Point{187, 140});
    EXPECT_EQ(taps, (QList<int>{0, 2, 1, 1}));
    // A drag is no tap.
    os::synth::pan(root.get(), {300, 75}, {200, 75}, 10, 2.0);
    EXPECT_EQ(taps.size(), 4);
}

TEST_F(BannerTest, OnePictureHasNoDotsAndDoesNotCycle) {
    showCachedPictures(1);
    EXPECT_TRUE(banner->pageControl()->isIndicatorHidden());
    EXPECT_FALSE(banner->isCycling());
    // One page wide means no copies at the ends, so the picture itself lies at offset 0.
    EXPECT_EQ(banner->scrollView()->contentSize().width, 375);
    os::synth::pan(root.get(), {300, 75}, {50, 75}, 10, 2.0);
    wait(10);
    EXPECT_EQ(banner->currentIndex(), 0);
    EXPECT_EQ(banner->scrollView()->contentOffset(), (Point{0, 0}));
    os::synth::tap(banner);
    EXPECT_EQ(taps, (QList<int>{0}));
    // Two pictures bring the dots and the turning, pictures at hand as well as by address.
    showCachedPictures(2);
    EXPECT_FALSE(banner->pageControl()->isIndicatorHidden());
    EXPECT_TRUE(banner->isCycling());
    banner->setImages({placeholder(), os::Image(QImage(3, 5, QImage::Format_ARGB32))});
    EXPECT_EQ(banner->numberOfPictures(), 2);
    EXPECT_TRUE(banner->isCycling());
    // The odd size tells the second picture from the 8 x 8 placeholder.
    EXPECT_EQ(banner->imageViewForIndex(1)->image().size(), (os::Size{3, 5}));
}

TEST_F(BannerTest, PicturesShowThePlaceholderThenFadeIn) {
    tltest::DemoServer server;
    server.setReply("GET", "/ad/1.png", 200, pngOf(40, 16, Qt::blue).toStdString(), "image/png");
    server.setReply("GET", "/ad/2.png", 200, pngOf(40, 16, Qt::red).toStdString(), "image/png");
    // Overrides the fixture's switched-off animations, without which nothing would fade.
    os::AnimationsEnabledScope animations(true);
    banner->setTurnsAutomatically(false);
    banner->setPlaceholderImage(placeholder());
    banner->setImageURLs({server.url(QStringLiteral("ad/1.png")), server.url(QStringLiteral("ad/2.png"))});
    os::ImageView* first = banner->imageViewForIndex(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->fadesInImages());
    EXPECT_EQ(first->image().size(), (os::Size{8, 8}));
    // Only the wait below moves the manual clock, so the fade cannot have finished when the
    // picture arrives.
    ASSERT_TRUE(tltest::waitUntil([&] { return first->image().size() == os::Size{40, 16}; }));
    EXPECT_TRUE(first->isFadingIn());
    EXPECT_LT(first->imageFadeProgress(), 1);
    wait(first->fadeInDuration() + 0.1);
    EXPECT_FALSE(first->isFadingIn());
    EXPECT_EQ(first->imageFadeProgress(), 1);
}

// The fade-in belongs to every image view: only a picture that had to be fetched or read fades.
TEST_F(BannerTest, ImageViewsFadeInLoadedImagesWhenAsked) {
    tltest::DemoServer server;
    server.setReply("GET", "/img/a.png", 200, pngOf(10, 10, Qt::green).toStdString(), "image/png");
    const QUrl url = server.url(QStringLiteral("img/a.png"));
    os::AnimationsEnabledScope animations(true);
    struct Case {
        const char* what;
        bool fades;
        bool inMemory;
        bool expectFade;
    };
    // The order matters: the last case finds the picture in memory because the one before it has
    // just loaded it.
    const Case cases[] = {
        {"off, from the network", false, false, false},
        {"on, from the network", true, false, true},
        {"on, from memory", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.inMemory)
            os::ImageCache::shared().removeImage(url);
        os::ImageView view(Rect(0, 0, 20, 20));
        view.setFadesInImages(c.fades);
        view.setFadeInDuration(0.5);
        bool done = false;
        view.setImageWithURL(url, placeholder(), [&](const os::Image&, std::optional<os::Error>, const QUrl&) { done = true; });
        ASSERT_TRUE(tltest::waitUntil([&] { return done; }));
        EXPECT_EQ(view.isFadingIn(), c.expectFade);
        if (c.expectFade) {
            // Half of the 0.5 s fade, so the progress lies strictly between its ends.
            wait(0.25);
            EXPECT_GT(view.imageFadeProgress(), 0);
            EXPECT_LT(view.imageFadeProgress(), 1);
            // An image set from code ends the fade at once.
            view.setImage(placeholder());
            EXPECT_FALSE(view.isFadingIn());
        }
        // Full progress is also what a view reports that never faded.
        EXPECT_EQ(view.imageFadeProgress(), 1);
    }
    // With animations off the image shows whole at once.
    os::ImageCache::shared().removeImage(url);
    // The innermost scope counts, so this overrides the one at the top of the test.
    os::AnimationsEnabledScope off(false);
    os::ImageView view(Rect(0, 0, 20, 20));
    view.setFadesInImages(true);
    bool done = false;
    view.setImageWithURL(url, placeholder(), [&](const os::Image&, std::optional<os::Error>, const QUrl&) { done = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return done; }));
    EXPECT_FALSE(view.isFadingIn());
    EXPECT_EQ(view.imageFadeProgress(), 1);
}

}  // namespace
