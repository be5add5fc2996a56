#include "os/net/LocalFileServer.h"

#include "os/net/LocalFileServerConnection.h"
#include "os/net/LocalFileServerOpen.h"
#include "os/net/LocalFileServerReply.h"
#include "os/net/LocalFileServerRequest.h"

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
std::optional<localfileserver::ByteRange> fittedRange(localfileserver::ByteRange range, size_t size) {
    const ssize_t length = ssize_t(size);
    const auto [first, last] = range;
    if (first < 0) {
        // A suffix: the last `last` bytes.
        if (last <= 0 || length == 0)
            return std::nullopt;
        return localfileserver::ByteRange(std::max<ssize_t>(0, length - last), length - 1);
    }
    if (first >= length)
        return std::nullopt;
    return localfileserver::ByteRange(first, last < 0 || last >= length ? length - 1 : last);
}

// The answer to a GET or HEAD of `head.target`, asking for `asked` ranges.
void serve(const Mount& mount, const localfileserver::RequestHead& head,
           const std::vector<localfileserver::ByteRange>& asked, localfileserver::Reply& reply) {
    reply.status = 404;
    const std::string_view target = head.target;
    const auto parts = pathParts(target.substr(0, target.find('?')));
    if (!parts || !startsWithBase(*parts, mount.baseParts))
        return;
    std::string resolved;
    std::string contentType;
    localfileserver::OpenFile& file = reply.file;
    if (mount.lookup) {
        LocalFileServer::LookupRequest request;
        for (size_t i = mount.baseParts.size(); i < parts->size(); ++i)
            request.parts.append(QString::fromStdString((*parts)[i]));
        request.origin = QByteArray(head.origin.data(), qsizetype(head.origin.size()));
        const std::optional<LocalFileServer::LookupAnswer> answer = mount.lookup(request);
        if (!answer)
            return;
        resolved = QFile::encodeName(answer->file).toStdString();
        for (const auto& [name, value] : answer->headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                if (!value.contains('\r') && !value.contains('\n'))
                    contentType = value.toStdString();
                continue;
            }
            if (isFramingField(name))
                continue;
            localfileserver::addField(reply, name.toStdString(), value.toStdString());
        }
    } else {
        const std::vector<std::string> below(parts->begin() + ptrdiff_t(mount.baseParts.size()), parts->end());
        // Most requests name a file with no link on the way: one lookup,
        // not a read of every part of the path.
        file.fd = localfileserver::openWithoutLinks(mount.folder, below,
                                                    mount.restricted ? &mount.servedSubfolders : nullptr);
        if (file.fd >= 0) {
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

    if (file.fd < 0)
        file.fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A playlist that names this server by another address is served as
    // naming it here; it is held in memory, as it was read, meanwhile.
    if (!mount.playlistPrefixes.empty() && endsWith(resolved, ".m3u8") && st.st_size <= kMaxRewrittenPlaylist) {
        const std::optional<std::string> text = readWhole(file.fd, size_t(st.st_size));
        if (!text)
            return;
        reply.text = servedPlaylist(*text, mount);
    }
    const size_t size = reply.text ? reply.text->size() : size_t(st.st_size);

    if (!mount.lookup)
        localfileserver::addField(reply, "Cache-Control", "max-age=" + std::to_string(mount.cacheAge.count()));
    localfileserver::addField(reply, "Accept-Ranges", "bytes");
    reply.status = 200;
    reply.total = size;
    reply.first = 0;
    reply.length = size;
    // Several ranges get the whole file (a server may ignore any Range).
    if (asked.size() == 1) {
        const std::optional<localfileserver::ByteRange> range = fittedRange(asked.front(), size);
        if (!range) {
            reply.status = 416;
            reply.length = 0;
            reply.text.reset();
            localfileserver::addField(reply, "Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        reply.status = 206;
        reply.first = size_t(range->first);
        reply.length = size_t(range->second - range->first + 1);
    }
    reply.contentType = contentType.empty() ? std::string("application/octet-stream") : contentType;
}

// The fields of a request head that has a body after it, copied: reading
// the body reuses the buffer its views point into.
struct HeldHead {
    std::string method;
    std::string target;
    std::string range;
    std::string origin;

    explicit HeldHead(localfileserver::RequestHead& head)
        : method(head.method), target(head.target), range(head.range), origin(head.origin) {
        head.method = method;
        head.target = target;
        head.range = range;
        head.origin = origin;
    }
};

// Bodies up to this size are read and dropped to keep the connection;
// a larger one ends it after the reply.
constexpr size_t kMaxSkippedBody = 1024 * 1024;

// httplib's listening socket and worker threads; the connections are
// served here, so that a stop ends them all at once (httplib's own loop
// waits out every idle kept-alive connection, a paused player's, before
// its stop() returns) and each request takes no more work than its reply
// needs.
class LoopbackServer final : public httplib::Server {
public:
    // What the server answers from; until then, every request is not
    // found. Set before it listens.
    void mount(Mount mount) { mount_ = std::move(mount); }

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
        // A head sent alone (a HEAD reply, a refusal) must not wait for
        // the client's delayed ACK of the reply before it.
        int noDelay = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const bool ok = serveConnection(sock);
        {
            // Closed under the lock: stopServing() never shuts down a number reused meanwhile.
            std::lock_guard lock(mutex_);
            connections_.erase(sock);
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
        }
        return ok;
    }

    bool serveConnection(int sock) {
        localfileserver::Connection connection(sock);
        localfileserver::RequestHead head;
        for (int count = kKeepAliveMaxCount; count > 0; --count) {
            switch (connection.readRequest(svr_sock_, head)) {
            case localfileserver::Connection::Next::Request:
                break;
            case localfileserver::Connection::Next::Closed:
                return true;
            case localfileserver::Connection::Next::BadRequest:
                // What follows a head that cannot be read cannot be told apart.
                connection.send(localfileserver::bareHead(400, true, 0, 0));
                return false;
            case localfileserver::Connection::Next::UriTooLong:
                connection.send(localfileserver::bareHead(414, true, 0, 0));
                return false;
            }
            // A body of unknown length, or one too large to read through,
            // leaves the connection's next bytes unknown.
            const bool bodyKept = !head.chunked && head.contentLength <= kMaxSkippedBody;
            const bool closing = count == 1 || head.wantsClose || !bodyKept;
            std::optional<HeldHead> held;
            if (head.contentLength > 0 && bodyKept) {
                held.emplace(head);
                if (head.expectsContinue &&
                    !connection.send(localfileserver::bareHead(100, false, 0, 0)))
                    return false;
                if (!connection.skipBody(head.contentLength))
                    return false;
            }
            if (!answer(connection, head, closing))
                return false;
            connection.finishRequest();
            if (closing)
                return true;
        }
        return true;
    }

    // A reply of a status alone, keeping the connection unless `closing`.
    static bool refuse(localfileserver::Connection& connection, int status, bool closing) {
        return connection.send(
            localfileserver::bareHead(status, closing, kKeepAliveTimeoutSeconds, kKeepAliveMaxCount));
    }

    // Sends the reply to `head`; false when the connection broke.
    bool answer(localfileserver::Connection& connection, const localfileserver::RequestHead& head, bool closing) {
        const bool isHead = head.method == "HEAD";
        if (!mount_ || (!isHead && head.method != "GET"))
            return refuse(connection, 404, closing);
        std::vector<localfileserver::ByteRange> asked;
        if (head.hasRange) {
            std::optional<std::vector<localfileserver::ByteRange>> ranges = localfileserver::parseByteRanges(head.range);
            // A Range that is not one is refused before the path is looked at.
            if (!ranges)
                return refuse(connection, 416, closing);
            asked = std::move(*ranges);
        }
        localfileserver::Reply reply;
        serve(*mount_, head, asked, reply);
        std::string replyHead =
            localfileserver::replyHead(reply, closing, kKeepAliveTimeoutSeconds, kKeepAliveMaxCount);
        if (isHead || reply.length == 0)
            return connection.send(replyHead);
        if (reply.text) {
            // Head and body in one segment.
            replyHead.append(*reply.text, reply.first, reply.length);
            return connection.send(replyHead);
        }
        return connection.sendWithFile(replyHead, reply.file.fd, off_t(reply.first), reply.length);
    }

    std::optional<Mount> mount_;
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
        server->mount(std::move(mount));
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
