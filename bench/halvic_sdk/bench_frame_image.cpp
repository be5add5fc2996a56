// The video views' picture conversion: 640 x 480 RGB24 frames of the core
// into displayable 32-bit images, against libswscale's rgb24 to rgba on the
// same frames in the same run (goal: time ratio <= 1.5). Both sides make a
// fresh image per frame, as a view needs one per picture; libswscale writes
// into its pixels.
#include "bench/bench_stats.h"
#include "bench/halvic_sdk/bench_rgb24_frames.h"
#include "halvic/sdk/kit/FrameImage.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void BM_FrameImage(benchmark::State& state)
{
    const benchframes::Frames& frames = benchframes::rgb24Frames<kWidth, kHeight>();
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[next++ % frames.size()];
        hvkit::FrameImage image = hvkit::imageFromRgb24(frame.data(), frame.size(), kWidth, kHeight);
        if (image.image.isNull()) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(image.image.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_SwscaleRgb24ToRgba(benchmark::State& state)
{
    benchframes::swscaleRgb24ToRgba<kWidth, kHeight>(state, kWidth, kHeight, SWS_POINT);
}

BENCHMARK(BM_FrameImage)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_SwscaleRgb24ToRgba)->Repetitions(9)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv)
{
    if (!benchstats::Initialize(argc, argv))
        return 1;
    av_log_set_level(AV_LOG_ERROR);
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("frame image rgb24 to rgba 640x480 / libswscale", "BM_FrameImage", "BM_SwscaleRgb24ToRgba",
                        false, 1.5);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
