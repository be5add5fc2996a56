// The simple GET into a file against `curl -o`, both fetching the same file
// of random bytes from a local nginx over loopback in the same run. Prints
// the throughput ratio (goal at least 0.8x) and the peak resident memory of
// our download for a 50 MiB and a 200 MiB file: it must not grow with the
// file size.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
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
#include <vector>

#include "bench_support.h"
#include "heartbeat.h"
#include "httpsimpleget.h"
#include "util.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool Accepts(uint16_t inPort)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(inPort);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

bool WriteRandomFile(const std::string& inPath, int64_t inSize)
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::ofstream out(inPath, std::ios::binary);
    std::vector<char> block(kMiB);
    for (int64_t left = inSize; left > 0; left -= kMiB) {
        random.read(block.data(), kMiB);
        out.write(block.data(), kMiB);
    }
    out.close();
    return static_cast<bool>(out) && static_cast<bool>(random);
}

int64_t FileSize(const std::string& inPath)
{
    struct stat st {};
    return stat(inPath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// A private nginx serving the random files, stopped at exit.
class NginxServer {
public:
    bool Start()
    {
        char pattern[] = "/tmp/hv-bench-get-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        m_folder = pattern;
        chmod(m_folder.c_str(), 0755);
        mkdir((m_folder + "/www").c_str(), 0755);
        mkdir((m_folder + "/tmp").c_str(), 0755);
        mkdir((m_folder + "/out").c_str(), 0700);
        for (int64_t mib : {50, 200}) {
            if (!WriteRandomFile(File(mib), mib * kMiB))
                return false;
        }
        m_port = FreePort();
        const std::string& d = m_folder;
        std::ofstream conf(d + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/error.log warn;\nevents { worker_connections 64; }\n"
             << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
             << "  client_body_temp_path " << d << "/tmp/body;\n  proxy_temp_path " << d << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << d << "/tmp/scgi;\n"
             << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << d << "/www;\n  }\n}\n";
        conf.close();
        m_pid = fork();
        if (m_pid == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", (d + "/").c_str(), "-c", (d + "/nginx.conf").c_str(), "-e",
                  (d + "/error.log").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && m_pid > 0; ++i) {
            if (Accepts(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    ~NginxServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGQUIT);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty())
            RemoveDirectory(m_folder, true);
    }

    std::string File(int64_t inMiB) const { return m_folder + "/www/random" + std::to_string(inMiB) + ".bin"; }
    std::string Url(int64_t inMiB) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/random" + std::to_string(inMiB) + ".bin";
    }
    std::string OutFile() const { return m_folder + "/out/download.bin"; }

private:
    std::string m_folder;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

NginxServer* g_server = nullptr;
bool g_serverOk = false;

NginxServer& Server()
{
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
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return -1;
}

void ResetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

class DoneSink : public IHttpSimpleGetSink {
public:
    void OnInit(int inResult, CHttpSimpleGet*) override
    {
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
            if (!sink.m_done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        state.PauseTiming();
        get->Destroy();
        int64_t peak = PeakRssKb();
        g_peakKb[mib] = std::max(g_peakKb[mib], peak);
        if (sink.m_result != 0 || FileSize(server.OutFile()) != mib * kMiB) {
            state.SkipWithError("download incomplete");
            break;
        }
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
        pid_t pid = fork();
        if (pid == 0) {
            execl("/usr/bin/curl", "curl", "-s", "-o", out.c_str(), url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || FileSize(out) != mib * kMiB) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mib * kMiB);
}

BENCHMARK(BM_SimpleGetToFile)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlToFile)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void PrintRatios(const hvbench::MedianRateReporter& inReporter)
{
    for (int64_t mib : {50, 200}) {
        std::string arg = "/" + std::to_string(mib);
        double ours = inReporter.Rate("BM_SimpleGetToFile" + arg);
        double curl = inReporter.Rate("BM_CurlToFile" + arg);
        if (ours > 0 && curl > 0) {
            std::printf("%lld MiB into a file (medians): simple GET %.1f MB/s, curl -o %.1f MB/s\n",
                        static_cast<long long>(mib), ours / 1e6, curl / 1e6);
            std::printf("ratio simple GET/curl throughput, %lld MiB: %.2fx (goal >= 0.80)\n",
                        static_cast<long long>(mib), ours / curl);
        }
    }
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
    delete g_server;
    g_server = nullptr;
    return 0;
}
