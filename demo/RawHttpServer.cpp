/*
 * Answers HTTP requests on a loopback socket with raw bytes, using one thread that handles
 * connections one after another. start() opens the socket and the thread, serve() reads a request
 * head and then either writes the set reply or keeps the connection for send(), and stop() wakes
 * the thread through an eventfd and joins it. The reply, the held connection and the request
 * records are shared with the caller's threads under the mutex.
 */
#include "demo/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

namespace demo {

// The descriptors and the port are set before the thread starts, and the descriptors are reset
// after it is joined, so the thread reads them without the mutex. The fields below the mutex need
// it.
struct RawHttpServer::Impl {
    int listener = -1;
    // The eventfd is not read after the write, so it stays readable and later waits end at once
    // too.
    int wake = -1;  // written by stop()
    int port = -1;
    std::thread thread;

    mutable std::mutex mutex;
    std::string reply;
    // The connection whose request still waits for an answer, owned here; -1 when there is none.
    int held = -1;
    int requests = 0;
    std::string lastRequest;

    // Until `fd` is readable; false once stop() was asked for.
    bool waitReadable(int fd) const {
        pollfd fds[] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) return false;
        }
        // A stop wins even when `fd` is readable as well. A client that hung up also ends the
        // wait, and recv() then reports it.
        return !(fds[1].revents & POLLIN);
    }

    static bool writeAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the process. send() may take part of the bytes, so the loop goes on
            // from there.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // The request's head, or empty when the client closed first.
    std::string readHead(int fd) const {
        std::string head;
        char buffer[4096];
        // The collected text is searched whole, since the blank line may be split between two
        // reads. Body bytes that arrive in the same read stay in the result.
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(fd)) return {};
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            head.append(buffer, size_t(n));
        }
        return head;
    }

    void serve() {
        while (waitReadable(listener)) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const std::string head = readHead(fd);
            // Empty also when stop() was called; the loop condition then ends the thread.
            if (head.empty()) {
                ::close(fd);
                continue;
            }
            std::lock_guard lock(mutex);
            ++requests;
            lastRequest = head;
            // The new request takes over from a held one, whose connection is closed even if it
            // got no answer.
            if (held >= 0) ::close(held);
            held = -1;
            if (reply.empty()) {
                // Ownership passes to `held`: the descriptor stays open until the next request or
                // stop().
                held = fd;
                continue;
            }
            writeAll(fd, reply);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }
};

RawHttpServer::RawHttpServer() : impl_(std::make_unique<Impl>()) {}

// The thread uses impl_ by plain pointer, so it has to be joined before impl_ goes.
RawHttpServer::~RawHttpServer() { stop(); }

int RawHttpServer::start() {
    if (impl_->listener >= 0) return impl_->port;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero, so the system picks a free one and getsockname() reads it back.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    impl_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (impl_->wake < 0) {
        ::close(fd);
        return -1;
    }
    // Set after the steps that can fail: a listener of -1 is what tells stop() there is nothing to
    // end.
    impl_->listener = fd;
    impl_->port = ntohs(address.sin_port);
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
    return impl_->port;
}

void RawHttpServer::stop() {
    if (impl_->listener < 0) return;
    const std::uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
    // The join comes before the closes, so the thread does not poll a descriptor that was closed
    // or given to something else.
    impl_->thread.join();
    ::close(impl_->listener);
    ::close(impl_->wake);
    impl_->listener = impl_->wake = -1;
    // The thread is gone, but a caller may still be inside send() with the held connection.
    std::lock_guard lock(impl_->mutex);
    if (impl_->held >= 0) ::close(impl_->held);
    impl_->held = -1;
}

int RawHttpServer::port() const { return impl_->port; }

std::string RawHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void RawHttpServer::setReply(std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->reply = std::move(bytes);
}

int RawHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::string RawHttpServer::lastRequest() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastRequest;
}

bool RawHttpServer::send(const std::string& bytes) {
    std::lock_guard lock(impl_->mutex);
    // The connection stays open afterwards, so several calls can deliver one answer in parts.
    return impl_->held >= 0 && Impl::writeAll(impl_->held, bytes);
}

}  // namespace demo
