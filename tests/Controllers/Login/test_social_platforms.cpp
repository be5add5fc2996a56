// The social platforms through their SDKs' fakes: logins, returning URLs,
// share results and the platform shares of the panel's tiles.
#include "Controllers/Login/TLShareActivity.h"
#include "Controllers/Login/TLShareActivityViewController.h"
#include "Controllers/Login/TLShareItems.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/ProgressHUD.h"
#include "tests/Controllers/Login/social_test_support.h"
#include "tests/TolvaneIM/im_test_support.h"
#include "tests/support/LogCapture.h"

#include <QBuffer>
#include <QPointer>
#include <QRandomGenerator>

namespace {

using toolstest::str;
using socialtest::kQQAppId;
using socialtest::kWechatAppId;
using socialtest::kWeiboAppKey;

// A flat colour compresses to very little, while noise hardly compresses at all and so exceeds a
// small size limit. The fixed seed gives the same pixels in each run, which keeps the size checks
// repeatable.
QImage picture(int width, int height, bool noise = false) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    if (noise) {
        QRandomGenerator random(42);
        // The top byte is set because a 32-bit RGB pixel is stored as 0xffRRGGBB.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    return image;
}

// Encodes in memory for use as a server reply. The bytes keep their length in the std::string, so
// zeros within the PNG do no harm.
std::string png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The platform SDKs are replaced by fakes that record what the client hands them and let a test
// queue the answer. A login goes from the client to a fake, back through an answer and ends in the
// profile callback; a share goes from a tapped tile to a recorded message, and its result returns
// through handleRespURL to the HUD. The client is shared between tests, so tests compare with the
// state before a step or read the last entry.
class SocialPlatformsTest : public imtest::MessageManagerTest {
protected:
    TLSocialSDK* sdk() const { return TLSocialSDK::sharedClient(); }
    // An empty text also means that no HUD is shown, which is how rows check that nothing was
    // said.
    QString hudText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    // Any HUD without an image view as its custom view gives an empty name instead of a crash.
    QString hudIcon() const {
        os::ProgressHUD* hud = shownHUD();
        auto* icon = hud ? qobject_cast<os::ImageView*>(hud->customView()) : nullptr;
        return icon ? icon->image().name() : QString();
    }
    // Moves the clock far enough for a message to end. Rows call it first, as the previous message
    // would otherwise be read as their own.
    void clearHUD() {
        clock_.advanceSeconds(10);
        toolstest::drainEvents();
    }
    // Taps the tile of `type` in a new panel and lets the share run.
    void share(quint64 type, const QVariantList& items) {
        // A failed ASSERT leaves this helper but not the calling test, which then goes on to its
        // own checks.
        ASSERT_TRUE(sdk()->showShareActivityViewIn(rootScreen(), items));
        TLShareActivity* tile = sdk()->shareActivity()->tile(type);
        ASSERT_TRUE(tile);
        os::synth::tap(tile);
        toolstest::drainEvents();
        // The share does not run within the tap; the clock has to move before its result can be
        // read.
        clock_.advanceSeconds(0.7);
        toolstest::drainEvents();
        // Read before settling, because later events may change or remove the message.
        hudAfterShare_ = hudText();
        toolstest::settle();
    }
    // The order is address, title, description, cover. The entity in the title and the tags in the
    // description are there on purpose: the shares must turn them into "摄影 & 后期" and "从零开始".
    QVariantList items(const QString& cover) const {
        return {QStringLiteral("http://school/course/1"), QStringLiteral("摄影 &amp; 后期"),
                QStringLiteral("<p>从零开始</p>"), cover};
    }

    // Takes the test server's address so that the WeChat web API is read from there. The server
    // belongs to the base class and therefore exists before this member is built.
    socialtest::SocialFakes social_{server_.urlString()};
    // What the HUD said right after a share ran.
    QString hudAfterShare_;
};

TEST_F(SocialPlatformsTest, RegistrationHandsTheIdentifiersToTheirSDKs) {
    TLSocialSDK::registerSharePlatforms();
    EXPECT_EQ(social_.wechat.registered.last(), kWechatAppId);
    EXPECT_EQ(social_.weibo.registered.last(), kWeiboAppKey);
    // The optional tells debug mode switched off from debug mode not set at all.
    EXPECT_EQ(social_.weibo.debugMode, std::optional<bool>(false));
}

TEST_F(SocialPlatformsTest, ReturningURLsGoByTheirExactScheme) {
    struct Case {
        QString url;
        const char* owner;  // "wechat", "qq-share", "weibo" or "" (nobody)
    };
    // The upper-case row matches because QUrl lowers the scheme. The tencent row goes to the share
    // handler as no login is waiting; during a login the same scheme is an OAuth reply. The "x"
    // row fails since the scheme has to match as a whole, not just contain the identifier.
    const Case cases[] = {
        {kWechatAppId + "://oauth?code=1", "wechat"},
        {kWechatAppId.toUpper() + "://pay", "wechat"},
        {"tencent" + kQQAppId + "://qzapp/mqzone", "qq-share"},
        {socialtest::kQQShareScheme + "://response_from_qq?source=qq", "qq-share"},
        {"wb" + kWeiboAppKey + "://response", "weibo"},
        // The identifiers elsewhere in a URL make no claim.
        {"http://127.0.0.1/" + kWechatAppId + "/tencent" + kQQAppId, ""},
        {"x" + kWechatAppId + "://oauth", ""},
        {"tolvane://open?wb" + kWeiboAppKey, ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.url));
        // Counts before the call: the differences show that the owner got the URL once and the
        // other platforms did not get it.
        const qsizetype wechat = social_.wechat.handledURLs.size();
        const qsizetype qq = social_.qq.shareURLs.size();
        const qsizetype weibo = social_.weibo.handledURLs.size();
        // The return value tells the caller whether a platform took the URL. The std::string makes
        // this a comparison of text and not of pointers.
        EXPECT_EQ(sdk()->handleRespURL(QUrl(c.url)), std::string(c.owner) != "");
        EXPECT_EQ(social_.wechat.handledURLs.size() - wechat, std::string(c.owner) == "wechat" ? 1 : 0);
        EXPECT_EQ(social_.qq.shareURLs.size() - qq, std::string(c.owner) == "qq-share" ? 1 : 0);
        EXPECT_EQ(social_.weibo.handledURLs.size() - weibo, std::string(c.owner) == "weibo" ? 1 : 0);
    }
}

TEST_F(SocialPlatformsTest, WithoutIdentifiersNoURLBelongsToAPlatform) {
    // The identifiers are read from the defaults, so removing them leaves the schemes without
    // their distinguishing part.
    for (const QString& key : {TLSocialSDK::kWechatAppIdKey, TLSocialSDK::kQQAppIdKey, TLSocialSDK::kWeiboAppKeyKey})
        os::UserDefaults::standard().remove(key);
    // The last two are the bare prefixes. Joined with a missing identifier, "tencent" and "wb"
    // would match them exactly, so an empty identifier must not make a claim.
    for (const QString& url : {kWechatAppId + "://oauth", "tencent" + kQQAppId + "://x", "wb" + kWeiboAppKey + "://r",
                               QStringLiteral("tencent://x"), QStringLiteral("wb://r")})
        EXPECT_FALSE(sdk()->handleRespURL(QUrl(url))) << str(url);
    EXPECT_TRUE(social_.wechat.handledURLs.isEmpty());
}

TEST_F(SocialPlatformsTest, AWeChatLoginChecksItsStateAndReadsTheWebAPI) {
    QList<QVariantMap> profiles;
    // Started before the login so that the log check at the end covers the whole exchange.
    tltest::LogCapture logs;
    sdk()->weChatLogin([&](QVariantMap profile) { profiles.append(profile); });
    ASSERT_EQ(social_.wechat.authRequests.size(), 1);
    const QString state = sdk()->wechatState();
    EXPECT_EQ(state.size(), 32);
    // The request carries the scope and the state; the reply has to bring that state back to be
    // accepted.
    EXPECT_EQ(str(social_.wechat.authRequests.last()), "snsapi_userinfo " + str(state));
    ASSERT_TRUE(social_.answerWeChat(QStringLiteral("demo-code")));
    ASSERT_TRUE(tltest::waitUntil([&] { return !profiles.isEmpty(); }, 10000));
    // The identifier handed over is the union id. The openid, "openid-7", is used just for reading
    // the user info.
    EXPECT_EQ(profiles.first(), (QVariantMap{{"type", "weixinmob"}, {"id", "union-42"}, {"name", "雪"},
                                              {"avatar", "http://127.0.0.1/a.png"}}));
    EXPECT_FALSE(sdk()->loginPending());
    const auto token = requestsTo("GET", "/sns/oauth2/access_token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].queryValue("appid"), kWechatAppId.toStdString());
    EXPECT_EQ(token[0].queryValue("secret"), socialtest::kWechatSecret.toStdString());
    EXPECT_EQ(token[0].queryValue("code"), "demo-code");
    EXPECT_EQ(token[0].queryValue("grant_type"), "authorization_code");
    const auto info = requestsTo("GET", "/sns/userinfo");
    ASSERT_EQ(info.size(), 1u);
    // Taken from the first reply, which shows that the two reads are chained.
    EXPECT_EQ(info[0].queryValue("access_token"), "at-demo-code");
    EXPECT_EQ(info[0].queryValue("openid"), "openid-7");
    // Each login has a state of its own.
    sdk()->weChatLogin([](QVariantMap) {});
    EXPECT_NE(sdk()->wechatState(), state);
    // Neither the secret nor a token reaches a log line.
    for (const QString& line : logs.captured()) {
        EXPECT_FALSE(line.contains(socialtest::kWechatSecret)) << str(line);
        EXPECT_FALSE(line.contains(QStringLiteral("at-demo-code"))) << str(line);
    }
}

TEST_F(SocialPlatformsTest, AFailedWeChatLoginEndsAndSaysSoWhenTheAppRefused) {
    struct Case {
        const char* name;
        const char* code;
        int errCode;
        bool otherState;
        const char* hud;
        size_t tokenReads;
    };
    // The first two cases end before any web request: a refusal has no usable code, and a foreign
    // state means that the answer belongs to another login. The third passes both checks, asks for
    // a token once and ends silently on the error reply.
    const Case cases[] = {
        {"refused by the app", "demo-code", -4, false, "登录失败", 0},
        {"someone else's state", "demo-code", 0, true, "登录失败", 0},
        {"an invalid code (errcode)", "bad-code", 0, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHUD();
        server_.clearRequests();
        int calls = 0;
        sdk()->weChatLogin([&](QVariantMap) { ++calls; });
        // Without a state of its own the answer goes with the current login; "0123" plays an
        // answer to a different one.
        ASSERT_TRUE(social_.answerWeChat(QString::fromUtf8(c.code), c.errCode,
                                         c.otherState ? std::optional<QString>(QStringLiteral("0123")) : std::nullopt));
        EXPECT_EQ(str(hudText()), c.hud);
        ASSERT_TRUE(tltest::waitUntil([&] { return !sdk()->loginPending(); }, 10000));
        // Gives a late callback or user-info request time to show up before both are ruled out.
        toolstest::settle();
        // A failed login does not call back at all, unlike the incomplete reply below, which calls
        // back with an empty profile.
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(requestsTo("GET", "/sns/oauth2/access_token").size(), c.tokenReads);
        EXPECT_TRUE(requestsTo("GET", "/sns/userinfo").empty());
    }
    // A user-info reply that lacks a value hands over no partial profile.
    QList<QVariantMap> profiles;
    sdk()->weChatLogin([&](QVariantMap profile) { profiles.append(profile); });
    ASSERT_TRUE(social_.answerWeChat(QStringLiteral("partial")));
    ASSERT_TRUE(tltest::waitUntil([&] { return !profiles.isEmpty(); }, 10000));
    EXPECT_TRUE(profiles.first().isEmpty());
    // The refresh reads its address and drops the reply.
    sdk()->getAccessTokenWithRefreshToken(QStringLiteral("rt-7"));
    toolstest::settle();
    const auto refresh = requestsTo("GET", "/sns/oauth2/refresh_token");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].queryValue("refresh_token"), "rt-7");
    EXPECT_EQ(refresh[0].queryValue("grant_type"), "refresh_token");
}

TEST_F(SocialPlatformsTest, AQQLoginTakesTheLargerAvatarElseTheSmallOne) {
    struct Case {
        const char* name;
        QJsonObject reply;
        const char* avatar;  // null: no profile
    };
    // The small avatar is required even when the larger one would be used: with both the larger
    // wins, with the small alone it is taken, and with only the larger there is no profile. A
    // missing nickname has the same effect.
    const Case cases[] = {
        {"both", {{"nickname", "小青"}, {"figureurl_qq_1", "http://q/1.png"}, {"figureurl_qq_2", "http://q/2.png"}},
         "http://q/2.png"},
        {"small only", {{"nickname", "小青"}, {"figureurl_qq_1", "http://q/1.png"}}, "http://q/1.png"},
        {"no small avatar", {{"nickname", "小青"}, {"figureurl_qq_2", "http://q/2.png"}}, nullptr},
        {"no nickname", {{"figureurl_qq_1", "http://q/1.png"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QVariantMap> profiles;
        sdk()->tencentLogin([&](QVariantMap profile) { profiles.append(profile); });
        EXPECT_EQ(social_.qq.authorizations.last(), QStringList{"get_simple_userinfo"});
        // The counter runs on over the cases, so each one checks for a single request more.
        const int asked = social_.qq.userInfoRequests;
        social_.answerQQ(QStringLiteral("qq-open-9"), c.reply);
        EXPECT_EQ(social_.qq.userInfoRequests, asked + 1);
        EXPECT_FALSE(sdk()->loginPending());
        if (!c.avatar) {
            EXPECT_TRUE(profiles.isEmpty());
            continue;
        }
        ASSERT_EQ(profiles.size(), 1);
        EXPECT_EQ(profiles.first(), (QVariantMap{{"type", "qq"}, {"id", "qq-open-9"}, {"name", "小青"},
                                                  {"avatar", QString::fromUtf8(c.avatar)}}));
    }
    // While a login waits, a returning QQ URL is its OAuth reply.
    sdk()->tencentLogin([](QVariantMap) {});
    ASSERT_TRUE(sdk()->handleRespURL(QUrl("tencent" + kQQAppId + "://qzapp")));
    // One for each of the four logins answered above and one for this URL, which therefore did not
    // go to the share handler.
    EXPECT_EQ(social_.qq.oauthURLs.size(), 5);
}

TEST_F(SocialPlatformsTest, AFailedQQLoginLetsShareResultsThrough) {
    struct Case {
        const char* name;
        std::function<void(os::social::FakeQQApi&)> fail;
    };
    // The ways a login can break off, from the dialog down to the last case, where authorisation
    // succeeds and the profile request fails.
    const Case cases[] = {
        {"cancelled", [](os::social::FakeQQApi& qq) { qq.failLogin(true); }},
        {"not finished", [](os::social::FakeQQApi& qq) { qq.failLogin(false); }},
        {"no network", [](os::social::FakeQQApi& qq) { qq.failNetwork(); }},
        {"no token", [](os::social::FakeQQApi& qq) { qq.finishLogin(QString(), QStringLiteral("x")); }},
        {"user info error", [](os::social::FakeQQApi& qq) {
             qq.finishLogin(QStringLiteral("t"), QStringLiteral("x"));
             qq.answerUserInfo(QStringLiteral("network"), std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHUD();
        sdk()->tencentLogin([](QVariantMap) { ADD_FAILURE() << "no profile expected"; });
        c.fail(social_.qq);
        // The waiting flag decides where a returning QQ URL goes. If a failure left it set, the
        // share result below would be taken for an OAuth reply and no message would appear.
        EXPECT_FALSE(sdk()->loginPending());
        // Queued first, since handling the URL is what delivers the result.
        social_.qq.queueShareResult(QStringLiteral("0"));
        ASSERT_TRUE(sdk()->handleRespURL(QUrl(socialtest::kQQShareScheme + "://response_from_qq")));
        EXPECT_EQ(str(hudText()), "分享成功");
    }
}

TEST_F(SocialPlatformsTest, AWeiboLoginReadsTheProfileOfItsUser) {
    QList<QVariantMap> profiles;
    sdk()->weiboLogin([&](QVariantMap profile) { profiles.append(profile); });
    EXPECT_EQ(social_.weibo.authRequests.last(), socialtest::kWeiboRedirect + " all");
    ASSERT_TRUE(social_.answerWeibo(os::social::WeiboUser{"wb-uid-5", "微博用户", "http://wb/large.png"}));
    // The profile is asked for with the user id and the token from the authorisation reply.
    EXPECT_EQ(social_.weibo.profileRequests.last(), QStringLiteral("wb-uid-5 wb-token"));
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles.first(), (QVariantMap{{"type", "weibo"}, {"id", "wb-uid-5"}, {"name", "微博用户"},
                                              {"avatar", "http://wb/large.png"}}));
    // No user, or a refused authorisation: nothing, and the login is over.
    for (int status : {0, -3}) {
        sdk()->weiboLogin([&](QVariantMap profile) { profiles.append(profile); });
        social_.answerWeibo(std::nullopt, status);
        EXPECT_FALSE(sdk()->loginPending());
    }
    EXPECT_EQ(profiles.size(), 1);
}

TEST_F(SocialPlatformsTest, ShareResultsShowOnTheHUD) {
    struct Case {
        const char* platform;
        int code;
        const char* qqResult;
        const char* hud;  // "" nothing
        bool success;
    };
    // The same number differs between platforms: -2 is silent for WeChat and a failed send for
    // Weibo, -4 is silent for QQ and a refused authorisation for WeChat. The QQ rows use the text
    // result and leave the code at 0.
    const Case cases[] = {
        {"wechat", 0, nullptr, "分享成功", true},   {"wechat", -1, nullptr, "发生错误", false},
        {"wechat", -2, nullptr, "", false},         {"wechat", -3, nullptr, "分享失败", false},
        {"wechat", -4, nullptr, "授权失败", false}, {"wechat", -5, nullptr, "微信不支持", false},
        {"qq", 0, "0", "分享成功", true},           {"qq", 0, "-4", "", false},
        {"qq", 0, "-1", "分享失败", false},         {"qq", 0, "-6", "分享失败", false},
        {"weibo", 0, nullptr, "分享成功", true},    {"weibo", -1, nullptr, "", false},
        {"weibo", -2, nullptr, "发送失败", false},  {"weibo", -3, nullptr, "授权失败", false},
        {"weibo", -8, nullptr, "分享失败", false},  {"weibo", -99, nullptr, "不支持请求", false},
        {"weibo", -7, nullptr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + std::to_string(c.code) + (c.qqResult ? c.qqResult : ""));
        clearHUD();
        const std::string platform = c.platform;
        if (platform == "wechat") {
            // The response waits in the fake until the URL is handled, so it has to be queued
            // before the call. The other two platforms work alike.
            social_.wechat.queueResponse({os::social::WeChatResponse::Kind::Message, c.code, {}, {}});
            ASSERT_TRUE(sdk()->handleRespURL(QUrl(kWechatAppId + "://platformId=wechat")));
        } else if (platform == "qq") {
            social_.qq.queueShareResult(QString::fromUtf8(c.qqResult));
            ASSERT_TRUE(sdk()->handleRespURL(QUrl(socialtest::kQQShareScheme + "://response_from_qq")));
        } else {
            social_.weibo.queueResponse({os::social::WeiboResponse::Kind::SendMessage, c.code, {}, {}});
            ASSERT_TRUE(sdk()->handleRespURL(QUrl("wb" + kWeiboAppKey + "://response")));
        }
        EXPECT_EQ(str(hudText()), c.hud);
        // Silent results show no HUD, so there is no icon to compare.
        if (*c.hud) {
            EXPECT_EQ(str(hudIcon()), c.success ? "success" : "error");
        }
    }
}

TEST_F(SocialPlatformsTest, ThumbnailsAreAtMostThreeHundredPointsAndWithinTheirLimit) {
    struct Case {
        QSize size;
        QSize thumb;
    };
    // The longer side is brought down to 300 and the ratio kept: 150 x 900 shrinks to a third, 50
    // x 300, and 600 x 300 to a half. 200 x 100 already fits and is not enlarged.
    const Case cases[] = {
        {{600, 300}, {300, 150}}, {{200, 100}, {200, 100}}, {{600, 600}, {300, 300}}, {{150, 900}, {50, 300}},
    };
    for (const Case& c : cases) {
        // Starts as true so that the check below proves the function wrote false.
        bool reencoded = true;
        const QImage thumb = TLShareActivity::thumbnail(picture(c.size.width(), c.size.height()), 32, &reencoded);
        EXPECT_EQ(thumb.size(), c.thumb) << c.size.width() << "x" << c.size.height();
        EXPECT_FALSE(reencoded);
    }
    // A noisy 300 x 300 picture is far above 32 KB at the best quality.
    bool reencoded = false;
    const QImage noisy = TLShareActivity::thumbnail(picture(300, 300, true), 32, &reencoded);
    EXPECT_TRUE(reencoded);
    // The limit is met by lowering the quality; the dimensions stay as they were.
    EXPECT_EQ(noisy.size(), QSize(300, 300));
    // The same picture under a limit of 10240 KB needs no second encoding. The flag is still true
    // from the call before, so the function has to reset it.
    TLShareActivity::thumbnail(picture(300, 300, true), 10240, &reencoded);
    EXPECT_FALSE(reencoded);
}

TEST_F(SocialPlatformsTest, CoversComeOnlyFromHttpAddressesWithinTheCap) {
    server_.setReply("GET", "/cover.png", 200, png(picture(600, 300)), "image/png");
    // Just above the cap, so the download must be given up although the server answers.
    server_.setLargeReply("GET", "/huge.png", TLShareActivity::kCoverDownloadCap + 1024);
    struct Case {
        QString url;
        bool thumbnail;
    };
    // Only the first row gives a picture. The others fail by size, by a missing reply, by a scheme
    // that is not http, and by an empty address.
    const Case cases[] = {
        {server_.urlString("cover.png"), true},
        {server_.urlString("huge.png"), false},
        {server_.urlString("missing.png"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("qrc:/images/QRBack.svg"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        // The outer optional says that the callback ran, the inner one whether it brought a
        // thumbnail. One level could not tell "no cover" from "not answered yet".
        std::optional<std::optional<QImage>> result;
        TLShareActivity::setThumbImage(c.url, 32, [&](std::optional<QImage> thumb) { result = thumb; });
        // The callback is expected for refused addresses too, since a share waits for it. It also
        // writes to a local of this loop, so the row must not end earlier.
        ASSERT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, 10000)) << str(c.url);
        EXPECT_EQ(result->has_value(), c.thumbnail) << str(c.url);
        if (c.thumbnail) {
            EXPECT_EQ((*result)->size(), QSize(300, 150));
        }
    }
    EXPECT_TRUE(requestsTo("GET", "/etc/passwd").empty());
}

TEST_F(SocialPlatformsTest, WeChatTilesShareThePageToTheirScene) {
    social_.wechat.installed = true;
    server_.setReply("GET", "/cover.png", 200, png(picture(600, 300)), "image/png");
    // The scene number decides where WeChat puts the message: 0 for a chat, 1 for the timeline
    // and, further down, 2 for the favourites.
    const struct {
        quint64 type;
        int scene;
    } cases[] = {{TLShareActivity::WechatSession, 0}, {TLShareActivity::WechatTimeline, 1}};
    for (const auto& c : cases) {
        share(c.type, items(server_.urlString("cover.png")));
        ASSERT_FALSE(social_.wechat.messages.isEmpty());
        const auto& sent = social_.wechat.messages.last();
        EXPECT_EQ(sent.scene, c.scene);
        // The entity is decoded and the tags of the description are stripped before the text
        // leaves the app.
        EXPECT_EQ(str(sent.message.title), "摄影 & 后期");
        EXPECT_EQ(str(sent.message.description), "从零开始");
        EXPECT_EQ(str(sent.message.webpageUrl), "http://school/course/1");
        EXPECT_EQ(sent.message.thumbnail.size(), QSize(300, 150));
    }
    // The favourites scene (a tile the panel never offers).
    TLShareActivity favourite(TLShareActivity::WechatFavorite, items(QString()));
    favourite.performActivity();
    toolstest::settle();
    EXPECT_EQ(social_.wechat.messages.last().scene, 2);
    EXPECT_TRUE(social_.wechat.messages.last().message.thumbnail.isNull());
}

TEST_F(SocialPlatformsTest, QQGoesToTheQQAppElseTIMAndQzoneOnItsTile) {
    server_.setReply("GET", "/cover.png", 200, png(picture(200, 100)), "image/png");
    struct Case {
        bool qq;
        bool tim;
        quint64 type;
        int destination;  // -1: nothing sent
    };
    // With both apps installed QQ is chosen (0), with TIM alone the share goes there (1), and with
    // neither nothing is sent and the user is told. The middle row uses the Qzone tile to show
    // that its flag does not depend on the app.
    const Case cases[] = {
        {true, true, TLShareActivity::QQ, 0},
        {false, true, TLShareActivity::Qzone, 1},
        {false, false, TLShareActivity::QQ, -1},
    };
    for (const Case& c : cases) {
        clearHUD();
        social_.qq.qqInstalled = c.qq;
        social_.qq.timInstalled = c.tim;
        // Shares of earlier rows stay recorded, so each row looks for one more, or for none.
        const qsizetype before = social_.qq.shares.size();
        share(c.type, items(server_.urlString("cover.png")));
        if (c.destination < 0) {
            EXPECT_EQ(social_.qq.shares.size(), before);
            // Compares the text kept by share(), since settling may already have changed the HUD.
            EXPECT_EQ(str(hudAfterShare_), "您还未安装QQ客户端");
            continue;
        }
        ASSERT_EQ(social_.qq.shares.size(), before + 1);
        const auto& sent = social_.qq.shares.last();
        EXPECT_EQ(sent.news.destination, c.destination);
        EXPECT_EQ(sent.toQzone, c.type == TLShareActivity::Qzone);
        EXPECT_EQ(sent.news.url, QUrl("http://school/course/1"));
        // The cover is below 300 points and keeps its size; it is sent as JPEG data.
        EXPECT_EQ(QImage::fromData(sent.news.previewImageData, "JPEG").size(), QSize(200, 100));
    }
}

TEST_F(SocialPlatformsTest, WeiboSharesTitleAndLinkWithTheCoverWhenThereIsOne) {
    server_.setReply("GET", "/cover.png", 200, png(picture(600, 600)), "image/png");
    share(TLShareActivity::Weibo, items(server_.urlString("cover.png")));
    ASSERT_EQ(social_.weibo.messages.size(), 1);
    const auto& sent = social_.weibo.messages.last();
    // Weibo gets one text, the title and the link joined by a space. The description is not part
    // of it.
    EXPECT_EQ(str(sent.message.text), "摄影 & 后期 http://school/course/1");
    EXPECT_EQ(QImage::fromData(sent.message.imageData, "JPEG").size(), QSize(300, 300));
    EXPECT_EQ(sent.redirectURI, socialtest::kWeiboRedirect);
    EXPECT_EQ(str(sent.scope), "all");
    // No Weibo login came first, so there is no token to send.
    EXPECT_TRUE(sent.accessToken.isEmpty());
    // An address that is not http or https gives no cover, and the share still goes out with its
    // text alone.
    share(TLShareActivity::Weibo, items(QStringLiteral("ftp://school/c.jpg")));
    ASSERT_EQ(social_.weibo.messages.size(), 2);
    EXPECT_TRUE(social_.weibo.messages.last().message.imageData.isEmpty());
}

TEST_F(SocialPlatformsTest, ShareItemsWithFewerThanFourEntriesAreRefused) {
    // (A panel of an earlier test may still be closing: no new one comes.)
    const QPointer<TLShareActivityViewController> before = sdk()->shareActivity();
    EXPECT_FALSE(sdk()->showShareActivityViewIn(rootScreen(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(sdk()->shareActivity(), before.data());
    // Four entries are enough even when the cover is empty: the number of entries is checked here,
    // not their content.
    EXPECT_TRUE(sdk()->showShareActivityViewIn(rootScreen(), items(QString())));
    EXPECT_TRUE(sdk()->shareActivity());
}

TEST_F(SocialPlatformsTest, TilesLayTheirIconAndTitleOut) {
    TLShareActivity tile(TLShareActivity::QQ, items(QString()));
    EXPECT_EQ(tile.logo()->frame().x(), 6);
    EXPECT_EQ(tile.logo()->frame().width(), 48);
    EXPECT_EQ(tile.title()->frame().y(), 51);
    EXPECT_EQ(tile.title()->numberOfLines(), 2);
    EXPECT_EQ(str(tile.title()->text()), "QQ");
    // A type without a platform still gives a usable tile, with an empty title and a plain grey
    // icon area.
    TLShareActivity unknown(9, items(QString()));
    EXPECT_TRUE(unknown.title()->text().isEmpty());
    EXPECT_EQ(unknown.logo()->backgroundColor(), os::rgb(246, 246, 246));
}

}  // namespace
