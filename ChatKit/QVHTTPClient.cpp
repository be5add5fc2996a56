#include "ChatKit/QVHTTPClient.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

os::net::HttpClient& client() {
    static os::net::HttpClient* shared = [] {
        auto* made = new os::net::HttpClient();  // lives as long as the process
        made->setTimeoutMs(QVHTTPClient::kTimeoutMs);
        return made;
    }();
    return *shared;
}

// The base address of the setting with the path below it; empty without a setting.
QString belowBase(const QString& path) {
    QString base = os::UserDefaults::standard().value(QVHTTPClient::kBaseURLDefaultsKey).toString();
    if (base.isEmpty())
        return {};
    if (!base.endsWith(QLatin1Char('/')))
        base.append(QLatin1Char('/'));
    return QUrl(base).resolved(QUrl(path)).toString(QUrl::FullyEncoded);
}

// A JSON fragment: the body wrapped in "[" "]" gives exactly one element.
QJsonValue parseJSON(const QByteArray& body) {
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]");
    return document.isArray() && document.array().size() == 1 ? document.array().first() : QJsonValue::Null;
}

}  // namespace

void QVHTTPClient::GETPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                           FailureHandler failure) {
    send(os::net::Method::Get, belowBase(path), parameters, std::move(success), std::move(failure));
}

void QVHTTPClient::POSTPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                            FailureHandler failure) {
    send(os::net::Method::Post, belowBase(path), parameters, std::move(success), std::move(failure));
}

void QVHTTPClient::DELETEPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                              FailureHandler failure) {
    send(os::net::Method::Post, path, parameters, std::move(success), std::move(failure));
}

void QVHTTPClient::send(os::net::Method method, const QString& address, const QVariantMap& parameters,
                        JSONSuccessHandler success, FailureHandler failure) {
    const QUrl url(address);
    if (address.isEmpty() || !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        os::dispatchMain([address, failure = std::move(failure)] {
            if (failure)
                failure({}, {}, os::Error(os::kURLErrorDomain, -1002,
                                          {{os::kLocalizedDescriptionKey,
                                            QStringLiteral("No http(s) address for \"%1\"").arg(address)}}));
        });
        return;
    }
    client().request(method, address, parameters,
                     [success = std::move(success), failure = std::move(failure)](
                         const os::net::Response& response, std::optional<os::Error> error) {
                         if (!error) {
                             if (success)
                                 success(parseJSON(response.body), response);
                             return;
                         }
                         const QVariant status = error->userInfo().value(os::kResponseStatusKey);
                         if (!failure)
                             return;
                         if (status.isValid()) {
                             os::net::Response answered = response;
                             answered.status = status.toInt();
                             failure(error->userInfo().value(os::kResponseDataKey).toByteArray(), answered, std::nullopt);
                         } else {
                             failure({}, response, std::move(error));
                         }
                     });
}
