// Speed play at 2.0 of a one-hour lecture (a 1 kHz AAC tone of a short clip
// looped with "-stream_loop N -c copy" into one FLV, and its record XML) by
// the recorded-lecture player: the local source paced on a manual clock, the
// AAC decoder and SoundTouch's tempo change down to 16-bit PCM at 44000 Hz,
// against "ffmpeg -af atempo=2" making the same PCM from the same file.
// Prints the ratio of the CPU times (goal <= 1.0), and checks that both made
// the same half of the lecture's samples.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_media_support.h"
#include "offlineplayer.h"
#include "offlineplayersink.h"
#include "threadmgr.h"
#include "timesource.h"

namespace {

constexpr int kLectureSeconds = 3600;
constexpr int kClipSeconds = 10;
constexpr uint32_t kSpeedStep = 4;  // 2.0
constexpr int kRepetitions = 3;
// Clock steps: each hands the player a batch of this much lecture time.
constexpr int kTurnMs = 250;

const std::string& LectureXml()
{
    static const std::string xml = [] {
        const std::string pattern = hvbench::MakeMediaFolder("speed");
        if (pattern.empty())
            return std::string();
        const std::string clip = pattern + "/clip.flv";
        if (!hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "sine=frequency=1000:sample_rate=44100", "-t", std::to_string(kClipSeconds),
                                  "-c:a", "aac", "-b:a", "64k", "-f", "flv", clip}) ||
            !hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-stream_loop",
                                  std::to_string(kLectureSeconds / kClipSeconds - 1), "-i", clip, "-c", "copy", "-f",
                                  "flv", pattern + "/lecture.flv"}))
            return std::string();
        const std::string path = pattern + "/record.xml";
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf duration=\"" << kLectureSeconds
                            << ".0004\" novideo=\"true\" flv=\"lecture.flv\" ver=\"0\" audiocodec=\"10\">\n</conf>\n";
        return path;
    }();
    return xml;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class CountingSink : public IOfflinePlayerSink {
public:
    void OnInit(int32_t nResult, bool, uint32_t, CDocumentPageInfo*, int32_t, bool) override { m_init = nResult; }
    void OnAudio(uint32_t, const uint8_t*, uint32_t dwLength, uint16_t) override { m_bytes += dwLength; }
    void OnVideo(uint32_t, const uint8_t*, uint32_t) override {}
    void OnVideoParam(uint32_t, uint32_t, uint32_t, bool) override {}
    void OnPage(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnPageEx(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, const std::string&) override {}
    void OnGoToAnimationStep(int32_t) override {}
    void OnAnnotation(uint32_t, const char*) override {}
    void OnChat(const char*) override {}
    void OnSeek(uint32_t) override {}
    void OnBuffer(bool) override {}
    void OnStop() override { m_stopped = true; }
    void OnDocIndex(CDocumentPageInfo*, int32_t) override {}
    int32_t OnGetAudioQueueLen() override { return 0; }

    int m_init = -1;
    bool m_stopped = false;
    uint64_t m_bytes = 0;
};

// Our CPU seconds for the whole lecture at 2.0; negative on failure.
double OursOnce(CThreadWrapper* thread, CManualTimeSource& clock, uint64_t& outBytes)
{
    CountingSink sink;
    COfflinePlay* player = nullptr;
    bool started = false;
    const double before = CpuSeconds(RUSAGE_SELF);
    hvbench::RunOn(thread, [&] {
        player = new COfflinePlay("", 1, 2, "bench", 3, 2, 0, "", 1, false, 0);
        started = player->Play(LectureXml(), &sink, 1, "", "", 0, 1, "") == 0 && sink.m_init == 0 &&
                  player->SpeedPlay(kSpeedStep) == 0;
    });
    // The source paces on the clock.
    for (int turn = 0; started && !sink.m_stopped && turn < kLectureSeconds * 2000 / kTurnMs; ++turn) {
        clock.AdvanceMs(kTurnMs);
        hvbench::RunOn(thread, [] {});
    }
    hvbench::RunOn(thread, [&] { delete player; });
    const double spent = CpuSeconds(RUSAGE_SELF) - before;
    outBytes = sink.m_bytes;
    return started && sink.m_stopped ? spent : -1.0;
}

double TheirsOnce(uint64_t& outBytes)
{
    const std::string out = hvbench::MediaFolder() + "/atempo.pcm";
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const bool ok = hvbench::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i",
                                         hvbench::MediaFolder() + "/lecture.flv", "-vn", "-af", "atempo=2", "-ar",
                                         "44000", "-ac", "1", "-f", "s16le", out});
    const double spent = CpuSeconds(RUSAGE_CHILDREN) - before;
    outBytes = ok ? static_cast<uint64_t>(hvbench::FileSize(out)) : 0;
    return ok ? spent : -1.0;
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string kPath = "speed play 2.0 of a one-hour lecture (CPU time)";
    if (LectureXml().empty()) {
        benchstats::verdict().failed(kPath, "no lecture (ffmpeg failed)");
        return benchstats::verdict().exitStatus();
    }
    CScopedManualTime clock;
    CThreadWrapper* thread = nullptr;
    if (CThreadManager::Instance()->CreateTaskThread(thread, true) != 0) {
        benchstats::verdict().failed(kPath, "no task thread");
        return benchstats::verdict().exitStatus();
    }
    double ours[kRepetitions];
    double theirs[kRepetitions];
    uint64_t ourBytes = 0;
    uint64_t theirBytes = 0;
    bool ok = true;
    for (int i = 0; i < kRepetitions && ok; ++i) {
        ours[i] = OursOnce(thread, clock.Clock(), ourBytes);
        theirs[i] = TheirsOnce(theirBytes);
        ok = ours[i] >= 0 && theirs[i] >= 0;
        std::printf("  pass %d: ours %.2f s CPU, ffmpeg atempo=2 %.2f s CPU\n", i + 1, ours[i], theirs[i]);
    }
    thread->Stop();
    thread->Join();
    thread->Destory(0);
    if (!ok) {
        benchstats::verdict().failed(kPath, "a pass failed");
        return benchstats::verdict().exitStatus();
    }
    std::sort(ours, ours + kRepetitions);
    std::sort(theirs, theirs + kRepetitions);
    benchstats::verdict().compare(kPath, "ffmpeg atempo=2", ours[kRepetitions / 2], theirs[kRepetitions / 2],
                                  benchstats::Goal::atMost(1.0));
    // Half the lecture at 44000 Hz, 16-bit mono: within a second of ffmpeg's
    // (the looped clip is a little longer than its nominal length).
    const double half = kLectureSeconds / 2.0 * 44000.0 * 2.0;
    const bool samples = std::fabs(static_cast<double>(ourBytes) - static_cast<double>(theirBytes)) < 88000.0 &&
                         std::fabs(static_cast<double>(ourBytes) - half) < 0.01 * half;
    std::printf("check PCM bytes: ours %llu, ffmpeg %llu, half the lecture %.0f: %s\n",
                static_cast<unsigned long long>(ourBytes), static_cast<unsigned long long>(theirBytes), half,
                samples ? "ok" : "MISMATCH");
    if (!samples)
        benchstats::verdict().failed(kPath, "the sides decoded different lengths");
    return benchstats::verdict().exitStatus();
}
