// The simple GET started on the core's main thread against a real nginx:
// the connection runs on the network thread and the reports come back to
// the main thread. Fresh and resumed downloads, a complete file (416), the
// time query and a Destroy before the answer.
#include <gtest/gtest.h>

#include <regex>

#include "../ucbase/logcapture.h"
#include "demo/live/NginxPeer.h"
#include "demo/live/PeerProcess.h"
#include "heartbeat.h"
#include "runtime_test_support.h"
#include "scripted_peer.h"
#include "simple_get_test_support.h"
#include "test_connector_support.h"

using namespace hvtest;

namespace {

// Holds one download per test. TearDown runs while the sink, the folder and nginx still exist, so
// the request is shut down before anything it may use goes away. m_get comes last among the
// members and is therefore destroyed first.
class SimpleGetMainThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
        ASSERT_FALSE(m_folder.Path().empty());
        m_nginx.WriteFile("rec/a.flv", m_body);
        m_get = new CHttpSimpleGet();
    }
    void TearDown() override
    {
        m_get->Destroy();
        m_get = nullptr;
        // The connection lives on the network thread, so that thread is flushed first; the
        // heartbeats after it give the main thread its turn for whatever was handed back.
        FlushTimers(NetThread());
        for (int i = 0; i < 3; ++i)
            OPHeartBeat();
    }

    // The target is a.flv whatever the URL, so a test can put content there beforehand and choose
    // with inContinue whether it is replaced or resumed.
    int Init(const std::string& inUrl, bool inContinue)
    {
        return m_get->Init(inUrl, m_folder.File("a.flv"), &m_sink, false, inContinue);
    }

    // The size returns as a literal below: in the logged content length and in the range that
    // starts behind a complete file.
    const std::string m_body = PatternBody(100000);
    NginxPeer m_nginx;
    SaveFolder m_folder;
    RecordingSimpleGetSink m_sink;
    CSmartPointer<CHttpSimpleGet> m_get;
};

TEST_F(SimpleGetMainThreadTest, FreshDownloadReportsOnTheMainThread)
{
    LogCapture log;
    // With inContinue false these 11 bytes must vanish; the comparison of the whole file below
    // would show any leftover.
    m_folder.Write("a.flv", "old content");
    // (Whether it is still downloading here depends on nginx's speed: the
    // held-answer tests look at that.)
    ASSERT_EQ(Init(m_nginx.Url("/rec/a.flv"), false), 0);
    // Waits for both reports, the start and the end, before the results are looked at.
    ASSERT_TRUE(m_sink.PumpCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    for (const auto& report : m_sink.Reports())
        EXPECT_TRUE(CThreadWrapper::IsCurrentThread(report.thread));
    EXPECT_EQ(m_folder.Read("a.flv"), m_body);
    EXPECT_FALSE(m_get->IsDownloading());
    // regex_match has to cover the whole URL, hence the leading ".*" for scheme, host and port.
    EXPECT_TRUE(std::regex_match(m_get->GetRequestUrl(), std::regex(".*/rec/a\\.flv\\?time=[0-9]+")))
        << m_get->GetRequestUrl();
    // The log is waited for because nginx writes an entry only when it finishes the request, which
    // can be after the client has its last byte. An entry reads request line, Range header,
    // status; "-" means that no Range was sent.
    auto ranges = m_nginx.WaitRangeLog(1);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_TRUE(std::regex_match(ranges[0], std::regex("GET /rec/a\\.flv\\?time=[0-9]+ HTTP/1\\.1\\|-\\|200")))
        << ranges[0];
    EXPECT_TRUE(log.Contains("CHttpSimpleGet::OnReceive, content length=100000, m_bSupportContinue=1 this=0x"));
    EXPECT_TRUE(log.Contains("CHttpSimpleGet::OnReceive, recv complemented, m_dwRecved=100000 buf len=0 this=0x"));
}

// Many flushes of the buffer: the file holds every byte, in order.
TEST_F(SimpleGetMainThreadTest, LargeRandomFileArrivesWhole)
{
    // The odd size, 8388731 bytes, is no multiple of any even block size, so a last, partly filled
    // block has to be written too.
    ASSERT_TRUE(m_nginx.WriteRandomFile("rec/big.bin", 8 * 1024 * 1024 + 123));
    ASSERT_EQ(m_get->Init(m_nginx.Url("/rec/big.bin"), m_folder.File("big.bin"), &m_sink, false, false), 0);
    ASSERT_TRUE(m_sink.PumpCount(2, 30000));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    const std::string saved = m_folder.Read("big.bin");
    EXPECT_EQ(saved.size(), 8u * 1024 * 1024 + 123);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 8 MiB.
    EXPECT_TRUE(saved == ReadWholeFile(m_nginx.Root() + "/rec/big.bin"));
}

TEST_F(SimpleGetMainThreadTest, UrlWithAQueryGetsTheTimeAsAnotherParameter)
{
    ASSERT_EQ(Init(m_nginx.Url("/rec/a.flv?id=5"), false), 0);
    ASSERT_TRUE(m_sink.PumpCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_TRUE(std::regex_match(m_get->GetRequestUrl(), std::regex(".*/rec/a\\.flv\\?id=5&time=[0-9]+")))
        << m_get->GetRequestUrl();
    EXPECT_EQ(m_folder.Read("a.flv"), m_body);
}

TEST_F(SimpleGetMainThreadTest, ResumeAsksForTheRestBehindTheSavedBytes)
{
    // 4000 of 100000 bytes are there, so the request asks for "bytes=4000-" and nginx answers 206
    // with the other 96000. The file equals m_body only if they are added behind the saved part.
    m_folder.Write("a.flv", m_body.substr(0, 4000));
    ASSERT_EQ(Init(m_nginx.Url("/rec/a.flv"), true), 0);
    ASSERT_TRUE(m_sink.PumpCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_EQ(m_folder.Read("a.flv"), m_body);
    auto ranges = m_nginx.WaitRangeLog(1);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_NE(ranges[0].find("|bytes=4000-|206"), std::string::npos) << ranges[0];
}

TEST_F(SimpleGetMainThreadTest, CompleteFileIsFetchedAgainAfter416)
{
    // The last byte has offset 99999, so "bytes=100000-" starts past the end and gets 416. A
    // second request without a range then gets 200, and the sink still sees a single start and
    // end.
    m_folder.Write("a.flv", m_body);
    ASSERT_EQ(Init(m_nginx.Url("/rec/a.flv"), true), 0);
    ASSERT_TRUE(m_sink.PumpCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_EQ(m_folder.Read("a.flv"), m_body);
    // The file was complete beforehand, so its content alone proves nothing; the two log entries
    // show the second fetch.
    auto ranges = m_nginx.WaitRangeLog(2);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NE(ranges[0].find("|bytes=100000-|416"), std::string::npos) << ranges[0];
    EXPECT_NE(ranges[1].find("|-|200"), std::string::npos) << ranges[1];
}

TEST_F(SimpleGetMainThreadTest, DestroyBeforeTheAnswerClosesAtOnceAndReportsNothing)
{
    ScriptedHttpPeer peer;
    // The gate keeps the answer back, so Destroy meets a request that was sent but not answered.
    peer.AddScript(HttpScript().ReadRequest().WaitGate(1).Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    ASSERT_EQ(Init(peer.Url("/late.xml"), false), 0);
    ASSERT_TRUE(peer.WaitRequests(1));
    // TearDown calls Destroy once more on the same object, so a repeated call has to be harmless.
    EXPECT_EQ(m_get->Destroy(), 0);
    EXPECT_FALSE(m_get->IsDownloading());
    // The peer sees the end of the connection once its script goes on.
    peer.OpenGate(1);
    EXPECT_TRUE(peer.WaitFinished(1));
    // A report that slipped through would be delivered during these heartbeats, before the sink is
    // checked.
    for (int i = 0; i < 5; ++i)
        OPHeartBeat();
    EXPECT_TRUE(m_sink.Reports().empty());
}

}  // namespace
