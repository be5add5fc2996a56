/*
 * Runs an HTTP or HTTPS server on httplib that logs requests and answers them from the first
 * source that matches: a programmed reply, a handler, a served folder, a fixture, or else a 404.
 * handle() is the path of a request: record and log it, find the reply, filter it, wait out a hold
 * or delay, hand it to httplib and tell the observer. Request threads and callers share the
 * settings and the log under one mutex, and one condition variable signals changes to both.
 * Callbacks taken from the settings run outside that mutex. useTls() has to come before start(),
 * which chooses the kind of server.
 */
#include "demo/SchoolServer.h"

#include "demo/ByteRanges.h"

#include "demo/ConnectionServer.h"
#include "demo/FixtureRoutes.h"
#include "demo/live/ServerLoop.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>

namespace demo {

namespace {

// Generated bodies are made in pieces of this size, so a large one does not lie in memory whole.
constexpr size_t kGeneratedPiece = 64 * 1024;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string rawQueryOf(const std::string& target) {
    size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    // The request line as received is preferred where the connection server has it; otherwise
    // httplib's target serves.
    const std::string rawTarget = ConnectionServer::currentRawTarget();
    r.rawQuery = rawQueryOf(rawTarget.empty() ? req.target : rawTarget);
    // Parsed from the raw text and not taken from httplib's parameters, a multimap that does not
    // keep the order between different names.
    r.query = parseUrlEncoded(r.rawQuery);
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    r.body = req.body;
    r.remotePort = req.remote_port;
    const std::string contentType = req.get_header_value("Content-Type");
    // A prefix test, so that a "; charset=..." behind the type is accepted.
    if (startsWith(contentType, "application/x-www-form-urlencoded")) r.form = parseUrlEncoded(req.body);
    for (const auto& [name, file] : req.files)
        r.parts.push_back({file.name, file.filename, file.content_type, file.content});
    return r;
}

// {"error":{"code":404,"message":"No route for METHOD /path"}}
std::string notFoundBody(const RecordedRequest& r) {
    const QJsonObject error{{"code", 404},
                            {"message", QString::fromStdString("No route for " + r.method + " " + r.path)}};
    return QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact).toStdString();
}

// The fixture body with its "version" member replaced; a body that is not a
// JSON object stays as it is.
std::string withVersion(const std::string& body, const std::string& version) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return body;
    QJsonObject object = document.object();
    // Adds the member when the fixture has none.
    object.insert("version", QString::fromStdString(version));
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

// The file a "/hls/..." path names inside `folder`, or none: every segment
// must be a plain name (no "", ".", "..", backslash or NUL), and the file a
// regular file that is no symbolic link.
std::optional<std::filesystem::path> folderFile(const std::string& folder, const std::string& prefix, const std::string& path) {
    namespace fs = std::filesystem;
    if (folder.empty() || !startsWith(path, prefix)) return std::nullopt;
    fs::path file(folder);
    // getline() yields no empty segment after a final slash: "a/b/" gives "a" and "b". That is why
    // the last check looks at the slash itself.
    std::istringstream segments(path.substr(prefix.size()));
    int count = 0;
    for (std::string segment; std::getline(segments, segment, '/'); ++count) {
        // The string is built with its length, 2, or it would end before the NUL.
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find_first_of(std::string("\\\0", 2)) != std::string::npos)
            return std::nullopt;
        file /= segment;
        std::error_code ec;
        // Tested at each level, so a linked directory on the way is refused like a linked file. A
        // missing entry passes here and fails the regular file check below.
        if (fs::is_symlink(file, ec)) return std::nullopt;
    }
    std::error_code ec;
    // The count is zero when the path is just the prefix.
    if (count == 0 || path.back() == '/' || !fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// The letters a to z over and over: offset 0 is "a", 25 is "z", 26 is "a" again. The byte depends
// on its offset alone, so the content is the same however it is cut into pieces.
char patternByte(size_t offset) { return char('a' + offset % 26); }

}  // namespace

Reply Reply::json(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// `code` goes into the JSON body, `status` is the HTTP status; the two are independent.
Reply Reply::error(int code, const std::string& message, int status) {
    const QJsonObject error{{"code", code}, {"message", QString::fromStdString(message)}};
    return json(status, QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact).toStdString());
}

Reply Reply::drop() {
    Reply r;
    r.dropConnection = true;
    return r;
}

Reply Reply::large(size_t bytes, bool chunked) {
    Reply r;
    r.contentType = "application/octet-stream";
    r.generatedBytes = bytes;
    r.chunked = chunked;
    return r;
}

// Takes a finished reply and adds to it, as delayed() does, so the two can be combined. handle()
// then waits for the release first and for the delay after it.
Reply Reply::held(Reply reply) {
    reply.hold = true;
    return reply;
}

Reply Reply::cut(std::string body, size_t sentBytes, bool holdCut) {
    Reply r;
    r.contentType = "application/octet-stream";
    r.body = std::move(body);
    // Limited to the body's size: 20 bytes of a body of 10 become 10.
    r.cutAfter = std::min(sentBytes, r.body.size());
    r.holdCut = holdCut;
    return r;
}

Reply Reply::delayed(Reply reply, std::chrono::milliseconds delay) {
    reply.delay = delay;
    return reply;
}

// The server, address, port, TLS files and error text are managed by start(), stop() and useTls()
// without the mutex, so those calls belong to one controlling thread. The fields from `programmed`
// on are shared with the request threads and need the mutex.
struct SchoolServer::Impl {
    struct Programmed {
        std::string method;
        std::string path;  // with "?query" when it must match exactly
        Reply reply;
    };

    std::string fixturesDir;
    std::string certFile;
    std::string keyFile;
    FixtureRoutes fixtures;
    std::unique_ptr<httplib::Server> server;
    ServerLoop loop;  // runs server
    int port = -1;
    std::string address = "127.0.0.1";
    std::string error;

    mutable std::mutex mutex;
    // One condition for several events: a logged request, a new hold, a release and the stop. Each
    // waiter checks its own condition again after waking.
    mutable std::condition_variable changed;
    // At most one entry for a method and path, since setReply() removes the former one.
    std::vector<Programmed> programmed;
    struct Handled {
        std::string method;
        std::string path;
        SchoolServer::Handler handler;
    };
    // Entries are added and not replaced; findHandler() searches from the end, so the latest for a
    // route wins.
    std::vector<Handled> handlers;
    std::vector<RecordedRequest> log;
    std::function<void(const RecordedRequest&, int)> observer;
    std::function<void(const RecordedRequest&, Reply&)> replyFilter;
    std::string serverVersion;
    std::string halvicDomain;
    std::map<std::string, std::string> folders;  // by path prefix
    // Goes up by one with each releaseHeld(). A hold compares it with the value it started from,
    // so a release that came before the wait is not lost.
    unsigned long releaseGeneration = 0;
    // Requests waiting in a hold that no release has reached: a release
    // lets all of them go at once.
    int held = 0;
    // Ends holds and delays early, so that stop() need not wait for them.
    bool stopping = false;

    std::string base() const { return (certFile.empty() ? "http://" : "https://") + address + ":" + std::to_string(port); }

    // Caller holds the mutex.
    const Reply* findProgrammed(const RecordedRequest& r) const {
        // A reply for the exact query beats one for the path, and after that the method beats "*".
        // GET /a?x=1 tries GET "/a?x=1", * "/a?x=1", GET "/a", then * "/a".
        const std::string withQuery = r.path + "?" + r.rawQuery;
        const std::string* candidates[] = {&withQuery, &r.path};
        const std::string methods[] = {r.method, "*"};
        for (const std::string* path : candidates) {
            for (const std::string& method : methods) {
                for (auto it = programmed.rbegin(); it != programmed.rend(); ++it) {
                    // Points into `programmed`, so it is valid while the mutex is held; replyFor()
                    // copies the reply before it lets go.
                    if (it->method == method && it->path == *path) return &it->reply;
                }
            }
        }
        return nullptr;
    }

    // Caller holds the mutex.
    SchoolServer::Handler findHandler(const RecordedRequest& r) const {
        // The same order as for programmed replies. The handler is returned as a copy, which can
        // be called after the mutex is released.
        const std::string withQuery = r.path + "?" + r.rawQuery;
        const std::string* candidates[] = {&withQuery, &r.path};
        const std::string methods[] = {r.method, "*"};
        for (const std::string* path : candidates) {
            for (const std::string& method : methods) {
                for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
                    if (it->method == method && it->path == *path) return it->handler;
                }
            }
        }
        return {};
    }

    Reply replyFor(const RecordedRequest& r) const {
        SchoolServer::Handler handler;
        {
            std::lock_guard lock(mutex);
            if (const Reply* p = findProgrammed(r)) return *p;
            handler = findHandler(r);
        }
        // Outside the lock: a handler may take its time or call back into the server.
        if (handler) return handler(r);
        // A path under a served prefix ends here, found or not: a missing file is a 404, and the
        // fixtures are not asked.
        if (const auto served = folderFor(r.path)) return folderReply(r, served->first, served->second);
        if (auto f = fixtures.find(r.method, r.path)) {
            Reply reply;
            reply.status = f->status;
            reply.contentType = f->contentType;
            // Filled in per request, because the port may be known only once the server has bound
            // it.
            reply.body = replaceAll(f->body, "{{base}}", base());
            std::string version;
            std::string halvic;
            {
                // A second, short lock for the two settings; the substitutions below work on
                // copies.
                std::lock_guard lock(mutex);
                version = serverVersion;
                halvic = halvicDomain;
            }
            // Without a domain the marker stays in the body as it is.
            if (!halvic.empty()) reply.body = replaceAll(reply.body, "{{halvic}}", halvic);
            if (!version.empty() && r.method == "GET" && r.path == "/systeminfo")
                reply.body = withVersion(reply.body, version);
            return reply;
        }
        return Reply::json(404, notFoundBody(r));
    }

    // The folder serving `path`, with its prefix; nothing when none does.
    std::optional<std::pair<std::string, std::string>> folderFor(const std::string& path) const {
        std::lock_guard lock(mutex);
        // The map runs in the order of its prefixes and the first match wins: with "/a/" and
        // "/a/b/" both set, "/a/b/x" is served by the folder of "/a/".
        for (const auto& [prefix, folder] : folders)
            if (startsWith(path, prefix)) return std::make_pair(prefix, folder);
        return std::nullopt;
    }

    Reply folderReply(const RecordedRequest& r, const std::string& prefix, const std::string& folder) const {
        // Methods other than GET find no file and get the same 404.
        const auto file = r.method == "GET" ? folderFile(folder, prefix, r.path) : std::nullopt;
        if (!file) return Reply::json(404, notFoundBody(r));
        std::ifstream in(*file, std::ios::binary);
        if (!in.is_open()) return Reply::json(404, notFoundBody(r));
        std::ostringstream content;
        content << in.rdbuf();
        Reply reply;
        // Playlists are rewritten with the server's address and sent whole; the other files below
        // go out as their own bytes through fileReply().
        if (file->extension() == ".m3u8") {
            reply.contentType = "application/vnd.apple.mpegurl";
            reply.body = replaceAll(content.str(), "{{base}}", base());
            return reply;
        }
        struct stat info {};
        // A file whose time cannot be read counts as changed at time 0.
        const std::time_t modified = ::stat(file->c_str(), &info) == 0 ? info.st_mtime : 0;
        std::string bytes = content.str();
        // Has to be made before the next line moves `bytes` away.
        const FileValidators validators = fileValidators(bytes.size(), modified);
        return fileReply(r, std::move(bytes), "application/octet-stream", validators);
    }

    // `since` is the release generation when the request was logged, or when
    // its previous hold ended: a releaseHeld() after that point lets this
    // hold go, however early it came, and a request held twice (before its
    // head, then in its body) needs a release for each.
    void waitWhileHeld(unsigned long& since) {
        std::unique_lock lock(mutex);
        // A request logged at generation 3 and released before it gets here finds 4 and passes at
        // once. It leaves with `since` at 4, so a second hold waits for generation 5.
        if (releaseGeneration == since) {
            // Not counted down on leaving: releaseHeld() and stop() set the count to zero as they
            // let the holds go.
            ++held;
            changed.notify_all();
            changed.wait(lock, [&] { return stopping || releaseGeneration != since; });
        }
        since = releaseGeneration;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r = record(req);
        // Shared, because the provider of a cut body uses it after handle() has returned.
        auto releasedSince = std::make_shared<unsigned long>(0);
        {
            std::lock_guard lock(mutex);
            // Logged before the reply is looked up, so a caller can wait for a request that is
            // still being held. The generation is read under the same lock: a release by someone
            // who has seen the request in the log is newer than this value and reaches it.
            log.push_back(r);
            *releasedSince = releaseGeneration;
            changed.notify_all();
        }
        Reply reply = replyFor(r);
        std::function<void(const RecordedRequest&, Reply&)> filter;
        {
            std::lock_guard lock(mutex);
            // Copied so that the filter runs without the mutex and may call back into the server,
            // which locks it again. The observer below is treated alike.
            filter = replyFilter;
        }
        if (filter) filter(r, reply);
        // After the filter, which may itself turn the reply into a held, delayed or dropped one.
        if (reply.hold) waitWhileHeld(*releasedSince);
        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex);
            // A plain sleep would make stop() wait for the delay; this one ends as soon as
            // stopping is set.
            changed.wait_for(lock, reply.delay, [&] { return stopping; });
        }

        int status = reply.status;
        if (reply.dropConnection) {
            ConnectionServer::dropCurrentConnection();
            // The observer gets 0 for a dropped connection, as no status was sent.
            status = 0;
        } else {
            // httplib cuts every reply to a request's Range on its own (a 200
            // included); a reply that has answered the Range is sent whole.
            if (reply.rangesApplied) const_cast<httplib::Request&>(req).ranges.clear();
            res.status = reply.status;
            for (const auto& [name, value] : reply.headers) res.set_header(name, value);
            if (reply.generatedBytes > 0) {
                const size_t total = reply.generatedBytes;
                if (reply.chunked) {
                    // No length is declared. httplib calls the provider with a growing offset
                    // until done() marks the end.
                    res.set_chunked_content_provider(reply.contentType, [total](size_t offset, httplib::DataSink& sink) {
                        if (offset >= total) {
                            sink.done();
                            return true;
                        }
                        // The last piece is the shorter rest: 100000 bytes go out as 65536 and
                        // 34464.
                        std::string piece(std::min(kGeneratedPiece, total - offset), '\0');
                        for (size_t i = 0; i < piece.size(); ++i) piece[i] = patternByte(offset + i);
                        return sink.write(piece.data(), piece.size());
                    });
                } else {
                    res.set_content_provider(total, reply.contentType,
                                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                                                 // `length` is what is still to be sent. Writing less
                                                 // is fine: httplib calls again with the next offset.
                                                 std::string piece(std::min(kGeneratedPiece, length), '\0');
                                                 for (size_t i = 0; i < piece.size(); ++i)
                                                     piece[i] = patternByte(offset + i);
                                                 return sink.write(piece.data(), piece.size());
                                             });
                }
            } else if (reply.cutAfter) {
                // A provider with a length: the head declares the whole body
                // (and httplib leaves it uncompressed).
                auto body = std::make_shared<const std::string>(std::move(reply.body));
                const size_t sent = *reply.cutAfter;
                const bool holdCut = reply.holdCut;
                res.set_content_provider(
                    body->size(), reply.contentType,
                    [this, body, sent, holdCut, releasedSince](size_t offset, size_t length, httplib::DataSink& sink) {
                        // With a body of 100 bytes cut at 40, the first call writes 40 at most.
                        // The call at offset 40 waits if asked to, then drops the connection, so
                        // the client is left 60 bytes short of the declared length.
                        if (offset < sent) return sink.write(body->data() + offset, std::min(length, sent - offset));
                        // This wait may be the request's second; `since` moved on with the first,
                        // so it needs a release of its own.
                        if (holdCut) waitWhileHeld(*releasedSince);
                        ConnectionServer::dropCurrentConnection();
                        // False tells httplib that the body has failed and nothing more will come.
                        return false;
                    });
            } else {
                res.set_content(reply.body, reply.contentType);
            }
        }
        std::function<void(const RecordedRequest&, int)> notify;
        {
            std::lock_guard lock(mutex);
            notify = observer;
        }
        // Runs once the reply is set up; httplib writes it after handle() returns.
        if (notify) notify(r, status);
    }
};

std::string SchoolServer::defaultFixturesDir() { return DEMO_FIXTURES_DIR; }

SchoolServer::SchoolServer(std::string fixturesDir) : impl_(std::make_unique<Impl>()) {
    impl_->fixturesDir = std::move(fixturesDir);
}

// The request handlers refer to impl_, so the server has to be stopped before impl_ is destroyed.
SchoolServer::~SchoolServer() { stop(); }

int SchoolServer::start(int port) { return start(port, "127.0.0.1"); }

int SchoolServer::start(int port, const std::string& address) {
    // Starting again replaces a running server. Programmed replies, handlers, folders and the log
    // survive the restart.
    stop();
    Impl& d = *impl_;
    d.error.clear();
    d.address = address;
    // Fixtures are loaded at each start. On failure `error` has the reason and no server exists,
    // so isRunning() is false.
    if (!d.fixtures.load(d.fixturesDir, d.error)) return -1;

    if (d.certFile.empty()) {
        d.server = std::make_unique<ConnectionServer>();
    } else {
        auto tls = std::make_unique<httplib::SSLServer>(d.certFile.c_str(), d.keyFile.c_str());
        if (!tls->is_valid()) {
            d.error = "cannot read the certificate " + d.certFile;
            return -1;
        }
        // Takes the place of httplib's default socket options. SO_REUSEADDR lets a fixed port be
        // bound again soon after a stop.
        tls->set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        d.server = std::move(tls);
    }
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.handle(req, res); };
    const std::string any = ".*";
    d.server->Get(any, handler);
    if (d.certFile.empty()) {
        d.server->Post(any, handler);
    } else {
        // httplib refuses form bodies above 8 KiB in ordinary handlers; the
        // https services (the Lumbrix provider's log batches) take them
        // whole through a content reader. Multipart bodies arrive unparsed.
        d.server->Post(any, [&d](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
            // The incoming request is const and has no body yet, so a copy is filled piece by
            // piece and handled as if it had come whole.
            httplib::Request whole = req;
            reader([&whole](const char* data, size_t length) {
                whole.body.append(data, length);
                return true;
            });
            d.handle(whole, res);
        });
    }
    d.server->Put(any, handler);
    d.server->Patch(any, handler);
    d.server->Delete(any, handler);
    d.server->Options(any, handler);

    // Port 0 lets the system choose and returns its choice; a fixed port is reported back as
    // given.
    int bound = port == 0 ? d.server->bind_to_any_port(address)
                          : (d.server->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        d.error = "cannot listen on " + address + ":" + std::to_string(port);
        // isRunning() goes by this pointer, so a server that could not bind must not stay.
        d.server.reset();
        return -1;
    }
    {
        std::lock_guard lock(d.mutex);
        // Left true by an earlier stop(), which would let the holds and delays of this run pass at
        // once.
        d.stopping = false;
    }
    // Set before the loop starts, since request threads read it in base().
    d.port = bound;
    d.loop.Start(*d.server);
    return bound;
}

void SchoolServer::stop() {
    Impl& d = *impl_;
    if (!d.server) return;
    {
        std::lock_guard lock(d.mutex);
        // Wakes the requests sleeping in a hold or delay before the loop is stopped, so that their
        // threads can finish.
        d.stopping = true;
        d.held = 0;
        d.changed.notify_all();
    }
    d.loop.Stop();
    d.server.reset();
    d.port = -1;
}

bool SchoolServer::isRunning() const { return impl_->server != nullptr; }
int SchoolServer::port() const { return impl_->port; }
std::string SchoolServer::baseUrl() const { return impl_->base() + "/"; }
std::string SchoolServer::lastError() const { return impl_->error; }
const std::string& SchoolServer::fixturesDir() const { return impl_->fixturesDir; }

// A non-empty certificate file is what makes start() build a TLS server and base() give an https
// address.
void SchoolServer::useTls(std::string certFile, std::string keyFile) {
    impl_->certFile = std::move(certFile);
    impl_->keyFile = std::move(keyFile);
}

void SchoolServer::setReply(const std::string& method, const std::string& path, int status, std::string body,
                            std::string contentType) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    setReply(method, path, std::move(reply));
}

void SchoolServer::setReply(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->programmed;
    // The new reply replaces the one for the same method and path text. "/a" and "/a?x=1" are
    // different entries.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Impl::Programmed& p) { return p.method == method && p.path == path; }),
               list.end());
    list.push_back({method, path, std::move(reply)});
}

void SchoolServer::setDropConnection(const std::string& method, const std::string& path) {
    setReply(method, path, Reply::drop());
}

void SchoolServer::setLargeReply(const std::string& method, const std::string& path, size_t bytes, bool chunked) {
    setReply(method, path, Reply::large(bytes, chunked));
}

// Requests for the route then fall through to less exact replies, handlers, folders and fixtures.
// Without a match nothing changes.
void SchoolServer::removeReply(const std::string& method, const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->programmed;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Impl::Programmed& p) { return p.method == method && p.path == path; }),
               list.end());
}

void SchoolServer::setHandler(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers.push_back({method, path, std::move(handler)});
}

void SchoolServer::clearReplies() {
    std::lock_guard lock(impl_->mutex);
    // Handlers are kept, as they are in a list of their own.
    impl_->programmed.clear();
}

void SchoolServer::releaseHeld() {
    std::lock_guard lock(impl_->mutex);
    // Changed under the mutex together with the count, so a waiter sees both or neither. Requests
    // already logged that have not reached their hold are released too.
    ++impl_->releaseGeneration;
    impl_->held = 0;
    impl_->changed.notify_all();
}

int SchoolServer::heldCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->held;
}

std::vector<RecordedRequest> SchoolServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<RecordedRequest> SchoolServer::requestsTo(const std::string& method, const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->log) {
        // Compares the path without its query, so "/a" finds "/a?x=1" as well; "*" takes any
        // method.
        if ((method == "*" || r.method == method) && r.path == path) out.push_back(r);
    }
    return out;
}

size_t SchoolServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

void SchoolServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    // The counts of requestCount() and waitForRequests() start again from zero.
    impl_->log.clear();
}

bool SchoolServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    return waitForRequests([count](const std::vector<RecordedRequest>& log) { return log.size() >= count; }, timeout);
}

bool SchoolServer::waitForRequests(const LogCondition& done, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // The condition is checked first, so one already met returns at once; at the timeout its last
    // result is returned. `done` runs with the mutex held, so it must work on the log it is given
    // and not call methods here that lock.
    return impl_->changed.wait_for(lock, timeout, [&] { return done(impl_->log); });
}

// An empty version switches the replacement off and the fixture's own value is served.
void SchoolServer::setServerVersion(const std::string& version) {
    std::lock_guard lock(impl_->mutex);
    impl_->serverVersion = version;
}

std::string SchoolServer::serverVersion() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->serverVersion;
}

void SchoolServer::setHalvicDomain(const std::string& domain) {
    std::lock_guard lock(impl_->mutex);
    impl_->halvicDomain = domain;
}

std::string SchoolServer::halvicDomain() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->halvicDomain;
}

void SchoolServer::setHlsFolder(const std::string& folder) { setFolder("/hls/", folder); }

std::string SchoolServer::hlsFolder() const { return folder("/hls/"); }

// The prefix is compared as plain text, so it should end in a slash: "/hls" would also take
// "/hlsx". An empty folder removes the entry.
void SchoolServer::setFolder(const std::string& prefix, const std::string& folder) {
    std::lock_guard lock(impl_->mutex);
    if (folder.empty())
        impl_->folders.erase(prefix);
    else
        impl_->folders[prefix] = folder;
}

std::string SchoolServer::folder(const std::string& prefix) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->folders.find(prefix);
    return found == impl_->folders.end() ? std::string() : found->second;
}

// An empty function switches the filter off, and setObserver() works the same way. A request that
// has already copied the former one still runs it.
void SchoolServer::setReplyFilter(std::function<void(const RecordedRequest&, Reply&)> filter) {
    std::lock_guard lock(impl_->mutex);
    impl_->replyFilter = std::move(filter);
}

void SchoolServer::setObserver(std::function<void(const RecordedRequest&, int status)> observer) {
    std::lock_guard lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

}  // namespace demo
