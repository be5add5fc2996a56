// CPU of the RTMP live player on a one-minute 720p H.264/AAC stream from
// nginx, against ffmpeg decoding the same stream to nothing
// ("ffmpeg -i rtmp://... -f null -"), in the same run: one ffmpeg publishes
// the minute in real time while both play it.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"
#include "liveplayerowner.h"
#include "rtmpplayer.h"
#include "rtmpplayersink.h"
#include "tests/halvic/peers/null_player_sink.h"
#include "util.h"

extern char** environ;

namespace {

constexpr const char* kConfId = "bench-live";
constexpr double kGoal = 1.10;
const std::string kPath = "RTMP live player, 45 s of 720p (CPU time)";

// Takes what a class delivers and lets it go, as a cheap SDK would.
class NullSink : public hvtest::NullPlayerSink {
public:
    void OnAudioData(uint32_t, const uint8_t*, uint32_t, uint32_t) override { ++audio; }
    void OnVideoData(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) override { ++video; }

    std::atomic<uint64_t> audio{0};
    std::atomic<uint64_t> video{0};
};

class JoinOwner : public ILivePlayerOwner {
public:
    void OnJoin(int nResult) override { joined = nResult; }
    void OnReconnecting() override {}
    void SetUserStatus(const UserStatusRecord&) override {}
    std::atomic<int> joined{0};
};

double Seconds(const timeval& inTime)
{
    return static_cast<double>(inTime.tv_sec) + static_cast<double>(inTime.tv_usec) / 1e6;
}

double ProcessCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

pid_t Spawn(const std::vector<std::string>& inArgs)
{
    std::vector<char*> argv;
    for (const std::string& arg : inArgs)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child; its CPU seconds, or -1 when it failed.
double WaitCpu(pid_t inPid)
{
    int status = 0;
    rusage usage{};
    if (inPid <= 0 || wait4(inPid, &status, 0, &usage) != inPid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitCoreBenchmarks(argc, argv);
    if (!demo::RtmpLiveSource::Available()) {
        benchstats::verdict().failed(kPath, "nginx with the RTMP module is not installed");
        return benchstats::verdict().exitStatus();
    }
    demo::RtmpLiveSource::Options options;
    options.application = kConfId;
    demo::RtmpLiveSource nginx(options);
    if (!nginx.Ok()) {
        benchstats::verdict().failed(kPath, "nginx did not start: " + nginx.Error());
        return benchstats::verdict().exitStatus();
    }
    // A 10-second 720p clip, looped to a minute without re-encoding.
    std::string error;
    const std::string clip = hvtest::MakeMediaFixture(
        "bench_live_720p_10s.flv",
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=10", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2M",
         "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-shortest"},
        &error);
    const std::string minute = clip.empty() ? std::string()
                                            : hvtest::MakeMediaFixture("bench_live_720p_60s.flv",
                                                                       {"-stream_loop", "5", "-i", clip, "-c", "copy"},
                                                                       &error);
    if (minute.empty()) {
        benchstats::verdict().failed(kPath, "the stream could not be made: " + error);
        return benchstats::verdict().exitStatus();
    }
    char portLine[64];
    std::snprintf(portLine, sizeof(portLine), "%u", static_cast<unsigned>(nginx.Port()));
    const std::string home = hvtest::MediaFixtureFolder() + "/bench-home";
    RemoveDirectory(home, true);
    const std::string conf = home + "/conf";
    std::string mkdir = "mkdir -p '" + conf + "'";
    if (std::system(mkdir.c_str()) != 0) {
        benchstats::verdict().failed(kPath, "no home folder");
        return benchstats::verdict().exitStatus();
    }
    if (FILE* cfg = std::fopen((conf + "/setup.cfg").c_str(), "w")) {
        std::fprintf(cfg, "[general]\nRtmpPort=%s\n", portLine);
        std::fclose(cfg);
    }
    setenv("HOME", home.c_str(), 1);
    ResetHomeDir();

    CThreadWrapper* thread = nullptr;
    CThreadManager::Instance()->CreateTaskThread(thread, true);
    NullSink sink;
    JoinOwner owner;
    std::unique_ptr<CRtmpPlayer> player;
    const std::string streamUrl = "rtmp://127.0.0.1:" + std::string(portLine) + "/" + kConfId + "/1.flv";

    // The stream runs first; both players then join it and play the same 45 seconds.
    const pid_t publisher = Spawn({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-i", minute,
                                   "-c", "copy", "-f", "flv", "-rtmp_playpath", "1.flv", streamUrl});
    usleep(1500000);
    const double before = ProcessCpu();
    hvbench::RunOn(thread, [&] {
        player = std::make_unique<CRtmpPlayer>(1, 2, "bench", "http://127.0.0.1/", 0, 2, 0,
                                               hvtest::MediaFixtureFolder() + "/bench-cache", 0, 0);
        player->SetOwner(&owner, "127.0.0.1", "127.0.0.1", false, UserStatusRecord{});
        player->Join(&sink, 1, kConfId, "bench", "", 0, 0);
    });
    // ffmpeg would cut ".flv" off a stream name taken from the address.
    const pid_t reader = Spawn({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-rtmp_playpath", "1.flv",
                                "-i", streamUrl, "-t", "45", "-f", "null", "-"});
    const double readerCpu = WaitCpu(reader);
    hvbench::RunOn(thread, [&] {
        player->Leave(0);
        player.reset();
    });
    const double playerCpu = ProcessCpu() - before;
    const int joined = owner.joined.load();
    kill(publisher, SIGTERM);
    const double publisherCpu = WaitCpu(publisher);
    thread->Stop();
    thread->Join();
    thread->Destory(0);

    if (joined != 6) {
        benchstats::verdict().failed(kPath, "the player did not join: " + std::to_string(joined));
        return benchstats::verdict().exitStatus();
    }
    (void)publisherCpu;
    if (readerCpu <= 0) {
        benchstats::verdict().failed(kPath, "ffmpeg failed");
        return benchstats::verdict().exitStatus();
    }
    std::printf("45 s of a 720p H.264/AAC stream from nginx: RTMP player %.2f s CPU (%llu pictures, %llu audio frames), "
                "ffmpeg -f null %.2f s CPU\n",
                playerCpu, static_cast<unsigned long long>(sink.video.load()),
                static_cast<unsigned long long>(sink.audio.load()), readerCpu);
    benchstats::verdict().compare(kPath, "ffmpeg -f null", playerCpu, readerCpu, benchstats::Goal::atMost(kGoal));
    return benchstats::verdict().exitStatus();
}
