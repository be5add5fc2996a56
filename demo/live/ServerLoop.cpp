/*
 * Runs a server's loop on m_thread; m_server doubles as the started flag.
 */
#include "demo/live/ServerLoop.h"

#include <httplib.h>

namespace demo {

ServerLoop::~ServerLoop() { Stop(); }

void ServerLoop::Start(httplib::Server& inServer) {
    Stop();
    m_server = &inServer;
    // Cleared before the thread exists: a true left by an earlier run could end the wait below too
    // soon.
    m_ended = false;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_ended = true;
    });
    while (!m_server->is_running() && !m_ended)
        std::this_thread::yield();
}

void ServerLoop::Stop() {
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server = nullptr;
}

}  // namespace demo
