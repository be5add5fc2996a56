// One download run of a recorded class, for the kill test: downloads the
// class until its run ends and prints each status it reports.
//   lumbrix_download_child DATA_ROOT SETTINGS_JSON PLAYBACK_ID ACCESS_TOKEN
#include "Lumbrix/LumbrixDownloadManager.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"

#include "os/web/WebEngine.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv) {
    // The SDK's requests carry the web engine's user agent.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::web::preInit();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s DATA_ROOT SETTINGS_JSON PLAYBACK_ID ACCESS_TOKEN\n", argv[0]);
        return 2;
    }
    os::paths::setDataRoot(args[1]);
    const QJsonObject settings = QJsonDocument::fromJson(args[2].toUtf8()).object();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        os::UserDefaults::standard().setValue(it.key(), it.value().toVariant());
    const QString id = args[3];
    LumbrixDownloadManager& manager = LumbrixDownloadManager::shareManager();
    manager.setUserAgent(QStringLiteral("lumbrix-download-child Lumbrix-IOS-SDK/2.3.3"));
    manager.on("download:status", [](const QVariantMap& payload) {
        std::printf("status %d\n", payload.value("downloadStatus").toInt());
        std::fflush(stdout);
    });
    os::NotificationCenter::defaultCenter().addObserver(LBFinishDownload, [&app](const os::Notification&) {
        QMetaObject::invokeMethod(&app, [&app] { app.exit(0); }, Qt::QueuedConnection);
    });
    manager.appendDownloadWithAccessToken(args[4], id, id);
    manager.startDownload(id);
    const int code = app.exec();
    LumbrixDownloadManager::reset();
    return code;
}
