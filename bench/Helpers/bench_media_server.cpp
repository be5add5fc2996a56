// The loopback media server against nginx, both serving the same cached
// lesson folder (playlist, key, segments) over loopback in the same run, to
// one libcurl client fetching the lesson as a player does: playlist, key,
// then every segment in order. nginx is set up for static files (sendfile
// on, no access log); the media server as the app runs it (a secret first
// path segment, the user's folder only, the playlist's addresses moved onto
// its own). Prints the throughput ratio (goal at least 1.0x) for short and
// long segments.
#include "bench/halvic/bench_support.h"
#include "demo/live/NginxPeer.h"
#include "os/net/LocalFileServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kKiB = 1024;
// The media server's first path segment, as the app picks one.
constexpr char kSecretBase[] = "/3f9a0c1e5b7d2468ace013579bdf2468/";
// Each lesson holds this much of segments.
constexpr int64_t kLessonBytes = 64 * 1024 * kKiB;

struct Lesson {
    std::string prefix;  // "/<user>/<course>/<lesson>/"
    std::vector<std::string> files;
    int64_t bytes = 0;
};

// nginx and our server on one folder holding a lesson per segment size.
struct Servers {
    hvtest::NginxPeer nginx{hvtest::NginxPeer::Options{"", "", true}};
    os::net::LocalFileServer ours;
    std::string error;
    std::map<int64_t, Lesson> lessons;
};

Servers* g_servers = nullptr;

Servers* StartServers() {
    if (g_servers)
        return g_servers->error.empty() ? g_servers : nullptr;
    g_servers = new Servers();
    Servers& s = *g_servers;
    if (!s.nginx.Ok()) {
        s.error = "nginx did not start: " + s.nginx.Error();
        return nullptr;
    }
    for (int64_t segmentKiB : {256, 2048}) {
        Lesson lesson;
        lesson.prefix = "/7/12/" + std::to_string(segmentKiB) + "/";
        std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
        const int64_t count = kLessonBytes / (segmentKiB * kKiB);
        for (int64_t i = 0; i < count; ++i) {
            const std::string name = "id" + std::to_string(i);
            if (!s.nginx.WriteRandomFile(lesson.prefix.substr(1) + name, uint64_t(segmentKiB * kKiB))) {
                s.error = "lesson not written";
                return nullptr;
            }
            playlist += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + lesson.prefix + "tl_key\"\n#EXTINF:10,\n" +
                        lesson.prefix + name + "\n";
            lesson.files.push_back(name);
        }
        playlist += "#EXT-X-ENDLIST\n";
        s.nginx.WriteFile(lesson.prefix.substr(1) + "movie.m3u8", playlist);
        s.nginx.WriteFile(lesson.prefix.substr(1) + "tl_key", std::string(16, 'k'));
        lesson.files.insert(lesson.files.begin(), {"movie.m3u8", "tl_key"});
        lesson.bytes = count * segmentKiB * kKiB + int64_t(playlist.size()) + 16;
        s.lessons[segmentKiB] = lesson;
    }
    s.ours.mountFolder(QString::fromLatin1(kSecretBase), QString::fromStdString(s.nginx.Root()), std::chrono::seconds(0));
    s.ours.serveOnly({QStringLiteral("7")});
    s.ours.servePlaylistAddressesHere({QStringLiteral("http://127.0.0.1:8080/")});
    if (const auto error = s.ours.start(0)) {
        s.error = error->localizedDescription().toStdString();
        return nullptr;
    }
    return &s;
}

size_t CountBytes(char*, size_t size, size_t count, void* user) {
    *static_cast<int64_t*>(user) += int64_t(size * count);
    return size * count;
}

void FetchLesson(benchmark::State& state, bool ours) {
    Servers* servers = StartServers();
    if (!servers) {
        state.SkipWithError(g_servers->error.c_str());
        return;
    }
    const Lesson& lesson = servers->lessons.at(state.range(0));
    const std::string base = ours ? servers->ours.address().toStdString() + lesson.prefix.substr(1)
                                  : "http://127.0.0.1:" + std::to_string(int(servers->nginx.Port())) + lesson.prefix;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    int64_t received = 0;
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CountBytes);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    for (auto _ : state) {
        received = 0;
        for (const std::string& file : lesson.files) {
            const std::string url = base + file;
            curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
            if (curl_easy_perform(curl.get()) != CURLE_OK) {
                state.SkipWithError(("GET failed: " + url).c_str());
                return;
            }
        }
        if (received != lesson.bytes) {
            state.SkipWithError("lesson incomplete");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * lesson.bytes);
}

void BM_MediaServerLesson(benchmark::State& state) { FetchLesson(state, true); }
void BM_NginxLesson(benchmark::State& state) { FetchLesson(state, false); }

BENCHMARK(BM_MediaServerLesson)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_NginxLesson)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Repetitions interleaved in random order, so that a change of machine
    // load does not decide the ratio; a flag given on the command line wins.
    if (!benchstats::Initialize(argc, argv))
        return 2;
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int64_t segmentKiB : {256, 2048}) {
        const std::string arg = "/" + std::to_string(segmentKiB);
        const double ours = reporter.Rate("BM_MediaServerLesson" + arg);
        const double nginx = reporter.Rate("BM_NginxLesson" + arg);
        if (ours > 0 && nginx > 0)
            std::printf("%lld KiB segments (medians): media server %.1f MB/s, nginx %.1f MB/s\n",
                        static_cast<long long>(segmentKiB), ours / 1e6, nginx / 1e6);
        reporter.Report("loopback media server, " + std::to_string(segmentKiB) + " KiB segments (throughput)",
                        "nginx with sendfile", "BM_MediaServerLesson" + arg, "BM_NginxLesson" + arg,
                        benchstats::Goal::atLeast(1.0));
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    delete g_servers;
    curl_global_cleanup();
    return benchstats::verdict().exitStatus();
}
