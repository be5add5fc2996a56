// The quality levels of a lesson's video: one per variant of its master playlist.

#include "Controllers/Explore/Lesson/TLVideoLevelData.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

namespace {

// Keeps what the callback delivered and how often it ran, so that a second call can be noticed.
struct LevelsOutcome {
    int calls = 0;
    std::optional<TLVideoLevelData::Levels> levels;
    std::optional<os::Error> error;
    // The returned function writes through this, so the outcome must stay where it is until the
    // callback has run.
    TLVideoLevelData::Callback callback() {
        return [this](std::optional<TLVideoLevelData::Levels> l, std::optional<os::Error> e) {
            ++calls;
            levels = std::move(l);
            error = std::move(e);
        };
    }
};

class VideoLevelsTest : public ::testing::Test {
protected:
    // Turns the asynchronous request into a plain call: it waits for the callback, checks that it
    // ran once and returns what it brought.
    LevelsOutcome request(const QString& url) {
        LevelsOutcome outcome;
        TLVideoLevelData::requestVideoLevelsFromURL(url, outcome.callback());
        EXPECT_TRUE(tltest::waitUntil([&] { return outcome.calls > 0; }, 10000));
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }
    QString address(const std::string& path) const {
        return QString::fromStdString(tltest::baseAddress(server_) + path);
    }
    tltest::DemoServer server_;
};

}  // namespace

TEST_F(VideoLevelsTest, EachVariantIsALevelWithAnAbsoluteAddress) {
    // Three ways to write an address, with CRLF line ends and an empty line between the second tag
    // and its address, which the parser has to skip.
    server_.setReply("GET", "/live/replay.m3u8", 200,
                     "#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\r\nhd/index.m3u8\r\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=800000\r\n\r\n/other/sd.m3u8\r\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=300000\r\nhttp://127.0.0.2:9/low.m3u8\r\n",
                     "application/vnd.apple.mpegurl");
    const LevelsOutcome outcome = request(address("/live/replay.m3u8"));
    ASSERT_TRUE(outcome.levels);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.levels->size(), 3);
    // Levels keep the playlist's order. A relative address is resolved against the folder /live/,
    // one with a leading slash against the server's root, and a complete one stays as it is.
    EXPECT_EQ(outcome.levels->at(0)->src, address("/live/hd/index.m3u8"));
    EXPECT_EQ(outcome.levels->at(1)->src, address("/other/sd.m3u8"));
    EXPECT_EQ(outcome.levels->at(2)->src, QStringLiteral("http://127.0.0.2:9/low.m3u8"));
}

// Segments without variants are a valid answer: the list is present but empty, and there is no
// error.
TEST_F(VideoLevelsTest, AMediaPlaylistHasNoLevels) {
    server_.setReply("GET", "/live/media.m3u8", 200, "#EXTM3U\n#EXTINF:1,\nseg0.ts\n#EXT-X-ENDLIST\n");
    const LevelsOutcome outcome = request(address("/live/media.m3u8"));
    ASSERT_TRUE(outcome.levels);
    EXPECT_TRUE(outcome.levels->isEmpty());
    EXPECT_FALSE(outcome.error);
}

// On failure the list is absent rather than empty, which is how callers tell it from a media
// playlist. The page case is answered with status 200, so there it is the content that is
// rejected.
TEST_F(VideoLevelsTest, FailuresGiveNoLevelsAndTheError) {
    server_.setReply("GET", "/live/page.m3u8", 200, "<html></html>", "text/html");
    struct Case {
        const char* name;
        QString url;
        QString domain;
        int code;
    };
    const Case cases[] = {
        {"not found", address("/live/missing.m3u8"), os::kURLErrorDomain, -1011},
        {"no playlist", address("/live/page.m3u8"), kTLVideoLevelErrorDomain, TLVideoLevelNotAPlaylist},
        {"a file address", QStringLiteral("file:///etc/hostname"), kTLVideoLevelErrorDomain,
         TLVideoLevelAddressRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelsOutcome outcome = request(c.url);
        EXPECT_FALSE(outcome.levels);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), c.domain);
        EXPECT_EQ(outcome.error->code(), c.code);
    }
}
