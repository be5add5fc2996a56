// The web engine's module: os/web's pages, profiles and requests on Qt
// WebEngine (the only file of the program that includes it).
#include "os/web/WebEngineModule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <mutex>

namespace os::web {
namespace {

// Both worlds see the same document, but their script variables are kept apart, so a script sent
// to the wrong world does not find the other's globals.
quint32 worldId(ScriptWorld world)
{
    return world == ScriptWorld::Application ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
}

// The switch has no default, so the compiler can point out an enumerator without a case; a value
// that matches none ends up as Other.
NavigationType navigationType(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return NavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeTyped: return NavigationType::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted: return NavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return NavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload: return NavigationType::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return NavigationType::Redirect;
    case QWebEnginePage::NavigationTypeOther: break;
    }
    return NavigationType::Other;
}

// Wraps the engine's request by reference, without a copy. It is valid only while the interceptor
// call that received it runs, so an interceptor must not keep it for later.
class EngineRequest : public WebRequest {
public:
    explicit EngineRequest(QWebEngineUrlRequestInfo& info) : m_info(info) {}
    QUrl url() const override { return m_info.requestUrl(); }
    QByteArray method() const override { return m_info.requestMethod(); }
    ResourceType resourceType() const override
    {
        switch (m_info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame: return ResourceType::MainFrame;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame: return ResourceType::SubFrame;
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon: return ResourceType::Favicon;
        case QWebEngineUrlRequestInfo::ResourceTypeXhr: return ResourceType::Xhr;
        case QWebEngineUrlRequestInfo::ResourceTypeMedia: return ResourceType::Media;
        case QWebEngineUrlRequestInfo::ResourceTypePing: return ResourceType::Ping;
        case QWebEngineUrlRequestInfo::ResourceTypeCspReport: return ResourceType::CspReport;
        // Types without a counterpart in ResourceType, such as images, scripts and style sheets,
        // all arrive as Other.
        default: return ResourceType::Other;
        }
    }
    void redirect(const QUrl& url) override { m_info.redirect(url); }
    void block(bool shouldBlock) override { m_info.block(shouldBlock); }

private:
    QWebEngineUrlRequestInfo& m_info;
};

// Lives as the engine's job's child: it goes when the job goes.
class EngineSchemeJob : public WebSchemeJob {
public:
    explicit EngineSchemeJob(QWebEngineUrlRequestJob* job) : WebSchemeJob(job), m_job(job) {}
    QUrl requestUrl() const override { return m_job->requestUrl(); }
    QByteArray requestMethod() const override { return m_job->requestMethod(); }
    void reply(const QByteArray& contentType, const QByteArray& body) override
    {
        // The job owns the buffer.
        auto* buffer = new QBuffer(m_job);
        // The data has to be set before the buffer is opened, since QBuffer ignores setData()
        // while it is open. The engine reads from the buffer after this function has returned,
        // which is why it lives as long as the job and not on the stack.
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        m_job->reply(contentType, buffer);
    }
    void fail(Failure failure) override
    {
        // A new Failure value needs a case here: one without a case would fall through the switch
        // and leave the job unanswered.
        switch (failure) {
        case Failure::UrlNotFound: m_job->fail(QWebEngineUrlRequestJob::UrlNotFound); return;
        case Failure::RequestDenied: m_job->fail(QWebEngineUrlRequestJob::RequestDenied); return;
        case Failure::RequestFailed: m_job->fail(QWebEngineUrlRequestJob::RequestFailed); return;
        case Failure::RequestAborted: m_job->fail(QWebEngineUrlRequestJob::RequestAborted); return;
        }
    }
    void redirect(const QUrl& url) override { m_job->redirect(url); }

private:
    QWebEngineUrlRequestJob* m_job;
};

// Stands between Qt, which keeps one interceptor object, and the function the profile's user may
// replace at any time. set() and interceptRequest() can run on different threads, so the function
// is touched only under the lock.
class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void set(WebProfile::Interceptor interceptor)
    {
        std::lock_guard guard(m_lock);
        m_interceptor = std::move(interceptor);
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        WebProfile::Interceptor interceptor;
        {
            std::lock_guard guard(m_lock);
            // Copied under the lock and called without it, so a slow interceptor does not hold up
            // set(), and one that calls set() itself does not deadlock. The copy also keeps what
            // the function captured alive until the call ends. A request already under way may
            // therefore still use the old function after set() has returned.
            interceptor = m_interceptor;
        }
        // Until a function is set, requests go on unchanged.
        if (!interceptor)
            return;
        // Lives on the stack for this one call, like the request information it refers to.
        EngineRequest request(info);
        interceptor(request);
    }

private:
    std::mutex m_lock;
    WebProfile::Interceptor m_interceptor;
};

// Turns the engine's jobs for one scheme into WebSchemeJob objects. The function is called without
// a check, so it must not be empty.
class EngineSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    EngineSchemeHandler(WebProfile::SchemeHandler handler, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_handler(std::move(handler))
    {
    }
    // The new job object is a child of the engine's job and is deleted with it. The handler can
    // therefore keep the pointer and answer later, but must not count on it outliving the engine's
    // job.
    void requestStarted(QWebEngineUrlRequestJob* job) override { m_handler(new EngineSchemeJob(job)); }

private:
    WebProfile::SchemeHandler m_handler;
};

// Owns the engine's profile, the interceptor and the scheme handlers as child objects, so deleting
// this object deletes them all. Pages use the engine's profile without owning it, and Qt requires
// it to stay alive for as long as they do.
class EngineProfile : public WebProfile {
public:
    EngineProfile(QWebEngineProfile* profile, QObject* parent) : WebProfile(parent), m_profile(profile)
    {
        profile->setParent(this);
        // Installed once, here. setRequestInterceptor() later swaps only the function inside it,
        // so Qt never sees the interceptor object change.
        m_interceptor = new RequestInterceptor(this);
        profile->setUrlRequestInterceptor(m_interceptor);
    }
    QString httpUserAgent() const override { return m_profile->httpUserAgent(); }
    void setHttpUserAgent(const QString& agent) override { m_profile->setHttpUserAgent(agent); }
    void setRequestInterceptor(Interceptor interceptor) override { m_interceptor->set(std::move(interceptor)); }
    void installSchemeHandler(const QByteArray& scheme, SchemeHandler handler) override
    {
        // The scheme must already have been registered through registerSchemes(), which is why
        // webEngine() hands the schemes over before it returns the engine. The handler is a child
        // of this profile and stays as long as it does.
        m_profile->installUrlSchemeHandler(scheme, new EngineSchemeHandler(std::move(handler), this));
    }
    void disableHttpCache() override { m_profile->setHttpCacheType(QWebEngineProfile::NoCache); }
    QWebEngineProfile* engineProfile() const { return m_profile; }

private:
    QWebEngineProfile* m_profile;
    RequestInterceptor* m_interceptor;
};

// Declared ahead because the two classes need each other: PolicyPage keeps a pointer to its
// EnginePage, and EnginePage creates the PolicyPage. The bodies of PolicyPage follow after
// EnginePage, whose methods they call.
class EnginePage;

// The engine's page, asking its owner.
class PolicyPage : public QWebEnginePage {
public:
    PolicyPage(QWebEngineProfile* profile, EnginePage* owner, QObject* parent);

protected:
    // Inside this class NavigationType is the enum inherited from QWebEnginePage, not the one of
    // os::web; EnginePage::navigationAllowed() converts it.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override;

private:
    EnginePage* m_owner;
};

// Joins three objects: the view, the engine's page inside it and this object, which the rest of
// the program holds. The page and this object are both children of the view, so a page is ended by
// deleting its widget. Questions from the engine come in through PolicyPage and are answered by
// the policies stored in WebPage; events come in through the connections made in the constructor.
class EnginePage : public WebPage {
public:
    EnginePage(EngineProfile* profile, QWidget* parent)
    {
        m_view = new QWebEngineView(parent);
        // The owner is still being constructed here; PolicyPage merely stores the pointer.
        m_page = new PolicyPage(profile->engineProfile(), this, m_view);
        // Without this the view would create a page of its own on Qt's default profile, without
        // the interceptor and schemes of ours.
        m_view->setPage(m_page);
        // The base was constructed without a parent, as the view did not exist yet.
        setParent(m_view);
        // Copies the engine's load step into a LoadingInfo, so that receivers need no Qt WebEngine
        // type.
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& engine) {
            LoadingInfo info;
            switch (engine.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus: info.status = LoadingInfo::Status::Started; break;
            case QWebEngineLoadingInfo::LoadSucceededStatus: info.status = LoadingInfo::Status::Succeeded; break;
            case QWebEngineLoadingInfo::LoadStoppedStatus: info.status = LoadingInfo::Status::Stopped; break;
            case QWebEngineLoadingInfo::LoadFailedStatus: info.status = LoadingInfo::Status::Failed; break;
            }
            info.url = engine.url();
            info.errorCode = engine.errorCode();
            info.errorString = engine.errorString();
            // Tells how to read errorCode: a 404 with this flag set is the HTTP status of the
            // reply, while without it the number belongs to another error domain.
            info.httpStatusError = engine.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
            info.isErrorPage = engine.isErrorPage();
            emit loadingChanged(info);
        });
        connect(m_page, &QWebEnginePage::loadFinished, this, &WebPage::loadFinished);
        connect(m_page, &QWebEnginePage::urlChanged, this, &WebPage::urlChanged);
        connect(m_page, &QWebEnginePage::titleChanged, this, &WebPage::titleChanged);
        connect(m_page, &QWebEnginePage::scrollPositionChanged, this, &WebPage::scrollPositionChanged);
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
            // Anything but a normal end counts as abnormal, so a crashed and a killed renderer
            // both report true; the exit code is passed on as it is.
            emit renderProcessTerminated(status != QWebEnginePage::NormalTerminationStatus, code);
        });
        // The error is taken by value because accepting or rejecting needs an object that is not
        // const. The answer is given before the slot returns, so a certificate policy has to
        // decide at once.
        connect(m_page, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
            // True only for an authority that is not trusted. An expired certificate, for example,
            // reaches the policy with false.
            const bool unknownAuthority = error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid;
            if (acceptCertificate(error.url(), unknownAuthority, error.certificateChain()))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        });
    }

    QWidget* widget() const override { return m_view; }
    void load(const QUrl& url) override { m_page->load(url); }
    // Qt turns the HTML into a percent-encoded data URL, and content over 2 MB is not shown;
    // larger pages have to be loaded from an address.
    void setHtml(const QString& html, const QUrl& baseUrl) override { m_page->setHtml(html, baseUrl); }
    void setContent(const QByteArray& data, const QString& mimeType, const QUrl& baseUrl) override
    {
        m_page->setContent(data, mimeType, baseUrl);
    }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    void reload() override { m_page->triggerAction(QWebEnginePage::Reload); }
    void back() override { m_page->triggerAction(QWebEnginePage::Back); }
    bool canGoBack() const override { return m_page->history()->canGoBack(); }
    bool isLoading() const override { return m_page->isLoading(); }
    QUrl url() const override { return m_page->url(); }
    QString title() const override { return m_page->title(); }
    QSizeF contentsSize() const override { return m_page->contentsSize(); }
    QColor backgroundColor() const override { return m_page->backgroundColor(); }
    void setBackgroundColor(const QColor& color) override { m_page->setBackgroundColor(color); }
    qint64 renderProcessPid() const override { return m_page->renderProcessPid(); }
    void setContextMenuEnabled(bool enabled) override
    {
        // With NoContextMenu the view does not handle the event itself but leaves it to its parent
        // widget, which may still show a menu of its own.
        m_view->setContextMenuPolicy(enabled ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    }
    void runJavaScript(const QString& script, ScriptWorld world, std::function<void(const QVariant&)> callback) override
    {
        // The callback is optional, and an empty one is not handed to Qt; the script then runs and
        // its result is dropped. With a callback, the result arrives later, not before this
        // function returns.
        if (callback)
            m_page->runJavaScript(script, worldId(world), std::move(callback));
        else
            m_page->runJavaScript(script, worldId(world));
    }
    void toPlainText(std::function<void(const QString&)> callback) override { m_page->toPlainText(std::move(callback)); }
    void setUserScript(const QString& name, const QString& source, ScriptWorld world) override
    {
        QWebEngineScriptCollection& scripts = m_page->scripts();
        // The collection allows several scripts of one name, so inserting alone would leave the
        // old one running beside the new one. find() returns a list of its own, so removing from
        // the collection does not disturb the loop.
        for (const QWebEngineScript& old : scripts.find(name))
            scripts.remove(old);
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        // Runs before the document's own scripts. A document that is already loaded is not
        // affected; the script takes effect from the next one.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(worldId(world));
        script.setRunsOnSubFrames(false);
        scripts.insert(script);
    }
    void registerChannelObject(const QString& name, QObject* object) override
    {
        // The channel is made with the first object and shared by later ones, so a page that
        // publishes nothing has none.
        if (!m_channel) {
            m_channel = new QWebChannel(m_page);
            // A world of its own: page scripts (a frame of another origin
            // among them) cannot send it messages of their own.
            m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
        }
        // The channel does not take ownership of the object. Its properties, signals and public
        // slots and invokable methods become reachable from scripts of the application world, so
        // publish an object with no more than those scripts should use.
        m_channel->registerObject(name, object);
    }

    // The policy checks in WebPage are protected, and PolicyPage is not derived from it. This
    // method and the two after it open them to PolicyPage. With no policy set, the answer is true.
    bool navigationAllowed(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
    {
        return acceptNavigation(url, navigationType(type), isMainFrame);
    }
    bool alertAnswered(const QString& text) { return answerAlert(text); }
    bool dialogsRefused() const { return refusesScriptDialogs(); }

private:
    // Plain pointers without ownership: Qt's parent tree deletes these objects.
    QWebEngineView* m_view = nullptr;
    PolicyPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
};

PolicyPage::PolicyPage(QWebEngineProfile* profile, EnginePage* owner, QObject* parent)
    : QWebEnginePage(profile, parent), m_owner(owner)
{
}

bool PolicyPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Returning false makes the engine drop the navigation.
    return m_owner->navigationAllowed(url, type, isMainFrame);
}

void PolicyPage::javaScriptAlert(const QUrl& origin, const QString& message)
{
    // Three outcomes: with an alert handler, the text goes to it and no dialog appears; without
    // one but with dialogs refused, the alert is dropped; otherwise Qt shows its dialog.
    if (!m_owner->alertAnswered(message))
        QWebEnginePage::javaScriptAlert(origin, message);
}

bool PolicyPage::javaScriptConfirm(const QUrl& origin, const QString& message)
{
    // The refusal is tested first because calling the base class is what shows the dialog. When
    // refused, the page's confirm() gets false, as if the user had cancelled.
    return !m_owner->dialogsRefused() && QWebEnginePage::javaScriptConfirm(origin, message);
}

bool PolicyPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result)
{
    // When refused, `result` is left untouched, and the page's prompt() gets null, as after a
    // cancel.
    return !m_owner->dialogsRefused() && QWebEnginePage::javaScriptPrompt(origin, message, value, result);
}

// The engine behind the module's entry. It has no data of its own: what it makes belongs to the
// parent passed in.
class QtWebEngine : public WebEngine {
public:
    void registerSchemes(const QList<SchemeSpec>& schemes) override
    {
        // Chromium fixes its list of schemes when it starts, so this has to run before the first
        // profile or page is made. For instance, a spec with HostAndPort, port 80 and
        // secureAndCors gets a port and both flags, while one with Host, 0 and false gets neither.
        for (const SchemeSpec& spec : schemes) {
            QWebEngineUrlScheme scheme(spec.name.toLatin1());
            if (spec.syntax == SchemeSpec::Syntax::HostAndPort) {
                scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
                // An address without a port counts as having this one: with 80, a host written
                // with :80 and the same host without it are one origin.
                scheme.setDefaultPort(spec.defaultPort);
            } else {
                scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
            }
            // SecureScheme makes the engine treat the scheme's content like https, so that a
            // secure page may use it without a mixed content block; CorsEnabled lets cross-origin
            // requests reach it under the CORS rules.
            if (spec.secureAndCors)
                scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
            QWebEngineUrlScheme::registerScheme(scheme);
        }
    }
    WebProfile* makeProfile(const QString& storageName, const QString& storageFolder, QObject* parent) override
    {
        QWebEngineProfile* profile = nullptr;
        // The name decides, not the folder: with an empty name the folder is ignored and Qt's
        // unnamed profile keeps everything in memory. With a name and the folder "/a", data goes
        // to "/a/storage" and the cache to "/a/cache".
        if (storageName.isEmpty()) {
            profile = new QWebEngineProfile();
        } else {
            profile = new QWebEngineProfile(storageName);
            profile->setPersistentStoragePath(storageFolder + QStringLiteral("/storage"));
            profile->setCachePath(storageFolder + QStringLiteral("/cache"));
        }
        // The engine's profile was made without a parent, because EngineProfile adopts it in its
        // constructor.
        return new EngineProfile(profile, parent);
    }
    WebPage* makePage(WebProfile* profile, QWidget* parent) override
    {
        // The cast is not checked, so `profile` must be one that makeProfile() of this engine
        // returned, and not null.
        return new EnginePage(static_cast<EngineProfile*>(profile), parent);
    }
};

}  // namespace
}  // namespace os::web

// The loader finds this function by its name as a string, so it needs C linkage, which keeps the
// name unmangled, and default visibility, which keeps it exported even when the module is built
// with hidden symbols. The name has to match kWebEngineModuleEntry.
extern "C" __attribute__((visibility("default"))) os::web::WebEngine* tl_web_engine()
{
    // Made on the first call and returned again on later ones, so webEngine() can ask each time.
    // Callers must not delete it.
    static os::web::QtWebEngine engine;
    return &engine;
}
