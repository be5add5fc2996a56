/*
 * Runs logins through WeChat, QQ and Weibo and shows how shares ended, with one slot,
 * m_openLoginResult, for the waiting login block. A login stores its block and asks the platform's
 * SDK to authorise; returning URLs enter at handleRespURL, which picks the SDK by scheme, and the
 * SDK's answer reaches that platform's handler. A good answer leads to a profile request and then
 * to finishLogin, which calls the block, while a failed one leads to dropLogin, which discards it
 * uncalled. The platforms share the slot, so a new login replaces one still waiting.
 */
#include "Controllers/Login/TLSocialSDK.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLShareActivity.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <atomic>
#include <utility>

namespace {

// Set once registerSharePlatforms has run; resetSharedClient does not clear it, since registration
// belongs to the process and not to a session.
std::atomic<bool> g_sharePlatformsRegistered{false};

// A login's profile is handed over only whole.
constexpr qint64 kWechatReplyLimit = 256 * 1024;

// Read on each call instead of being kept, so callers see a changed setting the next time they
// ask. A value of only white space counts as empty.
QString setting(const QString& key) { return os::UserDefaults::standard().string(key).trimmed(); }

// 16 bytes of the system's secure generator as 32 hex digits.
QString newOAuthState() {
    // The bytes may start uninitialised because the generator fills the whole range: 16 bytes are
    // four quint32 words.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

// A missing key, a null and an empty text all become an empty string through toString(), so each
// of them makes the profile incomplete.
bool hasAllValues(const QVariantMap& profile) {
    for (const char* key : {"type", "id", "name", "avatar"}) {
        if (profile.value(QString::fromLatin1(key)).toString().isEmpty())
            return false;
    }
    return true;
}

}  // namespace

TLSocialSDK* TLSocialSDK::sharedClient() {
    static TLSocialSDK* const client = new TLSocialSDK;  // lives as long as the process
    return client;
}

// Clears the fields of the one instance instead of replacing it, so pointers handed out by
// sharedClient() stay valid. A share panel that is up is left alone.
void TLSocialSDK::resetSharedClient() {
    TLSocialSDK* sdk = sharedClient();
    sdk->dropLogin();
    sdk->m_permissions.clear();
    sdk->m_weiboToken.clear();
    sdk->m_wechatClient.reset();
    // The QQ SDK in use is asked for its OAuth object again: a replaced SDK
    // may stand at the address of the one before.
    sdk->m_oauthApi = nullptr;
    sdk->m_oauthAppId.clear();
}

// Creates the QQ OAuth object with the client. Nothing reached from here may call sharedClient(),
// whose static is still being initialised at this point.
TLSocialSDK::TLSocialSDK() { qq(); }

// Returns the QQ SDK in use, after making sure that its OAuth object belongs to this SDK and to
// the configured app id. The QQ calls in this class go through here, so a replaced SDK or a
// changed id is noticed at the next use.
os::social::QQApi& TLSocialSDK::qq() {
    os::social::QQApi& api = os::social::QQApi::current();
    if (m_oauthApi == &api && m_oauthAppId == qqAppId())
        return api;
    // Both fields are recorded before createOAuth. The listeners call qq() themselves, and one
    // that ran during that call must find a match here, or it would create another object.
    m_oauthApi = &api;
    m_oauthAppId = qqAppId();
    os::social::QQListener listener;
    // A login without an access token counts as failed. With a token the block stays in its slot
    // until getUserInfoResponse brings the profile. Capturing this is sound because the single
    // instance is not deleted.
    listener.didLogin = [this] {
        if (!qq().accessToken().isEmpty())
            qq().getUserInfo();
        else
            dropLogin();
    };
    // A login that did not finish ends: its block goes, so that later QQ
    // URLs are share results again.
    listener.didNotLogin = [this](bool) { dropLogin(); };
    listener.didNotNetWork = [this] { dropLogin(); };
    listener.getUserInfoResponse = [this](const QString& errorMessage, const std::optional<QJsonObject>& reply) {
        qqUserInfo(errorMessage, reply);
    };
    api.createOAuth(m_oauthAppId, std::move(listener));
    return api;
}

QString TLSocialSDK::wechatAppId() { return setting(kWechatAppIdKey); }
QString TLSocialSDK::qqAppId() { return setting(kQQAppIdKey); }
QString TLSocialSDK::weiboAppKey() { return setting(kWeiboAppKeyKey); }
QString TLSocialSDK::weiboRedirectURI() { return setting(kWeiboRedirectURIKey); }

QString TLSocialSDK::wechatAPIBaseURL() {
    const QString base = setting(kWechatAPIBaseURLKey);
    return base.isEmpty() ? kDefaultWechatAPIBaseURL : base;
}

QStringList TLSocialSDK::wechatSchemes() {
    const QString id = wechatAppId();
    // Lower case, because handleRespURL lowers the URL's scheme before it compares. An empty id
    // gives an empty list, so no scheme can match.
    return id.isEmpty() ? QStringList() : QStringList{id.toLower()};
}

QStringList TLSocialSDK::qqSchemes() {
    const QString id = qqAppId();
    // Without this test an empty id would still claim the bare scheme "tencent".
    if (id.isEmpty())
        return {};
    QStringList schemes{QStringLiteral("tencent") + id.toLower()};
    bool numeric = false;
    const qulonglong number = id.toULongLong(&numeric);
    // The second scheme exists only for a decimal id. Id 1000 is 3e8 in hex and gives
    // "tencent1000" and "qq000003e8". Eight is the least width, so an id above 4294967295 gets
    // more digits.
    if (numeric)
        schemes.append(QStringLiteral("qq") + QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')));
    return schemes;
}

QStringList TLSocialSDK::weiboSchemes() {
    const QString key = weiboAppKey();
    // An empty key must give no scheme, or the bare "wb" would be claimed.
    return key.isEmpty() ? QStringList() : QStringList{QStringLiteral("wb") + key.toLower()};
}

// QQ has no line here because qq() hands its app id over when it creates the OAuth object.
void TLSocialSDK::registerSharePlatforms() {
    os::social::WeChatApi::current().registerApp(wechatAppId());
    os::social::WeiboApi::current().registerApp(weiboAppKey());
    os::social::WeiboApi::current().enableDebugMode(false);
    g_sharePlatformsRegistered = true;
}

bool TLSocialSDK::sharePlatformsRegistered() { return g_sharePlatformsRegistered; }

bool TLSocialSDK::handleRespURL(const QUrl& url) {
    // Only the schemes the SDKs registered route a URL: text that merely
    // contains an identifier elsewhere belongs to no platform.
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return false;
    if (wechatSchemes().contains(scheme))
        return os::social::WeChatApi::current().handleOpenURL(
            url, [this](const os::social::WeChatResponse& response) { wechatResponse(response); });
    if (qqSchemes().contains(scheme)) {
        // Login and share answers of QQ come back under the same schemes, so the waiting block
        // tells them apart: with one the URL goes to the OAuth side, without one it is a share
        // result.
        if (m_openLoginResult)
            return qq().handleOAuthOpenURL(url);
        return qq().handleShareOpenURL(url, &TLSocialSDK::showQQShareResult);
    }
    if (weiboSchemes().contains(scheme))
        return os::social::WeiboApi::current().handleOpenURL(
            url, [this](const os::social::WeiboResponse& response) { weiboResponse(response); });
    return false;
}

bool TLSocialSDK::isWechatAppInstalled() const { return os::social::WeChatApi::current().isWXAppInstalled(); }

void TLSocialSDK::finishLogin(const QVariantMap& profile) {
    // The slot is emptied before the block runs. A block that starts another login therefore keeps
    // the new one, and a second answer finds nothing to call.
    LoginResult result = std::exchange(m_openLoginResult, nullptr);
    // One missing value empties the whole profile: type, id and name without an avatar reach the
    // block as an empty map.
    if (result)
        result(hasAllValues(profile) ? profile : QVariantMap());
}

// Ends a login without calling its block. Clearing the state as well makes a late WeChat answer
// fail the comparison in wechatResponse.
void TLSocialSDK::dropLogin() {
    m_openLoginResult = nullptr;
    m_wechatState.clear();
}

// ---- QQ ----

void TLSocialSDK::tencentLogin(LoginResult block) {
    m_permissions = QStringList{QStringLiteral("get_simple_userinfo")};
    qq().authorize(m_permissions, false);
    m_openLoginResult = std::move(block);
}

void TLSocialSDK::qqUserInfo(const QString& errorMessage, const std::optional<QJsonObject>& reply) {
    // The login may have been dropped while the profile was under way; the reply then has no
    // taker.
    if (!m_openLoginResult)
        return;
    // figureurl_qq_1 is required even when figureurl_qq_2 is there; a reply with only the second
    // ends the login.
    if (!errorMessage.isEmpty() || !reply || !reply->contains(QStringLiteral("nickname")) ||
        !reply->contains(QStringLiteral("figureurl_qq_1"))) {
        dropLogin();
        return;
    }
    // The presence of figureurl_qq_2 decides, not its content: if it is there but empty, the
    // avatar is empty and finishLogin hands over an empty map.
    const QString avatar = reply->contains(QStringLiteral("figureurl_qq_2"))
                               ? reply->value(QStringLiteral("figureurl_qq_2")).toString()
                               : reply->value(QStringLiteral("figureurl_qq_1")).toString();
    // The id comes from the SDK's login, as the reply is read only for the name and the avatar.
    finishLogin({{QStringLiteral("type"), QStringLiteral("qq")},
                 {QStringLiteral("id"), qq().openId()},
                 {QStringLiteral("name"), reply->value(QStringLiteral("nickname")).toString()},
                 {QStringLiteral("avatar"), avatar}});
}

// ---- WeChat ----

void TLSocialSDK::weChatLogin(LoginResult block) {
    // A new state for each login means that an answer to an earlier request no longer matches.
    // State and block are both in place before the request goes out, so the answer finds them
    // however soon it comes.
    m_wechatState = newOAuthState();
    m_openLoginResult = std::move(block);
    os::social::WeChatApi::current().sendAuthRequest(QStringLiteral("snsapi_userinfo"), m_wechatState);
}

void TLSocialSDK::wechatResponse(const os::social::WeChatResponse& response) {
    // Share and login answers arrive through the same callback. A share answer ends here and
    // leaves a waiting login untouched.
    if (response.kind == os::social::WeChatResponse::Kind::Message) {
        showWechatShareResult(response.errCode);
        return;
    }
    // An answer to an authorisation this client did not ask for (or asked
    // for earlier) fails the login.
    const bool ours = !m_wechatState.isEmpty() && response.state == m_wechatState;
    // The emptiness test in ours matters when no login is waiting: an answer without a state would
    // otherwise equal the cleared m_wechatState.
    if (response.errCode != 0 || !ours) {
        dropLogin();
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("登录失败"));
        return;
    }
    // The state serves once, so the same answer delivered again fails the check above. The block
    // stays in its slot for the two requests that follow.
    m_wechatState.clear();
    getAccessTokenWithCode(response.code);
}

void TLSocialSDK::readWechatAPI(const QString& path, const QVariantMap& query,
                                std::function<void(std::optional<QJsonObject> reply)> done) {
    // The client is kept between requests and made anew when the configured base address differs.
    // Replacing it destroys the old client, which ends the requests still under way on it, as in
    // resetSharedClient.
    if (!m_wechatClient || m_wechatClient->baseUrl() != QUrl(wechatAPIBaseURL())) {
        m_wechatClient = std::make_unique<os::net::HttpClient>(QUrl(wechatAPIBaseURL()));
        // The limit, 262144 bytes, is set once per client and holds for the requests made through
        // it.
        m_wechatClient->setMaxBodyBytes(kWechatReplyLimit);
    }
    m_wechatClient->request(os::net::Method::Get, path, query,
                            [done = std::move(done)](const os::net::Response& response, std::optional<os::Error> error) {
                                // Empty or broken text parses to a null document, which is no
                                // object, so it ends as nullopt just like a JSON array or a failed
                                // request. An object that carries an errcode is passed on as an
                                // ordinary reply for the caller to check.
                                const QJsonDocument json = QJsonDocument::fromJson(response.body);
                                if (error || !json.isObject())
                                    done(std::nullopt);
                                else
                                    done(json.object());
                            });
}

void TLSocialSDK::getAccessTokenWithCode(const QString& code) {
    readWechatAPI(QStringLiteral("sns/oauth2/access_token"),
                  {{QStringLiteral("appid"), wechatAppId()},
                   {QStringLiteral("secret"), setting(kWechatAppSecretKey)},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}},
                  [this](std::optional<QJsonObject> reply) {
                      // The web API reports a refusal as an object with an errcode, so the key's
                      // presence alone means failure, whatever its value.
                      if (!reply || reply->contains(QStringLiteral("errcode"))) {
                          dropLogin();
                          return;
                      }
                      getUserInfoWithAccessToken(reply->value(QStringLiteral("access_token")).toString(),
                                                 reply->value(QStringLiteral("openid")).toString());
                  });
}

void TLSocialSDK::getUserInfoWithAccessToken(const QString& accessToken, const QString& openId) {
    readWechatAPI(QStringLiteral("sns/userinfo"),
                  {{QStringLiteral("access_token"), accessToken}, {QStringLiteral("openid"), openId}},
                  [this](std::optional<QJsonObject> reply) {
                      if (!reply || reply->contains(QStringLiteral("errcode"))) {
                          dropLogin();
                          return;
                      }
                      // The id is the unionid, not the openid used for the query. A reply without
                      // one makes finishLogin hand over an empty map.
                      finishLogin({{QStringLiteral("type"), QStringLiteral("weixinmob")},
                                   {QStringLiteral("id"), reply->value(QStringLiteral("unionid")).toString()},
                                   {QStringLiteral("name"), reply->value(QStringLiteral("nickname")).toString()},
                                   {QStringLiteral("avatar"), reply->value(QStringLiteral("headimgurl")).toString()}});
                  });
}

void TLSocialSDK::getAccessTokenWithRefreshToken(const QString& refreshToken) {
    readWechatAPI(QStringLiteral("sns/oauth2/refresh_token"),
                  {{QStringLiteral("appid"), wechatAppId()},
                   {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                   {QStringLiteral("refresh_token"), refreshToken}},
                  [](std::optional<QJsonObject>) {});
}

// ---- Weibo ----

void TLSocialSDK::weiboLogin(LoginResult block) {
    os::social::WeiboApi::current().sendAuthRequest(weiboRedirectURI(), QStringLiteral("all"));
    m_openLoginResult = std::move(block);
}

void TLSocialSDK::weiboResponse(const os::social::WeiboResponse& response) {
    if (response.kind == os::social::WeiboResponse::Kind::SendMessage) {
        showWeiboShareResult(response.statusCode);
        return;
    }
    // Other kinds of answer, and an authorisation nobody waits for, are ignored without touching
    // any state.
    if (response.kind != os::social::WeiboResponse::Kind::Auth || !m_openLoginResult)
        return;
    // A refused authorisation ends the login without a message on the HUD, unlike in
    // wechatResponse.
    if (response.statusCode != 0) {
        dropLogin();
        return;
    }
    // The block stays in its slot while the SDK fetches the profile, so loginPending() remains
    // true until this callback finishes or drops the login.
    os::social::WeiboApi::current().requestUserProfile(
        response.userId, response.accessToken, [this](const std::optional<os::social::WeiboUser>& user) {
            if (!user) {
                dropLogin();
                return;
            }
            finishLogin({{QStringLiteral("type"), QStringLiteral("weibo")},
                         {QStringLiteral("id"), user->userId},
                         {QStringLiteral("name"), user->name},
                         {QStringLiteral("avatar"), user->avatarLargeUrl}});
        });
}

// ---- share results ----

void TLSocialSDK::showWechatShareResult(int errCode) {
    TLHUDView* hud = TLHUDView::sharedInstance();
    // A code not listed, say -6, reaches the default and shows nothing, just like a cancelled
    // share.
    switch (errCode) {
    case 0: hud->showSuccessMessage(QStringLiteral("分享成功")); return;
    case -1: hud->showErrorMessage(QStringLiteral("发生错误")); return;
    case -3: hud->showErrorMessage(QStringLiteral("分享失败")); return;
    case -4: hud->showErrorMessage(QStringLiteral("授权失败")); return;
    case -5: hud->showErrorMessage(QStringLiteral("微信不支持")); return;
    default: return;  // -2: cancelled
    }
}

// The result is text and is compared exactly. Anything but "0" and "-4", an empty string included,
// shows the failure message, whereas the WeChat and Weibo versions stay silent on codes they do
// not list.
void TLSocialSDK::showQQShareResult(const QString& result) {
    if (result == QLatin1String("0"))
        TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("分享成功"));
    else if (result != QLatin1String("-4"))  // -4: cancelled
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("分享失败"));
}

// The codes are the platform's own: -3 is a failed authorisation here but a failed share in
// showWechatShareResult, so the two tables cannot be merged.
void TLSocialSDK::showWeiboShareResult(int statusCode) {
    TLHUDView* hud = TLHUDView::sharedInstance();
    switch (statusCode) {
    case 0: hud->showSuccessMessage(QStringLiteral("分享成功")); return;
    case -2: hud->showErrorMessage(QStringLiteral("发送失败")); return;
    case -3: hud->showErrorMessage(QStringLiteral("授权失败")); return;
    case -8: hud->showErrorMessage(QStringLiteral("分享失败")); return;
    case -99: hud->showErrorMessage(QStringLiteral("不支持请求")); return;
    default: return;  // -1: cancelled
    }
}

// ---- the share panel ----

bool TLSocialSDK::showShareActivityViewIn(os::ViewController* controller, const QVariantList& items) {
    return showShareActivityViewIn(controller, items, 0);
}

bool TLSocialSDK::showShareActivityViewIn(os::ViewController* controller, const QVariantList& items,
                                          unsigned showShareType) {
    // Tested before any tile is made or an open panel is closed, so a refused call changes
    // nothing.
    if (items.size() < 4)
        return false;
    QList<TLShareActivity*> tiles;
    // Made first and then either added to the tiles or deleted below, as nothing else takes
    // ownership of it. It is the only tile that is given the controller.
    auto* forward = new TLShareActivity(TLShareActivity::Transpond, items);
    forward->setShowViewController(controller);
    // The chat forward needs a logged-in user and the school's IM.
    if (!TLTools::shouldLoginFirstByPresentingView(false) && TLConfig::sharedConfig()->IMEnabled())
        tiles.append(forward);
    else
        delete forward;
    // The order here is the order of the tiles. The panel gets six with the chat forward in front,
    // or these five without it.
    for (quint64 type : {TLShareActivity::WechatSession, TLShareActivity::WechatTimeline, TLShareActivity::QQ,
                         TLShareActivity::Qzone, TLShareActivity::Weibo})
        tiles.append(new TLShareActivity(type, items));
    // One panel at a time: a panel still up goes at once.
    if (m_shareActivity && m_shareActivity->backWindow())
        m_shareActivity->dismissWithAnimation();
    auto* panel = new TLShareActivityViewController(tiles, QVariantList(), showShareType);
    // The QPointer turns null when the panel is deleted, so the test above and shareActivity() do
    // not see a stale address.
    m_shareActivity = panel;
    panel->show();
    return true;
}
