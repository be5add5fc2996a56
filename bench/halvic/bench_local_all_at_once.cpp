// Handing over every package of a one-hour local lecture (a short clip looped
// with "-stream_loop N -c copy" into one FLV, and its record XML) by the local
// recorded-lecture source in its all-at-once mode (the whole lecture inside
// Start), against libavformat's FLV demuxer reading every packet of the same
// file in the same process and run (what "ffmpeg -i lecture.flv -c copy -f
// null -" does, without starting a program and probing the input). Prints
// the ratio of the times (goal <= 1.0), then checks that every pass handed
// over as many audio and video frames as libavformat reads (the AAC
// configuration and the AVC end of sequence are no packets of its).
#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>

#include "bench_media_support.h"
#include "bench_reader_sink.h"
#include "datapackage.h"
#include "dflvreaderimp.h"
#include "threadmgr.h"

namespace {

constexpr int kLectureSeconds = 3600;
constexpr int kClipSeconds = 10;

// The lecture's record XML; empty when ffmpeg failed.
const std::string& LectureXml()
{
    static const std::string xml = [] {
        const std::string pattern = hvbench::MakeMediaFolder("allatonce");
        if (pattern.empty())
            return std::string();
        const std::string clip = pattern + "/clip.flv";
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "testsrc2=size=160x90:rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=44100", "-t", std::to_string(kClipSeconds), "-c:v",
                                  "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac", "-b:a", "64k", "-f",
                                  "flv", clip}) ||
            !hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                                  std::to_string(kLectureSeconds / kClipSeconds - 1), "-i", clip, "-c", "copy", "-f",
                                  "flv", pattern + "/lecture.flv"}))
            return std::string();
        const std::string path = pattern + "/record.xml";
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf duration=\""
                            << kLectureSeconds << ".0004\" novideo=\"false\" videowidth=\"160\" videoheight=\"90\" "
                               "flv=\"lecture.flv\" ver=\"0\" audiocodec=\"10\">\n</conf>\n";
        return path;
    }();
    return xml;
}

const std::string& LectureFlv()
{
    static const std::string flv = LectureXml().empty() ? std::string() : hvbench::MediaFolder() + "/lecture.flv";
    return flv;
}

void BM_HalvicLocalAllAtOnce(benchmark::State& state)
{
    const std::string& xml = LectureXml();
    if (xml.empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    CThreadWrapper* thread = nullptr;
    if (CThreadManager::Instance()->CreateTaskThread(thread, true) != 0) {
        state.SkipWithError("no task thread");
        return;
    }
    hvbench::ReadTotals totals;
    bool failed = false;
    for (auto _ : state) {
        hvbench::CountingReaderSink sink;
        hvbench::RunOn(thread, [&] {
            // Data-only mode: no pacing, every package inside Start.
            IDFlvReader* reader = CreateDFlvReader(&sink, xml, "", 0, 0, 1, 0, "", 1, "");
            if (reader && reader->Init(0, 1, 1) == 0 && sink.m_init == 0)
                reader->Start(0, 1, 1);  // AAC frames with ADTS headers, as the player asks
            DestroyDFlvReader(reader);
        });
        if (!sink.m_stopped) {
            failed = true;
            break;
        }
        totals += sink.m_totals;
    }
    thread->Stop();
    thread->Join();
    thread->Destory(0);
    if (failed) {
        state.SkipWithError("the lecture did not play to its end");
        return;
    }
    state.SetBytesProcessed(state.iterations() * hvbench::FileSize(LectureFlv()));
    hvbench::SetTotalsCounters(state, totals);
}

void BM_LibavformatFlv(benchmark::State& state)
{
    if (LectureFlv().empty()) {
        state.SkipWithError("no lecture (ffmpeg failed)");
        return;
    }
    hvbench::ReadAllWithLibavformat(state, LectureFlv(), "flv");
}

BENCHMARK(BM_HalvicLocalAllAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_LibavformatFlv)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

bool CheckCounts(const benchstats::RepetitionReporter& reporter)
{
    bool held = true;
    const auto check = [&](const char* what, const char* counter) {
        const double ours = hvbench::FirstCounter(reporter, "BM_HalvicLocalAllAtOnce", counter);
        const double theirs = hvbench::FirstCounter(reporter, "BM_LibavformatFlv", counter);
        held &= hvbench::PrintCountCheck(what, ours, theirs, ours == theirs && ours > 0);
    };
    check("audio frames", "audio_units");
    check("video frames", "video_units");
    return held;
}

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitMediaBenchmarks(argc, argv, LectureFlv, "local lecture FLV");
    const int status = hvbench::RunAndPrintReadRatio("BM_HalvicLocalAllAtOnce", "BM_LibavformatFlv",
                                                     "local lecture all at once", CheckCounts);
    benchmark::Shutdown();
    return status;
}
