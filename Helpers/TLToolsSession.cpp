/*
 * Moves the login state through its life: a login stores user and token in TLConfig, a token check
 * renews them, a logout clears them. Login and logout each change the shared TLConfig before
 * posting their notification, so observers read the new state there. Requests to the server run
 * alongside, and their replies do not hold back the local change. Being logged in means holding
 * both a non-empty token and a user, which shouldLoginFirstByPresentingView tests for the others.
 */
#include "Helpers/TLTools.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLSchoolHistory.h"
#include "Helpers/TLScreenHooks.h"
#include "Helpers/TLSessionResets.h"
#include "Models/TLQRData.h"
#include "Models/TLUserData.h"
#include "os/foundation/NotificationCenter.h"

namespace {

// Transport failures and error replies that carry no JSON error (a server
// or proxy in trouble) say nothing about the token itself.
bool saysNothingAboutTheToken(const os::Error& error) { return error.domain() == os::kURLErrorDomain; }

}  // namespace

void TLTools::userLoginActionWithUserData(std::shared_ptr<TLUserData> userData, const QString& userToken) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("im/me/push"), userToken, {{QStringLiteral("mute"), QStringLiteral("0")}}, TLNetAPIClient::POST);

    TLConfig* config = TLConfig::sharedConfig();
    config->setUserData(userData);
    config->setUserToken(userToken);
    TLSchoolHistory::noteLogin(config->apiBaseURLString(), userData);
    registerToPushCloudWithToken(config->deviceToken());
    // A null user still overwrites the stored one above, but is not announced: the notification
    // carries the user as its payload.
    if (userData)
        os::NotificationCenter::defaultCenter().post(kUserLoginNotification, QVariant::fromValue(userData));
}

void TLTools::userLogoutActionWithUserData(std::shared_ptr<TLUserData> userData, const QString& userToken,
                                           std::function<void(bool succeeded)> callback) {
    // Without a complete login there is nothing to end, so success is reported before returning,
    // with no request sent and nothing cleared.
    if (shouldLoginFirstByPresentingView(false)) {
        if (callback)
            callback(true);
        return;
    }
    // The two requests are chained: User/logout starts from the completion of the mute request,
    // whatever that one's outcome, and its error alone decides what the callback gets. The token
    // is captured by value because TLConfig's copy is already cleared when the second request is
    // built.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("im/me/push"), userToken, {{QStringLiteral("mute"), QStringLiteral("1")}}, TLNetAPIClient::POST,
        [userToken, callback = std::move(callback)](QJsonValue, std::optional<os::Error>) {
            TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
                QStringLiteral("User/logout"), userToken, {}, TLNetAPIClient::POST,
                [callback](QJsonValue, std::optional<os::Error> error) {
                    if (callback)
                        callback(!error);
                });
        });

    // The user is gone locally before the server confirms, so that
    // observers of "UserLogout" see the cleared configuration.
    TLSessionResets::runAll();
    unregisterToPushCloudWithUserID(userData ? userData->userIdentifier : QString());
    TLConfig* config = TLConfig::sharedConfig();
    config->setUserToken(QString());
    config->setUserData(nullptr);
    os::NotificationCenter::defaultCenter().post(kUserLogoutNotification);
}

// The empty-token and offline cases answer before this method returns, the others from the login
// reply, so a caller must cope with both.
void TLTools::checkTokenValidity(std::function<void(bool valid)> block) {
    auto answer = [block = std::move(block)](bool valid) {
        if (block)
            block(valid);
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    if (token.isEmpty()) {
        answer(false);
        return;
    }
    // Offline the stored login stays valid.
    if (!isNetworkReachable()) {
        answer(true);
        return;
    }
    TLQRData::loginWithToken(token, [answer](QString newToken, std::shared_ptr<TLUserData> user,
                                             std::optional<os::Error> error) {
        // A server hiccup keeps the stored login, as being offline does:
        // only the school's own answer decides that a token is invalid.
        if (error && saysNothingAboutTheToken(*error)) {
            answer(true);
            return;
        }
        // A reply without error but with an empty token counts as invalid. An invalid answer
        // leaves the stored login in place; ending it is up to the caller.
        const bool valid = !error && !newToken.isEmpty();
        if (valid) {
            TLConfig* config = TLConfig::sharedConfig();
            config->setUserData(user);
            config->setUserToken(newToken);
        }
        answer(valid);
    });
}

bool TLTools::shouldLoginFirstByPresentingView(bool present) {
    TLConfig* config = TLConfig::sharedConfig();
    const bool loggedIn = !config->userToken().isEmpty() && config->userData() != nullptr;
    if (loggedIn)
        return false;
    if (present) {
        // With no host to present on, the page is not shown, yet the result is still true: it
        // tells that a login is needed, not that the page appeared.
        if (os::ViewController* host = TLKeyWindowPresentationHost())
            TLScreens::presentLoginPage(host);
    }
    return true;
}
