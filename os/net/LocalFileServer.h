#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace os::net {

// A small HTTP server on the loopback interface that hands the files of one
// folder to GET requests, for the media player: byte ranges
// (206, or 416 with "Content-Range: bytes */<size>" when none fits the
// file), a "Cache-Control: max-age=<cache age>" on every file, bodies read
// from disk as they are sent. It listens on 127.0.0.1 only and answers on
// threads of its own; the object itself is started and stopped from one
// thread. A request for several ranges gets the whole file; a Range value
// that is no byte range, 416 with no Content-Range.
//
// Connections are kept alive for up to 1000 requests (5 s idle at most),
// HTTP/1.0 ones only when asked. Methods other than GET and HEAD are not
// found; a body after any request is read past (up to 1 MiB; a larger or
// chunked one ends the connection after the reply). A head that cannot be
// read gets 400 (414 for a target over 8 KiB) and ends its connection: what
// follows it cannot be told apart. Each reply that ends its connection says
// so ("Connection: close").
//
// The request path is percent-decoded and taken apart at "/"; empty and "."
// parts are dropped. Not found (404): a ".." part, an encoded "/" ("%2F"),
// a "\" (plain or encoded), a NUL, a path outside the base path, a folder
// (there is no index file), anything but a regular file, and a symbolic
// link that leads out of the folder (links inside it are followed). Files
// are served in whatever state they have on disk at the time of the request.
//
// A base path made of a secret ("/<random>/") keeps the files from other
// local users: whoever cannot read the addresses handed out finds nothing.
class LocalFileServer {
public:
    static inline const QString kErrorDomain = QStringLiteral("os.net.LocalFileServer");
    enum ErrorCode {
        CannotListen = 1,  // the port is taken or may not be used
    };
    // User-info keys of CannotListen: the port asked for (int) and the
    // system's error number (int, 0 when it gave none).
    static inline const QString kPortKey = QStringLiteral("port");
    static inline const QString kErrnoKey = QStringLiteral("errno");

    LocalFileServer();
    // Stops the server.
    ~LocalFileServer();
    LocalFileServer(const LocalFileServer&) = delete;
    LocalFileServer& operator=(const LocalFileServer&) = delete;

    // Serves the files below `directoryPath` under the request paths below
    // `basePath` ("/" for all). The folder need not exist yet: each request
    // looks it up. Takes effect at the next start(); one folder per server.
    void mountFolder(const QString& basePath, const QString& directoryPath, std::chrono::seconds cacheAge);
    // Of the folder, only files inside these subfolders (file paths
    // relative to it, not escaped) are served, wherever their links lead;
    // anything else is not found. Empty, the default: the whole folder. Takes effect at the next
    // start().
    void serveOnly(const QStringList& subfolders);
    // Instead of a folder: `lookup` names, for each request below
    // `basePath` ("/" for all), the file that answers it and its header
    // fields; nothing: not found. It gets the request path's parts after
    // the base path, decoded and checked as above (no "..", encoded "/",
    // "\" or NUL), and the request's Origin field. The file is served as
    // a folder's is (ranges, 416), with exactly these fields beside the
    // framing ones ("Content-Type" among them names its type; any
    // "Content-Length", "Content-Range", "Transfer-Encoding" or
    // "Connection" is dropped) and no Cache-Control of its own. The lookup
    // runs on the server's threads, for every request; it must be
    // thread-safe. Takes effect at the next start(); replaces a folder.
    struct LookupRequest {
        QStringList parts;
        QByteArray origin;
    };
    struct LookupAnswer {
        QString file;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    using Lookup = std::function<std::optional<LookupAnswer>(const LookupRequest& request)>;
    void mountLookup(const QString& basePath, Lookup lookup);
    // Playlists (".m3u8") may name their segments and keys by absolute
    // addresses written for this server before it had its port and base
    // path: an address line or a URI attribute that begins with one of
    // `prefixes` ("http://127.0.0.1:8080/") is served with that prefix
    // replaced by address(); the file on disk stays as it is. Takes effect
    // at the next start().
    void servePlaylistAddressesHere(const QStringList& prefixes);

    // Listens on 127.0.0.1:`port` (0: a free port), stopping a server this
    // object ran before. A port taken by another socket is an error: the
    // server then is stopped.
    std::optional<Error> start(int port);
    // Closes the listening socket and every connection at once, then waits
    // for the requests in progress to end (at their next read or write).
    // Nothing happens when the server is not running.
    void stop();

    bool isRunning() const;
    // The port listened on; 0 when not running.
    int port() const;
    // "http://127.0.0.1:<port><base path>", ending in "/": where the files
    // are served; empty when not running.
    QString address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace os::net
