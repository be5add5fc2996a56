/*
 * Makes the one web profile that the hosts' pages share, on first need, and builds pages on it. A
 * request for a page asks webEngine() for the engine, takes or makes the profile, and has the
 * engine build the page; a failure on the way comes back as an Error, which makeHostsPageIn() also
 * shows in the view. The storage folder, the interceptor, the profile and the engine's own user
 * agent are kept in function-local statics. The storage folder has to be set before the profile is
 * made, since it is read at that moment.
 */
#include "os/web/WebProfile.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Label.h"
#include "os/web/BundleRequestInterceptor.h"
#include "os/web/BundleSchemeHandler.h"
#include "os/web/HybridConfiguration.h"
#include "os/web/WebEngine.h"
#include "os/web/WebEngineModule.h"
#include "os/web/WebPage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace os::web {

namespace {
QString& storageFolder()
{
    static QString folder;
    return folder;
}

// Shared with the profile's interceptor, which runs on the engine's thread.
std::shared_ptr<BundleRequestInterceptor>& interceptorSlot()
{
    static std::shared_ptr<BundleRequestInterceptor> interceptor;
    return interceptor;
}

// The application object owns the profile, so this pointer turns null when the profile is deleted,
// and hostsProfile() then makes a new one.
QPointer<WebProfile>& profileSlot()
{
    static QPointer<WebProfile> profile;
    return profile;
}

// The agent as the engine reported it, before a tag or a registered default was applied.
// applyUserAgent() can run many times and needs this untouched base.
QString& engineUserAgent()
{
    static QString agent;
    return agent;
}

// The registered default "UserAgent" when there is one, else the engine's;
// either way with the hosts' tag, so that school pages still know the app.
void applyUserAgent(WebProfile* profile)
{
    QString agent = UserDefaults::standard().string(QStringLiteral("UserAgent"));
    if (agent.isEmpty())
        agent = engineUserAgent();
    // The tag is added only when the agent lacks it: with the tag "T", "A" becomes "A T", while "A
    // T" stays as it is.
    const QString tag = HybridConfiguration::shared().userAgentTag();
    if (!agent.contains(tag))
        agent += QLatin1Char(' ') + tag;
    profile->setHttpUserAgent(agent);
    if (const std::shared_ptr<BundleRequestInterceptor>& interceptor = interceptorSlot())
        interceptor->setUserAgent(agent.toUtf8());
}

// The static's initialiser runs once, so a profile made again later adds no second observer. The
// observer looks the profile up in its slot and so serves the newer one too.
void followRegisteredUserAgent()
{
    static const bool observing = [] {
        NotificationCenter::defaultCenter().addObserver(UserDefaults::didRegisterDefaultsNotification,
                                                        [](const Notification& note) {
            if (note.object.value<void*>() != &UserDefaults::standard())
                return;
            // The profile lives on the main thread.
            auto apply = [] {
                // Looked up when the call runs, not when it is queued: the profile may have been
                // deleted in between.
                if (WebProfile* profile = profileSlot())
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

WebProfile* makeProfile(WebEngine* engine)
{
    WebProfile* profile = storageFolder().isEmpty()
                              ? engine->makeProfile({}, {}, QCoreApplication::instance())
                              : engine->makeProfile(QStringLiteral("hosts"), storageFolder(), QCoreApplication::instance());
    // Has to be read before applyUserAgent() overwrites the profile's agent.
    if (engineUserAgent().isEmpty())
        engineUserAgent() = profile->httpUserAgent();

    auto interceptor = std::make_shared<BundleRequestInterceptor>();
    // Stored before applyUserAgent() runs, because that function finds the interceptor through the
    // slot and would otherwise skip it.
    interceptorSlot() = interceptor;
    profile->setRequestInterceptor([interceptor](WebRequest& request) { interceptor->interceptRequest(request); });
    applyUserAgent(profile);
    followRegisteredUserAgent();
    // The handler gets a plain pointer, so the lambda below captures the shared interceptor as
    // well, although it does not use it: that keeps the interceptor alive as long as the handler.
    auto bundle = std::make_shared<BundleSchemeHandler>(interceptor.get());
    profile->installSchemeHandler(kBundleScheme, [bundle, interceptor](WebSchemeJob* job) { bundle->requestStarted(job); });
    profile->installSchemeHandler(kCallbackScheme, refuseCallbackRequest);
    return profile;
}
}  // namespace

std::variant<WebProfile*, Error> hostsProfile()
{
    QPointer<WebProfile>& profile = profileSlot();
    if (!profile) {
        std::variant<WebEngine*, Error> engine = webEngine();
        // A failure is not remembered, so the next call asks for the engine again.
        if (const Error* error = std::get_if<Error>(&engine))
            return *error;
        profile = makeProfile(std::get<WebEngine*>(engine));
    }
    return profile.data();
}

BundleRequestInterceptor* hostsInterceptor()
{
    // Called for its effect: making the profile fills the interceptor's slot. The result is null
    // if no profile could ever be made.
    hostsProfile();
    return interceptorSlot().get();
}

void setHostsProfileStorageFolder(const QString& folder) { storageFolder() = folder; }

QString hostsUserAgent()
{
    std::variant<WebProfile*, Error> profile = hostsProfile();
    WebProfile* const* made = std::get_if<WebProfile*>(&profile);
    return made ? (*made)->httpUserAgent() : QString();
}

std::variant<WebPage*, Error> makeHostsPage(QWidget* parent)
{
    // The engine is asked first: its module may have gone since the profile was made.
    std::variant<WebEngine*, Error> engine = webEngine();
    if (const Error* error = std::get_if<Error>(&engine))
        return *error;
    std::variant<WebProfile*, Error> profile = hostsProfile();
    if (const Error* error = std::get_if<Error>(&profile))
        return *error;
    return std::get<WebEngine*>(engine)->makePage(std::get<WebProfile*>(profile), parent);
}

void showEngineUnavailable(os::View* root, const Error& error)
{
    auto* why = new os::Label(root->bounds());
    why->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    why->setNumberOfLines(0);
    why->setTextAlignment(os::TextAlignment::Center);
    why->setText(webEngineUnavailableText(error));
    root->addSubview(why);
}

// `engineError` is written on failure only; after a success it still holds whatever the caller had
// in it.
WebPage* makeHostsPageIn(os::View* root, std::optional<Error>& engineError)
{
    std::variant<WebPage*, Error> page = makeHostsPage(root);
    if (const Error* error = std::get_if<Error>(&page)) {
        engineError = *error;
        showEngineUnavailable(root, *error);
        return nullptr;
    }
    WebPage* made = std::get<WebPage*>(page);
    // The size is taken once, rounded to whole pixels: a width of 320.5 gives 321.
    made->widget()->setGeometry(0, 0, qRound(root->bounds().width()), qRound(root->bounds().height()));
    return made;
}

}  // namespace os::web
