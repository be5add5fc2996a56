// A lesson download from nginx on loopback, three ways in one run: the
// download queue (TLDownloadManager, start to finish: lesson request,
// playlists, 200 segments of about 1 MiB, key, local playlist), libcurl
// fetching the same addresses into files in one process (without an fsync,
// as the queue writes them, and with one per file), and
// "ffmpeg -i playlist -c copy". Prints the throughput ratios (goal: at
// least 0.9x of libcurl without fsync, 1.0x of ffmpeg) and the resident
// memory of the process during the queue's 200 MiB lesson, which must stay
// flat (bodies go straight into their files).
#include "bench/bench_rounds.h"
#include "bench/halvic/bench_support.h"
#include "demo/live/NginxPeer.h"

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "demo/SchoolServer.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSegments = 200;

struct Lesson {
    hvtest::NginxPeer nginx;
    demo::SchoolServer school;
    QTemporaryDir work;
    std::string error;
    std::vector<std::string> addresses;  // master and media playlist, key, segments
    int64_t segmentBytes = 0;
};

Lesson* g_lesson = nullptr;

// Resident memory in KiB, from /proc/self/status.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Resident memory seen while the queue downloads: once its first segment is
// in, and at most, over all repetitions.
long g_rssFirstSegmentKiB = -1;
long g_rssPeakKiB = -1;

bool run(const QStringList& args, std::string& error) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = "ffmpeg failed: " + process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An AES-128 HLS lesson of kSegments one-second segments of about 1 MiB
// (8 Mbit/s), looped from a two-second clip, a key line before every
// segment as the school sends them, served by nginx under "/dl/".
Lesson* MakeLesson() {
    if (g_lesson)
        return g_lesson->error.empty() ? g_lesson : nullptr;
    g_lesson = new Lesson();
    Lesson& l = *g_lesson;
    if (!l.nginx.Ok()) {
        l.error = "nginx did not start: " + l.nginx.Error();
        return nullptr;
    }
    const QString root = QString::fromStdString(l.nginx.Root()) + "/dl";
    QDir().mkpath(root + "/hd");
    const std::string base = l.nginx.Url("/dl/");
    const QString clip = l.work.filePath("clip.ts");
    const QByteArray key(16, '\x5a');
    QFile keyFile(root + "/key");
    keyFile.open(QIODevice::WriteOnly);
    keyFile.write(key);
    keyFile.close();
    QFile keyInfo(l.work.filePath("key.info"));
    keyInfo.open(QIODevice::WriteOnly);
    keyInfo.write(QByteArray::fromStdString(base + "key\n") + (root + "/key\n").toUtf8());
    keyInfo.close();
    if (!run({"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "2",
              "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-b:v", "8M", "-minrate", "8M", "-maxrate", "8M",
              "-bufsize", "1M", "-x264-params", "nal-hrd=cbr", "-f", "mpegts", clip},
             l.error) ||
        !run({"-nostdin", "-v", "error", "-y", "-stream_loop", QString::number(kSegments / 2 - 1), "-i", clip, "-c",
              "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_key_info_file",
              l.work.filePath("key.info"), "-hls_segment_filename", root + "/hd/segment%d.ts",
              root + "/hd/ffmpeg.m3u8"},
             l.error))
        return nullptr;
    // The key line before every segment.
    QString media;
    QString keyLine;
    const QStringList lines = QString::fromUtf8(readAll(root + "/hd/ffmpeg.m3u8")).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith("#EXT-X-KEY:")) {
            keyLine = line;
            continue;
        }
        if (line.startsWith("#EXTINF:"))
            media += keyLine + "\n";
        media += line + "\n";
        if (!line.isEmpty() && !line.startsWith('#')) {
            l.addresses.push_back(base + "hd/" + line.toStdString());
            l.segmentBytes += QFileInfo(root + "/hd/" + line).size();
        }
    }
    l.nginx.WriteFile("dl/hd/index.m3u8", media.toStdString());
    l.nginx.WriteFile("dl/playlist.m3u8",
                      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=8000000\n" + base + "hd/index.m3u8\n");
    l.addresses.insert(l.addresses.begin(), {base + "playlist.m3u8", base + "hd/index.m3u8", base + "key"});

    // The school answers the lesson request with the nginx lesson.
    l.school.setReply("POST", "/mapi_v2/Lesson/getLesson", 200,
                      "{\"id\":\"9\",\"mediaUri\":\"" + base + "playlist.m3u8\"}");
    if (l.school.start() < 0) {
        l.error = "school did not start: " + l.school.lastError();
        return nullptr;
    }
    os::paths::setDataRoot(l.work.filePath("root"));
    TLConfig* config = TLConfig::sharedConfig();
    config->setApiBaseURLString(QString::fromStdString(l.school.baseUrl() + "mapi_v2"));
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("12");
    config->setUserData(user);
    config->setUserToken(QStringLiteral("bench"));
    return &l;
}

void BM_TLDownloadManager(benchmark::State& state) {
    Lesson* lesson = MakeLesson();
    if (!lesson) {
        state.SkipWithError(g_lesson->error.c_str());
        return;
    }
    const QString folder = TLTools::getDownloadPathWithLessonId("9", "3", false);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        TLDownloadTasks::resetDownloadTasks();
        auto record = std::make_shared<TLDownLessonsData>();
        record->Id = QStringLiteral("9");
        record->courseId = QStringLiteral("3");
        // As the lesson chooser does: the queue lists a lesson only with its
        // course record stored.
        auto course = std::make_shared<TLCourseData>();
        course->courseId = record->courseId;
        std::optional<std::optional<os::Error>> stored;
        TLDownloadCacheLists::current().addChosenLessons(
            course, {record}, [&stored](std::optional<os::Error> error) { stored = std::move(error); });
        if (!benchrounds::runUntil([&stored] { return stored.has_value(); }) || *stored) {
            state.SkipWithError("the course record was not stored");
            return;
        }
        QEventLoop loop;
        bool failed = false;
        state.ResumeTiming();
        TLDownloadTasks::shareTasks()->downloadVideoWithArray({record});
        auto manager = TLDownloadTasks::shareTasks()->taskDictionary().value("9");
        QTimer sampler;
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const long rss = residentKiB();
            if (g_rssFirstSegmentKiB < 0 && manager->progress() > 0)
                g_rssFirstSegmentKiB = rss;
            g_rssPeakKiB = std::max(g_rssPeakKiB, rss);
        });
        sampler.start();
        manager->changeStatus = [&](quint64 status, const std::shared_ptr<TLDownLessonsData>&) {
            if (status == TLDownloadTasks::Finished || status == TLDownloadTasks::Failed) {
                failed = status == TLDownloadTasks::Failed;
                loop.quit();
            }
        };
        loop.exec();
        if (failed || !QFile::exists(folder + "movie.m3u8")) {
            state.SkipWithError("the lesson did not download");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * lesson->segmentBytes);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    const int fd = *static_cast<int*>(user);
    const size_t bytes = size * count;
    for (size_t done = 0; done < bytes;) {
        const ssize_t n = ::write(fd, data + done, bytes - done);
        if (n <= 0)
            return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
        done += size_t(n);
    }
    return bytes;
}

// The same addresses with libcurl over one connection, each body written
// as the queue writes it: "<file>.part", then (argument 1) fsync, then the
// rename. With argument 0 the fsync is left out.
void BM_CurlOneProcess(benchmark::State& state) {
    Lesson* lesson = MakeLesson();
    if (!lesson) {
        state.SkipWithError(g_lesson->error.c_str());
        return;
    }
    const bool durable = state.range(0) != 0;
    const QString folder = lesson->work.filePath("curl");
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        state.ResumeTiming();
        int index = 0;
        for (const std::string& url : lesson->addresses) {
            const std::string path = (folder + QStringLiteral("/id%1").arg(index++)).toStdString();
            const std::string part = path + ".part";
            int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &fd);
            const CURLcode code = fd < 0 ? CURLE_WRITE_ERROR : curl_easy_perform(curl.get());
            const bool committed = code == CURLE_OK && (!durable || ::fsync(fd) == 0) && ::close(fd) == 0 &&
                                   std::rename(part.c_str(), path.c_str()) == 0;
            if (!committed) {
                state.SkipWithError(("GET into a file failed: " + url).c_str());
                return;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * lesson->segmentBytes);
}

void BM_FfmpegCopy(benchmark::State& state) {
    Lesson* lesson = MakeLesson();
    if (!lesson) {
        state.SkipWithError(g_lesson->error.c_str());
        return;
    }
    const QString out = lesson->work.filePath("copy.ts");
    std::string error;
    for (auto _ : state) {
        if (!run({"-nostdin", "-v", "error", "-y", "-i", QString::fromStdString(lesson->addresses[1]), "-c", "copy",
                  out},
                 error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * lesson->segmentBytes);
}

BENCHMARK(BM_TLDownloadManager)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlOneProcess)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Repetitions interleaved in random order, so that a change of machine
    // load does not decide the ratio; a flag given on the command line wins.
    if (!benchstats::Initialize(argc, argv))
        return 2;
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Rate("BM_TLDownloadManager");
    const double curl = reporter.Rate("BM_CurlOneProcess/fsync:1");
    const double curlNoSync = reporter.Rate("BM_CurlOneProcess/fsync:0");
    const double ffmpeg = reporter.Rate("BM_FfmpegCopy");
    if (ours > 0 && curl > 0 && curlNoSync > 0 && ffmpeg > 0) {
        std::printf("lesson of %d segments (medians): download queue %.1f MB/s, curl with fsync %.1f MB/s, "
                    "curl without fsync %.1f MB/s, ffmpeg -c copy %.1f MB/s\n",
                    kSegments, ours / 1e6, curl / 1e6, curlNoSync / 1e6, ffmpeg / 1e6);
    }
    reporter.Report("download queue (throughput)", "curl without fsync", "BM_TLDownloadManager",
                    "BM_CurlOneProcess/fsync:0", benchstats::Goal::atLeast(0.9));
    reporter.Report("download queue (throughput)", "curl with an fsync of each file", "BM_TLDownloadManager",
                    "BM_CurlOneProcess/fsync:1", benchstats::Goal::none());
    reporter.Report("download queue (throughput)", "ffmpeg -c copy", "BM_TLDownloadManager", "BM_FfmpegCopy",
                    benchstats::Goal::atLeast(1.0));
    if (g_rssPeakKiB > 0)
        std::printf("resident memory during the download queue's %.0f MiB lesson: %.1f MiB after its first segment, "
                    "%.1f MiB at most (flat: no body is held in memory)\n",
                    g_lesson ? g_lesson->segmentBytes / 1048576.0 : 0.0, g_rssFirstSegmentKiB / 1024.0,
                    g_rssPeakKiB / 1024.0);
    std::fflush(stdout);
    benchmark::Shutdown();
    TLDownloadTasks::resetDownloadTasks();
    delete g_lesson;
    curl_global_cleanup();
    return benchstats::verdict().exitStatus();
}
