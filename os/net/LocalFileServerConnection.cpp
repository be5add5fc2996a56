#include "os/net/LocalFileServerConnection.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace os::net::localfileserver {

namespace {

// Also how long a kept-alive connection may stay idle between requests.
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
// Bytes read from a file per send when sendfile cannot take it.
constexpr size_t kCopyChunk = 64 * 1024;

void setTimeout(int fd, int option, int timeoutMs) {
    timeval value{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

Connection::Connection(int fd) : fd_(fd) {
    // Blocking reads and writes that give up after these times: no wait
    // for readiness before each of them.
    setTimeout(fd_, SO_RCVTIMEO, kReadTimeoutMs);
    setTimeout(fd_, SO_SNDTIMEO, kWriteTimeoutMs);
}

bool Connection::fill() {
    if (start_ > 0) {
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (end_ == sizeof buffer_)
        return false;
    ssize_t n;
    do {
        n = ::recv(fd_, buffer_ + end_, sizeof buffer_ - end_, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    end_ += size_t(n);
    return true;
}

Connection::Next Connection::readRequest(const std::atomic<int>& listening, RequestHead& head) {
    headLength_ = 0;
    for (;;) {
        if (start_ < end_) {
            const HeadParse parse = parseRequestHead(std::string_view(buffer_ + start_, end_ - start_), head);
            switch (parse.status) {
            case HeadStatus::Complete:
                headLength_ = parse.length;
                return Next::Request;
            case HeadStatus::BadRequest:
                return Next::BadRequest;
            case HeadStatus::UriTooLong:
                return Next::UriTooLong;
            case HeadStatus::Incomplete:
                break;
            }
            // A head larger than the buffer is not taken.
            if (end_ - start_ == sizeof buffer_)
                return Next::BadRequest;
        }
        // A stop shuts the connection down, which ends a blocking read at once.
        if (listening < 0 || !fill())
            return Next::Closed;
    }
}

void Connection::finishRequest() {
    start_ += headLength_;
    headLength_ = 0;
    if (start_ == end_)
        start_ = end_ = 0;
}

bool Connection::skipBody(size_t length) {
    finishRequest();
    while (length > 0) {
        if (start_ == end_ && !fill())
            return false;
        const size_t n = std::min(length, end_ - start_);
        start_ += n;
        length -= n;
    }
    if (start_ == end_)
        start_ = end_ = 0;
    return true;
}

bool Connection::send(std::string_view bytes) { return sendAll(bytes.data(), bytes.size(), MSG_NOSIGNAL); }

bool Connection::sendAll(const char* ptr, size_t size, int flags) {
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

bool Connection::sendWithFile(std::string_view head, int fd, off_t offset, size_t length) {
    // Held by the socket until sendfile pushes it out with the file's first bytes.
    if (!sendAll(head.data(), head.size(), MSG_NOSIGNAL | (length > 0 ? MSG_MORE : 0)))
        return false;
    while (length > 0) {
        const ssize_t n = ::sendfile(fd_, fd, &offset, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EINVAL || errno == ENOSYS))
            break;
        // 0: the file ended early (it shrank meanwhile); that ends the connection.
        if (n <= 0)
            return false;
        length -= size_t(n);
    }
    // A file sendfile cannot read from: copied through memory.
    char chunk[kCopyChunk];
    while (length > 0) {
        const ssize_t n = ::pread(fd, chunk, std::min(length, sizeof chunk), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !sendAll(chunk, size_t(n), MSG_NOSIGNAL))
            return false;
        offset += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace os::net::localfileserver
