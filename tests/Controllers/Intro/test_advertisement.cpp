// The start-up advertisement: its skip button, the countdown that starts
// when the image load has ended, and closing by skip or by the count.
#include "Controllers/Intro/TLAdvertisement.h"
#include "Controllers/Intro/TLLaunchScreen.h"
#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "tests/Controllers/Intro/intro_test_fixture.h"

#include <QPointer>

namespace {

using introtest::IntroTest;

class AdvertisementTest : public IntroTest {
protected:
    // An advertisement over the app's window for the image at `address`.
    TLAdvertisement* showAd(const QString& address) {
        auto* ad = new TLAdvertisement(window()->bounds(), address);
        window()->addSubview(ad);
        return ad;
    }
    bool waitForCountdown(TLAdvertisement* ad) {
        return tltest::waitUntil([ad] { return ad->isCountingDown(); }, 10000);
    }
    static QString title(TLAdvertisement* ad) { return ad->skip()->titleForState(os::ControlStateNormal); }
};

}  // namespace

TEST_F(AdvertisementTest, SkipButtonIsLaidOutForTheScreen) {
    struct Row {
        const char* name;
        os::Size screen;
        double factor;
    } rows[] = {{"375 x 667", {375, 667}, 667.0 / 568}, {"320 x 568", {320, 568}, 1.0}, {"320 x 480", {320, 480}, 1.0}};
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = "/ads/layout" + std::to_string(index++) + ".png";
        os::Screen::Metrics metrics;
        metrics.points = row.screen;
        os::ScreenMetricsScope screen(metrics);
        EXPECT_DOUBLE_EQ(TLAdvertisement::scaled(70), 70 * row.factor);
        TLAdvertisement ad({{0, 0}, row.screen}, serveImage(path, Qt::red, true));
        os::Button* skip = ad.skip();
        const os::Rect frame = skip->frame();
        EXPECT_DOUBLE_EQ(frame.origin.x, row.screen.width - 70 * row.factor - 20);
        EXPECT_DOUBLE_EQ(frame.origin.y, 20);
        EXPECT_DOUBLE_EQ(frame.size.width, 70 * row.factor);
        EXPECT_DOUBLE_EQ(frame.size.height, 30 * row.factor);
        EXPECT_DOUBLE_EQ(skip->cornerRadius(), 15 * row.factor);
        EXPECT_EQ(skip->backgroundColor(), os::rgbF(150 / 255.0, 150 / 255.0, 150 / 255.0));
        EXPECT_EQ(title(&ad), QString::fromUtf8("5s跳过"));
        EXPECT_NEAR(os::pointSize(skip->titleLabel()->font()), 13 * row.factor, 0.5);
        // Until the image has loaded: the launch view, no button, no countdown.
        ASSERT_NE(ad.placeholderView(), nullptr);
        EXPECT_EQ(ad.placeholderView()->tag(), TLLaunchScreenViewTag);
        EXPECT_EQ(ad.placeholderView()->frame(), ad.bounds());
        EXPECT_EQ(ad.subviews().last(), ad.imageView());
        EXPECT_TRUE(ad.imageView()->userInteractionEnabled());
        EXPECT_EQ(ad.imageView()->frame(), ad.frame());
        EXPECT_EQ(skip->superview(), nullptr);
        EXPECT_FALSE(ad.isCountingDown());
        // Released once the school holds it: a request arriving later would wait for ever.
        ASSERT_TRUE(waitForHeld());
        server_.releaseHeld();
        toolstest::settle();
    }
}

TEST_F(AdvertisementTest, CountdownStartsWhenTheImageHasLoadedAndClosesOnTheSixthTick) {
    QPointer<TLAdvertisement> ad = showAd(serveImage("/ads/count.png", Qt::red, true));
    // Nothing counts before the load ends, for as long as the load may take
    // (just short of the image time-out). The school holds the image until then.
    ASSERT_TRUE(waitForHeld());
    toolstest::drainEvents();
    clock_.advanceSeconds(29);
    toolstest::drainEvents();
    EXPECT_EQ(title(ad), QString::fromUtf8("5s跳过"));
    EXPECT_FALSE(ad->isCountingDown());
    server_.releaseHeld();
    ASSERT_TRUE(waitForCountdown(ad));
    EXPECT_FALSE(ad->imageView()->image().isNull());
    EXPECT_EQ(ad->skip()->superview(), ad->imageView());
    toolstest::drainEvents();
    EXPECT_EQ(ad->placeholderView(), nullptr);

    const char* titles[] = {"4s跳过", "3s跳过", "2s跳过", "1s跳过", "0s跳过"};
    clock_.advanceSeconds(0.99);
    EXPECT_EQ(title(ad), QString::fromUtf8("5s跳过"));
    clock_.advanceSeconds(0.01);
    for (const char* expected : titles) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(title(ad), QString::fromUtf8(expected));
        ASSERT_EQ(ad->superview(), window());
        clock_.advanceSeconds(1);
    }
    // The sixth tick, six seconds after the load, closed it.
    toolstest::drainEvents();
    EXPECT_TRUE(ad.isNull());
}

// No picture, no advertisement: nothing lies over the window taking its taps.
TEST_F(AdvertisementTest, AnImageThatDoesNotLoadClosesTheAdvertisementAtOnce) {
    struct Row {
        const char* name;
        int status;
        const char* body;
    } rows[] = {{"missing", 404, "{}"}, {"not a picture", 200, "not a picture"}};
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = "/ads/failed" + std::to_string(row++) + ".png";
        server_.setReply("GET", path, r.status, r.body);
        QPointer<TLAdvertisement> ad = showAd(server_.urlString(QString::fromStdString(path.substr(1))));
        ASSERT_TRUE(tltest::waitUntil([&] { return ad.isNull() || ad->isClosed(); }, 10000));
        EXPECT_TRUE(ad.isNull() || ad->superview() == nullptr);
        toolstest::drainEvents();
        EXPECT_TRUE(ad.isNull());
    }
}

TEST_F(AdvertisementTest, SkipClosesAtOnceAndNoLaterTickFires) {
    struct Row {
        const char* name;
        double secondsBeforeSkip;
    } rows[] = {{"at once", 0}, {"mid-count", 2.5}, {"on the last second", 5.5}};
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = "/ads/skip" + std::to_string(row++) + ".png";
        QPointer<TLAdvertisement> ad = showAd(serveImage(path, Qt::blue));
        ASSERT_TRUE(waitForCountdown(ad));
        clock_.advanceSeconds(r.secondsBeforeSkip);
        const QString before = title(ad);
        std::shared_ptr<os::Timer> timer = ad->timer();
        ASSERT_NE(timer, nullptr);
        os::synth::tap(ad->skip());
        EXPECT_EQ(ad->superview(), nullptr);
        EXPECT_FALSE(timer->isArmed());
        EXPECT_EQ(ad->timer(), nullptr);
        EXPECT_EQ(title(ad), before);
        clock_.advanceSeconds(10);
        EXPECT_EQ(title(ad), before) << "no tick after skipping";
        toolstest::drainEvents();
        EXPECT_TRUE(ad.isNull());
    }
}

TEST_F(AdvertisementTest, SkipBeforeTheImageLoadEndsNeverStartsTheCountdown) {
    QPointer<TLAdvertisement> ad = showAd(serveImage("/ads/slow.png", Qt::red, true));
    ad->skip(nullptr);
    EXPECT_EQ(ad->superview(), nullptr);
    // The image's fetch may stop with the ad; an answer let go later finds nothing to count.
    server_.releaseHeld();
    toolstest::settle();
    toolstest::drainEvents();
    EXPECT_TRUE(ad.isNull());
}
