#include "Helpers/TLTools.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLUserData.h"
#include "os/ui/Application.h"

#include <QJsonObject>

namespace {

// The user-notification kinds the app asks for (the platform's bit values).
constexpr unsigned kUserNotificationTypeBadge = 1u << 0;
constexpr unsigned kUserNotificationTypeSound = 1u << 1;
constexpr unsigned kUserNotificationTypeAlert = 1u << 2;

}  // namespace

void TLTools::registerToPushCloudWithToken(const QString& deviceToken) {
    TLConfig* config = TLConfig::sharedConfig();
    const QString schoolToken = config->schoolAPIToken();
    if (deviceToken.isEmpty() || schoolToken.isEmpty())
        return;
    QVariantMap params{{QStringLiteral("appToken"), deviceToken}, {QStringLiteral("euqip"), QStringLiteral("IOS")}};
    const bool loggedIn = !shouldLoginFirstByPresentingView(false);
    if (loggedIn)
        params.insert(QStringLiteral("studentId"), config->userData()->userIdentifier);
    TLNetAPIClient::pushCloudClient()->pushCloudRequestDataWithPath(
        loggedIn ? QStringLiteral("auth/bind") : QStringLiteral("auth/anonymousBind"), schoolToken, params,
        TLNetAPIClient::POST, [](QJsonValue result, std::optional<os::Error> error) {
            // A rejected bind drops the school's push token, so that the
            // next school login statistics fetch a new one and bind again.
            if (error || result.toObject().value(QLatin1String("result")).toString() != QLatin1String("success"))
                TLConfig::sharedConfig()->setSchoolAPIToken(QString());
        });
}

void TLTools::unregisterToPushCloudWithUserID(const QString& userID) {
    const QString schoolToken = TLConfig::sharedConfig()->schoolAPIToken();
    // Nothing was bound without the school's push token, and the cloud
    // could not tell whose binding to drop.
    if (schoolToken.isEmpty())
        return;
    QVariantMap params;
    if (!userID.isEmpty())
        params.insert(QStringLiteral("studentId"), userID);
    TLNetAPIClient::pushCloudClient()->pushCloudRequestDataWithPath(QStringLiteral("auth/unBind"), schoolToken, params,
                                                                    TLNetAPIClient::POST);
}

void TLTools::requestSchoolAPIToken() {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("mobileschools/token"), QString(), {}, TLNetAPIClient::GET,
        [](QJsonValue result, std::optional<os::Error> error) {
            if (error)
                return;
            const QJsonValue token = result.toObject().value(QLatin1String("token"));
            const QString text = token.isString() ? token.toString() : token.toVariant().toString();
            if (text.isEmpty())
                return;
            TLConfig::sharedConfig()->setSchoolAPIToken(text);
            registerPushService();
        });
}

void TLTools::registerPushService() {
    const QString deviceToken = TLConfig::sharedConfig()->deviceToken();
    if (!deviceToken.isEmpty()) {
        registerToPushCloudWithToken(deviceToken);
        return;
    }
    // The device token arrives later in the application delegate, which
    // stores and binds it.
    os::Application* application = os::Application::shared();
    if (!application)
        return;
    application->registerUserNotificationSettings(kUserNotificationTypeBadge | kUserNotificationTypeSound |
                                                  kUserNotificationTypeAlert);
    application->registerForRemoteNotifications();
}
