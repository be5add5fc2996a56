/*
 * Supplies the SDK's hosts, names and domains from the user defaults, with a built-in or derived
 * value where a setting is missing. Nothing is cached here, so each call reads the settings
 * afresh. The page hosts come from one list, and the log, open-platform and reachability hosts
 * fall back to its primary entry.
 */
#include "Lumbrix/LumbrixConfig.h"

#include "os/foundation/UserDefaults.h"

#include <QVariantList>

namespace LumbrixConfig {
namespace {

QString text(const char* key, const QString& fallback) {
    const QString value = os::UserDefaults::standard().string(QString::fromLatin1(key));
    // An empty setting counts as missing, so a fallback cannot be switched off by storing an empty
    // text.
    return value.isEmpty() ? fallback : value;
}

QStringList texts(const char* key) {
    QStringList out;
    // Empty entries are dropped before anyone indexes the list: an empty first entry makes the
    // second one the primary host.
    for (const QVariant& item : os::UserDefaults::standard().list(QString::fromLatin1(key)))
        if (const QString value = item.toString(); !value.isEmpty())
            out << value;
    return out;
}

QString pageHost(int index) {
    const QStringList hosts = texts("LumbrixPageHosts");
    if (hosts.size() > index)
        return hosts.at(index);
    // Without a secondary host both turns go to the primary one.
    if (!hosts.isEmpty())
        return hosts.first();
    // With no hosts set, index 0 gives the loopback address ending in 1 and index 1 the one ending
    // in 2, both on the default port.
    return QStringLiteral("127.0.0.%1:%2").arg(index + 1).arg(kDefaultPort);
}

}  // namespace

QString primaryPageHost() { return pageHost(0); }
QString secondaryPageHost() { return pageHost(1); }
QString logHost() { return text("LumbrixLogHost", primaryPageHost()); }
QString openPlatformHost() { return text("LumbrixOpenPlatformHost", primaryPageHost()); }
QString domain() { return text("LumbrixDomain", QStringLiteral("lumbrix.test")); }
QString playPageName() { return text("LumbrixPlayPageName", QStringLiteral("d4f0c1a9b27e5a3c")); }
QString verificationCode() { return text("LumbrixVerificationCode", QStringLiteral("7c1e0a94b3f25d8")); }
QStringList domainWhitelist() { return texts("LumbrixDomainWhitelist"); }
QString reachabilityHost() {
    // Trimming makes a setting of blanks alone count as missing.
    const QString host = text("LumbrixReachabilityHost", QString()).trimmed();
    if (!host.isEmpty())
        return host;
    // The provider's own host, without its port.
    const QString primary = primaryPageHost();
    // Cuts at the last colon, so "host:8080" gives "host"; without a colon, or with one only at
    // the very start, the text is returned whole.
    const qsizetype colon = primary.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? primary.left(colon) : primary;
}

QString serviceDomain() { return text("LumbrixServiceDomain", QStringLiteral("lumbrix.test")); }
QString hlsPullHost() { return text("LumbrixHlsPullHost", QStringLiteral("hls.lumbrix.test")); }
QString firstPullHost() { return text("LumbrixFirstPullHost", QStringLiteral("pull.lumbrix.test")); }
QString secondPullHost() { return text("LumbrixSecondPullHost", QStringLiteral("pull2.lumbrix.test")); }
QString hlsHostLabel() { return text("LumbrixHlsHostLabel", QStringLiteral("hls")); }
QString secondFlvHostLabel() { return text("LumbrixSecondFlvHostLabel", QStringLiteral("flv2")); }
QString secondHlsHostLabel() { return text("LumbrixSecondHlsHostLabel", QStringLiteral("hls2")); }

}  // namespace LumbrixConfig
