/*
 * Plays scripted answers to TCP clients on the loopback address. A test builds a list of steps by
 * chained calls and queues it; the accept loop takes the front script for each new connection and
 * runs it on a thread of its own, while the test opens gates and waits for counts. One mutex
 * guards the queue, gates, counters and client descriptors, and one condition variable wakes both
 * waiting tests and waiting scripts. A script must be queued before its client connects, since a
 * connection that finds the queue empty only gets a close.
 */
#include "scripted_peer.h"

#include "demo/live/PeerProcess.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace hvtest {

BodyDigest::BodyDigest() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr);
}

BodyDigest::~BodyDigest()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void BodyDigest::Add(const void* inData, size_t inSize)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), inData, inSize);
}

std::string BodyDigest::Hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The final call ends the context, so Hex works once per object and Add must not follow it.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &length);
    std::string hex;
    // Two hex digits and the terminating zero: the byte 10 becomes "0a".
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

HttpScript& HttpScript::ReadRequest()
{
    m_steps.push_back({Kind::ReadRequest, {}, 0});
    return *this;
}

HttpScript& HttpScript::Send(const std::string& inBytes)
{
    m_steps.push_back({Kind::Send, inBytes, 0});
    return *this;
}

HttpScript& HttpScript::SendPieces(const std::vector<std::string>& inPieces)
{
    // Each piece becomes a step of its own, so Play waits for the acknowledgement between pieces;
    // an empty list adds no step.
    for (const auto& piece : inPieces)
        Send(piece);
    return *this;
}

HttpScript& HttpScript::SendChunkedBody(uint64_t inBytes, uint32_t inChunkSize)
{
    Step step{Kind::SendChunkedBody, {}, 0};
    step.bodyBytes = inBytes;
    step.chunkSize = inChunkSize;
    m_steps.push_back(step);
    return *this;
}

HttpScript& HttpScript::WaitGate(int inGate)
{
    m_steps.push_back({Kind::WaitGate, {}, inGate});
    return *this;
}

HttpScript& HttpScript::Close()
{
    m_steps.push_back({Kind::Close, {}, 0});
    return *this;
}

HttpScript& HttpScript::Reset()
{
    m_steps.push_back({Kind::Reset, {}, 0});
    return *this;
}

HttpScript& HttpScript::HoldOpen()
{
    m_steps.push_back({Kind::HoldOpen, {}, 0});
    return *this;
}

ScriptedHttpPeer::ScriptedHttpPeer()
{
    // The descriptor is set before the thread starts, because AcceptLoop reads it without the
    // lock.
    m_listenFd = ListenOnLoopback(16, m_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpPeer::~ScriptedHttpPeer()
{
    {
        // Setting m_stop and walking the descriptors under one lock leaves no gap: AcceptLoop has
        // either listed a connection already, and it is shut down here, or it sees m_stop and
        // closes the connection itself.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
        for (int fd : m_clientFds)
            shutdown(fd, SHUT_RDWR);
    }
    // Wakes scripts that wait at a gate; they see m_stop and end.
    m_cv.notify_all();
    // On Linux this makes the blocked accept4 fail, which ends AcceptLoop.
    shutdown(m_listenFd, SHUT_RDWR);
    // The accept thread goes first because it alone adds to m_connThreads; after this join the
    // vector can be walked without the lock. Holding the lock here would block the connection
    // threads, which need it to finish.
    m_acceptThread.join();
    for (auto& t : m_connThreads)
        t.join();
    close(m_listenFd);
}

std::string ScriptedHttpPeer::Url(const std::string& inPath) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + inPath;
}

void ScriptedHttpPeer::AddScript(const HttpScript& inScript)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_scripts.push_back(inScript);
}

void ScriptedHttpPeer::OpenGate(int inGate)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Gates are never taken out again, so one opened early lets a later WaitGate step, on any
        // connection, pass at once.
        m_openGates.insert(inGate);
    }
    m_cv.notify_all();
}

int ScriptedHttpPeer::AcceptedCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_accepted;
}

std::vector<std::string> ScriptedHttpPeer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

bool ScriptedHttpPeer::WaitRequests(size_t inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // The condition looks at the running total, so requests read before this call count too. The
    // result is false when the time runs out first.
    return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_requests.size() >= inCount; });
}

bool ScriptedHttpPeer::WaitAccepted(int inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_accepted >= inCount; });
}

size_t ScriptedHttpPeer::BytesRead() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bytesRead;
}

bool ScriptedHttpPeer::WaitBytesRead(size_t inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_bytesRead >= inCount; });
}

ssize_t ScriptedHttpPeer::Receive(int inFd, char* outBuf, size_t inSize)
{
    ssize_t n = recv(inFd, outBuf, inSize, 0);
    if (n > 0) {
        {
            // Bytes are counted before they are parsed, so half a request already shows in
            // BytesRead while Requests does not list it yet.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_bytesRead += static_cast<size_t>(n);
        }
        m_cv.notify_all();
    }
    return n;
}

uint64_t ScriptedHttpPeer::SentBodyBytes() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_sentBodyBytes;
}

std::string ScriptedHttpPeer::SentBodyDigest() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_sentBodyDigest;
}

bool ScriptedHttpPeer::SendAll(int inFd, const char* inData, size_t inSize)
{
    size_t sent = 0;
    while (sent < inSize) {
        // send may take only a part, so the loop goes on from the first unsent byte. MSG_NOSIGNAL
        // turns a vanished client into an error return instead of a SIGPIPE that would end the
        // test program.
        ssize_t n = send(inFd, inData + sent, inSize - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ScriptedHttpPeer::SendGeneratedChunks(int inFd, uint64_t inBytes, uint32_t inChunkSize)
{
    BodyDigest digest;
    // xorshift64: cheap, and no period a framing fault could hide in.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<uint64_t> words;
    std::string chunk;
    for (uint64_t left = inBytes; left > 0;) {
        // The last chunk takes the rest: 10 bytes in chunks of 4 go out as 4, 4 and 2. inChunkSize
        // must be above zero, or left would never shrink.
        uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(left, inChunkSize));
        // Rounds up to whole 8-byte words: a chunk of 10 bytes needs (10 + 7) / 8 = 2 words, and
        // only the first 10 of their 16 bytes are used.
        words.resize((size + 7) / 8);
        for (uint64_t& word : words) {
            // The state runs on from chunk to chunk and has a fixed start, so the same sizes give
            // the same body on every run.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        char sizeLine[32];
        // The size line is hexadecimal without leading zeros: 4096 becomes "1000".
        int lineLength = snprintf(sizeLine, sizeof(sizeLine), "%x\r\n", size);
        chunk.assign(sizeLine, static_cast<size_t>(lineLength));
        chunk.append(reinterpret_cast<const char*>(words.data()), size);
        // Only body bytes go into the digest, not size lines or line breaks, so it matches what a
        // client has after removing the chunk framing.
        digest.Add(words.data(), size);
        chunk += "\r\n";
        if (!SendAll(inFd, chunk.data(), chunk.size()))
            return false;
        left -= size;
        std::lock_guard<std::mutex> guard(m_mutex);
        // Added only once the whole chunk was handed to the kernel; the total runs over all
        // generated bodies of this peer.
        m_sentBodyBytes += size;
    }
    // The digest is kept before the last chunk goes: a client that has read
    // the whole answer must find it.
    {
        std::string hex = digest.Hex();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sentBodyDigest = hex;
    }
    // A body of 0 bytes skips the loop and consists of this last chunk alone.
    return SendAll(inFd, "0\r\n\r\n", 5);
}

bool ScriptedHttpPeer::WaitFinished(int inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_finished >= inCount; });
}

void ScriptedHttpPeer::AcceptLoop()
{
    for (;;) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int on = 1;
        // Without TCP_NODELAY the kernel could hold back small writes and merge them, which would
        // undo the split sends.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_stop) {
            close(fd);
            return;
        }
        ++m_accepted;
        // Listed before its thread starts, so that Play finds the entry to remove when it ends.
        m_clientFds.push_back(fd);
        HttpScript script;
        bool have = !m_scripts.empty();
        if (have) {
            script = m_scripts.front();
            m_scripts.pop_front();
        } else {
            script.Close();
        }
        // The thread gets its own copy of the script, because the local one ends with this round
        // of the loop.
        m_connThreads.emplace_back([this, fd, script] { Play(fd, script); });
        m_cv.notify_all();
    }
}

bool ScriptedHttpPeer::WaitForGate(int inGate)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // There is no time limit: a gate that is never opened holds the script until the peer is
    // destroyed, and the result is then false.
    m_cv.wait(guard, [&] { return m_stop || m_openGates.count(inGate) > 0; });
    return !m_stop;
}

// Takes one request off the front of ioBuffer and reads more only while it is incomplete. Surplus
// bytes stay in ioBuffer for the next ReadRequest step, so two requests that arrive together are
// still split. False means that the connection ended first; the partial request is not recorded.
bool ScriptedHttpPeer::ReadOneRequest(int inFd, std::string& ioBuffer)
{
    char buf[4096];
    for (;;) {
        size_t headEnd = ioBuffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            size_t bodyLength = 0;
            std::string head = ioBuffer.substr(0, headEnd + 4);
            size_t pos = 0;
            // The search starts behind the first line break, so the request line is never taken
            // for a header. Without a Content-Length the body length stays 0 and the request ends
            // at the empty line.
            while ((pos = head.find("\r\n", pos)) != std::string::npos) {
                pos += 2;
                if (strncasecmp(head.c_str() + pos, "Content-Length:", 15) == 0)
                    bodyLength = strtoul(head.c_str() + pos + 15, nullptr, 10);
            }
            // With the empty line found at 60 and a length of 5, the request is complete at 60 + 4
            // + 5 = 69 bytes.
            if (ioBuffer.size() >= headEnd + 4 + bodyLength) {
                std::string request = ioBuffer.substr(0, headEnd + 4 + bodyLength);
                ioBuffer.erase(0, request.size());
                {
                    std::lock_guard<std::mutex> guard(m_mutex);
                    m_requests.push_back(request);
                }
                m_cv.notify_all();
                return true;
            }
        }
        ssize_t n = Receive(inFd, buf, sizeof(buf));
        if (n <= 0)
            return false;
        ioBuffer.append(buf, static_cast<size_t>(n));
    }
}

void ScriptedHttpPeer::Play(int inFd, HttpScript inScript)
{
    std::string buffer;
    // Set when no further step may run; the descriptor itself stays open until the end of this
    // method.
    bool closed = false;
    bool drain = true;
    for (const auto& step : inScript.Steps()) {
        if (closed)
            break;
        switch (step.kind) {
        case HttpScript::Kind::ReadRequest:
            if (!ReadOneRequest(inFd, buffer))
                closed = true;
            break;
        case HttpScript::Kind::SendChunkedBody:
            if (!SendGeneratedChunks(inFd, step.bodyBytes, step.chunkSize))
                closed = true;
            break;
        case HttpScript::Kind::Send: {
            if (!SendAll(inFd, step.bytes.data(), step.bytes.size()))
                closed = true;
            // Until the client's kernel acknowledged the bytes (bounded).
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            int outq = 0;
            // SIOCOUTQ reports the bytes that the client's side has not acknowledged yet.
            while (!closed && ioctl(inFd, SIOCOUTQ, &outq) == 0 && outq > 0 &&
                   std::chrono::steady_clock::now() < until) {
                // Serves as a pause of 1 ms that ends early if the client leaves. POLLIN is not
                // asked for, so incoming data does not cut it short.
                pollfd pfd{inFd, POLLRDHUP, 0};
                if (poll(&pfd, 1, 1) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    break;
            }
            break;
        }
        case HttpScript::Kind::WaitGate:
            if (!WaitForGate(step.gate))
                closed = true;
            break;
        case HttpScript::Kind::Close:
            // Sends the FIN but keeps reading below: closing with unread input would make Linux
            // send a reset, which could cost the client the end of the answer.
            shutdown(inFd, SHUT_WR);
            closed = true;
            break;
        case HttpScript::Kind::Reset: {
            // Lingering with a time of zero makes close send a reset. Draining is skipped so that
            // the close follows at once.
            linger lg{1, 0};
            setsockopt(inFd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
            closed = true;
            drain = false;
            break;
        }
        case HttpScript::Kind::HoldOpen:
            closed = true;
            break;
        }
    }
    // Until the client closes its side (or the peer is destroyed).
    if (drain) {
        char buf[65536];
        while (Receive(inFd, buf, sizeof(buf)) > 0) {
        }
    }
    {
        // The entry goes before the descriptor is closed; otherwise the destructor could shut down
        // a number that the system has given to another socket.
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_clientFds.begin(); it != m_clientFds.end(); ++it) {
            if (*it == inFd) {
                m_clientFds.erase(it);
                break;
            }
        }
        ++m_finished;
    }
    close(inFd);
    m_cv.notify_all();
}

}  // namespace hvtest
