#pragma once

#include "os/foundation/Error.h"
#include "os/web/WebPage.h"

#include <QList>
#include <QString>

#include <variant>

class QWidget;

namespace os::web {

// A custom scheme the engine knows (registered when the module loads,
// before its first profile exists).
struct SchemeSpec {
    enum class Syntax { Host, HostAndPort };
    QString name;
    Syntax syntax = Syntax::Host;
    int defaultPort = 0;
    bool secureAndCors = false;
};

// The web engine module's entry: `WebEngine* tl_web_engine()`. Qt
// WebEngine and the libraries under it (Chromium, Qt Quick, Qt WebChannel)
// load with the module, when the first web page or profile is made.
class WebEngine {
public:
    virtual ~WebEngine() = default;
    // Once, before anything else of the engine is used.
    virtual void registerSchemes(const QList<SchemeSpec>& schemes) = 0;
    // Off the record when `storageName` is empty; else kept under `storageFolder`.
    virtual WebProfile* makeProfile(const QString& storageName, const QString& storageFolder, QObject* parent) = 0;
    // A page of `profile` shown in a widget made as a child of `parent`.
    virtual WebPage* makePage(WebProfile* profile, QWidget* parent) = 0;
};

inline const QString kWebEngineModuleName = QStringLiteral("libtl_web_engine.so");
inline constexpr const char* kWebEngineModuleEntry = "tl_web_engine";

// The engine from its module, loaded (with the schemes preInit() recorded)
// on the first call; or why it cannot be had (kModuleErrorDomain). Main thread only.
std::variant<WebEngine*, Error> webEngine();

// The screens' text for a page that cannot be shown because the engine is missing.
QString webEngineUnavailableText(const Error& error);

}  // namespace os::web
