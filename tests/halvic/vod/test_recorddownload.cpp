// The record download: one per process, progress every 5 seconds on the
// manual clock, a stop and a resume from the bookkeeping files; and a host
// process killed at seeded points of a rate-limited download and started
// again until the lecture is complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "../ucbase/logcapture.h"
#include "dflvdownload.h"
#include "lecture_fixtures.h"
#include "nginx_peer.h"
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
    // Advances the clock by report periods until the sink heard the percentage.
    bool WaitPercent(uint32_t inPercent)
    {
        return WaitUntil(
            [&] {
                m_thread.Advance(CRecordDownload::kProgressIntervalSec * 1000);
                const auto p = m_sink.Percents();
                return !p.empty() && p.back() == inPercent;
            },
            60000);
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
    EXPECT_TRUE(WaitUntil([] { return GetCurrentRecordDownload() == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return CountRequests(m_nginx.AccessLog(), "/lec/photo1.jpg") >= 2; }));
    EXPECT_EQ(m_save.Read("photo1.jpg"), lecture.photos[0].bytes);
    for (const char* name : {CRemotePlayback::kPathFile, CRemotePlayback::kListFile, CRemotePlayback::kCountFile})
        EXPECT_EQ(m_save.Read(name), "<missing>") << name;
}

// The host process dies at seeded points (record XML, media, data files);
// every restart resumes as the download service would, and the last one
// leaves the lecture whole.
TEST(RecordDownloadKill, RepeatedKillsStillEndWithTheWholeLecture)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    LectureOptions options;
    options.version = 3;
    Lecture lecture = MakeLecture(options);
    ASSERT_FALSE(lecture.xmlPath.empty());
    ServeLecture(lecture.folder, nginx.Root() + "/lec");
    SaveFolder save;
    const std::string url = nginx.Url("/slow/lec/record.xml");
    const std::string saveFile = save.File("record.xml");

    const std::string program = ChildProgram();
    auto start = [&]() -> pid_t {
        pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), url.c_str(), saveFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    auto size = [&](const std::string& name) -> int64_t {
        std::error_code ec;
        auto n = std::filesystem::file_size(save.File(name), ec);
        return ec ? -1 : static_cast<int64_t>(n);
    };
    std::mt19937 random(36);
    const std::string firstMedia = lecture.media.front().name;
    const int64_t mediaSize = static_cast<int64_t>(ReadWholeFile(lecture.Path(firstMedia)).size());
    ASSERT_GT(mediaSize, 4096) << "the media file must take several reads at the limited rate";
    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    const int64_t mediaCut = 1024 + static_cast<int64_t>(random() % static_cast<uint32_t>(mediaSize - 2048));
    const std::vector<Point> points = {
        {"record XML", [&] { return size("record.xml.xml.tmp") >= 0; }},
        {"media", [&] { return size(firstMedia) >= mediaCut; }},
        {"media again", [&] { return size(lecture.media.back().name) > 0; }},
        {"data files", [&] { return size("anno.xml") > 0; }},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        pid_t pid = start();
        ASSERT_GT(pid, 0);
        const bool reached = WaitUntil(point.reached, 30000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string files;
        for (const auto& [name, bytes] : FolderFiles(save.Path()))
            files += name + ":" + std::to_string(bytes.size()) + " ";
        ASSERT_TRUE(reached) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "; " << files;
        EXPECT_TRUE(WIFSIGNALED(status)) << "the download ended before the kill; " << files;
    }
    pid_t pid = start();
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto source = FolderFiles(lecture.folder);
    std::set<std::string> expected, got;
    for (const auto& [name, bytes] : source) {
        // Without a conference id the reader honours no named chat file.
        if (std::filesystem::path(name).extension() != ".swf" && name != lecture.chatFile)
            expected.insert(name);
    }
    for (const auto& [name, bytes] : FolderFiles(save.Path())) {
        got.insert(name);
        if (source.count(name)) {
            EXPECT_TRUE(bytes == source.at(name)) << name << " differs";
        }
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
