/*
 * Runs a small TCP server for tests on one background thread that polls a wake pipe, the listening
 * socket and the accepted connections. That thread does the accepting, reading and sending, then
 * publishes counts and received bytes under m_mutex and signals m_cv, on which the Wait methods
 * sleep. Control calls travel the other way: RunOnPeer queues a function, writes a byte to the
 * pipe and blocks until the loop has run it, so connections and the pause flag need no lock.
 * RefusingPort shares the bind helper but starts no thread and does not listen.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace hvtest {

namespace {

constexpr size_t kReadChunk = 256 * 1024;

// Binds ioPort, or a free port when it is 0, and gives the port bound.
int BindLoopback(uint16_t& ioPort)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("LoopbackPeer: socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(ioPort);
    if (ioPort != 0) {
        // A named port may still hold connections of an earlier server.
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    // With port 0 the kernel picks one at bind(), so getsockname() reads the address back and the
    // caller's port is overwritten with the real number.
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("LoopbackPeer: bind() failed");
    }
    ioPort = ntohs(addr.sin_port);
    return fd;
}

// A blocking send() may take part of the data: if 4 of 10 bytes go out, the pointer moves by 4 and
// the loop goes on with 6. MSG_NOSIGNAL turns a closed connection into an error return instead of
// a SIGPIPE that would end the test process.
bool SendAll(int inFd, const char* inData, size_t inLen)
{
    while (inLen > 0) {
        ssize_t n = send(inFd, inData, inLen, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        inData += n;
        inLen -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

LoopbackPeer::LoopbackPeer(Mode inMode, int inReceiveBuffer, uint16_t inPort)
    : m_mode(inMode), m_buffer(kReadChunk)
{
    m_port = inPort;
    m_listenFd = BindLoopback(m_port);
    // Accepted sockets inherit it; it must be set before listen().
    if (inReceiveBuffer > 0)
        setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &inReceiveBuffer, sizeof(inReceiveBuffer));
    if (listen(m_listenFd, 64) != 0 || pipe2(m_wakeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("LoopbackPeer: listen() failed");
    // Started last, because Loop() reads the listening socket and the wake pipe at once.
    m_thread = std::thread([this] { Loop(); });
}

LoopbackPeer::~LoopbackPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    char c = 'q';
    (void)!write(m_wakeFds[1], &c, 1);
    // After the join no other thread uses m_conns, so CloseAll() may run here.
    m_thread.join();
    CloseAll(false);
    if (m_listenFd >= 0)
        close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
}

int LoopbackPeer::AcceptedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

int LoopbackPeer::ClosedByClientCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closedByClient;
}

size_t LoopbackPeer::ReceivedSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

std::string LoopbackPeer::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

// Counts run from construction, so waiting for 2 means two in total, not two more. A count already
// reached returns at once; false means the time ran out.
bool LoopbackPeer::WaitAccepted(int inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_accepted >= inCount; });
}

bool LoopbackPeer::WaitReceived(size_t inBytes, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_received.size() >= inBytes; });
}

bool LoopbackPeer::WaitClosedByClient(int inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs),
                         [&] { return m_closedByClient >= inCount; });
}

// Applied by the time the call returns. Accepting goes on while paused, but a client's close goes
// unnoticed until reading resumes.
void LoopbackPeer::PauseReading()
{
    RunOnPeer([this] { m_paused = true; });
}

void LoopbackPeer::ResumeReading()
{
    RunOnPeer([this] { m_paused = false; });
}

bool LoopbackPeer::SendToClient(const std::string& inData)
{
    bool sent = false;
    RunOnPeer([&] { sent = !m_conns.empty() && SendAll(m_conns.back().fd, inData.data(), inData.size()); });
    return sent;
}

void LoopbackPeer::CloseClients()
{
    RunOnPeer([this] { CloseAll(false); });
}

void LoopbackPeer::ResetClients()
{
    RunOnPeer([this] { CloseAll(true); });
}

void LoopbackPeer::StopListening()
{
    RunOnPeer([this] {
        if (m_listenFd >= 0)
            close(m_listenFd);
        // The -1 keeps the descriptor out of the next poll set and stops the destructor from
        // closing it twice.
        m_listenFd = -1;
    });
}

// Must not be called on the peer's own thread, which would wait for itself. The wait releases
// m_mutex, which the loop needs to fetch the command and the command needs to set done.
void LoopbackPeer::RunOnPeer(std::function<void()> inFn)
{
    bool done = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_commands.push_back([&] {
        inFn();
        std::lock_guard<std::mutex> doneLock(m_mutex);
        done = true;
        m_cv.notify_all();
    });
    char c = 'c';
    (void)!write(m_wakeFds[1], &c, 1);
    // The peer thread may be stuck in a blocking echo send only while the
    // client does not read; a test that gets here then has failed anyway.
    if (!m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
        throw std::runtime_error("LoopbackPeer: command not run within 10 s");
}

void LoopbackPeer::Notify()
{
    m_cv.notify_all();
}

void LoopbackPeer::CloseAll(bool inReset)
{
    for (Conn& conn : m_conns) {
        if (inReset) {
            // Linger on with zero seconds makes close() drop unsent data and send RST instead of
            // FIN.
            linger lin{1, 0};
            setsockopt(conn.fd, SOL_SOCKET, SO_LINGER, &lin, sizeof(lin));
        }
        close(conn.fd);
    }
    m_conns.clear();
}

void LoopbackPeer::AcceptOne()
{
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    m_conns.push_back(Conn{fd});
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_accepted;
    Notify();
}

bool LoopbackPeer::ReadFrom(Conn& inConn)
{
    ssize_t n = recv(inConn.fd, m_buffer.data(), m_buffer.size(), 0);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0) {
        close(inConn.fd);
        // Only marked here; Loop() erases it after its pass, since erasing now would shift m_conns
        // against the poll set.
        inConn.fd = -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_closedByClient;
        Notify();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(m_buffer.data(), static_cast<size_t>(n));
        Notify();
    }
    // Echoed after the lock is released, so WaitReceived() can return before the client has its
    // bytes back.
    if (m_mode == Mode::Echo)
        SendAll(inConn.fd, m_buffer.data(), static_cast<size_t>(n));
    return true;
}

void LoopbackPeer::Loop()
{
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back(pollfd{m_wakeFds[0], POLLIN, 0});
        const size_t listenIndex = fds.size();
        if (m_listenFd >= 0)
            fds.push_back(pollfd{m_listenFd, POLLIN, 0});
        // Normally the pipe is entry 0, the listener 1 and connections start at 2. Without a
        // listener both indexes are 1, which the check before AcceptOne() detects.
        const size_t firstConn = fds.size();
        if (!m_paused) {
            for (const Conn& conn : m_conns)
                fds.push_back(pollfd{conn.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0) {
            char drain[64];
            (void)!read(m_wakeFds[0], drain, sizeof(drain));
            std::deque<std::function<void()>> commands;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_quit)
                    return;
                // Taken after draining the pipe: a command queued later writes a fresh byte, so
                // its wake-up is not lost. Running the commands outside the lock lets them lock
                // m_mutex themselves.
                commands.swap(m_commands);
            }
            for (auto& command : commands)
                command();
            continue;  // the descriptor set may have changed
        }
        if (m_listenFd >= 0 && listenIndex < firstConn && fds[listenIndex].revents != 0)
            AcceptOne();
        // Connections accepted just now are not in this poll set.
        const size_t polledConns = fds.size() - firstConn;
        for (size_t i = 0; i < polledConns; ++i) {
            if (fds[firstConn + i].revents != 0)
                ReadFrom(m_conns[i]);
        }
        std::erase_if(m_conns, [](const Conn& conn) { return conn.fd < 0; });
    }
}

RefusingPort::RefusingPort()
{
    // m_port starts at 0, so this takes a free port, and holding the socket open keeps the port
    // taken.
    m_fd = BindLoopback(m_port);
}

RefusingPort::~RefusingPort()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace hvtest
