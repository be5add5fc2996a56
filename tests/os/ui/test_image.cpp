/*
 * Checks how images are looked up, scaled, recoloured and placed, then how the shared image cache
 * and the image views that use it load pictures. A load may be answered from memory, from disk or
 * by the local demo server, and the tests tell these apart by the reported source and by counting
 * the requests the server saw. Answers that need disk or network arrive later, so tests wait for a
 * condition; a check made without waiting proves that the answer came inside the call. Before
 * claiming that something did not happen, they let pending work settle.
 */
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/net/HttpClient.h"
#include "os/ui/Image.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"
#include "tests/os/ui/InkBounds.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

using namespace os;

namespace {

using tltest::pngOf;

}  // namespace

TEST(ImageNamed, ResourceImagesHaveTheirPointSizeAtTheScreenScale) {
    for (const char* name : {"info", "success", "error", "WhiteSelectIcon", "Collected", "Collect",
                             "Enter_SearchCancel", "placeholder"}) {
        const Image image = Image::named(QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.name(), QString::fromLatin1(name));
        EXPECT_EQ(image.scale(), Screen::main().scale());
        // Size is in points and pixels are points times scale: a 13-point-wide image has 26 pixels
        // at scale 2.
        EXPECT_EQ(image.pixels().width(), int(image.size().width * image.scale()));
    }
    EXPECT_EQ(Image::named(QStringLiteral("WhiteSelectIcon")).size(), (Size{13, 10}));
    // An unknown name and an empty one both give a null image, so callers can test for it.
    EXPECT_TRUE(Image::named(QStringLiteral("no-such-image")).isNull());
    EXPECT_TRUE(Image::named(QString()).isNull());
}

// A named image is drawn once per scale and handed out again after.
TEST(ImageNamed, EachScaleIsDrawnOnceAndHandedOutAgain) {
    const QString name = QStringLiteral("WhiteSelectIcon");
    const Image first = Image::named(name);
    const Image again = Image::named(name);
    // Copies of a QImage share one cache key until one of them is changed, so equal keys show that
    // the same pixels were handed out and not drawn a second time.
    EXPECT_EQ(again.pixels().cacheKey(), first.pixels().cacheKey());
    EXPECT_EQ(again.name(), name);
    // Starts from a copy of the current metrics and changes the scale alone, so any difference
    // below comes from that.
    Screen::Metrics triple = Screen::main().metrics();
    triple.scale = 3.0;
    ScreenMetricsScope scope(triple);
    const Image sharper = Image::named(name);
    EXPECT_EQ(sharper.scale(), 3.0);
    // Scale changes the sharpness and not the layout: 13 points wide stays 13 points, but with 39
    // pixels at scale 3.
    EXPECT_EQ(sharper.size(), first.size());
    EXPECT_GT(sharper.pixels().width(), first.pixels().width());
    // The sharper drawing is kept as well; a lookup at this scale must not draw again or fall back
    // to the earlier one.
    EXPECT_EQ(Image::named(name).pixels().cacheKey(), sharper.pixels().cacheKey());
}

TEST(ImageColors, ColourImagesAndFillsKeepTheSourceAlpha) {
    const Image red = Image::withColor(QColor(255, 0, 0), {3, 2});
    EXPECT_EQ(red.size(), (Size{3, 2}));
    EXPECT_EQ(red.pixels().pixelColor(0, 0), QColor(255, 0, 0));

    // Holds one opaque pixel, one half-transparent one and six clear ones, so a single fill shows
    // all three kinds of alpha.
    QImage half(4, 2, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    half.setPixelColor(0, 0, QColor(0, 255, 0));
    half.setPixelColor(1, 0, QColor(0, 0, 255, 128));
    const Image filled = Image(half, 2).filledWithColor(QColor(255, 114, 0));
    EXPECT_EQ(filled.scale(), 2);
    EXPECT_EQ(filled.pixels().size(), half.size());
    EXPECT_EQ(filled.pixels().pixelColor(0, 0), QColor(255, 114, 0));
    // The fill replaces the colour but keeps the alpha of 128; the tolerance of 2 leaves room for
    // rounding in the blending.
    EXPECT_NEAR(filled.pixels().pixelColor(1, 0).alpha(), 128, 2);
    EXPECT_EQ(filled.pixels().pixelColor(2, 1).alpha(), 0);
    EXPECT_TRUE(Image().filledWithColor(Qt::red).isNull());

    EXPECT_TRUE(Image::fromData("not an image").isNull());
    // 8 by 4 pixels at scale 2 make 4 by 2 points. Data that does not decode gives a null image,
    // as the line before shows.
    EXPECT_EQ(Image::fromData(pngOf(8, 4, Qt::red), 2).size(), (Size{4, 2}));
}

TEST(ImageViewLayout, ContentModesPlaceTheImage) {
    // The content has the same 2:1 shape as the bounds, so fill and fit agree in the table. The
    // unscaled modes only spread the spare room: centring leaves (100 - 20) / 2 = 40 and (50 - 10)
    // / 2 = 20.
    const Rect bounds(0, 0, 100, 50);
    const Size content{20, 10};
    struct Case {
        ContentMode mode;
        Rect expected;
    } cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 50}},
        {ContentMode::ScaleAspectFit, {0, 0, 100, 50}},
        {ContentMode::Center, {40, 20, 20, 10}},
        {ContentMode::TopLeft, {0, 0, 20, 10}},
        {ContentMode::BottomRight, {80, 40, 20, 10}},
        {ContentMode::Top, {40, 0, 20, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectForContentMode(c.mode, content, bounds), c.expected) << int(c.mode);
    // A square tells the aspect modes apart. Fit takes the smaller factor, 50 / 10 = 5, and
    // centres the 50-point square at x = 25.
    EXPECT_EQ(rectForContentMode(ContentMode::ScaleAspectFit, {10, 10}, bounds), Rect(25, 0, 50, 50));
    // Fill takes the larger factor, 100 / 10 = 10, so the result is 100 high and sticks out 25
    // points above and below the bounds.
    EXPECT_EQ(rectForContentMode(ContentMode::ScaleAspectFill, {10, 10}, bounds), Rect(0, -25, 100, 100));
}

TEST(ImageViewLayout, TemplateImagesDrawInTheTintColour) {
    ImageView view(Rect(0, 0, 10, 10));
    EXPECT_FALSE(view.userInteractionEnabled());
    // The picture itself is black. As a template it lends only its shape, so finding the tint
    // colour in the snapshot proves that the black was replaced.
    view.setImage(Image::withColor(QColor(0, 0, 0), {10, 10}).withRenderingMode(Image::RenderingMode::AlwaysTemplate));
    view.setTintColor(QColor(255, 114, 0));
    EXPECT_FALSE(uitest::inkBounds(view.snapshot(2), QColor(255, 114, 0), 10).isNull());
    EXPECT_EQ(view.sizeThatFits({}), (Size{10, 10}));
}

// Gives each cache test a fresh shared cache and its own server. The cache outlives a single test,
// so it is reset on both sides: pictures or remembered failures from one test would otherwise
// change the sources and request counts in the next. TearDown runs before the members are
// destroyed, so the server is still there during the last reset.
class ImageCacheTest : public tltest::DataRootTest {
protected:
    void SetUp() override { ImageCache::resetShared(); }
    void TearDown() override { ImageCache::resetShared(); }
    // A square red PNG at `path` that the school holds until released.
    void holdPicture(const char* path, int side) {
        demo::Reply reply;
        reply.body = pngOf(side, side, Qt::red).toStdString();
        reply.contentType = "image/png";
        // Holding the answer keeps a fetch in progress for as long as a test needs to cancel it,
        // join it or count it.
        server.setReply("GET", path, demo::Reply::held(reply));
    }
    tltest::DemoServer server;
};

TEST_F(ImageCacheTest, LoadsFromTheNetworkThenFromMemoryAndDisk) {
    server.setReply("GET", "/img/a@2x.png", 200, pngOf(40, 20, Qt::blue).toStdString(), "image/png");
    const QUrl url = server.url(QStringLiteral("img/a@2x.png"));
    ImageCache& cache = ImageCache::shared();
    Image got;
    ImageCache::Source source = ImageCache::Source::None;
    int calls = 0;
    cache.loadImage(url, [&](const Image& image, std::optional<Error> error, ImageCache::Source s) {
        ++calls;
        EXPECT_FALSE(error);
        got = image;
        source = s;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(source, ImageCache::Source::Network);
    EXPECT_EQ(got.size(), (Size{20, 10}));  // "@2x" gives scale 2
    // Memory answers inside the call.
    bool immediate = false;
    // There is no wait between this call and the check of the flag, so the callback must have run
    // before loadImage returned.
    cache.loadImage(url, [&](const Image&, std::optional<Error>, ImageCache::Source s) {
        immediate = s == ImageCache::Source::Memory;
    });
    EXPECT_TRUE(immediate);
    // The disk copy lands in the caches folder.
    ASSERT_TRUE(tltest::waitUntil([&] { return QFile::exists(cache.diskPathForURL(url)); }));
    EXPECT_TRUE(cache.diskFolder().startsWith(os::paths::cachesDir()));
    cache.clearMemory();
    // Back to zero, or the wait below would end at once on the first load's call and the source
    // would still be the old one.
    calls = 0;
    cache.loadImage(url, [&](const Image& image, std::optional<Error>, ImageCache::Source s) {
        ++calls;
        source = s;
        got = image;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(source, ImageCache::Source::Disk);
    // Three loads, one request: the second came from memory and the third from disk.
    EXPECT_EQ(server.requestsTo("GET", "/img/a@2x.png").size(), 1u);
}

TEST_F(ImageCacheTest, SharesOneFetchAndReportsFailuresOnce) {
    server.setReply("GET", "/img/b.png", 200, pngOf(4, 4, Qt::red).toStdString(), "image/png");
    server.setReply("GET", "/img/broken.png", 200, "not a picture", "image/png");
    server.setReply("GET", "/img/missing.png", 404, "{}");
    ImageCache& cache = ImageCache::shared();
    int done = 0;
    // All three loads start before the event loop runs again, so none can profit from a finished
    // one. Each gets its own callback, yet the server sees one request.
    for (int i = 0; i < 3; ++i)
        cache.loadImage(server.url(QStringLiteral("img/b.png")), [&](const Image& image, std::optional<Error> e, ImageCache::Source) {
            EXPECT_FALSE(image.isNull());
            EXPECT_FALSE(e);
            ++done;
        });
    std::optional<Error> broken, missing;
    int failures = 0;
    cache.loadImage(server.url(QStringLiteral("img/broken.png")), [&](const Image& image, std::optional<Error> e, ImageCache::Source) {
        EXPECT_TRUE(image.isNull());
        broken = e;
        ++failures;
    });
    cache.loadImage(server.url(QStringLiteral("img/missing.png")), [&](const Image& image, std::optional<Error> e, ImageCache::Source) {
        EXPECT_TRUE(image.isNull());
        missing = e;
        ++failures;
    });
    // Successes and failures are counted apart and compared exactly, so the wait ends only when
    // all five loads have answered.
    ASSERT_TRUE(tltest::waitUntil([&] { return done == 3 && failures == 2; }));
    EXPECT_EQ(server.requestsTo("GET", "/img/b.png").size(), 1u);
    ASSERT_TRUE(broken);
    // A reply with status 200 whose body is no picture gives -1016, whereas the 404 below gives
    // -1011, so the two failures can be told apart.
    EXPECT_EQ(broken->code(), -1016);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), -1011);
    // A body that does not decode must not be left on disk, where a later load would find it.
    EXPECT_FALSE(QFile::exists(cache.diskPathForURL(server.url(QStringLiteral("img/broken.png")))));
}

TEST_F(ImageCacheTest, ImageViewShowsThePlaceholderAndOnlyTheLatestLoad) {
    server.setReply("GET", "/img/first.png", 200, pngOf(6, 6, Qt::red).toStdString(), "image/png");
    server.setReply("GET", "/img/second.png", 200, pngOf(10, 10, Qt::green).toStdString(), "image/png");
    ImageView view(Rect(0, 0, 20, 20));
    const Image placeholder = Image::named(QStringLiteral("placeholder"));
    int firstCalls = 0, secondCalls = 0;
    view.setImageWithURL(server.url(QStringLiteral("img/first.png")), placeholder,
                         [&](const Image&, std::optional<Error>, const QUrl&) { ++firstCalls; });
    // The placeholder is shown inside the call. It is recognised by its name, which the downloaded
    // pictures are not expected to share.
    EXPECT_EQ(view.image().name(), QStringLiteral("placeholder"));
    view.setImageWithURL(server.url(QStringLiteral("img/second.png")), placeholder,
                         [&](const Image& image, std::optional<Error> e, const QUrl& url) {
                             ++secondCalls;
                             EXPECT_FALSE(e);
                             EXPECT_EQ(url.path(), QStringLiteral("/img/second.png"));
                             EXPECT_EQ(image.size(), (Size{10, 10}));
                         });
    ASSERT_TRUE(tltest::waitUntil([&] { return secondCalls == 1; }));
    // The second address replaced the first before that could finish, so the first callback is
    // dropped without even an error. The sizes, 6 and 10 points, tell which picture is showing.
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(view.image().size(), (Size{10, 10}));

    std::optional<Error> invalid;
    // An empty address cannot be loaded: the error is reported before the call returns, and the
    // placeholder stays.
    view.setImageWithURL(QUrl(), placeholder, [&](const Image&, std::optional<Error> e, const QUrl&) { invalid = e; });
    EXPECT_TRUE(invalid);
    EXPECT_EQ(view.image().name(), QStringLiteral("placeholder"));
}

TEST_F(ImageCacheTest, CancelledLoadsNeverComplete) {
    holdPicture("/img/slow.png", 2);
    ImageCache& cache = ImageCache::shared();
    int calls = 0;
    const auto token = cache.loadImage(server.url(QStringLiteral("img/slow.png")),
                                       [&](const Image&, std::optional<Error>, ImageCache::Source) { ++calls; });
    // Waits until the fetch is really running, so that the cancel hits a request on the network
    // and not a load still on its way there.
    ASSERT_TRUE(tltest::waitUntil([&] { return cache.runningFetches() == 1; }));
    cache.cancel(token);
    EXPECT_EQ(cache.runningFetches(), 0);
    // The answer is let go only after the cancel, and settling gives it every chance to arrive
    // before the callback count is checked.
    server.releaseHeld();
    tltest::settle();
    EXPECT_EQ(calls, 0);
}

// A load cancelled on its way to the disk or on the network leaves a later
// load of the same address alone: one fetch, and the picture, not the
// cancelled fetch's error.
TEST_F(ImageCacheTest, ALoadAfterACancelledOneOfTheSameAddressIsItsOwn) {
    holdPicture("/img/again.png", 3);
    const QUrl url = server.url(QStringLiteral("img/again.png"));
    ImageCache& cache = ImageCache::shared();
    const auto requests = [&] { return server.requestsTo("GET", "/img/again.png").size(); };
    int calls = 0;
    std::optional<Error> error;
    const auto load = [&] {
        return cache.loadImage(url, [&](const Image& image, std::optional<Error> e, ImageCache::Source) {
            // Exactly one of the two holds for each answer: a picture without an error, or an
            // error with a null image.
            EXPECT_EQ(image.isNull(), bool(e));
            error = e;
            ++calls;
        });
    };
    // Cancelled at once, before its disk read can report back. The next load asks for the same
    // address and must neither be dropped along with this one nor fetched twice.
    cache.cancel(load());
    const auto onTheNetwork = load();
    ASSERT_TRUE(tltest::waitUntil([&] { return requests() == 1; }));
    // Both disk reads have answered: the cancelled one started nothing.
    ASSERT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
    // Delivers results that the finished disk reads have posted to this thread. Without it a
    // request wrongly started for the cancelled load could still be waiting in the queue and
    // escape the count below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(os::net::HttpClient::requestsInFlight(), 1);
    cache.cancel(onTheNetwork);
    // The fetch for this address was cancelled a moment ago, so this load must open a second
    // request and not attach itself to the dying one, whose error it would then receive.
    load();
    ASSERT_TRUE(tltest::waitUntil([&] { return requests() == 2; }));
    server.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return calls == 1; }));
    EXPECT_FALSE(error);
    // The one expected answer is already in; settling brings out a late call from either of the
    // cancelled loads.
    tltest::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(ImageCacheTest, ImageViewAsksNeitherForTheAddressItShowsNorForTheOneOnItsWay) {
    holdPicture("/img/held.png", 6);
    const QUrl url = server.url(QStringLiteral("img/held.png"));
    ImageCache& cache = ImageCache::shared();
    ImageView view(Rect(0, 0, 20, 20));
    const Image placeholder = Image::named(QStringLiteral("placeholder"));
    int calls = 0;
    // Shared by all the loads in this test, so the count runs on: 2 after the joined pair, 3 for
    // the picture already shown, 4 after the new fetch.
    const auto count = [&](const Image& image, std::optional<Error> e, const QUrl&) {
        EXPECT_FALSE(image.isNull());
        EXPECT_FALSE(e);
        ++calls;
    };
    view.setImageWithURL(url, placeholder, count);
    ASSERT_TRUE(tltest::waitUntil([&] { return server.requestsTo("GET", "/img/held.png").size() == 1; }));
    // On its way: the second asker waits for the same load.
    view.setImageWithURL(url, placeholder, count);
    EXPECT_EQ(view.image().name(), QStringLiteral("placeholder"));
    server.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return calls == 2; }));
    EXPECT_EQ(view.image().size(), (Size{6, 6}));

    // Shown: kept, also once the cache holds it no more, and answered at once.
    ASSERT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
    // The background work was waited for first, since a disk write still under way could put the
    // file back after the folder is cleared. With memory and disk both empty, only the view itself
    // can answer the next call.
    cache.clearMemory();
    cache.clearDisk();
    view.setImageWithURL(url, placeholder, count);
    // Checked without a wait: the view already shows this address and calls back before returning,
    // and the request count below stays at 1.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(view.image().size(), (Size{6, 6}));
    tltest::settle();
    EXPECT_EQ(server.requestsTo("GET", "/img/held.png").size(), 1u);

    // An image set from code ends that: the address is a new load.
    server.setReply("GET", "/img/held.png", 200, pngOf(6, 6, Qt::red).toStdString(), "image/png");
    // Setting an image by hand breaks the link between the view and the address. As the cache was
    // emptied above, asking again has to reach the server, which now answers without holding.
    view.setImage(placeholder);
    view.setImageWithURL(url, placeholder, count);
    EXPECT_EQ(view.image().name(), QStringLiteral("placeholder"));
    ASSERT_TRUE(tltest::waitUntil([&] { return calls == 4; }));
    EXPECT_EQ(server.requestsTo("GET", "/img/held.png").size(), 2u);
}

TEST_F(ImageCacheTest, ASupersededOrDestroyedViewsFetchStops) {
    holdPicture("/img/slow.png", 2);
    ImageCache& cache = ImageCache::shared();
    const QUrl slow = server.url(QStringLiteral("img/slow.png"));
    // Held by pointer so that the view can be destroyed in the middle of a load further down.
    auto view = std::make_unique<ImageView>(Rect(0, 0, 20, 20));
    view->setImageWithURL(slow);
    ASSERT_TRUE(tltest::waitUntil([&] { return cache.runningFetches() == 1; }));
    view->setImage(Image::named(QStringLiteral("placeholder")));
    // The count drops inside the setImage call: the view was the only one waiting, so nothing
    // needs the fetch any more.
    EXPECT_EQ(cache.runningFetches(), 0);

    // Another view waiting for the same address keeps it going, until it
    // too waits no more.
    ImageView other(Rect(0, 0, 20, 20));
    // Both views wait on one shared fetch. Destroying the first leaves the count at 1, and it
    // reaches 0 only when the second is given an empty image.
    view->setImageWithURL(slow);
    other.setImageWithURL(slow);
    ASSERT_TRUE(tltest::waitUntil([&] { return cache.runningFetches() == 1; }));
    view.reset();
    EXPECT_EQ(cache.runningFetches(), 1);
    other.setImage({});
    EXPECT_EQ(cache.runningFetches(), 0);
    server.releaseHeld();
}

TEST_F(ImageCacheTest, AFailedAddressIsAnsweredAtOnceUntilItsRetryTime) {
    // With the clock under the test's control, the retry time cannot run out by itself while the
    // test waits for the server.
    tltest::ManualClockScope manual;
    server.setReply("GET", "/img/missing.png", 404, "{}");
    const QUrl url = server.url(QStringLiteral("img/missing.png"));
    ImageCache& cache = ImageCache::shared();
    int failures = 0;
    std::optional<Error> last;
    const auto load = [&] {
        return cache.loadImage(url, [&](const Image& image, std::optional<Error> e, ImageCache::Source source) {
            EXPECT_TRUE(image.isNull());
            EXPECT_EQ(source, ImageCache::Source::None);
            last = e;
            ++failures;
        });
    };
    const auto asked = [&] { return server.requestsTo("GET", "/img/missing.png").size(); };
    load();
    ASSERT_TRUE(tltest::waitUntil([&] { return failures == 1; }));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->code(), -1011);

    // Cleared so that the error checked next must come from the second load and not from the
    // first.
    last.reset();
    // A return of 0 goes with an answer given inside the call, leaving nothing to cancel; a load
    // that has to fetch returns another value, as checked in the loop below.
    EXPECT_EQ(load(), 0u);
    EXPECT_EQ(failures, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->code(), -1011);
    // A view loading it shows its placeholder and hears of the failure at once.
    ImageView view(Rect(0, 0, 20, 20));
    std::optional<Error> viewError;
    view.setImageWithURL(url, Image::named(QStringLiteral("placeholder")),
                         [&](const Image&, std::optional<Error> e, const QUrl&) { viewError = e; });
    EXPECT_TRUE(viewError);
    EXPECT_EQ(view.image().name(), QStringLiteral("placeholder"));
    tltest::settle();
    // Two loads through the cache and the view have failed, yet only the first one asked the
    // server.
    EXPECT_EQ(asked(), 1u);

    // Past its retry time, or once memory is cleared, the address is fetched again.
    struct Forget {
        const char* what;
        std::function<void()> forget;
    };
    // Sixty seconds is past the retry time. The refetch in the first case fails again and is
    // remembered anew, so the second case also starts from a refused address.
    const Forget forgets[] = {
        {"the retry time passed", [&] { manual.advanceSeconds(60); }},
        {"memory cleared", [&] { cache.clearMemory(); }},
    };
    // Begins at 1 for the fetch made at the top, so the two cases expect 2 and then 3 requests.
    size_t fetches = 1;
    for (const Forget& f : forgets) {
        SCOPED_TRACE(f.what);
        f.forget();
        const int before = failures;
        EXPECT_NE(load(), 0u);
        ASSERT_TRUE(tltest::waitUntil([&] { return failures == before + 1; }));
        EXPECT_EQ(asked(), ++fetches);
    }
}
