// "https" URLs over TLS against nginx with a CA made at test time: a known
// CA and a matching name deliver the body; an unknown CA or another name
// fail the connection.
#include <gtest/gtest.h>

#include "demo/live/NginxPeer.h"
#include "http_client_test_support.h"
#include "tls_test_ca_support.h"
#include "tlsconnector.h"

using namespace hvtest;

namespace {

// Fixture that gives each test its own CA and its own nginx, since gtest builds a new object per
// test. Members are destroyed in reverse order, so the server goes before the CA whose files it
// was started with.
class HttpClientTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes gtest skip the test body, so no test dereferences an empty
        // m_nginx.
        ASSERT_TRUE(m_ca.Ok()) << m_ca.Error();
        NginxPeer::Options options;
        options.certFile = m_ca.ServerCertFile();
        options.keyFile = m_ca.ServerKeyFile();
        m_nginx.reset(new NginxPeer(options));
        ASSERT_TRUE(m_nginx->Ok()) << m_nginx->Error();
        m_nginx->WriteFile("hello.txt", "secret hello\n");
    }

    // Only "localhost" is in the server certificate.
    TestCa m_ca{{"localhost"}};
    std::unique_ptr<NginxPeer> m_nginx;
};

TEST_F(HttpClientTls, VerifiedServerDeliversTheBody)
{
    // The CA file is configured before the client exists, and the config object outlives the rig
    // because it is declared first.
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    HttpClientRig rig;
    ASSERT_EQ(rig.Create(m_nginx->TlsUrl("/hello.txt", "localhost")), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitReceives(1));
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{0});
    EXPECT_EQ(rig.m_sink.Receives(), std::vector<std::string>{"secret hello\n"});
    auto log = m_nginx->WaitAccessLog(1);
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 is a starts-with check: the port after "localhost:" varies and is not
    // compared.
    EXPECT_EQ(log[0].rfind("GET /hello.txt HTTP/1.1|-|localhost:", 0), 0u) << log[0];
}

TEST_F(HttpClientTls, RedirectStaysOnTls)
{
    ScopedCoreConfig config({"CAFile=" + m_ca.CaFile()});
    HttpClientRig rig;
    ASSERT_EQ(rig.Create(m_nginx->TlsUrl("/r/relative", "localhost")), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitReceives(1));
    EXPECT_EQ(rig.m_sink.Receives(), std::vector<std::string>{"secret hello\n"});
    CHttpUrl* url = nullptr;
    // GetUrl is called through rig.Run and hands out a reference, which the test gives back at the
    // end.
    ASSERT_EQ(rig.Run([&] { return rig.Client()->GetUrl(url); }), 0);
    // The client was created with /r/relative, so this shows that it reports the URL it was
    // redirected to, still https.
    EXPECT_EQ(url->GetUrl(), m_nginx->TlsUrl("/hello.txt", "localhost"));
    url->ReleaseReference();
}

TEST_F(HttpClientTls, UnknownCaOrWrongNameFails)
{
    struct Case {
        bool trustCa;
        const char* host;
    };
    // Each case breaks one condition only: the first has the right name but an unknown CA, the
    // second a known CA but a host that the certificate does not list.
    for (const Case& c : {Case{false, "localhost"}, Case{true, "127.0.0.1"}}) {
        std::unique_ptr<ScopedCoreConfig> config;
        if (c.trustCa)
            config.reset(new ScopedCoreConfig({"CAFile=" + m_ca.CaFile()}));
        else
            config.reset(new ScopedCoreConfig({}));
        HttpClientRig rig;
        ASSERT_EQ(rig.Create(m_nginx->TlsUrl("/hello.txt", c.host)), 0);
        // Open still returns 0, because the TLS failure is reported later, through the sink's
        // connect callback.
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitConnects(1)) << c.host;
        EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{RV_ERROR_NETWORK_TLS_FAILURE}) << c.host;
        EXPECT_TRUE(rig.m_sink.Receives().empty());
        // Nothing was served.
        EXPECT_TRUE(m_nginx->AccessLog().empty());
    }
}

}  // namespace
