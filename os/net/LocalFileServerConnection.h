#pragma once

#include "os/net/LocalFileServerRequest.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace os::net::localfileserver {

// One accepted connection of the loopback file server: its requests' heads
// read through a buffer, its replies sent with as few system calls as the
// wire allows. Reads and writes block, giving up after the keep-alive time
// (or at once when the server shuts the socket down).
class Connection final {
public:
    explicit Connection(int fd);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    enum class Next {
        Request,     // `head` holds the next request
        Closed,      // the client left, stayed idle too long, or the server stopped listening
        BadRequest,  // a head that cannot be read: answer 400 and close
        UriTooLong,  // answer 414 and close
    };
    // Waits for the next request and reads its head. The head's views stay
    // valid until finishRequest().
    Next readRequest(const std::atomic<int>& listening, RequestHead& head);
    // Drops `length` bytes of body after the head; false when the
    // connection broke.
    bool skipBody(size_t length);
    // Done with the request read last: its head leaves the buffer.
    void finishRequest();

    // Sends all of `bytes`; false when the connection broke.
    bool send(std::string_view bytes);
    // Sends `head` and then `length` bytes of the file `fd` from `offset`
    // straight from the page cache; the head rides out with the file's
    // first bytes. False when the connection broke or the file ended early.
    bool sendWithFile(std::string_view head, int fd, off_t offset, size_t length);

private:
    bool sendAll(const char* ptr, size_t size, int flags);
    // Reads more into the buffer; false at the end or on an error.
    bool fill();

    int fd_;
    char buffer_[16 * 1024];
    size_t start_ = 0;
    size_t end_ = 0;
    // Length of the head read last.
    size_t headLength_ = 0;
};

}  // namespace os::net::localfileserver
