#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace os::web {

// What the web engine's pages, profiles and requests look like to the rest
// of the program. The engine itself (Qt WebEngine) lives in its module
// (os/web/WebEngineModule.h), loaded when the first page or profile is
// made, so that these types carry none of its libraries.

// Why a page navigates.
enum class NavigationType { LinkClicked, Typed, FormSubmitted, BackForward, Reload, Redirect, Other };

// The world a script runs in: the page's own, or one of ours that the
// page's scripts cannot reach.
enum class ScriptWorld { Main, Application };

// One step of a main-frame load.
struct LoadingInfo {
    enum class Status { Started, Succeeded, Stopped, Failed };
    Status status = Status::Started;
    QUrl url;
    int errorCode = 0;
    QString errorString;
    bool httpStatusError = false;  // errorCode is the HTTP status of the reply
    bool isErrorPage = false;      // the engine shows its own error page
};

// A request a page is about to make, as the profile's interceptor sees it.
// Runs on the engine's IO thread.
class WebRequest {
public:
    enum class ResourceType { MainFrame, SubFrame, Favicon, Xhr, Media, Ping, CspReport, Other };
    virtual ~WebRequest() = default;
    virtual QUrl url() const = 0;
    virtual QByteArray method() const = 0;
    virtual ResourceType resourceType() const = 0;
    virtual void redirect(const QUrl& url) = 0;
    virtual void block(bool shouldBlock) = 0;
};

// A request for a scheme a profile answers itself. Main thread. The job
// object goes when the page no longer waits for it (watch it with QPointer
// or its destroyed signal).
class WebSchemeJob : public QObject {
    Q_OBJECT
public:
    enum class Failure { UrlNotFound, RequestDenied, RequestFailed, RequestAborted };
    using QObject::QObject;
    virtual QUrl requestUrl() const = 0;
    virtual QByteArray requestMethod() const = 0;
    virtual void reply(const QByteArray& contentType, const QByteArray& body) = 0;
    virtual void fail(Failure failure) = 0;
    virtual void redirect(const QUrl& url) = 0;
};

// A web profile: the user agent, the request interceptor and the schemes
// it answers, shared by its pages. Owned by the application object.
class WebProfile : public QObject {
    Q_OBJECT
public:
    using Interceptor = std::function<void(WebRequest& request)>;
    using SchemeHandler = std::function<void(WebSchemeJob* job)>;
    using QObject::QObject;
    virtual QString httpUserAgent() const = 0;
    virtual void setHttpUserAgent(const QString& agent) = 0;
    // Called on the engine's IO thread for every request of the profile's pages.
    virtual void setRequestInterceptor(Interceptor interceptor) = 0;
    virtual void installSchemeHandler(const QByteArray& scheme, SchemeHandler handler) = 0;
    // Nothing is cached between loads (benchmarks).
    virtual void disableHttpCache() = 0;
};

// One page and the widget that shows it. Deleting the widget deletes the page.
class WebPage : public QObject {
    Q_OBJECT
public:
    // Asked before each navigation: true lets it load. Unset: everything loads.
    using NavigationPolicy = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;
    // A certificate error of `url`: true accepts the certificate. Unset: every error is fatal.
    using CertificatePolicy =
        std::function<bool(const QUrl& url, bool unknownAuthority, const QList<QSslCertificate>& chain)>;
    // The page called alert(text), answered here instead of by the engine's dialog.
    using AlertHandler = std::function<void(const QString& text)>;

    using QObject::QObject;

    virtual QWidget* widget() const = 0;

    void setNavigationPolicy(NavigationPolicy policy) { m_navigationPolicy = std::move(policy); }
    void setCertificatePolicy(CertificatePolicy policy) { m_certificatePolicy = std::move(policy); }
    void setAlertHandler(AlertHandler handler) { m_alertHandler = std::move(handler); }
    // The page's alert, confirm and prompt dialogs show nothing and are
    // answered no (an alert handler still gets the alerts). Off: the engine
    // shows its dialogs.
    void setRefusesScriptDialogs(bool refuses) { m_refusesScriptDialogs = refuses; }

    virtual void load(const QUrl& url) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void setContent(const QByteArray& data, const QString& mimeType, const QUrl& baseUrl) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void back() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool isLoading() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual QSizeF contentsSize() const = 0;
    virtual QColor backgroundColor() const = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual qint64 renderProcessPid() const = 0;
    // The engine's own context menu on a right click (on unless turned off).
    virtual void setContextMenuEnabled(bool enabled) = 0;

    // `callback` gets the script's result (invalid for undefined or an exception).
    virtual void runJavaScript(const QString& script, ScriptWorld world,
                               std::function<void(const QVariant&)> callback = {}) = 0;
    virtual void toPlainText(std::function<void(const QString&)> callback) = 0;

    // A script run in the main frame at each document's creation, replacing
    // the one of the same name.
    virtual void setUserScript(const QString& name, const QString& source, ScriptWorld world) = 0;
    // Publishes `object` to scripts of the application world through the web channel.
    virtual void registerChannelObject(const QString& name, QObject* object) = 0;

signals:
    void loadingChanged(const os::web::LoadingInfo& info);
    void loadFinished(bool ok);
    void urlChanged(const QUrl& url);
    void titleChanged(const QString& title);
    // The renderer ended; `abnormal` unless it ended normally.
    void renderProcessTerminated(bool abnormal, int exitCode);
    void scrollPositionChanged(const QPointF& position);

protected:
    bool acceptNavigation(const QUrl& url, NavigationType type, bool isMainFrame) {
        return !m_navigationPolicy || m_navigationPolicy(url, type, isMainFrame);
    }
    bool acceptCertificate(const QUrl& url, bool unknownAuthority, const QList<QSslCertificate>& chain) {
        return m_certificatePolicy && m_certificatePolicy(url, unknownAuthority, chain);
    }
    // Whether the alert was answered here (else the engine shows it).
    bool answerAlert(const QString& text) {
        if (m_alertHandler)
            m_alertHandler(text);
        return m_alertHandler || m_refusesScriptDialogs;
    }
    bool refusesScriptDialogs() const { return m_refusesScriptDialogs; }

private:
    NavigationPolicy m_navigationPolicy;
    CertificatePolicy m_certificatePolicy;
    AlertHandler m_alertHandler;
    bool m_refusesScriptDialogs = false;
};

}  // namespace os::web

Q_DECLARE_METATYPE(os::web::LoadingInfo)
