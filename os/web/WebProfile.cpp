#include "os/web/WebProfile.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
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

QString& engineUserAgent()
{
    static QString agent;
    return agent;
}

// The registered default "UserAgent" when there is one, else the engine's;
// either way with the hosts' tag, so that school pages still know the app.
void applyUserAgent(QWebEngineProfile* profile)
{
    QString agent = UserDefaults::standard().string(QStringLiteral("UserAgent"));
    if (agent.isEmpty())
        agent = engineUserAgent();
    const QString tag = HybridConfiguration::shared().userAgentTag();
    if (!agent.contains(tag))
        agent += QLatin1Char(' ') + tag;
    profile->setHttpUserAgent(agent);
    if (BundleRequestInterceptor* interceptor = interceptorSlot())
        interceptor->setUserAgent(agent.toUtf8());
}

void followRegisteredUserAgent()
{
    static const bool observing = [] {
        NotificationCenter::defaultCenter().addObserver(UserDefaults::didRegisterDefaultsNotification,
                                                        [](const Notification& note) {
            if (note.object.value<void*>() != &UserDefaults::standard())
                return;
            // The profile lives on the main thread.
            auto apply = [] {
                if (QWebEngineProfile* profile = profileSlot())
                    applyUserAgent(profile);
            };
            if (isMainThread())
                apply();
            else
                dispatchMain(apply);
        });
        return true;
    }();
    (void)observing;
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
    if (engineUserAgent().isEmpty())
        engineUserAgent() = profile->httpUserAgent();

    auto* interceptor = new BundleRequestInterceptor(profile);
    profile->setUrlRequestInterceptor(interceptor);
    interceptorSlot() = interceptor;
    applyUserAgent(profile);
    followRegisteredUserAgent();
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
