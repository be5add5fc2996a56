// The record download: one per process, progress every 5 seconds on the
// manual clock, a stop and a resume from the bookkeeping files; and a host
// process killed at seeded points of a rate-limited download and started
// again until the lecture is complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include "../ucbase/logcapture.h"
#include "demo/halvic/LectureFixtures.h"
#include "demo/live/NginxPeer.h"
#include "dflvdownload.h"
#include "recorddownload.h"
#include "remoteplayback.h"
#include "simple_get_test_support.h"
#include "vod_test_support.h"

using namespace hvtest;

namespace {

// The host program, built beside this test.
std::string ChildProgram()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "halvic_vod_download_child").string();
}

class RecordDownloadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_thread.Run([] { return StopDownloadFlv(); });
        m_thread.Finish();
    }
    int Download(const std::string& inUrl, bool inResume)
    {
        return m_thread.Run([&] {
            return DownloadFlv(inUrl, m_save.File("record.xml.xml"), m_save.Path(), inResume, &m_sink, 2, "");
        });
    }
    // Waits until the download stands at the percentage, then moves the clock
    // one report period: true when the sink heard it. The transfers run on
    // the same clock, so it stands still while they do (moving it would fire
    // their silence timers and start them over).
    bool WaitPercent(uint32_t inPercent)
    {
        const bool reached = WaitFor(
            [&] {
                return m_thread.Run([] {
                    CRecordDownload* download = GetCurrentRecordDownload();
                    return download ? static_cast<int>(download->GetRemote()->DownloadPercent()) : -1;
                }) == static_cast<int>(inPercent);
            },
            60000, 5);
        if (!reached)
            return false;
        m_thread.Advance(CRecordDownload::kProgressIntervalSec * 1000);
        const auto p = m_sink.Percents();
        return !p.empty() && p.back() == inPercent;
    }

    NginxPeer m_nginx;
    SaveFolder m_save;
    RecordingDownloadSink m_sink;
    VodThread m_thread;
};

TEST_F(RecordDownloadTest, OneDownloadAtATimeReportingEveryFiveSeconds)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    m_nginx.WriteFile("lec/record.xml", "not a record");
    LogCapture log;
    ASSERT_EQ(Download(m_nginx.Url("/lec/record.xml"), false), 0);
    EXPECT_EQ(Download(m_nginx.Url("/lec/record.xml"), false), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(log.Contains("DownloadFlv,HAVE instatnce"));
    m_thread.Advance(4999);
    EXPECT_TRUE(m_sink.Percents().empty());
    m_thread.Advance(1);
    EXPECT_EQ(m_sink.Percents().size(), 1u);
    m_thread.Advance(4999);
    EXPECT_EQ(m_sink.Percents().size(), 1u);
    // An unreadable record XML shows as the failure percentage.
    EXPECT_TRUE(WaitPercent(255));
    EXPECT_EQ(m_thread.Run([] { return StopDownloadFlv(); }), 0);
    EXPECT_EQ(GetCurrentRecordDownload(), nullptr);
    const size_t reports = m_sink.Percents().size();
    m_thread.Advance(10000);
    EXPECT_EQ(m_sink.Percents().size(), reports);  // stopped: no more reports
    ASSERT_EQ(Download(m_nginx.Url("/lec/record.xml"), false), 0);  // a new one may start
}

TEST_F(RecordDownloadTest, StopThenDownloadResumesFromTheBookkeeping)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    Lecture lecture = MakeLecture(LectureOptions{});
    ASSERT_FALSE(lecture.xmlPath.empty());
    ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    std::filesystem::remove(m_nginx.Root() + "/lec/photo1.jpg");
    ASSERT_EQ(Download(m_nginx.Url("/lec/record.xml"), false), 0);
    ASSERT_TRUE(WaitPercent(255));
    EXPECT_GT(m_sink.LastBytes(), 0);
    ASSERT_EQ(m_thread.Run([] { return StopDownloadFlv(); }), 0);
    m_thread.Run([] { return 0; });
    EXPECT_NE(m_save.Read(CRemotePlayback::kListFile), "<missing>");

    ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    // The sink ends the download from inside its report, as the service does.
    m_sink.m_onReport = [](uint32_t p) {
        if (p == 100)
            StopDownloadFlv();
    };
    // The resume asks for the missing file alone.
    m_thread.Run([&] {
        EXPECT_EQ(DownloadFlv(m_nginx.Url("/lec/record.xml"), m_save.File("record.xml.xml"), m_save.Path(), true,
                              &m_sink, 2, ""),
                  0);
        CRemotePlayback* remote = GetCurrentRecordDownload()->GetRemote();
        EXPECT_EQ(remote->GetRemainingList(), std::list<std::string>{"photo1.jpg"});
        EXPECT_TRUE(remote->GetMainName().empty());
        return 0;
    });
    ASSERT_TRUE(WaitPercent(100));
    EXPECT_TRUE(WaitUntil([] { return GetCurrentRecordDownload() == nullptr; }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return CountRequests(m_nginx.AccessLog(), "/lec/photo1.jpg") >= 2; }, 60000));
    EXPECT_EQ(m_save.Read("photo1.jpg"), lecture.photos[0].bytes);
    for (const char* name : {CRemotePlayback::kPathFile, CRemotePlayback::kListFile, CRemotePlayback::kCountFile})
        EXPECT_EQ(m_save.Read(name), "<missing>") << name;
}

// The host program in a child process, its standard output read through a
// pipe; killed and reaped when the object goes (an assertion ends the test
// early), and by the kernel should this test process die first.
class DownloadChild {
public:
    explicit DownloadChild(const std::vector<std::string>& inArgs)
    {
        std::vector<char*> argv;
        for (const std::string& arg : inArgs)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(126);
            dup2(fds[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0)
            close(fds[0]);
        else
            m_out = fds[0];
    }
    ~DownloadChild()
    {
        Kill();
        if (m_out >= 0)
            close(m_out);
    }
    DownloadChild(const DownloadChild&) = delete;
    DownloadChild& operator=(const DownloadChild&) = delete;

    bool Started() const { return m_pid > 0 && m_out >= 0; }
    // Waits (bounded) for a line of its output, or for its end (an empty
    // line); false when neither came in time.
    bool ReadLine(int inMaxMs, std::string& outLine)
    {
        outLine.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p = {m_out, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char c = 0;
            const ssize_t n = read(m_out, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                return true;
            outLine += c;
        }
    }
    // SIGKILL, then the wait status.
    int Kill()
    {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        return Reap();
    }
    // The wait status once it ended.
    int Reap()
    {
        if (m_pid > 0) {
            while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;
};

// The host process is killed at seeded points (record XML, media, the same
// media resumed, data files); every restart resumes as the download service
// would, and the last one leaves the lecture whole. The child stops itself at
// each point, so a kill lands neither before it nor after the download ended,
// whatever the load; the waits end on its word or its exit.
TEST(RecordDownloadKill, RepeatedKillsStillEndWithTheWholeLecture)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    LectureOptions options;
    options.version = 3;
    Lecture lecture = MakeLecture(options);
    ASSERT_FALSE(lecture.xmlPath.empty());
    // The download copies media bytes without reading them: a first file of
    // several flushes, seconds long at the limited rate, lets the cuts land
    // inside it.
    const std::string firstMedia = lecture.media.front().name;
    const std::string clip = ReadWholeFile(lecture.Path(firstMedia));
    ASSERT_FALSE(clip.empty());
    std::string longMedia;
    while (longMedia.size() < 6 * CHttpSimpleGet::kFlushBytes + 1000)
        longMedia += clip;
    ASSERT_TRUE(WriteTextFile(lecture.Path(firstMedia), longMedia));
    ServeLecture(lecture.folder, nginx.Root() + "/lec");
    const auto source = FolderFiles(lecture.folder);
    std::set<std::string> expected;
    for (const auto& [name, bytes] : source) {
        // Without a conference id the reader honours no named chat file.
        if (std::filesystem::path(name).extension() != ".swf" && name != lecture.chatFile)
            expected.insert(name);
    }
    SaveFolder save;
    const std::string url = nginx.Url("/slow/lec/record.xml");
    const std::string saveFile = save.File("record.xml");

    auto size = [&](const std::string& name) -> int64_t {
        std::error_code ec;
        auto n = std::filesystem::file_size(save.File(name), ec);
        return ec ? -1 : static_cast<int64_t>(n);
    };
    auto listed = [&] {
        std::vector<std::string> names;
        CRemotePlayback::ParseDownloadList(save.Read(CRemotePlayback::kListFile), names);
        return names;
    };
    auto dataCount = [](const std::vector<std::string>& names) {
        return std::count_if(names.begin(), names.end(), [](const std::string& n) {
            return !CRemotePlayback::IsMediaName(n);
        });
    };
    auto folder = [&] {
        std::string files;
        for (const auto& [name, bytes] : FolderFiles(save.Path()))
            files += name + ":" + std::to_string(bytes.size()) + " ";
        return files;
    };
    const int64_t flush = static_cast<int64_t>(CHttpSimpleGet::kFlushBytes);
    std::mt19937 random(36);
    const int64_t firstCut = 1 + static_cast<int64_t>(random() % static_cast<uint32_t>(2 * flush));
    const int64_t secondCut = 3 * flush + 1 + static_cast<int64_t>(random() % static_cast<uint32_t>(2 * flush));
    std::vector<std::string> listedAtMedia;

    struct Point {
        const char* name;
        const char* step;  // what the child lets happen before it holds
        std::string file;  // and what it waits for on disk
        int64_t bytes;
        std::function<void()> check;  // the folder the kill left
    };
    const std::vector<Point> points = {
        {"record XML", "start", "record.xml.xml.tmp", 1,
         [&] {
             EXPECT_GT(size("record.xml.xml.tmp"), 0);
             EXPECT_EQ(size("record.xml.xml"), -1) << "the XML was never read";
             EXPECT_EQ(size(CRemotePlayback::kListFile), -1);
         }},
        {"media", "listed", firstMedia, firstCut,
         [&] {
             // Nothing was counted done: every file is listed.
             listedAtMedia = listed();
             std::set<std::string> files = {"record.xml"};
             for (const std::string& name : listedAtMedia)
                 files.insert(CRemotePlayback::LocalName(name));
             EXPECT_EQ(files, expected);
             EXPECT_GE(dataCount(listedAtMedia), 2) << "the data point needs a second data file";
             EXPECT_GE(size(firstMedia), firstCut);
         }},
        {"media again", "start", firstMedia, secondCut,
         [&] {
             EXPECT_EQ(listed(), listedAtMedia);
             EXPECT_GE(size(firstMedia), secondCut);
         }},
        {"data files", "data-done", "-", 0,
         [&] {
             // A data file done leaves the list as it is (a media file done
             // rewrites it); the one in flight is still listed.
             EXPECT_GT(dataCount(listed()), 0);
             const auto whole = std::count_if(listedAtMedia.begin(), listedAtMedia.end(), [&](const std::string& n) {
                 const std::string local = CRemotePlayback::LocalName(n);
                 return !CRemotePlayback::IsMediaName(n) && save.Read(local) == source.at(local);
             });
             EXPECT_GT(whole, 0);
         }},
    };
    const std::string program = ChildProgram();
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        DownloadChild child({program, url, saveFile, point.step, point.file, std::to_string(point.bytes)});
        ASSERT_TRUE(child.Started());
        std::string line;
        const bool answered = child.ReadLine(60000, line);
        if (line != "held") {
            const int status = child.Kill();
            FAIL() << (answered ? "ended before the point, exit " + std::to_string(WEXITSTATUS(status))
                                : std::string("never reached the point"))
                   << "; " << folder();
        }
        EXPECT_TRUE(WIFSIGNALED(child.Kill()));
        point.check();
    }
    DownloadChild last({program, url, saveFile});
    ASSERT_TRUE(last.Started());
    std::string line;
    ASSERT_TRUE(last.ReadLine(60000, line)) << "no end; " << folder();
    const int status = last.Reap();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << folder();

    std::set<std::string> got;
    for (const auto& [name, bytes] : FolderFiles(save.Path())) {
        got.insert(name);
        if (source.count(name)) {
            EXPECT_TRUE(bytes == source.at(name)) << name << " differs";
        }
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
