/*
 * Checks that extra CA files named in the user defaults decide whether a TLS server with a private
 * CA is accepted, by the HTTP client, the download session, the WebSocket and the bare chain
 * check. The client tests share one pattern: connect with no extra CA, then, in most of them, with
 * an unrelated one, then with the right one, expecting only the last to succeed. The fixture's
 * trust() writes the setting and each following connection is expected to pick it up, without any
 * client being rebuilt. The peer is the shared local provider, or a small echo server that borrows
 * its certificate and key.
 */
#include "os/foundation/UserDefaults.h"
#include "os/net/DownloadSession.h"
#include "os/net/HttpClient.h"
#include "os/net/TrustAnchors.h"
#include "os/net/WebSocket.h"
#include "os/net/HttpErrors.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using nettest::Outcome;
using nettest::OutcomePtr;

// A CA that signed nothing the provider serves.
QString otherCa(const QTemporaryDir& dir) {
    // Both files are written into the caller's folder, so the returned path is good only while
    // that folder exists. A second call with the same folder overwrites them with a fresh CA,
    // which still signed nothing the provider serves.
    const QString key = dir.filePath("other.key"), pem = dir.filePath("other.pem");
    EXPECT_EQ(tltest::runProgram("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                             "-out", key}).exitCode, 0);
    EXPECT_EQ(tltest::runProgram("openssl", {"req", "-x509", "-new", "-key", key, "-days", "2", "-subj",
                                             "/CN=Another CA", "-out", pem}).exitCode, 0);
    return pem;
}

class TrustAnchorsTest : public tltest::DataRootTest {
protected:
    static void SetUpTestSuite() { tltest::LumbrixProvider::shared(); }

    // Replaces the whole list, it does not add to it; a test that wants two CAs has to name both
    // in one call.
    static void trust(const QStringList& files) { os::UserDefaults::standard().setValue("CAFiles", files); }
    static QString providerCa() { return QString::fromStdString(tltest::LumbrixProvider::shared().caFile()); }

    // Runs the loop until the request has ended, so callers can read the outcome at once. A wait
    // that runs out is recorded as a failure but still returns, and the caller then sees an
    // outcome without error or status.
    OutcomePtr get(const QString& url) {
        auto out = std::make_shared<Outcome>();
        client_.request(os::net::Method::Get, url, {}, nettest::recordInto(out));
        EXPECT_TRUE(nettest::waitForCompletion(out));
        return out;
    }

    // One client serves all requests of a test, so a change made by trust() must reach a client
    // that has already connected and failed.
    os::net::HttpClient client_;
};

TEST_F(TrustAnchorsTest, FilesComeFromTheUserDefault) {
    EXPECT_TRUE(os::net::trustAnchorFiles().isEmpty());
    // With no extra CA there is no bundle at all, not a bundle of just the usual certificates.
    EXPECT_TRUE(os::net::trustBundlePem().isEmpty());
    trust({providerCa()});
    EXPECT_EQ(os::net::trustAnchorFiles(), QStringList{providerCa()});
    ASSERT_EQ(os::net::extraTrustAnchors().size(), 1);
    QFile ca(providerCa());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    // Only the end of the bundle is compared, byte for byte with the CA file; other certificates
    // may stand before it.
    EXPECT_TRUE(os::net::trustBundlePem().endsWith(ca.readAll()));
}

TEST_F(TrustAnchorsTest, HttpClientTrustsTheProviderOnlyThroughItsCa) {
    const QString url = tltest::LumbrixProvider::pageUrl("/stats/play.html");
    OutcomePtr untrusted = get(url);
    ASSERT_TRUE(untrusted->error.has_value());
    EXPECT_NE(untrusted->error->code(), -1011);  // no reply at all: the handshake failed

    QTemporaryDir dir;
    trust({otherCa(dir)});
    OutcomePtr otherAnchor = get(url);
    ASSERT_TRUE(otherAnchor->error.has_value());
    // The same code as with no extra CA: naming an unrelated one must neither loosen the check nor
    // change how the failure is reported.
    EXPECT_EQ(otherAnchor->error->code(), untrusted->error->code());

    // The matching CA comes second, so a reader that stopped after the first file would fail here.
    trust({otherCa(dir), providerCa()});
    OutcomePtr trusted = get(url);
    EXPECT_FALSE(trusted->error.has_value());
    EXPECT_EQ(trusted->response.status, 200);
    // The second page host answers with the same certificate.
    OutcomePtr secondary = get(tltest::LumbrixProvider::pageUrl("/stats/play.html", true));
    EXPECT_FALSE(secondary->error.has_value());
}

TEST_F(TrustAnchorsTest, DownloadSessionTrustsTheProviderThroughItsCa) {
    QTemporaryDir folder;
    os::net::DownloadSession session("trust-test");
    auto fetch = [&](const QString& name) {
        // The outer optional says whether the completion ran, the inner one holds its error. A
        // finished download without error is thus a set outer value with an empty inner one.
        std::optional<std::optional<os::Error>> result;
        auto task = session.download(QUrl(tltest::LumbrixProvider::pageUrl("/room.js")), folder.filePath(name),
                                     [&](std::optional<os::Error> error) { result = std::move(error); });
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }));
        // If the completion never ran, a made-up error is returned, so a timeout cannot pass for a
        // successful download.
        return result.value_or(os::Error("test", 1));
    };
    EXPECT_TRUE(fetch("untrusted").has_value());
    // A refused connection must leave nothing at the target path, not even an empty file.
    EXPECT_FALSE(QFile::exists(folder.filePath("untrusted")));
    trust({providerCa()});
    const std::optional<os::Error> error = fetch("trusted");
    EXPECT_FALSE(error.has_value());
    EXPECT_TRUE(QFile::exists(folder.filePath("trusted")));
}

}  // namespace

namespace {

// The chain the provider presents, as a TLS client receives it.
QList<QSslCertificate> providerChain() {
    // The tool prints the certificates as PEM blocks between other text, and fromData() picks the
    // blocks out. If the tool fails the list is empty, so callers check for that before they rely
    // on a refusal.
    const tltest::ProgramOutput out = tltest::runProgram(
        "openssl", {"s_client", "-connect", QString::fromStdString(tltest::LumbrixProvider::shared().primaryHost()),
                    "-showcerts", "-servername", "127.0.0.1"});
    return QSslCertificate::fromData(out.out, QSsl::Pem);
}

TEST_F(TrustAnchorsTest, AChainVerifiesOnlyAgainstItsCaAndForItsHosts) {
    const QList<QSslCertificate> chain = providerChain();
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_FALSE(os::net::chainVerifiesAgainstExtraAnchors(chain, "127.0.0.1"));  // no anchors set
    QTemporaryDir dir;
    trust({otherCa(dir)});
    EXPECT_FALSE(os::net::chainVerifiesAgainstExtraAnchors(chain, "127.0.0.1"));
    trust({providerCa()});
    // The certificate is issued for these three names; with the right CA set, each has to pass.
    for (const char* host : {"127.0.0.1", "127.0.0.2", "localhost"})
        EXPECT_TRUE(os::net::chainVerifiesAgainstExtraAnchors(chain, host)) << host;
    // The CA is still the right one here, so these are refused for the host alone. An empty host
    // must not mean "any host".
    for (const char* host : {"127.0.0.3", "example.com", ""})
        EXPECT_FALSE(os::net::chainVerifiesAgainstExtraAnchors(chain, host)) << host;
    EXPECT_FALSE(os::net::chainVerifiesAgainstExtraAnchors({}, "127.0.0.1"));
}

}  // namespace

namespace {

// A wss echo on 127.0.0.1 with the provider's own certificate: it answers
// every text with the same text.
class ProviderWssEcho {
public:
    // False means that the certificate or key could not be read or parsed, or that the port could
    // not be opened. Port 0 lets the system choose a free one, so url() gives a usable address
    // only after this has succeeded.
    bool listen() {
        const demo::LumbrixProvider& provider = tltest::LumbrixProvider::shared();
        QFile cert(QString::fromStdString(provider.serverCertificateFile()));
        QFile key(QString::fromStdString(provider.serverKeyFile()));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        tls.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
        // The server asks for no client certificate, so a refused handshake comes from the
        // client's side.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (tls.localCertificate().isNull() || tls.privateKey().isNull())
            return false;
        server_.setSslConfiguration(tls);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QWebSocket* client = server_.nextPendingConnection()) {
                ++accepted;
                client->setParent(&server_);
                QObject::connect(client, &QWebSocket::textMessageReceived, client,
                                 [client](const QString& text) { client->sendTextMessage(text); });
            }
        });
        return server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("wss://127.0.0.1:%1/echo").arg(server_.serverPort())); }

    // Qt announces a connection after its WebSocket handshake, so a client that breaks off during
    // TLS is not counted.
    int accepted = 0;

private:
    QWebSocketServer server_{QStringLiteral("provider-echo"), QWebSocketServer::SecureMode};
};

struct SocketOutcome : os::net::WebSocketReceiver {
    bool opened = false;
    std::optional<os::Error> error;
    QStringList texts;
    void webSocketDidOpen(os::net::WebSocket&) override { opened = true; }
    void webSocketDidFail(os::net::WebSocket&, const os::Error& e) override { error = e; }
    void webSocketDidReceiveMessage(os::net::WebSocket&, const QString& text) override { texts.append(text); }
    void webSocketDidReceivePong(os::net::WebSocket&, const QByteArray&) override {}
    void webSocketDidClose(os::net::WebSocket&, int, const QString&, bool) override {}
};

TEST_F(TrustAnchorsTest, WebSocketTrustsTheProviderOnlyThroughItsCa) {
    ProviderWssEcho echo;
    ASSERT_TRUE(echo.listen());
    // Opens and fails, or opens and hears its text back.
    auto connect = [&](const char* text) {
        // Made before the socket, so it is destroyed after it and the receiver pointer stays valid
        // throughout. Being on the heap, it keeps its address when it is handed to the caller.
        auto outcome = std::make_unique<SocketOutcome>();
        os::net::WebSocket socket(echo.url());
        socket.setReceiver(outcome.get());
        socket.open();
        EXPECT_TRUE(tltest::waitUntil([&] { return outcome->opened || outcome->error.has_value(); }));
        if (outcome->opened) {
            EXPECT_FALSE(socket.sendText(QString::fromUtf8(text)).has_value());
            EXPECT_TRUE(tltest::waitUntil([&] { return !outcome->texts.isEmpty(); }));
            socket.close();
        }
        return outcome;
    };
    const auto untrusted = connect("none");
    EXPECT_FALSE(untrusted->opened);
    ASSERT_TRUE(untrusted->error.has_value());
    EXPECT_EQ(untrusted->error->code(), os::net::kURLErrorSecureConnectionFailed);

    QTemporaryDir dir;
    trust({otherCa(dir)});
    const auto otherAnchor = connect("other");
    EXPECT_FALSE(otherAnchor->opened);
    ASSERT_TRUE(otherAnchor->error.has_value());
    EXPECT_EQ(otherAnchor->error->code(), os::net::kURLErrorSecureConnectionFailed);
    // Two attempts were made and neither got as far as a WebSocket connection.
    EXPECT_EQ(echo.accepted, 0);

    trust({otherCa(dir), providerCa()});
    // The text mixes Chinese and ASCII, so the comparison below also covers the encoding in both
    // directions.
    const auto trusted = connect("你好, provider");
    EXPECT_TRUE(trusted->opened);
    EXPECT_FALSE(trusted->error.has_value());
    EXPECT_EQ(trusted->texts, QStringList{QStringLiteral("你好, provider")});
    EXPECT_EQ(echo.accepted, 1);
}

}  // namespace
