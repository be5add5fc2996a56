// Reading every media unit of a 200 MiB MPEG-TS file (188-byte packets) with
// the core's transport stream reader, against FFmpeg's mpegts demuxer
// (libavformat) reading every packet of the same file in the same run. The
// file is made with ffmpeg from a short H.264/AAC clip looped with
// "-stream_loop N -c copy" in a private folder removed at exit. Prints the
// ratio of the times (goal <= 1.0).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tsreader.h"

extern "C" {
#include <libavformat/avformat.h>
}

extern char** environ;

namespace {

constexpr int64_t kTargetBytes = int64_t(200) << 20;

bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int64_t FileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::string g_folder;

void RemoveFolder()
{
    std::error_code ignored;
    if (!g_folder.empty())
        std::filesystem::remove_all(g_folder, ignored);
}

// The 200 MiB file, made on first use; empty when ffmpeg failed.
const std::string& BigTs()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-bench-ts-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return std::string();
        g_folder = pattern;
        std::atexit(RemoveFolder);
        const std::string clip = g_folder + "/clip.ts";
        const std::string big = g_folder + "/big.ts";
        if (!Run({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                  "-t", "10", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "2M", "-c:a", "aac",
                  "-b:a", "128k", "-f", "mpegts", clip}))
            return std::string();
        const int64_t clipSize = FileSize(clip);
        if (clipSize <= 0)
            return std::string();
        const int64_t loops = (kTargetBytes + clipSize - 1) / clipSize - 1;
        if (!Run({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                  std::to_string(loops), "-i", clip, "-c", "copy", "-f", "mpegts", big}))
            return std::string();
        return big;
    }();
    return path;
}

void BM_HalvicTsReader(benchmark::State& state)
{
    const std::string& path = BigTs();
    if (path.empty()) {
        state.SkipWithError("no TS file (ffmpeg failed)");
        return;
    }
    int64_t units = 0;
    uint64_t unitBytes = 0;
    for (auto _ : state) {
        CTsReader reader;
        if (reader.Open(path, false, true) != RV_OK) {
            state.SkipWithError("open failed");
            return;
        }
        CTsTagList tags;
        while (reader.ReadTags(tags) >= 0) {
            for (const CSmartPointer<CTsTag>& tag : tags) {
                ++units;
                unitBytes += tag->GetLength();
            }
            tags.clear();
        }
    }
    benchmark::DoNotOptimize(unitBytes);
    state.counters["units"] = benchmark::Counter(static_cast<double>(units) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_LibavformatTsDemuxer(benchmark::State& state)
{
    const std::string& path = BigTs();
    if (path.empty()) {
        state.SkipWithError("no TS file (ffmpeg failed)");
        return;
    }
    const AVInputFormat* mpegts = av_find_input_format("mpegts");
    int64_t packets = 0;
    uint64_t packetBytes = 0;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), mpegts, nullptr) != 0) {
            state.SkipWithError("avformat_open_input failed");
            break;
        }
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            packetBytes += static_cast<uint64_t>(packet->size);
            av_packet_unref(packet);
        }
        avformat_close_input(&context);
    }
    av_packet_free(&packet);
    benchmark::DoNotOptimize(packetBytes);
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

BENCHMARK(BM_HalvicTsReader)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_LibavformatTsDemuxer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitCoreBenchmarks(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    // Made before the timed runs, and read once so both readers find it in the page cache.
    if (!BigTs().empty()) {
        std::vector<char> buffer(1 << 20);
        if (FILE* fp = fopen(BigTs().c_str(), "rb")) {
            while (fread(buffer.data(), 1, buffer.size(), fp) > 0) {
            }
            fclose(fp);
        }
        std::printf("TS file: %lld bytes\n", static_cast<long long>(FileSize(BigTs())));
    }
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Rate("BM_HalvicTsReader");
    const double theirs = reporter.Rate("BM_LibavformatTsDemuxer");
    if (ours > 0 && theirs > 0) {
        const double ratio = theirs / ours;   // time ratio: ours over libavformat's
        std::printf("ratio halvic/libavformat TS read time: %.2f (goal <= 1.00): %s\n", ratio,
                    ratio <= 1.0 ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
