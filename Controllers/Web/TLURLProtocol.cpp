#include "Controllers/Web/TLURLProtocol.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLHtmlBundle.h"
#include "os/web/HybridConfiguration.h"
#include "os/foundation/Paths.h"

#include <QDir>

namespace {
const QString kMain = QStringLiteral("main");

// The URL's path as the system reads it: decoded, without a trailing "/".
QString urlPath(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
}  // namespace

void TLURLProtocol::registerClass()
{
    os::web::registerLocalProtocol(std::make_shared<TLURLProtocol>());
    // Native commands answer the documents of the current school's exact
    // origin (scheme, host and port) and of the bundle scheme; a bundle file
    // served under another host's address runs there without them.
    os::web::HybridConfiguration::shared().setWhitelistProvider([] {
        const QUrl api(TLConfig::sharedConfig()->apiBaseURLString());
        if (api.host().isEmpty())
            return QStringList();
        return QStringList{api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                               .toString()};
    });
}

void TLURLProtocol::unregisterClass()
{
    os::web::registerLocalProtocol(nullptr);
    os::web::HybridConfiguration::shared().setWhitelistProvider({});
}

bool TLURLProtocol::canInitWithRequestStatic(const os::web::UrlRequest& request)
{
    const QString path = urlPath(request.url);
    if (path.isEmpty())
        return false;
    if (!QString::fromUtf8(request.header("User-Agent")).contains(kUserAgentTag))
        return false;
    const bool bundlePath = (path.contains(QStringLiteral("/main/")) && !path.startsWith(QStringLiteral("/mapi_v2"))) ||
                            path == kStartPagePath;
    return bundlePath && !request.handled;
}

std::optional<QString> TLURLProtocol::lookupRelativePath(const QUrl& url)
{
    QString path = urlPath(url);
    if (path.section(QLatin1Char('/'), -1) == kMain)
        path += QStringLiteral("/index.html");
    // Only the path is searched: a host that happens to contain "main"
    // ("domain.com") must not shift the lookup out of the bundle.
    const qsizetype at = path.indexOf(kMain);
    if (at < 0)
        return std::nullopt;
    return path.mid(at);
}

QString TLURLProtocol::lookupRoot() { return QDir(os::paths::documentsDir()).filePath(QStringLiteral("www")); }

QString TLURLProtocol::bundleFolder() const { return TLHtmlBundle::folderPath(); }

std::optional<QString> TLURLProtocol::bundleRelativePath(const QUrl& url) const
{
    const std::optional<QString> relative = lookupRelativePath(url);
    // "main/..." lies in the bundle folder; anything else ("mainx/...") does not.
    if (!relative || !relative->startsWith(kMain + QLatin1Char('/')))
        return std::nullopt;
    return relative->mid(kMain.size() + 1);
}
