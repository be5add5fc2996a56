#pragma once

#include "Lumbrix/LumbrixSDKHttpServer.h"

#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

// One per session: the address of the provider page a class loads, and the
// provider's signed command API ("sdk.php" on the primary host, https).
// Every command carries a timestamp and an MD5 sign over its sorted fields
// followed by the app secret (or, without one, the access token). The app
// secret only ever enters the sign: it is neither sent nor stored.
class LumbrixApiServer {
public:
    using Fields = LumbrixSDKHttpServer::Params;
    using ReplyCallback = std::function<void(const QJsonValue& reply)>;
    using TextCallback = std::function<void(const std::optional<QString>& text)>;

    // The live room page or the playback page for the access token; none
    // without a token. A recorded class downloaded by an app older than
    // 2.3 opens the plain-http form of the playback page.
    std::optional<QString> getApiWithAccessToken() const;

    // Sends `cmd` with `params` and reports the reply object once, on the
    // HTTP helper's queue: the parsed JSON, or {"code", "msg"} on failure.
    void getApiWithParams(const QVariantMap& params, const QString& cmd, ReplyCallback completion);
    // The same, blocking the calling thread (worker threads only: on the
    // main thread it would wait on its own event loop, and answers the
    // failure object at once).
    QJsonValue getApiWithParams(const QVariantMap& params, const QString& cmd);

    // "sdk.config": the whole reply.
    void sdkConfig(ReplyCallback completion);
    QJsonValue sdkConfig();
    // "user.access" with roleMessage: the reply's data.access_token. No role
    // message: refused (none, nothing sent).
    void userAccess(TextCallback completion);
    std::optional<QString> userAccess();
    // "letv.urls" with uu and vu: the first address of the reply's data.
    // Either identifier missing: refused (none, nothing sent).
    void letvUrls(TextCallback completion);
    std::optional<QString> letvUrls();

    // The sign of the fields of the command being built (or last sent).
    QString getMD5String() const;
    // Whole seconds of local wall-clock time since 1970 (UTC seconds plus
    // the zone's current offset): the provider expects local time.
    static QString getCurrentDateString();
    // UTF-8 percent-escape of what a URL may not hold, and of : , ( ) { } ".
    static QString encodeToPercentEscapeString(const QString& text);

    // The fields of the last command, its sign included.
    Fields paramsDict() const;

    QString appID() const;
    void setAppID(const QString& appID);
    QString appSecret() const;
    void setAppSecret(const QString& appSecret);
    QString access_token() const;
    void setAccess_token(const QString& token);
    bool isPlayback() const;
    void setIsPlayback(bool isPlayback);
    // The session's page mode (the page address does not depend on it).
    int mode() const;
    void setMode(int mode);
    QString playbackID() const;
    void setPlaybackID(const QString& playbackID);
    QVariantMap roleMessage() const;
    void setRoleMessage(const QVariantMap& roleMessage);
    QString uu() const;
    void setUu(const QString& uu);
    QString vu() const;
    void setVu(const QString& vu);

    // Whether a download made by the app version `version` uses the older
    // plain-http playback page (major and minor both at most 2).
    static bool isOlderDownloadVersion(const QString& version);

private:
    // Fills paramsDict for one command and answers the fields to post.
    Fields buildFields(const QVariantMap& params, const QString& cmd);
    static QString signOf(const Fields& fields, const QString& key);
    QString signKey() const;

    mutable std::mutex lock_;
    QString appID_;
    QString appSecret_;
    QString accessToken_;
    bool isPlayback_ = false;
    int mode_ = 0;
    QString playbackID_;
    QVariantMap roleMessage_;
    QString uu_;
    QString vu_;
    Fields paramsDict_;
};
