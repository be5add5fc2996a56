#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The kit's HTTPS requests to the provider's site. They go through the app's
// HTTP client, so the server's certificate is verified against the system's
// anchors and those of the user default "CAFiles"; a certificate that does
// not verify fails the request. Main thread.
namespace hvkit::https {

// Whole-request bound of the site's requests, on os::clock.
inline constexpr int kTimeoutMs = 10000;

// What came back: the body the site answered (also with a status outside
// 200-299, as the platform's data task hands it over), or the transport's
// error and no body.
struct Reply {
    int status = 0;  // the HTTP status; 0 without an answer
    QByteArray body;
    std::optional<os::Error> transportError;
};

// POSTs a form body ("application/x-www-form-urlencoded") to `url`; the
// completion runs once, later, on the main thread.
void post(const QUrl& url, const QByteArray& formBody, std::function<void(const Reply&)> completion);
// The same with a body of another type ("text/xml").
void post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
          std::function<void(const Reply&)> completion);
// GETs `url` (no body); each call's completion runs once, later, on the
// main thread.
void get(const QUrl& url, std::function<void(const Reply&)> completion);

// "field=value&..." built in the given order, each value percent-escaped (a
// value holding "&" or "=" stays one value).
QByteArray formBody(const QList<QPair<QString, QString>>& fields);
// `base` followed by "?" and the fields: the address of a GET whose names
// and values are escaped one by one (all but letters, digits and "-._~").
QUrl withQuery(const QString& base, const QList<QPair<QString, QString>>& fields);
// The same body for a log line: the values of `secretFields` show as "***".
QString redactedForm(const QList<QPair<QString, QString>>& fields, const QStringList& secretFields);

}  // namespace hvkit::https
