#pragma once

// The social platforms' SDKs replaced by their fakes, with this build's
// identifiers set and the WeChat web API pointed at the demo school; the
// helpers play the platform app's side of a login.

#include "Controllers/Login/TLSocialSDK.h"
#include "os/foundation/UserDefaults.h"
#include "os/social/QQApi.h"
#include "os/social/WeChatApi.h"
#include "os/social/WeiboApi.h"

#include <QJsonObject>
#include <QUrl>

namespace socialtest {

inline const QString kWechatAppId = QStringLiteral("wxdemo0042");
inline const QString kQQAppId = QStringLiteral("100424468");
inline const QString kQQShareScheme = QStringLiteral("qq05fc5b14");  // 100424468 as 8 hex digits
inline const QString kWeiboAppKey = QStringLiteral("3344556677");
inline const QString kWeiboRedirect = QStringLiteral("http://127.0.0.1/weibo/callback");
inline const QString kWechatSecret = QStringLiteral("wechat-secret-not-for-logs");

class SocialFakes {
public:
    explicit SocialFakes(const QString& wechatAPIBase) {
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(TLSocialSDK::kWechatAppIdKey, kWechatAppId);
        defaults.setValue(TLSocialSDK::kWechatAppSecretKey, kWechatSecret);
        defaults.setValue(TLSocialSDK::kQQAppIdKey, kQQAppId);
        defaults.setValue(TLSocialSDK::kWeiboAppKeyKey, kWeiboAppKey);
        defaults.setValue(TLSocialSDK::kWeiboRedirectURIKey, kWeiboRedirect);
        defaults.setValue(TLSocialSDK::kWechatAPIBaseURLKey, wechatAPIBase);
        // Like the desktop until a test says otherwise: no WeChat app.
        wechat.installed = false;
        // Nothing of an earlier test's login is still waiting.
        TLSocialSDK::resetSharedClient();
    }
    ~SocialFakes() {
        TLSocialSDK::resetSharedClient();
        os::UserDefaults& defaults = os::UserDefaults::standard();
        for (const QString& key : {TLSocialSDK::kWechatAppIdKey, TLSocialSDK::kWechatAppSecretKey,
                                   TLSocialSDK::kQQAppIdKey, TLSocialSDK::kWeiboAppKeyKey,
                                   TLSocialSDK::kWeiboRedirectURIKey, TLSocialSDK::kWechatAPIBaseURLKey})
            defaults.remove(key);
    }

    // The WeChat app answers the authorisation under way with `code` (and
    // the state it was sent, unless another is given).
    bool answerWeChat(const QString& code, int errCode = 0, std::optional<QString> state = std::nullopt) {
        wechat.queueResponse({os::social::WeChatResponse::Kind::Auth, errCode, code,
                              state.value_or(TLSocialSDK::sharedClient()->wechatState())});
        return TLSocialSDK::sharedClient()->handleRespURL(QUrl(kWechatAppId + QStringLiteral("://oauth?code=") + code));
    }
    // QQ finishes the login and answers the user info.
    void answerQQ(const QString& openId, const std::optional<QJsonObject>& userInfo, const QString& error = {}) {
        TLSocialSDK::sharedClient()->handleRespURL(QUrl(QStringLiteral("tencent") + kQQAppId + QStringLiteral("://qzapp")));
        qq.finishLogin(QStringLiteral("qq-access-token"), openId);
        qq.answerUserInfo(error, userInfo);
    }
    // Weibo answers the authorisation; profile requests get `user`.
    bool answerWeibo(const std::optional<os::social::WeiboUser>& user, int statusCode = 0) {
        weibo.profile = user;
        weibo.queueResponse({os::social::WeiboResponse::Kind::Auth, statusCode, QStringLiteral("wb-uid-5"),
                             QStringLiteral("wb-token")});
        return TLSocialSDK::sharedClient()->handleRespURL(QUrl(QStringLiteral("wb") + kWeiboAppKey + QStringLiteral("://response")));
    }

    os::social::FakeWeChatApi wechat;
    os::social::FakeQQApi qq;
    os::social::FakeWeiboApi weibo;

private:
    os::social::WeChatApiOverride m_wechatScope{wechat};
    os::social::QQApiOverride m_qqScope{qq};
    os::social::WeiboApiOverride m_weiboScope{weibo};
};

}  // namespace socialtest
