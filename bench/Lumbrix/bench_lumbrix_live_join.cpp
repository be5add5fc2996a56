// Joining a live class: from the wrapper's audioStart (what the room page's
// "audioStart" calls) to play status 1, through LumbrixPlayer with its live
// tuning and libmpv behind the app's player, against libmpv alone with the
// same tuning, through its own client API, opening the same nginx-rtmp
// stream to its playing start (the medium opened and unpaused). Both run
// headless (no picture drawn, no sound). Rounds alternate the two sides.
// Prints the median times and their ratio; the wrapper should take at most
// 1.1x.
//
//   bench_lumbrix_live_join [rounds]   (default 9)

#include "Lumbrix/LumbrixPlayer.h"
#include "bench/bench_rounds.h"
#include "demo/live/RoomStream.h"
#include "os/foundation/Paths.h"
#include "os/media/MediaPlayerOptions.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Animation.h"
#include "os/ui/View.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kTargetRatio = 1.1;
using benchrounds::kBoundMs;

// The wrapper's live tuning as libmpv options.
std::vector<std::pair<std::string, std::string>> liveTuning() {
    os::MediaPlayerOptions options;
    options.setFormatOption(1000000, QStringLiteral("analyzeduration"));
    options.setFormatOption(QStringLiteral("nobuffer"), QStringLiteral("fflags"));
    std::vector<std::pair<std::string, std::string>> tuning;
    for (const auto& [name, value] : options.mpvOptions())
        tuning.push_back({name.toStdString(), value.toStdString()});
    return tuning;
}

// libmpv alone: created, tuned, told to play `url`; the time until the
// medium opened, unpaused. Negative when it did not.
double mpvAloneMs(const std::string& url, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        error = "mpv_create failed";
        return -1;
    }
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"}, {"terminal", "no"}, {"load-scripts", "no"}, {"vo", "null"}, {"ao", "null"},
        {"hwdec", "no"},  {"demuxer", "lavf"},
    };
    for (const auto& [name, value] : options)
        mpv_set_option_string(mpv, name, value);
    for (const auto& [name, value] : liveTuning())
        mpv_set_option_string(mpv, name.c_str(), value.c_str());
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        error = "mpv_initialize failed";
        return -1;
    }
    const char* load[] = {"loadfile", url.c_str(), nullptr};
    mpv_command(mpv, load);
    double ms = -1;
    while (ms < 0) {
        const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > kBoundMs) {
            error = "the stream did not open within the bound";
            break;
        }
        const mpv_event* event = mpv_wait_event(mpv, 1.0);
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        else if (event->event_id == MPV_EVENT_END_FILE) {
            error = "the stream ended before it opened";
            break;
        }
    }
    mpv_terminate_destroy(mpv);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    os::setAnimationsEnabled(false);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir scratch;
    os::paths::setDataRoot(scratch.filePath(QStringLiteral("data")));

    demo::RoomStream stream;
    if (!stream.Ok()) {
        std::fprintf(stderr, "the room stream did not start: %s\n", stream.Error().c_str());
        return 1;
    }
    const QString address = QString::fromStdString(stream.StreamUrl());
    os::MpvMediaPlayerFactory players(os::MpvOutputs{QStringLiteral("null"), QStringLiteral("null")});
    os::MediaPlayerFactoryOverride playerOverride(players);
    os::View container(os::Rect{0, 0, 320, 240});

    // The publisher may still be connecting: one join of each side first.
    std::vector<double> wrapperMs;
    std::vector<double> directMs;
    for (int round = -1; round < rounds; ++round) {
        int status = 0;
        QElapsedTimer timer;
        timer.start();
        auto media = std::make_unique<LumbrixPlayer>(&container, QVariantMap{{"LumbrixIsPlayback", false}});
        media->setControlBlock([&status](LumbrixPlayerReport report, const QVariant& value) {
            if (report == LumbrixPlayerReport::PlayStatus)
                status = value.toInt();
        });
        media->audioStart(address);
        const bool joined = benchrounds::runUntil([&status] { return status == 1; });
        const double ms = timer.nsecsElapsed() / 1e6;
        media->shutdown();
        media.reset();
        benchrounds::runUntil([] { return true; });
        if (!joined) {
            std::fprintf(stderr, "the wrapper did not reach play status 1\n");
            return 1;
        }
        std::string error;
        const double direct = mpvAloneMs(stream.StreamUrl(), error);
        if (direct < 0) {
            std::fprintf(stderr, "libmpv alone did not open the stream: %s\n", error.c_str());
            return 1;
        }
        if (round < 0)
            continue;
        wrapperMs.push_back(ms);
        directMs.push_back(direct);
    }

    return benchrounds::reportRatio("live join (audioStart to play status 1)", "LumbrixPlayer", wrapperMs, "libmpv alone",
                                    directMs, kTargetRatio);
}
