#include "os/net/LocalFileServerConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace os::net::localfileserver {

namespace {

// Also how long a kept-alive connection may stay idle between requests.
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
// Bytes held back at most before they go out on their own.
constexpr size_t kHeldBytes = 64 * 1024;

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
        // What was written must be out before waiting for an answer to it
        // ("100 Continue", say).
        if (!flush())
            return -1;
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
    if (pending_.size() + size <= kHeldBytes) {
        pending_.append(ptr, size);
        return ssize_t(size);
    }
    if (!flush())
        return -1;
    ssize_t n;
    do {
        n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool Connection::flush() {
    if (pending_.empty())
        return true;
    const bool sent = sendAll(pending_.data(), pending_.size(), false);
    pending_.clear();
    return sent;
}

bool Connection::sendAll(const char* ptr, size_t size, bool more) {
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    while (size > 0) {
        const ssize_t n = ::send(fd_, ptr, size, flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        ptr += n;
        size -= size_t(n);
    }
    return true;
}

ssize_t Connection::sendFromFile(const char* ptr, size_t size) {
    // The head goes with the file's first bytes: sendfile pushes both.
    if (!pending_.empty()) {
        const bool sent = sendAll(pending_.data(), pending_.size(), true);
        pending_.clear();
        if (!sent)
            return -1;
    }
    off_t offset = bodyOffset_ + (ptr - g_fileBodyStandIn);
    ssize_t n;
    do {
        n = ::sendfile(fd_, bodyFd_, &offset, size);
    } while (n < 0 && errno == EINTR);
    // 0: the file ended early (it shrank meanwhile); that ends the connection.
    return n > 0 ? n : -1;
}

// Asked for with every request: looked up once.
void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
    if (remotePort_ < 0)
        addressOf(fd_, true, remoteIp_, remotePort_);
    ip = remoteIp_;
    port = remotePort_;
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
    if (localPort_ < 0)
        addressOf(fd_, false, localIp_, localPort_);
    ip = localIp_;
    port = localPort_;
}

socket_t Connection::socket() const { return fd_; }

// A blocking read: the socket's read timeout is the keep-alive time, and a
// stop shuts the connection down, which ends the read at once.
bool Connection::waitForRequest(const std::atomic<socket_t>& listening) {
    if (start_ < end_)
        return true;
    if (listening == INVALID_SOCKET || !flush())
        return false;
    ssize_t n;
    do {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    start_ = 0;
    end_ = size_t(n);
    return true;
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
