#pragma once

#include "os/foundation/CurrentInstance.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace os::social {

// What the WeChat app answers when it hands control back: an
// authorisation (with its code and the state sent) or a message request.
struct WeChatResponse {
    enum class Kind { Auth, Message };
    Kind kind = Kind::Message;
    int errCode = 0;
    QString code;
    QString state;
};

// A web page shared to WeChat.
struct WeChatMediaMessage {
    QString title;
    QString description;
    QImage thumbnail;
    QString webpageUrl;
};

// The WeChat SDK as the app uses it. The desktop has no WeChat app: the
// local instance says it is not installed, sends nothing and claims no URL.
class WeChatApi {
public:
    using ResponseHandler = std::function<void(const WeChatResponse& response)>;

    virtual ~WeChatApi() = default;
    static WeChatApi& current();

    virtual void registerApp(const QString& appId) { (void)appId; }
    virtual bool isWXAppInstalled() const { return false; }
    // Hands a returning URL to the SDK; the response, if the URL carries
    // one, reaches `handler`. False when the SDK does not take the URL.
    virtual bool handleOpenURL(const QUrl& url, ResponseHandler handler) {
        (void)url;
        (void)handler;
        return false;
    }
    virtual bool sendAuthRequest(const QString& scope, const QString& state) {
        (void)scope;
        (void)state;
        return false;
    }
    // Not text-only; scene 0 chat, 1 timeline, 2 favourites.
    virtual bool sendMessageRequest(const WeChatMediaMessage& message, int scene) {
        (void)message;
        (void)scene;
        return false;
    }
};

using WeChatApiOverride = ScopedCurrentInstance<WeChatApi>;

// Test double: installed or not, records every call, and answers the next
// handled URL with the response queued for it.
class FakeWeChatApi : public WeChatApi {
public:
    struct Sent {
        WeChatMediaMessage message;
        int scene = 0;
    };
    void registerApp(const QString& appId) override { registered.append(appId); }
    bool isWXAppInstalled() const override { return installed; }
    bool handleOpenURL(const QUrl& url, ResponseHandler handler) override;
    bool sendAuthRequest(const QString& scope, const QString& state) override;
    bool sendMessageRequest(const WeChatMediaMessage& message, int scene) override;

    // The response the next handled URL carries (none: the URL is taken
    // but answers nothing).
    void queueResponse(WeChatResponse response) { m_queued.append(response); }

    bool installed = true;
    QStringList registered;
    QList<QUrl> handledURLs;
    // "scope state" of each authorisation request.
    QStringList authRequests;
    QList<Sent> messages;

private:
    QList<WeChatResponse> m_queued;
};

}  // namespace os::social
