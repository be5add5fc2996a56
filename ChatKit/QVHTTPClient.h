#pragma once

#include "os/foundation/Error.h"
#include "os/net/HttpClient.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The chat kit's small JSON client. Paths go below the base address kept
// in the user defaults under kBaseURLDefaultsKey (written there from the
// app's settings file); DELETEPath sends a POST to the path as given. A
// reply of 200-299 hands its body as JSON (null when it is not JSON) to the
// success handler; any other status gives the failure handler the body and
// the reply without an error, and a transport failure the error. Handlers
// run on the main thread; requests time out after 30 s.
class QVHTTPClient {
public:
    static inline const QString kBaseURLDefaultsKey = QStringLiteral("QVHTTPClientBaseURL");
    static constexpr int kTimeoutMs = 30000;

    using JSONSuccessHandler = std::function<void(const QJsonValue& json, const os::net::Response& response)>;
    using FailureHandler =
        std::function<void(const QByteArray& data, const os::net::Response& response, std::optional<os::Error> error)>;

    static void GETPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                        FailureHandler failure);
    static void POSTPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                         FailureHandler failure);
    static void DELETEPath(const QString& path, const QVariantMap& parameters, JSONSuccessHandler success,
                           FailureHandler failure);

private:
    static void send(os::net::Method method, const QString& address, const QVariantMap& parameters,
                     JSONSuccessHandler success, FailureHandler failure);
};
