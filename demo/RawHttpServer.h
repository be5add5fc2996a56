#pragma once

#include <memory>
#include <string>

namespace demo {

// A loopback peer for replies no HTTP server library sends: it reads each
// request's head off a plain socket and answers with bytes the test wrote,
// as they stand (chunk extensions, trailers, interim heads, a head and then
// the close, bodies that do not decode, replies in parts at chosen times).
// One connection at a time, each for one request.
//
// Answering: with a reply set (setReply), each request gets those bytes and
// its connection is closed. Without one, the connection is held open and the
// test writes the answer with send() when it likes, until the next request
// or stop().
class RawHttpServer {
public:
    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // Listens on 127.0.0.1 (a free port) and serves on a thread of its own.
    // Returns the port, or -1.
    int start();
    void stop();
    int port() const;
    // "http://127.0.0.1:PORT/"
    std::string baseUrl() const;

    // The bytes every later request is answered with; empty: held open.
    void setReply(std::string bytes);
    // Requests whose head has arrived, and the last one's head.
    int requests() const;
    std::string lastRequest() const;
    // Writes `bytes` to the held connection; false when there is none or
    // it did not take them all.
    bool send(const std::string& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
