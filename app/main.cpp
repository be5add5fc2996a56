// The `tolvane` program: reads its options, prepares the web platform
// before the application object exists, then hands control to the
// application loop with AppDelegate, or to the demo's screen walk.
#include "app/AppDelegate.h"
#include "app/walk/DemoWalk.h"
#include "app/TolvaneOptions.h"
#include "os/ui/Application.h"
#include "os/web/WebEngine.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void printError(const QString& text) {
    std::fprintf(stderr, "tolvane: %s\n%s", text.toLocal8Bit().constData(), tolvaneUsage().toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    std::optional<TolvaneOptions> options = parseTolvaneOptions(arguments, &error);
    if (!options) {
        printError(error);
        return 2;
    }
    if (options->help) {
        std::fputs(tolvaneUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!hasDisplay())
        options->offscreen = true;
    if (options->offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QCoreApplication::setApplicationName(QStringLiteral("tolvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TL_APP_VERSION));
    // The Lumbrix room page calls the SDK through this scheme.
    os::web::registerPageScheme(QStringLiteral("qzsdk"));
    // Its cached responses answer under these (for http and https).
    os::web::registerServedScheme(QStringLiteral("lbcache"), 80);
    os::web::registerServedScheme(QStringLiteral("lbcaches"), 443);
    os::web::preInit();

    if (!options->screenshotsDir.isEmpty())
        return runDemoWalk(*options, argc, argv);

    if (!applyTolvaneOptions(*options, &error)) {
        printError(error);
        return 2;
    }
    return os::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
}
