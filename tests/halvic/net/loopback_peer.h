// A TCP peer on 127.0.0.1 for transport and connector tests: it listens on a
// free port, accepts on its own thread and echoes or records what arrives,
// with blocking sockets. Tests wait on its counters with a bound.
#ifndef TESTS_HALVIC_NET_LOOPBACK_PEER_H
#define TESTS_HALVIC_NET_LOOPBACK_PEER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

class LoopbackPeer {
public:
    enum class Mode {
        Echo,    // sends back every byte it reads (and records it)
        Record,  // only records
    };

    // A receive buffer size other than 0 is fixed on every accepted socket
    // (no auto-tuning), so that a client's sends back up at a known point and
    // stay backed up while reading is paused.
    // inPort 0: a free port (tests in a network namespace of their own may
    // name one).
    explicit LoopbackPeer(Mode inMode = Mode::Echo, int inReceiveBuffer = 0, uint16_t inPort = 0);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    static const char* Host() { return "127.0.0.1"; }
    uint16_t Port() const { return m_port; }

    int AcceptedCount() const;
    // Connections that the client side closed or reset.
    int ClosedByClientCount() const;
    size_t ReceivedSize() const;
    // Everything read so far, over all connections, in arrival order.
    std::string Received() const;

    bool WaitAccepted(int inCount, int inMaxMs = 10000) const;
    bool WaitReceived(size_t inBytes, int inMaxMs = 10000) const;
    bool WaitClosedByClient(int inCount, int inMaxMs = 10000) const;

    // While paused nothing is read, so the client's sends back up.
    void PauseReading();
    void ResumeReading();
    // Writes the whole text to the newest connection; false without one.
    bool SendToClient(const std::string& inData);
    // Orderly close (FIN) of every connection.
    void CloseClients();
    // Abortive close (RST) of every connection.
    void ResetClients();
    // Closes the listening socket; the port then refuses connections.
    void StopListening();

private:
    struct Conn {
        int fd = -1;
    };

    // Runs the function on the peer's thread and waits for it.
    void RunOnPeer(std::function<void()> inFn);
    void Loop();
    void AcceptOne();
    // False when the connection ended and was removed.
    bool ReadFrom(Conn& inConn);
    void CloseAll(bool inReset);
    void Notify();

    Mode m_mode;
    uint16_t m_port = 0;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::thread m_thread;

    // Owned by the peer's thread.
    std::vector<Conn> m_conns;
    bool m_paused = false;
    std::vector<char> m_buffer;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::deque<std::function<void()>> m_commands;
    bool m_quit = false;
    int m_accepted = 0;
    int m_closedByClient = 0;
    std::string m_received;
};

// A loopback port with a bound socket that does not listen: connects to it are
// refused for as long as the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace hvtest

#endif
