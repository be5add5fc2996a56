// The WebSocket client against python3-websockets (the echo peer) and a
// wss server whose certificate comes from a CA nobody trusts.
#include "os/net/HttpErrors.h"
#include "os/net/WebSocket.h"
#include "tests/os/net/NetTestSupport.h"

#include "tls_test_ca_support.h"
#include "websocket_echo_peer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

using os::net::WebSocket;

// Records what the socket reports. Events are counted instead of flagged, so that a test also
// notices one delivered twice.
struct Recorder : os::net::WebSocketReceiver {
    int opened = 0;
    int failed = 0;
    std::optional<os::Error> error;
    QStringList texts;
    QList<QByteArray> pongs;
    int closed = 0;
    int closeCode = 0;
    QString closeReason;
    bool clean = false;
    bool allOnMain = true;

    // Called first in each callback. Once a callback has arrived on another thread the flag stays
    // false, however many correct ones follow.
    void note() { allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread(); }
    void webSocketDidOpen(WebSocket&) override {
        note();
        ++opened;
    }
    void webSocketDidFail(WebSocket&, const os::Error& e) override {
        note();
        ++failed;
        error = e;
    }
    void webSocketDidReceiveMessage(WebSocket&, const QString& text) override {
        note();
        texts.append(text);
    }
    void webSocketDidReceivePong(WebSocket&, const QByteArray& payload) override {
        note();
        pongs.append(payload);
    }
    void webSocketDidClose(WebSocket&, int code, const QString& reason, bool wasClean) override {
        note();
        ++closed;
        closeCode = code;
        closeReason = reason;
        clean = wasClean;
    }
};

QUrl peerUrl(const hvtest::WebSocketEchoPeer& peer, const std::string& path = "/chat?x=1") {
    return QUrl(QString::fromStdString(peer.Url(path)));
}

TEST(WebSocket, RoundTripOfTextAndPing) {
    hvtest::WebSocketEchoPeer peer;
    ASSERT_TRUE(peer.Ok()) << peer.Error();
    Recorder rec;
    WebSocket socket(peerUrl(peer));
    socket.setReceiver(&rec);
    // The state reads Connecting from construction on, before open() is called, so it does not
    // tell whether a connection was started.
    EXPECT_EQ(socket.readyState(), WebSocket::Connecting);
    socket.open();
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.opened == 1; }));
    EXPECT_EQ(socket.readyState(), WebSocket::Open);
    // Seen from the peer's side: the query must arrive along with the path.
    EXPECT_TRUE(peer.WaitEvent("open /chat?x=1"));

    const QString text = QString::fromUtf8("{\"cmd\":\"ping\",\"t\":\"网校 ' \\\" ;\"}");
    EXPECT_FALSE(socket.sendText(text));
    // The peer takes this as a command and sends back only the part after the second colon; the
    // client must deliver it as one message.
    EXPECT_FALSE(socket.sendText(QStringLiteral("frag:3:abcdefgh")));
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.texts.size() == 2; }));
    EXPECT_EQ(rec.texts, (QStringList{text, QStringLiteral("abcdefgh")}));

    EXPECT_FALSE(socket.sendPing("p1"));
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.pongs.size() == 1; }));
    EXPECT_EQ(rec.pongs.first(), QByteArray("p1"));

    socket.close();
    // close() only starts the closing handshake. The state turns to Closed, and the callback
    // comes, once the loop has run and the peer has answered.
    EXPECT_EQ(socket.readyState(), WebSocket::Closing);
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(rec.closeCode, 1000);
    EXPECT_TRUE(rec.clean);
    EXPECT_EQ(socket.readyState(), WebSocket::Closed);
    EXPECT_TRUE(peer.WaitEvent("closed 1000"));
    // An orderly close must not be reported as a failure as well.
    EXPECT_EQ(rec.failed, 0);
    EXPECT_TRUE(rec.allOnMain);
}

TEST(WebSocket, ServerCloseCarriesCodeAndReason) {
    hvtest::WebSocketEchoPeer peer;
    ASSERT_TRUE(peer.Ok()) << peer.Error();
    Recorder rec;
    WebSocket socket(peerUrl(peer));
    socket.setReceiver(&rec);
    socket.open();
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.opened == 1; }));
    // Asks the peer to close the connection itself with this code; 4001 lies in the range left to
    // applications.
    EXPECT_FALSE(socket.sendText(QStringLiteral("close:4001")));
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(rec.closeCode, 4001);
    EXPECT_EQ(rec.closeReason, QStringLiteral("bye"));
    EXPECT_TRUE(rec.clean);
    EXPECT_EQ(socket.readyState(), WebSocket::Closed);
    // A closed socket sends nothing.
    const auto error = socket.sendText(QStringLiteral("late"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), WebSocket::kNotOpenError);
}

TEST(WebSocket, SendBeforeOpenFailsAndSendsNothing) {
    hvtest::WebSocketEchoPeer peer;
    ASSERT_TRUE(peer.Ok()) << peer.Error();
    Recorder rec;
    WebSocket socket(peerUrl(peer));
    socket.setReceiver(&rec);
    const auto before = socket.sendText(QStringLiteral("early"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->domain(), WebSocket::kErrorDomain);
    EXPECT_EQ(before->code(), WebSocket::kNotOpenError);
    socket.open();
    // open() returns before the handshake is done, so this send must be refused just like the one
    // before open().
    const auto connecting = socket.sendText(QStringLiteral("early too"));
    EXPECT_TRUE(connecting);
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.opened == 1; }));
    EXPECT_FALSE(socket.sendText(QStringLiteral("now")));
    ASSERT_TRUE(tltest::waitUntil([&] { return !rec.texts.isEmpty(); }));
    // Gives a wrongly queued early text time to come back as an echo; without this the comparison
    // below could pass too soon.
    nettest::drainEvents();
    EXPECT_EQ(rec.texts, QStringList{QStringLiteral("now")});
}

TEST(WebSocket, RefusedPortAndBadHandshakeFail) {
    hvtest::WebSocketEchoPeer::Options bad;
    bad.badAccept = true;
    hvtest::WebSocketEchoPeer badPeer(bad);
    ASSERT_TRUE(badPeer.Ok()) << badPeer.Error();
    // A port nothing listens on: the echo peer's, once it is gone.
    QUrl refused;
    {
        // The address is taken while the peer runs, and the peer ends with this block, which gives
        // its port up.
        hvtest::WebSocketEchoPeer gone;
        ASSERT_TRUE(gone.Ok()) << gone.Error();
        refused = peerUrl(gone);
    }
    for (const QUrl& url : {refused, peerUrl(badPeer)}) {
        Recorder rec;
        WebSocket socket(url);
        socket.setReceiver(&rec);
        socket.open();
        ASSERT_TRUE(tltest::waitUntil([&] { return rec.failed == 1; })) << url.toString().toStdString();
        // The failure has been reported by now; the extra turns of the loop would bring out a late
        // open or close event, and neither may follow.
        nettest::drainEvents();
        EXPECT_EQ(rec.opened, 0);
        EXPECT_EQ(rec.closed, 0);
        ASSERT_TRUE(rec.error);
        EXPECT_FALSE(rec.error->localizedDescription().isEmpty());
        EXPECT_EQ(socket.readyState(), WebSocket::Closed);
    }
}

TEST(WebSocket, AnAddressQtRefusesFailsAfterOpenReturns) {
    for (const QUrl& url : {QUrl(), QUrl(QStringLiteral("ftp://127.0.0.1/x"))}) {
        Recorder rec;
        WebSocket socket(url);
        socket.setReceiver(&rec);
        socket.open();
        // Even an address that can be refused at once is reported later, from the event loop, so
        // that a caller is not called back in the middle of its own open().
        EXPECT_EQ(rec.failed, 0) << url.toString().toStdString();
        ASSERT_TRUE(tltest::waitUntil([&] { return rec.failed == 1; })) << url.toString().toStdString();
        nettest::drainEvents();
        // Still one after more turns of the loop: the failure is reported once.
        EXPECT_EQ(rec.failed, 1);
        EXPECT_EQ(rec.opened + rec.closed, 0);
        EXPECT_EQ(socket.readyState(), WebSocket::Closed);
    }
}

TEST(WebSocket, WssWithUnknownCaIsRefused) {
    hvtest::TestCa ca;
    ASSERT_TRUE(ca.Ok()) << ca.Error();
    QFile certFile(QString::fromStdString(ca.ServerCertFile()));
    QFile keyFile(QString::fromStdString(ca.ServerKeyFile()));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    ASSERT_FALSE(tls.localCertificate().isNull());
    ASSERT_FALSE(tls.privateKey().isNull());
    // The server asks for no certificate of the client, so the refusal can only concern the
    // server's own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::SecureMode);
    server.setSslConfiguration(tls);
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // Counts completed WebSocket handshakes, so it stays 0 when the client stops during TLS.
    int accepted = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        ++accepted;
        server.nextPendingConnection()->deleteLater();
    });

    Recorder rec;
    WebSocket socket(QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(server.serverPort())));
    socket.setReceiver(&rec);
    socket.open();
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.failed == 1; }));
    nettest::drainEvents();
    EXPECT_EQ(rec.opened, 0);
    EXPECT_EQ(accepted, 0);
    ASSERT_TRUE(rec.error);
    // An untrusted certificate is reported in the URL error domain, with the code for a failed
    // secure connection, so callers can tell it from a refused port.
    EXPECT_EQ(rec.error->domain(), os::kURLErrorDomain);
    EXPECT_EQ(rec.error->code(), os::net::kURLErrorSecureConnectionFailed);
}

TEST(WebSocket, DroppingTheSocketInsideAnEventIsSafe) {
    hvtest::WebSocketEchoPeer peer;
    ASSERT_TRUE(peer.Ok()) << peer.Error();
    struct Dropper : Recorder {
        std::unique_ptr<WebSocket> socket;
        // The socket is destroyed while its own callback is still running, and the reference
        // passed in is dead after the reset. The text is therefore recorded first, and nothing may
        // touch the socket afterwards.
        void webSocketDidReceiveMessage(WebSocket& s, const QString& text) override {
            Recorder::webSocketDidReceiveMessage(s, text);
            socket.reset();
        }
    } rec;
    rec.socket = std::make_unique<WebSocket>(peerUrl(peer));
    rec.socket->setReceiver(&rec);
    rec.socket->open();
    ASSERT_TRUE(tltest::waitUntil([&] { return rec.opened == 1; }));
    EXPECT_FALSE(rec.socket->sendText(QStringLiteral("frag:2:xy")));
    ASSERT_TRUE(tltest::waitUntil([&] { return !rec.socket; }));
    // 1006 is the code for a connection that ended without a close frame: dropping the socket cuts
    // the connection and does not perform the closing handshake.
    EXPECT_TRUE(peer.WaitEvent("closed 1006"));
    nettest::drainEvents();
    EXPECT_EQ(rec.texts.size(), 1);
    // The receiver hears nothing more once the socket is gone, not even that it closed.
    EXPECT_EQ(rec.closed, 0);
}

}  // namespace
