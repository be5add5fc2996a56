// A cached lesson to its first frame: the player page (media server, the
// playlist's pass through the rewrite, libmpv) against a libmpv player
// opening the lesson's playlist on the running media server itself (libmpv
// refuses extension-less segments of a local playlist file). Prints the
// median times and their ratio; the page should take at most 1.2x.
//
//   bench_lesson_player [rounds]   (default 9)

#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "demo/HlsLessons.h"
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
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kTargetRatio = 1.2;
constexpr int kBoundMs = 30000;

// Runs the event loop until `done` holds; false after the bound.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > kBoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    os::setAnimationsEnabled(false);

    QTemporaryDir scratch;
    os::paths::setDataRoot(scratch.filePath(QStringLiteral("data")));
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, int(probe.serverPort()));
    probe.close();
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

    // Both players draw their video and send their sound nowhere.
    os::MpvMediaPlayerFactory players(os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")});
    os::MediaPlayerFactoryOverride playerOverride(players);
    // libmpv reads the same files from the same media server, without the page.
    const QString address = TLTools::getDownloadPathWithLessonId(lesson->Id, lesson->courseId, true) +
                            QStringLiteral("movie.m3u8");
    os::Application application;
    os::Window window;
    auto* navigation = new os::NavigationController(new os::ViewController);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();

    std::vector<double> page;
    std::vector<double> direct;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto* controller = new TLVideoPlayerController(lesson, os::Size(0, 0));
        navigation->pushViewController(controller, false);
        const bool shown = runUntil([controller] {
            os::MediaPlayer* player = controller->isViewLoaded() ? controller->playerView()->player() : nullptr;
            return player && showsPicture(player->view());
        });
        page.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown) {
            std::fprintf(stderr, "the page showed no frame: %s\n", qPrintable(controller->playerView()->errorText()));
            return 1;
        }
        navigation->popViewControllerAnimated(false);
        runUntil([] { return true; });

        timer.restart();
        {
            os::MpvMediaPlayer player(os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")});
            os::MediaPlayerView* view = player.view();
            window.rootViewController()->view()->addSubview(view);
            view->setFrame(window.rootViewController()->view()->bounds());
            if (std::optional<os::Error> error = TLDownloadTasks::shareTasks()->startHttpServer()) {
                std::fprintf(stderr, "the media server did not start: %s\n", qPrintable(error->localizedDescription()));
                return 1;
            }
            player.load(address);
            player.play();
            const bool drawn = runUntil([view] { return showsPicture(view); });
            direct.push_back(timer.nsecsElapsed() / 1e6);
            view->removeFromSuperview();
            TLDownloadTasks::shareTasks()->stopHttpServer();
            if (!drawn) {
                std::fprintf(stderr, "libmpv showed no frame (%d drawn, %dx%d, state %d, %s)\n", view->framesShown(),
                             view->frameImage().width(), view->frameImage().height(), int(player.loadState()),
                             player.error() ? qPrintable(player.error()->localizedDescription()) : "no error");
                return 1;
            }
        }
    }
    TLDownloadTasks::shareTasks()->stopHttpServer();

    const double pageMs = median(page);
    const double directMs = median(direct);
    const double ratio = directMs > 0 ? pageMs / directMs : 0;
    std::printf("cached lesson to first frame, median of %d: page %.1f ms, libmpv on the files %.1f ms, "
                "ratio %.2f (target <= %.1f)\n",
                rounds, pageMs, directMs, ratio, kTargetRatio);
    return ratio <= kTargetRatio ? 0 : 2;
}
