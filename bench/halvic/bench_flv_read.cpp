// Reading every tag of a 200 MiB FLV file with the core's FLV reader, against
// FFmpeg's FLV demuxer (libavformat) reading every packet of the same file in
// the same run. The file is made with ffmpeg from a short H.264/AAC clip
// looped with "-stream_loop N -c copy" in a private folder removed at exit.
// Prints the ratio of the times (goal <= 1.0).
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
#include "flvreader.h"

extern "C" {
#include <libavformat/avformat.h>
}

extern char** environ;

namespace {

constexpr int64_t kTargetBytes = int64_t(200) << 20;

bool Run(const std::vector<std::string>& args) {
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

int64_t FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::string g_folder;

void RemoveFolder() {
    std::error_code ignored;
    if (!g_folder.empty())
        std::filesystem::remove_all(g_folder, ignored);
}

// The 200 MiB file, made on first use; empty when ffmpeg failed.
const std::string& BigFlv() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-bench-flv-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return std::string();
        g_folder = pattern;
        std::atexit(RemoveFolder);
        const std::string clip = g_folder + "/clip.flv";
        const std::string big = g_folder + "/big.flv";
        if (!Run({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                  "-t", "10", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "2M", "-c:a", "aac",
                  "-b:a", "128k", "-f", "flv", clip}))
            return std::string();
        const int64_t clipSize = FileSize(clip);
        if (clipSize <= 0)
            return std::string();
        const int64_t loops = (kTargetBytes + clipSize - 1) / clipSize - 1;
        if (!Run({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                  std::to_string(loops), "-i", clip, "-c", "copy", "-f", "flv", big}))
            return std::string();
        return big;
    }();
    return path;
}

void BM_HalvicFlvReader(benchmark::State& state) {
    const std::string& path = BigFlv();
    if (path.empty()) {
        state.SkipWithError("no FLV file (ffmpeg failed)");
        return;
    }
    int64_t tags = 0;
    uint64_t bodyBytes = 0;
    for (auto _ : state) {
        CFlvReader reader;
        if (reader.Open(path, true, false, true) != RV_OK) {
            state.SkipWithError("open failed");
            return;
        }
        CFlvFileHeader header;
        reader.ReadHeader(header);
        for (;;) {
            CSmartPointer<CUCFlvTag> tag;
            if (reader.GetNextTag(tag) != RV_OK || !tag)
                break;
            ++tags;
            bodyBytes += tag->GetDataSize();
        }
    }
    benchmark::DoNotOptimize(bodyBytes);
    state.counters["tags"] = benchmark::Counter(static_cast<double>(tags) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_LibavformatFlvDemuxer(benchmark::State& state) {
    const std::string& path = BigFlv();
    if (path.empty()) {
        state.SkipWithError("no FLV file (ffmpeg failed)");
        return;
    }
    const AVInputFormat* flv = av_find_input_format("flv");
    int64_t packets = 0;
    uint64_t bodyBytes = 0;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), flv, nullptr) != 0) {
            state.SkipWithError("avformat_open_input failed");
            break;
        }
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            bodyBytes += static_cast<uint64_t>(packet->size);
            av_packet_unref(packet);
        }
        avformat_close_input(&context);
    }
    av_packet_free(&packet);
    benchmark::DoNotOptimize(bodyBytes);
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

BENCHMARK(BM_HalvicFlvReader)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_LibavformatFlvDemuxer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    hvbench::InitCoreBenchmarks(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    // Made before the timed runs, and read once so both readers find it in the page cache.
    if (!BigFlv().empty()) {
        std::vector<char> buffer(1 << 20);
        if (FILE* fp = fopen(BigFlv().c_str(), "rb")) {
            while (fread(buffer.data(), 1, buffer.size(), fp) > 0) {
            }
            fclose(fp);
        }
        std::printf("FLV file: %lld bytes\n", static_cast<long long>(FileSize(BigFlv())));
    }
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Rate("BM_HalvicFlvReader");
    const double theirs = reporter.Rate("BM_LibavformatFlvDemuxer");
    if (ours > 0 && theirs > 0) {
        const double ratio = theirs / ours;  // time ratio: ours over libavformat's
        std::printf("ratio halvic/libavformat FLV read time: %.2f (goal <= 1.00): %s\n", ratio,
                    ratio <= 1.0 ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
