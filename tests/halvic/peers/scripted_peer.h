// A small HTTP server of our own on 127.0.0.1 whose answers are scripts:
// each accepted connection plays the next script, step by step (read one
// request, send bytes, wait for a gate the test opens, close, reset). Used
// for faults a real server does not produce on demand: split reads, bodies
// delimited by the close, stalls, mid-body disconnects, surplus bytes.
#ifndef TESTS_HALVIC_PEERS_SCRIPTED_PEER_H
#define TESTS_HALVIC_PEERS_SCRIPTED_PEER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

// A SHA-256 of bytes given piece by piece (OpenSSL's, fast enough for
// hundreds of MiB in the sanitizer build).
class BodyDigest {
public:
    BodyDigest();
    ~BodyDigest();
    BodyDigest(const BodyDigest&) = delete;
    BodyDigest& operator=(const BodyDigest&) = delete;

    void Add(const void* inData, size_t inSize);
    // Ends the digest: lower-case hex.
    std::string Hex();

private:
    void* m_context;
};

class HttpScript {
public:
    enum class Kind { ReadRequest, Send, SendChunkedBody, WaitGate, Close, Reset, HoldOpen };
    struct Step {
        Kind kind;
        std::string bytes;
        int gate = 0;
        uint64_t bodyBytes = 0;
        uint32_t chunkSize = 0;
    };

    // Reads one request head (and its Content-Length body).
    HttpScript& ReadRequest();
    // Sends the bytes as one write, then waits until the client's kernel
    // has taken them, so that the next Send arrives as a separate read.
    HttpScript& Send(const std::string& inBytes);
    // Sends each piece separately, as Send does.
    HttpScript& SendPieces(const std::vector<std::string>& inPieces);
    // A chunked body of inBytes pseudo-random bytes made while sending (never
    // held whole), in chunks of inChunkSize, then the last chunk. The peer
    // counts and digests what it sent (SentBodyBytes, SentBodyDigest).
    HttpScript& SendChunkedBody(uint64_t inBytes, uint32_t inChunkSize);
    HttpScript& WaitGate(int inGate);
    // Orderly close (FIN).
    HttpScript& Close();
    // Abortive close (RST).
    HttpScript& Reset();
    // Keeps the connection open until the peer is destroyed or the client
    // closes (the end of every script without Close or Reset).
    HttpScript& HoldOpen();

    const std::vector<Step>& Steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
};

class ScriptedHttpPeer {
public:
    ScriptedHttpPeer();
    ~ScriptedHttpPeer();
    ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
    ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& inPath = "/") const;

    // Scripts for the next connections, in order; a connection without a
    // script is closed at once.
    void AddScript(const HttpScript& inScript);
    void OpenGate(int inGate);

    int AcceptedCount() const;
    // The requests read so far (head and body), in order.
    std::vector<std::string> Requests() const;
    bool WaitRequests(size_t inCount, int inMaxMs = 10000) const;
    bool WaitAccepted(int inCount, int inMaxMs = 10000) const;
    // Bytes read from clients so far, requests and anything after them.
    size_t BytesRead() const;
    bool WaitBytesRead(size_t inCount, int inMaxMs = 10000) const;
    // Connections whose script has ended (closed by either side).
    bool WaitFinished(int inCount, int inMaxMs = 10000) const;
    // Body bytes of the generated chunked bodies sent so far, and the SHA-256
    // (hex) of the last one sent whole.
    uint64_t SentBodyBytes() const;
    std::string SentBodyDigest() const;

private:
    void AcceptLoop();
    void Play(int inFd, HttpScript inScript);
    bool ReadOneRequest(int inFd, std::string& ioBuffer);
    bool WaitForGate(int inGate);
    ssize_t Receive(int inFd, char* outBuf, size_t inSize);
    // Writes all bytes; false when the connection went.
    static bool SendAll(int inFd, const char* inData, size_t inSize);
    bool SendGeneratedChunks(int inFd, uint64_t inBytes, uint32_t inChunkSize);

    int m_listenFd = -1;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::deque<HttpScript> m_scripts;
    std::set<int> m_openGates;
    std::vector<std::string> m_requests;
    std::vector<int> m_clientFds;
    size_t m_bytesRead = 0;
    uint64_t m_sentBodyBytes = 0;
    std::string m_sentBodyDigest;
    int m_accepted = 0;
    int m_finished = 0;
    bool m_stop = false;
    std::thread m_acceptThread;
    std::vector<std::thread> m_connThreads;
};

}  // namespace hvtest

#endif
