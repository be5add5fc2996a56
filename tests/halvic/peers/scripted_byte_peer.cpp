/*
 * A loopback TCP server that plays a fixed script of steps to each client, one connection at a
 * time, and records the bytes it reads. The constructor starts a thread in Loop, which accepts a
 * connection and hands it to Play. m_mutex guards the received bytes and both counters, and m_cv
 * wakes the waiting methods when they change. The destructor uses m_quit and m_connFd to get the
 * thread out of a blocking call.
 */
#include "scripted_byte_peer.h"

#include "demo/live/PeerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace hvtest {

// Keeps the low eight bits of each value: 0x103 becomes the byte 0x03, and -1 becomes 0xFF.
std::string Bytes(std::initializer_list<int> inValues)
{
    std::string out;
    for (int value : inValues)
        out.push_back(static_cast<char>(value & 0xFF));
    return out;
}

ScriptedBytePeer::ScriptedBytePeer(std::vector<ByteStep> inScript) : m_script(std::move(inScript))
{
    m_listenFd = ListenOnLoopback(8, m_port);
    if (m_listenFd < 0)
        return;
    m_thread = std::thread([this] { Loop(); });
}

ScriptedBytePeer::~ScriptedBytePeer()
{
    m_quit = true;
    // shutdown wakes a thread blocked in accept4. The descriptor is closed only after the join, so
    // its number cannot be reused while Loop still needs it.
    if (m_listenFd >= 0)
        shutdown(m_listenFd, SHUT_RDWR);
    int conn = m_connFd.load();
    if (conn >= 0)
        shutdown(conn, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        close(m_listenFd);
}

std::string ScriptedBytePeer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

int ScriptedBytePeer::AcceptedCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_accepted;
}

std::string ScriptedBytePeer::Received() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_received;
}

bool ScriptedBytePeer::WaitReceived(size_t inBytes, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts the bytes of all connections together, as m_received is never cleared: two clients
    // sending 10 bytes each satisfy a wait for 20. False when the time runs out first.
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_received.size() >= inBytes; });
}

bool ScriptedBytePeer::WaitFinished(int inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A connection counts as finished once it is closed, even if the client left in the middle of
    // the script.
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_finished >= inCount; });
}

void ScriptedBytePeer::Loop()
{
    while (!m_quit) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Only an interrupted call is retried; any other error, such as the one after the
        // destructor's shutdown, ends the thread.
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Set before m_quit is checked again: the destructor writes m_quit first and reads
        // m_connFd afterwards, so either it sees this connection or Play is skipped.
        m_connFd = fd;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_accepted;
        }
        m_cv.notify_all();
        if (!m_quit)
            Play(fd);
        m_connFd = -1;
        close(fd);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_finished;
        }
        m_cv.notify_all();
    }
}

void ScriptedBytePeer::Play(int inFd)
{
    char buffer[4096];
    auto record = [&](const char* inData, size_t inLength) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_received.append(inData, inLength);
        }
        // Notifies after the lock is released, so a woken waiter can take the mutex at once.
        m_cv.notify_all();
    };
    for (const ByteStep& step : m_script) {
        switch (step.kind) {
        case ByteStep::Kind::Read: {
            size_t left = step.count;
            while (left > 0) {
                // Never asks for more than the step still needs, so later bytes stay for the next
                // step: a count of 5000 asks for at most 4096 first, and 904 remain if all of them
                // arrive.
                ssize_t n = recv(inFd, buffer, left < sizeof(buffer) ? left : sizeof(buffer), 0);
                if (n <= 0)
                    return;
                record(buffer, static_cast<size_t>(n));
                left -= static_cast<size_t>(n);
            }
            break;
        }
        case ByteStep::Kind::ReadHead: {
            std::string head;
            while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
                // One byte at a time, so nothing behind the blank line is taken from the step that
                // follows.
                ssize_t n = recv(inFd, buffer, 1, 0);
                if (n <= 0)
                    return;
                record(buffer, 1);
                head.push_back(buffer[0]);
            }
            break;
        }
        case ByteStep::Kind::Write:
            // MSG_NOSIGNAL turns a write to a client that has left into an error; otherwise
            // SIGPIPE could end the test program. A short write ends the script.
            if (send(inFd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(step.bytes.size()))
                return;
            break;
        case ByteStep::Kind::Echo:
            // Leaves only by returning, when the client is done or a call fails, so steps after an
            // Echo are not reached.
            for (;;) {
                ssize_t n = recv(inFd, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    return;
                record(buffer, static_cast<size_t>(n));
                if (send(inFd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                    return;
            }
        case ByteStep::Kind::Close:
            return;
        }
    }
    // At the end of the script the connection stays until the client leaves.
    while (recv(inFd, buffer, sizeof(buffer), 0) > 0) {
    }
}

}  // namespace hvtest
