// The HTTP request over "https" against nginx with a CA made at test time:
// a redirect makes the client reconnect by itself, and the request then asks
// for the redirected path.
#include <gtest/gtest.h>

#include <memory>

#include "demo/live/NginxPeer.h"
#include "http_request_test_support.h"
#include "tls_test_ca_support.h"

using namespace hvtest;

namespace {

TEST(HttpRequestTls, RedirectedRequestAsksForTheNewPath)
{
    TestCa ca{{"localhost"}};
    ASSERT_TRUE(ca.Ok()) << ca.Error();
    NginxPeer::Options options;
    options.certFile = ca.ServerCertFile();
    options.keyFile = ca.ServerKeyFile();
    NginxPeer nginx(options);
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    nginx.WriteFile("hello.txt", "secret hello\n");
    ScopedCoreConfig config({"CAFile=" + ca.CaFile()});
    HttpRequestRig rig;
    ASSERT_EQ(rig.Get(nginx.TlsUrl("/r/relative", "localhost"), 3), 0);
    ASSERT_TRUE(rig.m_sink.WaitEnds(1));
    EXPECT_EQ(rig.m_sink.Results(), std::vector<int>{0});
    EXPECT_EQ(rig.m_sink.Ends()[0].body, "secret hello\n");
    auto log = nginx.WaitAccessLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("GET /r/relative HTTP/1.1|", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("GET /hello.txt HTTP/1.1|", 0), 0u) << log[1];
}

}  // namespace
