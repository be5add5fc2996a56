// The live players' share-file download on a core thread with the manual
// clock, against loopback servers that refuse, cut, fail and serve the file:
// every download asked for is reported exactly once, with its own URL and
// path, and only a whole answer reaches the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../ucbase/logcapture.h"
#include "client_thread_rig.h"
#include "datapackage.h"
#include "demo/live/NginxPeer.h"
#include "flv_test_support.h"
#include "loopback_peer.h"
#include "resultcode.h"
#include "scripted_peer.h"
#include "sharefiledownload.h"
#include "timesource.h"

using namespace hvtest;

namespace {

const char* const kPlayer = "CTestLivePlayer";
const char* const kConnectLine = "CNetHttpRequest::OnConnect,inResult=";

// What the download reported, recorded from the core thread.
class ReportLog : private RecordingSinkBase {
public:
    void Add(bool inOk, const std::string& inUrl, const std::string& inPath)
    {
        Update([&] { m_reports.push_back(std::string(inOk ? "1|" : "0|") + inUrl + "|" + inPath); });
    }
    std::vector<std::string> Reports() const
    {
        return Read([&] { return m_reports; });
    }
    bool WaitCount(size_t inCount, int inMaxMs = 10000) const
    {
        return WaitFor([&] { return m_reports.size() >= inCount; }, inMaxMs);
    }

private:
    std::vector<std::string> m_reports;
};

// Stands for the player: the request's sink, which hands the end on.
class ForwardingPlayer : public IHttpRequestSink {
public:
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override
    {
        m_download->OnRequestEnd(inResult, inRequest, inData);
    }

    std::unique_ptr<CShareFileDownload> m_download;
};

bool Exists(const std::string& inPath)
{
    struct stat st {};
    return stat(inPath.c_str(), &st) == 0;
}

std::string Report(bool inOk, const std::string& inUrl, const std::string& inPath)
{
    return std::string(inOk ? "1|" : "0|") + inUrl + "|" + inPath;
}

class ShareFileDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_rig.Run([&] {
            m_player.m_download = std::make_unique<CShareFileDownload>(
                kPlayer, &m_player, &m_player,
                [this](bool inOk, const std::string& inUrl, const std::string& inPath) {
                    m_reports.Add(inOk, inUrl, inPath);
                });
            return 0;
        });
    }
    void TearDown() override
    {
        m_rig.Run([&] {
            m_player.m_download.reset();
            return 0;
        });
    }

    int Start(const std::string& inUrl, const std::string& inPath)
    {
        m_connectsBefore = m_log.Count(kConnectLine);
        return m_rig.Run([&] { return m_player.m_download->Start(inUrl, inPath); });
    }
    bool Running()
    {
        return m_rig.Run([&] { return m_player.m_download->IsRunning() ? 1 : 0; }) != 0;
    }
    // Waits until inCount reports arrived; after each connect of the last
    // Start without one, the manual clock moves past the retry wait that a
    // failed connect starts (nothing else waits that short).
    bool WaitReport(size_t inCount)
    {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const int connects = m_connectsBefore + attempt;
            if (!WaitUntil([&] { return m_reports.Reports().size() >= inCount || m_log.Count(kConnectLine) >= connects; },
                           10000))
                return false;
            m_rig.Run([] { return 0; });
            if (m_reports.Reports().size() >= inCount)
                return true;
            m_clock.AdvanceMs(1000);
            m_rig.Kick();
        }
        return m_reports.WaitCount(inCount);
    }

    // Timers start from the real time: nothing has years to catch up with
    // when the real clock comes back.
    CScopedManualTime m_clock{CRealTimeSource().WallMicros(), CRealTimeSource().MonotonicMicros()};
    LogCapture m_log;
    ReportLog m_reports;
    ClientThreadRig m_rig;
    ForwardingPlayer m_player;
    flvtest::TempFolder m_files;
    int m_connectsBefore = 0;
};

TEST_F(ShareFileDownloadTest, ServedFileIsWrittenWholeAndTheRequestServesTheNextOne)
{
    NginxPeer http;
    ASSERT_TRUE(http.Ok()) << http.Error();
    const std::string big(200 * 1024, 'z');
    http.WriteFile("share/big.bin", big);
    http.WriteFile("share/empty.txt", "");
    const std::string first = http.Url("/share/big.bin");
    const std::string second = http.Url("/share/empty.txt");
    ASSERT_EQ(RV_OK, Start(first, m_files.File("big.bin")));
    ASSERT_TRUE(WaitReport(1));
    EXPECT_FALSE(Running());
    EXPECT_EQ(big, flvtest::ReadFile(m_files.File("big.bin")));
    ASSERT_EQ(RV_OK, Start(second, m_files.File("empty.txt")));
    ASSERT_TRUE(WaitReport(2));
    EXPECT_EQ((std::vector<std::string>{Report(true, first, m_files.File("big.bin")),
                                        Report(true, second, m_files.File("empty.txt"))}),
              m_reports.Reports());
    EXPECT_TRUE(Exists(m_files.File("empty.txt")));
    EXPECT_EQ(1, m_log.Count(std::string(kPlayer) + "::OnRequestEnd, write share file ok, ShareFilePath = " +
                             m_files.File("big.bin")));
}

// Each way a download fails is reported once as false for its own URL and
// path, names the player in the log, and leaves no file behind.
TEST_F(ShareFileDownloadTest, EveryFailureIsReportedOnceAsFalse)
{
    NginxPeer http;
    ASSERT_TRUE(http.Ok()) << http.Error();
    http.WriteFile("share/notes.txt", "the notes");
    RefusingPort refusing;
    ScriptedHttpPeer cutting;
    // The head promises 100 bytes; 10 come, then the connection is reset.
    for (int i = 0; i < 2; ++i)
        cutting.AddScript(
            HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789").Reset());
    struct Case {
        const char* name;
        std::string url;
        std::string path;
        const char* logged;
    };
    const std::string missingFolder = m_files.File("missing/folder/notes.txt");
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/notes.txt", m_files.File("refused.txt"),
         "::OnRequestEnd, http dowonload share file failed, code = "},
        {"cut", cutting.Url("/notes.txt"), m_files.File("cut.txt"),
         "::OnRequestEnd, http dowonload share file failed, code = "},
        {"not found", http.Url("/share/absent.txt"), m_files.File("absent.txt"),
         "::OnRequestEnd, http dowonload share file failed, code = "},
        {"no folder", http.Url("/share/notes.txt"), missingFolder, "::OnRequestEnd, open file fail,filename:"},
        {"disk full", http.Url("/share/notes.txt"), "/dev/full", "::OnRequestEnd, write file fail,filename:"},
        {"no request", "ftp://127.0.0.1/notes.txt", m_files.File("ftp.txt"),
         "::DownloadShareFile, request not started, code = "},
    };
    size_t reports = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int logged = m_log.Count(std::string(kPlayer) + c.logged);
        EXPECT_EQ(RV_OK, Start(c.url, c.path));
        ASSERT_TRUE(WaitReport(++reports));
        EXPECT_EQ(Report(false, c.url, c.path), m_reports.Reports().back());
        EXPECT_EQ(logged + 1, m_log.Count(std::string(kPlayer) + c.logged));
        EXPECT_FALSE(Running());
        if (c.path != "/dev/full") {
            EXPECT_FALSE(Exists(c.path));
        }
    }
    m_rig.Run([] { return 0; });
    EXPECT_EQ(cases.size(), m_reports.Reports().size());
}

TEST_F(ShareFileDownloadTest, DownloadWhileOneRunsIsRefusedAndTheRunningOneKeepsItsUrlAndPath)
{
    ScriptedHttpPeer server;
    server.AddScript(HttpScript().ReadRequest().WaitGate(1).Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst").Close());
    const std::string first = server.Url("/first.pdf");
    const std::string second = server.Url("/second.pdf");
    ASSERT_EQ(RV_OK, Start(first, m_files.File("first.pdf")));
    ASSERT_TRUE(server.WaitRequests(1));
    EXPECT_TRUE(Running());
    EXPECT_EQ(RV_ERROR_FAILURE, Start(second, m_files.File("second.pdf")));
    EXPECT_EQ(std::vector<std::string>{Report(false, second, m_files.File("second.pdf"))}, m_reports.Reports());
    server.OpenGate(1);
    ASSERT_TRUE(m_reports.WaitCount(2));
    EXPECT_EQ(Report(true, first, m_files.File("first.pdf")), m_reports.Reports()[1]);
    EXPECT_EQ("first", flvtest::ReadFile(m_files.File("first.pdf")));
    EXPECT_FALSE(Exists(m_files.File("second.pdf")));
    EXPECT_EQ(1, server.AcceptedCount());
}

// A player that leaves drops its download without a word (its sink goes
// with it); the next download starts afresh.
TEST_F(ShareFileDownloadTest, CancelledDownloadIsNeverReportedAndANewOneStarts)
{
    ScriptedHttpPeer server;
    server.AddScript(HttpScript().ReadRequest().HoldOpen());
    server.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nnew").Close());
    ASSERT_EQ(RV_OK, Start(server.Url("/old.pdf"), m_files.File("old.pdf")));
    ASSERT_TRUE(server.WaitRequests(1));
    m_rig.Run([&] {
        m_player.m_download->Cancel();
        return 0;
    });
    EXPECT_FALSE(Running());
    // The held connection is closed by the client once the request is gone.
    ASSERT_TRUE(server.WaitFinished(1));
    m_rig.Run([] { return 0; });
    EXPECT_TRUE(m_reports.Reports().empty());
    ASSERT_EQ(RV_OK, Start(server.Url("/new.pdf"), m_files.File("new.pdf")));
    ASSERT_TRUE(m_reports.WaitCount(1));
    EXPECT_EQ(std::vector<std::string>{Report(true, server.Url("/new.pdf"), m_files.File("new.pdf"))},
              m_reports.Reports());
    EXPECT_FALSE(Exists(m_files.File("old.pdf")));
}

TEST_F(ShareFileDownloadTest, EndsOfThePlayersOtherRequestsAreNotItsOwn)
{
    const int handled = m_rig.Run([&] {
        CSmartPointer<IHttpRequest> other(CreateHttpRequest());
        CDataPackage body(0);
        int n = m_player.m_download->OnRequestEnd(RV_OK, other.Get(), body) ? 1 : 0;
        n += m_player.m_download->OnRequestEnd(RV_OK, nullptr, body) ? 1 : 0;
        return n;
    });
    EXPECT_EQ(0, handled);
    EXPECT_TRUE(m_reports.Reports().empty());
}

}  // namespace
