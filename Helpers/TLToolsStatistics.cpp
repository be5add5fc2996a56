/*
 * Reports installs, school logins and the device itself, and supplies the device data and field
 * encryption those reports and other requests use. The two mobstat reports go through
 * postStatistics to the statistics base URL, while the school registration uses the shared API
 * client. Both routes send the map built by deviceInfo, so a change to its keys reaches all three
 * reports. The current school comes from TLConfig and may be absent.
 */
#include "Helpers/TLTools.h"

#include "Helpers/TLClientKeeper.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLMakerStatistics.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLSiteData.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/UserDefaults.h"
#include "os/foundation/Xxtea.h"
#include "os/net/HttpClient.h"
#include "os/ui/Screen.h"

#include <memory>

namespace {

// Statistics go on a fresh client of their own; only whether a reply came
// back matters.
void postStatistics(const QString& path, const QVariantMap& params, std::function<void(bool accepted)> done = {}) {
    auto client = std::make_shared<os::net::HttpClient>(TLMakerStatisticsBaseURL());
    // The completion keeps its own copy of keeper, since the local pointers end with this function
    // while the request is still under way. It calls release() before done, once the reply or
    // error is in.
    auto keeper = std::make_shared<TLClientKeeper>(client);
    client->request(os::net::Method::Post, path, params,
                    [keeper, done = std::move(done)](const os::net::Response&, std::optional<os::Error> error) {
                        keeper->release();
                        if (done)
                            done(!error);
                    });
}

}  // namespace

QUrl TLMakerStatisticsBaseURL() {
    QString base = os::UserDefaults::standard().string(kTLMakerStatisticsBaseURLKey);
    if (base.isEmpty())
        base = kTLDefaultMakerStatisticsBaseURLString;
    // Under URL resolution rules a relative path replaces whatever follows the base's last slash:
    // "mobstat/installed" against "/api" loses "api", against "/api/" it is appended.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base);
}

QString TLTools::platform() { return os::DeviceIdentity::shared().machine(); }

QVariantMap TLTools::deviceInfo() {
    os::DeviceIdentity& device = os::DeviceIdentity::shared();
    const os::Screen& screen = os::Screen::main();
    const os::Rect bounds = screen.bounds();
    // Bounds times scale gives pixels, with any fraction cut off: 375 by 667 at scale 2 is
    // reported as "750*1334".
    const int width = static_cast<int>(bounds.size.width * screen.scale());
    const int height = static_cast<int>(bounds.size.height * screen.scale());
    return {
        {QStringLiteral("deviceSn"), device.identifierForVendor()},
        {QStringLiteral("platform"), QStringLiteral("iOS %1").arg(platform())},
        {QStringLiteral("version"), device.systemVersion()},
        {QStringLiteral("screenresolution"), QStringLiteral("%1*%2").arg(width).arg(height)},
        {QStringLiteral("kernel"), QString(QLatin1String(""))},
    };
}

void TLTools::appInstallStat() {
    postStatistics(QStringLiteral("mobstat/installed"), deviceInfo(), [](bool accepted) {
        // A failed report leaves the flag as it was.
        if (accepted)
            TLConfig::sharedConfig()->setIsRegisterSucceed(true);
    });
}

void TLTools::schoolLoginStat() {
    TLConfig* config = TLConfig::sharedConfig();
    if (config->schoolAPIToken().isEmpty())
        requestSchoolAPIToken();
    QVariantMap params = deviceInfo();
    // Without a school both keys are still sent, with empty values, so the report keeps the same
    // set of fields.
    const std::shared_ptr<TLSiteData>& site = config->siteData();
    params.insert(QStringLiteral("siteName"), site ? site->name : QString(QLatin1String("")));
    params.insert(QStringLiteral("siteHost"),
                  site ? site->url.toString(QUrl::FullyEncoded) : QString(QLatin1String("")));
    postStatistics(QStringLiteral("mobstat/logined"), params);
}

void TLTools::registSchoolWithDevice(bool isRetry) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("School/registDevice"), deviceInfo(), TLNetAPIClient::POST,
        [isRetry](QJsonValue, std::optional<os::Error> error) {
            // The retry passes true, which stops the chain: a first call with false sends at most
            // two requests, one with true a single request.
            if (error && !isRetry)
                registSchoolWithDevice(true);
        });
}

QString TLTools::encryptFieldString(const QString& text) {
    const std::shared_ptr<TLSiteData>& site = TLConfig::sharedConfig()->siteData();
    // The key is the host part of the school's URL, which QUrl gives in lower case and without the
    // port. XXTEA is symmetric, so text encrypted for one school can be decrypted only with that
    // same host.
    const QString key = site ? site->url.host() : QString();
    return os::xxteaEncryptToBase64(text, key);
}
