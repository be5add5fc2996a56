#include "app/walk/DemoWalk.h"

#include "Helpers/TLBuiltinSchool.h"
#include "Helpers/TLMakerStatistics.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLSiteRequest.h"
#include "app/AppDelegate.h"
#include "app/TolvaneOptions.h"
#include "app/walk/Walk.h"
#include "os/foundation/Clock.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The service endpoints the app would send to the maker's hosts go to the
// demo school instead (it serves them), unless the settings file named others.
void pointMakerServicesAt(const QUrl& school) {
    os::UserDefaults& defaults = os::UserDefaults::standard();
    const QString address = school.toString();
    for (const QString& key : {TLNetAPIClient::kPushCloudBaseURLKey, kTLMakerStatisticsBaseURLKey,
                               kTLMakerOpenAPIBaseURLKey, kTLMakerSiteBaseURLKey}) {
        if (!defaults.value(key).isValid())
            defaults.setValue(key, address);
    }
    defaults.synchronize();
}

// The shots folder, made when missing.
std::optional<QDir> shotsFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return std::nullopt;
    return dir;
}

}  // namespace

int runDemoWalk(const TolvaneOptions& options, int argc, char** argv) {
    // Offscreen, whatever display there is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> qtApp;
    if (!QCoreApplication::instance())
        qtApp = std::make_unique<QApplication>(argc, argv);

    const std::optional<QDir> shots = shotsFolder(options.screenshotsDir);
    if (!shots) {
        std::fprintf(stderr, "demo walk: cannot make the folder %s\n", qPrintable(options.screenshotsDir));
        return 1;
    }

    // A fresh data root gives a real first launch: a given one must be new or
    // empty, else a temporary one is used and removed afterwards.
    TolvaneOptions walkOptions = options;
    QTemporaryDir temporaryRoot;
    if (walkOptions.dataRoot.isEmpty()) {
        if (!temporaryRoot.isValid()) {
            std::fprintf(stderr, "demo walk: cannot make a temporary data folder\n");
            return 1;
        }
        walkOptions.dataRoot = temporaryRoot.filePath(QStringLiteral("data"));
    } else if (QDir dir(walkOptions.dataRoot);
               dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
        std::fprintf(stderr, "demo walk: the data folder %s is not empty; the walk needs a first launch\n",
                     qPrintable(walkOptions.dataRoot));
        return 1;
    }
    QString error;
    if (!applyTolvaneOptions(walkOptions, &error)) {
        std::fprintf(stderr, "demo walk: %s\n", qPrintable(error));
        return 1;
    }
    os::UserDefaults::resetStandard();
    const QUrl school = walkOptions.school.isValid() ? walkOptions.school : TLBuiltinSchoolURL();
    pointMakerServicesAt(school);

    // Time runs only when the walk moves it; animations end at once.
    os::clock::useManualClock();
    os::setAnimationsEnabled(false);

    walk::print(QStringLiteral("Demo walk against %1, screenshots in %2")
                    .arg(school.toString(), QDir::toNativeSeparators(shots->absolutePath())));
    int result = 0;
    int written = 0;
    {
        os::Application application(std::make_unique<AppDelegate>());
        application.finishLaunching();
        walk::Walk screens(application, *shots, school);
        try {
            screens.run(options.screenshotsUntil);
        } catch (const walk::WalkFailure& failure) {
            std::fprintf(stderr, "demo walk: %s\n", failure.what());
            result = 1;
        }
        written = screens.written();
        application.terminate();
    }
    if (result == 0)
        walk::print(QStringLiteral("Demo walk: %1 screens written").arg(written));
    else
        std::fprintf(stderr, "demo walk: stopped after %d screens\n", written);
    return result;
}
