/*
 * Sends a request on an HTTP client created for that one call and hands its outcome to the handler
 * as a TLSiteReply. A transport failure leaves the JSON undefined and sets only its own error. A
 * received body is parsed: one that is not JSON gives a parse error, while an "error" member is
 * reported beside the JSON. The maker's base addresses come from the user defaults, with built-in
 * fallbacks.
 */
#include "Models/TLSiteRequest.h"

#include "Helpers/TLClientKeeper.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/JsonFragment.h"

#include <QJsonObject>

#include <memory>

namespace {

const QString kDefaultMakerOpenAPIBase = QStringLiteral("https://open.tolvane.com/");
const QString kDefaultMakerSiteBase = QStringLiteral("http://www.tolvane.com/");
constexpr int kJSONReadErrorCode = 3840;

QUrl baseURLFromDefaults(const QString& key, const QString& fallback) {
    QString base = os::UserDefaults::standard().string(key);
    if (base.isEmpty())
        base = fallback;
    // Without the final slash, resolving a relative path against the base would replace its last
    // segment: "/api" with "v1" gives "/v1", "/api/" gives "/api/v1".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base);
}

os::Error parseError() {
    return os::Error(os::kCocoaErrorDomain, kJSONReadErrorCode,
                     {{os::kLocalizedDescriptionKey,
                       QStringLiteral("The data couldn't be read because it isn't in the correct format.")}});
}

os::Error replyError(const QJsonValue& errorMember) {
    QVariantMap details;
    // An object keeps all its entries as details; any other value goes under "message", so
    // "expired" ends up as both message and description.
    if (errorMember.isObject())
        details = errorMember.toObject().toVariantMap();
    else
        details.insert(QStringLiteral("message"), errorMember.toVariant());
    const QString message = details.value(QStringLiteral("message")).toString();
    // A description the server sent itself is not overwritten.
    if (!message.isEmpty() && !details.contains(os::kLocalizedDescriptionKey))
        details.insert(os::kLocalizedDescriptionKey, message);
    return os::Error(os::kURLErrorDomain, kTLSiteReplyErrorCode, details);
}

}  // namespace

QUrl TLMakerOpenAPIBaseURL() { return baseURLFromDefaults(kTLMakerOpenAPIBaseURLKey, kDefaultMakerOpenAPIBase); }
QUrl TLMakerSiteBaseURL() { return baseURLFromDefaults(kTLMakerSiteBaseURLKey, kDefaultMakerSiteBase); }

QUrl TLURLByAppendingPathComponent(const QUrl& base, const QString& component) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The component is plain text here: a "%" in it gets encoded and is not read as an escape.
    url.setPath(path + component);
    return url;
}

TLSiteReply TLReadSiteReply(const QByteArray& body) {
    TLSiteReply reply;
    const std::optional<QJsonValue> parsed = os::net::parseJSONFragment(body);
    if (!parsed) {
        reply.json = QJsonValue(QJsonValue::Undefined);
        reply.parseError = parseError();
        return reply;
    }
    reply.json = *parsed;
    if (reply.json.isObject()) {
        const QJsonObject object = reply.json.toObject();
        const auto member = object.constFind(QLatin1String("error"));
        // Only a missing or null member means no error; false, 0 or an empty text still sets
        // replyError.
        if (member != object.constEnd() && !member->isNull())
            reply.replyError = replyError(*member);
    }
    return reply;
}

void TLSendSiteRequest(os::net::Method method, const QUrl& url, const QVariantMap& params,
                       TLSiteReplyHandler handler) {
    auto client = std::make_shared<os::net::HttpClient>();
    auto keeper = std::make_shared<TLClientKeeper>(client);
    // The completion captures the keeper, so it outlives this function. It is released before the
    // handler check, which covers calls without a handler too.
    client->request(method, url.toString(QUrl::FullyEncoded), params,
                    [keeper, handler = std::move(handler)](const os::net::Response& response,
                                                           std::optional<os::Error> error) {
                        keeper->release();
                        if (!handler)
                            return;
                        if (error) {
                            TLSiteReply failed;
                            failed.json = QJsonValue(QJsonValue::Undefined);
                            failed.transportError = std::move(error);
                            handler(failed);
                            return;
                        }
                        handler(TLReadSiteReply(response.body));
                    });
}
