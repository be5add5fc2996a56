// A cached lesson to its first frame: the player page (media server, the
// playlist's pass through the rewrite, libmpv behind the app's player)
// against libmpv alone, through its own client and software render API,
// playing the same files from nginx set up for static files (sendfile on, no
// access log) and drawing at the page's size. Prints the median times and
// their ratio; the page should take at most 1.2x.
//
//   bench_lesson_player [rounds]   (default 9)

#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "bench/Controllers/MpvAlone.h"
#include "bench/bench_rounds.h"
#include "demo/HlsLessons.h"
#include "demo/live/NginxPeer.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double kTargetRatio = 1.2;

bool copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The demo lesson's hd rendition as the download keeps it: the playlist
// "movie.m3u8" naming its segments and its 16-byte key by file name.
bool makeCachedLesson(const QString& made, const QString& folder) {
    QDir().mkpath(folder);
    QFile source(made + QStringLiteral("/hd/index.m3u8"));
    QFile hexKey(made + QStringLiteral("/key"));
    if (!source.open(QIODevice::ReadOnly) || !hexKey.open(QIODevice::ReadOnly))
        return false;
    if (!os::paths::writePrivateFile(folder + QStringLiteral("/key"), QByteArray::fromHex(hexKey.readAll())))
        return false;
    QByteArray playlist;
    for (QByteArray line : source.readAll().split('\n')) {
        if (line.startsWith("#EXT-X-KEY:")) {
            const int uri = line.indexOf("URI=\"");
            const int end = line.indexOf('"', uri + 5);
            line = line.left(uri) + "URI=\"key\"" + line.mid(end + 1);
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            const QByteArray name = line.mid(line.lastIndexOf('/') + 1);
            if (!copyFile(made + QStringLiteral("/hd/") + QString::fromUtf8(name), folder + '/' + QString::fromUtf8(name)))
                return false;
            line = name;
        }
        playlist += line + '\n';
    }
    return os::paths::writePrivateFile(folder + QStringLiteral("/movie.m3u8"), playlist.trimmed() + '\n');
}

// The lesson's colour bars are on show (libmpv draws black before the first
// video frame).
bool showsPicture(const os::MediaPlayerView* view) {
    const QImage frame = view->frameImage();
    if (view->framesShown() == 0 || frame.isNull())
        return false;
    return qGray(frame.pixel(frame.width() / 4, frame.height() / 2)) > 32;
}

}  // namespace

using benchmpv::MpvAlone;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    os::setAnimationsEnabled(false);

    QTemporaryDir scratch;
    os::paths::setDataRoot(scratch.filePath(QStringLiteral("data")));
    // The media server takes a free port itself.
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, 0);
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("1");
    TLConfig::sharedConfig()->setUserData(user);

    std::string error;
    const QString made = scratch.filePath(QStringLiteral("hls"));
    if (!demo::makeHlsLessons(made.toStdString(), {{"bench", 3}}, error)) {
        std::fprintf(stderr, "cannot make the lesson: %s\n", error.c_str());
        return 1;
    }
    auto lesson = std::make_shared<TLDownLessonsData>();
    lesson->Id = QStringLiteral("9");
    lesson->courseId = QStringLiteral("5");
    lesson->type = QStringLiteral("video");
    const QString folder = TLTools::getDownloadPathWithLessonId(lesson->Id, lesson->courseId, false);
    if (!makeCachedLesson(made + QStringLiteral("/bench"), folder)) {
        std::fprintf(stderr, "cannot make the cached lesson in %s\n", qPrintable(folder));
        return 1;
    }

    // The player page draws its video and sends its sound nowhere.
    os::MpvMediaPlayerFactory players(os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")});
    os::MediaPlayerFactoryOverride playerOverride(players);
    // libmpv alone reads the same files from nginx.
    hvtest::NginxPeer nginx(hvtest::NginxPeer::Options{"", "", true});
    if (!nginx.Ok()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.Error().c_str());
        return 1;
    }
    const QString below = QStringLiteral("1/5/9/");
    QDir().mkpath(QString::fromStdString(nginx.Root()) + '/' + below);
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (!QFile::copy(folder + name, QString::fromStdString(nginx.Root()) + '/' + below + name)) {
            std::fprintf(stderr, "cannot copy %s for nginx\n", qPrintable(name));
            return 1;
        }
    }
    const std::string address = nginx.Url("/" + below.toStdString() + "movie.m3u8");
    os::Application application;
    os::Window window;
    auto* navigation = new os::NavigationController(new os::ViewController);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();

    std::vector<double> page;
    std::vector<double> direct;
    QSize drawnSize;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto* controller = new TLVideoPlayerController(lesson, os::Size(0, 0));
        navigation->pushViewController(controller, false);
        const bool shown = benchrounds::runUntil([controller] {
            os::MediaPlayer* player = controller->isViewLoaded() ? controller->playerView()->player() : nullptr;
            return player && showsPicture(player->view());
        });
        page.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown) {
            std::fprintf(stderr, "the page showed no frame: %s\n", qPrintable(controller->playerView()->errorText()));
            return 1;
        }
        drawnSize = controller->playerView()->player()->view()->pixelSize();
        navigation->popViewControllerAnimated(false);
        benchrounds::runUntil([] { return true; });

        std::string error;
        const double ms = MpvAlone::firstFrameMs(address, drawnSize, error);
        if (ms < 0) {
            std::fprintf(stderr, "libmpv alone showed no frame: %s\n", error.c_str());
            return 1;
        }
        direct.push_back(ms);
    }
    TLDownloadTasks::shareTasks()->stopHttpServer();

    return benchrounds::reportRatio("cached lesson to first frame", "page", page, "libmpv alone from nginx", direct,
                                    kTargetRatio);
}
