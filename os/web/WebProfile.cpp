#include "os/web/WebProfile.h"

#include "os/web/BundleRequestInterceptor.h"
#include "os/web/BundleSchemeHandler.h"
#include "os/web/HybridConfiguration.h"
#include "os/web/WebEngine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>

namespace os::web {

namespace {
QString& storageFolder()
{
    static QString folder;
    return folder;
}

QPointer<BundleRequestInterceptor>& interceptorSlot()
{
    static QPointer<BundleRequestInterceptor> interceptor;
    return interceptor;
}

QPointer<QWebEngineProfile>& profileSlot()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

QWebEngineProfile* makeProfile()
{
    QWebEngineProfile* profile = nullptr;
    if (storageFolder().isEmpty()) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
    } else {
        profile = new QWebEngineProfile(QStringLiteral("hosts"), QCoreApplication::instance());
        profile->setPersistentStoragePath(storageFolder() + QStringLiteral("/storage"));
        profile->setCachePath(storageFolder() + QStringLiteral("/cache"));
    }
    const QString tag = HybridConfiguration::shared().userAgentTag();
    if (!profile->httpUserAgent().contains(tag))
        profile->setHttpUserAgent(profile->httpUserAgent() + QLatin1Char(' ') + tag);

    auto* interceptor = new BundleRequestInterceptor(profile);
    interceptor->setUserAgent(profile->httpUserAgent().toUtf8());
    profile->setUrlRequestInterceptor(interceptor);
    interceptorSlot() = interceptor;
    profile->installUrlSchemeHandler(kBundleScheme, new BundleSchemeHandler(interceptor, profile));
    profile->installUrlSchemeHandler(kCallbackScheme, new CallbackSchemeHandler(profile));
    return profile;
}
}  // namespace

QWebEngineProfile* hostsProfile()
{
    QPointer<QWebEngineProfile>& profile = profileSlot();
    if (!profile)
        profile = makeProfile();
    return profile;
}

BundleRequestInterceptor* hostsInterceptor()
{
    hostsProfile();
    return interceptorSlot();
}

void setHostsProfileStorageFolder(const QString& folder) { storageFolder() = folder; }

QString hostsUserAgent() { return hostsProfile()->httpUserAgent(); }

}  // namespace os::web
