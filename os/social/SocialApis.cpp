/*
 * Gives the three social SDK interfaces their process-wide instance and gives their fakes a body.
 * Each current() passes CurrentInstance a function that yields a plain base object, whose methods
 * decline or do nothing. A fake appends what it is called with to public lists, which a test reads
 * afterwards. Answers travel back in two ways: WeChat, Weibo and QQ share results wait in a queue
 * until a URL is handled, while QQ login and user-info events go out at once through the stored
 * listener.
 */
#include "os/social/QQApi.h"
#include "os/social/WeChatApi.h"
#include "os/social/WeiboApi.h"

namespace os::social {

WeChatApi& WeChatApi::current() {
    return CurrentInstance<WeChatApi>::get([]() -> WeChatApi& {
        static WeChatApi local;  // no WeChat app on this desktop
        return local;
    });
}

QQApi& QQApi::current() {
    return CurrentInstance<QQApi>::get([]() -> QQApi& {
        static QQApi local;
        return local;
    });
}

WeiboApi& WeiboApi::current() {
    return CurrentInstance<WeiboApi>::get([]() -> WeiboApi& {
        static WeiboApi local;
        return local;
    });
}

// ---- test doubles ----

bool FakeWeChatApi::handleOpenURL(const QUrl& url, ResponseHandler handler) {
    handledURLs.append(url);
    // The handler is tested before takeFirst(), so a call with an empty handler leaves the queued
    // response for a later URL.
    if (!m_queued.isEmpty() && handler)
        handler(m_queued.takeFirst());
    return true;
}

bool FakeWeChatApi::sendAuthRequest(const QString& scope, const QString& state) {
    authRequests.append(scope + QLatin1Char(' ') + state);
    return installed;
}

bool FakeWeChatApi::sendMessageRequest(const WeChatMediaMessage& message, int scene) {
    messages.append({message, scene});
    // The message is recorded before this answer, so a test sees the attempt even when `installed`
    // is false.
    return installed;
}

void FakeQQApi::createOAuth(const QString& id, QQListener listener) {
    appId = id;
    // A second call replaces the listener, and later login events reach only the new one.
    m_listener = std::move(listener);
}

bool FakeQQApi::authorize(const QStringList& permissions, bool inSafari) {
    (void)inSafari;
    authorizations.append(permissions);
    return true;
}

bool FakeQQApi::getUserInfo() {
    ++userInfoRequests;
    return true;
}

bool FakeQQApi::handleOAuthOpenURL(const QUrl& url) {
    oauthURLs.append(url);
    return true;
}

bool FakeQQApi::handleShareOpenURL(const QUrl& url, ShareResponseHandler handler) {
    shareURLs.append(url);
    if (!m_shareResults.isEmpty() && handler)
        handler(m_shareResults.takeFirst());
    return true;
}

bool FakeQQApi::sendNews(const QQNewsObject& news, bool toQzone) {
    shares.append({news, toQzone});
    return true;
}

void FakeQQApi::finishLogin(const QString& accessToken, const QString& openId) {
    // Both values are stored before the callback, so a listener that reads accessToken() or
    // openId() inside didLogin gets the new ones.
    token = accessToken;
    openid = openId;
    if (m_listener.didLogin)
        m_listener.didLogin();
}

void FakeQQApi::failLogin(bool cancelled) {
    if (m_listener.didNotLogin)
        m_listener.didNotLogin(cancelled);
}

void FakeQQApi::failNetwork() {
    if (m_listener.didNotNetWork)
        m_listener.didNotNetWork();
}

void FakeQQApi::answerUserInfo(const QString& errorMessage, const std::optional<QJsonObject>& reply) {
    if (m_listener.getUserInfoResponse)
        m_listener.getUserInfoResponse(errorMessage, reply);
}

bool FakeWeiboApi::handleOpenURL(const QUrl& url, ResponseHandler handler) {
    handledURLs.append(url);
    if (!m_queued.isEmpty() && handler)
        handler(m_queued.takeFirst());
    return true;
}

bool FakeWeiboApi::sendAuthRequest(const QString& redirectURI, const QString& scope) {
    authRequests.append(redirectURI + QLatin1Char(' ') + scope);
    return installed;
}

void FakeWeiboApi::requestUserProfile(const QString& userId, const QString& accessToken, ProfileCompletion completion) {
    profileRequests.append(userId + QLatin1Char(' ') + accessToken);
    // Runs before this method returns, with std::nullopt when the test has set no profile.
    if (completion)
        completion(profile);
}

bool FakeWeiboApi::sendMessageRequest(const WeiboMessage& message, const QString& redirectURI, const QString& scope,
                                      const QString& accessToken) {
    messages.append({message, redirectURI, scope, accessToken});
    return installed;
}

}  // namespace os::social
