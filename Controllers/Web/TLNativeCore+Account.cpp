// The commands of the user's login: the token, logins and logouts, the
// outside platforms and the messages a page sends about the session.

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Web/TLBaseWebviewController.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Controllers/Web/TLNativeCoreArguments.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AlertController.h"

#include <QJsonObject>
#include <QPointer>

using TLNativeCoreArguments::text;

// The login observation is added before any check, so a page that is refused the token is still
// reloaded when the login state changes. A logged-in user makes it wait for the logout, otherwise
// it waits for the login.
void TLNativeCore::getUserToken(const Call& call) {
    TLBaseWebviewController* page = host();
    TLConfig* config = TLConfig::sharedConfig();
    // Both a token and a user record are required; the reply below dereferences the record and
    // relies on this test.
    const bool loggedIn = !config->userToken().isEmpty() && config->userData();
    if (page)
        page->observeLoginNotification(loggedIn ? TLTools::kUserLogoutNotification : TLTools::kUserLoginNotification);
    // The host answers only whitelisted pages; the token is checked against
    // the page once more so that it never reaches another host's page.
    const bool trustedPage = page && page->isUrlWhitelisted(page->currentUrl());
    // Both refusals give the same plain error, so the page cannot tell a missing login from a host
    // that is not allowed.
    if (!loggedIn || !trustedPage) {
        sendResult(os::web::PluginResult::error(), call.callbackId);
        return;
    }
    const QJsonObject reply{{QStringLiteral("token"), config->userToken()},
                            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), config->userData()->userIdentifier}}}};
    sendResult(os::web::PluginResult::ok(reply), call.callbackId);
}

void TLNativeCore::saveUserToken(const Call& call) {
    const QJsonValue user = call.argument(0);
    const QJsonValue token = call.argument(1);
    // The login needs both values, and a JSON null counts as absent just like an undefined one.
    if (!user.isUndefined() && !user.isNull() && !token.isUndefined() && !token.isNull()) {
        // Rebuilds the nested form that the user model maps from, with the user's fields under
        // "user" and the token beside them.
        const QJsonObject login{{QStringLiteral("user"), user}, {QStringLiteral("token"), token}};
        if (std::shared_ptr<TLUserData> userData = TLUserData::modelFromJSON(login))
            TLTools::userLoginActionWithUserData(userData, text(token));
    }
    // This answer says only that the command was handled; it is the same when an argument was
    // absent or the user did not map.
    sendResult(os::web::PluginResult::ok(), call.callbackId);
}

void TLNativeCore::clearUserToken(const Call& call) {
    TLConfig* config = TLConfig::sharedConfig();
    TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
    sendResult(os::web::PluginResult::ok(), call.callbackId);
}

// The platform is matched by exact text against the same three names that getThirdConfig hands
// out. Any other name starts nothing. No result goes back to the page here: the outcome shows as a
// HUD message and, on success, as the host closing.
void TLNativeCore::openPlatformLogin(const Call& call) {
    const QString platform = text(call.argument(0));
    // The outside login may finish after this object is gone, so the callback holds a guarded
    // pointer and then drops the profile.
    QPointer<TLNativeCore> self(this);
    TLSocialSDK::LoginResult bind = [self](QVariantMap profile) {
        if (self)
            self->bindOpenLoginWithUserInfo(profile);
    };
    TLSocialSDK* social = TLSocialSDK::sharedClient();
    if (platform == QLatin1String("Wechat"))
        social->weChatLogin(std::move(bind));
    else if (platform == QLatin1String("QQ"))
        social->tencentLogin(std::move(bind));
    else if (platform == QLatin1String("SinaWeibo"))
        social->weiboLogin(std::move(bind));
}

void TLNativeCore::bindOpenLoginWithUserInfo(const QVariantMap& profile) {
    if (profile.isEmpty()) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("获取用户信息失败"));
        return;
    }
    QPointer<TLNativeCore> self(this);
    TLUserData::bindOpenLoginParameters(
        profile, [self](std::shared_ptr<TLUserData> user, QString token, std::optional<os::Error> error) {
            // The user record decides the outcome, not the error: with a record the login goes
            // ahead, and without one a message appears only if an error came along.
            if (!user) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            // The login is carried out even if this object has gone in the meantime; only closing
            // the host depends on it. The host closes from the success message's own callback.
            TLTools::userLoginActionWithUserData(user, token);
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("登录成功"), [self] {
                if (self)
                    self->closeHost();
            });
        });
}

void TLNativeCore::updateUser(const Call&) {
    const std::shared_ptr<TLUserData>& current = TLConfig::sharedConfig()->userData();
    TLUserData::requestUserDataByID(current ? current->userIdentifier : QString(),
                                    [](std::shared_ptr<TLUserData> user, std::optional<os::Error>) {
                                        // Comes before the check of the user, so that a failed
                                        // request also clears the loading HUD, which uploadImage
                                        // leaves standing after a successful upload.
                                        TLHUDView::dismiss();
                                        if (!user)
                                            return;
                                        // The record is stored before the notification goes out,
                                        // so observers that read the shared config find the new
                                        // one.
                                        TLConfig::sharedConfig()->setUserData(user);
                                        os::NotificationCenter::defaultCenter().post(kUpdateUserInfoNotification);
                                    });
}

void TLNativeCore::getThirdConfig(const Call& call) {
    QJsonArray platforms{QStringLiteral("Wechat"), QStringLiteral("QQ"), QStringLiteral("SinaWeibo")};
    // Removes by position, so "Wechat" has to stay first in the list. Without the app the page
    // receives ["QQ", "SinaWeibo"].
    if (!TLSocialSDK::sharedClient()->isWechatAppInstalled())
        platforms.removeFirst();
    sendResult(os::web::PluginResult::ok(platforms), call.callbackId);
}

// Acts on two exact texts and ignores others; the page gets no result in any case.
void TLNativeCore::sendNativeMessage(const Call& call) {
    const QString message = text(call.argument(0));
    if (message == QLatin1String("token_lose")) {
        TLConfig* config = TLConfig::sharedConfig();
        // The logout comes before the host is looked up, so the session ends even when there is no
        // page to show the alert on.
        TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
        TLBaseWebviewController* page = host();
        if (!page)
            return;
        auto* alert = new os::AlertController(QStringLiteral("提示"), QStringLiteral("登录信息失效，或已在别处登录\n请重新登录"),
                                              os::AlertController::Style::Alert);
        // The action captures nothing, so it does not depend on this object or the page still
        // being there when the user confirms.
        alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default,
                          [](const os::AlertAction&) { TLTools::shouldLoginFirstByPresentingView(true); }});
        page->presentViewController(alert, true);
    } else if (message == QLatin1String("pay_success")) {
        os::NotificationCenter::defaultCenter().post(TLNotificationNames::kPaySucceedNotification);
    }
}
