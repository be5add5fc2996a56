#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace os::net {
class LocalFileServer;
}

// The stored answers of the recorded class being played, on a loopback HTTP
// server of the app's own (os::net::LocalFileServer): the room page's
// requests for stored addresses are redirected here, so its XHRs and media
// get the stored status, header fields and byte ranges, which a web-engine
// scheme handler cannot give them.
//
// An address is "http://127.0.0.1:<port>/<secret>/<cache name>": the secret
// is made once per run, and only the cache names of the served class's
// stored responses answer (a body file beside its row); any other path,
// another class's name included, is not found. Cookies are neither stored
// nor sent. Every answer allows the page's origin to read it.
//
// The index of stored names is read on a background queue when a class is
// served; until it is read, no address is handed out. Thread-safe.
class LumbrixOfflineServer {
public:
    static LumbrixOfflineServer& shared();

    LumbrixOfflineServer();
    ~LumbrixOfflineServer();
    LumbrixOfflineServer(const LumbrixOfflineServer&) = delete;
    LumbrixOfflineServer& operator=(const LumbrixOfflineServer&) = delete;

    // Serves the store of `playbackID` from now on (listening when it does
    // not yet); an id that names no class folder serves nothing.
    void serveClass(const QString& playbackID);
    // Serves nothing and stops listening.
    void stop();
    // Off the main thread: returns once the served class's index is read
    // (reading it here when no one has started to).
    void waitForIndex();

    // Where the stored answer to `url` is served; empty when the index is
    // not read yet or holds no answer for it. Reads no file.
    QUrl addressFor(const QUrl& url) const;
    // The class served, and "http://127.0.0.1:<port>/<secret>/" (empty when
    // not listening).
    QString playbackID() const;
    QString address() const;

    // The header fields a stored header (a JSON object) is served with:
    // every field but those of the transfer (length, ranges, encoding,
    // connection), cookies and cross-origin rules. Bytes from the store:
    // anything that is not a JSON object gives none.
    using Fields = QList<QPair<QByteArray, QByteArray>>;  // LumbrixHeaderFields
    static Fields servedFields(const QByteArray& storedHeader);

private:
    struct Index;
    std::optional<Fields> answer(const QString& cacheName, const QByteArray& origin, QString* file) const;
    void readIndex(const std::shared_ptr<Index>& index);

    mutable std::mutex lock_;
    std::condition_variable indexRead_;
    std::shared_ptr<Index> index_;
    std::unique_ptr<os::net::LocalFileServer> server_;
    QString secret_;
};
