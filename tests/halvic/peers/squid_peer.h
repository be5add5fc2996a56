// A real squid on 127.0.0.1 for the proxy tests: its configuration, password
// files, pid file and logs live in a folder of its own (readable by the user
// "proxy", to which squid drops); it listens on a free port, asks for Basic
// and/or Digest proxy authentication, lets CONNECT and plain requests through
// only to 127.0.0.1, keeps no cache, and is stopped when the object goes away.
// Several instances may run at once (each has its own service name).
#ifndef TESTS_HALVIC_PEERS_SQUID_PEER_H
#define TESTS_HALVIC_PEERS_SQUID_PEER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace hvtest {

class SquidPeer {
public:
    struct Options {
        bool basic = true;
        bool digest = false;
        // With both schemes: the order of the challenges.
        bool digestFirst = false;
        // Without any scheme: no authentication at all.
        std::vector<std::pair<std::string, std::string>> users = {{"alice", "wonder land"}};
        std::string basicRealm = "Halvic basic proxy";
        std::string digestRealm = "Halvic digest proxy";
    };

    SquidPeer();
    explicit SquidPeer(const Options& inOptions);
    ~SquidPeer();
    SquidPeer(const SquidPeer&) = delete;
    SquidPeer& operator=(const SquidPeer&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    uint16_t Port() const { return m_port; }
    // "127.0.0.1:<port>", as the proxy manager takes it.
    std::string HostAndPort() const;
    const std::string& Folder() const { return m_process.Folder(); }

    // The access log lines so far ("<method> <url> <status> <user>"),
    // without those of connections that sent no request.
    std::vector<std::string> AccessLog() const;
    // Squid writes a line after each transaction: waits (bounded) until at
    // least this many are there.
    std::vector<std::string> WaitAccessLog(size_t inLines, int inMaxMs = 10000) const;

private:
    std::string Config(const Options& inOptions) const;
    bool WritePasswordFiles(const Options& inOptions);

    PeerProcess m_process;
    std::string m_service;
    uint16_t m_port = 0;
};

}  // namespace hvtest

#endif
