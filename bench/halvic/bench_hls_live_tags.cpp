// The HLS live player's demultiplexing of every segment of a 10-minute
// lecture (a 10-second clip looped with "-stream_loop N -c copy", cut into
// 2-second segments) into its queue: each segment file read into memory and
// handed to GetTsTags (TS reader, AAC packets cut into ADTS frames with their
// times, one time-ordered queue), against libavformat's mpegts demuxer with
// its parsers (the AAC parser cuts the same packets into frames) reading the
// same files in the same run. Prints the ratio of the times (goal <= 1.0)
// and checks that both sides found as many audio frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_media_support.h"
#include "datapackage.h"
#include "pullhlsstream.h"

namespace {

constexpr int kLectureSeconds = 600;
constexpr int kClipSeconds = 10;

// The lecture's folder of segments; empty when ffmpeg failed.
const std::string& SegmentFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-bench-hlslive-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return std::string();
        hvbench::MediaFolder() = pattern;
        std::atexit(hvbench::RemoveMediaFolder);
        const std::string clip = pattern + "/clip.ts";
        std::filesystem::create_directories(pattern + "/hls");
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=44100", "-t", std::to_string(kClipSeconds), "-c:v",
                                  "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "50", "-b:v", "1M", "-c:a",
                                  "aac", "-b:a", "128k", "-f", "mpegts", clip}))
            return std::string();
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                                  std::to_string(kLectureSeconds / kClipSeconds - 1), "-i", clip, "-c", "copy", "-f",
                                  "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_segment_filename",
                                  pattern + "/hls/seg%d.ts", pattern + "/hls/index.m3u8"}))
            return std::string();
        return pattern + "/hls";
    }();
    return folder;
}

// The segments in playlist order.
const std::vector<std::string>& Segments()
{
    static const std::vector<std::string> segments = [] {
        std::vector<std::string> out;
        for (int i = 0;; ++i) {
            const std::string path = SegmentFolder() + "/seg" + std::to_string(i) + ".ts";
            if (SegmentFolder().empty() || !std::filesystem::exists(path))
                break;
            out.push_back(path);
        }
        return out;
    }();
    return segments;
}

int64_t SegmentBytes()
{
    int64_t bytes = 0;
    for (const std::string& path : Segments())
        bytes += hvbench::FileSize(path);
    return bytes;
}

// A player that plays nothing: the benchmark calls GetTsTags alone.
class IdleOwner : public IPullHlsStreamOwner {
public:
    int GetAudioQueueLength() override { return 0; }
    bool IsSpeaker() override { return false; }
    bool IsAudioFlowing() override { return false; }
    void PlayAV(int, CDataPackage&, uint32_t, bool) override {}
    void HandleAudioData(CDataPackage&, uint32_t) override {}
    uint32_t GetSessionId() override { return 0; }
};

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    if (FILE* fp = std::fopen(path.c_str(), "rb")) {
        bytes.resize(static_cast<size_t>(hvbench::FileSize(path)));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), fp));
        std::fclose(fp);
    }
    return bytes;
}

void BM_HalvicGetTsTags(benchmark::State& state)
{
    if (Segments().empty()) {
        state.SkipWithError("no segments (ffmpeg failed)");
        return;
    }
    hvbench::ReadTotals totals;
    IdleOwner owner;
    for (auto _ : state) {
        // The whole lecture stays queued: nothing is dropped by the bound.
        PullHlsStream puller(owner, 0, 0xFFFFFFFFu);
        for (const std::string& path : Segments()) {
            const std::string bytes = ReadFileBytes(path);
            CDataPackage package(static_cast<uint32_t>(bytes.size()), bytes.data(), 0,
                                 static_cast<uint32_t>(bytes.size()));
            if (puller.GetTsTags(&package) != 0) {
                state.SkipWithError("GetTsTags failed");
                return;
            }
        }
        for (const CSmartPointer<CTsTag>& tag : puller.Tags()) {
            if (tag->IsAudio()) {
                ++totals.audioUnits;
                totals.audioBytes += tag->GetLength();
            } else {
                ++totals.videoUnits;
                totals.videoBytes += tag->GetLength();
            }
        }
    }
    hvbench::SetTotalsCounters(state, totals);
    state.SetBytesProcessed(state.iterations() * SegmentBytes());
}

void BM_LibavformatMpegtsAacParser(benchmark::State& state)
{
    if (Segments().empty()) {
        state.SkipWithError("no segments (ffmpeg failed)");
        return;
    }
    hvbench::ReadTotals totals;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        for (const std::string& path : Segments()) {
            if (!hvbench::ReadPacketsWithLibavformat(path, "mpegts", false, packet, totals)) {
                state.SkipWithError("libavformat could not open a segment");
                av_packet_free(&packet);
                return;
            }
        }
    }
    av_packet_free(&packet);
    hvbench::SetTotalsCounters(state, totals);
    state.SetBytesProcessed(state.iterations() * SegmentBytes());
}

// The last AAC packet of the lecture waits for a next segment that never
// comes, so ours may hold back that one packet's frames.
bool CheckCounts(const benchstats::RepetitionReporter& reporter)
{
    const double ours = hvbench::FirstCounter(reporter, "BM_HalvicGetTsTags", "audio_units");
    const double theirs = hvbench::FirstCounter(reporter, "BM_LibavformatMpegtsAacParser", "audio_units");
    return hvbench::PrintCountCheck("AAC frames (ours: but the last packet's)", ours, theirs,
                                    ours <= theirs && ours >= theirs - 64);
}

BENCHMARK(BM_HalvicGetTsTags)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);
BENCHMARK(BM_LibavformatMpegtsAacParser)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitMediaBenchmarks(argc, argv, SegmentFolder, "HLS live segments");
    const int status =
        hvbench::RunAndPrintReadRatio("BM_HalvicGetTsTags", "BM_LibavformatMpegtsAacParser", "GetTsTags", CheckCounts);
    benchmark::Shutdown();
    return status;
}
