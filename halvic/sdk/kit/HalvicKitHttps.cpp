/*
 * Sends GET and POST requests through one shared client and folds each outcome into a Reply. The
 * post and get functions differ only in method, body and content type and pass through send, whose
 * callback sorts the result into an answer or a transport error. The remaining functions turn
 * ordered field lists into escaped queries, form bodies and masked log text.
 */
#include "halvic/sdk/kit/HalvicKitHttps.h"

#include "os/net/FormEncoding.h"
#include "os/net/HttpClient.h"

namespace hvkit::https {

namespace {

// One client for every site request of the process: it lives as long as
// the process, so a request's completion never outlives its client.
os::net::HttpClient& siteClient()
{
    // Allocated once and not deleted, so static destruction at exit cannot remove it under a
    // pending request. The timeout is set before the first request can use the client.
    static os::net::HttpClient* client = [] {
        auto* made = new os::net::HttpClient();
        made->setTimeoutMs(kTimeoutMs);
        return made;
    }();
    return *client;
}

void send(os::net::Method method, const QUrl& url, const QByteArray& body, const QByteArray& contentType,
          std::function<void(const Reply&)> completion)
{
    siteClient().requestRaw(
        method, url.toString(QUrl::FullyEncoded), body, contentType,
        [completion = std::move(completion)](const os::net::Response& response, std::optional<os::Error> error) {
            // Either status and body are filled or transportError is: an error carrying 404 under
            // the status key becomes status 404 with its body and no transportError.
            Reply reply;
            if (!error) {
                reply.status = response.status;
                reply.body = response.body;
            } else if (error->userInfo().contains(os::kResponseStatusKey)) {
                // An HTTP status is an answer, not a transport failure.
                reply.status = error->userInfo().value(os::kResponseStatusKey).toInt();
                reply.body = error->userInfo().value(os::kResponseDataKey).toByteArray();
            } else {
                reply.transportError = std::move(error);
            }
            completion(reply);
        });
}

}  // namespace

void post(const QUrl& url, const QByteArray& formBody, std::function<void(const Reply&)> completion)
{
    send(os::net::Method::Post, url, formBody, "application/x-www-form-urlencoded", std::move(completion));
}

void post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
          std::function<void(const Reply&)> completion)
{
    send(os::net::Method::Post, url, body, contentType, std::move(completion));
}

void get(const QUrl& url, std::function<void(const Reply&)> completion)
{
    send(os::net::Method::Get, url, {}, {}, std::move(completion));
}

QUrl withQuery(const QString& base, const QList<QPair<QString, QString>>& fields)
{
    // Everything but the unreserved characters is escaped: a "?" or "/" in
    // a value stays inside it for every server's parser.
    QByteArray query;
    for (const auto& [field, value] : fields) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(field) + '=' + QUrl::toPercentEncoding(value);
    }
    // The query is already escaped, so it joins the encoded base as bytes; a value "a&b" travels
    // as "a%26b". The "?" is added unconditionally, so the base must not carry a query of its own.
    return QUrl::fromEncoded(QUrl(base).toEncoded() + '?' + query, QUrl::StrictMode);
}

QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [field, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += os::net::formEscape(field) + '=' + os::net::formEscape(value);
    }
    return body;
}

QString redactedForm(const QList<QPair<QString, QString>>& fields, const QStringList& secretFields)
{
    QStringList items;
    // Names match case-sensitively, and values stay unescaped, so the result is for reading and
    // not for sending.
    for (const auto& [field, value] : fields)
        items << field + QLatin1Char('=') + (secretFields.contains(field) ? QStringLiteral("***") : value);
    return items.join(QLatin1Char('&'));
}

}  // namespace hvkit::https
