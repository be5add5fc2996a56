// The one-shot HTTP request against a scripted server: whole and streamed
// answers, ranges, statuses, busy and bad calls, requests without a sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "../ucbase/logcapture.h"
#include "http_client_test_support.h"
#include "http_request_test_support.h"
#include "httprequestnet.h"
#include "loopback_peer.h"
#include "scripted_peer.h"
#include "timesource.h"

using namespace hvtest;

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char may hold.
std::string Lower(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(), [](unsigned char c) { return std::tolower(c); });
    return inText;
}

// inExtra goes in front of the empty line that ends the head, so each header in it must bring its
// own line end.
std::string Head200(size_t inLength, const std::string& inExtra = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(inLength) + "\r\n" + inExtra + "\r\n";
}

// The body in three pieces, the head with the first.
std::vector<std::string> ThreePieces(const std::string& inHead, const std::string& inBody)
{
    // The division rounds down and the last piece takes the remainder: 50000 bytes are split into
    // 16666, 16666 and 16668.
    size_t third = inBody.size() / 3;
    return {inHead + inBody.substr(0, third), inBody.substr(third, third), inBody.substr(2 * third)};
}

// Holds one peer and one request for tests with a single exchange. Tests that loop over cases
// create their own pair in each round, so no connection or state is carried over. The rig is
// declared last and therefore destroyed before the peer.
class HttpRequestTest : public ::testing::Test {
protected:
    ScriptedHttpPeer m_peer;
    HttpRequestRig m_rig;
};

// Without streaming, the pieces are gathered and the sink is called once, with the whole body. The
// package held by the request still has the same bytes afterwards.
TEST_F(HttpRequestTest, WholeBodyInThreePiecesEndsOnceAndMeasuresTheRate)
{
    const std::string body = Pattern(50000);
    m_peer.AddScript(HttpScript().ReadRequest().SendPieces(ThreePieces(Head200(body.size()), body)).HoldOpen());
    // The second argument is the number of retries. The first send already uses one of them, which
    // is why 9 of the 10 are left at the end.
    ASSERT_EQ(m_rig.Get(m_peer.Url("/seg/1.ts?v=2"), 10), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    ASSERT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, body);
    ASSERT_EQ(m_peer.Requests().size(), 1u);
    // Header names may be written in any case, so the request is lowered before it is searched.
    // That also lowers the request line compared below.
    const std::string request = Lower(m_peer.Requests()[0]);
    EXPECT_EQ(request.rfind("get /seg/1.ts?v=2 http/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("range:"), std::string::npos);
    EXPECT_EQ(request.find("content-length:"), std::string::npos);
    EXPECT_GT(m_rig.Read<int32_t>([](IHttpRequest* r) { return r->GetDownloadRate(); }), 0);
    // With true, the length counts from the start of the resource. Nothing was skipped here, so it
    // equals the bytes received.
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetRecvLength(true); }), 50000u);
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetContentLength(false); }), 50000u);
    EXPECT_EQ(m_rig.Read<std::string>([](IHttpRequest* r) {
        return r->GetResponseData() ? r->GetResponseData()->FlattenPackage() : std::string();
    }),
              body);
    // The retry that the send used up.
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return static_cast<CNetHttpRequest*>(r)->GetRetryLeft(); }),
              9u);
}

// A request from offset 1000 that receives 300 bytes has two lengths: 300 for this answer, and
// 1000 + 300 = 1300 counted from the start of the resource.
TEST_F(HttpRequestTest, RangeStartAsksForTheRestAndCountsAbsolutely)
{
    const std::string body = Pattern(300);
    // The gate holds the answer back, so the test can read the request's state while nothing has
    // arrived yet.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .WaitGate(1)
                         .Send("HTTP/1.1 206 Partial Content\r\nContent-Length: 300\r\nContent-Range: bytes "
                               "1000-1299/1300\r\n\r\n" +
                               body)
                         .HoldOpen());
    ASSERT_EQ(m_rig.Get(m_peer.Url("/f"), 1, 1000), 0);
    // Not known before the answer.
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetContentLength(true); }), 0xFFFFFFFFu);
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    // The line end in front of "range:" ties the match to the start of a header line, so it cannot
    // hit the tail of a longer name.
    EXPECT_NE(Lower(m_peer.Requests()[0]).find("\r\nrange: bytes=1000-\r\n"), std::string::npos) << m_peer.Requests()[0];
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetRecvLength(true); }), 1300u);
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetRecvLength(false); }), 300u);
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetContentLength(true); }), 1300u);
    // 20480 bytes or fewer: no rate.
    EXPECT_EQ(m_rig.Read<int32_t>([](IHttpRequest* r) { return r->GetDownloadRate(); }), -1);
}

struct BodyStartCase {
    const char* what;
    std::string head;        // status line and headers after the length
    uint32_t bodyStart;
    // Body start plus 300 where the start is known. Where it is not, the offset asked for is used
    // instead: 1000 + 300 = 1300.
    uint32_t absoluteRecv;   // GetRecvLength(true) of a 300-byte body
};

class HttpRequestBodyStartTest : public ::testing::TestWithParam<BodyStartCase> {
protected:
    ScriptedHttpPeer m_peer;
    HttpRequestRig m_rig;
};

// A ranged request says where the answer's body lies: a whole body (200)
// starts at 0 whatever was asked, a part where its Content-Range says.
TEST_P(HttpRequestBodyStartTest, RangedAnswerTellsWhereItsBodyStarts)
{
    const BodyStartCase& c = GetParam();
    const std::string body = Pattern(300);
    // The case's head is sent first; the length, the empty line and the body are added here and
    // are the same for all cases.
    m_peer.AddScript(HttpScript().ReadRequest().WaitGate(1).Send(c.head + "Content-Length: 300\r\n\r\n" + body).HoldOpen());
    ASSERT_EQ(m_rig.Get(m_peer.Url("/f"), 1, 1000), 0);
    // The start asked for is not taken as the answer's start: until the head arrives, it is
    // unknown.
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetBodyStart(); }), IHttpRequest::kBodyStartUnknown);
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{0}) << c.what;
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetBodyStart(); }), c.bodyStart) << c.what;
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetRecvLength(true); }), c.absoluteRecv) << c.what;
}

// The part elsewhere starts at 700 although 1000 was asked for, so it counts up to 700 + 300 =
// 1000. It also spells the header in lower case and the unit in upper case, and both must still be
// understood. The instances are named by index, because test names may not contain the spaces
// found in the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpRequestBodyStartTest,
    ::testing::Values(
        BodyStartCase{"part where asked", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1299/1300\r\n",
                      1000, 1300},
        BodyStartCase{"whole body", "HTTP/1.1 200 OK\r\n", 0, 300},
        BodyStartCase{"part elsewhere", "HTTP/1.1 206 Partial Content\r\ncontent-range: BYTES 700-999/1300\r\n", 700,
                      1000},
        BodyStartCase{"part without a range", "HTTP/1.1 206 Partial Content\r\n", IHttpRequest::kBodyStartUnknown,
                      1300},
        BodyStartCase{"range not in bytes", "HTTP/1.1 206 Partial Content\r\nContent-Range: items 1-2/3\r\n",
                      IHttpRequest::kBodyStartUnknown, 1300}),
    [](const ::testing::TestParamInfo<BodyStartCase>& info) { return std::to_string(info.index); });

// With neither a length nor chunks, only the close marks the end of the body. Here it must
// therefore count as success, and both sends end up in a single report.
TEST_F(HttpRequestTest, AnswerWithoutLengthEndsWithTheBodyAtTheClose)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\n\r\nfirst").Send("second").Close());
    ASSERT_EQ(m_rig.Get(m_peer.Url("/x"), 0), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    ASSERT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, "firstsecond");
}

// In streaming mode each piece is reported as it comes, and a finished answer leaves the
// connection open for the next request.
TEST_F(HttpRequestTest, StreamedBodyComesPieceByPieceAndTheKeptConnectionCarriesTheNext)
{
    const std::string body = Pattern(3000);
    // The 3000 bytes split evenly, so each piece carries 1000 and the first also brings the head.
    const auto pieces = ThreePieces(Head200(body.size()), body);
    // Each piece waits for the previous one's report, so none are read together.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send(pieces[0])
                         .WaitGate(1)
                         .Send(pieces[1])
                         .WaitGate(2)
                         .Send(pieces[2])
                         .ReadRequest()
                         .Send(Head200(2) + "ok")
                         .WaitGate(3)
                         .Close());
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/record.xml")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(2));
    m_peer.OpenGate(2);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(3));
    std::string joined;
    for (const auto& end : m_rig.m_sink.Ends())
        joined += end.body;
    // The value 1 is HTTP_REQUEST_MORE_DATA. The third piece already reports 0, because it
    // completes the announced length and no further call is needed to end the answer.
    EXPECT_EQ(m_rig.m_sink.Results(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(joined, body);

    ASSERT_EQ(m_rig.Get(m_peer.Url("/next"), 0), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(4));
    EXPECT_EQ(m_rig.m_sink.Ends()[3].body, "ok");
    // One accepted connection for two requests shows that the kept one was used again.
    EXPECT_EQ(m_peer.AcceptedCount(), 1);
    ASSERT_EQ(m_peer.Requests().size(), 2u);
    EXPECT_EQ(m_peer.Requests()[1].rfind("GET /next HTTP/1.1\r\n", 0), 0u);
    // Lets the peer close only now, so the close cannot disturb the checks above.
    m_peer.OpenGate(3);
}

// A kept connection leads to its own server only: a request for another
// server opens a connection of its own and lets the kept one go.
TEST_F(HttpRequestTest, RequestForAnotherServerDoesNotUseTheKeptConnection)
{
    ScriptedHttpPeer other;
    m_peer.AddScript(HttpScript().ReadRequest().Send(Head200(2) + "s1").HoldOpen());
    other.AddScript(HttpScript().ReadRequest().Send(Head200(2) + "o1").HoldOpen());
    // The first request is a streamed one, so that its connection is kept when the second request
    // begins.
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/s")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    ASSERT_EQ(m_rig.Get(other.Url("/o"), 0), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(2));
    EXPECT_EQ(m_rig.m_sink.Ends()[1].body, "o1");
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0].rfind("GET /o HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(m_peer.Requests().size(), 1u);
    // The first peer holds its connection open until the client leaves, so the end of its script
    // shows that the kept connection was dropped.
    EXPECT_TRUE(m_peer.WaitFinished(1));
}

// The server closes a kept connection after the streamed answer ended:
// nothing was asked on it, so nothing is reported.
TEST_F(HttpRequestTest, CloseOfAKeptConnectionAfterAStreamedAnswerIsNoFailure)
{
    LogCapture log;
    m_peer.AddScript(HttpScript().ReadRequest().Send(Head200(4) + "done").WaitGate(1).Close());
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/s")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    m_peer.OpenGate(1);
    // The line proves that the close has reached the request, with 4 of 4 bytes received. Without
    // this wait the test could pass before anything happened.
    ASSERT_TRUE(log.WaitFor("CNetHttpRequest::OnDisconnect,m_dwRecvLen=4,m_dwLength=4"));
    // An empty call on the request's thread returns only after the work before it, so a report
    // made while handling the close would be visible by now.
    m_rig.Run([] { return 0; });
    EXPECT_EQ(m_rig.m_sink.Results(), std::vector<int>{0});
}

// A streamed answer that breaks off before its last piece is a failure.
TEST_F(HttpRequestTest, StreamedAnswerBrokenMidBodyFails)
{
    // Announces 100 bytes, sends 4 and closes. The 4 bytes are still reported as a piece before
    // the failure follows.
    m_peer.AddScript(HttpScript().ReadRequest().Send(Head200(100) + "part").Close());
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/s")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(2));
    EXPECT_EQ(m_rig.m_sink.Results(), (std::vector<int>{1, RV_ERROR_FAILURE}));
}

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// The size is written in hexadecimal, as chunked encoding demands: "abc" becomes "3", a line end,
// "abc" and another line end, and ten bytes would start with "a".
std::string ChunkOf(const std::string& inData)
{
    char size[16];
    snprintf(size, sizeof(size), "%zx\r\n", inData.size());
    return size + inData + "\r\n";
}

// A chunked answer has no length: its pieces are streamed until the last
// chunk, which ends the request, and the connection carries the next one.
TEST_F(HttpRequestTest, StreamedChunkedAnswerComesPieceByPieceUntilTheLastChunk)
{
    // The second send holds two chunks, which are reported together as "defghi": a report follows
    // what was read, not the borders of the chunks.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send(kChunkedHead + ChunkOf("abc"))
                         .WaitGate(1)
                         .Send(ChunkOf("defg") + ChunkOf("hi"))
                         .WaitGate(2)
                         .Send("0\r\n\r\n")
                         .ReadRequest()
                         .Send(kChunkedHead + ChunkOf("ok") + "0\r\n\r\n")
                         .HoldOpen());
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/live.flv")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(2));
    m_peer.OpenGate(2);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(3));
    EXPECT_EQ(m_rig.m_sink.Results(), (std::vector<int>{1, 1, 0}));
    std::vector<std::string> bodies;
    for (const auto& end : m_rig.m_sink.Ends())
        bodies.push_back(end.body);
    // The last chunk carries no data, so the final report has an empty body.
    EXPECT_EQ(bodies, (std::vector<std::string>{"abc", "defghi", ""}));
    // Only data is counted, 3 + 4 + 2 = 9 bytes. The size lines are left out.
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetRecvLength(false); }), 9u);

    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/next")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(4));
    // Here the data and the last chunk arrive in one send, so a single report brings the body
    // together with result 0.
    EXPECT_EQ(m_rig.m_sink.Ends()[3].result, 0);
    EXPECT_EQ(m_rig.m_sink.Ends()[3].body, "ok");
    EXPECT_EQ(m_peer.AcceptedCount(), 1);
}

// Neither a length nor chunks: the pieces run to the close, which ends the
// answer.
TEST_F(HttpRequestTest, StreamedAnswerWithoutLengthRunsToTheClose)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\n\r\nfirst").WaitGate(1).Send("second").Close());
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/s")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    m_peer.OpenGate(1);
    // Waits for a final result and not for a number of reports, since how the last bytes and the
    // close are split between reports depends on timing.
    ASSERT_TRUE(m_rig.m_sink.WaitEndsWhere(
        [](const std::vector<RequestEnd>& inEnds) { return inEnds.back().result != HTTP_REQUEST_MORE_DATA; }));
    EXPECT_EQ(m_rig.m_sink.Results(), (std::vector<int>{1, 1, 0}));
    std::string joined;
    for (const auto& end : m_rig.m_sink.Ends())
        joined += end.body;
    EXPECT_EQ(joined, "firstsecond");
}

// A chunked body that the server cuts off before its last chunk (and the
// empty line behind it) is a failure, streamed or not.
TEST_F(HttpRequestTest, ChunkedAnswerCutBeforeItsLastChunkFails)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool streaming;
        std::vector<int> results;
    };
    // "a" announces ten bytes, but only five follow. Those five are never handed over: with
    // streaming the sink gets the complete chunk "abc" and then the failure. Without streaming it
    // gets the failure alone, even though "abc" had arrived whole.
    const Case cases[] = {
        {"inside a chunk", kChunkedHead + ChunkOf("abc") + "a\r\n01234", true, {1, RV_ERROR_FAILURE}},
        {"inside the first chunk", kChunkedHead + "a\r\n01234", true, {RV_ERROR_FAILURE}},
        {"between chunks", kChunkedHead + ChunkOf("abc"), true, {1, RV_ERROR_FAILURE}},
        {"before the last empty line", kChunkedHead + ChunkOf("abc") + "0\r\n", true, {1, RV_ERROR_FAILURE}},
        {"inside a chunk, whole answer asked", kChunkedHead + ChunkOf("abc") + "a\r\n01234", false, {RV_ERROR_FAILURE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHttpPeer peer;
        HttpRequestRig rig;
        peer.AddScript(HttpScript().ReadRequest().Send(c.bytes).Close());
        ASSERT_EQ(c.streaming ? rig.GetStreaming(peer.Url("/cut")) : rig.Get(peer.Url("/cut"), 0), 0);
        // The number of reports differs between the cases, so the wait is for the first result
        // that is not HTTP_REQUEST_MORE_DATA.
        ASSERT_TRUE(rig.m_sink.WaitEndsWhere([&](const std::vector<RequestEnd>& inEnds) {
            return !inEnds.empty() && inEnds.back().result != HTTP_REQUEST_MORE_DATA;
        }));
        EXPECT_EQ(rig.m_sink.Results(), c.results);
        if (c.results.size() > 1) {
            EXPECT_EQ(rig.m_sink.Ends()[0].body, "abc");
        }
        // The report of the failure brings no data, whatever had been received.
        EXPECT_EQ(rig.m_sink.Ends().back().body, "");
    }
}

// Hundreds of MiB in chunks, made by the peer as it sends: every byte
// arrives, in order, and nothing is kept on the way.
TEST_F(HttpRequestTest, LargeStreamedChunkedAnswerArrivesWhole)
{
    // Hundreds of MiB, yet still below 4 GiB, so the 32-bit length read at the end can hold the
    // total.
    constexpr uint64_t kBytes = 256ull * 1024 * 1024 + 12345;
    m_peer.AddScript(HttpScript().ReadRequest().Send(kChunkedHead).SendChunkedBody(kBytes, 100003).HoldOpen());
    BodyDigest digest;
    uint64_t received = 0;
    // The sink must not collect the bodies, or the whole answer would pile up in memory. The
    // callback below takes each piece into a digest and a byte count instead.
    m_rig.m_sink.m_keepBodies = false;
    m_rig.m_sink.m_onEnd = [&](const RequestEnd& inEnd, IHttpRequest*) {
        digest.Add(inEnd.body.data(), inEnd.body.size());
        received += inEnd.body.size();
    };
    ASSERT_EQ(m_rig.GetStreaming(m_peer.Url("/big")), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitEndsWhere(
        [&](const std::vector<RequestEnd>& inEnds) {
            return !inEnds.empty() && inEnds.back().result != HTTP_REQUEST_MORE_DATA;
        },
        240000));
    const std::vector<int> results = m_rig.m_sink.Results();
    EXPECT_EQ(results.back(), 0);
    EXPECT_GT(results.size(), 100u);
    // All results but the last must be HTTP_REQUEST_MORE_DATA, so neither a failure nor an early
    // end can hide among the many reports.
    EXPECT_EQ(std::count(results.begin(), results.end(), HTTP_REQUEST_MORE_DATA), static_cast<long>(results.size() - 1));
    EXPECT_EQ(received, kBytes);
    EXPECT_EQ(m_peer.SentBodyBytes(), kBytes);
    // The digest also depends on the order of the bytes, which the count alone would not show.
    EXPECT_EQ(digest.Hex(), m_peer.SentBodyDigest());
    EXPECT_EQ(m_rig.Read<uint32_t>([](IHttpRequest* r) { return r->GetRecvLength(false); }), kBytes);
    // The callback refers to locals of this test, while the sink belongs to the fixture and lives
    // longer. It is removed on the request's thread, so it cannot be running at that moment.
    m_rig.Run([&] {
        m_rig.m_sink.m_onEnd = nullptr;
        return 0;
    });
}

// The rate is bits per second over the whole answer, read on the core's
// clock; a rate beyond what it can hold saturates at the largest value.
TEST(HttpRequestRateTest, RateIsMeasuredOnTheCoresClockAndSaturates)
{
    struct Case {
        size_t bytes;
        int64_t elapsedMs;
        int32_t rate;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The rate is bytes times 8 times 1000, divided by the milliseconds: 50000 bytes in 1000 ms
    // give 400000. In one millisecond 268435 bytes give 2147480000, just below the limit of
    // 2147483647, while one byte more gives 2147488000 and is held at the limit.
    const Case cases[] = {
        {50000, 1000, 400000},
        {268435, 1, 2147480000},
        {268436, 1, kMax},
        {300000, 0, kMax},  // within the same millisecond: counted as one
        {4000000, 1, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Declared before the peer and the rig, so the manual clock is still in place while they
        // are destroyed.
        CScopedManualTime time;
        ScriptedHttpPeer peer;
        HttpRequestRig rig;
        peer.AddScript(HttpScript().ReadRequest().WaitGate(1).Send(Head200(c.bytes) + Pattern(c.bytes)).HoldOpen());
        ASSERT_EQ(rig.Get(peer.Url("/rate"), 0), 0);
        ASSERT_TRUE(peer.WaitRequests(1));
        // The request's thread is past the send and has read the start time.
        rig.Run([] { return 0; });
        // The clock moves only here, after the send and before the answer is released, so the
        // measured time is exactly the one in the table.
        time.AdvanceMs(c.elapsedMs);
        peer.OpenGate(1);
        ASSERT_TRUE(rig.m_sink.WaitEnds(1));
        EXPECT_EQ(rig.m_sink.Results(), std::vector<int>{0});
        EXPECT_EQ(rig.Read<int32_t>([](IHttpRequest* r) { return r->GetDownloadRate(); }), c.rate);
    }
}

// An interim answer before the final one, in the same read or an earlier
// one, is skipped: the form is posted and answered.
TEST_F(HttpRequestTest, PostAnsweredAfterAnInterimAnswer)
{
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const std::string final = Head200(2) + "ok";
    // The first case puts both heads into one send; the second sends the interim head by itself.
    const std::vector<std::vector<std::string>> answers = {{interim + final}, {interim, final}};
    for (const auto& pieces : answers) {
        SCOPED_TRACE(pieces.size());
        ScriptedHttpPeer peer;
        HttpRequestRig rig;
        peer.AddScript(HttpScript().ReadRequest().SendPieces(pieces).HoldOpen());
        ASSERT_EQ(rig.Post(peer.Url("/form"), "a=1&b=2", 0), 0);
        ASSERT_TRUE(rig.m_sink.WaitEnds(1));
        EXPECT_EQ(rig.m_sink.Results(), std::vector<int>{0});
        EXPECT_EQ(rig.m_sink.Ends()[0].body, "ok");
        ASSERT_EQ(peer.Requests().size(), 1u);
        // The form is seven characters long and must be the very end of the request.
        EXPECT_EQ(peer.Requests()[0].substr(peer.Requests()[0].size() - 7), "a=1&b=2");
    }
}

// One scripted answer with the result and the body that the sink should get for it.
struct StatusCase {
    const char* answer;
    int result;
    const char* body;
};

TEST_F(HttpRequestTest, StatusesReachTheSink)
{
    // Error statuses come with their own result, yet their body is still handed over. 416 is
    // treated differently: it ends as a success with an empty body, and the text the server sent
    // along is withheld.
    const StatusCase cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there", RV_ERROR_NETWORK_HTTP_BAD_STATUS, "not there"},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops", RV_ERROR_NETWORK_HTTP_BAD_STATUS, "oops"},
        {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 5\r\n\r\nrange", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedHttpPeer peer;
        HttpRequestRig rig;
        peer.AddScript(HttpScript().ReadRequest().Send(c.answer).HoldOpen());
        ASSERT_EQ(rig.Get(peer.Url("/f"), 3, 500), 0);
        ASSERT_TRUE(rig.m_sink.WaitEnds(1));
        ASSERT_EQ(rig.m_sink.Results(), std::vector<int>{c.result});
        EXPECT_EQ(rig.m_sink.Ends()[0].body, c.body);
        // Idle again: a new request is taken.
        peer.AddScript(HttpScript().ReadRequest().Send(Head200(2) + "ok").HoldOpen());
        // The first script reads no second request, so this one has to be served by the script
        // just added.
        ASSERT_EQ(rig.Get(peer.Url("/g"), 0), 0);
        ASSERT_TRUE(rig.m_sink.WaitEnds(2));
        EXPECT_EQ(rig.m_sink.Ends()[1].body, "ok");
    }
}

// A request takes one job at a time. Calls made while it is busy are refused at once and leave the
// running one untouched, as its later "ok" shows.
TEST_F(HttpRequestTest, BusyAndBadCallsAreRefused)
{
    LogCapture log;
    // The gate keeps the first request unanswered, so it is certain to be busy during the next two
    // calls.
    m_peer.AddScript(HttpScript().ReadRequest().WaitGate(1).Send(Head200(2) + "ok").HoldOpen());
    ASSERT_EQ(m_rig.Get(m_peer.Url("/first"), 0), 0);
    ASSERT_TRUE(m_peer.WaitRequests(1));
    EXPECT_EQ(m_rig.Get(m_peer.Url("/second"), 0), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(log.Contains("WARN: CNetHttpRequest::Get,wrong status,save url=" + m_peer.Url("/first") +
                             ",strURL=" + m_peer.Url("/second") + " this=0x"));
    EXPECT_EQ(m_rig.Post(m_peer.Url("/form"), "a=1", 0), RV_ERROR_WRONG_STATUS);
    // The failed assertion is only logged here; the call returns its error and the program goes
    // on.
    EXPECT_TRUE(log.Contains("Assert failed: m_url.Get() == NULL"));
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitEnds(1));
    EXPECT_EQ(m_rig.m_sink.Ends()[0].body, "ok");

    // A rig without any request is not busy, so these refusals can only come from the URLs: one
    // has a scheme that is not HTTP, the other is no URL at all.
    HttpRequestRig rig;
    EXPECT_EQ(rig.Get("ftp://127.0.0.1/x", 0), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: bOK"));
    EXPECT_EQ(rig.Post("not a url", "a=1", 0), RV_ERROR_FAILURE);
}

TEST_F(HttpRequestTest, RequestWithoutSinkRunsToItsEnd)
{
    LogCapture log;
    m_peer.AddScript(HttpScript().ReadRequest().Send(Head200(5) + "hello").HoldOpen());
    // The last argument leaves the sink out, so the request has nobody to report to and must still
    // finish cleanly.
    ASSERT_EQ(m_rig.Get(m_peer.Url("/report?x=1"), 0, 0, false), 0);
    // With no sink to call, the log line is the sign that the answer was read to its end.
    ASSERT_TRUE(log.WaitFor("CNetHttpRequest::OnReceive,finished,rv=0"));
    EXPECT_TRUE(m_rig.m_sink.Ends().empty());
    // The request has become idle by itself, though nobody was told of its end.
    EXPECT_FALSE(m_rig.Read<bool>([](IHttpRequest* r) { return static_cast<CNetHttpRequest*>(r)->IsBusy(); }));
}

}  // namespace
