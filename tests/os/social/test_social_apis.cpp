/*
 * Checks the shared WeChat, QQ and Weibo objects in two states. The defaults behind current() must
 * refuse requests and leave URLs unclaimed when no app is installed. The fakes that tests use
 * instead record what they are asked and replay what the test has set up beforehand, so a login or
 * an answer can be played through without an app.
 */
#include "os/social/QQApi.h"
#include "os/social/WeChatApi.h"
#include "os/social/WeiboApi.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalSocialApis, NoPlatformAppIsInstalledNothingIsSentAndNoURLIsClaimed) {
    os::social::WeChatApi& wechat = os::social::WeChatApi::current();
    EXPECT_FALSE(wechat.isWXAppInstalled());
    EXPECT_FALSE(wechat.sendAuthRequest(QStringLiteral("snsapi_userinfo"), QStringLiteral("s")));
    EXPECT_FALSE(wechat.sendMessageRequest({}, 0));
    // One counter serves the URL handlers of all three services: a refused URL must return false
    // and also leave its callback uncalled.
    int answers = 0;
    EXPECT_FALSE(wechat.handleOpenURL(QUrl(QStringLiteral("wx1://oauth")), [&](const auto&) { ++answers; }));

    os::social::QQApi& qq = os::social::QQApi::current();
    qq.createOAuth(QStringLiteral("100"), {});
    EXPECT_FALSE(qq.isQQInstalled());
    EXPECT_FALSE(qq.isTIMInstalled());
    EXPECT_FALSE(qq.authorize({QStringLiteral("get_simple_userinfo")}, false));
    EXPECT_TRUE(qq.accessToken().isEmpty());
    EXPECT_FALSE(qq.getUserInfo());
    EXPECT_FALSE(qq.handleOAuthOpenURL(QUrl(QStringLiteral("tencent100://x"))));
    EXPECT_FALSE(qq.handleShareOpenURL(QUrl(QStringLiteral("tencent100://x")), [&](const QString&) { ++answers; }));
    EXPECT_FALSE(qq.sendNews({}, false));

    os::social::WeiboApi& weibo = os::social::WeiboApi::current();
    EXPECT_FALSE(weibo.isWeiboAppInstalled());
    EXPECT_FALSE(weibo.sendAuthRequest(QStringLiteral("http://r"), QStringLiteral("all")));
    EXPECT_FALSE(weibo.handleOpenURL(QUrl(QStringLiteral("wb1://r")), [&](const auto&) { ++answers; }));
    EXPECT_FALSE(weibo.sendMessageRequest({}, {}, {}, {}));
    // Unlike the URL handlers, a profile request must answer even when it has nothing to give. The
    // flag is checked straight after the call, so the empty answer has to arrive before the call
    // returns.
    bool asked = false;
    weibo.requestUserProfile(QStringLiteral("1"), QStringLiteral("t"), [&](const auto& user) {
        asked = true;
        EXPECT_FALSE(user.has_value());
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(answers, 0);
}

TEST(FakeSocialApis, RecordCallsAndAnswerTheNextURLWithWhatWasQueued) {
    os::social::FakeWeChatApi wechat;
    // Declared after the fake, so it is destroyed first and the override does not outlast the
    // object it refers to.
    os::social::WeChatApiOverride scope(wechat);
    EXPECT_EQ(&os::social::WeChatApi::current(), &wechat);
    wechat.sendAuthRequest(QStringLiteral("snsapi_userinfo"), QStringLiteral("abc"));
    EXPECT_EQ(wechat.authRequests, QStringList{QStringLiteral("snsapi_userinfo abc")});
    QList<int> codes;
    // Nothing is queued yet: the URL is claimed and recorded, but the callback stays silent. That
    // is why codes holds just the -3 of the second URL while handledURLs holds two entries.
    EXPECT_TRUE(wechat.handleOpenURL(QUrl(QStringLiteral("wx://a")), [&](const auto& r) { codes.append(r.errCode); }));
    wechat.queueResponse({os::social::WeChatResponse::Kind::Message, -3, {}, {}});
    EXPECT_TRUE(wechat.handleOpenURL(QUrl(QStringLiteral("wx://b")), [&](const auto& r) { codes.append(r.errCode); }));
    EXPECT_EQ(codes, QList<int>{-3});
    EXPECT_EQ(wechat.handledURLs.size(), 2);

    os::social::FakeQQApi qq;
    int logins = 0;
    QString info;
    os::social::QQListener listener;
    listener.didLogin = [&] { ++logins; };
    listener.getUserInfoResponse = [&](const QString& error, const auto&) { info = error; };
    // The listener is handed over here, so this must come before finishLogin and answerUserInfo,
    // which reach the test through it.
    qq.createOAuth(QStringLiteral("100"), listener);
    qq.finishLogin(QStringLiteral("tok"), QStringLiteral("open"));
    qq.answerUserInfo(QStringLiteral("boom"), std::nullopt);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(qq.accessToken(), QStringLiteral("tok"));
    EXPECT_EQ(info, QStringLiteral("boom"));
    EXPECT_EQ(qq.appId, QStringLiteral("100"));

    os::social::FakeWeiboApi weibo;
    weibo.profile = os::social::WeiboUser{QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("a")};
    std::optional<os::social::WeiboUser> got;
    weibo.requestUserProfile(QStringLiteral("1"), QStringLiteral("t"), [&](const auto& user) { got = user; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, QStringLiteral("n"));
    EXPECT_EQ(weibo.profileRequests, QStringList{QStringLiteral("1 t")});
}

}  // namespace
