#pragma once

#include <httplib.h>

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace os::net::localfileserver {

// One accepted connection of the loopback file server, read through a
// buffer (httplib reads a request's head a byte at a time). Reads and
// writes try the socket first and wait only when it is not ready: most of
// a kept-alive player's requests find it ready.
//
// A file's bytes go out with sendfile(2), straight from the page cache:
// while a reply is written on this connection's thread, fileBody() hands
// the body's writer a stand-in for the file's bytes that write() sends
// from the file.
//
// Other bytes (a reply's head, a short body) are held until the file's
// bytes or the end of the reply (flush()): head and body leave in one
// segment, not the head alone to wake the client a round early.
class Connection final : public httplib::Stream {
public:
    explicit Connection(int fd);
    ~Connection() override;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override;

    // Sends the bytes held back; false when the connection broke.
    bool flush();

    // Waits for the next request; false when the connection stayed idle for
    // the keep-alive time or the server stopped listening.
    bool waitForRequest(const std::atomic<socket_t>& listening);

    // Bytes that write() takes from the file `fd` at `offset` rather than
    // from memory: at most `length` and kFileBodyChunk of them. Not to be
    // read. Null when no connection is writing a reply on this thread.
    struct FileBody {
        const char* bytes = nullptr;
        size_t length = 0;
    };
    static constexpr size_t kFileBodyChunk = 4 * 1024 * 1024;
    static FileBody fileBody(int fd, off_t offset, size_t length);

private:
    ssize_t sendFromFile(const char* ptr, size_t size);
    // Sends all of `size` bytes; `more`: the file's bytes follow at once.
    bool sendAll(const char* ptr, size_t size, bool more);

    int fd_;
    char buffer_[16 * 1024];
    size_t start_ = 0;
    size_t end_ = 0;
    // Bytes written but not sent yet.
    std::string pending_;
    // Both ends stay as they are for the connection's life.
    mutable std::string remoteIp_;
    mutable int remotePort_ = -1;
    mutable std::string localIp_;
    mutable int localPort_ = -1;
    // The file whose bytes the stand-in stands for, and where it starts.
    int bodyFd_ = -1;
    off_t bodyOffset_ = 0;
};

}  // namespace os::net::localfileserver
