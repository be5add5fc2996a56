/*
 * Asks the maker's site for an update record and, if it names a newer version than the running
 * app's, offers the download in an alert. The reply is mapped, compared and shown in one step,
 * whose yes or no goes to the optional callback.
 */
#include "Models/TLAppVersion.h"

#include "Helpers/TLConfig.h"
#include "Models/TLSiteRequest.h"
#include "os/foundation/UrlOpener.h"
#include "os/foundation/Version.h"
#include "os/ui/AlertController.h"
#include "os/ui/Window.h"

#include <QCoreApplication>

TLModelSchema TLAppVersion::buildModelSchema() {
    using S = TLAppVersion;
    return TLSchemaBuilder<S>(QStringLiteral("TLAppVersion"))
        .field<&S::version>(QStringLiteral("version"))
        .field<&S::updateMode>(QStringLiteral("updateMode"))
        .field<&S::url>(QStringLiteral("url"))
        .field<&S::updateInfo>(QStringLiteral("updateInfo"))
        .build();
}

QString TLAppVersion::updateTitle(const QString& version) {
    return QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("TLAppVersion", "New version available"), version);
}

void TLAppVersion::checkAppVersion() { checkAppVersion({}); }

void TLAppVersion::checkAppVersion(std::function<void(bool alertShown)> finished) {
    // Resolving replaces whatever follows the last slash of the base path, so a base without a
    // closing slash would lose its last segment.
    const QUrl address = TLMakerSiteBaseURL().resolved(QUrl(QStringLiteral("version/tolvanev3-iphone")));
    TLSendSiteRequest(os::net::Method::Get, address, {}, [finished = std::move(finished)](const TLSiteReply& reply) {
        const bool shown = showUpdateAlert(reply);
        if (finished)
            finished(shown);
    });
}

bool TLAppVersion::showUpdateAlert(const TLSiteReply& reply) {
    const TLMappedRecord<TLAppVersion> mapped = TLMapSiteRecordReply<TLAppVersion>(reply);
    const std::shared_ptr<TLAppVersion>& file = mapped.model;
    if (!file || mapped.error)
        return false;
    // An equal version gives 0 and an older one a negative number, so neither raises the alert.
    if (os::compareVersions(file->version, TLConfig::shortVersionString()) <= 0)
        return false;
    os::Window* window = os::Window::keyWindow();
    if (!window || !window->rootViewController())
        return false;
    // Copied into the handler, which may run after the reply and its record are gone.
    const QUrl download(file->url);
    return os::AlertHelper::showAlertWithTitle(
               window->rootViewController(), updateTitle(file->version), file->updateInfo,
               QCoreApplication::translate("TLAppVersion", "Ignore"),
               {QCoreApplication::translate("TLAppVersion", "Download")}, [download](int buttonIndex) {
                   // 1 is the first button after "Ignore"; any other index opens nothing.
                   if (buttonIndex == 1)
                       os::UrlOpener::shared().openWebURL(download);
               }) != nullptr;
}
