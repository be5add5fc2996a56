/*
 * Sets up a live stream in the constructor: first the source, then the pattern file, then the feed
 * that joins the two. A failure of either of the first two steps puts its reason in m_error and
 * skips the rest, so m_feed can be null while m_source is always set.
 */
#include "demo/live/RoomStream.h"

#include "demo/live/LiveFeed.h"
#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"

namespace demo {

namespace {

// Four seconds that loop seamlessly: whole key-frame intervals of sound and picture.
std::string MakePattern(std::string* outError) {
    return hvtest::MakeMediaFixture(
        "room-pattern.flv",
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10:duration=4", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "libx264", "-preset", "ultrafast",
         "-tune", "zerolatency", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-shortest",
         "-f", "flv"},
        outError);
}

}  // namespace

RoomStream::RoomStream() : m_source(std::make_unique<RtmpLiveSource>()) {
    if (!m_source->Ok()) {
        m_error = "rtmp server: " + m_source->Error();
        return;
    }
    std::string error;
    const std::string pattern = MakePattern(&error);
    if (pattern.empty()) {
        m_error = "test pattern: " + error;
        return;
    }
    m_feed = std::make_unique<LiveFeed>(pattern, m_source->AppUrl(), kStream,
                                        m_source->Folder() + "/room-feed.log");
}

RoomStream::~RoomStream() {
    // m_feed is null when the constructor returned early. The feed is stopped while m_source,
    // which it was pointed at, still exists.
    if (m_feed)
        m_feed->Stop();
}

std::string RoomStream::PlayUrl() const { return m_source->AppUrl(); }

std::string RoomStream::StreamUrl() const { return m_source->StreamUrl(kStream); }

}  // namespace demo
