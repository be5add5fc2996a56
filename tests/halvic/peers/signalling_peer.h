// The Halvic room signalling service for the live player tests: Debian's
// python3-websockets running demo/halvic/halvic_signalling.py in its
// scripted mode on a free loopback port. One server serves a whole test
// program: each test loads its own script (the step lists of its
// connections) and reads back the frames of its own connections only.
#ifndef TESTS_HALVIC_PEERS_SIGNALLING_PEER_H
#define TESTS_HALVIC_PEERS_SIGNALLING_PEER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace hvtest {

class SignallingPeer {
public:
    // One step of a connection's script.
    struct Step {
        enum class Kind { Recv, Send, Await, Close, Drop } kind;
        std::string text;  // the expected prefix, the frame, the release name
        int code = 0;      // the close code
    };
    using Connection = std::vector<Step>;

    static Step Recv(const std::string& inPrefix) { return {Step::Kind::Recv, inPrefix}; }
    static Step Send(const std::string& inText) { return {Step::Kind::Send, inText}; }
    static Step Await(const std::string& inName) { return {Step::Kind::Await, inName}; }
    static Step Close(int inCode) { return {Step::Kind::Close, "", inCode}; }
    static Step Drop() { return {Step::Kind::Drop, ""}; }

    SignallingPeer();
    ~SignallingPeer();
    SignallingPeer(const SignallingPeer&) = delete;
    SignallingPeer& operator=(const SignallingPeer&) = delete;

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    uint16_t Port() const { return m_port; }

    // Starts a new generation: the next connections play these lists in
    // order (connections beyond them play none, and just log).
    void LoadScript(const std::vector<Connection>& inConnections);
    // Lets the current generation's "Await" steps of that name go on.
    void Release(const std::string& inName) const;

    // The current generation's events: "open PATH", "recv TEXT",
    // "sent TEXT", "mismatch TEXT", "closed CODE" (line breaks as "\n").
    std::vector<std::string> Events() const;
    // The texts the client sent, in order.
    std::vector<std::string> Received() const;
    // Waits (bounded) until an event satisfies inMatch.
    bool WaitEvent(const std::function<bool(const std::string&)>& inMatch, int inMaxMs = 10000) const;
    // Waits until an event starts with inPrefix.
    bool WaitEventPrefix(const std::string& inPrefix, int inMaxMs = 10000) const;
    // How many events start with inPrefix.
    size_t CountEvents(const std::string& inPrefix) const;

private:
    PeerProcess m_process;
    uint16_t m_port = 0;
    int m_generation = 0;
};

}  // namespace hvtest

#endif
