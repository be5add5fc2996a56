#pragma once

#include "os/foundation/Error.h"
#include "os/net/HttpClient.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// What the user reads when a request or a stream could not reach its server.
QString TLConnectionFailedText();

// The JSON client of the school server (its older mobile API and its REST
// API) and of the maker's push cloud. Every reply reaches the callback as a
// result or an error, never both: an undefined result means "no result".
//
// Headers are set on the instance just before each request and stay on it
// for its later requests until a request sets the same header again.
class TLNetAPIClient {
public:
    using Callback = std::function<void(QJsonValue result, std::optional<os::Error> error)>;

    // Method types of the request forms. Any other value sends nothing.
    enum MethodType : unsigned { GET = 0, POST = 1, PUT = 2, DELETE = 3, PATCH = 4 };

    // User-defaults key of the push cloud's address (plain HTTP, path "/v2/").
    static inline const QString kPushCloudBaseURLKey = QStringLiteral("pushCloudBaseURLString");
    static inline const QString kDefaultPushCloudBaseURLString =
        QStringLiteral("http://cloud.tolvane.com/v2/");

    // The site root of a school's API address: the address without its last
    // path component, query and fragment ("http://host/mapi_v2" ->
    // "http://host/"); "/" when no component is left.
    static QUrl siteRootOfAPIBase(const QString& apiBaseURLString);

    // The school clients: the configuration's apiBaseURLString with its last
    // path component removed. sharedClientV4 also sends the versioned media type.
    static TLNetAPIClient* sharedClient();
    static TLNetAPIClient* sharedClientV4();
    // Built on first use from the user default kPushCloudBaseURLKey
    // (kDefaultPushCloudBaseURLString when unset) and kept until
    // resetPushCloudClient(). The shared clients are released when the
    // application object is destroyed.
    static TLNetAPIClient* pushCloudClient();
    // Drops both school clients; their next use builds them from the current
    // apiBaseURLString. Requests already running still complete.
    static void resetSharedClient();
    // Drops the push cloud client; its next use reads the address again.
    // Requests already running still complete.
    static void resetPushCloudClient();

    explicit TLNetAPIClient(const QUrl& baseURL);
    ~TLNetAPIClient();
    TLNetAPIClient(const TLNetAPIClient&) = delete;
    TLNetAPIClient& operator=(const TLNetAPIClient&) = delete;

    const QUrl& baseURL() const;
    os::net::HttpClient& httpClient();

    // Older mobile API: "<last path component of apiBaseURLString>/<path>",
    // with the user token in "token" (none removes it).
    void requestJSONDataWithPath(const QString& path, const QString& userToken,
                                 const QVariantMap& params, unsigned methodType,
                                 Callback callback = {});
    void requestJSONDataWithPath(const QString& path, const QVariantMap& params,
                                 unsigned methodType, Callback callback = {});
    // Multipart upload to the older mobile API (POST only). `file`["image"] is a
    // list of QImage values sent as JPEG parts "1", "2", ... No error mapping.
    void requestJSONDataWithPath(const QString& path, const QVariantMap& file,
                                 const QVariantMap& params, unsigned methodType,
                                 Callback callback = {});

    // REST API: "api/<path>" with the token in "Auth-Token" and "X-AUTH-TOKEN".
    void newRequestJSONDataWithPath(const QString& path, const QString& userToken,
                                    const QVariantMap& params, unsigned methodType,
                                    Callback callback = {});
    // REST API of the development front controller: "app_dev.php/api/<path>".
    void newRequestJSONDataWithDonePath(const QString& path, const QString& userToken,
                                        const QVariantMap& params, unsigned methodType,
                                        Callback callback = {});

    // Push cloud: the path unchanged, the school's push token in "Auth-Token".
    void pushCloudRequestDataWithPath(const QString& path, const QString& authToken,
                                      const QVariantMap& params, unsigned methodType,
                                      Callback callback = {});

    // The maker's live service: a fresh plain client (no base address), GET
    // and POST only, token in "auth-token"; the decoded reply or the
    // transport error unchanged, no error mapping.
    void requestLiveJSONDataWithPath(const QString& path, const QString& userToken,
                                     const QVariantMap& params, unsigned methodType,
                                     Callback callback);

    // The common sender under the school and push cloud forms: the path as
    // given, relative to the base address.
    void requestWithPath(const QString& path, const QVariantMap& params, unsigned methodType,
                         Callback callback = {});

    // Reply mapping, also usable alone. A failed reply whose body holds the
    // school's error gives that error; any other transport failure keeps its
    // domain and code, with the app's own text for the user in "message" and
    // the transport's description in "NSDebugDescription" (and the log).
    static std::optional<os::Error> handleResponse(const os::Error& error);
    static std::optional<os::Error> handleResponse(const QJsonValue& object);
    static std::optional<os::Error> errorDictionaryHandle(const QJsonObject& reply);
    static QVariantMap errorUserInfoByCode(const QJsonObject& errorObject);

    // UTF-8 percent-escaping of a request path that keeps its URL syntax
    // ("/", "?", "=", "&" ...); "%", "#", blanks and non-ASCII are escaped.
    static QString escapedPath(const QString& path);
    // One identifier (from a record, a push or a page) as one segment of a
    // request path: everything but letters, digits and "-._~" is escaped as
    // UTF-8, and "." and ".." are escaped whole. The request forms escape the
    // path again, so the server reads the identifier back as literal text in
    // its own segment: an identifier can never point at another path.
    static QString pathSegment(const QString& value);
    // `pattern` ("courses/%1/tasks/%2") with each "%N" replaced by the Nth
    // identifier as one path segment.
    static QString formatPath(QStringView pattern, std::initializer_list<QString> identifiers);

private:
    static QString olderAPIPath(const QString& path);
    void setTokenHeader(const QByteArray& name, const QString& token);

    std::shared_ptr<os::net::HttpClient> http_;
};
