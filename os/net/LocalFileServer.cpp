#include "os/net/LocalFileServer.h"

#include <httplib.h>

#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace os::net {

namespace {

constexpr char kHost[] = "127.0.0.1";
// Bytes read from the file per write to the connection.
constexpr size_t kReadChunk = 256 * 1024;
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
// How long a kept-alive connection may stay idle, and how many requests it takes.
constexpr int kKeepAliveTimeoutMs = 5000;
constexpr int kKeepAliveMaxCount = 100;
// How often an idle connection looks whether the server stopped.
constexpr int kIdlePollMs = 10;

struct Mount {
    std::vector<std::string> baseParts;
    std::string folder;
    std::chrono::seconds cacheAge{0};
};

// A file held open for as long as its reply is being sent.
struct OpenFile {
    int fd = -1;
    std::vector<char> buffer;
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The parts of a request path between its "/"s, decoded; nullopt when the
// path must not be served.
std::optional<std::vector<std::string>> pathParts(std::string_view raw) {
    std::vector<std::string> parts;
    std::string part;
    auto finishPart = [&]() {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '/') {
            if (!finishPart())
                return std::nullopt;
            continue;
        }
        if (c == '%') {
            const int high = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(raw[i + 2]) : -1;
            if (low < 0)
                return std::nullopt;
            c = char(high * 16 + low);
            i += 2;
            // An encoded "/" would join parts the client sent apart.
            if (c == '/')
                return std::nullopt;
        }
        if (c == '\0' || c == '\\')
            return std::nullopt;
        part += c;
    }
    if (!finishPart())
        return std::nullopt;
    return parts;
}

// The path with every link resolved; "" when it does not exist.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isInside(const std::string& path, const std::string& folder) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return folder.back() == '/' || path[folder.size()] == '/';
}

std::string contentTypeFor(std::string_view name) {
    auto endsWith = [name](std::string_view suffix) {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (endsWith(".m3u8"))
        return "application/vnd.apple.mpegurl";
    if (endsWith(".ts"))
        return "video/mp2t";
    return "application/octet-stream";
}

// A range cut to a file of `size` bytes, as first and last byte; nullopt
// when it starts past the end.
std::optional<httplib::Range> fittedRange(httplib::Range range, size_t size) {
    const ssize_t length = ssize_t(size);
    const auto [first, last] = range;
    if (first < 0) {
        // A suffix: the last `last` bytes.
        if (last <= 0 || length == 0)
            return std::nullopt;
        return httplib::Range(std::max<ssize_t>(0, length - last), length - 1);
    }
    if (first >= length)
        return std::nullopt;
    return httplib::Range(first, last < 0 || last >= length ? length - 1 : last);
}

void serve(const Mount& mount, const httplib::Request& req, httplib::Response& res) {
    // httplib 0.11 applies the request's ranges to the reply as they came,
    // neither cut to the file nor refused past its end: the handler sets
    // them. The request is the server's own object, only handed over const.
    httplib::Ranges& ranges = const_cast<httplib::Request&>(req).ranges;
    const httplib::Ranges asked = std::move(ranges);
    ranges.clear();
    res.status = 404;

    // The target as sent: httplib's decoded path no longer tells "%2F" from "/".
    const std::string_view target = req.target;
    const auto parts = pathParts(target.substr(0, target.find('?')));
    if (!parts || parts->size() <= mount.baseParts.size() ||
        !std::equal(mount.baseParts.begin(), mount.baseParts.end(), parts->begin()))
        return;
    std::string path = mount.folder;
    for (size_t i = mount.baseParts.size(); i < parts->size(); ++i)
        path += "/" + (*parts)[i];
    const std::string folder = realPath(mount.folder);
    const std::string resolved = realPath(path);
    if (folder.empty() || resolved.empty() || !isInside(resolved, folder))
        return;

    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const size_t size = size_t(st.st_size);

    res.set_header("Cache-Control", "max-age=" + std::to_string(mount.cacheAge.count()));
    res.set_header("Accept-Ranges", "bytes");
    // Several ranges get the whole file (a server may ignore any Range):
    // httplib's multipart reply gives each part a total length of 0.
    if (asked.size() == 1) {
        const std::optional<httplib::Range> range = fittedRange(asked.front(), size);
        if (!range) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        ranges.push_back(*range);
    }
    res.status = ranges.empty() ? 200 : 206;
    if (size == 0) {
        res.set_content(std::string(), contentTypeFor(resolved));
        return;
    }
    res.set_content_provider(size, contentTypeFor(resolved),
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (file->buffer.empty())
                                     file->buffer.resize(kReadChunk);
                                 const ssize_t n = ::pread(file->fd, file->buffer.data(),
                                                           std::min(length, kReadChunk), off_t(offset));
                                 // A file that shrank meanwhile ends the connection.
                                 return n > 0 && sink.write(file->buffer.data(), size_t(n));
                             });
}

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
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

// One accepted connection, read through a buffer (httplib reads a request's
// head a byte at a time).
class ConnectionStream final : public httplib::Stream {
public:
    explicit ConnectionStream(int fd) : fd_(fd) {}

    bool is_readable() const override { return start_ < end_ || waitFor(fd_, POLLIN, kReadTimeoutMs); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, kWriteTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (start_ == end_) {
            if (!waitFor(fd_, POLLIN, kReadTimeoutMs))
                return -1;
            ssize_t n;
            do {
                n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            start_ = 0;
            end_ = size_t(n);
        }
        const size_t n = std::min(size, end_ - start_);
        std::memcpy(ptr, buffer_ + start_, n);
        start_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(fd_, POLLOUT, kWriteTimeoutMs))
            return -1;
        ssize_t n;
        do {
            n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

    // Waits for the next request; false when the connection stayed idle for
    // the keep-alive time or the server stopped listening.
    bool waitForRequest(const std::atomic<socket_t>& listening) const {
        if (start_ < end_)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeepAliveTimeoutMs);
        while (listening != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
            if (waitFor(fd_, POLLIN, kIdlePollMs))
                return true;
        }
        return false;
    }

private:
    int fd_;
    char buffer_[16 * 1024];
    size_t start_ = 0;
    size_t end_ = 0;
};

// httplib's server, serving its connections itself so that a stop ends
// them all at once: httplib's own loop waits out every idle kept-alive
// connection (a paused player's) before its stop() returns.
class LoopbackServer final : public httplib::Server {
public:
    // Closes the listening socket and every connection: nothing is answered
    // after this, and requests in progress end at their next read or write.
    void stopServing() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (int fd : connections_)
                ::shutdown(fd, SHUT_RDWR);
        }
        stop();
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(sock);
                return false;
            }
            connections_.insert(sock);
        }
        // A reply's head and body go out in separate sends: with Nagle on, a
        // short body waits for the client's delayed ACK of the head.
        int noDelay = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        ConnectionStream stream(sock);
        bool ok = false;
        for (int count = kKeepAliveMaxCount; count > 0; --count) {
            if (!stream.waitForRequest(svr_sock_))
                break;
            bool closed = false;
            ok = process_request(stream, count == 1, closed, nullptr);
            if (!ok || closed)
                break;
        }
        {
            // Closed under the lock: stopServing() never shuts down a number reused meanwhile.
            std::lock_guard lock(mutex_);
            connections_.erase(sock);
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
        }
        return ok;
    }

    std::mutex mutex_;
    std::set<int> connections_;
    bool stopping_ = false;
};

}  // namespace

struct LocalFileServer::Impl {
    Mount mount;
    bool mounted = false;
    std::unique_ptr<LoopbackServer> server;
    std::thread thread;
    int port = 0;
};

LocalFileServer::LocalFileServer() : d_(std::make_unique<Impl>()) {}

LocalFileServer::~LocalFileServer() { stop(); }

void LocalFileServer::mountFolder(const QString& basePath, const QString& directoryPath,
                                  std::chrono::seconds cacheAge) {
    const auto baseParts = pathParts(basePath.toStdString());
    d_->mount.baseParts = baseParts.value_or(std::vector<std::string>());
    d_->mount.folder = QFile::encodeName(directoryPath).toStdString();
    d_->mount.cacheAge = cacheAge;
    // A base path that is not a clean path serves nothing.
    d_->mounted = baseParts.has_value();
}

std::optional<Error> LocalFileServer::start(int port) {
    stop();
    auto server = std::make_unique<LoopbackServer>();
    // SO_REUSEADDR only: httplib's default SO_REUSEPORT would let a second
    // server share a port that is taken.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (d_->mounted) {
        server->Get(".*", [mount = d_->mount](const httplib::Request& req, httplib::Response& res) {
            serve(mount, req, res);
        });
    }

    errno = 0;
    const int bound = port == 0 ? server->bind_to_any_port(kHost) : (server->bind_to_port(kHost, port) ? port : -1);
    const int bindErrno = errno;
    if (bound <= 0) {
        const QString reason = bindErrno ? QString::fromLocal8Bit(std::strerror(bindErrno)) : QStringLiteral("refused");
        return Error(kErrorDomain, CannotListen,
                     {{kLocalizedDescriptionKey, QStringLiteral("Cannot listen on %1:%2: %3.").arg(kHost).arg(port).arg(reason)},
                      {kPortKey, port},
                      {kErrnoKey, bindErrno}});
    }

    auto ended = std::make_shared<std::atomic<bool>>(false);
    LoopbackServer* running = server.get();
    d_->thread = std::thread([running, ended] {
        running->listen_after_bind();
        *ended = true;
    });
    // httplib's stop() only acts on a server that runs: wait until it does.
    while (!running->is_running() && !*ended)
        std::this_thread::yield();
    d_->server = std::move(server);
    d_->port = bound;
    return std::nullopt;
}

void LocalFileServer::stop() {
    if (!d_->server)
        return;
    d_->server->stopServing();
    if (d_->thread.joinable())
        d_->thread.join();
    d_->server.reset();
    d_->port = 0;
}

bool LocalFileServer::isRunning() const { return d_->server != nullptr; }

int LocalFileServer::port() const { return d_->port; }

}  // namespace os::net
