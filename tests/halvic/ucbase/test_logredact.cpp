// Secrets in URLs never reach a log line: query values and user-info parts
// are masked, by the one helper the log writer applies to every line.
#include <gtest/gtest.h>

#include <string>

#include "logcapture.h"
#include "logredact.h"
#include "logwrapper.h"

namespace {

struct RedactCase {
    const char* name;
    const char* text;
    const char* want;
};

class RedactUrlSecretsTest : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactUrlSecretsTest, MasksQueryValuesAndUserInfo)
{
    EXPECT_EQ(RedactUrlSecrets(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedactUrlSecretsTest,
    ::testing::Values(
        RedactCase{"NoUrl", "CTimerWrapper::Schedule, rv=0 this=0x1", "CTimerWrapper::Schedule, rv=0 this=0x1"},
        RedactCase{"UrlWithoutQuery", "url=http://127.0.0.1:80/rec/a.flv done", "url=http://127.0.0.1:80/rec/a.flv done"},
        RedactCase{"QueryValues", "url=http://h/a.m3u8?token=s3cr3t&key=k1&time=5 this=0x2",
                   "url=http://h/a.m3u8?token=***&key=***&time=*** this=0x2"},
        RedactCase{"ValueRunsToTheWordsEnd", "strURL=http://h/a?sig=abc,def,bforce2Get=0",
                   "strURL=http://h/a?sig=***"},
        RedactCase{"BareAndEmptyParameters", "http://h/p?opaquetoken&empty=&a=1",
                   "http://h/p?***&empty=&a=***"},
        RedactCase{"FragmentKept", "http://h/p?a=1#part", "http://h/p?a=***#part"},
        RedactCase{"UserInfo", "ProxyURL=http://bob:hunter2@10.0.0.1:3128/ set", "ProxyURL=http://***@10.0.0.1:3128/ set"},
        RedactCase{"UserInfoAndQuery", "rtmp://u:p@live.example:1935/app?auth=x",
                   "rtmp://***@live.example:1935/app?auth=***"},
        RedactCase{"AtInThePathIsNoUserInfo", "http://h/u@x/p", "http://h/u@x/p"},
        RedactCase{"PathWithoutScheme", "GET /rec/a.flv?token=abc HTTP/1.1", "GET /rec/a.flv?token=*** HTTP/1.1"},
        RedactCase{"QuestionWithoutPath", "really? yes=1", "really? yes=1"},
        RedactCase{"TwoUrls", "from http://a/x?k=1 to \"http://b/y?k=2\"", "from http://a/x?k=*** to \"http://b/y?k=***\""}),
    [](const auto& info) { return std::string(info.param.name); });

// What the core's log macros write is redacted, whatever the call site.
TEST(LogRedaction, EveryLineTheLoggerWritesIsRedacted)
{
    LogCapture log;
    UC_INFO_TRACE("CHttpSimpleGet::Init, strURL1=http://user:pw@127.0.0.1:8/a.flv?token=T0K3N,bforce2Get=0");
    UC_WARNING_TRACE("CNetHttpRequest::Get,wrong url=" << std::string("https://h/x?access_token=AT&sign=S"));
    const std::string all = [&] {
        std::string joined;
        for (const std::string& line : log.Lines())
            joined += line;
        return joined;
    }();
    EXPECT_EQ(all.find("T0K3N"), std::string::npos) << all;
    EXPECT_EQ(all.find("pw@"), std::string::npos) << all;
    EXPECT_EQ(all.find("=AT"), std::string::npos) << all;
    EXPECT_TRUE(log.Contains("strURL1=http://***@127.0.0.1:8/a.flv?token=***")) << all;
    EXPECT_TRUE(log.Contains("wrong url=https://h/x?access_token=***&sign=***")) << all;
}

} // namespace
