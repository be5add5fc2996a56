// What the media reading benchmarks share: a 200 MiB file made with ffmpeg
// from a short H.264/AAC clip looped with "-stream_loop N -c copy" in a
// private folder removed at exit, FFmpeg's demuxer (libavformat) reading every
// packet of it, and the printed ratio of the times.
#ifndef BENCH_HALVIC_BENCH_MEDIA_SUPPORT_H
#define BENCH_HALVIC_BENCH_MEDIA_SUPPORT_H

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

extern "C" {
#include <libavformat/avformat.h>
}

extern char** environ;

namespace hvbench {

constexpr int64_t kMediaTargetBytes = int64_t(200) << 20;

inline bool RunCommand(const std::vector<std::string>& args)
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

inline int64_t FileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The folder of the made files, removed at exit.
inline std::string& MediaFolder()
{
    static std::string folder;
    return folder;
}

inline void RemoveMediaFolder()
{
    std::error_code ignored;
    if (!MediaFolder().empty())
        std::filesystem::remove_all(MediaFolder(), ignored);
}

// Makes the 200 MiB file in ffmpeg's format aFormat ("flv", "mpegts") with
// the extension aExtension; empty when ffmpeg failed. Called once per
// executable.
inline std::string MakeBigMediaFile(const std::string& aFormat, const std::string& aExtension)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("halvic-bench-" + aExtension + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return std::string();
    MediaFolder() = pattern;
    std::atexit(RemoveMediaFolder);
    const std::string clip = pattern + "/clip." + aExtension;
    const std::string big = pattern + "/big." + aExtension;
    if (!RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                     "-t", "10", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "2M", "-c:a", "aac",
                     "-b:a", "128k", "-f", aFormat, clip}))
        return std::string();
    const int64_t clipSize = FileSize(clip);
    if (clipSize <= 0)
        return std::string();
    const int64_t loops = (kMediaTargetBytes + clipSize - 1) / clipSize - 1;
    if (!RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                     std::to_string(loops), "-i", clip, "-c", "copy", "-f", aFormat, big}))
        return std::string();
    return big;
}

// FFmpeg's demuxer aFormat reading every packet of aPath per iteration.
inline void ReadAllWithLibavformat(benchmark::State& state, const std::string& aPath, const char* aFormat)
{
    const AVInputFormat* format = av_find_input_format(aFormat);
    int64_t packets = 0;
    uint64_t packetBytes = 0;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, aPath.c_str(), format, nullptr) != 0) {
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
    state.SetBytesProcessed(state.iterations() * FileSize(aPath));
}

// Starts the core and the library, then makes the file before the timed runs
// and reads it once so both readers find it in the page cache.
inline void InitMediaBenchmarks(int argc, char** argv, const std::string& (*aMakeFile)(), const char* aLabel)
{
    InitCoreBenchmarks(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const std::string& path = aMakeFile();
    if (path.empty())
        return;
    std::vector<char> buffer(1 << 20);
    if (FILE* fp = fopen(path.c_str(), "rb")) {
        while (fread(buffer.data(), 1, buffer.size(), fp) > 0) {
        }
        fclose(fp);
    }
    std::printf("%s file: %lld bytes\n", aLabel, static_cast<long long>(FileSize(path)));
}

// Runs the benchmarks and prints the time ratio of aOurs over aTheirs.
inline void RunAndPrintReadRatio(const char* aOurs, const char* aTheirs, const char* aLabel)
{
    MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Rate(aOurs);
    const double theirs = reporter.Rate(aTheirs);
    if (ours > 0 && theirs > 0) {
        const double ratio = theirs / ours;  // time ratio: ours over libavformat's
        std::printf("ratio halvic/libavformat %s read time: %.2f (goal <= 1.00): %s\n", aLabel, ratio,
                    ratio <= 1.0 ? "met" : "NOT met");
    }
}

}  // namespace hvbench

#endif
