/*
 * Sorts each entry by its text into one of four forms and holds the URL against the rule of that
 * form: data scheme, host with port, dotted IPv4 prefix, or domain name. builtIn() supplies the
 * fixed and configured entries, current() puts the session's lists before them, and firstMatch()
 * walks a list in order, so the order decides which entry is reported but not whether one is
 * found.
 */
#include "Lumbrix/LumbrixPermittedUrls.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/URLScheme.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString kDataEntry = QStringLiteral("data:");
// The provider's server networks.
const QString kProviderNetworkA = QStringLiteral("10.60");
const QString kProviderNetworkB = QStringLiteral("172.22");

// A URL that states no port gets its scheme's default, so an entry ending in ":443" also permits a
// plain https address of that host.
int portOf(const QUrl& url) { return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80); }

bool isIpv4Literal(const QString& host) {
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

}  // namespace

QStringList LumbrixPermittedUrls::builtIn() {
    QStringList entries{kDataEntry, kProviderNetworkA, kProviderNetworkB, LumbrixConfig::domain()};
    for (const QString& host : {LumbrixConfig::primaryPageHost(), LumbrixConfig::secondaryPageHost(),
                                LumbrixConfig::openPlatformHost()})
        if (!entries.contains(host))
            entries << host;
    return entries << QStringLiteral("192.168") << QStringLiteral("127.0.0.1");
}

QStringList LumbrixPermittedUrls::current() {
    return LumbrixTools::shareTools().permissibleUrls + LumbrixConfig::domainWhitelist() + builtIn();
}

bool LumbrixPermittedUrls::matches(const QString& rawEntry, const QUrl& url) {
    const QString entry = rawEntry.trimmed().toLower();
    if (entry.isEmpty() || !url.isValid())
        return false;
    if (entry == kDataEntry)
        return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    if (!os::isHttpURL(url))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    static const QRegularExpression withPort(QStringLiteral("^(.+):(\\d{1,5})$"));
    // This form needs the exact host; names below it do not match.
    if (const QRegularExpressionMatch hostPort = withPort.match(entry); hostPort.hasMatch())
        return hostPort.captured(1) == host && hostPort.captured(2).toInt() == portOf(url);
    static const QRegularExpression network(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){0,3}$"));
    if (network.match(entry).hasMatch())
        return isIpv4Literal(host) && (host == entry || host.startsWith(entry + QLatin1Char('.')));
    // The added dot keeps "mylumbrix.test" from matching "lumbrix.test".
    return host == entry || host.endsWith(QLatin1Char('.') + entry);
}

QString LumbrixPermittedUrls::firstMatch(const QStringList& entries, const QUrl& url) {
    for (const QString& entry : entries)
        if (matches(entry, url))
            return entry;
    return {};
}
