// The file server of the demo and the tests: a real nginx on 127.0.0.1.
// Its configuration, pid file, logs and temporary folders live in a folder
// of its own; it is started on free ports and stopped (SIGQUIT, then
// SIGKILL) when the object goes away. Both servers (plain and, with a certificate, TLS) serve:
//   /<file>            files of Root() with Content-Length
//   /chunked/<file>    the same files with a chunked body (SSI pass)
//   /r/relative        302 to "/hello.txt" (a relative Location)
//   /r/dir/sibling     302 to "sibling.txt" (relative to /r/dir/)
//   /r/absolute        302 to "http://localhost:<port>/hello.txt"
//   /r/to-ip           302 to "http://127.0.0.1:<port>/hello.txt"
//   /r/loop            302 to itself
//   /r/see-other       303 to "/hello.txt" (not followed)
//   /nocontent         204
//   /slow/<file>       the files of Root() at 64 KiB/s per connection
//   /halvic_websocket  with a signalling port: passed to that WebSocket server
// The access log records each request as
// "<request line>|<Authorization>|<Host>" and is read by AccessLog(); the
// range log as "<request line>|<Range or ->|<status>" (WaitRangeLog), and
// the connection log the serial number of each request's connection.
// Static files answer byte ranges (206, and 416 beyond the end) and keep
// connections alive.
#ifndef DEMO_LIVE_NGINX_PEER_H
#define DEMO_LIVE_NGINX_PEER_H

#include <cstdint>
#include <string>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace hvtest {

class NginxPeer {
public:
    struct Options {
        // Both set: a TLS server is started as well.
        std::string certFile;
        std::string keyFile;
        // Static files as a tuned nginx serves them, for benchmarks: sendfile
        // on and no access log (AccessLog() and the logs stay empty).
        bool throughput = false;
        // The plain server's port (the demo's); 0: a free one.
        uint16_t port = 0;
        // Not 0: "/halvic_websocket" is passed to the WebSocket server on
        // that loopback port (the Halvic room signalling).
        uint16_t signallingPort = 0;
    };

    NginxPeer();
    explicit NginxPeer(const Options& inOptions);
    ~NginxPeer();
    NginxPeer(const NginxPeer&) = delete;
    NginxPeer& operator=(const NginxPeer&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }

    uint16_t Port() const { return m_port; }
    uint16_t TlsPort() const { return m_tlsPort; }
    const std::string& Folder() const { return m_process.Folder(); }
    std::string Root() const { return m_process.Path("www"); }

    // Writes a file below Root() (folders made as needed).
    void WriteFile(const std::string& inRelPath, const std::string& inContent) const;
    // "http://<host>:<port><path>" or "https://..." for the TLS server.
    std::string Url(const std::string& inPath, const std::string& inHost = "127.0.0.1") const;
    std::string TlsUrl(const std::string& inPath, const std::string& inHost = "localhost") const;
    // The lines of the access log so far.
    std::vector<std::string> AccessLog() const;
    // nginx writes a request's line after its response: waits (bounded)
    // until the log holds at least this many lines, and returns them.
    std::vector<std::string> WaitAccessLog(size_t inLines, int inMaxMs = 10000) const;
    // The same for the range log.
    std::vector<std::string> WaitRangeLog(size_t inLines, int inMaxMs = 10000) const;
    // Connections that the logged requests came on.
    size_t ConnectionCount() const;
    // Writes a file of random bytes below Root() in blocks (large files);
    // false when it could not be written whole.
    bool WriteRandomFile(const std::string& inRelPath, uint64_t inSize) const;

private:
    std::string Config(const Options& inOptions) const;
    std::vector<std::string> LogLines(const std::string& inName) const;

    PeerProcess m_process;
    uint16_t m_port = 0;
    uint16_t m_tlsPort = 0;
};

}  // namespace hvtest

#endif
