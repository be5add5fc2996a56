// The download of one recorded class (200 page files and two media files on
// nginx, its playback page on the provider) through the download manager,
// beside one curl process fetching the same addresses one after another into
// files. Prints the median times and the throughput ratio (curl's time over
// the download's); the download should reach at least 1.0.
//   bench_lumbrix_download [rounds]
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixTools.h"
#include "demo/LumbrixProvider.h"
#include "demo/live/NginxPeer.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/web/WebEngine.h"
#include "bench/bench_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

constexpr double kTargetRatio = 1.0;
constexpr int kPageFiles = 200;
// The 200 page files come to 3,276,800 bytes, about 3 MiB beside 96 MiB of media, so they add many
// requests but little data.
constexpr int kPageBytes = 16 * 1024;
constexpr uint64_t kMediaBytes = 48ull * 1024 * 1024;


}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so the variable must be set
    // before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::web::preInit();
    QApplication app(argc, argv);
    // Without an argument there are 3 rounds. atoi gives 0 for text that is no number, and max
    // raises that, or a negative count, to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // On Unix, QApplication takes the locale from the environment, so this has to follow it. It
    // keeps the decimal point in the printed figures.
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir scratch;
    os::paths::setDataRoot(scratch.filePath(QStringLiteral("data")));

    demo::LumbrixProvider provider;
    if (provider.start() < 0) {
        std::fprintf(stderr, "the provider did not start: %s\n", provider.lastError().c_str());
        return 1;
    }
    const QJsonObject settings = QJsonDocument::fromJson(QByteArray::fromStdString(provider.appSettings())).object();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        os::UserDefaults::standard().setValue(it.key(), it.value().toVariant());

    hvtest::NginxPeer::Options options;
    options.throughput = true;
    hvtest::NginxPeer nginx(options);
    if (!nginx.Ok()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.Error().c_str());
        return 1;
    }
    QJsonArray pages;
    for (int i = 0; i < kPageFiles; ++i) {
        const std::string name = "p/" + std::to_string(i) + ".js";
        // The fill letter cycles through the alphabet: file 27 is filled with 'b', since 27 % 26
        // is 1.
        nginx.WriteFile(name, std::string(kPageBytes, char('a' + i % 26)));
        pages.append(QString::fromStdString(nginx.Url("/" + name)));
    }
    QJsonArray videos;
    for (const char* name : {"m/a.mp4", "m/b.mp4"}) {
        if (!nginx.WriteRandomFile(name, kMediaBytes)) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
        videos.append(QString::fromStdString(nginx.Url(std::string("/") + name)));
    }
    // filesize is 2 * 50,331,648 + 200 * 16,384 = 103,940,096 bytes. JSON numbers are doubles
    // here, which hold a whole number of this size exactly.
    const QJsonObject description{{"code", 0},
                                  {"info", QJsonObject{{"filesize", double(2 * kMediaBytes + kPageFiles * kPageBytes)}}},
                                  {"data", pages},
                                  {"video", videos}};

    LumbrixDownloadManager& manager = LumbrixDownloadManager::shareManager();
    // The observer writes this variable by reference, and each round's wait loop compares it with
    // that round's id.
    QString finished;
    os::NotificationCenter::defaultCenter().addObserver(
        LBFinishDownload, [&finished](const os::Notification& n) { finished = n.userInfo.value("downloadKey").toString(); });

    std::vector<double> downloadMs;
    std::vector<double> curlMs;
    // Round -1 runs both sides in full but is not counted, so 3 rounds mean four downloads, with
    // ids bench0 to bench3.
    for (int round = -1; round < rounds; ++round) {
        const QString id = QStringLiteral("bench%1").arg(round + 1);
        const QString token = QStringLiteral("token-") + id;
        QFile cached(LumbrixOfflineCopy::descriptionCacheFile(LumbrixTools::stringWithDirectory(0), id));
        if (!cached.open(QIODevice::WriteOnly) || cached.write(QJsonDocument(description).toJson()) < 0)
            return 1;
        // Closing flushes the buffered JSON to disk before anything below can read the file, and
        // before the clock starts.
        cached.close();
        // curl is later given exactly this list, built from the same description and token as the
        // download's round.
        const LumbrixOfflineCopy::FileList list =
            LumbrixOfflineCopy::fileList(description, token, LumbrixConfig::openPlatformHost());

        manager.appendDownloadWithAccessToken(token, id, id);
        QElapsedTimer timer;
        timer.start();
        // Cleared before the start, not after: a notification posted during startDownload would
        // otherwise be wiped and the loop below would go on waiting.
        finished.clear();
        manager.startDownload(id);
        while (finished != id) app.processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = timer.nsecsElapsed() / 1e6;
        // The notification alone does not count as success. The stored status must also be 4, or
        // the run ends with 1 and no ratio.
        if (manager.getInfoWithPlaybackID(id).value("downloadStatus").toInt() != 4) {
            std::fprintf(stderr, "the download did not finish\n");
            return 1;
        }

        // With --fail an HTTP error status gives a non-zero exit code instead of a saved error
        // page, and -sS hides the progress meter but keeps the error text printed below.
        QStringList args{"-sS", "--fail", "--cacert", QString::fromStdString(provider.caFile())};
        for (int i = 0; i < list.files.size(); ++i)
            args << "-o" << scratch.filePath(QStringLiteral("curl-%1").arg(i)) << list.files[i];
        QProcess curl;
        // Restarted before the process is launched, so curl's time includes its own start-up.
        timer.restart();
        curl.start(QStringLiteral("curl"), args);
        // False when curl could not be started or ran past 600,000 ms, which is ten minutes.
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return 1;
        }
        const double direct = timer.nsecsElapsed() / 1e6;
        if (round < 0)
            continue;
        downloadMs.push_back(ms);
        curlMs.push_back(direct);
    }
    // Called while the application, both servers and the scratch folder still exist, as these
    // locals are destroyed only when main returns.
    LumbrixDownloadManager::reset();

    const double download = benchstats::medianOf(downloadMs);
    const double direct = benchstats::medianOf(curlMs);
    std::printf("class download (%d page files, two media files of %llu MiB), median of %d: LumbrixDownloadManager "
                "%.1f ms, curl %.1f ms\n",
                kPageFiles, static_cast<unsigned long long>(kMediaBytes >> 20), rounds, download, direct);
    // Throughput: their time over ours.
    benchstats::verdict().compare("LumbrixDownloadManager class download (throughput)", "curl", direct, download,
                                  benchstats::Goal::atLeast(kTargetRatio));
    return benchstats::verdict().exitStatus();
}
