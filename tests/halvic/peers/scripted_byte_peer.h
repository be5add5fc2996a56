// A TCP peer on 127.0.0.1 that plays a byte script on every connection it
// accepts (one connection at a time): read a number of bytes, write bytes,
// echo until the client leaves, or close. It stands in for proxies that
// answer wrongly, split their answers or send data right behind them.
#ifndef TESTS_HALVIC_PEERS_SCRIPTED_BYTE_PEER_H
#define TESTS_HALVIC_PEERS_SCRIPTED_BYTE_PEER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

struct ByteStep {
    enum class Kind { Read, ReadHead, Write, Echo, Close };
    Kind kind = Kind::Close;
    size_t count = 0;  // bytes to read
    std::string bytes;

    static ByteStep Read(size_t inCount) { return {Kind::Read, inCount, std::string()}; }
    // Reads up to and including the empty line of an HTTP head.
    static ByteStep ReadHead() { return {Kind::ReadHead, 0, std::string()}; }
    static ByteStep Write(const std::string& inBytes) { return {Kind::Write, 0, inBytes}; }
    // Sends back everything until the client closes.
    static ByteStep Echo() { return {Kind::Echo, 0, std::string()}; }
    static ByteStep Close() { return {Kind::Close, 0, std::string()}; }
};

// Bytes from a list of values 0..255.
std::string Bytes(std::initializer_list<int> inValues);

class ScriptedBytePeer {
public:
    explicit ScriptedBytePeer(std::vector<ByteStep> inScript);
    ~ScriptedBytePeer();
    ScriptedBytePeer(const ScriptedBytePeer&) = delete;
    ScriptedBytePeer& operator=(const ScriptedBytePeer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string HostAndPort() const;

    int AcceptedCount() const;
    // Every byte read so far, over all connections.
    std::string Received() const;
    bool WaitReceived(size_t inBytes, int inMaxMs = 10000) const;
    // Connections whose script (or echo) has ended.
    bool WaitFinished(int inCount, int inMaxMs = 10000) const;

private:
    void Loop();
    void Play(int inFd);

    std::vector<ByteStep> m_script;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_connFd{-1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    int m_accepted = 0;
    int m_finished = 0;
    std::string m_received;
};

}  // namespace hvtest

#endif
