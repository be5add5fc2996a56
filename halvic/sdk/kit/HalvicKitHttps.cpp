#include "halvic/sdk/kit/HalvicKitHttps.h"

#include "os/net/FormEncoding.h"
#include "os/net/HttpClient.h"

namespace hvkit::https {

namespace {

// One client for every site request of the process: it lives as long as
// the process, so a request's completion never outlives its client.
os::net::HttpClient& siteClient()
{
    static os::net::HttpClient* client = [] {
        auto* made = new os::net::HttpClient();
        made->setTimeoutMs(kTimeoutMs);
        return made;
    }();
    return *client;
}

}  // namespace

void post(const QUrl& url, const QByteArray& formBody, std::function<void(const Reply&)> completion)
{
    post(url, formBody, "application/x-www-form-urlencoded", std::move(completion));
}

void post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
          std::function<void(const Reply&)> completion)
{
    siteClient().requestRaw(
        os::net::Method::Post, url.toString(QUrl::FullyEncoded), body, contentType,
        [completion = std::move(completion)](const os::net::Response& response, std::optional<os::Error> error) {
            Reply reply;
            if (!error) {
                reply.body = response.body;
                reply.status = response.status;
            } else if (error->userInfo().contains(os::kResponseStatusKey)) {
                // An HTTP status is an answer, not a transport failure.
                reply.body = error->userInfo().value(os::kResponseDataKey).toByteArray();
                reply.status = error->userInfo().value(os::kResponseStatusKey).toInt();
            } else {
                reply.transportError = std::move(error);
            }
            completion(reply);
        });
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
    for (const auto& [field, value] : fields)
        items << field + QLatin1Char('=') + (secretFields.contains(field) ? QStringLiteral("***") : value);
    return items.join(QLatin1Char('&'));
}

}  // namespace hvkit::https
