// The class video of the school's own live rooms: the RTMP live source
// playing a test pattern with a tone (testsrc2 320x180 at 10 fps, 440 Hz,
// x264 ultrafast with a key frame every second, AAC, FLV) as
// "live/room-3", fed by ffmpeg in a loop. Stopped when the object goes away.
#ifndef DEMO_LIVE_ROOM_STREAM_H
#define DEMO_LIVE_ROOM_STREAM_H

#include <memory>
#include <string>

namespace demo {

class LiveFeed;
class RtmpLiveSource;

class RoomStream {
public:
    static constexpr const char* kStream = "room-3";

    RoomStream();
    ~RoomStream();
    RoomStream(const RoomStream&) = delete;
    RoomStream& operator=(const RoomStream&) = delete;

    // Whether the server runs and the feed started; Error() says why not.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // "rtmp://127.0.0.1:<port>/live", the stream's name and the two joined.
    std::string PlayUrl() const;
    std::string PlayStream() const { return kStream; }
    std::string StreamUrl() const;
    RtmpLiveSource& Source() { return *m_source; }
    // The publisher (ffmpeg), to pause or cut the stream.
    LiveFeed& Feed() { return *m_feed; }

private:
    std::unique_ptr<RtmpLiveSource> m_source;
    std::unique_ptr<LiveFeed> m_feed;
    std::string m_error;
};

}  // namespace demo

#endif
