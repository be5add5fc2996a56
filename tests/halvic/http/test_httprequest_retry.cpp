// Retries of the HTTP request on the manual clock: refused connects, servers
// that close without answering, servers that never answer, a POST sent
// again; and requests
// against a real nginx (ranges, keep-alive).
#include <gtest/gtest.h>

#include "../ucbase/logcapture.h"
#include "demo/live/NginxPeer.h"
#include "http_request_test_support.h"
#include "httprequestnet.h"
#include "loopback_peer.h"
#include "scripted_peer.h"
#include "timesource.h"

using namespace hvtest;

namespace {

// Drives the HTTP request through a test rig and checks what its sink receives and what the peer
// saw. The retry tests hold time still on a manual clock: each waits for a log line or an arrived
// request, then advances the clock to the moment a timer is due. That order matters, because a
// timer started after the clock has moved would count from the later time. The nginx tests have no
// manual clock and compare body bytes and access log lines.
const char* const kConnectLine = "CNetHttpRequest::OnConnect,inResult=";
const char* const kDisconnectLine = "CNetHttpRequest::OnDisconnect,";

class HttpRequestRetryTest : public ::testing::Test {
protected:
    // Waits until the request's thread has logged the line n times and
    // finished handling it.
    void WaitLogged(const char* inText, int inCount)
    {
        ASSERT_TRUE(WaitUntil([&] { return m_log.Count(inText) >= inCount; }, 10000)) << inText << " x" << inCount;
        // An empty job serves as a barrier: the line is logged in the middle of a handler, and the
        // job gets its turn once that handler is done.
        m_rig.Run([] { return 0; });
    }
    void Advance(int64_t inMs)
    {
        // The clock moves before the kick, so the woken thread already reads the new time when it
        // looks at its timers.
        m_clock.AdvanceMs(inMs);
        m_rig.Kick();
    }

    // Timers start from the real time: nothing has years to catch up with
    // when the real clock comes back.
    CScopedManualTime m_clock{CRealTimeSource().WallMicros(), CRealTimeSource().MonotonicMicros()};
    LogCapture m_log;
    // Declared last, so it is built when the manual clock and the log capture are in place and is
    // destroyed before either of them goes.
    HttpRequestRig m_rig;
};

TEST_F(HttpRequestRetryTest, UnreachableServerIsTriedAgainOncePerRetryASecondApart)
{
    RefusingPort refusing;
    const std::string url = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/doc.xml";
    ASSERT_EQ(m_rig.Get(url, 2), 0);
    WaitLogged(kConnectLine, 1);
    // 999 ms and then 1 ms pin the delay from both sides: no second connect before the full
    // second, one as soon as it is reached.
    Advance(999);
    EXPECT_EQ(m_log.Count(kConnectLine), 1);
    Advance(1);
    WaitLogged(kConnectLine, 2);
    EXPECT_TRUE(m_rig.m_sink.Ends().empty());
    Advance(1000);
    WaitLogged(kConnectLine, 3);
    // The clock stays where it is here: once the last retry is refused, the failure is reported
    // without another second of waiting.
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{RV_ERROR_FAILURE});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, "");
    // Three connects for a retry count of 2: the first attempt and two retries.
    EXPECT_EQ(m_log.Count(kConnectLine), 3);
}

TEST_F(HttpRequestRetryTest, ServerClosingWithoutAnswerGetsOneSendPerRetry)
{
    ScriptedHttpPeer peer;
    peer.AddScript(HttpScript().ReadRequest().Close());
    peer.AddScript(HttpScript().ReadRequest().Close());
    ASSERT_EQ(m_rig.Get(peer.Url("/seg.ts"), 2), 0);
    WaitLogged(kDisconnectLine, 1);
    EXPECT_TRUE(m_rig.m_sink.Ends().empty());
    Advance(1000);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{RV_ERROR_FAILURE});
    // Here the count of 2 covers the sends themselves, the first one included, so the second close
    // ends the request. Refused connects get one attempt more, since nothing was sent on the
    // first.
    EXPECT_EQ(peer.Requests().size(), 2u);
}

// A server that never answers: after 60 seconds the request starts over on
// a new connection, and that send uses up a retry like any other.
TEST_F(HttpRequestRetryTest, SilentServerIsAskedAgainWhileRetriesLast)
{
    ScriptedHttpPeer peer;
    peer.AddScript(HttpScript().ReadRequest().WaitGate(1));
    peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok").HoldOpen());
    ASSERT_EQ(m_rig.Get(peer.Url("/slow"), 2), 0);
    ASSERT_TRUE(peer.WaitRequests(1));
    WaitLogged(kConnectLine, 1);
    Advance(59999);
    EXPECT_EQ(peer.AcceptedCount(), 1);
    // Completes the 60000 ms. The new connection follows without a further advance, so this path
    // has no one-second pause as there is after a close.
    Advance(1);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, "ok");
    EXPECT_EQ(peer.Requests().size(), 2u);
    // The first script is still held at its gate; opening it lets that script finish.
    peer.OpenGate(1);
}

TEST_F(HttpRequestRetryTest, SilentServerEndsTheRequestWhenNoRetryIsLeft)
{
    ScriptedHttpPeer peer;
    peer.AddScript(HttpScript().ReadRequest().WaitGate(1));
    // With a count of 1 the first send uses up the only retry, so the timeout at 60000 ms ends the
    // request instead of starting it over.
    ASSERT_EQ(m_rig.Get(peer.Url("/slow"), 1), 0);
    ASSERT_TRUE(peer.WaitRequests(1));
    WaitLogged(kConnectLine, 1);
    Advance(60000);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{RV_ERROR_FAILURE});
    EXPECT_EQ(peer.AcceptedCount(), 1);
    EXPECT_FALSE(m_rig.Read<bool>([](IHttpRequest* r) { return static_cast<CNetHttpRequest*>(r)->IsBusy(); }));
    peer.OpenGate(1);
}

TEST_F(HttpRequestRetryTest, FailedPostGoesOutAgainWithTheSameBody)
{
    ScriptedHttpPeer peer;
    peer.AddScript(HttpScript().ReadRequest().Close());
    peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone").HoldOpen());
    ASSERT_EQ(m_rig.Post(peer.Url("/form"), "name=a+b&id=7", 2), 0);
    WaitLogged(kDisconnectLine, 1);
    EXPECT_TRUE(m_rig.m_sink.Ends().empty());
    Advance(1000);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, "done");
    ASSERT_EQ(peer.Requests().size(), 2u);
    // Comparing the two requests whole covers headers and body, so the checks below need to look
    // at only one of them.
    EXPECT_EQ(peer.Requests()[0], peer.Requests()[1]);
    EXPECT_NE(peer.Requests()[0].find("POST /form HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(peer.Requests()[0].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // The body is 13 bytes and goes out as given: "+" and "&" are not escaped again.
    EXPECT_NE(peer.Requests()[0].find("Content-Length: 13\r\n\r\nname=a+b&id=7"), std::string::npos);
}

class HttpRequestNginxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
        m_body.resize(100000);
        // Each byte depends on its position, so data from a wrong offset shows up: byte 0 is 0,
        // byte 1 is 7919 >> 3 = 989, cut to 221. The pattern repeats every 2048 bytes, and 40000
        // is not a multiple of that.
        for (size_t i = 0; i < m_body.size(); ++i)
            m_body[i] = static_cast<char>((i * 7919) >> 3);
        m_nginx.WriteFile("media/seg.ts", m_body);
    }

    NginxPeer m_nginx;
    std::string m_body;
    HttpRequestRig m_rig;
};

TEST_F(HttpRequestNginxTest, RangeFromNginxGivesTheRest)
{
    ASSERT_EQ(m_rig.Get(m_nginx.Url("/media/seg.ts"), 3, 40000), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    ASSERT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, m_body.substr(40000));
    // The length is that of the whole file, although only 60000 bytes were sent for this range.
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetContentLength(true); }), 100000u);
    EXPECT_GT(m_rig.Read<int32_t>([](IHttpRequest* r) { return r->GetDownloadRate(); }), 0);
    auto ranges = m_nginx.WaitRangeLog(1);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], "GET /media/seg.ts HTTP/1.1|bytes=40000-|206");
}

TEST_F(HttpRequestNginxTest, RangeBeyondTheEndIs416AndTheRequestIsIdleAgain)
{
    // The last byte has index 99999, so a start at 100000 is the first one out of range. The
    // request still ends with result 0, only with an empty body.
    ASSERT_EQ(m_rig.Get(m_nginx.Url("/media/seg.ts"), 3, 100000), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, "");
    ASSERT_EQ(m_rig.Get(m_nginx.Url("/media/seg.ts"), 0), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(2));
    EXPECT_EQ(m_rig.m_sink.Ends()[1].body, m_body);
    auto ranges = m_nginx.WaitRangeLog(2);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "GET /media/seg.ts HTTP/1.1|bytes=100000-|416");
    EXPECT_EQ(ranges[1], "GET /media/seg.ts HTTP/1.1|-|200");
}

// Streamed answers keep nginx's connection open for the next request.
TEST_F(HttpRequestNginxTest, StreamedAnswersShareOneKeptConnection)
{
    ASSERT_EQ(m_rig.GetStreaming(m_nginx.Url("/media/seg.ts")), 0);
    ASSERT_TRUE(WaitUntil([&] {
        auto results = m_rig.m_sink.Results();
        // The check for empty comes first because back() needs an element. Only the last entry's
        // result is looked at, as a streamed answer may reach the sink in several pieces.
        return !results.empty() && results.back() == 0;
    }, 10000));
    std::string joined;
    for (const auto& end : m_rig.m_sink.Ends())
        joined += end.body;
    EXPECT_EQ(joined, m_body);
    size_t first = m_rig.m_sink.Ends().size();
    ASSERT_EQ(m_rig.GetStreaming(m_nginx.Url("/media/seg.ts"), 99990), 0);
    // The last result is already 0 from the first answer, so the wait also asks for more entries
    // than there were before.
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_sink.Ends().size() > first && m_rig.m_sink.Results().back() == 0; },
                          10000));
    EXPECT_EQ(m_rig.m_sink.Ends().back().body, m_body.substr(99990));
    auto ranges = m_nginx.WaitRangeLog(2);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(m_nginx.ConnectionCount(), 1u);
}

}  // namespace
