// Encoding 640x480 camera pictures to H.264 through the core's encoder
// (CUcVideoCodec_uni over x264), against FFmpeg's libx264 encoder
// (libavcodec) with the same x264 settings, in the same run. Each iteration
// opens an encoder and encodes the same 60 pictures of ffmpeg's testsrc2.
// Prints the ratio of the times (goal <= 1.1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_media_support.h"
#include "ucvideocodec_uni.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPictures = 60;
// An I420 picture is a full luma plane and two quarter-size chroma planes: 307200 + 2 * 76800 =
// 460800 bytes. The size_t cast makes the offsets computed from it size_t as well.
constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 3 / 2;

// The pictures as one I420 buffer, made once; empty when ffmpeg failed.
const std::string& Pictures() {
    // The lambda runs once, on the first call, and its result is kept even when it is empty, so a
    // failure is not retried.
    static const std::string pictures = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-bench-h264enc-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return std::string();
        hvbench::MediaFolder() = pattern;
        std::atexit(hvbench::RemoveMediaFolder);
        const std::string path = pattern + "/pictures.yuv";
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=640x480:rate=20", "-frames:v", std::to_string(kPictures), "-pix_fmt",
                                  "yuv420p", "-f", "rawvideo", path}))
            return std::string();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        std::string bytes = all.str();
        // The encoders step through the buffer by fixed offsets without checking its length. Only
        // the exact size, 460800 * 60 = 27648000 bytes, is accepted, since a shorter file would
        // make them read past the end.
        return bytes.size() == kPictureBytes * kPictures ? bytes : std::string();
    }();
    return pictures;
}

void BM_HalvicH264Encode(benchmark::State& state) {
    const std::string& pictures = Pictures();
    if (pictures.empty()) {
        state.SkipWithError("no pictures (ffmpeg failed)");
        return;
    }
    uint64_t outBytes = 0;
    for (auto _ : state) {
        // The encoder is created inside the loop so that opening and closing are timed, as they
        // are on the libavcodec side. It also makes each iteration start without reference
        // pictures from the one before.
        IUniVideoEnecoder* encoder = CreateUniH264Enecode();
        if (encoder->Init(kWidth, kHeight, 20, 12, 0) != 0) {
            DestroyUniH264Enecode(encoder);
            state.SkipWithError("Init failed");
            return;
        }
        for (int i = 0; i < kPictures; ++i) {
            // Both outputs are reset for each picture, so a call that leaves length alone adds
            // nothing to the total.
            uint8_t* out = nullptr;
            uint32_t length = 0;
            // 50 ms a picture matches 20 pictures a second; the last one, i = 59, gets 2950.
            uint32_t timeStamp = static_cast<uint32_t>(i * 50);
            encoder->EncodeFrame(reinterpret_cast<const uint8_t*>(pictures.data()) + i * kPictureBytes, kPictureBytes,
                                 kWidth, kHeight, &out, &length, &timeStamp);
            outBytes += length;
        }
        DestroyUniH264Enecode(encoder);
    }
    benchmark::DoNotOptimize(outBytes);
    // Dividing by iterations and then by pictures gives the mean coded size of one picture.
    // Comparing it with the other benchmark's counter shows whether the two encoders produced
    // similar amounts of data.
    state.counters["bytes_out"] = benchmark::Counter(static_cast<double>(outBytes) / state.iterations() / kPictures);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// FFmpeg's libx264 encoder set to what the core's wrapper gives x264.
AVCodecContext* OpenLibavcodecX264() {
    // Looking the encoder up by name matters because a search by codec id could return a different
    // H.264 encoder. The result is null when FFmpeg was built without libx264.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/20 s, the picture index can serve directly as pts.
    context->time_base = AVRational{1, 20};
    context->framerate = AVRational{20, 1};
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // no SPS and PPS in the frames
    av_opt_set(context->priv_data, "profile", "baseline", 0);
    // The fixed qp leaves no bit-rate control to differ between runs. Without B-frames and
    // lookahead, pictures are not held back for reordering. keyint=300 is longer than the 60
    // pictures, so the interval never forces a second key frame.
    av_opt_set(context->priv_data, "x264-params",
               "keyint=300:min-keyint=150:qp=31:rc-lookahead=0:ref=1:bframes=0:b-adapt=0:me=dia:merange=15:"
               "threads=1:force-cfr=1",
               0);
    // avcodec_free_context also sets the pointer to null, so a failed open returns null just like
    // a missing encoder.
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

void BM_LibavcodecX264Encode(benchmark::State& state) {
    const std::string& pictures = Pictures();
    if (pictures.empty()) {
        state.SkipWithError("no pictures (ffmpeg failed)");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    uint64_t outBytes = 0;
    for (auto _ : state) {
        AVCodecContext* context = OpenLibavcodecX264();
        if (!context) {
            state.SkipWithError("libx264 could not be opened");
            break;
        }
        for (int i = 0; i < kPictures; ++i) {
            // AVFrame has no const data pointers, hence the cast; the encoder does not write to a
            // frame it is sent. The frame has no reference-counted buffer, so libavcodec may copy
            // the samples.
            uint8_t* data = reinterpret_cast<uint8_t*>(const_cast<char*>(pictures.data())) + i * kPictureBytes;
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = kWidth;
            frame->height = kHeight;
            frame->data[0] = data;
            // The chroma planes follow the luma without gaps: the second starts at 307200 and the
            // third at 307200 * 5 / 4 = 384000, which leaves 76800 bytes up to the end of the
            // picture.
            frame->data[1] = data + kWidth * kHeight;
            frame->data[2] = data + kWidth * kHeight * 5 / 4;
            frame->linesize[0] = kWidth;
            frame->linesize[1] = kWidth / 2;
            frame->linesize[2] = kWidth / 2;
            frame->pts = i;
            avcodec_send_frame(context, frame);
            // Sending a picture need not yield exactly one packet, so packets are taken until the
            // encoder wants more input. Each is unreferenced before the packet is reused.
            while (avcodec_receive_packet(context, packet) == 0) {
                outBytes += static_cast<uint64_t>(packet->size);
                av_packet_unref(packet);
            }
        }
        // A null frame tells the encoder that the input has ended, and the loop after it collects
        // whatever was still held back. A drained encoder takes no further pictures, which is one
        // more reason to open a new context for each iteration.
        avcodec_send_frame(context, nullptr);
        while (avcodec_receive_packet(context, packet) == 0) {
            outBytes += static_cast<uint64_t>(packet->size);
            av_packet_unref(packet);
        }
        avcodec_free_context(&context);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    benchmark::DoNotOptimize(outBytes);
    state.counters["bytes_out"] = benchmark::Counter(static_cast<double>(outBytes) / state.iterations() / kPictures);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_HalvicH264Encode)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_LibavcodecX264Encode)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    hvbench::InitCoreBenchmarks(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    // This first call makes the pictures before any benchmark starts. On failure the run goes on,
    // and both benchmarks report themselves as skipped.
    if (Pictures().empty())
        std::printf("no pictures: ffmpeg failed\n");
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Report("halvic 640x480 H.264 encode (time)", "libavcodec-libx264", "BM_HalvicH264Encode",
                    "BM_LibavcodecX264Encode", benchstats::Goal::atMost(1.1), true);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
