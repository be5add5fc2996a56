#pragma once

#include "Models/TLRecordReply.h"
#include "os/foundation/Error.h"
#include "os/net/HttpClient.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// Site-level requests (systeminfo, the school site, scanned school codes,
// the maker's directory and update files) do not go through the shared API
// clients: each runs on a fresh plain HTTP client and reads the raw reply
// as JSON itself, top-level fragments allowed.

// Code of the error made from a reply member "error" (URL-loading domain).
inline constexpr int kTLSiteReplyErrorCode = -1100;

// User-defaults keys of the maker's hosts; unset, the built-in defaults apply.
inline const QString kTLMakerOpenAPIBaseURLKey = QStringLiteral("makerOpenAPIBaseURLString");
inline const QString kTLMakerSiteBaseURLKey = QStringLiteral("makerSiteBaseURLString");
// The maker's open API (the school directory; HTTPS) and web site (the
// update files; plain HTTP).
QUrl TLMakerOpenAPIBaseURL();
QUrl TLMakerSiteBaseURL();

// `base` with `component` appended as a path component.
QUrl TLURLByAppendingPathComponent(const QUrl& base, const QString& component);

struct TLSiteReply {
    // The parsed reply; undefined after a transport failure or a body that is not JSON.
    QJsonValue json;
    // Set after a transport failure (nothing else is then set).
    std::optional<os::Error> transportError;
    // Set when the body was not JSON.
    std::optional<os::Error> parseError;
    // Set when the reply is an object with a member "error": code -1100 in
    // the URL-loading domain, the "error" object as its details.
    std::optional<os::Error> replyError;

    // The error that goes beside the mapped model: the reply's "error",
    // else the parse error.
    std::optional<os::Error> replyOrParseError() const { return replyError ? replyError : parseError; }
};

// The record T of a site reply: after a transport failure no record and its
// error; otherwise the reply's "error" (or parse error) beside the record.
template <class T>
TLMappedRecord<T> TLMapSiteRecordReply(const TLSiteReply& reply) {
    if (reply.transportError)
        return {nullptr, reply.transportError};
    return TLMapRecordReply<T>(reply.json, reply.replyOrParseError());
}

using TLSiteReplyHandler = std::function<void(const TLSiteReply& reply)>;

// Sends one request on a fresh plain client (released once it answered).
// GET parameters go into the query, POST parameters into a form body.
void TLSendSiteRequest(os::net::Method method, const QUrl& url, const QVariantMap& params,
                       TLSiteReplyHandler handler);

// The reading of a raw reply body (also usable alone).
TLSiteReply TLReadSiteReply(const QByteArray& body);
