#pragma once

#include "os/foundation/CurrentInstance.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace os::social {

// What the QQ SDK reports to the app.
struct QQListener {
    std::function<void()> didLogin;
    std::function<void(bool cancelled)> didNotLogin;
    std::function<void()> didNotNetWork;
    // The user-info reply: an error message, or the JSON reply.
    std::function<void(const QString& errorMessage, const std::optional<QJsonObject>& reply)> getUserInfoResponse;
};

// A news page shared to QQ or Qzone.
struct QQNewsObject {
    QUrl url;
    QString title;
    QString description;
    QByteArray previewImageData;
    // 0 the QQ app, 1 the TIM app.
    int destination = 0;
};

// The QQ SDK (its OAuth object and its share interface) as the app uses
// it. The local instance: neither QQ nor TIM is installed, no login
// finishes, no URL is claimed.
class QQApi {
public:
    using ShareResponseHandler = std::function<void(const QString& result)>;

    virtual ~QQApi() = default;
    static QQApi& current();

    // The OAuth object of the app id, reporting to `listener`.
    virtual void createOAuth(const QString& appId, QQListener listener) {
        (void)appId;
        (void)listener;
    }
    virtual bool authorize(const QStringList& permissions, bool inSafari) {
        (void)permissions;
        (void)inSafari;
        return false;
    }
    virtual QString accessToken() const { return {}; }
    virtual QString openId() const { return {}; }
    virtual bool getUserInfo() { return false; }
    virtual bool handleOAuthOpenURL(const QUrl& url) {
        (void)url;
        return false;
    }
    virtual bool isQQInstalled() const { return false; }
    virtual bool isTIMInstalled() const { return false; }
    virtual bool handleShareOpenURL(const QUrl& url, ShareResponseHandler handler) {
        (void)url;
        (void)handler;
        return false;
    }
    virtual bool sendNews(const QQNewsObject& news, bool toQzone) {
        (void)news;
        (void)toQzone;
        return false;
    }
};

using QQApiOverride = ScopedCurrentInstance<QQApi>;

// Test double: records calls; the test finishes logins, answers the user
// info and queues the share result the next share URL carries.
class FakeQQApi : public QQApi {
public:
    struct Shared {
        QQNewsObject news;
        bool toQzone = false;
    };
    void createOAuth(const QString& appId, QQListener listener) override;
    bool authorize(const QStringList& permissions, bool inSafari) override;
    QString accessToken() const override { return token; }
    QString openId() const override { return openid; }
    bool getUserInfo() override;
    bool handleOAuthOpenURL(const QUrl& url) override;
    bool isQQInstalled() const override { return qqInstalled; }
    bool isTIMInstalled() const override { return timInstalled; }
    bool handleShareOpenURL(const QUrl& url, ShareResponseHandler handler) override;
    bool sendNews(const QQNewsObject& news, bool toQzone) override;

    // The platform's side of a login.
    void finishLogin(const QString& accessToken, const QString& openId);
    void failLogin(bool cancelled);
    void failNetwork();
    void answerUserInfo(const QString& errorMessage, const std::optional<QJsonObject>& reply);
    void queueShareResult(const QString& result) { m_shareResults.append(result); }

    bool qqInstalled = true;
    bool timInstalled = false;
    QString token;
    QString openid;
    QString appId;
    QList<QStringList> authorizations;
    int userInfoRequests = 0;
    QList<QUrl> oauthURLs;
    QList<QUrl> shareURLs;
    QList<Shared> shares;

private:
    QQListener m_listener;
    QStringList m_shareResults;
};

}  // namespace os::social
