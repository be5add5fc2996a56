// 200 seeks with a package list into a one-hour FLV lecture (a short clip
// looped with "-stream_loop N -c copy", its record XML with the key-frame
// index) by the local playback, against libavformat doing what "ffmpeg -ss"
// does with the same file in the same run: back to the key frame at or
// before the time, then packets read up to it. Both sides have their
// key-frame index before the timed seeks: ours from the record XML,
// libavformat's built by one read of the whole file (the FLV has no index of
// its own). Prints the ratio of the times (goal <= 1.0) and, for the record,
// that of the scan path (no index).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_media_support.h"
#include "flvreader.h"
#include "localplayback.h"

namespace {

constexpr int kSeeks = 200;
constexpr int kScanSeeks = 20;
constexpr int kLectureSeconds = 3600;
constexpr int kClipSeconds = 10;

struct LectureFiles {
    std::string flv;
    std::string xml;         // with the key-frame index
    std::string xmlNoIndex;  // without
    uint32_t durationMs = 0;
};

std::string Seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u4", ms / 1000, ms % 1000);
    return text;
}

// The key frames as libavformat lists them (time and file position), and the
// sequence header's position from our reader.
bool WriteRecordXml(LectureFiles& files) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, files.flv.c_str(), nullptr, nullptr) != 0)
        return false;
    avformat_find_stream_info(context, nullptr);
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::string keys;
    AVPacket* packet = av_packet_alloc();
    int64_t lastDts = 0;
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) && packet->pos >= 0)
            keys += "<videokey timestamp=\"" + Seconds(static_cast<uint32_t>(packet->dts)) + "\" filepos=\"" +
                    std::to_string(packet->pos) + "\" isconfig=\"0\"/>\n";
        lastDts = std::max<int64_t>(lastDts, packet->dts);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    files.durationMs = static_cast<uint32_t>(lastDts);

    CFlvReader reader;
    if (reader.Open(files.flv, true, false, true) != RV_OK)
        return false;
    CFlvFileHeader header;
    reader.ReadHeader(header);
    std::string config;
    for (int i = 0; i < 10 && config.empty(); ++i) {
        const uint32_t pos = reader.Tell();
        CSmartPointer<CUCFlvTag> tag;
        if (reader.GetNextTag(tag) != RV_OK || !tag)
            break;
        const std::string body = tag->GetData()->FlattenPackage();
        if (tag->GetTagType() == FLV_TAG_VIDEO && body.size() > 2 && body[0] == 0x17 && body[1] == 0)
            config = "<videokey timestamp=\"" + Seconds(tag->GetTimeStamp()) + "\" filepos=\"" + std::to_string(pos) +
                     "\" isconfig=\"1\"/>\n";
    }
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf duration=\"" +
                             Seconds(files.durationMs) +
                             "\" novideo=\"false\" videowidth=\"160\" videoheight=\"90\" flv=\"lecture.flv\" "
                             "ver=\"0\" audiocodec=\"10\">\n";
    std::ofstream(files.xml) << head << "<module name=\"videokey\">\n" << config << keys << "</module>\n</conf>\n";
    std::ofstream(files.xmlNoIndex) << head << "</conf>\n";
    return true;
}

const LectureFiles& Lecture() {
    static const LectureFiles files = [] {
        LectureFiles f;
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-bench-lecture-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return f;
        hvbench::MediaFolder() = pattern;
        std::atexit(hvbench::RemoveMediaFolder);
        const std::string clip = pattern + "/clip.flv";
        const std::string flv = pattern + "/lecture.flv";
        if (!hvbench::RunCommand({"ffmpeg",   "-hide_banner",
                                  "-nostdin", "-loglevel",
                                  "error",    "-y",
                                  "-f",       "lavfi",
                                  "-i",       "testsrc2=size=160x90:rate=25",
                                  "-f",       "lavfi",
                                  "-i",       "sine=frequency=440:sample_rate=44100",
                                  "-t",       std::to_string(kClipSeconds),
                                  "-c:v",     "libx264",
                                  "-preset",  "ultrafast",
                                  "-g",       "50",
                                  "-c:a",     "aac",
                                  "-b:a",     "64k",
                                  "-f",       "flv",
                                  clip}) ||
            !hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                                  std::to_string(kLectureSeconds / kClipSeconds - 1), "-i", clip, "-c", "copy", "-f",
                                  "flv", flv}))
            return f;
        f.flv = flv;
        f.xml = pattern + "/record.xml";
        f.xmlNoIndex = pattern + "/record-noindex.xml";
        if (!WriteRecordXml(f))
            f.flv.clear();
        return f;
    }();
    return files;
}

const std::string& LectureFlv() { return Lecture().flv; }

// The same seek times for every contender (main-FLV ms).
std::vector<uint32_t> SeekTimes(int count) {
    std::mt19937 random(29);
    std::uniform_int_distribution<uint32_t> pick(0, Lecture().durationMs);
    std::vector<uint32_t> times(static_cast<size_t>(count));
    for (uint32_t& t : times)
        t = pick(random);
    return times;
}

void SeekWithPlayback(benchmark::State& state, const std::string& xml, int count) {
    if (Lecture().flv.empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    CLocalPlayback playback;
    if (playback.Init(xml, false, false, false, false, false) != RV_OK) {
        state.SkipWithError("Init failed");
        return;
    }
    const std::vector<uint32_t> times = SeekTimes(count);
    size_t frames = 0;
    for (auto _ : state) {
        for (uint32_t t : times) {
            CReaderPackageList list;
            uint32_t reached = 0;
            if (playback.Skip(t, reached, &list) != RV_OK) {
                state.SkipWithError("Skip failed");
                return;
            }
            frames += list.size();
        }
    }
    state.counters["frames_per_seek"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations() * times.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(times.size()));
}

void BM_HalvicSeekWithIndex(benchmark::State& state) { SeekWithPlayback(state, Lecture().xml, kSeeks); }
void BM_HalvicSeekByScan(benchmark::State& state) { SeekWithPlayback(state, Lecture().xmlNoIndex, kScanSeeks); }

// What "ffmpeg -ss" does before decoding: seek back to the key frame at or
// before the time, then read the packets up to it.
void SeekWithLibavformat(benchmark::State& state, int count) {
    if (Lecture().flv.empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, Lecture().flv.c_str(), nullptr, nullptr) != 0) {
        state.SkipWithError("avformat_open_input failed");
        return;
    }
    avformat_find_stream_info(context, nullptr);
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const std::vector<uint32_t> times = SeekTimes(count);
    AVPacket* packet = av_packet_alloc();
    // The index first, as our side has it from the record XML: reading the
    // file once adds every key frame to the stream's index.
    while (av_read_frame(context, packet) >= 0)
        av_packet_unref(packet);
    if (video < 0 || av_seek_frame(context, video, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        state.SkipWithError("no video stream to seek in");
        av_packet_free(&packet);
        avformat_close_input(&context);
        return;
    }
    state.counters["index_entries"] =
        static_cast<double>(avformat_index_get_entries_count(context->streams[video]));
    size_t frames = 0;
    for (auto _ : state) {
        for (uint32_t t : times) {
            if (av_seek_frame(context, video, t, AVSEEK_FLAG_BACKWARD) < 0) {
                state.SkipWithError("av_seek_frame failed");
                break;
            }
            while (av_read_frame(context, packet) >= 0) {
                const bool done = packet->stream_index == video && packet->dts >= t;
                frames += packet->stream_index == video;
                av_packet_unref(packet);
                if (done)
                    break;
            }
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    state.counters["frames_per_seek"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations() * times.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(times.size()));
}

void BM_LibavformatSeek(benchmark::State& state) { SeekWithLibavformat(state, kSeeks); }

BENCHMARK(BM_HalvicSeekWithIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_LibavformatSeek)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_HalvicSeekByScan)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    hvbench::InitMediaBenchmarks(argc, argv, LectureFlv, "one-hour FLV lecture");
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Report("halvic seek with index (time)", "libavformat", "BM_HalvicSeekWithIndex", "BM_LibavformatSeek",
                    benchstats::Goal::atMost(1.0), true);
    reporter.Report("halvic seek by scan, no index (time)", "libavformat", "BM_HalvicSeekByScan",
                    "BM_LibavformatSeek", benchstats::Goal::none(), true);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
