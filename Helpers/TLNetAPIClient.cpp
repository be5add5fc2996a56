/*
 * Sends the app's API requests and hands each callback a JSON value or an error. Most request
 * forms set their token headers, put the path below a prefix and end in requestWithPath(), which
 * maps failures and error replies through handleResponse() and errorDictionaryHandle(). Uploads
 * and live requests talk to the HTTP client directly and decode replies in their own way. Three
 * clients are shared, made on first use and destroyed by a reset or with the application object; a
 * running request holds the HTTP client itself, so it can outlast them.
 */
#include "Helpers/TLNetAPIClient.h"

#include "Helpers/TLClientKeeper.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NumberConversion.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpErrors.h"
#include "os/net/JsonFragment.h"
#include "os/net/PercentEncoding.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

// The client's own log lines; its debug output is off unless the rules
// ("tl.netapi.debug=true") turn it on.
Q_LOGGING_CATEGORY(lcNetAPI, "tl.netapi", QtInfoMsg)

namespace {

const QByteArray kTokenHeader = "token";
const QByteArray kAuthTokenHeader = "Auth-Token";
const QByteArray kXAuthTokenHeader = "X-AUTH-TOKEN";
// Differs from kAuthTokenHeader in letter case only, which HTTP ignores in header names.
const QByteArray kLiveAuthTokenHeader = "auth-token";
const QByteArray kAcceptHeader = "Accept";
const QByteArray kV2MediaType = "application/vnd.tolvane.v2+json";

// Server codes whose message the app fixes itself.
constexpr int kLoginExpiredCode = 5;
constexpr int kPayPasswordWrongCode = 2002;
constexpr int kPayMethodClosedCode = 2007;

// The developer's detail of an error, beside the text a user reads.
const QString kDebugDescriptionKey = QStringLiteral("NSDebugDescription");

// A JSON reply the client could not read (the platform's JSON reader code).
constexpr int kJSONReadErrorCode = 3840;

// Above this size (in KiB) an uploaded JPEG is encoded again at a lower quality.
constexpr qint64 kMaxUploadImageKiB = 1000;

// The reference lets callers fill or reset the client in place; as a function-local static the
// slot exists from its first use on.
std::unique_ptr<TLNetAPIClient>& sharedClientSlot() {
    static std::unique_ptr<TLNetAPIClient> client;
    return client;
}

std::unique_ptr<TLNetAPIClient>& sharedClientV4Slot() {
    static std::unique_ptr<TLNetAPIClient> client;
    return client;
}

std::unique_ptr<TLNetAPIClient>& pushCloudClientSlot() {
    static std::unique_ptr<TLNetAPIClient> client;
    return client;
}

// The shared clients' network objects go with the application object, not
// later among the static destructors.
void releaseSharedClientsWithTheApplication() {
    // One registration covers all three slots. The routine looks at them only when it runs, so
    // clients made later, or made again after a reset, are released too.
    static bool registered = false;
    if (registered) return;
    registered = true;
    qAddPostRoutine([] {
        sharedClientSlot().reset();
        sharedClientV4Slot().reset();
        pushCloudClientSlot().reset();
    });
}

// "/a/b//" becomes "/a/b", while a lone "/" stays.
QString stripTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// A path of "/school/api/" gives "api". The root path gives an empty string, which lookUp() treats
// as no prefix.
QString lastPathComponentOf(const QString& apiBaseURLString) {
    const QString path = stripTrailingSlashes(QUrl(apiBaseURLString).path(QUrl::FullyDecoded));
    return path == QLatin1String("/") ? QString() : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Full request paths by the path asked for: the app asks for a few dozen
// paths again and again, so each is built below its form's prefix and
// escaped once (again when the prefix changes). One per form and thread.
class BuiltPaths {
public:
    QString lookUp(const QString& prefix, const QString& path) {
        // The entries hold paths built with the old prefix, so a new one must empty them all
        // before the search.
        if (prefix != prefix_ || !inUse_) {
            prefix_ = prefix;
            inUse_ = true;
            for (Entry& entry : entries_) entry = Entry();
        }
        for (const Entry& entry : entries_) {
            // QString compares null and empty as equal; without the null check an empty path would
            // match an unused entry.
            if (entry.path == path && !entry.path.isNull()) return entry.built;
        }
        Entry& entry = entries_[next_];
        // Slots are filled in a circle: after 32 different paths the 33rd takes the place of the
        // first.
        next_ = (next_ + 1) % kEntries;
        entry.path = path;
        entry.built = TLNetAPIClient::escapedPath(prefix_.isEmpty() ? path : prefix_ + QLatin1Char('/') + path);
        // Returned by value, since a later lookUp() may write over the entry.
        return entry.built;
    }

private:
    static constexpr std::size_t kEntries = 32;
    struct Entry {
        QString path;   // as asked for; null when unused
        QString built;  // below the prefix, escaped
    };
    QString prefix_;
    bool inUse_ = false;
    std::array<Entry, kEntries> entries_;
    std::size_t next_ = 0;  // the entry to replace next: the oldest
};

// The older API's prefix: the last path component of the school's address,
// read again only when the address changes.
const QString& olderAPIPrefix(const QString& apiBaseURLString) {
    // Kept per thread, so no lock is needed. The returned reference changes its text when the same
    // thread next calls with another address.
    thread_local QString base;
    thread_local QString component;
    if (apiBaseURLString != base || base.isNull()) {
        base = apiBaseURLString;
        component = lastPathComponentOf(apiBaseURLString);
    }
    return component;
}

// For an unknown number there is no method, and requestWithPath() then returns without sending or
// calling back.
std::optional<os::net::Method> methodFor(unsigned methodType) {
    switch (methodType) {
    case TLNetAPIClient::GET: return os::net::Method::Get;
    case TLNetAPIClient::POST: return os::net::Method::Post;
    case TLNetAPIClient::PUT: return os::net::Method::Put;
    case TLNetAPIClient::DELETE: return os::net::Method::Delete;
    case TLNetAPIClient::PATCH: return os::net::Method::Patch;
    default: return std::nullopt;
    }
}

// A code member "as an integer": numbers truncate, texts give their leading
// integer, flags 0 or 1. Absent members, nulls, lists and objects give nothing
// (the caller falls back to -1) instead of failing.
std::optional<int> integerValueOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double: return os::clampedInteger<int>(value.toDouble());
    case QJsonValue::String:
        // Clamping comes before the cast, so the text "5000000000" gives INT_MAX instead of a
        // wrapped number.
        return static_cast<int>(std::clamp<qint64>(os::integerValueOfText(value.toString()), INT_MIN, INT_MAX));
    case QJsonValue::Bool: return value.toBool() ? 1 : 0;
    default: return std::nullopt;
    }
}

// Query members whose values must not reach the log.
bool isSecretQueryKey(const QString& key) {
    // Matches parts of a name in any letter case, so "userToken" and "old_password" count as well.
    const QString lower = key.toLower();
    return lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("password")) ||
           lower.contains(QLatin1String("secret"));
}

// Splits what follows the first "?" at "&" and replaces the values of secret members: in
// "users?id=5&token=abc" the id stays and "abc" goes. Items without "=" are left as they are.
QString redactedForLog(const QString& path) {
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    if (question < 0) return path;
    QStringList items = path.mid(question + 1).split(QLatin1Char('&'));
    for (QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals > 0 && isSecretQueryKey(item.left(equals))) item = item.left(equals + 1) + QLatin1String("<redacted>");
    }
    return path.left(question + 1) + items.join(QLatin1Char('&'));
}

using Reply = std::pair<QJsonValue, std::optional<os::Error>>;
using ReplyDecoder = Reply (*)(const os::net::Response&, std::optional<os::Error>);

// Undefined rather than Null, so that a callback can tell "no value" from a reply that is a JSON
// null.
Reply noResult(std::optional<os::Error> error = std::nullopt) {
    return {QJsonValue(QJsonValue::Undefined), std::move(error)};
}

// The completion of one request on a client: keeps the client alive until
// the reply came, then hands the callback (if any) what `decode` makes of it.
class ReplyCompletion {
public:
    ReplyCompletion(std::shared_ptr<os::net::HttpClient> client, TLNetAPIClient::Callback callback,
                    ReplyDecoder decode)
        : keeper_(std::move(client)), callback_(std::move(callback)), decode_(decode) {}

    void operator()(const os::net::Response& response, std::optional<os::Error> error) {
        // Comes before the early return, so that a request without a callback gives up its hold on
        // the client too.
        keeper_.release();
        // Without a callback the reply is not decoded at all, so the failure line that
        // handleResponse() logs is not written either.
        if (!callback_) return;
        auto [value, decodedError] = decode_(response, std::move(error));
        callback_(std::move(value), std::move(decodedError));
    }

private:
    TLClientKeeper keeper_;
    TLNetAPIClient::Callback callback_;
    // A plain function pointer: the lambdas given for it cannot capture and must work from the
    // response and the error alone.
    ReplyDecoder decode_;
};

// Characters that an escape keeps as they are, besides ASCII letters and digits.
constexpr char kPathKeptCharacters[] = "-._~!$&'()*+,/:;=?@";
// Leaves out "/", "?" and "&", so an identifier holding them stays one path component.
constexpr char kSegmentKeptCharacters[] = "-._~";

// The ASCII characters an escape keeps: a text made only of them is its own
// escaped form, with no copy.
class KeptASCII {
public:
    // Runs at compile time for the two tables below. `kept` must hold ASCII only, since the table
    // has 128 entries.
    constexpr explicit KeptASCII(const char* kept) {
        for (char c = 'a'; c <= 'z'; ++c) kept_[static_cast<unsigned char>(c)] = true;
        for (char c = 'A'; c <= 'Z'; ++c) kept_[static_cast<unsigned char>(c)] = true;
        for (char c = '0'; c <= '9'; ++c) kept_[static_cast<unsigned char>(c)] = true;
        for (; *kept; ++kept) kept_[static_cast<unsigned char>(*kept)] = true;
    }
    bool keepsAll(QStringView text) const {
        for (const QChar c : text) {
            // The range test has to come first, as it keeps the index inside the table; a
            // character such as U+00E9 (233) already fails there.
            if (c.unicode() >= kASCII || !kept_[c.unicode()]) return false;
        }
        return true;
    }

private:
    static constexpr char16_t kASCII = 128;
    bool kept_[kASCII]{};
};

constexpr KeptASCII kPathKept(kPathKeptCharacters);
constexpr KeptASCII kSegmentKept(kSegmentKeptCharacters);

// An empty result means that the image could not be encoded; uploadJPEGData() tests for it after
// both attempts.
QByteArray jpegData(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return bytes;
}

// JPEG at full quality; above 1000 KiB once more at 1,024,000 / size.
QByteArray uploadJPEGData(const QImage& image) {
    const QByteArray full = jpegData(image, 100);
    // The division drops the remainder, so up to 1,025,023 bytes still count as 1000 KiB and go
    // out unchanged.
    if (full.isEmpty() || full.size() / 1024 <= kMaxUploadImageKiB) return full;
    // A first encoding of 4,096,000 bytes gives 0.25, so quality 25. There is one further attempt
    // and its size is not checked, so the result is not bound to the limit.
    const double quality = 1024000.0 / static_cast<double>(full.size());
    const QByteArray smaller = jpegData(image, std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));
    // A failed second encoding falls back to the large one rather than dropping the image.
    return smaller.isEmpty() ? full : smaller;
}

// What a failed request says to the user: the connection failed, or the
// school answered with a failure that carried no message of its own.
QString userTextForTransportError(const os::Error& error) {
    // The codes mean these failures only within the URL error domain, so the domain is tested
    // first.
    if (error.domain() == os::kURLErrorDomain) {
        switch (error.code()) {
        case os::net::kURLErrorTimedOut:
        case os::net::kURLErrorCannotFindHost:
        case os::net::kURLErrorCannotConnectToHost:
        case os::net::kURLErrorNetworkConnectionLost:
        case os::net::kURLErrorNotConnectedToInternet:
        case os::net::kURLErrorSecureConnectionFailed:
            return TLConnectionFailedText();
        default: break;
        }
    }
    return QCoreApplication::translate("TLNetAPIClient", "数据请求失败，请稍后重试");
}

os::Error jsonReadError(const QString& detail) {
    return os::Error(os::kCocoaErrorDomain, kJSONReadErrorCode,
                     {{os::kLocalizedDescriptionKey,
                       QStringLiteral("The data couldn't be read because it isn't in the correct format.")},
                      {kDebugDescriptionKey, detail}});
}

}  // namespace

QString TLConnectionFailedText() { return QCoreApplication::translate("TLNetAPIClient", "网络连接失败，请检查网络后重试"); }

// --- Shared instances ------------------------------------------------------

QUrl TLNetAPIClient::siteRootOfAPIBase(const QString& apiBaseURLString) {
    // Cuts the last path component: "/school/api/" becomes "/school/", and "/api" becomes "/". The
    // older API's requests put that component back through olderAPIPrefix(), while the other forms
    // use prefixes of their own below the same root.
    QUrl url(apiBaseURLString);
    // The decoded path goes back decoded: a "%" in it stays a literal "%".
    QString path = stripTrailingSlashes(url.path(QUrl::FullyDecoded));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    path = slash >= 0 ? path.left(slash + 1) : QStringLiteral("/");
    url.setPath(path, QUrl::DecodedMode);
    // A query or fragment of the configured address belongs to that address, not to the root that
    // requests are built on.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The address is read only when the client is made, whereas olderAPIPath() reads it for each
// request. After a change of school resetSharedClient() must therefore run before the next
// request, or the new prefix would be used on the old site.
TLNetAPIClient* TLNetAPIClient::sharedClient() {
    auto& slot = sharedClientSlot();
    if (!slot) {
        releaseSharedClientsWithTheApplication();
        slot = std::make_unique<TLNetAPIClient>(siteRootOfAPIBase(TLConfig::sharedConfig()->apiBaseURLString()));
    }
    return slot.get();
}

TLNetAPIClient* TLNetAPIClient::sharedClientV4() {
    auto& slot = sharedClientV4Slot();
    if (!slot) {
        releaseSharedClientsWithTheApplication();
        slot = std::make_unique<TLNetAPIClient>(siteRootOfAPIBase(TLConfig::sharedConfig()->apiBaseURLString()));
        // Headers stay on a client for its later requests, which is why this media type needs a
        // client apart from sharedClient().
        slot->http_->setHeader(kAcceptHeader, kV2MediaType);
    }
    return slot.get();
}

TLNetAPIClient* TLNetAPIClient::pushCloudClient() {
    auto& client = pushCloudClientSlot();
    if (!client) {
        releaseSharedClientsWithTheApplication();
        QString address = os::UserDefaults::standard().string(kPushCloudBaseURLKey);
        // An unset address and one set to an empty text both lead to the default.
        if (address.isEmpty()) address = kDefaultPushCloudBaseURLString;
        // Under the usual URL rules a relative path replaces whatever follows the base's last "/",
        // so a base ending in "/v1" would lose that part without the added slash.
        if (!address.endsWith(QLatin1Char('/'))) address += QLatin1Char('/');
        client = std::make_unique<TLNetAPIClient>(QUrl(address));
    }
    return client.get();
}

// Destroys both clients, so pointers taken from sharedClient() or sharedClientV4() must not be
// used afterwards; ask for them again. The push cloud client does not depend on the school and
// stays.
void TLNetAPIClient::resetSharedClient() {
    sharedClientSlot().reset();
    sharedClientV4Slot().reset();
}

void TLNetAPIClient::resetPushCloudClient() { pushCloudClientSlot().reset(); }

// Held by shared_ptr so that a ReplyCompletion can keep the HTTP client beyond the life of this
// object.
TLNetAPIClient::TLNetAPIClient(const QUrl& baseURL)
    : http_(std::make_shared<os::net::HttpClient>(baseURL)) {}

TLNetAPIClient::~TLNetAPIClient() = default;

const QUrl& TLNetAPIClient::baseURL() const { return http_->baseUrl(); }

os::net::HttpClient& TLNetAPIClient::httpClient() { return *http_; }

// --- Request forms -----------------------------------------------------------

QString TLNetAPIClient::olderAPIPath(const QString& path) {
    // The address is read on each call, so a change of school reaches lookUp() as a new prefix and
    // clears this thread's paths.
    thread_local BuiltPaths paths;
    return paths.lookUp(olderAPIPrefix(TLConfig::sharedConfig()->apiBaseURLString()), path);
}

// Since headers stay on the client, an empty token has to remove the header; otherwise the token
// of an earlier request would be sent again.
void TLNetAPIClient::setTokenHeader(const QByteArray& name, const QString& token) {
    if (token.isEmpty()) {
        http_->removeHeader(name);
    } else {
        http_->setHeader(name, token.toUtf8());
    }
}

void TLNetAPIClient::requestJSONDataWithPath(const QString& path, const QString& userToken,
                                             const QVariantMap& params, unsigned methodType,
                                             Callback callback) {
    // An empty path ends the call quietly: nothing is sent and the callback is not called. The
    // other request forms do the same.
    if (path.isEmpty()) return;
    setTokenHeader(kTokenHeader, userToken);
    requestWithPath(olderAPIPath(path), params, methodType, std::move(callback));
}

void TLNetAPIClient::requestJSONDataWithPath(const QString& path, const QVariantMap& params,
                                             unsigned methodType, Callback callback) {
    // The empty token is passed on purpose: it clears a token header left by an earlier request on
    // this client.
    requestJSONDataWithPath(path, QString(), params, methodType, std::move(callback));
}

void TLNetAPIClient::newRequestJSONDataWithPath(const QString& path, const QString& userToken,
                                                const QVariantMap& params, unsigned methodType,
                                                Callback callback) {
    if (path.isEmpty()) return;
    setTokenHeader(kAuthTokenHeader, userToken);
    setTokenHeader(kXAuthTokenHeader, userToken);
    // Each form has its own cache, because sharing one would empty it whenever two forms with
    // different prefixes took turns.
    thread_local BuiltPaths paths;
    requestWithPath(paths.lookUp(QStringLiteral("api"), path), params, methodType, std::move(callback));
}

void TLNetAPIClient::newRequestJSONDataWithDonePath(const QString& path, const QString& userToken,
                                                    const QVariantMap& params, unsigned methodType,
                                                    Callback callback) {
    if (path.isEmpty()) return;
    setTokenHeader(kAuthTokenHeader, userToken);
    setTokenHeader(kXAuthTokenHeader, userToken);
    thread_local BuiltPaths paths;
    requestWithPath(paths.lookUp(QStringLiteral("app_dev.php/api"), path), params, methodType, std::move(callback));
}

void TLNetAPIClient::pushCloudRequestDataWithPath(const QString& path, const QString& authToken,
                                                  const QVariantMap& params, unsigned methodType,
                                                  Callback callback) {
    if (path.isEmpty()) return;
    setTokenHeader(kAuthTokenHeader, authToken);
    // The path goes on as given, with neither a prefix nor escapedPath().
    requestWithPath(path, params, methodType, std::move(callback));
}

void TLNetAPIClient::requestLiveJSONDataWithPath(const QString& path, const QString& userToken,
                                                 const QVariantMap& params, unsigned methodType,
                                                 Callback callback) {
    // Methods other than GET and POST return without a callback. The test also guarantees that
    // methodFor() below has a value to dereference.
    if (path.isEmpty() || (methodType != GET && methodType != POST)) return;
    // A fresh client without a base address, so `path` has to be the whole address and the live
    // token stays off the client's own headers. The completion's reference keeps it alive after
    // this function returns.
    auto client = std::make_shared<os::net::HttpClient>();
    if (!userToken.isEmpty()) client->setHeader(kLiveAuthTokenHeader, userToken.toUtf8());
    client->request(*methodFor(methodType), path, params,
                    ReplyCompletion(client, std::move(callback),
                                  [](const os::net::Response& response, std::optional<os::Error> error) -> Reply {
                                      // The transport error is passed on unmapped, and an "error"
                                      // member in a JSON reply reaches the callback as part of the
                                      // value; the live form does not use handleResponse().
                                      if (error) return noResult(std::move(error));
                                      // An empty reply decodes to nothing; anything else must be JSON.
                                      if (response.body.trimmed().isEmpty()) return noResult();
                                      QJsonParseError parseError{};
                                      const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
                                      if (parseError.error != QJsonParseError::NoError)
                                          return noResult(jsonReadError(parseError.errorString()));
                                      // QJsonDocument accepts only a list or an object at the top
                                      // level, so after a successful parse one of the two fits.
                                      return {document.isArray() ? QJsonValue(document.array())
                                                                 : QJsonValue(document.object()),
                                              std::nullopt};
                                  }));
}

void TLNetAPIClient::requestJSONDataWithPath(const QString& path, const QVariantMap& file,
                                             const QVariantMap& params, unsigned methodType,
                                             Callback callback) {
    // Takes no token: the upload goes out with the headers that the client already has.
    if (path.isEmpty() || methodType != POST) return;
    QList<os::net::MultipartPart> parts;
    // Without an "image" list no parts are made, and the request is still sent with `params`
    // alone.
    const QVariantList images = file.value(QStringLiteral("image")).toList();
    for (qsizetype i = 0; i < images.size(); ++i) {
        // Entries that are no image, or cannot be encoded, are left out; the
        // numbering keeps each image's position in the list.
        const QImage image = images.at(i).value<QImage>();
        if (image.isNull()) continue;
        const QByteArray data = uploadJPEGData(image);
        if (data.isEmpty()) continue;
        // Numbers start at 1: when the second of three entries is no image, the parts are "1" and
        // "3", with the files "1.jpeg" and "3.jpeg".
        const QString number = QString::number(i + 1);
        parts.append({number, QStringLiteral("%1.jpeg").arg(number), QStringLiteral("image/jpeg"), data});
    }
    http_->upload(olderAPIPath(path), params, parts,
                  ReplyCompletion(http_, std::move(callback),
                                [](const os::net::Response& response, std::optional<os::Error> error) -> Reply {
                                    if (error) return noResult(std::move(error));
                                    std::optional<QJsonValue> value = os::net::parseJSONFragment(response.body);
                                    // Unlike requestWithPath(), an unreadable reply is an error
                                    // here, and a readable one is not searched for an error
                                    // member.
                                    if (!value) return noResult(jsonReadError(QStringLiteral("The reply is not JSON.")));
                                    return {*value, std::nullopt};
                                }));
}

// --- Common sender -----------------------------------------------------------

void TLNetAPIClient::requestWithPath(const QString& path, const QVariantMap& params, unsigned methodType,
                                     Callback callback) {
    if (path.isEmpty()) return;
    const std::optional<os::net::Method> method = methodFor(methodType);
    if (!method) return;
    // Only GET paths are logged, with secret values replaced; `params` are left out.
    if (*method == os::net::Method::Get) qCDebug(lcNetAPI).noquote() << QStringLiteral("aPath===%1").arg(redactedForLog(path));
    http_->request(*method, path, params,
                   ReplyCompletion(http_, std::move(callback),
                                 [](const os::net::Response& response, std::optional<os::Error> error) -> Reply {
                                     if (error) return noResult(handleResponse(*error));
                                     std::optional<QJsonValue> value = os::net::parseJSONFragment(response.body);
                                     // A reply that cannot be read as JSON gives neither a value
                                     // nor an error, so a callback has to test for Undefined even
                                     // when no error is set.
                                     if (!value) return noResult();
                                     // handleResponse() of a value, without copying it on the way.
                                     if (value->isObject()) {
                                         // A request that went through can still carry the
                                         // server's refusal; the callback then gets the error
                                         // alone, without the reply as a value.
                                         if (std::optional<os::Error> mapped = errorDictionaryHandle(value->toObject()))
                                             return noResult(std::move(mapped));
                                     }
                                     return {std::move(*value), std::nullopt};
                                 }));
}

// --- Reply mapping -----------------------------------------------------------

std::optional<os::Error> TLNetAPIClient::handleResponse(const os::Error& error) {
    // The body of a failed reply is looked at first, because the server's own code and message say
    // more than the transport error. A body that is absent, unreadable or free of errors falls
    // through to the general text.
    const QVariant body = error.userInfo().value(os::kResponseDataKey);
    if (body.isValid()) {
        const std::optional<QJsonValue> value = os::net::parseJSONFragment(body.toByteArray());
        if (value && value->isObject()) {
            if (std::optional<os::Error> mapped = errorDictionaryHandle(value->toObject())) return mapped;
        }
    }
    // The transport's own text is English and names addresses: it stays in
    // the error's detail and the log, and the user reads the app's text.
    const QString detail = error.localizedDescription();
    qCInfo(lcNetAPI).noquote() << QStringLiteral("request failed: %1 %2: %3")
                                      .arg(error.domain())
                                      .arg(error.code())
                                      .arg(redactedForLog(detail));
    // Domain and number stay those of the transport, so callers can still tell a timeout from a
    // refusal. This overload therefore gives an error in every case, which its use in
    // requestWithPath() relies on.
    return os::Error(error.domain(), error.code(),
                     {{QStringLiteral("code"), error.code()},
                      {QStringLiteral("message"), userTextForTransportError(error)},
                      {kDebugDescriptionKey, detail}});
}

// Only objects can carry an error; lists, texts, numbers and nulls count as plain results.
std::optional<os::Error> TLNetAPIClient::handleResponse(const QJsonValue& object) {
    if (!object.isObject()) return std::nullopt;
    return errorDictionaryHandle(object.toObject());
}

// Tests in a fixed order: an "error" object, then an "error" text, then a numeric "code". An
// "error" of another kind, such as null, leaves the decision to the code.
std::optional<os::Error> TLNetAPIClient::errorDictionaryHandle(const QJsonObject& reply) {
    const QJsonValue error = reply.value(QLatin1String("error"));
    const QJsonValue code = reply.value(QLatin1String("code"));
    if (error.isObject()) {
        const QJsonObject errorObject = error.toObject();
        const int errorCode = integerValueOf(errorObject.value(QStringLiteral("code"))).value_or(-1);
        return os::Error(os::kCocoaErrorDomain, errorCode, errorUserInfoByCode(errorObject));
    }
    if (error.isString()) {
        const int errorCode = integerValueOf(code).value_or(-1);
        // The user info keeps the code as the server sent it, while the error's number is its
        // integer form. With no code member the number is -1 and the entry is the text "0".
        return os::Error(os::kCocoaErrorDomain, errorCode,
                         {{QStringLiteral("code"), code.isUndefined() ? QVariant(QStringLiteral("0")) : code.toVariant()},
                          {QStringLiteral("message"), error.toString()}});
    }
    if (code.isDouble()) {
        const int replyCode = integerValueOf(code).value_or(0);
        // 200 and 0 both mean success. A reply with code 404 becomes error 404 with the whole
        // reply as its user info. A code sent as text is not examined here, so "404" without an
        // error member passes as a result.
        if (replyCode != 200 && replyCode != 0) return os::Error(os::kCocoaErrorDomain, replyCode, reply.toVariantMap());
    }
    return std::nullopt;
}

QVariantMap TLNetAPIClient::errorUserInfoByCode(const QJsonObject& errorObject) {
    // The fallback of 0 only leads to the default branch; the error's own number is worked out by
    // the caller, with -1 as its fallback. A code sent as the text "5" matches like the number 5.
    const int code = integerValueOf(errorObject.value(QStringLiteral("code"))).value_or(0);
    QString message;
    switch (code) {
    case kLoginExpiredCode:
        message = QCoreApplication::translate("TLNetAPIClient", "登录信息失效或已在别处登录，请重新登录");
        break;
    case kPayPasswordWrongCode:
        message = QCoreApplication::translate("TLNetAPIClient", "支付密码错误");
        break;
    case kPayMethodClosedCode:
        message = QCoreApplication::translate("TLNetAPIClient", "支付方式未开启, 请先开启");
        break;
    default:
        // Other codes pass on the server's object unchanged, so "message" is there only if the
        // server sent one.
        return errorObject.toVariantMap();
    }
    // Other members of the server's object are dropped here, and the code is a number even if it
    // came as text.
    return {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

// --- Helpers -----------------------------------------------------------------

QString TLNetAPIClient::escapedPath(const QString& path) {
    // Unreserved characters and the URL syntax a request path uses stay.
    if (kPathKept.keepsAll(path)) return path;
    // Reached only when some character needs an escape: "users/a b" becomes "users/a%20b". The
    // result is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(os::net::percentEscape(path, kPathKeptCharacters));
}

QString TLNetAPIClient::pathSegment(const QString& value) {
    // A bare "." or ".." would be read as a step within the path, and the kept set includes the
    // dot, so the general escape would leave it alone. ".." becomes "%2E%2E"; dots inside a longer
    // value stay.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QString(value).replace(QLatin1Char('.'), QLatin1String("%2E"));
    if (kSegmentKept.keepsAll(value)) return value;
    return QString::fromLatin1(os::net::percentEscape(value, kSegmentKeptCharacters));
}

// "courses/%1/notes/%2" with "12" and "a/b" gives "courses/12/notes/a%2Fb". Each identifier goes
// through pathSegment(), so callers pass raw values; escaping them beforehand would escape them
// twice.
QString TLNetAPIClient::formatPath(QStringView pattern, std::initializer_list<QString> identifiers) {
    // One pass over the pattern: an identifier put in place is never read
    // again as a place marker.
    QString path;
    path.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const qsizetype digit = i + 1;
        // A marker is "%" and a single digit from 1 to 9, so "%12" is the first identifier
        // followed by "2". The length test comes before the digit is read, since a "%" may end the
        // pattern.
        if (pattern[i] == QLatin1Char('%') && digit < pattern.size() && pattern[digit] >= QLatin1Char('1') &&
            pattern[digit] <= QLatin1Char('9')) {
            const auto index = static_cast<std::size_t>(pattern[digit].unicode() - '1');
            // A marker without a matching identifier, such as "%3" with two given, is copied as it
            // stands.
            if (index < identifiers.size()) {
                path += pathSegment(*(identifiers.begin() + index));
                // Moves to the digit; the loop's own step then goes past it.
                i = digit;
                continue;
            }
        }
        path += pattern[i];
    }
    return path;
}
