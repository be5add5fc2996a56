// A bound cpp-httplib server's loop on a thread of its own, for the demo's
// HTTP peers (the school, the Halvic provider's service and site). cpp-httplib's stop() does nothing before
// the loop runs, so Start returns only once the loop runs (or has already
// ended): a Stop right after it cannot be lost and leave the join waiting.
#ifndef DEMO_LIVE_SERVER_LOOP_H
#define DEMO_LIVE_SERVER_LOOP_H

#include <atomic>
#include <thread>

namespace httplib {
class Server;
}

namespace demo {

class ServerLoop {
public:
    ServerLoop() = default;
    ~ServerLoop();
    ServerLoop(const ServerLoop&) = delete;
    ServerLoop& operator=(const ServerLoop&) = delete;

    // Runs inServer's loop (a running one stops first); inServer must stay
    // until Stop.
    void Start(httplib::Server& inServer);
    // Ends the loop and waits for its thread and the requests it serves.
    void Stop();

private:
    httplib::Server* m_server = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
};

}  // namespace demo

#endif
