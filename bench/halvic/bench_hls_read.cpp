// Handing out every record of a cached 10-minute HLS lecture (a 10-second
// clip looped with "-stream_loop N -c copy", cut into 2-second segments) by
// the HLS source with its clock run free (a manual clock moved far ahead on
// every play tick), against libavformat's HLS demuxer reading every packet of
// the same playlist in the same process and run (what "ffmpeg -i index.m3u8
// -c copy -f null -" does, without starting a program and probing the
// input). Prints the ratio of the times (goal <= 1.0),
// then checks that every pass handed out what libavformat's HLS demuxer reads
// from the same playlist: as many audio frames with the same bytes (both
// keep the ADTS headers) and as many video frames. Video bytes differ by
// form (length-prefixed NAL units, parameter sets apart, against Annex B
// access units) and are not compared.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <string>

#include "bench_media_support.h"
#include "bench_reader_sink.h"
#include "datapackage.h"
#include "hlsplayer.h"
#include "threadmgr.h"
#include "timesource.h"

namespace {

constexpr int kLectureSeconds = 600;
constexpr int kClipSeconds = 10;
// How far the manual clock moves on each play tick.
constexpr int64_t kTickStepMs = 10 * 1000;

// The lecture's folder (the source's cache) with hls/index.m3u8; empty when ffmpeg failed.
const std::string& LectureFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvic-bench-hls-XXXXXX").string();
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
        return pattern + "/";
    }();
    return folder;
}

// Bytes of the segments: both sides read them all, so their byte rates give the time ratio.
int64_t LectureBytes()
{
    int64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LectureFolder() + "hls"))
        bytes += static_cast<int64_t>(entry.file_size());
    return bytes;
}

void BM_HalvicHlsSource(benchmark::State& state)
{
    const std::string& folder = LectureFolder();
    if (folder.empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    CScopedManualTime clock;
    CThreadWrapper* thread = nullptr;
    if (CThreadManager::Instance()->CreateTaskThread(thread, true) != 0) {
        state.SkipWithError("no task thread");
        return;
    }
    const auto run = [thread](std::function<void()> fn) { hvbench::RunOn(thread, std::move(fn)); };
    hvbench::ReadTotals totals;
    for (auto _ : state) {
        hvbench::CountingReaderSink sink;
        CHlsPlayer* player = nullptr;
        run([&] {
            // A base URL nothing answers on: everything is in the cache.
            player = new CHlsPlayer(&sink, {"http://127.0.0.1:1/"}, "record.xml", "hls/index.m3u8", "", folder,
                                    200000, 0, "");
            if (player->Init(0, 1, 0) == 0 && sink.m_init == 0)
                player->Start(0, 1, 0);
        });
        if (sink.m_init != 0) {
            state.SkipWithError("init failed");
            break;
        }
        while (!sink.m_stopped) {
            // Every tick finds all loaded tags due: a step well beyond a
            // segment's span. A far larger one would only make the repeating
            // timers step over the missed periods one by one.
            clock.AdvanceMs(kTickStepMs);
            run([] {});
            run([] {});
        }
        run([&] {
            player->Stop();
            delete player;
        });
        totals += sink.m_totals;
    }
    thread->Stop();
    thread->Join();
    thread->Destory(0);
    state.SetBytesProcessed(state.iterations() * LectureBytes());
    hvbench::SetTotalsCounters(state, totals);
}

void BM_LibavformatHls(benchmark::State& state)
{
    const std::string& folder = LectureFolder();
    if (folder.empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    hvbench::ReadTotals totals;
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        if (!hvbench::ReadPacketsWithLibavformat(folder + "hls/index.m3u8", "hls", false, packet, totals)) {
            state.SkipWithError("libavformat could not open the playlist");
            break;
        }
    }
    av_packet_free(&packet);
    state.SetBytesProcessed(state.iterations() * LectureBytes());
    hvbench::SetTotalsCounters(state, totals);
}

BENCHMARK(BM_HalvicHlsSource)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_LibavformatHls)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// Every pass of our side handed out what libavformat reads from the playlist.
bool CheckCounts(const benchstats::RepetitionReporter& reporter)
{
    hvbench::ReadTotals theirs;
    AVPacket* packet = av_packet_alloc();
    const bool read = hvbench::ReadPacketsWithLibavformat(LectureFolder() + "hls/index.m3u8", "hls", false, packet,
                                                          theirs);
    av_packet_free(&packet);
    if (!read) {
        std::printf("  libavformat could not open the playlist  DIFFERENT\n");
        return false;
    }
    bool held = true;
    const auto check = [&](const char* what, const char* counter, double expected) {
        const std::vector<double>& ours = reporter.Counter("BM_HalvicHlsSource", counter);
        bool same = !ours.empty();
        for (double value : ours)
            same &= value == expected;
        held &= hvbench::PrintCountCheck(what, ours.empty() ? -1 : ours.front(), expected, same);
    };
    check("audio frames (every pass)", "audio_units", static_cast<double>(theirs.audioUnits));
    check("audio bytes (every pass)", "audio_bytes", static_cast<double>(theirs.audioBytes));
    check("video frames (every pass)", "video_units", static_cast<double>(theirs.videoUnits));
    return held;
}

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitMediaBenchmarks(argc, argv, LectureFolder, "HLS lecture folder");
    const int status =
        hvbench::RunAndPrintReadRatio("BM_HalvicHlsSource", "BM_LibavformatHls", "HLS lecture", CheckCounts);
    benchmark::Shutdown();
    return status;
}
