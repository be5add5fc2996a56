#pragma once

#include <httplib.h>

#include <string>

namespace demo {

// httplib's server with one addition: a handler may drop the connection it
// runs on, so that the client gets no reply at all (the socket is shut down
// before anything is written). Connections are served as httplib does:
// keep-alive up to its request count and idle time. Accepted sockets are
// TCP_NODELAY.
class ConnectionServer : public httplib::Server {
public:
    // Listening sockets use SO_REUSEADDR only: httplib's default of
    // SO_REUSEPORT would let a second server share a port that is taken.
    ConnectionServer();

    // Called from a handler: shuts the current connection down without a
    // reply. Outside a handler it does nothing.
    static void dropCurrentConnection();
    // The request target exactly as the client sent it (httplib refuses a
    // second "?" inside the query, which is valid there, so the server hands
    // it an escaped copy). Empty outside a handler.
    static std::string currentRawTarget();

private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace demo
