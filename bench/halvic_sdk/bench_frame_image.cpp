// The video views' picture conversion: 640 x 480 RGB24 frames of the core
// into displayable 32-bit images, against libswscale's rgb24 to rgba on the
// same frames in the same run (goal: time ratio <= 1.5). Both sides make a
// fresh image per frame, as a view needs one per picture; libswscale writes
// into its pixels.
#include "bench/bench_stats.h"
#include "halvic/sdk/kit/FrameImage.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <array>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A few different frames, cycled, so neither side converts one picture over
// and over from the cache.
const std::array<std::vector<uint8_t>, 4>& frames()
{
    static const std::array<std::vector<uint8_t>, 4> all = [] {
        std::array<std::vector<uint8_t>, 4> made;
        uint32_t state = 12345;
        for (auto& frame : made) {
            frame.resize(size_t(kWidth) * kHeight * 3);
            for (size_t i = 0; i < frame.size(); ++i) {
                state = state * 1103515245u + 12345u;
                frame[i] = uint8_t((i * 7 + (state >> 24) / 8) & 0xFF);
            }
        }
        return made;
    }();
    return all;
}

void BM_FrameImage(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames()[next++ % frames().size()];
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
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_RGBA,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("libswscale set-up failed");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames()[next++ % frames().size()];
        QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
        const uint8_t* in[4] = {frame.data()};
        const int inLines[4] = {kWidth * 3};
        uint8_t* out[4] = {image.bits()};
        const int outLines[4] = {int(image.bytesPerLine())};
        if (sws_scale(context, in, inLines, 0, kHeight, out, outLines) <= 0) {
            state.SkipWithError("sws_scale failed");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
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
    reporter.PrintRatio("frame image/libswscale rgb24 to rgba 640x480", "BM_FrameImage", "BM_SwscaleRgb24ToRgba",
                        false, 1.5);
    benchmark::Shutdown();
    return 0;
}
