// A real WebSocket server for the WebSocket client tests: Debian's
// python3-websockets running websocket_echo_server.py on a free loopback
// port (echo of text and binary, fragmented answers, pings, closes with a
// code; optionally a handshake answer with a wrong "Sec-WebSocket-Accept").
// Started when made, stopped when the object goes away.
#ifndef TESTS_HALVIC_PEERS_WEBSOCKET_ECHO_PEER_H
#define TESTS_HALVIC_PEERS_WEBSOCKET_ECHO_PEER_H

#include <cstdint>
#include <string>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace hvtest {

class WebSocketEchoPeer {
public:
    struct Options {
        // The handshake answer carries a wrong "Sec-WebSocket-Accept".
        bool badAccept = false;
    };

    WebSocketEchoPeer();
    explicit WebSocketEchoPeer(const Options& inOptions);
    ~WebSocketEchoPeer();
    WebSocketEchoPeer(const WebSocketEchoPeer&) = delete;
    WebSocketEchoPeer& operator=(const WebSocketEchoPeer&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    uint16_t Port() const { return m_port; }
    // "ws://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& inPath = "/") const;

    // The server's event lines so far ("open PATH", "closed CODE").
    std::vector<std::string> Events() const;
    // Waits (bounded) until a line equal to inLine was written.
    bool WaitEvent(const std::string& inLine, int inMaxMs = 10000) const;

private:
    PeerProcess m_process;
    uint16_t m_port = 0;
};

}  // namespace hvtest

#endif
