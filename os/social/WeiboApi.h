/*
 * Lets the app talk to the Weibo SDK through a replaceable object. Callers go through
 * WeiboApi::current(), and the base class doubles as the instance for a machine without Weibo, so
 * its methods refuse or do nothing. Replies come back through callbacks: a handled URL leads to a
 * WeiboResponse, a profile request to an optional WeiboUser. The fake keeps each call's arguments
 * in public lists and takes its replies from what the test queued or set beforehand.
 */
#pragma once

#include "os/foundation/CurrentInstance.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace os::social {

// A default-built response has kind Other and status 0, so code that makes one for a login sets
// `kind` as well as the ids.
struct WeiboResponse {
    enum class Kind { Auth, SendMessage, Other };
    Kind kind = Kind::Other;
    int statusCode = 0;
    QString userId;
    QString accessToken;
};

struct WeiboUser {
    QString userId;
    QString name;
    QString avatarLargeUrl;
};

struct WeiboMessage {
    QString text;
    // The attached image's bytes; empty: no image object.
    QByteArray imageData;
};

// The Weibo SDK as the app uses it. The local instance: not installed, no
// URL claimed, nothing sent, no profile.
class WeiboApi {
public:
    using ResponseHandler = std::function<void(const WeiboResponse& response)>;
    using ProfileCompletion = std::function<void(const std::optional<WeiboUser>& user)>;

    virtual ~WeiboApi() = default;
    static WeiboApi& current();

    virtual void registerApp(const QString& appKey) { (void)appKey; }
    virtual void enableDebugMode(bool enabled) { (void)enabled; }
    virtual bool isWeiboAppInstalled() const { return false; }
    virtual bool handleOpenURL(const QUrl& url, ResponseHandler handler) {
        (void)url;
        (void)handler;
        return false;
    }
    virtual bool sendAuthRequest(const QString& redirectURI, const QString& scope) {
        (void)redirectURI;
        (void)scope;
        return false;
    }
    virtual void requestUserProfile(const QString& userId, const QString& accessToken, ProfileCompletion completion) {
        (void)userId;
        (void)accessToken;
        // Answers at once with no user, so a caller waiting for its completion is not left
        // hanging. Calling an empty std::function would throw, hence the test.
        if (completion)
            completion(std::nullopt);
    }
    virtual bool sendMessageRequest(const WeiboMessage& message, const QString& redirectURI, const QString& scope,
                                    const QString& accessToken) {
        (void)message;
        (void)redirectURI;
        (void)scope;
        (void)accessToken;
        return false;
    }
};

using WeiboApiOverride = ScopedCurrentInstance<WeiboApi>;

// Test double: records calls, answers the next handled URL with the queued
// response and profile requests with `profile`.
class FakeWeiboApi : public WeiboApi {
public:
    // Member order matters: sendMessageRequest() fills this by position, and the three
    // neighbouring strings could be swapped without a compile error.
    struct Sent {
        WeiboMessage message;
        QString redirectURI;
        QString scope;
        QString accessToken;
    };
    void registerApp(const QString& appKey) override { registered.append(appKey); }
    void enableDebugMode(bool enabled) override { debugMode = enabled; }
    bool isWeiboAppInstalled() const override { return installed; }
    bool handleOpenURL(const QUrl& url, ResponseHandler handler) override;
    bool sendAuthRequest(const QString& redirectURI, const QString& scope) override;
    void requestUserProfile(const QString& userId, const QString& accessToken, ProfileCompletion completion) override;
    bool sendMessageRequest(const WeiboMessage& message, const QString& redirectURI, const QString& scope,
                            const QString& accessToken) override;

    // Responses leave in the order queued, one for each handled URL that comes with a handler.
    void queueResponse(WeiboResponse response) { m_queued.append(response); }

    // Also the return value of both send methods; it does not stop them recording.
    bool installed = true;
    // Empty until enableDebugMode() is called, which tells a call with false from no call.
    std::optional<bool> debugMode;
    QStringList registered;
    QList<QUrl> handledURLs;
    QStringList authRequests;          // "redirect scope"
    QStringList profileRequests;       // "userId token"
    std::optional<WeiboUser> profile;  // what profile requests get
    QList<Sent> messages;

private:
    QList<WeiboResponse> m_queued;
};

}  // namespace os::social
