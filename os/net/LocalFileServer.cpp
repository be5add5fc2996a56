#include "os/net/LocalFileServer.h"

#include "os/net/LocalFileServerConnection.h"
#include "os/net/LocalFileServerOpen.h"

#include <httplib.h>

#include <QFile>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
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
// Bytes read from the file per write when the connection cannot send from it.
constexpr size_t kReadChunk = 256 * 1024;
// How many requests a kept-alive connection takes, and how long it may stay
// idle. A player's connection gets faster for its first hundred or so
// segments (the client's receive buffer grows with what it reads): ending
// it at 100 kept every connection in that slow start. 1000, as nginx.
constexpr int kKeepAliveMaxCount = 1000;
constexpr int kKeepAliveTimeoutSeconds = 5;

// Playlists larger than this are served as they are on disk.
constexpr off_t kMaxRewrittenPlaylist = 16 * 1024 * 1024;

struct Mount {
    std::vector<std::string> baseParts;
    std::string folder;
    std::chrono::seconds cacheAge{0};
    // When restricted, only the files inside these paths below `folder` are served.
    bool restricted = false;
    std::vector<std::string> servedSubfolders;
    // Absolute addresses in playlists that are served as `address`.
    std::vector<std::string> playlistPrefixes;
    std::string address;
    // Answers each request in place of the folder.
    LocalFileServer::Lookup lookup;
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

// `parts` below `realFolder` (a path with every link resolved already)
// with every link resolved, as realpath(3) gives it; "" when it does not
// exist. Only the parts are looked at, not the folder's own path again.
std::string realPathBelow(const std::string& realFolder, const std::vector<std::string>& parts) {
    std::vector<std::string> pending(parts.rbegin(), parts.rend());
    std::string resolved = realFolder;
    char target[PATH_MAX];
    for (int links = 0; !pending.empty();) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            resolved.erase(std::max<size_t>(1, resolved.rfind('/')));
            continue;
        }
        std::string candidate = resolved == "/" ? "/" + part : resolved + "/" + part;
        const ssize_t length = ::readlink(candidate.c_str(), target, sizeof target);
        if (length < 0) {
            // Not a link: it exists as it is named.
            if (errno != EINVAL)
                return std::string();
            resolved = std::move(candidate);
            continue;
        }
        if (++links > 40 || length == 0 || size_t(length) >= sizeof target)
            return std::string();
        const std::string_view link(target, size_t(length));
        if (link.front() == '/')
            resolved = "/";
        for (size_t end = link.size(); end != std::string_view::npos && end > 0;) {
            const size_t slash = link.rfind('/', end - 1);
            const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
            pending.emplace_back(link.substr(begin, end - begin));
            end = slash;
        }
    }
    return resolved;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t begin = 0; begin <= path.size();) {
        const size_t end = std::min(path.find('/', begin), path.size());
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

bool isInside(const std::string& path, const std::string& folder) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return folder.back() == '/' || path[folder.size()] == '/';
}

// The base path may be a secret: compared without stopping at the first
// differing byte, so that the time of a refusal tells nothing of it.
bool startsWithBase(const std::vector<std::string>& parts, const std::vector<std::string>& base) {
    if (parts.size() <= base.size())
        return false;
    bool same = true;
    for (size_t i = 0; i < base.size(); ++i) {
        const std::string& part = parts[i];
        const std::string& expected = base[i];
        unsigned char difference = part.size() == expected.size() ? 0 : 1;
        for (size_t j = 0; j < expected.size(); ++j)
            difference |= (j < part.size() ? static_cast<unsigned char>(part[j]) : 0) ^
                          static_cast<unsigned char>(expected[j]);
        same &= difference == 0;
    }
    return same;
}

// Whether the file (every link resolved) is one the mount serves.
bool isServed(const Mount& mount, const std::string& folder, const std::string& resolved) {
    if (!isInside(resolved, folder))
        return false;
    if (!mount.restricted)
        return true;
    return std::any_of(mount.servedSubfolders.begin(), mount.servedSubfolders.end(), [&](const std::string& sub) {
        const std::string served = realPathBelow(folder, split(sub));
        return !served.empty() && isInside(served, folder) && isInside(resolved, served);
    });
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A playlist's text with the addresses that begin with one of the mount's
// prefixes moved onto its own address: address lines and URI attributes.
std::string servedPlaylist(std::string_view text, const Mount& mount) {
    std::string served;
    served.reserve(text.size() + text.size() / 4);
    auto moveAddressAt = [&](std::string& line, size_t at) {
        // Already here (an old address may be the start of the new one).
        if (line.compare(at, mount.address.size(), mount.address) == 0)
            return;
        for (const std::string& prefix : mount.playlistPrefixes) {
            if (line.compare(at, prefix.size(), prefix) == 0) {
                line.replace(at, prefix.size(), mount.address);
                return;
            }
        }
    };
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line(text.substr(start, end - start));
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#') {
            moveAddressAt(line, first);
        } else if (first != std::string::npos) {
            for (size_t uri = line.find("URI="); uri != std::string::npos; uri = line.find("URI=", uri + 4)) {
                const size_t value = uri + 4 + (line.compare(uri + 4, 1, "\"") == 0 ? 1 : 0);
                moveAddressAt(line, value);
            }
        }
        served += line;
        if (end < text.size())
            served += '\n';
        start = end + 1;
    }
    return served;
}

// The whole file; nullopt when it could not be read whole.
std::optional<std::string> readWhole(int fd, size_t size) {
    std::string bytes(size, '\0');
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += size_t(n);
    }
    return bytes;
}

std::string contentTypeFor(std::string_view name) {
    if (endsWith(name, ".m3u8"))
        return "application/vnd.apple.mpegurl";
    if (endsWith(name, ".ts"))
        return "video/mp2t";
    return "application/octet-stream";
}

// Fields the server writes itself for the bytes it sends.
bool isFramingField(const QByteArray& name) {
    for (const char* framing : {"Content-Length", "Content-Range", "Transfer-Encoding", "Connection", "Keep-Alive",
                                "Accept-Ranges"})
        if (name.compare(framing, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// "http://127.0.0.1:<port>/<base parts>/", each part escaped again.
std::string addressFor(int port, const std::vector<std::string>& baseParts) {
    std::string address = "http://";
    address.append(kHost).append(":").append(std::to_string(port)).append("/");
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const std::string& part : baseParts) {
        for (const unsigned char c : part) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                address += char(c);
            } else {
                address += '%';
                address += kDigits[c >> 4];
                address += kDigits[c & 15];
            }
        }
        address += '/';
    }
    return address;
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
    if (!parts || !startsWithBase(*parts, mount.baseParts))
        return;
    std::string resolved;
    std::string contentType;
    auto file = std::make_shared<OpenFile>();
    if (mount.lookup) {
        LocalFileServer::LookupRequest request;
        for (size_t i = mount.baseParts.size(); i < parts->size(); ++i)
            request.parts.append(QString::fromStdString((*parts)[i]));
        request.origin = QByteArray::fromStdString(req.get_header_value("Origin"));
        const std::optional<LocalFileServer::LookupAnswer> answer = mount.lookup(request);
        if (!answer)
            return;
        resolved = QFile::encodeName(answer->file).toStdString();
        for (const auto& [name, value] : answer->headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                contentType = value.toStdString();
                continue;
            }
            if (isFramingField(name))
                continue;
            res.set_header(name.toStdString(), value.toStdString());
        }
    } else {
        const std::vector<std::string> below(parts->begin() + ptrdiff_t(mount.baseParts.size()), parts->end());
        // Most requests name a file with no link on the way: one lookup,
        // not a read of every part of the path.
        file->fd = localfileserver::openWithoutLinks(mount.folder, below,
                                                     mount.restricted ? &mount.servedSubfolders : nullptr);
        if (file->fd >= 0) {
            // Only its name is looked at from here on: it tells the file's type.
            resolved = below.back();
        } else {
            const std::string folder = realPath(mount.folder);
            if (folder.empty())
                return;
            resolved = realPathBelow(folder, below);
            if (resolved.empty() || !isServed(mount, folder, resolved))
                return;
        }
        contentType = contentTypeFor(resolved);
    }

    if (file->fd < 0)
        file->fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A playlist that names this server by another address is served as
    // naming it here; it is held in memory, as it was read, meanwhile.
    std::shared_ptr<const std::string> playlist;
    if (!mount.playlistPrefixes.empty() && endsWith(resolved, ".m3u8") && st.st_size <= kMaxRewrittenPlaylist) {
        const std::optional<std::string> text = readWhole(file->fd, size_t(st.st_size));
        if (!text)
            return;
        playlist = std::make_shared<const std::string>(servedPlaylist(*text, mount));
    }
    const size_t size = playlist ? playlist->size() : size_t(st.st_size);

    if (!mount.lookup)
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
        res.set_content(std::string(), contentType.empty() ? std::string("application/octet-stream") : contentType);
        return;
    }
    if (playlist) {
        res.set_content_provider(size, contentType,
                                 [playlist](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return offset < playlist->size() &&
                                            sink.write(playlist->data() + offset,
                                                       std::min(length, playlist->size() - offset));
                                 });
        return;
    }
    res.set_content_provider(size, contentType.empty() ? std::string("application/octet-stream") : contentType,
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Sent by the connection from the file, without a copy here.
                                 const auto body = localfileserver::Connection::fileBody(file->fd, off_t(offset), length);
                                 if (body.bytes)
                                     return sink.write(body.bytes, body.length);
                                 if (file->buffer.empty())
                                     file->buffer.resize(kReadChunk);
                                 const ssize_t n = ::pread(file->fd, file->buffer.data(),
                                                           std::min(length, kReadChunk), off_t(offset));
                                 // A file that shrank meanwhile ends the connection.
                                 return n > 0 && sink.write(file->buffer.data(), size_t(n));
                             });
}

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
        localfileserver::Connection stream(sock);
        bool ok = false;
        for (int count = kKeepAliveMaxCount; count > 0; --count) {
            if (!stream.waitForRequest(svr_sock_))
                break;
            bool closed = false;
            ok = process_request(stream, count == 1, closed, nullptr);
            // The reply's last bytes may still be held by the connection.
            ok = stream.flush() && ok;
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
    QString address;
};

LocalFileServer::LocalFileServer() : d_(std::make_unique<Impl>()) {}

LocalFileServer::~LocalFileServer() { stop(); }

void LocalFileServer::mountFolder(const QString& basePath, const QString& directoryPath,
                                  std::chrono::seconds cacheAge) {
    const auto baseParts = pathParts(basePath.toStdString());
    d_->mount.baseParts = baseParts.value_or(std::vector<std::string>());
    d_->mount.folder = QFile::encodeName(directoryPath).toStdString();
    d_->mount.cacheAge = cacheAge;
    d_->mount.lookup = nullptr;
    // A base path that is not a clean path serves nothing.
    d_->mounted = baseParts.has_value();
}

void LocalFileServer::mountLookup(const QString& basePath, Lookup lookup) {
    mountFolder(basePath, QString(), std::chrono::seconds(0));
    d_->mount.lookup = std::move(lookup);
    d_->mounted = d_->mounted && d_->mount.lookup;
}

void LocalFileServer::serveOnly(const QStringList& subfolders) {
    d_->mount.restricted = !subfolders.isEmpty();
    d_->mount.servedSubfolders.clear();
    for (const QString& subfolder : subfolders) {
        // File names, taken as they are; one that leads out of the folder
        // or names the folder itself serves nothing.
        std::string joined;
        bool clean = true;
        for (const QString& part : subfolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (part == QLatin1String("."))
                continue;
            clean &= part != QLatin1String("..") && !part.contains(QChar(0));
            joined += (joined.empty() ? "" : "/") + QFile::encodeName(part).toStdString();
        }
        if (clean && !joined.empty())
            d_->mount.servedSubfolders.push_back(joined);
    }
}

void LocalFileServer::servePlaylistAddressesHere(const QStringList& prefixes) {
    d_->mount.playlistPrefixes.clear();
    for (const QString& prefix : prefixes) {
        if (!prefix.isEmpty())
            d_->mount.playlistPrefixes.push_back(prefix.toStdString());
    }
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
    // What the replies' Keep-Alive header announces.
    server->set_keep_alive_max_count(kKeepAliveMaxCount);
    server->set_keep_alive_timeout(kKeepAliveTimeoutSeconds);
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

    const std::string address = addressFor(bound, d_->mount.baseParts);
    if (d_->mounted) {
        Mount mount = d_->mount;
        mount.address = address;
        // Served before httplib's routing: it would match every path
        // against a regular expression first.
        server->set_pre_routing_handler(
            [mount = std::move(mount)](const httplib::Request& req, httplib::Response& res) {
                if (req.method != "GET" && req.method != "HEAD")
                    return httplib::Server::HandlerResponse::Unhandled;
                serve(mount, req, res);
                return httplib::Server::HandlerResponse::Handled;
            });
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
    d_->address = QString::fromStdString(address);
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
    d_->address.clear();
}

bool LocalFileServer::isRunning() const { return d_->server != nullptr; }

int LocalFileServer::port() const { return d_->port; }

QString LocalFileServer::address() const { return d_->address; }

}  // namespace os::net
