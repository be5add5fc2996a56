/*
 * Builds the provider's page address and sends its signed commands. A command passes through
 * buildFields, which assembles and signs the fields under the lock, and is then posted with the
 * lock released; the reply reaches the completion, for some commands reduced to one text. Each
 * blocking form wraps its asynchronous twin in lumbrixBlockingCall. The session's fields are
 * shared between threads under one non-recursive mutex, so code holding it must read the members
 * directly and not through the accessors.
 */
#include "Lumbrix/LumbrixApiServer.h"

#include "Lumbrix/LumbrixBlockingCall.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixProviderReplies.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/Dispatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

QJsonObject networkFailure() { return {{"code", -101}, {"msg", QStringLiteral("访问网络失败")}}; }

// Answers `completion` on the helper's queue, like the replies do.
void refuse(const LumbrixApiServer::TextCallback& completion) {
    LumbrixSDKHttpServer::callbackQueue().async([completion] { completion(std::nullopt); });
}

}  // namespace

bool LumbrixApiServer::isOlderDownloadVersion(const QString& version) {
    // Only the first two parts count: "2.2.9" is older, "2.3" is not, and an empty version reads
    // as 0.0 and so is older.
    const QStringList parts = version.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();  // missing or not a number: 0
    const int minor = parts.value(1).toInt();
    return major <= 2 && minor <= 2;
}

std::optional<QString> LumbrixApiServer::getApiWithAccessToken() const {
    QString token;
    bool playback = false;
    QString id;
    {
        // The three values are copied together, so they belong to one moment, and the lock is free
        // again before the download manager and the logger are called.
        std::lock_guard guard(lock_);
        token = accessToken_;
        playback = isPlayback_;
        id = playbackID_;
    }
    if (token.isEmpty())
        return std::nullopt;
    QString address;
    if (!playback) {
        address = LumbrixUrlManager::getLiveApi(token);
    } else {
        address = LumbrixUrlManager::getPlaybackApi(token);
        if (!id.isEmpty()) {
            const auto record = LumbrixDownloadManager::shareManager().getDownloadListModelWithPlaybackID(id);
            // A record without a version counts as older and gets the plain-http address; a
            // playback without a record keeps the address as built.
            if (record && isOlderDownloadVersion(record->version.value_or(QString())))
                address = LumbrixUrlManager::getHttpUrl(address);
        }
    }
    LUMBRIX_LOG("LumbrixApiServer", "api:%s,%s,%d", qPrintable(address), qPrintable(id), playback ? 1 : 0);
    return address;
}

QString LumbrixApiServer::signOf(const Fields& fields, const QString& key) {
    // Sorts a copy, so the caller's order stays as it is. Names and values are joined without
    // separators and the key comes last: cmd=sdk.config and format=json with key "k" give
    // "cmdsdk.configformatjsonk" before hashing. The comparison is by character code, which puts
    // "APP_ID" ahead of the lower-case names.
    Fields sorted = fields;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString text;
    for (const auto& [name, value] : sorted)
        text += name + value.toString();
    return LumbrixTools::MD5Hash(text + key).toLower();
}

// Takes no lock itself: both callers already hold lock_, and locking it again on the same thread
// would be undefined behaviour.
QString LumbrixApiServer::signKey() const { return appSecret_.isEmpty() ? accessToken_ : appSecret_; }

// Leaves out the stored "sign", which was not there when the command was signed. The result
// therefore matches the sign sent as long as neither the secret nor the token has changed since.
QString LumbrixApiServer::getMD5String() const {
    std::lock_guard guard(lock_);
    Fields unsigned_;
    for (const auto& field : paramsDict_)
        if (field.first != QLatin1String("sign"))
            unsigned_.append(field);
    return signOf(unsigned_, signKey());
}

LumbrixApiServer::Fields LumbrixApiServer::buildFields(const QVariantMap& params, const QString& cmd) {
    const QString json = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Compact));
    // Held until the fields are copied out, so identifier, token and secret come from one moment.
    // Each caller posts its own copy, even if another command replaces paramsDict_ right after.
    std::lock_guard guard(lock_);
    paramsDict_ = {{QStringLiteral("params"), json},
                   {QStringLiteral("timestamp"), getCurrentDateString()},
                   {QStringLiteral("cmd"), cmd},
                   {QStringLiteral("format"), QStringLiteral("json")}};
    // At most one identifier is sent, the app ID taking precedence over the token; with neither
    // set the command goes out without one.
    if (!appID_.isEmpty())
        paramsDict_.append({QStringLiteral("APP_ID"), appID_});
    else if (!accessToken_.isEmpty())
        paramsDict_.append({QStringLiteral("access_token"), accessToken_});
    // The sign is computed before it is appended, so it covers every other field but not itself.
    // Fields added after this line would be sent unsigned.
    paramsDict_.append({QStringLiteral("sign"), signOf(paramsDict_, signKey())});
    return paramsDict_;
}

void LumbrixApiServer::getApiWithParams(const QVariantMap& params, const QString& cmd, ReplyCallback completion) {
    LumbrixSDKHttpServer::post(LumbrixUrlManager::getCommandApiUrl(), buildFields(params, cmd), std::move(completion));
}

QJsonValue LumbrixApiServer::getApiWithParams(const QVariantMap& params, const QString& cmd) {
    // The fallback object is returned only for the refusal on the main thread; a request that
    // fails on a worker thread delivers its failure through the reply. Capturing by reference is
    // fine because the request is started before lumbrixBlockingCall returns.
    return lumbrixBlockingCall<QJsonValue>([&](ReplyCallback done) { getApiWithParams(params, cmd, std::move(done)); }, networkFailure());
}

void LumbrixApiServer::sdkConfig(ReplyCallback completion) {
    getApiWithParams({}, QStringLiteral("sdk.config"), std::move(completion));
}

QJsonValue LumbrixApiServer::sdkConfig() {
    return lumbrixBlockingCall<QJsonValue>([this](ReplyCallback done) { sdkConfig(std::move(done)); }, networkFailure());
}

void LumbrixApiServer::userAccess(TextCallback completion) {
    const QVariantMap role = roleMessage();
    if (role.isEmpty()) {
        // Even a refusal must call the completion: the blocking form waits for it without a
        // timeout.
        refuse(completion);
        return;
    }
    // The token goes to the completion only. Later commands and page addresses use it once it has
    // been passed to setAccess_token.
    getApiWithParams(role, QStringLiteral("user.access"), [completion](const QJsonValue& reply) {
        completion(LumbrixProviderReplies::accessToken(reply));
    });
}

std::optional<QString> LumbrixApiServer::userAccess() {
    return lumbrixBlockingCall<std::optional<QString>>([this](TextCallback done) { userAccess(std::move(done)); }, std::nullopt);
}

void LumbrixApiServer::letvUrls(TextCallback completion) {
    // The copies tested here are the ones sent, whatever the setters do meanwhile.
    const QString u = uu();
    const QString v = vu();
    if (u.isEmpty() || v.isEmpty()) {
        refuse(completion);
        return;
    }
    getApiWithParams({{QStringLiteral("uu"), u}, {QStringLiteral("vu"), v}}, QStringLiteral("letv.urls"),
                     [completion](const QJsonValue& reply) { completion(LumbrixProviderReplies::firstLetvUrl(reply)); });
}

std::optional<QString> LumbrixApiServer::letvUrls() {
    return lumbrixBlockingCall<std::optional<QString>>([this](TextCallback done) { letvUrls(std::move(done)); }, std::nullopt);
}

QString LumbrixApiServer::getCurrentDateString() { return LumbrixTools::getCurrentDateString(); }

// "a b,c/d" becomes "a%20b%2Cc/d". A percent sign is escaped as well, so text that is already
// escaped would be escaped twice: "%20" turns into "%2520".
QString LumbrixApiServer::encodeToPercentEscapeString(const QString& text) {
    // Kept: the unreserved characters and the reserved ones of RFC 2396 that
    // are not escaped on purpose.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*';/?@&=+$#")));
}

LumbrixApiServer::Fields LumbrixApiServer::paramsDict() const {
    std::lock_guard guard(lock_);
    return paramsDict_;
}

// Getters return copies and each call locks on its own. Setting two fields is thus two steps, and
// a command built in between sees one new value and one old.
#define LUMBRIX_API_FIELD(Type, getter, setter, member) \
    Type LumbrixApiServer::getter() const {             \
        std::lock_guard guard(lock_);                   \
        return member;                                  \
    }                                                   \
    void LumbrixApiServer::setter(const Type& value) {  \
        std::lock_guard guard(lock_);                   \
        member = value;                                 \
    }

LUMBRIX_API_FIELD(QString, appID, setAppID, appID_)
LUMBRIX_API_FIELD(QString, appSecret, setAppSecret, appSecret_)
LUMBRIX_API_FIELD(QString, access_token, setAccess_token, accessToken_)
LUMBRIX_API_FIELD(QString, playbackID, setPlaybackID, playbackID_)
LUMBRIX_API_FIELD(QVariantMap, roleMessage, setRoleMessage, roleMessage_)
LUMBRIX_API_FIELD(QString, uu, setUu, uu_)
LUMBRIX_API_FIELD(QString, vu, setVu, vu_)

#undef LUMBRIX_API_FIELD

bool LumbrixApiServer::isPlayback() const {
    std::lock_guard guard(lock_);
    return isPlayback_;
}

// Affects the next address asked for; one already handed out does not change.
void LumbrixApiServer::setIsPlayback(bool isPlayback) {
    std::lock_guard guard(lock_);
    isPlayback_ = isPlayback;
}

int LumbrixApiServer::mode() const {
    std::lock_guard guard(lock_);
    return mode_;
}

void LumbrixApiServer::setMode(int mode) {
    std::lock_guard guard(lock_);
    mode_ = mode;
}
