// Handing out every record of a cached 10-minute HLS lecture (a 10-second
// clip looped with "-stream_loop N -c copy", cut into 2-second segments) by
// the HLS source with its clock run free (a manual clock moved far ahead on
// every play tick), against "ffmpeg -i index.m3u8 -c copy -f null -" on the
// same files in the same run. Prints the ratio of the times (goal <= 1.0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <string>

#include "bench_media_support.h"
#include "hlsplayer.h"
#include "msgqueue.h"
#include "threadmgr.h"
#include "timesource.h"

namespace {

constexpr int kLectureSeconds = 600;
constexpr int kClipSeconds = 10;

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

class FnMsg : public IMsg {
public:
    explicit FnMsg(std::function<void()> fn) : m_fn(std::move(fn)) {}
    int OnEventFire() override
    {
        m_fn();
        return 0;
    }

private:
    std::function<void()> m_fn;
};

class CountingSink : public IDFlvReaderSink {
public:
    void OnInit(int nResult, uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, CReaderRecordLists*, uint32_t,
                uint32_t) override
    {
        m_init = nResult;
    }
    void OnPackage(CReaderPackageList& packages) override { m_records += packages.size(); }
    void OnStop(uint32_t) override { m_stopped = true; }
    int OnDocIndex(CDocPageTimestampIndex*, uint32_t) override { return 0; }
    uint32_t OnGetAudioQueueLen() override { return 0; }

    int m_init = -1;
    int64_t m_records = 0;
    std::atomic<bool> m_stopped{false};
};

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
    const auto run = [thread](std::function<void()> fn) { thread->GetMsgQueue()->Send(new FnMsg(std::move(fn))); };
    int64_t records = 0;
    for (auto _ : state) {
        CountingSink sink;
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
            // Every tick finds all loaded tags due.
            clock.AdvanceMs(3600 * 1000);
            run([] {});
            run([] {});
        }
        run([&] {
            player->Stop();
            delete player;
        });
        records += sink.m_records;
    }
    thread->Stop();
    thread->Join();
    thread->Destory(0);
    state.SetBytesProcessed(state.iterations() * LectureBytes());
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}

void BM_FfmpegCopyToNull(benchmark::State& state)
{
    const std::string& folder = LectureFolder();
    if (folder.empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    for (auto _ : state) {
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i",
                                  folder + "hls/index.m3u8", "-c", "copy", "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * LectureBytes());
}

BENCHMARK(BM_HalvicHlsSource)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FfmpegCopyToNull)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// Our side must have handed out the lecture's records on every pass.
bool CheckRecords(const benchstats::RepetitionReporter& reporter)
{
    const std::vector<double>& records = reporter.Counter("BM_HalvicHlsSource", "records");
    bool held = !records.empty();
    for (double value : records)
        held &= value > 0 && value == records.front();
    std::printf("  records per pass: %.0f over %zu repetitions  %s\n", records.empty() ? 0.0 : records.front(),
                records.size(), held ? "ok" : "DIFFERENT");
    return held;
}

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitMediaBenchmarks(argc, argv, LectureFolder, "HLS lecture folder");
    const int status =
        hvbench::RunAndPrintReadRatio("BM_HalvicHlsSource", "BM_FfmpegCopyToNull", "HLS lecture", CheckRecords);
    benchmark::Shutdown();
    return status;
}
