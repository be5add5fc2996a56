#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace os::net {

enum class Method { Get, Post, Put, Delete, Patch };

struct Response {
    QUrl url;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const;  // case-insensitive, empty when absent
};

struct MultipartPart {
    QString name;
    QString fileName;
    QString mimeType;
    QByteArray data;
};

// The largest reply body a client takes unless told otherwise.
inline constexpr qint64 kDefaultMaxBodyBytes = 64LL * 1024 * 1024;

// A running request; cancel() ends it with an error of code -999 (cancelled).
class RequestHandle {
public:
    virtual ~RequestHandle() = default;
    virtual void cancel() = 0;
};
using RequestHandlePtr = std::shared_ptr<RequestHandle>;

// The HTTP client on libcurl's multi interface, driven by the main event loop. Requests are created on the calling thread
// (the main thread) and complete there, once each, with the reply and no
// error, or with an error. A status outside 200-299 is a failure: its error
// (domain NSURLErrorDomain, code -1011) carries the body under
// kResponseDataKey and the status under kResponseStatusKey. Transport
// failures carry NSURLErrorDomain codes (-1004 cannot connect, -1001 timed
// out, -999 cancelled, -1103 body too large, ...) and a localized description,
// and hand on nothing of the reply. A connection that closes before the body
// its head declared has arrived is -1005 (connection lost), whatever the
// network stack made of it. A request other than GET is never sent twice
// by the transport: when its connection fails once any of it was sent, it
// completes with -1005 and only the caller may send it again (it reuses
// only a connection idle for at most 2 s, before servers close them); a GET whose
// connection closed before any answer is sent once more on a fresh one. The client asks for gzip and deflate replies and
// decodes them itself (-1016 when one does not decode); a caller that sets
// its own Accept-Encoding header gets bodies as sent.
//
// Completions always run later from the main event loop, never inside the
// call that started or cancelled the request: a transfer's completion runs
// on the loop's turn that brought its last byte (a request asked for in it
// goes on the wire at once), other outcomes from a posted event. Requests
// asked for on the main thread go on the wire inside the call that asks for
// them; those asked for on another thread are started on the main thread. Destroying the client (on the main
// thread) ends its running requests without calling their completions.
class HttpClient {
public:
    using Completion = std::function<void(const Response&, std::optional<os::Error>)>;

    // A base whose path does not end in "/" gets one, so that relative paths
    // resolve below its last segment.
    explicit HttpClient(QUrl baseUrl = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const QUrl& baseUrl() const;

    // Headers sent with every later request of this instance, until changed.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
    QByteArray header(const QByteArray& name) const;

    // Bounds the whole request: it fails with -1001 after this long on
    // os::clock. 0 (the default): no bound.
    void setTimeoutMs(int ms);
    // A request that sends and receives nothing for this long fails with
    // -1001; the time runs on os::clock and starts anew whenever data moves.
    // 60 s by default, as on the phone platform; 0: no idle bound.
    void setIdleTimeoutMs(int ms);
    // Replies larger than this fail with code -1103 (checked against the
    // declared length and while the body arrives). Default 64 MiB; negative: no limit.
    void setMaxBodyBytes(qint64 bytes);

    // `path` is resolved against the base address as an already-escaped
    // relative reference (its "?", "=" and "&" keep their meaning), as a
    // relative URL string resolves against a base URL; a full address stays.
    QUrl resolve(const QString& path) const;

    // Parameters go into the query string for GET and DELETE and into a
    // form-encoded body for POST, PUT and PATCH.
    RequestHandlePtr request(Method method, const QString& path, const QVariantMap& params,
                             Completion completion);
    // A JSON body ("application/json"). GET and DELETE send no body: the
    // members of an object go into the query string instead.
    RequestHandlePtr requestJSON(Method method, const QString& path, const QJsonValue& body,
                                 Completion completion);
    // A raw body with its content type (uploads with PUT).
    RequestHandlePtr requestRaw(Method method, const QString& path, const QByteArray& body,
                                const QByteArray& contentType, Completion completion);
    // The reply's body as it arrives: after each piece, the reply's status,
    // the length its head declares (-1 when it declares none) and the bytes
    // received so far, as sent (before any decoding). Runs on the main
    // thread, always before the completion, never after it.
    using Progress = std::function<void(int status, qint64 expectedLength, qint64 receivedLength)>;
    RequestHandlePtr requestRaw(Method method, const QString& path, const QByteArray& body,
                                const QByteArray& contentType, Completion completion, Progress progress);
    // multipart/form-data: the fields first, then the parts.
    RequestHandlePtr upload(const QString& path, const QVariantMap& fields,
                            const QList<MultipartPart>& parts, Completion completion);

    // Requests of every client in the process that were asked for and have
    // not yet been reported: not started, on the wire, or with their
    // completion still waiting to run on the main thread. A request whose
    // client went away, or that has no completion, stops counting once it
    // ended. Tests wait for it to reach 0 before checking that nothing more
    // happens.
    static int requestsInFlight();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Form encoding as the HTTP client sends it (keys sorted, UTF-8, percent-escaped;
// lists as "key[]=" pairs, maps as "key[sub]=", the brackets escaped too; all
// but letters, digits, "-._~/?" is escaped; true/false as 1/0; a null value
// gives the key alone).
QByteArray formEncode(const QVariantMap& params);

}  // namespace os::net
