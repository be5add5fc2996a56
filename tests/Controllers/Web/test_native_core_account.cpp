// Native commands of the user's login, called from the school's page: the
// token, saving and clearing a login, refreshing the user, outside-platform
// logins and the session messages a page sends.

#include "tests/Controllers/Web/native_page_support.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AlertController.h"
#include "os/ui/ProgressHUD.h"
#include "tests/support/EventLoop.h"

#include <vector>

namespace {

using webtest::str;

// The notifications of one name posted while it lives.
class Posted {
public:
    // The closure holds this, so the object must stay where it was built until the destructor
    // removes the observer. The count goes up before onPost runs, so a callback that reads it
    // finds the current post included.
    explicit Posted(const QString& name, std::function<void()> onPost = {})
        : m_token(os::NotificationCenter::defaultCenter().addObserver(name, [this, onPost](const os::Notification&) {
              ++count;
              if (onPost)
                  onPost();
          })) {}
    // Without the removal, a later post of this name would run the closure on an object that is
    // gone.
    ~Posted() { os::NotificationCenter::defaultCenter().removeObserver(m_token); }
    int count = 0;

private:
    // Declared after count: members are set up in declaration order, so count is already 0 when
    // the observer is registered.
    os::NotificationCenter::Token m_token;
};

class NativeCoreAccountTest : public webtest::WebHostTest {
protected:
    // Null when the host's plugin of that name is missing or of another class, so the caller
    // asserts before using it.
    TLNativeCore* coreOf(TLBaseWebviewController* host) {
        return qobject_cast<TLNativeCore*>(host->pluginNamed(TLBaseWebviewController::kNativeFeatureName));
    }
};

// Both calls go to one host while the login state changes between them. After the error the host
// observes the login notification once, after the success the logout one, which is the change that
// would make its last answer stale.
TEST_F(NativeCoreAccountTest, GetUserTokenAnswersALoggedInUserAndWatchesTheOtherState) {
    TLBaseWebviewController* host = openHost(nativePageUrl());

    // A token without a user record is nobody.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("orphan-token"));
    const webtest::CallOutcome nobody = callNative(host, QStringLiteral("g1"), QStringLiteral("getUserToken"));
    EXPECT_TRUE(nobody.error());
    EXPECT_FALSE(nobody.hasValue);
    EXPECT_EQ(host->loginObservationCount(TLTools::kUserLoginNotification), 1);

    // The second call takes an id of its own, because outcomes are looked up by id and g1 already
    // holds an error.
    logIn(QStringLiteral("12"), QStringLiteral("token-12"));
    const webtest::CallOutcome user = callNative(host, QStringLiteral("g2"), QStringLiteral("getUserToken"));
    ASSERT_TRUE(user.ok());
    // The whole object is compared, so an extra field in the answer or in its user fails here.
    EXPECT_EQ(user.value.toObject(),
              (QJsonObject{{QStringLiteral("token"), QStringLiteral("token-12")},
                           {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("12")}}}}));
    EXPECT_EQ(host->loginObservationCount(TLTools::kUserLogoutNotification), 1);
}

TEST_F(NativeCoreAccountTest, SaveAndClearUserToken) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // Both counters stand before the first call, so posts made while a command runs are counted
    // and the zero after the first save is meaningful.
    Posted logins(TLTools::kUserLoginNotification);
    Posted logouts(TLTools::kUserLogoutNotification);

    // A missing token stores nothing but still answers success.
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("21")}, {QStringLiteral("nickname"), QStringLiteral("王芳")}};
    EXPECT_TRUE(callNative(host, QStringLiteral("s1"), QStringLiteral("saveUserToken"), {user}).ok());
    EXPECT_EQ(TLConfig::sharedConfig()->userData(), nullptr);
    EXPECT_EQ(logins.count, 0);

    // Arguments go by position, the user record first and the token second. The first save had
    // only the record and left no user behind, so a login is stored whole or not at all.
    const webtest::CallOutcome saved =
        callNative(host, QStringLiteral("s2"), QStringLiteral("saveUserToken"), {user, QStringLiteral("token-21")});
    EXPECT_TRUE(saved.ok());
    EXPECT_FALSE(saved.hasValue);
    ASSERT_NE(TLConfig::sharedConfig()->userData(), nullptr);
    EXPECT_EQ(TLConfig::sharedConfig()->userData()->userIdentifier, QStringLiteral("21"));
    EXPECT_EQ(TLConfig::sharedConfig()->userData()->nickname, QStringLiteral("王芳"));
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("token-21"));
    EXPECT_EQ(logins.count, 1);

    EXPECT_TRUE(callNative(host, QStringLiteral("c1"), QStringLiteral("clearUserToken")).ok());
    EXPECT_EQ(logouts.count, 1);
    EXPECT_EQ(TLConfig::sharedConfig()->userData(), nullptr);
    EXPECT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
    ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("POST", "/mapi_v2/User/logout").empty(); }, 30000));
    // The request carries token-21 although the stored token is already empty, so the command must
    // take the token before it clears the login.
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/User/logout")[0].header("token"), "token-21");
}

TEST_F(NativeCoreAccountTest, UpdateUserRefreshesTheUserAndEndsTheHUD) {
    logIn(QStringLiteral("1"), QStringLiteral("token-1"));
    TLBaseWebviewController* host = openHost(nativePageUrl());
    Posted updates(TLNativeCore::kUpdateUserInfoNotification);

    // The test puts up the HUD itself, since ending it is one of the effects of updateUser and
    // could not be seen otherwise.
    TLHUDView::showLoading();
    startCall(host, QStringLiteral("u1"), QStringLiteral("updateUser"));
    ASSERT_TRUE(tltest::waitUntil([&] { return updates.count == 1; }, 30000));
    EXPECT_EQ(TLHUDView::sharedInstance()->hud(), nullptr);
    EXPECT_EQ(TLConfig::sharedConfig()->userData()->nickname, QStringLiteral("李明"));
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/User/getUserInfo")[0].formValue("userId"), "1");

    // No user record: only the HUD ends.
    server_.setReply("POST", "/mapi_v2/User/getUserInfo", 500, R"({"error":{"name":"x","message":"服务器错误"}})");
    // The first call took the HUD down, so a new one is needed: its end is the only sign that the
    // failed request is over. Without it the wait below would succeed at once.
    TLHUDView::showLoading();
    startCall(host, QStringLiteral("u2"), QStringLiteral("updateUser"));
    ASSERT_TRUE(tltest::waitUntil([&] { return TLHUDView::sharedInstance()->hud() == nullptr; }, 30000));
    EXPECT_EQ(updates.count, 1);
    // A failed refresh keeps the record of the earlier one and posts no second update.
    EXPECT_EQ(TLConfig::sharedConfig()->userData()->nickname, QStringLiteral("李明"));
    EXPECT_TRUE(staysPending(host, QStringLiteral("u2")));
}

TEST_F(NativeCoreAccountTest, ThirdConfigWithoutWeChatAndPlatformLogins) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // The list below depends on this: with the app installed, the expected two platforms could not
    // be taken for granted.
    ASSERT_FALSE(TLSocialSDK::sharedClient()->isWechatAppInstalled());
    const webtest::CallOutcome platforms = callNative(host, QStringLiteral("p1"), QStringLiteral("getThirdConfig"));
    ASSERT_TRUE(platforms.ok());
    EXPECT_EQ(platforms.value.toArray(), (QJsonArray{QStringLiteral("QQ"), QStringLiteral("SinaWeibo")}));

    // A login goes to the platform (whose app is absent: it stays pending).
    startCall(host, QStringLiteral("o1"), QStringLiteral("openPlatformLogin"), {QStringLiteral("QQ")});
    EXPECT_TRUE(staysPending(host, QStringLiteral("o1")));
    EXPECT_TRUE(TLSocialSDK::sharedClient()->loginPending());
}

// The plugin is called directly, as no platform app is there to deliver a profile. The three calls
// go from an empty profile over a refusal by the server to a login, and the first two must leave
// no user behind.
TEST_F(NativeCoreAccountTest, BindingAnOutsideLoginLogsInAndClosesTheHost) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    TLNativeCore* core = coreOf(host);
    ASSERT_NE(core, nullptr);

    // An empty profile is turned down before the network is used, which the empty request list
    // proves.
    core->bindOpenLoginWithUserInfo({});
    EXPECT_EQ(hudText(), QStringLiteral("获取用户信息失败"));
    EXPECT_TRUE(server_.requestsTo("POST", "/api/users/bind_login").empty());

    server_.setReply("POST", "/api/users/bind_login", 400, R"({"error":{"code":4,"message":"绑定失败"}})");
    const QVariantMap profile{{QStringLiteral("type"), QStringLiteral("qq")},
                              {QStringLiteral("id"), QStringLiteral("open-1")},
                              {QStringLiteral("name"), QStringLiteral("小赵")}};
    core->bindOpenLoginWithUserInfo(profile);
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("绑定失败"); }, 30000)) << str(hudText());
    EXPECT_EQ(TLConfig::sharedConfig()->userData(), nullptr);

    // Taking the scripted refusal away brings back the server's own answer, which logs in user 4.
    server_.removeReply("POST", "/api/users/bind_login");
    core->bindOpenLoginWithUserInfo(profile);
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("登录成功"); }, 30000)) << str(hudText());
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("demo-user-4-token"));
    EXPECT_EQ(TLConfig::sharedConfig()->userData()->userIdentifier, QStringLiteral("4"));
    // Two requests have been made by now, the refused one and this one, so the last is read.
    EXPECT_EQ(server_.requestsTo("POST", "/api/users/bind_login").back().formValue("id"), "open-1");
    EXPECT_EQ(top(), host);
    clock_.advanceSeconds(6);  // the message goes, then the host
    ASSERT_TRUE(tltest::waitUntil([&] { return stack().size() == 1; }, 30000));
}

TEST_F(NativeCoreAccountTest, TokenLoseLogsOutThenAlertsAndPaySuccessIsPosted) {
    logIn(QStringLiteral("7"), QStringLiteral("token-7"));
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // Starts as true so that the check below also fails if the logout is never posted; only a post
    // made with nothing presented turns it false.
    bool alertAtLogout = true;
    // The callback writes to alertAtLogout by reference. That variable is declared first and so
    // outlives the observer.
    Posted logouts(TLTools::kUserLogoutNotification,
                   [&] { alertAtLogout = navigation()->presentedViewController() != nullptr; });

    startCall(host, QStringLiteral("m1"), QStringLiteral("sendNativeMessage"), {QStringLiteral("token_lose")});
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() != nullptr; }, 30000));
    EXPECT_EQ(logouts.count, 1);
    EXPECT_FALSE(alertAtLogout);  // logged out before the alert
    EXPECT_EQ(TLConfig::sharedConfig()->userData(), nullptr);
    auto* alert = qobject_cast<os::AlertController*>(navigation()->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
    EXPECT_EQ(alert->message(), QStringLiteral("登录信息失效，或已在别处登录\n请重新登录"));
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions()[0].title, QStringLiteral("确定"));
    EXPECT_TRUE(staysPending(host, QStringLiteral("m1")));

    alert->tapAction(0);
    // The alert may still be presented when polling starts, so both casts are tried anew each time
    // until a navigation controller with the login screen has taken its place.
    ASSERT_TRUE(tltest::waitUntil([&] {
        auto* nav = qobject_cast<os::NavigationController*>(navigation()->presentedViewController());
        return nav && qobject_cast<TLMLoginViewController*>(nav->topViewController());
    }, 30000));

    Posted paid(TLNotificationNames::kPaySucceedNotification);
    startCall(host, QStringLiteral("m2"), QStringLiteral("sendNativeMessage"), {QStringLiteral("pay_success")});
    ASSERT_TRUE(tltest::waitUntil([&] { return paid.count == 1; }, 30000));
    // An unknown message gets no answer and posts nothing: both counters keep the value 1 they had
    // from the earlier messages.
    startCall(host, QStringLiteral("m3"), QStringLiteral("sendNativeMessage"), {QStringLiteral("other")});
    EXPECT_TRUE(staysPending(host, QStringLiteral("m3")));
    EXPECT_EQ(paid.count, 1);
    EXPECT_EQ(logouts.count, 1);
}

}  // namespace
