// The live video view: the core's RGB24 pictures through the player sink,
// the placeholder, and the one conversion routine both video views share.
#include "halvic/sdk/kit/FrameImage.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPRtmpSink.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"

#include "os/ui/ImageView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two RGB24 pixels, red then blue, three bytes each.
const uint8_t kRedBlue[] = {255, 0, 0, 0, 0, 255};

// Fixture that calls the player sink directly, with no core and no joined class. The sink hands
// each picture to the manager, which passes it to the registered view, and the tests read the
// result from the view's image.
class VideoView : public ::testing::Test {
protected:
    void SetUp() override
    {
        HVPPlayerManager::resetForTesting();
        HVPPlayerManager::sharedManager().setVideoView(&view);
    }
    void TearDown() override
    {
        // Takes the view away from the manager before the view member is destroyed; draining then
        // runs what is still queued while the members exist.
        HVPPlayerManager::resetForTesting();
        tltest::drainEvents();
    }

    // One delivery of the core, as its live player hands it to the sink.
    void deliver(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height)
    {
        sink.OnVideoData(1, data, length, width, height, 0);
    }
    QImage shown() const { return view.movieASImageView()->image().pixels(); }

    tltest::TempDataRoot dataRoot;
    tltest::ManualClockScope clock;
    HVPVideoView view{os::Rect(0, 0, 375, 281.25)};
    HVPRtmpSink sink{HVPPlayerManager::sharedManager()};
};

TEST_F(VideoView, ATwoByOnePictureShowsRedLeftOfBlue)
{
    deliver(kRedBlue, sizeof kRedBlue, 2, 1);
    const QImage image = shown();
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(0, 0, 255));
    EXPECT_FALSE(view.movieASImageView()->isHidden());
    // The two-pixel picture does not size its view, which fills the whole video area.
    EXPECT_EQ(view.movieASImageView()->frame(), view.bounds());
}

TEST_F(VideoView, TheFirstDeliveredRowIsTheTopRow)
{
    // 1 x 3: red, green, blue from top to bottom; and a wide odd-sized picture
    // whose every pixel must land where it was.
    const uint8_t column[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    deliver(column, sizeof column, 1, 3);
    EXPECT_EQ(shown().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown().pixelColor(0, 1), QColor(0, 255, 0));
    EXPECT_EQ(shown().pixelColor(0, 2), QColor(0, 0, 255));

    // A row of 37 pixels takes 111 bytes, which is not a multiple of four. A conversion that
    // assumed padded rows would shift every row after the first.
    const int w = 37, h = 5;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    // The values wrap at 256, for example i = 20 gives 267 and so 11. Neighbouring bytes differ,
    // so a swapped channel or a shifted pixel shows up.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + 7);
    deliver(pixels.data(), uint32_t(pixels.size()), w, h);
    const QImage image = shown();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
            ASSERT_EQ(image.pixelColor(x, y), QColor(p[0], p[1], p[2])) << x << "," << y;
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 255);
        }
}

// Deliveries that make no picture; the previous picture stays.
TEST_F(VideoView, DeliveriesThatMakeNoPictureKeepThePreviousOne)
{
    // The length is kept apart from the real size of the bytes, so a row can announce less than it
    // holds.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t length, width, height;
        const char* logged;
    };
    // A 2 x 2 picture needs 2 * 2 * 3 = 12 bytes. In the last row 0x10000 * 0x10000 is 2^32, which
    // becomes 0 in 32 bits, so the size must be worked out in a wider type or 64 bytes would seem
    // enough.
    const std::vector<Case> cases = {
        {"one byte short", std::vector<uint8_t>(2 * 2 * 3 - 1, 9), 2 * 2 * 3 - 1, 2, 2, "needs 12 bytes, 11 delivered"},
        {"length says less than the picture", std::vector<uint8_t>(12, 9), 6, 2, 2, "needs 12 bytes, 6 delivered"},
        {"zero width (pass-through)", {1, 2, 3}, 3, 0, 480, "Error context not created"},
        {"zero height", {1, 2, 3}, 3, 640, 0, "Error context not created"},
        {"sides whose product overflows 32 bits", std::vector<uint8_t>(64, 9), 64, 0x10000, 0x10000, "needs"},
    };
    deliver(kRedBlue, sizeof kRedBlue, 2, 1);
    // The key changes when another image is set, so an equal key proves that the old picture was
    // kept and not drawn again.
    const qint64 first = shown().cacheKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tltest::LogCapture logs;
        deliver(c.bytes.data(), c.length, c.width, c.height);
        EXPECT_EQ(shown().cacheKey(), first);
        // Each refused delivery logs exactly one line; the capture is new for every case.
        ASSERT_EQ(logs.captured().size(), 1);
        EXPECT_TRUE(logs.captured().first().contains(c.logged)) << logs.captured().first().toStdString();
    }
    EXPECT_EQ(shown().pixelColor(0, 0), QColor(255, 0, 0));
}

TEST_F(VideoView, ThePlaceholderShowsWhileNoVideoRuns)
{
    os::ImageView* placeholder = view.imageView();
    EXPECT_FALSE(placeholder->isHidden());
    EXPECT_FALSE(placeholder->image().isNull());
    // The 62 x 58 picture is centred: 375 / 2 - 31 = 156.5 from the left and 281.25 / 2 - 29 =
    // 111.625 from the top.
    EXPECT_EQ(placeholder->frame(), os::Rect(375 / 2.0 - 31, 281.25 / 2 - 29, 62, 58));
    EXPECT_EQ(view.subviews().back(), placeholder);  // above the pictures

    sink.OnVideoBegin();
    EXPECT_TRUE(placeholder->isHidden());
    deliver(kRedBlue, sizeof kRedBlue, 2, 1);
    sink.OnVideoEnd();
    EXPECT_FALSE(placeholder->isHidden());
    // The end of the video also clears the last picture, so no old frame stays behind the
    // placeholder.
    EXPECT_TRUE(view.movieASImageView()->image().isNull());

    // A picture between the end and the next start shows behind the placeholder.
    deliver(kRedBlue, sizeof kRedBlue, 2, 1);
    // Only OnVideoBegin hides the placeholder; a picture that arrives alone does not.
    EXPECT_FALSE(view.movieASImageView()->image().isNull());
    EXPECT_FALSE(placeholder->isHidden());

    // A new frame lays out both children: the pictures fill it and the placeholder moves to its
    // middle, 160 and 120.
    view.setFrame(os::Rect(0, 0, 320, 240));
    EXPECT_EQ(view.movieASImageView()->frame(), os::Rect(0, 0, 320, 240));
    EXPECT_EQ(placeholder->center(), os::Point(160, 120));
}

TEST(FrameImage, ConvertsExactlyThePictureAndNamesWhatIsMissing)
{
    const hvkit::FrameImage ok = hvkit::imageFromRgb24(kRedBlue, sizeof kRedBlue, 2, 1);
    EXPECT_TRUE(ok.error.isEmpty());
    EXPECT_EQ(ok.image.format(), QImage::Format_RGBX8888);
    // Each pixel takes four bytes here, so the blue one starts at byte 4: red 0, blue 255 at byte
    // 6, and the filler byte 7 at 255.
    EXPECT_EQ(ok.image.constScanLine(0)[4], 0);
    EXPECT_EQ(ok.image.constScanLine(0)[6], 255);
    EXPECT_EQ(ok.image.constScanLine(0)[7], 255);
    // Extra bytes after the picture are ignored.
    EXPECT_FALSE(hvkit::imageFromRgb24(kRedBlue, sizeof kRedBlue, 1, 1).image.isNull());
    // Null data and a negative side must be answered with an error text.
    EXPECT_FALSE(hvkit::imageFromRgb24(nullptr, 6, 2, 1).error.isEmpty());
    EXPECT_FALSE(hvkit::imageFromRgb24(kRedBlue, 6, -2, 1).error.isEmpty());
}

}  // namespace
