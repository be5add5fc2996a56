// Replies the demo school cannot send, written byte by byte by the raw
// loopback peer: chunked bodies with extensions and trailers, interim heads, a
// head and then the close, a compressed body that does not decode.
#include "demo/RawHttpServer.h"
#include "os/net/HttpClient.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/QtText.h"

namespace {

using namespace os::net;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;

// Each case gives the peer its reply, asks for the same path and compares the outcome: an error
// code with no status and no body, or status 200 with exactly the expected body.
TEST(HttpClientRawReplies, TheClientReadsWhatHttpAllowsAndRefusesTheRest) {
    struct Case {
        const char* name;
        QByteArray reply;
        int error;  // 0: a reply
        QByteArray body;
        // Empty in a case that has no header to check; the lookup is then skipped, as it is for
        // the absent one.
        QByteArray header;  // a header the reply has
        QByteArray absent;  // a header it has not
    };
    // Ends without the blank line, so that each case can add its own framing headers; the case has
    // to close the head itself.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    // Chunk sizes are hexadecimal: 5 and 6 make the 11 bytes of "hello world", while "10"
    // announces 16 bytes and only 3 follow. The bytes that are not gzip number 12, just as
    // declared, so that case fails in decoding and not for a short body.
    const Case cases[] = {
        {"chunked with extensions and trailers",
         head + "Transfer-Encoding: chunked\r\nTrailer: X-Check\r\n\r\n5;name=value\r\nhello\r\n6;a;b=\"c\"\r\n world\r\n"
                "0;last\r\nX-Check: 1\r\n\r\n",
         0, "hello world", "Trailer", "X-Check"},
        {"100 continue before the reply",
         "HTTP/1.1 100 Continue\r\n\r\n" + head + "Content-Length: 2\r\nX-Final: 1\r\n\r\nok", 0, "ok", "X-Final", {}},
        {"103 early hints before the reply",
         "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" + head + "Content-Length: 2\r\n\r\nok", 0,
         "ok", "Content-Type", "Link"},
        {"head, then the close", head + "Content-Length: 10\r\n\r\n", -1005, {}, {}, {}},
        {"a chunk cut short", head + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc", -1005, {}, {}, {}},
        {"chunked without its last chunk", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", -1005, {}, {}, {}},
        {"gzip that does not decode", head + "Content-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzip!!!!", -1016,
         {}, {}, {}},
        {"a declared length over the bound", head + "Content-Length: 2000000\r\n\r\n", -1103, {}, {}, {}},
    };
    demo::RawHttpServer school;
    ASSERT_GT(school.start(), 0);
    HttpClient client(QUrl(QString::fromStdString(school.baseUrl())));
    // Only the declared 2000000 goes over this; no body byte follows that head, so the length
    // alone has to end the request.
    client.setMaxBodyBytes(1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        school.setReply(c.reply.toStdString());
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "raw", {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        // Nothing partial is handed over: "abc" was sent in both cut chunked replies, yet the body
        // stays empty.
        if (c.error != 0) {
            ASSERT_TRUE(out->error.has_value());
            EXPECT_EQ(out->error->code(), c.error);
            EXPECT_EQ(out->response.status, 0);
            EXPECT_TRUE(out->response.body.isEmpty());
            continue;
        }
        ASSERT_FALSE(out->error.has_value()) << tltest::str(out->error->localizedDescription());
        EXPECT_EQ(out->response.status, 200);
        EXPECT_EQ(out->response.body, c.body);
        if (!c.header.isEmpty()) {
            EXPECT_FALSE(out->response.header(c.header).isEmpty());
        }
        // A trailer field and a header of an interim head must not turn up among the headers of
        // the final reply.
        if (!c.absent.isEmpty()) {
            EXPECT_TRUE(out->response.header(c.absent).isEmpty());
        }
    }
}

}  // namespace
