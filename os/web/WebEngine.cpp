#include "os/web/WebEngine.h"

#include "os/module/ModuleLoader.h"
#include "os/web/WebEngineModule.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <unistd.h>

namespace os::web {

namespace {

QList<SchemeSpec>& knownSchemes()
{
    static QList<SchemeSpec> schemes = [] {
        // Bundle addresses keep the school's host and port; a school without a
        // port is on 80 (https schools keep no port either way).
        return QList<SchemeSpec>{{QString::fromLatin1(kBundleScheme), SchemeSpec::Syntax::HostAndPort, 80, true},
                                 {QString::fromLatin1(kCallbackScheme), SchemeSpec::Syntax::Host, 0, false}};
    }();
    return schemes;
}

bool& schemesFixed()
{
    static bool fixed = false;
    return fixed;
}

void addScheme(const SchemeSpec& spec)
{
    if (schemesFixed()) {
        qWarning("os.web: the scheme %s comes too late: the web engine already runs", qPrintable(spec.name));
        return;
    }
    for (const SchemeSpec& known : knownSchemes())
        if (known.name == spec.name)
            return;
    knownSchemes().append(spec);
}

}  // namespace

void registerServedScheme(const QString& scheme, int defaultPort)
{
    addScheme({scheme, SchemeSpec::Syntax::HostAndPort, defaultPort, true});
}

void registerPageScheme(const QString& scheme) { addScheme({scheme, SchemeSpec::Syntax::Host, 0, false}); }

void preInit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The engine's own libraries load later, with its module: what must
    // precede the application object is set here, the schemes are handed
    // to the engine when it loads.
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

std::variant<WebEngine*, Error> webEngine()
{
    // Asked each time (the loader keeps the module loaded): a module that
    // cannot be had is an error at every page, never a crash.
    std::variant<void*, Error> entry = modules::entryPoint(kWebEngineModuleName, kWebEngineModuleEntry);
    if (const Error* error = std::get_if<Error>(&entry))
        return *error;
    using Entry = WebEngine* (*)();
    WebEngine* engine = reinterpret_cast<Entry>(std::get<void*>(entry))();
    if (!engine)
        return Error(kModuleErrorDomain, ModuleErrorEntryMissing,
                     {{kLocalizedDescriptionKey,
                       QStringLiteral("The module %1 made no web engine").arg(kWebEngineModuleName)},
                      {kModuleNameKey, kWebEngineModuleName}});
    if (!schemesFixed()) {
        schemesFixed() = true;
        engine->registerSchemes(knownSchemes());
    }
    return engine;
}

QString webEngineUnavailableText(const Error& error)
{
    return QStringLiteral("网页无法显示：%1").arg(error.localizedDescription());
}

}  // namespace os::web
