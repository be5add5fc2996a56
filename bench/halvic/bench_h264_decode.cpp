// Decoding a 10 s 1280x720 libx264 clip (FLV, read once with the core's FLV
// reader) through CUniH264Decoder with planar output, against FFmpeg's H.264
// decoder called directly on the same packets (one thread, the record as
// extradata) and against the ffmpeg program ("ffmpeg -threads 1 -i clip -f
// null -"), in the same run. Rates are taken from wall time: the ffmpeg
// program's time is spent in another process. Prints the time ratios (goal
// <= 1.1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_media_support.h"
#include "flvreader.h"
#include "unih264decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// One coded picture as it came out of a video tag, without the five bytes FLV puts before it.
struct Frame {
    std::vector<uint8_t> data;
    bool key = false;
};

// path doubles as the success flag: it is set only once both the record and at least one frame
// have been read, so callers test it alone. record holds the decoder configuration, which goes to
// both decoders before the first frame.
struct Clip {
    std::string path;
    std::vector<uint8_t> record;
    std::vector<Frame> frames;
};

Clip MakeClip() {
    Clip clip;
    std::string folder = (std::filesystem::temp_directory_path() / "halvic-bench-h264-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so from here on folder holds
    // the real path.
    if (!mkdtemp(folder.data()))
        return clip;
    hvbench::MediaFolder() = folder;
    // The removal is registered before ffmpeg runs, so the folder is also cleaned up at exit when
    // making the clip fails.
    std::atexit(hvbench::RemoveMediaFolder);
    const std::string path = folder + "/clip720.flv";
    // 10 s at 25 pictures a second gives 250 pictures, and -g 50 allows at most 50 pictures from
    // one key frame to the next.
    if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=1280x720:rate=25", "-t", "10", "-c:v", "libx264", "-preset", "fast",
                              "-g", "50", "-b:v", "3M", "-pix_fmt", "yuv420p", "-an", "-f", "flv", path}))
        return clip;
    CFlvReader reader;
    CFlvFileHeader header;
    if (reader.Open(path, true, false, true) != RV_OK || reader.ReadHeader(header) != RV_OK)
        return clip;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        // A read error and the end of the file both end the loop, and the frames gathered so far
        // are kept.
        if (reader.GetNextTag(tag) != RV_OK || !tag)
            break;
        if (tag->GetTagType() != FLV_TAG_VIDEO || !tag->GetData())
            continue;
        const std::string body = tag->GetData()->FlattenPackage();
        // The low four bits of the first byte name the codec, and 7 is H.264. The five bytes are
        // that byte, the packet type and a three-byte composition time, which is dropped.
        if (body.size() < 5 || (body[0] & 0x0F) != 7)
            continue;
        // Packet type 0 carries the configuration record and type 1 the coded picture; other
        // types, such as the end of sequence, are ignored. The high four bits of the first byte
        // tell key frames: 0x17 gives 1, a key frame, and 0x27 gives 2, which is not. The cast to
        // uint8_t keeps a signed char from disturbing the shift.
        if (body[1] == 0)
            clip.record.assign(body.begin() + 5, body.end());
        else if (body[1] == 1)
            clip.frames.push_back({std::vector<uint8_t>(body.begin() + 5, body.end()), (uint8_t(body[0]) >> 4) == 1});
    }
    if (!clip.record.empty() && !clip.frames.empty())
        clip.path = path;
    return clip;
}

const Clip& TheClip() {
    // The clip is made on the first call and shared by all three benchmarks. A failed attempt is
    // kept as well, so ffmpeg is not tried again.
    static const Clip clip = MakeClip();
    return clip;
}

const std::string& ClipPath() { return TheClip().path; }

void BM_HalvicH264Decode(benchmark::State& state) {
    const Clip& clip = TheClip();
    if (clip.path.empty()) {
        state.SkipWithError("no clip (ffmpeg failed)");
        return;
    }
    int64_t pictures = 0;
    for (auto _ : state) {
        // A new decoder for each iteration puts opening and closing inside the measured time, as
        // the libavcodec benchmark does with its context.
        IUniVideoDecoder* decoder = CreateUniVideoDecoder(3);
        uint32_t width = 0;
        uint32_t height = 0;
        // FLV keeps the parameter sets in the record, so the decoder is given it before any frame.
        decoder->SetAVG(clip.record.data(), uint32_t(clip.record.size()), width, height);
        for (const Frame& frame : clip.frames) {
            uint8_t* picture = nullptr;
            uint32_t length = 0;
            if (decoder->DecodeFrame(frame.data.data(), uint32_t(frame.data.size()), frame.key, picture, length, width,
                                     height) == 0) {
                benchmark::DoNotOptimize(picture);
                ++pictures;
            }
        }
        DestroyUniVideoDecoder(decoder);
    }
    state.counters["pictures"] =
        benchmark::Counter(static_cast<double>(pictures) / static_cast<double>(state.iterations()));
    // Items are the frames fed in, not the pictures that came out, so all three benchmarks count
    // the same amount of work. The pictures counter shows the output separately.
    state.SetItemsProcessed(state.iterations() * int64_t(clip.frames.size()));
}

void BM_LibavcodecH264Decode(benchmark::State& state) {
    const Clip& clip = TheClip();
    if (clip.path.empty()) {
        state.SkipWithError("no clip (ffmpeg failed)");
        return;
    }
    int64_t pictures = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        // The context takes ownership of extradata and avcodec_free_context releases it, so it
        // must come from FFmpeg's allocator and cannot point into the clip. The padding is
        // required because the bitstream readers may read past the end, and av_mallocz leaves it
        // zero.
        context->extradata = static_cast<uint8_t*>(av_mallocz(clip.record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(context->extradata, clip.record.data(), clip.record.size());
        context->extradata_size = int(clip.record.size());
        if (avcodec_open2(context, codec, nullptr) < 0) {
            state.SkipWithError("avcodec_open2 failed");
            avcodec_free_context(&context);
            break;
        }
        for (const Frame& input : clip.frames) {
            packet->data = const_cast<uint8_t*>(input.data.data());
            packet->size = int(input.data.size());
            packet->flags = input.key ? AV_PKT_FLAG_KEY : 0;
            avcodec_send_packet(context, packet);
            // A packet may give no picture or several, so the decoder is emptied after each one
            // until it asks for more input.
            while (avcodec_receive_frame(context, frame) == 0)
                ++pictures;
        }
        avcodec_free_context(&context);
    }
    // The data belongs to the clip, so the packet lets go of it before being freed.
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    state.counters["pictures"] =
        benchmark::Counter(static_cast<double>(pictures) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * int64_t(clip.frames.size()));
}

void BM_FfmpegProgramDecode(benchmark::State& state) {
    const Clip& clip = TheClip();
    if (clip.path.empty()) {
        state.SkipWithError("no clip (ffmpeg failed)");
        return;
    }
    for (auto _ : state) {
        // This time also covers starting the process and demuxing the file. Placed before -i,
        // -threads 1 applies to the decoder, and the null output discards the pictures.
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-threads", "1", "-i",
                                  clip.path, "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(clip.frames.size()));
}

BENCHMARK(BM_HalvicH264Decode)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_LibavcodecH264Decode)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FfmpegProgramDecode)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    hvbench::InitMediaBenchmarks(argc, argv, ClipPath, "720p H.264 clip");
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Adding 3 to the name skips "BM_", so the printed label is, for example,
    // "LibavcodecH264Decode".
    for (const char* other : {"BM_LibavcodecH264Decode", "BM_FfmpegProgramDecode"})
        reporter.Report("halvic 720p H.264 decode (time)", other + 3, "BM_HalvicH264Decode", other,
                        benchstats::Goal::atMost(1.1), true);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
