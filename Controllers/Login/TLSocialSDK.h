#pragma once

#include "Controllers/Login/TLShareActivityViewController.h"
#include "os/foundation/CurrentInstance.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace os {
class ViewController;
}

// The platforms' apps as the logins meet them: which app is installed and
// how an authorisation ends. None of the apps exists on this desktop, so
// the local instance says WeChat is not installed and never answers a
// login. Tests put a TLScriptedSocialPlatforms in place.
class TLSocialPlatforms {
public:
    enum class Platform { QQ, WeChat, Weibo };
    // Gets the platform's profile {"type", "id", "name", "avatar"}, or an
    // empty map when the authorisation brought no user data.
    using Delivery = std::function<void(QVariantMap profile)>;

    virtual ~TLSocialPlatforms() = default;
    // The installed instance, else the local one (no apps).
    static TLSocialPlatforms& current();

    virtual bool isWechatAppInstalled() const { return false; }
    // Starts the platform's authorisation; `deliver` is called once when it
    // ends with a profile or without data, and never when it failed (the
    // platform shows its own message, if any).
    virtual void authorize(Platform platform, Delivery deliver) {
        (void)platform;
        (void)deliver;
    }
};

// Test double: WeChat installed or not, and what every authorisation
// delivers on the next turn of the main loop.
class TLScriptedSocialPlatforms : public TLSocialPlatforms {
public:
    bool isWechatAppInstalled() const override { return m_wechatInstalled; }
    void authorize(Platform platform, Delivery deliver) override;

    void setWechatAppInstalled(bool installed) { m_wechatInstalled = installed; }
    // A profile, or an empty map for an authorisation without user data;
    // nullopt (the default): authorisations never answer.
    void setAnswer(std::optional<QVariantMap> answer) { m_answer = std::move(answer); }
    // The platforms asked so far, in order.
    const QList<Platform>& authorized() const { return m_authorized; }

private:
    bool m_wechatInstalled = false;
    std::optional<QVariantMap> m_answer;
    QList<Platform> m_authorized;
};

using TLSocialPlatformsOverride = os::ScopedCurrentInstance<TLSocialPlatforms>;

// The process-wide object that joins the app to the outside social
// platforms (WeChat, QQ, Weibo): registration at launch, returning URLs,
// logins through them and the share panel.
//
// None of the platforms' apps exists on this desktop and the platform
// identifiers of this build are empty: nothing is installed, no returning
// URL belongs to a platform, and a login never completes (its block is
// never called) unless a TLSocialPlatforms double answers. The share panel is shown in the app; its platform tiles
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
    // The same with the panel's style (0 light, 1 dark).
    void showShareActivityViewIn(os::ViewController* controller, const QVariantList& items, unsigned showShareType);
    // The panel last shown (null before and once it has gone; owned by its window).
    TLShareActivityViewController* shareActivity() const { return m_shareActivity.data(); }

    // Start a login through the platform; the block gets the profile
    // {"type", "id", "name", "avatar"} (an empty map: no user data) and is
    // kept while the login is pending. A failed login never calls it; with
    // the platform apps absent, no login completes.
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
    void startLogin(TLSocialPlatforms::Platform platform, LoginResult block);

    LoginResult m_openLoginResult;
    QStringList m_permissions;
    QPointer<TLShareActivityViewController> m_shareActivity;
};
