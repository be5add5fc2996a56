// What the SDK's picture conversion benchmarks share: a few different RGB24
// frames, cycled, so no side converts one picture over and over from the
// cache, and libswscale's rgb24 to rgba conversion, the reference side, into
// a fresh image per frame.
#ifndef BENCH_HALVIC_SDK_BENCH_RGB24_FRAMES_H
#define BENCH_HALVIC_SDK_BENCH_RGB24_FRAMES_H

#include <benchmark/benchmark.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace benchframes {

using Frames = std::array<std::vector<uint8_t>, 4>;

// Four pseudo-random width x height RGB24 frames, made once per size.
template <int Width, int Height>
const Frames& rgb24Frames()
{
    static const Frames all = [] {
        Frames made;
        uint32_t state = 12345;
        for (auto& frame : made) {
            frame.resize(size_t(Width) * Height * 3);
            for (size_t i = 0; i < frame.size(); ++i) {
                state = state * 1103515245u + 12345u;
                frame[i] = uint8_t((i * 7 + (state >> 24) / 8) & 0xFF);
            }
        }
        return made;
    }();
    return all;
}

// Converts the frames to outWidth x outHeight RGBA with libswscale's `flags`
// (its scaling algorithm), one fresh image per frame.
template <int Width, int Height>
void swscaleRgb24ToRgba(benchmark::State& state, int outWidth, int outHeight, int flags)
{
    SwsContext* context = sws_getContext(Width, Height, AV_PIX_FMT_RGB24, outWidth, outHeight, AV_PIX_FMT_RGBA,
                                         flags, nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("libswscale set-up failed");
        return;
    }
    const Frames& frames = rgb24Frames<Width, Height>();
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[next++ % frames.size()];
        QImage image(outWidth, outHeight, QImage::Format_RGBA8888);
        const uint8_t* in[4] = {frame.data()};
        const int inLines[4] = {Width * 3};
        uint8_t* out[4] = {image.bits()};
        const int outLines[4] = {int(image.bytesPerLine())};
        if (sws_scale(context, in, inLines, 0, Height, out, outLines) <= 0) {
            state.SkipWithError("sws_scale failed");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * int64_t(Width) * Height);
}

}  // namespace benchframes

#endif
