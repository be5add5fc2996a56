/*
 * Opens the share panel over the root screen, taps its tiles and checks what follows, and starts
 * the platform logins to check that their blocks stay uncalled. The tests go through one shared
 * client, so a panel or a waiting login outlives the call that made it; the fixture drops that
 * client after each of its tests. What a tap sets off shows in two steps, in this order: move
 * clock_ on, then drain the events.
 */
#include "Controllers/Login/TLShareActivityViewController.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "tests/TolvaneIM/im_test_support.h"

#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using toolstest::str;

TEST(SocialPlatforms, NothingIsInstalledAndNoURLBelongsToAPlatform) {
    TLSocialSDK* sdk = TLSocialSDK::sharedClient();
    EXPECT_EQ(sdk, TLSocialSDK::sharedClient());
    EXPECT_FALSE(sdk->isWechatAppInstalled());
    // The URL is streamed into the message, so a failure tells which of them was claimed.
    for (const char* url : {"wx123456://oauth?code=abc", "tencent100://qzapp/mqzone", "wb99999://response",
                            "http://127.0.0.1/", ""})
        EXPECT_FALSE(sdk->handleRespURL(QUrl(QString::fromUtf8(url)))) << url;
    EXPECT_TRUE(TLSocialSDK::wechatAppId().isEmpty());
    EXPECT_TRUE(TLSocialSDK::qqAppId().isEmpty());
    EXPECT_TRUE(TLSocialSDK::weiboAppKey().isEmpty());
}

// Only the state after the call is checked, so the test holds even if something registered the
// platforms earlier in the same process.
TEST(SocialPlatforms, RegistrationIsNoted) {
    TLSocialSDK::registerSharePlatforms();
    EXPECT_TRUE(TLSocialSDK::sharePlatformsRegistered());
}

// A fresh message manager and the chat tests' logged-in user.
class SocialSDKTest : public imtest::MessageManagerTest {
protected:
    // A login left waiting (nothing answers the local SDKs) must not reach
    // the next test.
    void TearDown() override {
        // The client goes first, while what the base fixture set up is still there.
        TLSocialSDK::resetSharedClient();
        imtest::MessageManagerTest::TearDown();
    }
    static QStringList tileTitles(TLShareActivityViewController* panel) {
        QStringList titles;
        for (const auto& tile : panel->shareActivityItems())
            titles << (tile ? tile->title()->text() : QStringLiteral("<none>"));
        return titles;
    }
    // The panel is read back from the client and can be null, so callers assert on it before use.
    TLShareActivityViewController* showPanel(const QVariantList& items) {
        TLSocialSDK::sharedClient()->showShareActivityViewIn(rootScreen(), items);
        return TLSocialSDK::sharedClient()->shareActivity();
    }

    // The order counts: item 1 is the title, item 2 the text and item 4 the address the forwarded
    // card carries. The entity in the title and the tag in the text are there to show that both
    // get cleaned.
    const QVariantList items_{QStringLiteral("http://school/course/1"), QStringLiteral("摄影 &amp; 后期"),
                              QStringLiteral("<p>从零开始</p>"), QStringLiteral("http://school/c.jpg"),
                              QStringLiteral("/mobile/course/1")};
};

TEST_F(SocialSDKTest, LoginsNeverCallTheirBlock) {
    TLSocialSDK* sdk = TLSocialSDK::sharedClient();
    int calls = 0;
    // The blocks capture calls by reference, so none of them may run once the test body has
    // returned.
    sdk->weChatLogin([&](QVariantMap) { ++calls; });
    sdk->weiboLogin([&](QVariantMap) { ++calls; });
    sdk->tencentLogin([&](QVariantMap) { ++calls; });
    EXPECT_EQ(sdk->permissions(), QStringList{QStringLiteral("get_simple_userinfo")});
    EXPECT_TRUE(sdk->loginPending());
    // A minute on the test clock lets delayed work come due before the count is read; a timeout in
    // that time that reported through the block would fail the test.
    clock_.advanceSeconds(60);
    toolstest::settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SocialSDKTest, TheChatForwardIsOfferedOnlyToALoggedInUserWithIM) {
    struct Case {
        const char* name;
        bool loggedIn;
        bool imEnabled;
        bool forward;
    };
    // The anonymous case has to come first: a login made in one pass is not undone before the
    // next.
    const Case cases[] = {
        {"anonymous", false, true, false},
        {"logged_in_without_im", true, false, false},
        {"logged_in_with_im", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loggedIn)
            logIn();
        // Set in each pass, so no case inherits the value of the one before.
        TLConfig::sharedConfig()->setIMEnabled(c.imEnabled);
        TLShareActivityViewController* panel = showPanel(items_);
        ASSERT_TRUE(panel);
        EXPECT_EQ(TLSocialSDK::sharedClient()->shareActivity(), panel);
        // The platform tiles are offered in every case; the forward tile, when there is one, comes
        // before them, giving six titles instead of five.
        QStringList expected{"微信", "朋友圈", "QQ", "QQ空间", "微博"};
        if (c.forward)
            expected.prepend("校友");
        EXPECT_EQ(tileTitles(panel), expected);
        // The tiles hold cleaned text: "&amp;" has become "&" and the <p> tags are gone.
        for (const auto& tile : panel->shareActivityItems()) {
            EXPECT_EQ(str(tile->shareItems().at(1).toString()), "摄影 & 后期");
            EXPECT_EQ(str(tile->shareItems().at(2).toString()), "从零开始");
        }
        // Only the forward tile names the screen the card goes from.
        if (c.forward) {
            EXPECT_EQ(panel->tile(TLShareActivity::Transpond)->showViewController(), rootScreen());
        }
        EXPECT_EQ(panel->tile(TLShareActivity::QQ)->showViewController(), nullptr);
        // The panel must be gone before the next pass shows its own; the client lets go of it once
        // the events have run.
        panel->dismissWithAnimation();
        toolstest::drainEvents();
        EXPECT_FALSE(TLSocialSDK::sharedClient()->shareActivity());
    }
}

TEST_F(SocialSDKTest, PlatformTilesCloseThePanelAndSayTheAppIsMissing) {
    struct Case {
        quint64 type;
        const char* message;
    };
    // Tiles of one app share its message, so the five tiles give three texts.
    const Case cases[] = {
        {TLShareActivity::WechatSession, "您还未安装微信"},
        {TLShareActivity::WechatTimeline, "您还未安装微信"},
        {TLShareActivity::QQ, "您还未安装QQ客户端"},
        {TLShareActivity::Qzone, "您还未安装QQ客户端"},
        {TLShareActivity::Weibo, "您还未安装微博客户端"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The previous case's message has gone.
        clock_.advanceSeconds(10);
        toolstest::drainEvents();
        // Neighbouring cases can expect the same text, so only a clear screen proves that the
        // message read below belongs to this tap.
        ASSERT_FALSE(shownHUD());
        TLShareActivityViewController* panel = showPanel(items_);
        ASSERT_TRUE(panel);
        TLShareActivity* tile = panel->tile(c.type);
        ASSERT_TRUE(tile);
        os::synth::tap(tile);
        toolstest::drainEvents();
        // The panel has gone with its window; the share is still to come.
        EXPECT_FALSE(TLSocialSDK::sharedClient()->shareActivity());
        // The share runs 0.7 seconds after the tap.
        clock_.advanceSeconds(0.6);
        toolstest::drainEvents();
        EXPECT_FALSE(shownHUD());
        // 0.6 + 0.1 reaches the 0.7 second delay: no message at the first stop, the message at the
        // second.
        clock_.advanceSeconds(0.1);
        toolstest::drainEvents();
        ASSERT_TRUE(shownHUD());
        EXPECT_EQ(str(shownHUD()->labelText()), c.message);
    }
}

TEST_F(SocialSDKTest, TheForwardTileSendsTheCardThroughTheMessageManager) {
    logIn();
    TLConfig::sharedConfig()->setIMEnabled(true);
    TLShareActivityViewController* panel = showPanel(items_);
    ASSERT_TRUE(panel);
    os::synth::tap(panel->tile(TLShareActivity::Transpond));
    toolstest::drainEvents();
    // The forward waits out the same delay as the platform tiles, so nothing is recorded right
    // after the tap.
    EXPECT_FALSE(TLMessageManager::sharedManager()->lastTranspond().has_value());
    clock_.advanceSeconds(0.7);
    toolstest::drainEvents();
    const auto& forwarded = TLMessageManager::sharedManager()->lastTranspond();
    ASSERT_TRUE(forwarded.has_value());
    EXPECT_EQ(str(forwarded->type), "multi");
    // The content is JSON text. Its url is item 4, not the full address in item 0, and title and
    // content are the cleaned items 1 and 2.
    const QJsonObject card = QJsonDocument::fromJson(forwarded->content.toUtf8()).object();
    EXPECT_EQ(str(card.value("url").toString()), "/mobile/course/1");
    EXPECT_EQ(str(card.value("title").toString()), "摄影 & 后期");
    EXPECT_EQ(str(card.value("content").toString()), "从零开始");
    // The contact picker is up over the root screen.
    auto* navigation = qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController());
    // The cast gives null both when nothing is presented and when something other than a
    // navigation controller is.
    ASSERT_TRUE(navigation);
}

}  // namespace
