// A live room whose status is "start" to the class video's first frame: the
// classroom (status request, the player with its live tuning, libmpv behind
// the app's player drawing into its view) against libmpv alone with the same
// tuning, through its own client and software render API, on the same RTMP
// room stream, drawing at the classroom's size. Prints the median times and
// their ratio; the classroom should take at most 1.2x.
//
//   bench_live_classroom [rounds]   (default 7)

#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "bench/Controllers/MpvAlone.h"
#include "bench/bench_rounds.h"
#include "demo/SchoolServer.h"
#include "demo/live/RoomStream.h"
#include "os/foundation/Paths.h"
#include "os/media/MediaPlayerOptions.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kTargetRatio = 1.2;

// The test pattern is on show (libmpv draws black before the first frame).
bool showsPicture(const os::MediaPlayerView* view) {
    const QImage frame = view->frameImage();
    if (view->framesShown() == 0 || frame.isNull())
        return false;
    return qGray(frame.pixel(frame.width() / 4, frame.height() / 2)) > 32;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    os::setAnimationsEnabled(false);
    std::setlocale(LC_NUMERIC, "C");

    QTemporaryDir scratch;
    os::paths::setDataRoot(scratch.filePath(QStringLiteral("data")));
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("41");
    TLConfig::sharedConfig()->setUserData(user);

    demo::RoomStream stream;
    if (!stream.Ok()) {
        std::fprintf(stderr, "the room stream did not start: %s\n", stream.Error().c_str());
        return 1;
    }
    demo::SchoolServer school(demo::SchoolServer::defaultFixturesDir());
    school.setReply("GET", "/live/rooms/9/status", 200, R"({"status":"start","ban":false})");
    if (school.start() < 0) {
        std::fprintf(stderr, "the school did not start\n");
        return 1;
    }
    auto room = std::make_shared<TLLiveData>();
    room->url = QStringLiteral("http://127.0.0.1:%1/live").arg(school.port());
    room->roomNo = QStringLiteral("9");
    room->token = QStringLiteral("t");
    room->convNo = QStringLiteral("c");
    room->clientId = QStringLiteral("41");
    room->playUrl = QString::fromStdString(stream.PlayUrl());
    room->playStream = QString::fromStdString(stream.PlayStream());

    // The classroom's tuning, for libmpv alone too.
    benchmpv::MpvAlone::Options tuning;
    {
        os::MediaPlayerOptions options;
        options.setPlayerOption(12, QStringLiteral("framedrop"));
        options.setFormatOption(2000000, QStringLiteral("analyzeduration"));
        options.setCodecOption(48, QStringLiteral("skip_loop_filter"));
        options.setPlayerOption(3000, QStringLiteral("max_cached_duration"));
        options.setPlayerOption(0, QStringLiteral("packet-buffering"));
        options.setFormatOption(10000, QStringLiteral("timeout"));
        for (const auto& [name, value] : options.mpvOptions())
            tuning.push_back({name.toStdString(), value.toStdString()});
    }

    os::MpvMediaPlayerFactory players(os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")});
    os::MediaPlayerFactoryOverride playerOverride(players);
    os::Application application;
    os::Window window;
    auto* navigation = new os::NavigationController(new os::ViewController);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();

    std::vector<double> classroomMs;
    std::vector<double> directMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto* classroom = new TLLiveViewController(room);
        navigation->pushViewController(classroom, false);
        const bool shown = benchrounds::runUntil([classroom] { return classroom->player() && showsPicture(classroom->player()->view()); });
        classroomMs.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown) {
            std::fprintf(stderr, "the classroom showed no frame\n");
            return 1;
        }
        const QSize drawn = classroom->player()->view()->pixelSize();
        navigation->popViewControllerAnimated(false);
        benchrounds::runUntil([] { return true; });

        std::string error;
        const double ms = benchmpv::MpvAlone::firstFrameMs(stream.StreamUrl(), drawn, error, tuning);
        if (ms < 0) {
            std::fprintf(stderr, "libmpv alone showed no frame: %s\n", error.c_str());
            return 1;
        }
        directMs.push_back(ms);
    }

    return benchrounds::reportRatio("live room to first frame", "classroom", classroomMs, "libmpv alone", directMs,
                                    kTargetRatio);
}
