// The recorded lecture's frame path: 640 x 360 RGB24 frames of the core
// converted and scaled to the 4:3 display size the recording announces
// (480 x 360), as the player hands them to its video view, against
// libswscale's rgb24 to rgba with bilinear scaling to the same size in the
// same run (goal: time ratio <= 1.5). Both sides make a fresh image per
// frame.
#include "bench/bench_stats.h"
#include "bench/halvic_sdk/bench_rgb24_frames.h"
#include "halvic/sdk/vod/VodPlayer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kShownWidth = 480;  // 4:3
constexpr int kShownHeight = 360;

void BM_VodFramePath(benchmark::State& state)
{
    VodPlayer player;
    player.onVideoParam(0, kHeight, kWidth, true);
    player.onVideoParam(0, kShownHeight, kShownWidth, false);
    const benchframes::Frames& frames = benchframes::rgb24Frames<kWidth, kHeight>();
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[next++ % frames.size()];
        const QImage image = player.convertBitmapRGBA8ToUIImage(frame.data(), uint32_t(frame.size()), kWidth, kHeight);
        if (image.width() != kShownWidth) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_SwscaleRgb24ToRgbaScaled(benchmark::State& state)
{
    benchframes::swscaleRgb24ToRgba<kWidth, kHeight>(state, kShownWidth, kShownHeight, SWS_BILINEAR);
}

BENCHMARK(BM_VodFramePath)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_SwscaleRgb24ToRgbaScaled)->Repetitions(9)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv)
{
    if (!benchstats::Initialize(argc, argv))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("recorded frame path rgb24 to rgba 640x360 to 480x360 / libswscale", "BM_VodFramePath",
                        "BM_SwscaleRgb24ToRgbaScaled", false, 1.5);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
