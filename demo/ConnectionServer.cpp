/*
 * Serves accepted connections through a stream class of its own in place of httplib's. For each
 * socket, process_and_close_socket builds a DroppableStream on the worker's stack and publishes it
 * in a thread-local pointer, through which the static functions reach it from a handler on the
 * same thread. Before a request is parsed, the stream reads the request line itself, keeps the
 * original target and hands httplib an escaped copy. Dropping marks the stream and shuts the
 * socket down, after which reads and writes fail and the keep-alive loop ends.
 */
#include "demo/ConnectionServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace demo {

namespace {

// How often an idle keep-alive connection looks whether the server stopped.
constexpr int kIdlePollMs = 10;
// Bounds one wait for more bytes, not a whole request: each refill of the buffer starts a new
// wait.
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kKeepAliveTimeoutMs = 5000;
constexpr int kKeepAliveMaxCount = 100;
constexpr size_t kWorkerThreads = 24;

// An interrupted poll starts again with the full timeout. A hang-up or socket error also counts as
// ready, so callers learn of it from the recv or send that follows.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// For another address family the ip becomes empty and the port keeps the caller's value.
void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
        port = ntohs(a->sin6_port);
    }
    ip = buf;
}

// A buffered stream over one accepted socket.
class DroppableStream final : public httplib::Stream {
public:
    // Borrows the descriptor; process_and_close_socket closes it.
    explicit DroppableStream(int fd) : fd_(fd) {}

    // Bytes already taken from the socket are checked first: poll can't see them and would wait
    // for data that has arrived.
    bool is_readable() const override {
        return lineStart_ < line_.size() || bufferStart_ < bufferEnd_ || waitFor(fd_, POLLIN, kReadTimeoutMs);
    }
    bool is_writable() const override { return !dropped_ && waitFor(fd_, POLLOUT, kWriteTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (dropped_) return -1;
        if (atRequestStart_) {
            atRequestStart_ = false;
            readRequestLine();
        }
        // Serves the rewritten line before any socket data. The last piece may be shorter than
        // `size`; the next call goes on with the buffer.
        if (lineStart_ < line_.size()) {
            size_t n = std::min(size, line_.size() - lineStart_);
            std::memcpy(ptr, line_.data() + lineStart_, n);
            lineStart_ += n;
            return ssize_t(n);
        }
        return readSocket(ptr, size);
    }

    // The next read starts a request: its line is looked at before httplib parses it.
    void beginRequest() {
        // The receive buffer is deliberately not reset: it may already hold the start of this
        // request, received along with the previous one.
        atRequestStart_ = true;
        line_.clear();
        lineStart_ = 0;
        rawTarget_.clear();
    }
    const std::string& rawTarget() const { return rawTarget_; }

    ssize_t write(const char* ptr, size_t size) override {
        if (dropped_) return -1;
        if (!waitFor(fd_, POLLOUT, kWriteTimeoutMs)) return -1;
        ssize_t n;
        do {
            // One send may take fewer bytes than asked, and the count tells the caller. Without
            // MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
            // process by default.
            n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // Waits for the next request on a kept-alive connection.
    bool waitForNextRequest(const std::atomic<socket_t>& serverSocket) const {
        if (bufferStart_ < bufferEnd_) return true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeepAliveTimeoutMs);
        // Waits in slices of kIdlePollMs, so a stopped server is noticed within about 10 ms, not
        // after the whole 5 seconds.
        while (serverSocket != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
            if (waitFor(fd_, POLLIN, kIdlePollMs)) return true;
        }
        return false;
    }

    // Reads the request line and escapes every "?" of the target after the first.
    void readRequestLine() {
        constexpr size_t kMaxLine = 64 * 1024;
        char c = 0;
        // Goes byte by byte so that what follows the newline stays in the buffer for the header
        // reads. A timeout or a closed connection leaves a partial line, which is passed on as it
        // is.
        while (line_.size() < kMaxLine && readSocket(&c, 1) == 1) {
            line_ += c;
            if (c == '\n') break;
        }
        const size_t first = line_.find(' ');
        const size_t last = line_.rfind(' ');
        if (first == std::string::npos || last <= first) return;
        rawTarget_ = line_.substr(first + 1, last - first - 1);
        std::string target = rawTarget_;
        const size_t query = target.find('?');
        if (query == std::string::npos) return;
        // "/a?x=1?2" becomes "/a?x=1%3F2". Stepping by 3 continues after the inserted "%3F".
        for (size_t at = target.find('?', query + 1); at != std::string::npos; at = target.find('?', at + 3))
            target.replace(at, 1, "%3F");
        line_ = line_.substr(0, first + 1) + target + line_.substr(last);
    }

    ssize_t readSocket(char* ptr, size_t size) {
        if (bufferStart_ == bufferEnd_) {
            if (!waitFor(fd_, POLLIN, kReadTimeoutMs)) return -1;
            ssize_t n;
            do {
                n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            // Zero means the peer closed the connection; the buffer stays empty in that case and
            // on an error.
            if (n <= 0) return n;
            bufferStart_ = 0;
            bufferEnd_ = size_t(n);
        }
        size_t n = std::min(size, bufferEnd_ - bufferStart_);
        std::memcpy(ptr, buffer_ + bufferStart_, n);
        bufferStart_ += n;
        return ssize_t(n);
    }

    void drop() {
        // Shuts down without closing: the descriptor is still in use by the loop, and its number
        // could otherwise be reused for another socket.
        dropped_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }
    bool dropped() const { return dropped_; }

private:
    int fd_;
    bool dropped_ = false;
    char buffer_[16 * 1024];
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
    bool atRequestStart_ = false;
    std::string line_;  // the request line as httplib gets it
    size_t lineStart_ = 0;
    std::string rawTarget_;
};

// Null except while this thread is inside process_and_close_socket.
thread_local DroppableStream* currentStream = nullptr;

}  // namespace

ConnectionServer::ConnectionServer() {
    // Every kept-alive connection and every held reply occupies a worker;
    // clients open several connections each.
    new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

void ConnectionServer::dropCurrentConnection() {
    if (currentStream) currentStream->drop();
}

std::string ConnectionServer::currentRawTarget() {
    return currentStream ? currentStream->rawTarget() : std::string();
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
    // A reply's head and body go out in separate sends: with Nagle on, the
    // body waits for the client's delayed ACK of the head (about 40 ms).
    int noDelay = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    DroppableStream stream(sock);
    currentStream = &stream;
    bool ok = false;
    for (int count = kKeepAliveMaxCount; count > 0; --count) {
        if (svr_sock_ == INVALID_SOCKET || !stream.waitForNextRequest(svr_sock_)) break;
        bool connectionClosed = false;
        stream.beginRequest();
        // On the hundredth request `count == 1` tells httplib to close the connection after the
        // reply.
        ok = process_request(stream, count == 1, connectionClosed, nullptr);
        if (!ok || connectionClosed || stream.dropped()) break;
    }
    // Cleared before the stream goes out of scope, as the pointer would otherwise dangle on a
    // pooled thread.
    currentStream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace demo
