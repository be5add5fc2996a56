// A real dante SOCKS server on 127.0.0.1 for the proxy connector tests: its
// configuration, pid file and log live in a folder of its own; it listens on a
// free port, relays CONNECT requests only to 127.0.0.0/8, and is stopped when
// the object goes away. Without authentication it serves SOCKS 4 and SOCKS 5;
// with the user name method it serves SOCKS 5 clients that log in as kUser
// with kPassword. That method checks system accounts, so dante runs in a
// mount namespace of its own with private copies of /etc/passwd and
// /etc/shadow that hold the account: the host never has it (a real account
// with a known password would open the machine to SSH tunnels).
#ifndef TESTS_HALVIC_PEERS_DANTE_PEER_H
#define TESTS_HALVIC_PEERS_DANTE_PEER_H

#include <cstdint>
#include <string>

#include "demo/live/PeerProcess.h"

namespace hvtest {

class DantePeer {
public:
    // The account of the user name method, in dante's own view only.
    static constexpr const char* kUser = "hvsocks";
    static constexpr const char* kPassword = "hv-socks-pass-7";

    enum class Method {
        None,          // SOCKS 4 and SOCKS 5 without authentication
        UserPassword,  // SOCKS 5 with a user name and password only
    };

    explicit DantePeer(Method inMethod = Method::None);
    ~DantePeer();
    DantePeer(const DantePeer&) = delete;
    DantePeer& operator=(const DantePeer&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    uint16_t Port() const { return m_port; }
    // "127.0.0.1:<port>".
    std::string HostAndPort() const;
    const std::string& Folder() const { return m_process.Folder(); }
    // The server's process id, to look at the files it sees.
    pid_t Pid() const { return m_process.Pid(); }

    // The server's log so far.
    std::string Log() const;
    // Waits (bounded) until the log holds the text.
    bool WaitLog(const std::string& inText, int inMaxMs = 10000) const;

private:
    std::string Config() const;
    // Writes the private account files into the folder and has the server
    // start with them; false when that failed.
    bool WriteAccountFiles();

    Method m_method;
    PeerProcess m_process;
    uint16_t m_port = 0;
};

}  // namespace hvtest

#endif
