#pragma once

#include "Controllers/Login/TLShareActivityViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace os {
class ViewController;
}

// The process-wide object that joins the app to the outside social
// platforms (WeChat, QQ, Weibo): registration at launch, returning URLs,
// logins through them and the share panel.
//
// None of the platforms' apps exists on this desktop and the platform
// identifiers of this build are empty: nothing is installed, no returning
// URL belongs to a platform, and a login never completes (its block is
// never called). The share panel is shown in the app; its platform tiles
// do nothing, its chat-forward tile forwards the page as a card.
class TLSocialSDK {
public:
    using LoginResult = std::function<void(QVariantMap profile)>;

    static TLSocialSDK* sharedClient();
    // Registers the app with the platforms (with the empty identifiers of
    // this build there is nothing to register with).
    static void registerSharePlatforms();
    // Whether registerSharePlatforms() ran.
    static bool sharePlatformsRegistered();

    // Hands a URL opened from outside to the platform that owns it; false
    // when none does (always, with empty identifiers).
    bool handleRespURL(const QUrl& url);

    // Shows the share panel over `controller`. Items: 0 page address,
    // 1 title, 2 description, 3 picture address, 4 (optional) the in-app
    // address the chat forward sends instead of item 0. The chat forward is
    // offered only while a user is logged in and the school's IM is on.
    void showShareActivityViewIn(os::ViewController* controller, const QVariantList& items);
    // The panel last shown (null before; owned by its presenter).
    TLShareActivityViewController* shareActivity() const { return m_shareActivity.data(); }

    // Start a login through the platform; the block would get the profile
    // {"type", "id", "name", "avatar"} and is kept while the login is
    // pending. The platform apps are absent, so no login completes.
    void weChatLogin(LoginResult block);
    void tencentLogin(LoginResult block);
    void weiboLogin(LoginResult block);
    // The permissions of the last QQ login.
    const QStringList& permissions() const { return m_permissions; }
    bool loginPending() const { return static_cast<bool>(m_openLoginResult); }

    bool isWechatAppInstalled() const;

    // The build's platform identifiers (empty).
    static QString wechatAppId();
    static QString qqAppId();
    static QString weiboAppKey();

private:
    TLSocialSDK() = default;
    LoginResult m_openLoginResult;
    QStringList m_permissions;
    QPointer<TLShareActivityViewController> m_shareActivity;
};
