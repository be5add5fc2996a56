// The session's further entry forms (access key, app id) and the playback
// of a class kept on the outside video cloud.

#include "Lumbrix/LumbrixSDK.h"

#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixBlockingCall.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixPlayDriver.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixSDKHttpServer.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/Dispatch.h"

// Returns as soon as the exchange of the key has been started. The token arrives later in
// keyExchanged(), so a returned session does not mean that the class is loaded.
LumbrixSDK* LumbrixSDK::initWithAccessKey(const QString& key, const QVariantMap& parameters) {
    LumbrixSDK* session = sharedSession();
    session->setUpWithKey(key, parameters);
    return session;
}

// Nothing is exchanged in this form: the id, the secret and the role are stored before it returns.
LumbrixSDK* LumbrixSDK::initWithAppID(const QString& appID, const QString& appSecret, const QVariantMap& parameters) {
    LumbrixSDK* session = sharedSession();
    session->setUpWithApp(appID, appSecret, parameters);
    return session;
}

void LumbrixSDK::setUpWithKey(const QString& key, const QVariantMap& parameters) {
    resetEntry(parameters);
    // Nothing of an earlier class stays until the token is known.
    m_apiServer->setAccess_token({});
    m_messageDict.remove(QStringLiteral("apiAddress"));
    m_awaitingToken = true;
    // Copied into the request so that its answer can be matched on return: an answer for entry 4
    // that lands while m_entry is 5 is dropped and cannot put the older token in place.
    const quint64 entry = m_entry;
    QPointer<LumbrixSDK> self(this);
    // The answer arrives on the HTTP helper's queue, so the session is looked at only after the
    // step to the main thread.
    LumbrixSDKHttpServer::getAccessTokenWithAccessKey(key, [self, entry](const std::optional<QString>& token) {
        os::dispatchMain([self, entry, token] {
            // A later entry, or the end of the session, makes this one moot.
            if (self && !self->m_destroyed && self->m_entry == entry)
                self->keyExchanged(token);
        });
    });
}

void LumbrixSDK::keyExchanged(const std::optional<QString>& token) {
    m_awaitingToken = false;
    // An empty token counts as a failure, just like no token.
    if (!token || token->isEmpty()) {
        // The exchange has posted its failure (10000). The key is a
        // long-lived secret: it never stands in for the token in an address.
        m_entryFailed = true;
        LUMBRIX_LOG("LumbrixSDK", "the access key was not exchanged: the class is not loaded");
        return;
    }
    configureWithToken(*token);
    checkConfiguration();
}

// Both playback flags are cleared before the parameters are read, so a live class set up after a
// recorded one does not inherit them.
void LumbrixSDK::setUpWithApp(const QString& appID, const QString& appSecret, const QVariantMap& parameters) {
    m_isPlayback = false;
    m_apiServer->setIsPlayback(false);
    configureAppID(appID, appSecret);
    // A copy, because the playback flag is taken out before the rest goes to the server object as
    // the role message. The offline key stays in it.
    QVariantMap role = parameters;
    if (role.value(LumbrixIsPlayback).toBool()) {
        m_isPlayback = true;
        m_apiServer->setIsPlayback(true);
        LumbrixTools& tools = LumbrixTools::shareTools();
        tools.isPlayback = true;
        tools.playbackID = parameters.value(LumbrixOfflineKey).toString();
    }
    role.remove(LumbrixIsPlayback);
    m_apiServer->setRoleMessage(role);
}

void LumbrixSDK::configureAppID(const QString& appID, const QString& appSecret) {
    m_apiServer->setAppID(appID);
    m_apiServer->setAppSecret(appSecret);
}

void LumbrixSDK::playLeVodWithUu(const QString& uu, const QString& vu, LumbrixAddressCallback completion) {
    m_apiServer->setUu(uu);
    m_apiServer->setVu(vu);
    letvUrls(std::move(completion));
}

// Fetches the address off the main thread's back and starts the current media with it on the main
// thread. The completion hears the outcome either way, with no value when there is no address.
void LumbrixSDK::letvUrls(LumbrixAddressCallback completion) {
    // The old player is removed before the request, not when the address arrives, so a failed
    // request leaves it removed.
    if (LumbrixPlayDriver* current = driver(); current && current->media())
        current->media()->removePlayer();
    QPointer<LumbrixSDK> self(this);
    m_apiServer->letvUrls([self, completion = std::move(completion)](const std::optional<QString>& address) {
        os::dispatchMain([self, completion, address] {
            if (self && address) {
                // Asked for again instead of reusing the pointer from above, since the driver may
                // have been replaced while the request ran.
                LumbrixPlayDriver* current = self->driver();
                if (LumbrixPlayer* player = current ? current->media() : nullptr) {
                    player->setConnectInit(false);
                    player->audioStart(*address);
                }
            }
            if (!address)
                LUMBRIX_LOG("LumbrixSDK", "letv.urls answered no address");
            // Called even when the session is gone or has no media; letvUrlsBlocking() depends on
            // this to stop waiting.
            if (completion)
                completion(address);
        });
    });
}

std::optional<QString> LumbrixSDK::letvUrlsBlocking() {
    QPointer<LumbrixSDK> self(this);
    return lumbrixBlockingCall<std::optional<QString>>(
        [self](LumbrixAddressCallback done) {
            // The work runs on the main thread while the caller waits. A session that has gone
            // must still answer, or the caller would wait for a result that nobody delivers.
            os::dispatchMain([self, done] {
                if (self)
                    self->letvUrls(done);
                else
                    done(std::nullopt);
            });
        },
        std::nullopt);
}
