#pragma once

#include "Controllers/Login/TLShareActivityViewController.h"
#include "os/social/QQApi.h"
#include "os/social/WeChatApi.h"
#include "os/social/WeiboApi.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace os {
class ViewController;
namespace net {
class HttpClient;
}
}  // namespace os

// The process-wide glue to the outside social platforms (WeChat, QQ,
// Weibo): registration at launch, the URLs through which a platform app
// returns, logins through each platform handing back the profile
// {"type", "id", "name", "avatar"}, the share results on the HUD, and the
// share panel.
//
// The platform identifiers, the WeChat app secret and the Weibo redirect
// address are settings (user defaults, from the --settings file), empty by
// default: then no URL belongs to a platform. The platforms' SDKs are the
// os::social interfaces; on this desktop none of their apps is installed.
class TLSocialSDK {
public:
    // A login's result; an empty map: the platform's user data lacked a value.
    using LoginResult = std::function<void(QVariantMap profile)>;

    // The settings' keys.
    static inline const QString kWechatAppIdKey = QStringLiteral("socialWechatAppId");
    static inline const QString kWechatAppSecretKey = QStringLiteral("socialWechatAppSecret");
    static inline const QString kQQAppIdKey = QStringLiteral("socialQQAppId");
    static inline const QString kWeiboAppKeyKey = QStringLiteral("socialWeiboAppKey");
    static inline const QString kWeiboRedirectURIKey = QStringLiteral("socialWeiboRedirectURI");
    // The WeChat open platform's web API (user default; its own address unless set).
    static inline const QString kWechatAPIBaseURLKey = QStringLiteral("socialWechatAPIBaseURL");
    static inline const QString kDefaultWechatAPIBaseURL = QStringLiteral("https://api.weixin.qq.com/");

    static TLSocialSDK* sharedClient();
    // Ends what the shared client holds of a session: a pending login (its
    // block is dropped, never called), its permissions and tokens, and the
    // WeChat web API requests under way (they end unanswered); the QQ
    // OAuth object is made anew on the next use.
    static void resetSharedClient();
    // Registers the WeChat app id and the Weibo app key with their SDKs
    // (Weibo's debug mode off).
    static void registerSharePlatforms();
    static bool sharePlatformsRegistered();

    static QString wechatAppId();
    static QString qqAppId();
    static QString weiboAppKey();
    static QString weiboRedirectURI();
    static QString wechatAPIBaseURL();
    // The URL schemes each SDK registers for the app: the WeChat app id;
    // "tencent<id>" and "qq<id as 8 hex digits>" for QQ; "wb<key>" for
    // Weibo (lower case; none for an empty identifier).
    static QStringList wechatSchemes();
    static QStringList qqSchemes();
    static QStringList weiboSchemes();

    // Hands a returning URL to the SDK whose scheme it has (exactly); false
    // when no platform claims it.
    bool handleRespURL(const QUrl& url);

    bool isWechatAppInstalled() const;

    void tencentLogin(LoginResult block);
    void weChatLogin(LoginResult block);
    void weiboLogin(LoginResult block);
    // The WeChat login's second and third steps, and a token refresh (its
    // reply is read and dropped).
    void getAccessTokenWithCode(const QString& code);
    void getUserInfoWithAccessToken(const QString& accessToken, const QString& openId);
    void getAccessTokenWithRefreshToken(const QString& refreshToken);

    const QStringList& permissions() const { return m_permissions; }
    bool loginPending() const { return static_cast<bool>(m_openLoginResult); }
    // The state of the WeChat authorisation under way (32 hex digits).
    const QString& wechatState() const { return m_wechatState; }
    QString weiboToken() const { return m_weiboToken; }

    // The share panel over `controller` with the share items (0 page
    // address, 1 title, 2 summary, 3 cover address, optional 4 the chat
    // card's address); the chat forward is offered only to a logged-in user
    // of a school with IM. Fewer than four items are refused (false).
    bool showShareActivityViewIn(os::ViewController* controller, const QVariantList& items);
    bool showShareActivityViewIn(os::ViewController* controller, const QVariantList& items, unsigned showShareType);
    TLShareActivityViewController* shareActivity() const { return m_shareActivity.data(); }

    // The HUD answers to the platforms' share responses.
    static void showWechatShareResult(int errCode);
    static void showQQShareResult(const QString& result);
    static void showWeiboShareResult(int statusCode);

private:
    TLSocialSDK();
    // The QQ OAuth object lives in the QQ SDK in use; a replaced SDK (or app
    // id) gets a new one.
    os::social::QQApi& qq();
    void finishLogin(const QVariantMap& profile);
    void dropLogin();
    void wechatResponse(const os::social::WeChatResponse& response);
    void weiboResponse(const os::social::WeiboResponse& response);
    void qqUserInfo(const QString& errorMessage, const std::optional<QJsonObject>& reply);
    // GET of the WeChat web API; the JSON object, or nothing when the read failed.
    void readWechatAPI(const QString& path, const QVariantMap& query,
                       std::function<void(std::optional<QJsonObject> reply)> done);

    LoginResult m_openLoginResult;
    QStringList m_permissions;
    QString m_wechatState;
    QString m_weiboToken;
    QPointer<TLShareActivityViewController> m_shareActivity;
    std::unique_ptr<os::net::HttpClient> m_wechatClient;
    os::social::QQApi* m_oauthApi = nullptr;
    QString m_oauthAppId;
};
