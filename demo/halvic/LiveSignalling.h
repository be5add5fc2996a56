// The room signalling service of the provider's live classes that play over
// WebSocket signalling: Debian's python3-websockets running
// halvic_signalling.py in its provider mode on a free loopback port (the
// media server passes "/halvic_websocket" to it). It owns the folder its
// live feed writes into: FLV segments and ffmpeg's list of them under
// "flv/", the live HLS window under "hls/"; it announces each finished
// segment to the HTTP players of its classes. Stopped, and its folder
// removed, when the object goes away.
#ifndef DEMO_HALVIC_LIVE_SIGNALLING_H
#define DEMO_HALVIC_LIVE_SIGNALLING_H

#include <cstdint>
#include <string>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace demo {

class LiveSignalling {
public:
    struct Options {
        std::vector<std::string> classes;  // the class ids it lets join
        std::string segmentPath;           // where the media server serves flv/ ("/httplive/flv/")
        std::string hlsUrl;                // the HLS window's path on the media server
        int backlog = 2;                   // finished segments announced at "play/"
    };

    explicit LiveSignalling(const Options& inOptions);
    ~LiveSignalling();
    LiveSignalling(const LiveSignalling&) = delete;
    LiveSignalling& operator=(const LiveSignalling&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    uint16_t Port() const { return m_port; }
    const std::string& Folder() const { return m_process.Folder(); }

    // "<folder>/feed", and in it the segment list ("flv/segments.csv") and
    // the window ("hls/live.m3u8") the feed writes.
    std::string FeedFolder() const { return m_process.Path("feed"); }
    std::string SegmentList() const { return FeedFolder() + "/flv/segments.csv"; }
    std::string HlsPlaylist() const { return FeedFolder() + "/hls/live.m3u8"; }
    // The service's events, one a line: "<connection>|open PATH",
    // "<connection>|recv TEXT", "<connection>|sent TEXT",
    // "<connection>|closed CODE" (connections numbered from 1).
    std::vector<std::string> Events() const;

private:
    hvtest::PeerProcess m_process;
    uint16_t m_port = 0;
};

}  // namespace demo

#endif
