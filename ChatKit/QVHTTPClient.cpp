/*
 * Turns a path and a parameter map into a request and runs it as a network operation. The public
 * calls differ in how they form the address and which method they name, then share one start
 * routine. Nothing is kept between calls: the base address is read from the user defaults each
 * time, so a change there applies to the next request.
 */
#include "ChatKit/QVHTTPClient.h"

#include "ChatKit/URLEncoding.h"
#include "os/foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

// The text a value stands for: scalars as themselves, lists and maps as JSON.
QString describe(const QVariant& value) {
    const int type = value.metaType().id();
    // QVariant::toString() does not give the contents of such values in general, so a list of 1
    // and 2 is written as "[1,2]", while the number 5 is simply "5".
    if (type == QMetaType::QVariantList || type == QMetaType::QVariantMap || type == QMetaType::QStringList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

}  // namespace

void QVHTTPClient::GETPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                           FailureHandler failure) {
    const QString base = os::UserDefaults::standard().value(kBaseURLDefaultsKey).toString();
    // The two are joined with no slash added, so one of them has to bring it. An empty base gives
    // an empty address, not the bare path.
    start(base.isEmpty() ? QString() : base + path, os::net::Method::Get, parameters, std::move(success),
          std::move(failure));
}

void QVHTTPClient::POSTPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                            FailureHandler failure) {
    const QString base = os::UserDefaults::standard().value(kBaseURLDefaultsKey).toString();
    start(base.isEmpty() ? QString() : base + path, os::net::Method::Post, parameters, std::move(success),
          std::move(failure));
}

void QVHTTPClient::DELETEPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                              FailureHandler failure) {
    start(path, os::net::Method::Post, parameters, std::move(success), std::move(failure));
}

QVURLRequest QVHTTPClient::requestWithURLString(const QString& urlString, os::net::Method method,
                                                const QVariantMap& parameters) {
    QStringList pairs;
    // QVariantMap iterates in key order, so b = 2 and a = 1 give "a=1&b=2". Both texts go through
    // a single arg() call, which fills the markers in one pass; chained calls could take a "%20"
    // in the escaped key for a marker.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs.append(QStringLiteral("%1=%2").arg(URLEncoding::urlEncodedUTF8String(it.key()),
                                                 URLEncoding::urlEncodedUTF8String(describe(it.value()))));
    return QVURLRequest{urlString, method, pairs.join(QLatin1Char('&')).toUtf8(), kTimeoutMs};
}

void QVHTTPClient::start(const QString& urlString, os::net::Method method, const QVariantMap& parameters,
                         JSONSuccessHandler success, FailureHandler failure) {
    auto operation = QVOperationNetworkKit::operationWithRequest(requestWithURLString(urlString, method, parameters));
    // Both handlers are in place before the request starts, so no result can arrive without them.
    operation->setJSONSuccessHandler(std::move(success));
    operation->setFailureHandler(std::move(failure));
    operation->startRequest();
}
