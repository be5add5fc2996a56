// Replies the demo school cannot send, written byte by byte by a socket of
// the test: chunked bodies with extensions and trailers, interim heads, a
// head and then the close, a compressed body that does not decode.
#include "os/net/HttpClient.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/QtText.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace os::net;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;

// Answers the request of each connection with the bytes it was given, then
// closes the connection.
class RawSchool {
public:
    RawSchool() {
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    ++requests_;
                    socket->write(reply_);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listening() const { return listening_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    void setReply(QByteArray bytes) {
        reply_ = std::move(bytes);
        request_.clear();
    }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray reply_;
    QByteArray request_;
    int requests_ = 0;
    bool listening_ = false;
};

TEST(HttpClientRawReplies, TheClientReadsWhatHttpAllowsAndRefusesTheRest) {
    struct Case {
        const char* name;
        QByteArray reply;
        int error;  // 0: a reply
        QByteArray body;
        QByteArray header;  // a header the reply has
        QByteArray absent;  // a header it has not
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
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
    RawSchool school;
    ASSERT_TRUE(school.listening());
    HttpClient client(school.url());
    client.setMaxBodyBytes(1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        school.setReply(c.reply);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "raw", {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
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
        if (!c.absent.isEmpty()) {
            EXPECT_TRUE(out->response.header(c.absent).isEmpty());
        }
    }
}

}  // namespace
