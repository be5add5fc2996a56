#include "Controllers/Login/TLSocialSDK.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/foundation/Dispatch.h"

#include <atomic>
#include <utility>

namespace {
std::atomic<bool> g_sharePlatformsRegistered{false};
}  // namespace

TLSocialPlatforms& TLSocialPlatforms::current() {
    return os::CurrentInstance<TLSocialPlatforms>::get([]() -> TLSocialPlatforms& {
        static TLSocialPlatforms local;  // no platform apps on this desktop
        return local;
    });
}

void TLScriptedSocialPlatforms::authorize(Platform platform, Delivery deliver) {
    m_authorized.append(platform);
    if (!m_answer || !deliver)
        return;
    os::dispatchMain([deliver = std::move(deliver), profile = *m_answer] { deliver(profile); });
}

TLSocialSDK* TLSocialSDK::sharedClient() {
    static TLSocialSDK* const client = new TLSocialSDK;  // lives as long as the process
    return client;
}

// This build carries no platform identifiers.
QString TLSocialSDK::wechatAppId() { return QString(); }
QString TLSocialSDK::qqAppId() { return QString(); }
QString TLSocialSDK::weiboAppKey() { return QString(); }

void TLSocialSDK::registerSharePlatforms() {
    // No platform SDK is present to take the (empty) identifiers; what
    // remains is to note that the launch registered.
    g_sharePlatformsRegistered = true;
}

bool TLSocialSDK::sharePlatformsRegistered() { return g_sharePlatformsRegistered; }

bool TLSocialSDK::handleRespURL(const QUrl& url) {
    // A platform owns the URLs that carry its identifier. This build's
    // identifiers are empty, and an empty identifier is never found: no
    // URL belongs to a platform, whatever it holds.
    (void)url;
    return false;
}

void TLSocialSDK::showShareActivityViewIn(os::ViewController* controller, const QVariantList& items) {
    showShareActivityViewIn(controller, items, 0);
}

void TLSocialSDK::showShareActivityViewIn(os::ViewController* controller, const QVariantList& items,
                                          unsigned showShareType) {
    QList<TLShareActivity*> tiles;
    // The chat forward needs a logged-in user and the school's IM.
    if (!TLTools::shouldLoginFirstByPresentingView(false) && TLConfig::sharedConfig()->IMEnabled()) {
        auto* forward = new TLShareActivity(TLShareActivity::Transpond, items);
        forward->setShowViewController(controller);
        tiles.append(forward);
    }
    for (quint64 type : {TLShareActivity::WechatSession, TLShareActivity::WechatTimeline, TLShareActivity::QQ,
                         TLShareActivity::Qzone, TLShareActivity::Weibo})
        tiles.append(new TLShareActivity(type, items));
    // One panel at a time: a panel still up goes at once.
    if (m_shareActivity && m_shareActivity->backWindow())
        m_shareActivity->dismissWithAnimation();
    auto* panel = new TLShareActivityViewController(tiles, QVariantList(), showShareType);
    m_shareActivity = panel;
    panel->show();
}

void TLSocialSDK::startLogin(TLSocialPlatforms::Platform platform, LoginResult block) {
    // The block stays stored while the login has not finished; without the
    // platform's app the authorisation never ends.
    m_openLoginResult = std::move(block);
    TLSocialPlatforms::current().authorize(platform, [this](QVariantMap profile) {
        LoginResult result = std::exchange(m_openLoginResult, nullptr);
        if (result)
            result(std::move(profile));
    });
}

void TLSocialSDK::weChatLogin(LoginResult block) { startLogin(TLSocialPlatforms::Platform::WeChat, std::move(block)); }

void TLSocialSDK::tencentLogin(LoginResult block) {
    m_permissions = QStringList{QStringLiteral("get_simple_userinfo")};
    startLogin(TLSocialPlatforms::Platform::QQ, std::move(block));
}

void TLSocialSDK::weiboLogin(LoginResult block) { startLogin(TLSocialPlatforms::Platform::Weibo, std::move(block)); }

bool TLSocialSDK::isWechatAppInstalled() const { return TLSocialPlatforms::current().isWechatAppInstalled(); }
