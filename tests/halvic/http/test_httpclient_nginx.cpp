// The HTTP client against a real nginx: bodies with Content-Length and
// chunked coding, redirects relative and absolute, to the same and to
// another host name, and the limit on redirects.
#include <gtest/gtest.h>

#include "demo/live/NginxPeer.h"
#include "http_client_test_support.h"

using namespace hvtest;

namespace {

// Runs the client against an nginx process that belongs to the fixture, with files of known
// content to fetch. A test starts a request with Fetch, waits on the recording sink, then checks
// the bodies, the response headers and the server's access log. The log shows what really went
// out, which matters for redirects, where the sink sees just the final answer. Its line count
// grows over the whole life of a server, so tests either count on from earlier requests or start
// another server.
class HttpClientNginx : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
        m_nginx.WriteFile("hello.txt", "hello from nginx\n");
        m_nginx.WriteFile("r/dir/sibling.txt", "sibling\n");
        // Tests rebuild the expected content by calling Pattern with the same size.
        m_nginx.WriteFile("big.bin", Pattern(300000));
    }

    // Fetches the URL and waits for one body or a disconnection.
    void Fetch(const std::string& inUrl, const std::string& inAuthorization = "")
    {
        // The client must exist before a header can be set, and the header must be set before
        // opening to be part of the first request. A failed ASSERT leaves this helper only, and
        // callers wait on the sink themselves.
        ASSERT_EQ(m_rig.Create(inUrl), 0);
        if (!inAuthorization.empty()) {
            ASSERT_EQ(m_rig.Run([&] { return m_rig.Client()->SetRequestHeader("Authorization", inAuthorization); }), 0);
        }
        ASSERT_EQ(m_rig.Open(), 0);
    }

    std::string ResponseHeader(const char* inName)
    {
        // The result code is dropped; callers compare the value, which starts out empty.
        std::string value;
        m_rig.Run([&] { return m_rig.Client()->GetResponseHeader(inName, value); });
        return value;
    }

    NginxPeer m_nginx;
    HttpClientRig m_rig;
};

TEST_F(HttpClientNginx, FileWithContentLength)
{
    Fetch(m_nginx.Url("/big.bin"));
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Receives().size(), 1u);
    // With EXPECT_EQ a mismatch would print strings of 300000 bytes.
    EXPECT_TRUE(m_rig.m_sink.Receives()[0] == Pattern(300000));
    EXPECT_EQ(ResponseHeader("Content-Length"), "300000");
}

TEST_F(HttpClientNginx, ChunkedBody)
{
    Fetch(m_nginx.Url("/chunked/big.bin"));
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    // This confirms that nginx really chose chunked coding; otherwise the body check would repeat
    // the Content-Length case.
    EXPECT_EQ(ResponseHeader("Transfer-Encoding"), "chunked");
    EXPECT_TRUE(m_rig.m_sink.Receives()[0] == Pattern(300000));
}

TEST_F(HttpClientNginx, KeepAliveCarriesSeveralRequests)
{
    int sent = 0;
    m_rig.m_sink.m_onReceive = [&](const std::string&, IHttpClient* inClient) {
        // The counter reaches 1 and 2 on the first two bodies, and each sends another request. At
        // 3 it stops, so three answers come over one connection.
        if (++sent < 3)
            SendText(inClient, "");
    };
    Fetch(m_nginx.Url("/chunked/hello.txt"));
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(3));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>(3, "hello from nginx\n"));
    EXPECT_EQ(m_rig.m_sink.Connects().size(), 1u);
    // Ends the client while the counter captured by the callback still exists.
    m_rig.Release();
}

TEST_F(HttpClientNginx, RedirectsResolveAndFollow)
{
    struct Case {
        const char* path;
        const char* body;
        const char* secondRequest;
    };
    // The third column is the start of the second access log line, and so shows the resolved
    // address: a sibling name under "/r/dir/" stays in that directory.
    const Case cases[] = {
        {"/r/relative", "hello from nginx\n", "GET /hello.txt HTTP/1.1"},
        {"/r/dir/sibling", "sibling\n", "GET /r/dir/sibling.txt HTTP/1.1"},
        {"/r/absolute", "hello from nginx\n", "GET /hello.txt HTTP/1.1"},
    };
    for (const auto& c : cases) {
        // A server per case keeps its log at exactly two lines, the redirect and its target.
        NginxPeer nginx;
        ASSERT_TRUE(nginx.Ok()) << nginx.Error();
        nginx.WriteFile("hello.txt", "hello from nginx\n");
        nginx.WriteFile("r/dir/sibling.txt", "sibling\n");
        HttpClientRig rig;
        ASSERT_EQ(rig.Create(nginx.Url(c.path)), 0);
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitReceives(1)) << c.path;
        EXPECT_EQ(rig.m_sink.Receives(), std::vector<std::string>{c.body}) << c.path;
        EXPECT_EQ(rig.m_sink.Connects(), (std::vector<int>{0, 0})) << c.path;
        auto log = nginx.WaitAccessLog(2);
        ASSERT_EQ(log.size(), 2u) << c.path;
        EXPECT_EQ(log[1].rfind(c.secondRequest, 0), 0u) << log[1];
    }
}

// "Authorization" stays with the host it was given for.
TEST_F(HttpClientNginx, AuthorizationFollowsOnlyToTheSameHost)
{
    Fetch(m_nginx.Url("/r/absolute", "127.0.0.1"), "Basic dXNlcjpwdw==");
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    auto log = m_nginx.WaitAccessLog(2);
    ASSERT_EQ(log.size(), 2u);
    const std::string port = std::to_string(m_nginx.Port());
    // Log fields are the request line, Authorization and Host, separated by bars; a "-" marks a
    // header that was not sent.
    EXPECT_EQ(log[0], "GET /r/absolute HTTP/1.1|Basic dXNlcjpwdw==|127.0.0.1:" + port);
    EXPECT_EQ(log[1], "GET /hello.txt HTTP/1.1|-|localhost:" + port);

    HttpClientRig same;
    ASSERT_EQ(same.Create(m_nginx.Url("/r/relative", "localhost")), 0);
    ASSERT_EQ(same.Run([&] { return same.Client()->SetRequestHeader("Authorization", "Basic eDp5"); }), 0);
    ASSERT_EQ(same.Open(), 0);
    ASSERT_TRUE(same.m_sink.WaitReceives(1));
    log = m_nginx.WaitAccessLog(4);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "GET /r/relative HTTP/1.1|Basic eDp5|localhost:" + port);
    EXPECT_EQ(log[3], "GET /hello.txt HTTP/1.1|Basic eDp5|localhost:" + port);
}

TEST_F(HttpClientNginx, RedirectLoopEndsAfterTen)
{
    Fetch(m_nginx.Url("/r/loop"));
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(m_rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_END_OF_DATA});
    // The first request plus the allowed redirects; with a limit of ten that makes eleven lines.
    EXPECT_EQ(m_nginx.WaitAccessLog(CHttpClient::kMaxRedirects + 1).size(), static_cast<size_t>(CHttpClient::kMaxRedirects + 1));
    EXPECT_TRUE(m_rig.m_sink.Receives().empty());
}

TEST_F(HttpClientNginx, SeeOtherAndNoContentAreDelivered)
{
    Fetch(m_nginx.Url("/r/see-other"));
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    int status = 0;
    m_rig.Run([&] { return m_rig.Client()->GetResponseStatus(status); });
    EXPECT_EQ(status, 303);
    EXPECT_NE(m_rig.m_sink.Receives()[0].find("303"), std::string::npos);
    // A single log line shows that the 303 was handed to the user and not followed.
    EXPECT_EQ(m_nginx.WaitAccessLog(1).size(), 1u);

    HttpClientRig empty;
    ASSERT_EQ(empty.Create(m_nginx.Url("/nocontent")), 0);
    ASSERT_EQ(empty.Open(), 0);
    ASSERT_TRUE(empty.m_sink.WaitReceives(1));
    EXPECT_EQ(empty.m_sink.Receives(), std::vector<std::string>{""});
}

// A HEAD answer announces a length but carries no body (option 312).
TEST_F(HttpClientNginx, HeadRequestWithNoContentOption)
{
    ASSERT_EQ(m_rig.Create(m_nginx.Url("/big.bin")), 0);
    uint8_t on = 1;
    ASSERT_EQ(m_rig.Run([&] {
        // A HEAD answer has the length of the file but no body. Without the option the client
        // would wait for 300000 bytes that never come.
        m_rig.Client()->SetOption(HTTP_OPT_NO_CONTENT, &on);
        return m_rig.Client()->SetMethod("HEAD");
    }),
              0);
    int sent = 0;
    m_rig.m_sink.m_onReceive = [&](const std::string&, IHttpClient* inClient) {
        // A second request on the same connection shows that the first answer was taken as
        // complete.
        if (++sent < 2)
            SendText(inClient, "");
    };
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(2));
    EXPECT_EQ(m_rig.m_sink.Receives(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ResponseHeader("Content-Length"), "300000");
    EXPECT_EQ(m_rig.m_sink.Connects().size(), 1u);
    m_rig.Release();
}

TEST_F(HttpClientNginx, MissingFileIsDeliveredWithItsStatus)
{
    Fetch(m_nginx.Url("/absent.txt"));
    // An error status still arrives as a body and not as a disconnection; the user has to ask for
    // the status to notice it.
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    int status = 0;
    m_rig.Run([&] { return m_rig.Client()->GetResponseStatus(status); });
    EXPECT_EQ(status, 404);
}

}  // namespace
