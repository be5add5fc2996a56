// The TLS connector against a real TLS server on 127.0.0.1 (OpenSSL on
// blocking sockets in its own thread), with certificates made at test time.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <functional>
#include <string>
#include <thread>

#include "connectorimp.h"
#include "cryptorandom.h"
#include "loopback_peer.h"
#include "test_connector_support.h"
#include "timesource.h"
#include "tls_test_ca_support.h"
#include "tlsconnector.h"

using namespace hvtest;

namespace {

// What the server does with each accepted connection.
enum class ServerMode {
    Echo,          // handshake, then echo until the client closes
    GreetAndClose, // handshake, send "bye", close_notify, close
    Silent,        // accept and never answer
    CloseAtOnce,   // accept and close before any handshake
};

class TlsServer {
public:
    TlsServer(const TestCa& inCa, ServerMode inMode) : m_mode(inMode)
    {
        signal(SIGPIPE, SIG_IGN);   // a client that went away must not end the test
        InitOpenSsl();              // as the core does: no exit handler of OpenSSL's own
        m_ctx = SSL_CTX_new(TLS_server_method());
        EXPECT_EQ(SSL_CTX_use_certificate_chain_file(m_ctx, inCa.ServerCertFile().c_str()), 1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey_file(m_ctx, inCa.ServerKeyFile().c_str(), SSL_FILETYPE_PEM), 1);
        m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = LoopbackAddr(0);
        EXPECT_EQ(bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(listen(m_listenFd, 4), 0);
        socklen_t len = sizeof(addr);
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~TlsServer()
    {
        m_stop = true;
        shutdown(m_listenFd, SHUT_RDWR);
        if (m_clientFd >= 0)
            shutdown(m_clientFd, SHUT_RDWR);
        m_thread.join();
        close(m_listenFd);
        SSL_CTX_free(m_ctx);
    }

    uint16_t Port() const { return m_port; }
    bool HandshakeDone() const { return m_handshakeDone; }

    // Waits until the server has closed its connection.
    bool WaitFinished(int inMaxMs = 10000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_seen.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_finished; });
    }

    // A silent server: waits until the client's hello has begun to arrive.
    bool WaitClientHello(int inMaxMs = 10000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_seen.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_bytesSeen; });
    }

private:
    void Serve()
    {
        int fd = accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            return;
        m_clientFd = fd;
        if (m_mode == ServerMode::CloseAtOnce || m_mode == ServerMode::Silent) {
            if (m_mode == ServerMode::Silent) {
                char byte;
                while (!m_stop && recv(fd, &byte, 1, 0) > 0) {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_bytesSeen = true;
                    m_seen.notify_all();
                }
            }
            close(fd);
            return;
        }
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            m_handshakeDone = true;
            if (m_mode == ServerMode::GreetAndClose) {
                SSL_write(ssl, "bye", 3);
                SSL_shutdown(ssl);
            } else {
                char buf[16384];
                for (;;) {
                    int n = SSL_read(ssl, buf, sizeof(buf));
                    if (n <= 0)
                        break;
                    if (SSL_write(ssl, buf, n) <= 0)
                        break;
                }
            }
        }
        ERR_clear_error();
        SSL_free(ssl);
        close(fd);
        std::lock_guard<std::mutex> guard(m_lock);
        m_finished = true;
        m_seen.notify_all();
    }

    ServerMode m_mode;
    SSL_CTX* m_ctx = nullptr;
    int m_listenFd = -1;
    std::atomic<int> m_clientFd{-1};
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_handshakeDone{false};
    std::mutex m_lock;
    std::condition_variable m_seen;
    bool m_bytesSeen = false;
    bool m_finished = false;
    std::thread m_thread;
};

// A transport sink that keeps the disconnect reason as well.
class ReasonSink : public RecordingTransportSink {
public:
    void OnDisconnect(int inReason, ITransport* inTransport) override
    {
        // Recorded first, so a test woken by the reason also sees the count.
        RecordingTransportSink::OnDisconnect(inReason, inTransport);
        // Notified under the lock: a test woken by it may destroy the sink
        // as soon as it holds the lock again.
        std::lock_guard<std::mutex> guard(m_lock);
        m_reason = inReason;
        m_disconnected.notify_all();
    }
    // The reason of the first disconnect, or -1 when none came in time.
    int WaitReason(int inMaxMs = 10000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_disconnected.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_reason != -1; });
        return m_reason;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_disconnected;
    int m_reason = -1;
};

// Makes a TLS connector over a direct TCP connector on the network thread and
// starts it; everything it reports arrives there too.
class TlsConnect {
public:
    TlsConnect(uint16_t inPort, const std::string& inHost, const CTimeValueWrapper* inTimeout = nullptr)
    {
        RunOnNet([&] {
            auto* tcp = new CConnectorWrapper();
            tcp->AddReference();
            int rv = tcp->Initialize(CT_TCP);
            if (rv == RV_OK)
                rv = CreateTlsConnector(tcp, inHost, m_connector);
            tcp->ReleaseReference();
            if (rv != RV_OK)
                return rv;
            CNetAddress peer("127.0.0.1", inPort);
            return m_connector->AsyncConnect(&m_sink, peer, inTimeout, std::string(), nullptr);
        });
    }

    ~TlsConnect()
    {
        RunOnNet([&] {
            if (m_connector) {
                m_connector->CancelConnect();
                m_connector->ReleaseReference();
            }
            m_sink.Clear();
            return 0;
        });
    }

    // The one indication's result, or -1 when none came.
    int Result()
    {
        if (!m_sink.WaitCount(1))
            return -1;
        return m_sink.At(0).result;
    }

    ITransport* Transport() { return m_sink.At(0).transport.Get(); }
    IConnector* Connector() { return m_connector; }
    RecordingConnectSink& Sink() { return m_sink; }

private:
    IConnector* m_connector = nullptr;
    RecordingConnectSink m_sink;
};

class TlsConnectorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_ca.Ok()) << m_ca.Error(); }

    TestCa m_ca;
};

int SendText(ITransport* inTransport, const std::string& inText)
{
    return RunOnNet([&] {
        CDataPackage data(static_cast<uint32_t>(inText.size()), inText.data(), 0, static_cast<uint32_t>(inText.size()));
        return inTransport->SendData(data);
    });
}

TEST_F(TlsConnectorTest, VerifiedSessionCarriesPlaintextBothWays)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    for (const char* host : {"localhost", "127.0.0.1"}) {
        TlsServer server(m_ca, ServerMode::Echo);
        TlsConnect connect(server.Port(), host);
        ASSERT_EQ(connect.Result(), RV_OK) << host;
        ASSERT_EQ(connect.Sink().Count(), 1);
        ReasonSink sink;
        ITransport* tls = connect.Transport();
        ASSERT_EQ(RunOnNet([&] { return tls->OpenWithSink(&sink); }), RV_OK);
        ASSERT_EQ(SendText(tls, "hello over tls"), RV_OK);
        ASSERT_TRUE(sink.WaitReceived(14)) << sink.Received();
        EXPECT_EQ(sink.Received(), "hello over tls");
        RunOnNet([&] { return tls->Disconnect(0); });
        connect.Sink().Clear();
    }
}

TEST_F(TlsConnectorTest, LargeTransferArrivesByteExactWhenTheSocketBlocks)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    TlsServer server(m_ca, ServerMode::Echo);
    TlsConnect connect(server.Port(), "localhost");
    ASSERT_EQ(connect.Result(), RV_OK);
    ITransport* tls = connect.Transport();

    std::string payload(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + (i * 7919) % 26);

    // Sends the rest whenever the transport takes data again.
    class Pump : public ReasonSink {
    public:
        void OnSend(ITransport* inTransport) override
        {
            ReasonSink::OnSend(inTransport);
            Push(inTransport);
        }
        void Push(ITransport* inTransport)
        {
            while (m_offset < m_payload->size()) {
                const size_t n = std::min<size_t>(64 * 1024, m_payload->size() - m_offset);
                CDataPackage data(static_cast<uint32_t>(n), m_payload->data() + m_offset, 0, static_cast<uint32_t>(n));
                int rv = inTransport->SendData(data);
                if (rv == RV_ERROR_PARTIAL_DATA)
                    return;   // nothing of this block was taken; OnSend follows
                ASSERT_EQ(rv, RV_OK);
                m_offset += n;
            }
        }
        const std::string* m_payload = nullptr;
        size_t m_offset = 0;
    } pump;
    pump.m_payload = &payload;
    RunOnNet([&] {
        tls->OpenWithSink(&pump);
        pump.Push(tls);
        return 0;
    });
    ASSERT_TRUE(pump.WaitReceived(payload.size(), 30000)) << pump.Received().size();
    EXPECT_TRUE(pump.Received() == payload);
    RunOnNet([&] { return tls->Disconnect(0); });
}

TEST_F(TlsConnectorTest, RefusedCertificatesFailTheConnection)
{
    TestCa otherNames({"elsewhere.test"});
    ASSERT_TRUE(otherNames.Ok()) << otherNames.Error();
    struct Case {
        const char* what;
        const TestCa* serverCa;
        std::string caFile;   // configured; empty: the system store only
        const char* host;
    };
    const Case cases[] = {
        {"unknown CA", &m_ca, "", "localhost"},
        {"name not in the certificate", &otherNames, otherNames.CaFile(), "localhost"},
        {"IP not in the certificate", &otherNames, otherNames.CaFile(), "127.0.0.1"},
        {"CA of another server", &m_ca, otherNames.CaFile(), "localhost"},
    };
    for (const Case& c : cases) {
        ScopedCoreConfig config(c.caFile.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"CAFile=" + c.caFile});
        TlsServer server(*c.serverCa, ServerMode::Echo);
        TlsConnect connect(server.Port(), c.host);
        EXPECT_EQ(connect.Result(), RV_ERROR_NETWORK_TLS_FAILURE) << c.what;
        EXPECT_EQ(connect.Sink().At(0).transport.Get(), nullptr) << c.what;
    }
}

TEST_F(TlsConnectorTest, AnUnreadableCaFileFailsInsteadOfFallingBack)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.Folder() + "/missing.pem"});
    TlsServer server(m_ca, ServerMode::Echo);
    TlsConnect connect(server.Port(), "localhost");
    EXPECT_EQ(connect.Result(), RV_ERROR_NETWORK_TLS_FAILURE);
}

TEST_F(TlsConnectorTest, PeerClosingDuringTheHandshakeFails)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    TlsServer server(m_ca, ServerMode::CloseAtOnce);
    TlsConnect connect(server.Port(), "localhost");
    EXPECT_EQ(connect.Result(), RV_ERROR_NETWORK_TLS_FAILURE);
    EXPECT_EQ(connect.Sink().Count(), 1);
}

TEST_F(TlsConnectorTest, TcpFailureIsReportedWithItsOwnCode)
{
    RefusingPort refusing;
    TlsConnect connect(refusing.Port(), "localhost");
    const int result = connect.Result();
    EXPECT_NE(result, RV_OK);
    EXPECT_NE(result, RV_ERROR_NETWORK_TLS_FAILURE);
    EXPECT_NE(result, -1);
}

TEST_F(TlsConnectorTest, SilentServerTimesOutOnTheCallersTimeout)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    TlsServer server(m_ca, ServerMode::Silent);
    CScopedManualTime manual;
    CTimeValueWrapper timeout(5, 0);
    TlsConnect connect(server.Port(), "localhost", &timeout);
    // Connected over TCP, now waiting for the server's hello.
    ASSERT_TRUE(server.WaitClientHello());
    manual.AdvanceMs(6000);
    KickNet();
    EXPECT_EQ(connect.Result(), RV_ERROR_NETWORK_CONNECT_TIMEOUT);
    EXPECT_EQ(connect.Sink().Count(), 1);
}

TEST_F(TlsConnectorTest, CancelDuringTheHandshakeReportsNothing)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    TlsServer server(m_ca, ServerMode::Silent);
    TlsConnect connect(server.Port(), "localhost");
    ASSERT_TRUE(server.WaitClientHello());
    RunOnNet([&] { return connect.Connector()->CancelConnect(); });
    KickNet();
    EXPECT_EQ(connect.Sink().Count(), 0);
}

TEST_F(TlsConnectorTest, ServerClosingTheSessionDeliversItsDataThenDisconnects)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    TlsServer server(m_ca, ServerMode::GreetAndClose);
    TlsConnect connect(server.Port(), "localhost");
    ASSERT_EQ(connect.Result(), RV_OK);
    ReasonSink sink;
    ITransport* tls = connect.Transport();
    RunOnNet([&] { return tls->OpenWithSink(&sink); });
    ASSERT_TRUE(sink.WaitReceived(3));
    EXPECT_EQ(sink.Received(), "bye");
    EXPECT_EQ(sink.WaitReason(), RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_EQ(sink.DisconnectCount(), 1);
}

TEST(TlsConnectorCreate, RefusesMissingArguments)
{
    IConnector* out = nullptr;
    EXPECT_EQ(CreateTlsConnector(nullptr, "localhost", out), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(out, nullptr);
    auto* tcp = new CConnectorWrapper();
    tcp->AddReference();
    EXPECT_EQ(CreateTlsConnector(tcp, "", out), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(out, nullptr);
    tcp->ReleaseReference();
}


TEST_F(TlsConnectorTest, ASinkOpenedAfterTheServerClosedStillGetsTheDataThenTheEnd)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    TlsServer server(m_ca, ServerMode::GreetAndClose);
    TlsConnect connect(server.Port(), "localhost");
    ASSERT_EQ(connect.Result(), RV_OK);
    ASSERT_TRUE(server.WaitFinished());
    KickNet();   // let the network thread see the end of the connection
    ReasonSink sink;
    ITransport* tls = connect.Transport();
    RunOnNet([&] { return tls->OpenWithSink(&sink); });
    ASSERT_TRUE(sink.WaitReceived(3));
    EXPECT_EQ(sink.Received(), "bye");
    EXPECT_NE(sink.WaitReason(), -1);
    EXPECT_EQ(sink.DisconnectCount(), 1);
}

// Another user of OpenSSL initialising it its own way once the core's threads
// exist must not get it cleaned up under them at the exit: the network thread,
// ended by the manager's exit hook, still finds OpenSSL up to free its state.
TEST(OpenSslAtExitDeathTest, TheNetworkThreadEndsBeforeOpenSslIsCleanedUp)
{
    ASSERT_NE(NetThread(), nullptr);
    // A fresh process rather than a fork: the network thread must exist in
    // the child so that the exit can stop and join it.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // An initialisation without the core's option registers OpenSSL's
            // own exit handler when it is the first one in the process.
            OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
            RunOnNet([] {
                struct CheckAtThreadEnd {
                    ~CheckAtThreadEnd()
                    {
                        if (OPENSSL_init_crypto(0, nullptr) != 1) {
                            fprintf(stderr, "OpenSSL was cleaned up before the network thread ended\n");
                            _exit(3);
                        }
                    }
                };
                static thread_local CheckAtThreadEnd check;
                (void)check;
                unsigned char bytes[16];   // some OpenSSL state of the thread's own
                return CryptoRandomBytes(bytes, sizeof bytes) ? 0 : 1;
            });
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
