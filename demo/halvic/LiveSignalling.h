// The room signalling service of the provider's live classes that play over
// WebSocket signalling: Debian's python3-websockets running
// halvic_signalling.py in its provider mode. It takes the provider's media
// address in front of the file server: a connection whose first request
// asks for "/halvic_websocket" goes to the signalling, every other one to
// the file server, byte for byte (nginx's own WebSocket proxy answers the
// upgrade with "Connection: upgrade", and the players take only
// "Connection: Upgrade"). It announces each segment that ffmpeg lists as
// finished to the HTTP players of its classes. Stopped, and its folder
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
        std::string segmentList;           // ffmpeg's CSV list of finished FLV segments
        std::string segmentPath;           // where the file server serves them ("/httplive/flv/")
        std::string hlsUrl;                // the HLS window's path on the file server
        int backlog = 2;                   // finished segments announced at "play/"
        uint16_t filesPort = 0;            // the file server
        uint16_t port = 0;                 // the media address it takes; 0: a free one
    };

    explicit LiveSignalling(const Options& inOptions);
    ~LiveSignalling();
    LiveSignalling(const LiveSignalling&) = delete;
    LiveSignalling& operator=(const LiveSignalling&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    // The media address's port.
    uint16_t Port() const { return m_port; }
    const std::string& Folder() const { return m_process.Folder(); }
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
