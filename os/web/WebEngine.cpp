#include "os/web/WebEngine.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace os::web {

namespace {

QStringList& pageSchemes()
{
    static QStringList schemes;
    return schemes;
}

struct ServedScheme {
    QString name;
    int defaultPort = 0;
};
QList<ServedScheme>& servedSchemes()
{
    static QList<ServedScheme> schemes;
    return schemes;
}

}  // namespace

void registerServedScheme(const QString& scheme, int defaultPort)
{
    for (const ServedScheme& known : servedSchemes())
        if (known.name == scheme)
            return;
    servedSchemes().append({scheme, defaultPort});
}

void registerPageScheme(const QString& scheme)
{
    if (!pageSchemes().contains(scheme))
        pageSchemes().append(scheme);
}

void preInit()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    QWebEngineUrlScheme bundle(kBundleScheme);
    bundle.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    // Bundle addresses keep the school's host and port; a school without a
    // port is on 80 (https schools keep no port either way).
    bundle.setDefaultPort(80);
    bundle.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(bundle);

    QWebEngineUrlScheme callback(kCallbackScheme);
    callback.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(callback);

    for (const QString& name : pageSchemes()) {
        QWebEngineUrlScheme page(name.toLatin1());
        page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        QWebEngineUrlScheme::registerScheme(page);
    }

    for (const ServedScheme& served : servedSchemes()) {
        QWebEngineUrlScheme scheme(served.name.toLatin1());
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
        scheme.setDefaultPort(served.defaultPort);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    applySandboxPolicy(geteuid() == 0);
}

void applySandboxPolicy(bool runningAsRoot)
{
    if (!runningAsRoot || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qWarning("os.web: Chromium's renderer sandbox is off: running as root, where Chromium refuses to start it");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

}  // namespace os::web
