// Colour conversion in one run: the table-driven I420 to RGB 5-6-5 converter
// against libswscale's yuv420p to rgb565le at 640x480 and 1280x720 (goal: time
// ratio <= 1.0), and our libswscale path (the wrapper's scaler) against
// libswscale called directly with the same context (goal <= 1.05).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "UcVideoColorSpace.h"
#include "bench_support.h"
#include "resultcode.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// A picture with varied samples in every plane; the layout as ffmpeg lays it
// out for aFormat (contiguous, lines not padded).
std::vector<uint8_t> MakePicture(AVPixelFormat aFormat, int aWidth, int aHeight)
{
    // Alignment 1 means no padding after a line, so a 640x480 I420 picture takes 640 * 480 * 3 / 2
    // = 460800 bytes. The callers must pass the same alignment to av_image_fill_arrays, or the
    // plane addresses would not match this buffer.
    std::vector<uint8_t> picture(static_cast<size_t>(av_image_get_buffer_size(aFormat, aWidth, aHeight, 1)));
    uint32_t state = 12345;
    for (size_t i = 0; i < picture.size(); ++i) {
        // The generator wraps modulo 2^32 and starts from a fixed seed, so both sides of a
        // comparison convert identical bytes. Its top byte divided by 8 gives noise from 0 to 31
        // on a ramp of step 7: for i = 0 the state becomes 3554416254, its top byte is 211, and
        // the sample is 0 + 211 / 8 = 26.
        state = state * 1103515245u + 12345u;
        picture[i] = static_cast<uint8_t>((i * 7 + (state >> 24) / 8) & 0xFF);
    }
    return picture;
}

// Converts with our wrapper, contiguous input, per iteration.
void RunOurs(benchmark::State& state, AVPixelFormat aSrcFormat, int aInColor, int aSrcW, int aSrcH, int aDstW,
             int aDstH, int aOutColor)
{
    const std::vector<uint8_t> picture = MakePicture(aSrcFormat, aSrcW, aSrcH);
    // The converter is created and initialised before the timed loop, so set-up is not part of the
    // measured time. Each way out of this function has to hand it back through
    // DestroyColorSpaceZoom.
    IColorSpaceZoom* zoom = CreateColorSpaceZoom();
    if (zoom->Init(aSrcW, aSrcH, aInColor, aDstW, aDstH, aOutColor, 0) != RV_OK) {
        state.SkipWithError("Init failed");
        DestroyColorSpaceZoom(zoom);
        return;
    }
    UcVideoPicture in = {};
    // This only computes addresses inside picture and copies nothing, so picture must stay alive
    // through the loop. For 640x480 I420 the planes start at 0, 307200 and 384000, with line sizes
    // 640, 320 and 320.
    av_image_fill_arrays(in.data, in.linesize, picture.data(), aSrcFormat, aSrcW, aSrcH, 1);
    uint8_t* data = nullptr;
    int size = 0;
    for (auto _ : state) {
        if (zoom->ConvertToBuffer(&in, &data, &size) != RV_OK) {
            state.SkipWithError("conversion failed");
            // Leaving by break instead of return lets the converter be destroyed below.
            break;
        }
        // Nothing reads the converted picture, so these two calls make the compiler treat the
        // pointer and the memory as used; otherwise it could drop work whose result is unused.
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    DestroyColorSpaceZoom(zoom);
    // Items are output pixels, 307200 per iteration at 640x480. RunSwscale counts them the same
    // way, which is what makes the two rates comparable. The int64_t cast comes first so that the
    // product is computed in 64 bits.
    state.SetItemsProcessed(state.iterations() * int64_t(aDstW) * aDstH);
}

// The same conversion with libswscale called directly (bicubic, no filters).
void RunSwscale(benchmark::State& state, AVPixelFormat aSrcFormat, int aSrcW, int aSrcH, int aDstW, int aDstH,
                AVPixelFormat aDstFormat)
{
    const std::vector<uint8_t> picture = MakePicture(aSrcFormat, aSrcW, aSrcH);
    SwsContext* context = sws_getContext(aSrcW, aSrcH, aSrcFormat, aDstW, aDstH, aDstFormat, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
    uint8_t* outData[4] = {};
    int outLines[4] = {};
    // The output buffer is allocated only if there is a context. When either step fails there is
    // no buffer to release, and sws_freeContext accepts null, so one clean-up path serves both
    // failures.
    if (!context || av_image_alloc(outData, outLines, aDstW, aDstH, aDstFormat, 1) < 0) {
        state.SkipWithError("libswscale set-up failed");
        sws_freeContext(context);
        return;
    }
    uint8_t* inData[4] = {};
    int inLines[4] = {};
    av_image_fill_arrays(inData, inLines, picture.data(), aSrcFormat, aSrcW, aSrcH, 1);
    for (auto _ : state) {
        if (sws_scale(context, inData, inLines, 0, aSrcH, outData, outLines) <= 0) {
            state.SkipWithError("sws_scale failed");
            break;
        }
        benchmark::DoNotOptimize(outData[0]);
        benchmark::ClobberMemory();
    }
    // av_image_alloc makes a single block and points the other planes into it, so freeing the
    // first pointer releases them all.
    av_freep(&outData[0]);
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * int64_t(aDstW) * aDstH);
}

void BM_TableI420ToRgb565(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    RunOurs(state, AV_PIX_FMT_YUV420P, UC_COLOR_I420, w, h, w, h, UC_COLOR_RGB565);
}

void BM_SwscaleYuv420pToRgb565le(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    RunSwscale(state, AV_PIX_FMT_YUV420P, w, h, w, h, AV_PIX_FMT_RGB565LE);
}

// The scaler path as the codecs use it: a decoded picture to RGB 5-6-5 at a
// rounded width (which the table converter does not take), and a camera's
// packed 4:2:2 frame to the encoder's planar 4:2:0.
struct ScalerCase {
    const char* name;
    AVPixelFormat srcFormat;
    // inColor and outColor repeat srcFormat and dstFormat in the wrapper's own constants. Each
    // pair must describe the same layout, or the two sides would be timed on different
    // conversions.
    int inColor;
    int srcW, srcH, dstW, dstH;
    AVPixelFormat dstFormat;
    int outColor;
};

// The benchmarks pick a row by its index. The ranges 0 to 2 at registration and the loop over 3
// rows in main must follow the length of this table.
const ScalerCase kScalerCases[] = {
    {"I420_636x480_to_RGB565_640x480", AV_PIX_FMT_YUV420P, UC_COLOR_I420, 636, 480, 640, 480, AV_PIX_FMT_RGB565,
     UC_COLOR_RGB565},
    {"YUYV_640x480_to_I420_640x480", AV_PIX_FMT_YUYV422, UC_COLOR_YUYV, 640, 480, 640, 480, AV_PIX_FMT_YUV420P,
     UC_COLOR_I420},
    {"I420_1280x720_to_RGBA_640x360", AV_PIX_FMT_YUV420P, UC_COLOR_I420, 1280, 720, 640, 360, AV_PIX_FMT_RGBA,
     UC_COLOR_RGBA},
};

void BM_OurScaler(benchmark::State& state)
{
    const ScalerCase& c = kScalerCases[state.range(0)];
    state.SetLabel(c.name);
    RunOurs(state, c.srcFormat, c.inColor, c.srcW, c.srcH, c.dstW, c.dstH, c.outColor);
}

void BM_SwscaleDirect(benchmark::State& state)
{
    const ScalerCase& c = kScalerCases[state.range(0)];
    state.SetLabel(c.name);
    RunSwscale(state, c.srcFormat, c.srcW, c.srcH, c.dstW, c.dstH, c.dstFormat);
}

// Each Args pair is a separate run of width and height, read back through range(0) and range(1).
// main builds the names to look up from the same sizes, so a size changed here must be changed
// there as well.
BENCHMARK(BM_TableI420ToRgb565)->Args({640, 480})->Args({1280, 720})->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_SwscaleYuv420pToRgb565le)->Args({640, 480})->Args({1280, 720})->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_OurScaler)->DenseRange(0, 2)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_SwscaleDirect)->DenseRange(0, 2)->Repetitions(9)->MinTime(0.2);

void PrintRatio(const hvbench::MedianRateReporter& aReporter, const std::string& aOurs, const std::string& aTheirs,
                const std::string& aLabel, double aGoal)
{
    aReporter.Report(aLabel + " (time)", "libswscale", aOurs, aTheirs, benchstats::Goal::atMost(aGoal), true);
}

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitCoreBenchmarks(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios can be printed only after the run, because the reporter gathers its medians while
    // the benchmarks execute.
    for (const char* size : {"640/480", "1280/720"})
        PrintRatio(reporter, std::string("BM_TableI420ToRgb565/") + size,
                   std::string("BM_SwscaleYuv420pToRgb565le/") + size,
                   std::string("table I420 to RGB 5-6-5 ") + size, 1.0);
    for (int i = 0; i < 3; ++i)
        PrintRatio(reporter, "BM_OurScaler/" + std::to_string(i), "BM_SwscaleDirect/" + std::to_string(i),
                   std::string("scaler ") + kScalerCases[i].name, 1.05);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
