#include "os/net/LocalFileServerConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

namespace os::net::localfileserver {

namespace {

constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
// How long a kept-alive connection may stay idle.
constexpr int kKeepAliveTimeoutMs = 5000;
// How often an idle connection looks whether the server stopped.
constexpr int kIdlePollMs = 10;

// What a file body's stand-in points into; never read or written (it
// stays untouched zero pages).
char g_fileBodyStandIn[Connection::kFileBodyChunk];

// The connection writing a reply on this thread.
thread_local Connection* t_writing = nullptr;

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

void setTimeout(int fd, int option, int timeoutMs) {
    timeval value{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET_ADDRSTRLEN] = {};
    if (r != 0 || address.sin_family != AF_INET || !::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return;
    ip = text;
    port = ntohs(address.sin_port);
}

bool isStandIn(const char* ptr) {
    const std::less_equal<const char*> notAfter;
    return notAfter(g_fileBodyStandIn, ptr) && notAfter(ptr, g_fileBodyStandIn + Connection::kFileBodyChunk);
}

}  // namespace

Connection::Connection(int fd) : fd_(fd) {
    // Blocking reads and writes that give up after these times: no wait
    // for readiness before each of them.
    setTimeout(fd_, SO_RCVTIMEO, kReadTimeoutMs);
    setTimeout(fd_, SO_SNDTIMEO, kWriteTimeoutMs);
    t_writing = this;
}

Connection::~Connection() {
    if (t_writing == this)
        t_writing = nullptr;
}

bool Connection::is_readable() const { return start_ < end_ || waitFor(fd_, POLLIN, kReadTimeoutMs); }

// A write blocks until the socket takes the bytes (or the write timeout):
// only a connection already broken is not writable.
bool Connection::is_writable() const {
    pollfd p{fd_, 0, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

ssize_t Connection::read(char* ptr, size_t size) {
    if (start_ == end_) {
        ssize_t n;
        do {
            n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return n < 0 ? -1 : 0;
        start_ = 0;
        end_ = size_t(n);
    }
    const size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_ + start_, n);
    start_ += n;
    return ssize_t(n);
}

ssize_t Connection::write(const char* ptr, size_t size) {
    if (bodyFd_ >= 0 && isStandIn(ptr))
        return sendFromFile(ptr, size);
    ssize_t n;
    do {
        n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t Connection::sendFromFile(const char* ptr, size_t size) {
    off_t offset = bodyOffset_ + (ptr - g_fileBodyStandIn);
    ssize_t n;
    do {
        n = ::sendfile(fd_, bodyFd_, &offset, size);
    } while (n < 0 && errno == EINTR);
    // 0: the file ended early (it shrank meanwhile); that ends the connection.
    return n > 0 ? n : -1;
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const { addressOf(fd_, true, ip, port); }

void Connection::get_local_ip_and_port(std::string& ip, int& port) const { addressOf(fd_, false, ip, port); }

socket_t Connection::socket() const { return fd_; }

bool Connection::waitForRequest(const std::atomic<socket_t>& listening) const {
    if (start_ < end_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeepAliveTimeoutMs);
    while (listening != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
        if (waitFor(fd_, POLLIN, kIdlePollMs))
            return true;
    }
    return false;
}

Connection::FileBody Connection::fileBody(int fd, off_t offset, size_t length) {
    Connection* connection = t_writing;
    if (!connection)
        return {};
    connection->bodyFd_ = fd;
    connection->bodyOffset_ = offset;
    return {g_fileBodyStandIn, std::min(length, kFileBodyChunk)};
}

}  // namespace os::net::localfileserver
