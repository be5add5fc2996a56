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
#include "../bench_stats.h"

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

// Makes the private folder "halvic-bench-<aName>-XXXXXX" as MediaFolder(),
// removed at exit; empty when it cannot be made.
inline std::string MakeMediaFolder(const std::string& aName)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("halvic-bench-" + aName + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return std::string();
    MediaFolder() = pattern;
    std::atexit(RemoveMediaFolder);
    return pattern;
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

// What one side read in one pass over the file, by kind of stream.
struct ReadTotals {
    int64_t audioUnits = 0;
    uint64_t audioBytes = 0;
    int64_t videoUnits = 0;
    uint64_t videoBytes = 0;
    int64_t otherUnits = 0;
    uint64_t otherBytes = 0;

    ReadTotals& operator+=(const ReadTotals& aOther)
    {
        audioUnits += aOther.audioUnits;
        audioBytes += aOther.audioBytes;
        videoUnits += aOther.videoUnits;
        videoBytes += aOther.videoBytes;
        otherUnits += aOther.otherUnits;
        otherBytes += aOther.otherBytes;
        return *this;
    }
};

// Keeps the totals of one pass as the benchmark's counters (per iteration),
// so that the two sides' counts can be checked against each other.
inline void SetTotalsCounters(benchmark::State& state, const ReadTotals& aTotals)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audio_units"] = static_cast<double>(aTotals.audioUnits) / iterations;
    state.counters["audio_bytes"] = static_cast<double>(aTotals.audioBytes) / iterations;
    state.counters["video_units"] = static_cast<double>(aTotals.videoUnits) / iterations;
    state.counters["video_bytes"] = static_cast<double>(aTotals.videoBytes) / iterations;
    state.counters["other_units"] = static_cast<double>(aTotals.otherUnits) / iterations;
}

// FFmpeg's demuxer aFormat (null: guessed) reading every packet of aPath
// once, added to aTotals; with aPlain, as the plain demuxer
// (AVFMT_FLAG_NOPARSE): one packet per unit of the container, not re-framed
// by libavcodec's parsers. False when the input cannot be opened.
inline bool ReadPacketsWithLibavformat(const std::string& aPath, const char* aFormat, bool aPlain, AVPacket* aPacket,
                                       ReadTotals& aTotals)
{
    const AVInputFormat* format = aFormat ? av_find_input_format(aFormat) : nullptr;
    AVFormatContext* context = avformat_alloc_context();
    if (aPlain)
        context->flags |= AVFMT_FLAG_NOPARSE;
    if (avformat_open_input(&context, aPath.c_str(), format, nullptr) != 0)
        return false;
    while (av_read_frame(context, aPacket) >= 0) {
        const AVMediaType type = context->streams[aPacket->stream_index]->codecpar->codec_type;
        const auto size = static_cast<uint64_t>(aPacket->size);
        if (type == AVMEDIA_TYPE_AUDIO) {
            ++aTotals.audioUnits;
            aTotals.audioBytes += size;
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            ++aTotals.videoUnits;
            aTotals.videoBytes += size;
        } else {
            ++aTotals.otherUnits;
            aTotals.otherBytes += size;
        }
        av_packet_unref(aPacket);
    }
    avformat_close_input(&context);
    return true;
}

// FFmpeg's demuxer aFormat reading every packet of aPath per iteration (see
// ReadPacketsWithLibavformat).
inline void ReadAllWithLibavformat(benchmark::State& state, const std::string& aPath, const char* aFormat,
                                   bool aPlain = false)
{
    ReadTotals totals;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        if (!ReadPacketsWithLibavformat(aPath, aFormat, aPlain, packet, totals)) {
            state.SkipWithError("avformat_open_input failed");
            break;
        }
    }
    av_packet_free(&packet);
    benchmark::DoNotOptimize(totals);
    SetTotalsCounters(state, totals);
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
    // A folder (a lecture of many files) is read file by file.
    std::vector<std::string> files;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
    } else {
        files.push_back(path);
    }
    std::vector<char> buffer(1 << 20);
    long long bytes = 0;
    for (const std::string& file : files) {
        if (FILE* fp = fopen(file.c_str(), "rb")) {
            while (fread(buffer.data(), 1, buffer.size(), fp) > 0) {
            }
            fclose(fp);
        }
        bytes += static_cast<long long>(FileSize(file));
    }
    std::printf("%s: %lld bytes in %zu file(s)\n", aLabel, bytes, files.size());
}

// Prints a counter of both sides, and whether the check on them held.
inline bool PrintCountCheck(const char* aWhat, double aOurs, double aTheirs, bool aHeld)
{
    std::printf("  %-34s ours %14.0f  libavformat %14.0f  %s\n", aWhat, aOurs, aTheirs, aHeld ? "ok" : "DIFFERENT");
    return aHeld;
}

// The first repetition's value of a counter; -1 when it is missing.
inline double FirstCounter(const benchstats::RepetitionReporter& aReporter, const char* aName, const char* aCounter)
{
    const std::vector<double>& values = aReporter.Counter(aName, aCounter);
    return values.empty() ? -1 : values.front();
}

// Runs the benchmarks, prints the time ratio of aOurs over aTheirs with its
// spread over the repetitions, then aCheck's comparison of what each side
// read. 0, or 1 when a side failed or the counts disagree.
inline int RunAndPrintReadRatio(const char* aOurs, const char* aTheirs, const char* aLabel,
                                bool (*aCheck)(const benchstats::RepetitionReporter&),
                                const char* aTheirsName = "libavformat")
{
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string label = std::string("halvic ") + aLabel + " read / " + aTheirsName;
    if (reporter.PrintRatio(label, aOurs, aTheirs, false, benchstats::Goal::atMost(1.0))) {
        std::printf("what each side read, per pass:\n");
        if (!aCheck(reporter))
            benchstats::verdict().failed(label, "the sides read different things");
    }
    return benchstats::verdict().exitStatus();
}

}  // namespace hvbench

#endif
