#include "logredact.h"

#include <gtest/gtest.h>

struct UrlForLogCase {
    const char* url;
    const char* logged;
};

TEST(UrlForLog, KeepsSchemeHostPathAndQueryNamesOnly)
{
    const UrlForLogCase cases[] = {
        {"http://h.example/albcmd/license?siteid=1&password=pw&k=tok", "http://h.example/albcmd/license?siteid=***&password=***&k=***"},
        {"https://user:secret@h.example:8443/p?token=t#part", "https://***@h.example:8443/p?token=***#part"},
        {"rtmp://h/app/stream?key=abc&flag", "rtmp://h/app/stream?key=***&***"},
        {"h.example:80?sid=s3cret", "h.example:80?sid=***"},  // no scheme and no path: still one URL
        {"http://h.example/plain/path", "http://h.example/plain/path"},
        {"", ""},
    };
    for (const UrlForLogCase& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlForLog(c.url), c.logged);
    }
}
