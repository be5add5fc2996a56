// The simple GET into a file against `curl -o`, both fetching the same file
// of random bytes from a local nginx over loopback in the same run. Prints
// the throughput ratio (goal at least 0.8x) and the peak resident memory of
// our download for a 50 MiB and a 200 MiB file: it must not grow with the
// file size.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bench_support.h"
#include "demo/live/NginxPeer.h"
#include "heartbeat.h"
#include "httpsimpleget.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// Returns -1 when the file can't be read by stat. Since -1 equals no expected size, a missing
// download fails the same size check as a short one.
int64_t FileSize(const std::string& inPath)
{
    struct stat st {};
    return stat(inPath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The demo's nginx, tuned for throughput, serving the random files; stopped at exit.
class NginxServer {
public:
    NginxServer() : m_nginx(Tuned()) {}
    bool Start()
    {
        // mkdir must create the folder itself: one that already exists also makes it fail, and the
        // server then counts as not started.
        if (!m_nginx.Ok() || mkdir(OutFolder().c_str(), 0700) != 0)
            return false;
        // These sizes must cover the Arg() values registered below and the list in PrintRatios. A
        // new Arg without a file here would request a name that was not written.
        for (int64_t mib : {50, 200}) {
            if (!m_nginx.WriteRandomFile(Name(mib), static_cast<uint64_t>(mib * kMiB)))
                return false;
        }
        return true;
    }

    std::string Url(int64_t inMiB) const { return m_nginx.Url("/" + Name(inMiB)); }
    std::string OutFile() const { return OutFolder() + "/download.bin"; }

private:
    // Static because it runs in the constructor's initialiser list, before m_nginx exists.
    static hvtest::NginxPeer::Options Tuned()
    {
        hvtest::NginxPeer::Options options;
        options.throughput = true;
        return options;
    }
    static std::string Name(int64_t inMiB) { return "random" + std::to_string(inMiB) + ".bin"; }
    std::string OutFolder() const { return m_nginx.Folder() + "/out"; }

    hvtest::NginxPeer m_nginx;
};

// A plain pointer, so nothing stops the server by itself: main() deletes it after the last
// benchmark.
NginxServer* g_server = nullptr;
bool g_serverOk = false;

NginxServer& Server()
{
    // Only the first call tries to start the server. A failure is remembered in g_serverOk, so
    // later benchmarks skip at once instead of trying again.
    if (!g_server) {
        g_server = new NginxServer();
        g_serverOk = g_server->Start();
    }
    return *g_server;
}

// The started server, or null once the run is marked skipped.
NginxServer* StartedServer(benchmark::State& state)
{
    NginxServer& server = Server();
    if (!g_serverOk) {
        state.SkipWithError("nginx did not start");
        return nullptr;
    }
    return &server;
}

// The peak resident set (VmHWM) in kB; writing "5" to clear_refs starts it
// anew from the current resident set.
int64_t PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 tests for a prefix. The 6 steps over "VmHWM:", then atoll skips
        // the blanks and stops at the unit, so "VmHWM:   51200 kB" gives 51200.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return -1;
}

void ResetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    // The stream is flushed when it closes on return, so the reset has been written before the
    // caller goes on.
    clear << "5";
}

// Turns the callbacks into a flag the benchmark polls. The fields have no lock, so the callbacks
// must come on the thread that reads them.
class DoneSink : public IHttpSimpleGetSink {
public:
    void OnInit(int inResult, CHttpSimpleGet*) override
    {
        // Only a failed init ends the wait here; after a successful one the result comes with
        // OnEnd.
        if (inResult != 0) {
            m_result = inResult;
            m_done = true;
        }
    }
    void OnEnd(int inResult, CHttpSimpleGet*) override
    {
        m_result = inResult;
        m_done = true;
    }
    bool m_done = false;
    int m_result = -1;
};

// Largest peak per file size, over the repetitions.
std::map<int64_t, int64_t> g_peakKb;

void BM_SimpleGetToFile(benchmark::State& state)
{
    const int64_t mib = state.range(0);
    NginxServer* started = StartedServer(state);
    if (!started)
        return;
    NginxServer& server = *started;
    for (auto _ : state) {
        state.PauseTiming();
        unlink(server.OutFile().c_str());
        // Without this the peak of an earlier 200 MiB run would be reported for a following 50 MiB
        // one, as all runs share this process.
        ResetPeakRss();
        CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
        DoneSink sink;
        state.ResumeTiming();
        if (get->Init(server.Url(mib), server.OutFile(), &sink, false, false) != 0) {
            state.SkipWithError("Init failed");
            break;
        }
        // As a host does: a heartbeat every 10 ms.
        while (!sink.m_done) {
            OPHeartBeat();
            // Asked again after the heartbeat, which may have finished the download; otherwise a
            // needless 10 ms sleep would count in the measured time.
            if (!sink.m_done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        state.PauseTiming();
        get->Destroy();
        int64_t peak = PeakRssKb();
        // A new map entry starts at 0, so a failed reading of -1 can't replace a real peak.
        g_peakKb[mib] = std::max(g_peakKb[mib], peak);
        if (sink.m_result != 0 || FileSize(server.OutFile()) != mib * kMiB) {
            state.SkipWithError("download incomplete");
            break;
        }
        // Pairs with the pause above: the library expects a running timer at the end of the loop
        // and at the next PauseTiming.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mib * kMiB);
    state.counters["peak_rss_MiB"] = static_cast<double>(g_peakKb[mib]) / 1024.0;
}

void BM_CurlToFile(benchmark::State& state)
{
    const int64_t mib = state.range(0);
    NginxServer* started = StartedServer(state);
    if (!started)
        return;
    NginxServer& server = *started;
    const std::string url = server.Url(mib);
    const std::string out = server.OutFile();
    for (auto _ : state) {
        state.PauseTiming();
        unlink(out.c_str());
        state.ResumeTiming();
        // The fork and curl's own start-up lie inside the timed part, so they count in curl's
        // rate.
        pid_t pid = fork();
        if (pid == 0) {
            execl("/usr/bin/curl", "curl", "-s", "-o", out.c_str(), url.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit keeps the child from flushing the parent's copied
            // stdio buffers or running its exit handlers, and 127 makes the parent's status check
            // fail.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // The size is checked too, because curl without -f exits with 0 even when the server
        // answers with an error page.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || FileSize(out) != mib * kMiB) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mib * kMiB);
}

// Wall time is needed: our side sleeps between heartbeats and curl works in another process, so
// this thread's CPU time would miss much of the work. One iteration is one download, and the five
// repetitions give the median.
BENCHMARK(BM_SimpleGetToFile)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlToFile)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void PrintRatios(const hvbench::MedianRateReporter& inReporter)
{
    for (int64_t mib : {50, 200}) {
        // Gives "/50" or "/200", the "function/args" key under which the reporter stores the
        // medians.
        std::string arg = "/" + std::to_string(mib);
        double ours = inReporter.Rate("BM_SimpleGetToFile" + arg);
        double curl = inReporter.Rate("BM_CurlToFile" + arg);
        if (ours > 0 && curl > 0)
            std::printf("%lld MiB into a file (medians): simple GET %.1f MB/s, curl -o %.1f MB/s\n",
                        static_cast<long long>(mib), ours / 1e6, curl / 1e6);
        // Called even without figures, since a missing rate must fail the run. With medians of 900
        // and 1000 MB/s the ratio is 0.9, which meets the goal of 0.8.
        inReporter.Report("simple GET " + std::to_string(mib) + " MiB into a file (throughput)", "curl -o",
                          "BM_SimpleGetToFile" + arg, "BM_CurlToFile" + arg, benchstats::Goal::atLeast(0.8));
    }
    // count() looks without inserting, so a size that was filtered out prints no line instead of a
    // peak of 0.
    if (g_peakKb.count(50) && g_peakKb.count(200))
        std::printf("peak resident memory of the simple GET: %.1f MiB for 50 MiB, %.1f MiB for 200 MiB\n",
                    static_cast<double>(g_peakKb[50]) / 1024.0, static_cast<double>(g_peakKb[200]) / 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitCoreBenchmarks(argc, argv);
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    // Harmless when no benchmark asked for the server, as the pointer is then still null.
    delete g_server;
    g_server = nullptr;
    return benchstats::verdict().exitStatus();
}
