// The simple GET started on a task thread (everything runs there and the
// sink is called directly) against our scripted server, on the manual
// clock: resuming after a break, a server that ignores the range, bodies of
// unknown length, failures of every kind, the silence check and the checks
// of Init.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "../ucbase/logcapture.h"
#include "loopback_peer.h"
#include "runtime_test_support.h"
#include "scripted_peer.h"
#include "simple_get_test_support.h"
#include "test_connector_support.h"
#include "timesource.h"

using namespace hvtest;

namespace {

// Header names may be sent in any case, so requests are lowered before they are searched. The
// unsigned char parameter matters: tolower is undefined for negative values.
std::string Lower(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(), [](unsigned char c) { return std::tolower(c); });
    return inText;
}

// These log lines serve as the tests' signals for events the sink does not report. They stop
// before the value, so any result or reason matches.
const char* const kDisconnectLine = "CHttpSimpleGet::OnDisconnect, inReason=";
const char* const kConnectLine = "CHttpSimpleGet::OnConnect, inResult=";

// The request is created, started and destroyed on one task thread, while the test's own thread
// drives the clock and waits for log lines or reports. Members are destroyed in reverse order, so
// the sink, peer, folder and log outlast the request and its thread.
class SimpleGetTaskThreadTest : public ::testing::Test {
protected:
    SimpleGetTaskThreadTest() : m_thread(new TaskThread(true))
    {
        m_thread->Run([&] {
            m_get = new CHttpSimpleGet();
            return 0;
        });
    }
    // The request is destroyed and released on the thread it runs on. Timers are then flushed on
    // that thread and the network thread, and only afterwards is the task thread finished, as it
    // must still be running to do that work.
    ~SimpleGetTaskThreadTest() override
    {
        m_thread->Run([&] {
            m_get->Destroy();
            m_get = nullptr;
            return 0;
        });
        FlushTimers(m_thread->Get());
        FlushTimers(NetThread());
        m_thread->Finish();
    }

    // Init's result comes back through Run. It tells only whether the start was accepted; how the
    // transfer goes is reported to the sink.
    int Init(const std::string& inUrl, const std::string& inFile, bool inForce = false, bool inContinue = false)
    {
        return m_thread->Run([&] { return m_get->Init(inUrl, inFile, &m_sink, inForce, inContinue); });
    }
    int Init(const std::string& inUrl, bool inForce = false, bool inContinue = false)
    {
        return Init(inUrl, m_folder.File("f.bin"), inForce, inContinue);
    }
    // Waits until the line was logged n times and its handler returned.
    void WaitLogged(const char* inText, int inCount)
    {
        // A failed assertion here leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(WaitUntil([&] { return m_log.Count(inText) >= inCount; }, 10000)) << inText << " x" << inCount;
        // The line may be logged in the middle of a handler. An empty task run on the same thread
        // returns only once that handler is done.
        m_thread->Run([] { return 0; });
    }
    // Moving the clock does not wake a sleeping thread, so it is kicked to look at its timers
    // again.
    void Advance(int64_t inMs)
    {
        m_clock.AdvanceMs(inMs);
        m_thread->Kick();
    }

    // Timers start from the real time and the clock outlives the request's
    // thread, so that its deferred deletions run on the same clock.
    CScopedManualTime m_clock{CRealTimeSource().WallMicros(), CRealTimeSource().MonotonicMicros()};
    LogCapture m_log;
    SaveFolder m_folder;
    ScriptedHttpPeer m_peer;
    RecordingSimpleGetSink m_sink;
    std::unique_ptr<TaskThread> m_thread;
    CSmartPointer<CHttpSimpleGet> m_get;
    const std::string m_body = PatternBody(100000);
};

// The server announces range support, sends half of the body and closes. The request must keep
// what it saved, wait 100 ms, ask for the rest and report the end once, without telling the sink
// about the break.
TEST_F(SimpleGetTaskThreadTest, BreakMidBodyResumesFromTheSavedBytes)
{
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nAccept-Ranges: bytes\r\n\r\n" +
                               m_body.substr(0, 50000))
                         .Close());
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 206 Partial Content\r\nContent-Length: 50000\r\nContent-Range: bytes "
                               "50000-99999/100000\r\n\r\n" +
                               m_body.substr(50000))
                         .HoldOpen());
    ASSERT_EQ(Init(m_peer.Url("/lecture.flv")), 0);
    WaitLogged(kDisconnectLine, 1);
    EXPECT_EQ(m_folder.Read("f.bin"), m_body.substr(0, 50000));
    EXPECT_EQ(m_sink.Texts(), std::vector<std::string>{"init:0"});
    // One millisecond before the delay is over there must still be only the first connection; the
    // next step brings the second.
    Advance(99);
    EXPECT_EQ(m_peer.AcceptedCount(), 1);
    Advance(1);
    ASSERT_TRUE(m_sink.WaitCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_EQ(m_folder.Read("f.bin"), m_body);
    ASSERT_EQ(m_peer.Requests().size(), 2u);
    // The first request starts from nothing and carries no range. The second asks from 50000, the
    // number of bytes already in the file.
    EXPECT_EQ(Lower(m_peer.Requests()[0]).find("range:"), std::string::npos);
    EXPECT_NE(Lower(m_peer.Requests()[1]).find("\r\nrange: bytes=50000-\r\n"), std::string::npos);
    EXPECT_TRUE(m_log.Contains("CHttpSimpleGet::OnReceive, CONTINUE range=bytes 50000-99999/100000"));
    for (const auto& report : m_sink.Reports())
        EXPECT_EQ(report.thread, m_thread->Get()->GetId());
}

// The resumed file's offset is absolute: a second break within a resumed
// transfer asks for the bytes behind everything saved.
TEST_F(SimpleGetTaskThreadTest, BreakWithinAResumedTransferAsksFromTheAbsoluteOffset)
{
    // The first answer adds 6000 bytes to these 4000, so the next request has to start at 10000.
    // Counting just the bytes of the current transfer would give 6000 and damage the file.
    m_folder.Write("f.bin", m_body.substr(0, 4000));
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 206 Partial Content\r\nContent-Length: 96000\r\nContent-Range: bytes "
                               "4000-99999/100000\r\n\r\n" +
                               m_body.substr(4000, 6000))
                         .Close());
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 206 Partial Content\r\nContent-Length: 90000\r\nContent-Range: bytes "
                               "10000-99999/100000\r\n\r\n" +
                               m_body.substr(10000))
                         .HoldOpen());
    ASSERT_EQ(Init(m_peer.Url("/r.flv"), false, true), 0);
    WaitLogged(kDisconnectLine, 1);
    Advance(100);
    ASSERT_TRUE(m_sink.WaitCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_EQ(m_folder.Read("f.bin"), m_body);
    ASSERT_EQ(m_peer.Requests().size(), 2u);
    EXPECT_NE(Lower(m_peer.Requests()[0]).find("\r\nrange: bytes=4000-\r\n"), std::string::npos);
    EXPECT_NE(Lower(m_peer.Requests()[1]).find("\r\nrange: bytes=10000-\r\n"), std::string::npos);
}

// A server that ignores the range sends the whole body again: it replaces
// the saved bytes instead of landing behind them.
TEST_F(SimpleGetTaskThreadTest, ServerIgnoringTheRangeRewritesTheFile)
{
    // The old content differs from the body, so any of it left over would show. Appending the full
    // answer would make a file of 104000 bytes.
    m_folder.Write("f.bin", std::string(4000, 'x'));
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + m_body)
                         .HoldOpen());
    ASSERT_EQ(Init(m_peer.Url("/r.flv"), false, true), 0);
    ASSERT_TRUE(m_sink.WaitCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_NE(Lower(m_peer.Requests()[0]).find("\r\nrange: bytes=4000-\r\n"), std::string::npos);
    EXPECT_EQ(m_folder.Read("f.bin"), m_body);
}

// This answer has no Accept-Ranges header, so after the break there is nothing to resume. The
// failure arrives without the clock being moved, and the partial file is deleted.
TEST_F(SimpleGetTaskThreadTest, BreakWithoutRangeSupportDeletesTheFileAndFails)
{
    m_peer.AddScript(
        HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + m_body.substr(0, 40000)).Close());
    ASSERT_EQ(Init(m_peer.Url("/r.flv")), 0);
    ASSERT_TRUE(m_sink.WaitCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:" + std::to_string(RV_ERROR_FAILURE)}));
    EXPECT_EQ(m_folder.Read("f.bin"), "<missing>");
    EXPECT_TRUE(m_log.Contains("CHttpSimpleGet::OnReceive, content length=100000, m_bSupportContinue=0"));
}

// Without a Content-Length the body runs to the close or to the last chunk;
// a body cut short is never reported whole.
TEST_F(SimpleGetTaskThreadTest, UnknownLengthEndsAtTheCloseOrTheLastChunk)
{
    const std::string body = m_body.substr(0, 5000);
    struct Case {
        const char* name;
        HttpScript script;
        bool gated;
        std::vector<std::string> reports;
        std::string file;
    };
    // The chunk size 1388 is hexadecimal for 5000, the whole body. The last case announces a
    // further chunk of 0x10 = 16 bytes but sends three before closing, so the close must count as
    // a failure there, unlike in the first case.
    std::vector<Case> cases;
    cases.push_back({"until close", HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\n\r\n" + body).Close(), false,
                     {"init:0", "end:0"}, body});
    cases.push_back({"last chunk on its own",
                     HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + body + "\r\n")
                         .WaitGate(1)
                         .Send("0\r\n\r\n")
                         .HoldOpen(),
                     true, {"init:0", "end:0"}, body});
    cases.push_back({"chunks cut short",
                     HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + body + "\r\n10\r\nabc")
                         .Close(),
                     false, {"init:0", "end:" + std::to_string(RV_ERROR_FAILURE)}, "<missing>"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpPeer peer;
        RecordingSimpleGetSink sink;
        CSmartPointer<CHttpSimpleGet> get;
        peer.AddScript(c.script);
        // Each case has its own request and sink, still run on the fixture's thread.
        ASSERT_EQ(m_thread->Run([&] {
            get = new CHttpSimpleGet();
            return get->Init(peer.Url("/chat.xml"), m_folder.File("u.bin"), &sink, false, false);
        }), 0);
        if (c.gated) {
            ASSERT_TRUE(sink.WaitCount(1));
            // The empty task lets the handler that reported the start finish, so a premature end
            // would already have been recorded when the count is read.
            m_thread->Run([] { return 0; });
            EXPECT_EQ(sink.Count(), 1u);
            // The answer is held before its last chunk: still downloading.
            EXPECT_TRUE(m_thread->Run([&] { return get->IsDownloading() ? 1 : 0; }));
            peer.OpenGate(1);
        }
        ASSERT_TRUE(sink.WaitCount(2));
        EXPECT_EQ(sink.Texts(), c.reports);
        EXPECT_EQ(m_folder.Read("u.bin"), c.file);
        // The request must be gone before the loop body ends, because it was given a pointer to
        // this case's sink.
        m_thread->Run([&] {
            get->Destroy();
            get = nullptr;
            return 0;
        });
    }
}

// A 404 is reported as a failed start, with no end report to follow, and the request no longer
// counts as downloading.
TEST_F(SimpleGetTaskThreadTest, ErrorStatusFailsTheStart)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!").HoldOpen());
    ASSERT_EQ(Init(m_peer.Url("/missing.flv")), 0);
    ASSERT_TRUE(m_sink.WaitCount(1));
    EXPECT_EQ(m_sink.Texts(), std::vector<std::string>{"init:" + std::to_string(RV_ERROR_FAILURE)});
    EXPECT_TRUE(m_log.Contains("CHttpSimpleGet::OnReceive, get wrong status, nStatus=404 this=0x"));
    EXPECT_FALSE(m_thread->Run([&] { return m_get->IsDownloading() ? 1 : 0; }));
}

// Init still returns 0, because the refusal becomes known only later and reaches the sink as a
// failed start. The file opened for saving must not be left behind empty.
TEST_F(SimpleGetTaskThreadTest, RefusedConnectionFailsTheStartAndDeletesTheEmptyFile)
{
    RefusingPort refusing;
    ASSERT_EQ(Init("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x.flv"), 0);
    ASSERT_TRUE(m_sink.WaitCount(1));
    ASSERT_EQ(m_sink.Reports().size(), 1u);
    EXPECT_TRUE(m_sink.Reports()[0].init);
    EXPECT_NE(m_sink.Reports()[0].result, 0);
    EXPECT_EQ(m_folder.Read("f.bin"), "<missing>");
}

// With force set, each refused attempt leads to another one 100 ms later, and the sink hears
// nothing of them.
TEST_F(SimpleGetTaskThreadTest, ForcedStartKeepsReconnectingUntilDestroyed)
{
    RefusingPort refusing;
    ASSERT_EQ(Init("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x.flv", true), 0);
    WaitLogged(kConnectLine, 1);
    Advance(100);
    WaitLogged(kConnectLine, 2);
    Advance(100);
    WaitLogged(kConnectLine, 3);
    EXPECT_TRUE(m_sink.Reports().empty());
    // The pointer is kept here, so the fixture's destructor calls Destroy a second time on the
    // same request.
    m_thread->Run([&] { return m_get->Destroy(); });
    // A reconnect was due at this moment. The count of three below shows that Destroy cancelled
    // it.
    Advance(100);
    m_thread->Run([] { return 0; });
    EXPECT_EQ(m_log.Count(kConnectLine), 3);
    EXPECT_TRUE(m_sink.Reports().empty());
}

// The check runs every 15 seconds and acts after 30 seconds of silence.
TEST_F(SimpleGetTaskThreadTest, SilentServerIsReconnectedWhenForced)
{
    // This connection takes the request and then stays silent until the gate opens.
    m_peer.AddScript(HttpScript().ReadRequest().WaitGate(1));
    m_peer.AddScript(
        HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nAccept-Ranges: bytes\r\n\r\nhello").HoldOpen());
    ASSERT_EQ(Init(m_peer.Url("/x.flv"), true), 0);
    ASSERT_TRUE(m_peer.WaitRequests(1));
    WaitLogged(kConnectLine, 1);
    // The first check finds 15 seconds of silence and does nothing; the second finds 30 and acts.
    // The new connection follows after the usual 100 ms.
    Advance(15000);
    EXPECT_FALSE(m_log.Contains("too long don't get data"));
    Advance(15000);
    WaitLogged("CHttpSimpleGet::OnTimer, too long don't get data, some wrong, re-connect", 1);
    Advance(100);
    ASSERT_TRUE(m_sink.WaitCount(2));
    EXPECT_EQ(m_sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_EQ(m_folder.Read("f.bin"), "hello");
    // Opening the gate releases the first script, which is still waiting on its connection.
    m_peer.OpenGate(1);
}

// Unforced, the silence ends the start with a failure, never with 0.
TEST_F(SimpleGetTaskThreadTest, SilentServerFailsTheStartWhenNotForced)
{
    m_peer.AddScript(HttpScript().ReadRequest().WaitGate(1));
    ASSERT_EQ(Init(m_peer.Url("/x.flv")), 0);
    ASSERT_TRUE(m_peer.WaitRequests(1));
    WaitLogged(kConnectLine, 1);
    // Together the steps make 45 seconds, so a check falls due after the limit of 30 has been
    // reached.
    Advance(30000);
    Advance(15000);
    ASSERT_TRUE(m_sink.WaitCount(1));
    // No answer ever came, so the failure is reported as the start's result and there is no end
    // report.
    EXPECT_EQ(m_sink.Texts(), std::vector<std::string>{"init:" + std::to_string(RV_ERROR_FAILURE)});
    m_peer.OpenGate(1);
}

TEST_F(SimpleGetTaskThreadTest, InitRefusesBadArgumentsAndASecondStart)
{
    struct Case {
        std::string url;
        std::string file;
        int result;
    };
    // The third and fourth paths climb out of the folder, the fourth with its dots hidden behind a
    // subfolder; both are refused as arguments. The last one lacks two levels of folders and fails
    // when the file is opened.
    const Case cases[] = {
        {"", m_folder.File("a.bin"), RV_ERROR_INVALID_ARG},
        {"not a url", m_folder.File("a.bin"), RV_ERROR_INVALID_ARG},
        {m_peer.Url("/a"), m_folder.File("../escape.bin"), RV_ERROR_INVALID_ARG},
        {m_peer.Url("/a"), m_folder.File("sub/../../escape.bin"), RV_ERROR_INVALID_ARG},
        {m_peer.Url("/a"), m_folder.File("missing/deeper/a.bin"), RV_ERROR_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.file);
        // The same request is used for every row, so a refused Init must leave it free to be
        // started again, as the accepted one further down confirms.
        EXPECT_EQ(Init(c.url, c.file), c.result);
        EXPECT_FALSE(m_thread->Run([&] { return m_get->IsDownloading() ? 1 : 0; }));
    }
    EXPECT_TRUE(m_log.Contains("Assert failed: strURL1.length() > 0"));
    // The logged address ends in ?time=, which shows that Init adds the parameter before it checks
    // the address.
    EXPECT_TRUE(m_log.Contains("CHttpSimpleGet::Init, wrong url, strURL=not a url?time="));
    EXPECT_TRUE(m_log.Contains("CHttpSimpleGet::Init, can't open, strSaveFile=" + m_folder.File("missing/deeper/a.bin")));
    EXPECT_EQ(m_folder.Read("../escape.bin"), "<missing>");

    // One level of missing folder is made.
    m_peer.AddScript(HttpScript().ReadRequest().WaitGate(1));
    EXPECT_EQ(Init(m_peer.Url("/a"), m_folder.File("made/a.bin")), 0);
    // The request is already under way, so a second Init is refused by its state, although its
    // arguments are valid.
    EXPECT_EQ(Init(m_peer.Url("/b"), m_folder.File("b.bin")), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(m_log.Contains("Assert failed: !m_url.Get()"));
    // The file exists, still empty, before the server has answered: Init itself creates it. A
    // missing file would read as "<missing>".
    EXPECT_EQ(m_folder.Read("made/a.bin"), "");
    m_peer.OpenGate(1);
}

}  // namespace
