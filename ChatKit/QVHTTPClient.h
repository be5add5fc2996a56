#pragma once

#include "ChatKit/QVOperationNetworkKit.h"

#include <QString>
#include <QVariantMap>

// The chat kit's small JSON client. GETPath and POSTPath put the base
// address kept in the user defaults under kBaseURLDefaultsKey (written
// there from the app's settings file) in front of the path, as text;
// DELETEPath sends a POST to the path as given. Each request runs as a
// QVOperationNetworkKit with the handlers (see there): a reply of 200-299
// hands its body as JSON (none when it is not JSON) to the success handler.
// Without a base address nothing is sent and the failure handler gets an
// error.
class QVHTTPClient {
public:
    static inline const QString kBaseURLDefaultsKey = QStringLiteral("QVHTTPClientBaseURL");
    static constexpr int kTimeoutMs = 30000;

    using JSONSuccessHandler = QVOperationNetworkKit::JSONSuccessHandler;
    using FailureHandler = QVOperationNetworkKit::FailureHandler;

    static void GETPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                        FailureHandler failure);
    static void POSTPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                         FailureHandler failure);
    static void DELETEPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                           FailureHandler failure);

    // A request with a 30-s bound whose body is the parameters as "key=value"
    // pairs joined by "&" (keys in order, each side the value's text escaped
    // by URLEncoding::urlEncodedUTF8String, UTF-8), for every method, GET
    // included. No content type is named (the transport's form default goes).
    static QVURLRequest requestWithURLString(const QString& urlString, os::net::Method method,
                                             const QVariantMap& parameters);

private:
    static void start(const QString& urlString, os::net::Method method, const QVariantMap& parameters,
                      JSONSuccessHandler success, FailureHandler failure);
};
