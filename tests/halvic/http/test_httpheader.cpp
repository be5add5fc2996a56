// Header managers: setting, merging, parsing and writing heads.
#include <gtest/gtest.h>

#include "../ucbase/logcapture.h"
#include "httpheadermgr.h"

namespace {

// Returns the stored value, or "<absent>" when GetHeader finds nothing and leaves the string
// alone. This lets a test tell a missing header from one with an empty value.
std::string Value(const CHttpHeaderMgr& inMgr, const char* inName)
{
    std::string value = "<absent>";
    inMgr.GetHeader(HttpAtom(inName), value);
    return value;
}

TEST(HttpHeader, SetMergesReplacesAndRemoves)
{
    CHttpRequestHeaderMgr mgr;
    // Names are matched without regard to case and written in one canonical spelling: "RANGE" and
    // "range" share one entry that comes out as "Range". Range may be merged, so the values are
    // joined with a comma and a space, while the second Host below replaces the first.
    mgr.SetHeader(HttpAtom("RANGE"), "bytes=0-1");
    mgr.SetHeader(HttpAtom("range"), "bytes=5-6");
    mgr.SetHeader(HttpAtom("Host"), "a");
    mgr.SetHeader(HttpAtom("host"), "b");
    mgr.SetHeader(HttpAtom("Connection"), "keep-alive");
    // The added value is trimmed before it is joined, and a duplicate is kept: the result is
    // "keep-alive, keep-alive".
    mgr.SetHeader(HttpAtom("Connection"), " keep-alive ");
    // A value of blanks is kept as it is and does not count as empty, which would remove the
    // header. In the written text the separator's space and these two make three.
    mgr.SetHeader(HttpAtom("X-Spaces"), "  ");
    // Cookies are joined with a line feed and not a comma, since a comma can occur inside a
    // cookie, for example in its Expires date.
    mgr.SetHeader(HttpAtom("Set-Cookie"), "a=1");
    mgr.SetHeader(HttpAtom("Set-Cookie"), "b=2");
    EXPECT_EQ(Value(mgr, "Range"), "bytes=0-1, bytes=5-6");
    EXPECT_EQ(Value(mgr, "Host"), "b");
    EXPECT_EQ(Value(mgr, "Connection"), "keep-alive, keep-alive");
    EXPECT_EQ(Value(mgr, "X-Spaces"), "  ");
    EXPECT_EQ(Value(mgr, "Set-Cookie"), "a=1\nb=2");

    std::string text;
    mgr.WriteHeaders(text);
    EXPECT_EQ(text,
              "Range: bytes=0-1, bytes=5-6\r\nHost: b\r\nConnection: keep-alive, keep-alive\r\nX-Spaces:   \r\n"
              "Set-Cookie: a=1\nb=2\r\n");

    // Removing keeps the order of the rest.
    mgr.SetHeader(HttpAtom("Host"), "");
    // Cleared so that the searches below see only the second write.
    text.clear();
    mgr.WriteHeaders(text);
    EXPECT_EQ(text.find("Host"), std::string::npos);
    // If Range had been lost too, find would give npos, the largest size_t, and this comparison
    // would fail.
    EXPECT_LT(text.find("Range"), text.find("Connection"));
    EXPECT_TRUE(mgr.RemoveHeader(HttpAtom("Range")));
    // The first call has already taken the header out, so the same call now reports that there was
    // nothing to remove.
    EXPECT_FALSE(mgr.RemoveHeader(HttpAtom("Range")));
}

TEST(HttpHeader, SingleValuedTable)
{
    // For these names a later value replaces the earlier one. Joining would spoil them: two
    // lengths 5 and 7 would become "5, 7", which is no number.
    const char* single[] = {"Content-Type", "Accept-Charset", "Content-Length", "User-Agent", "Referer", "Host",
                            "Authorization", "Proxy-Authorization", "If-Modified-Since", "If-Unmodified-Since",
                            "From", "Location", "Max-Forwards", "Last-Modified", "Etag", "Expires"};
    for (const char* name : single)
        EXPECT_FALSE(CHttpHeaderMgr::IsMergeable(HttpAtom(name))) << name;
    // Merging is the default, as the made-up name X-Other shows, so a new single-valued header has
    // to be added to the exceptions.
    for (const char* name : {"Range", "Connection", "Accept", "X-Other", "WWW-Authenticate"})
        EXPECT_TRUE(CHttpHeaderMgr::IsMergeable(HttpAtom(name))) << name;
}

TEST(HttpHeader, ContentLengthAndBodyLength)
{
    CHttpResponseHeaderMgr mgr;
    // Before anything is set, -1 stands for "no length" and "no status", which keeps a missing
    // length apart from a length of 0.
    EXPECT_EQ(mgr.GetContentLength(), -1);
    EXPECT_EQ(mgr.GetStatus(), -1);
    mgr.SetHeader(HttpAtom("Content-Length"), "10");
    EXPECT_EQ(mgr.GetContentLength(), 10);
    // A 204, 205 or 304 has no body whatever its Content-Length says, so GetBodyLength gives 0 for
    // them and 10 only for the 200.
    for (const char* line : {"HTTP/1.1 204 No Content\r\n", "HTTP/1.1 205 Reset\r\n", "HTTP/1.1 304 Not Modified\r\n",
                             "HTTP/1.1 200 OK\r\n"}) {
        CHttpResponseHeaderMgr response;
        ASSERT_TRUE(response.ParseLine(line));
        response.SetHeader(HttpAtom("Content-Length"), "10");
        EXPECT_EQ(response.GetBodyLength(), response.GetStatus() == 200 ? 10 : 0) << line;
    }
}

TEST(HttpHeader, StatusLineTable)
{
    struct Case {
        const char* line;
        bool ok;
        int version;
        int status;
        const char* reason;
    };
    // The version is held as major times ten plus minor, so HTTP/1.1 is 11. A missing reason
    // becomes "OK", a missing version counts as 1.0, and a bare "HTTP/1.1" is accepted with status
    // 0. Refused lines leave version 0, status -1 and an empty reason.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", true, 11, 200, "OK"},
        {"HTTP/1.1 200\r\n", true, 11, 200, "OK"},
        {"HTTP/1.0 404 Not Found\r\n", true, 10, 404, "Not Found"},
        {"http 404 Not Found\r\n", true, 10, 404, "Not Found"},
        {"HTTP/2.0 200 OK\r\n", false, 0, -1, ""},
        {"ICY 200 OK\r\n", false, 0, -1, ""},
        {"HTTP/1.1\r\n", true, 11, 0, "OK"},
    };
    for (const auto& c : cases) {
        CHttpResponseHeaderMgr mgr;
        EXPECT_EQ(mgr.ParseLine(c.line), c.ok) << c.line;
        EXPECT_EQ(mgr.GetVersion(), c.version) << c.line;
        EXPECT_EQ(mgr.GetStatus(), c.status) << c.line;
        EXPECT_EQ(mgr.GetReason(), c.reason) << c.line;
    }
}

TEST(HttpHeader, StatusLineErrorsAreLogged)
{
    LogCapture log;
    CHttpResponseHeaderMgr mgr;
    // A refused line does not count as the first line, so the same manager reads the next call as
    // a status line again.
    EXPECT_FALSE(mgr.ParseLine("HTTP/2.0 200 OK\r\n"));
    EXPECT_TRUE(log.Contains("CHttpResponseHeaderMgr::ParseFirstLine_t, unknow HTTP version. line=2.0 200 OK"));
    EXPECT_FALSE(mgr.ParseLine("FTP 200\r\n"));
    EXPECT_TRUE(log.Contains("CHttpResponseHeaderMgr::ParseFirstLine_t, no HTTP ahead. line=FTP 200"));
}

TEST(HttpHeader, HeaderLinesAndTheBlankLine)
{
    LogCapture log;
    CHttpResponseHeaderMgr mgr;
    // A blank line can end a head only after a first line was accepted.
    EXPECT_FALSE(mgr.ParseLine("\r\n"));
    EXPECT_TRUE(log.Contains("CHttpHeaderMgr::ParseLine, no first line!"));
    ASSERT_TRUE(mgr.ParseLine("HTTP/1.1 200 OK\r\n"));
    // The colon is not required: a space here, and a tab and an equals sign further down, also
    // separate name from value.
    EXPECT_TRUE(mgr.ParseLine("Content-Length 12\r\n"));
    EXPECT_EQ(Value(mgr, "Content-Length"), "12");
    // Content-Length is single-valued, so the value goes from 12 to 5 to 7 and is never joined.
    EXPECT_TRUE(mgr.ParseLine("content-length: 5\r\n"));
    EXPECT_TRUE(mgr.ParseLine("Content-Length: 7\r\n"));
    EXPECT_EQ(Value(mgr, "Content-Length"), "7");
    // A line without any separator is accepted but stores nothing, so one odd header does not fail
    // the whole response. The line with an empty name below is let through as well.
    EXPECT_TRUE(mgr.ParseLine("X-Flag\r\n"));
    EXPECT_EQ(Value(mgr, "X-Flag"), "<absent>");
    EXPECT_TRUE(mgr.ParseLine(":nothing\r\n"));
    EXPECT_TRUE(mgr.ParseLine("X-Tab\tv\r\n"));
    EXPECT_EQ(Value(mgr, "X-Tab"), "v");
    EXPECT_TRUE(mgr.ParseLine("X-Eq=v2\r\n"));
    EXPECT_EQ(Value(mgr, "X-Eq"), "v2");
    // Repeated challenges are joined with a line feed, because a challenge can itself contain
    // commas between its parameters.
    EXPECT_TRUE(mgr.ParseLine("Proxy-Authenticate: Basic realm=\"a\"\r\n"));
    EXPECT_TRUE(mgr.ParseLine("Proxy-Authenticate: Digest realm=\"b\"\r\n"));
    EXPECT_EQ(Value(mgr, "Proxy-Authenticate"), "Basic realm=\"a\"\nDigest realm=\"b\"");
    // Without CR LF: logged, a short one refused, a longer one used whole.
    EXPECT_FALSE(mgr.ParseLine("X"));
    EXPECT_TRUE(mgr.ParseLine("X-Bare: 1\n"));
    EXPECT_TRUE(log.Contains("CHttpHeaderMgr::ParseLine, not a line. line=X-Bare: 1"));
    EXPECT_FALSE(mgr.HaveAllHeaders());
    EXPECT_TRUE(mgr.ParseLine("\r\n"));
    EXPECT_TRUE(mgr.HaveAllHeaders());
    // After the blank line the head is closed: a further line still returns true, but it is only
    // logged and not stored.
    EXPECT_TRUE(mgr.ParseLine("Late: 1\r\n"));
    // The expected text contains the source position of the assertion, so moving that code means
    // changing the number here. The same holds for the other "Assert failed" texts with a number.
    EXPECT_TRUE(log.Contains("httpheader:176 Assert failed: !m_haveAllHeaders"));
    EXPECT_EQ(Value(mgr, "Late"), "<absent>");

    // Reset clears the end-of-head flag, the status and the headers together, so that the manager
    // can take a new head.
    mgr.Reset();
    EXPECT_FALSE(mgr.HaveAllHeaders());
    EXPECT_EQ(mgr.GetStatus(), -1);
    EXPECT_TRUE(mgr.GetHeaders().empty());
}

TEST(HttpHeader, PeerLengthsAreBounded)
{
    CHttpResponseHeaderMgr mgr;
    ASSERT_TRUE(mgr.ParseLine("HTTP/1.1 200 OK\r\n"));
    // The value alone already has the maximum length, so the name and the line end push the line
    // over it.
    EXPECT_FALSE(mgr.ParseLine("X-Long: " + std::string(CHttpHeaderMgr::kMaxLineLength, 'a') + "\r\n"));

    CHttpResponseHeaderMgr many;
    ASSERT_TRUE(many.ParseLine("HTTP/1.1 200 OK\r\n"));
    bool ok = true;
    // Starts at 1 for the status line. The loop also counts the refused call, so with a limit of N
    // lines, N are accepted and taken ends at N + 1. The margin of 5 ends the loop if no line is
    // ever refused.
    size_t taken = 1;
    while (ok && taken < CHttpHeaderMgr::kMaxHeaderLines + 5) {
        ok = many.ParseLine("X-Many: 1\r\n");
        ++taken;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(taken, CHttpHeaderMgr::kMaxHeaderLines + 1);
}

TEST(HttpHeader, PostContentLengthCheck)
{
    LogCapture log;
    struct Case {
        const char* length;
        bool ok;
    };
    // The limit is 2 * 1024 * 1024 = 2097152 bytes inclusive, and it is checked only when the
    // blank line ends the head. A POST without a length fails too: its -1 reads as 4294967295 when
    // taken as unsigned 32 bits, which is the number in the log text below.
    for (const Case& c : {Case{"2097152", true}, Case{"2097153", false}, Case{nullptr, false}}) {
        CHttpRequestHeaderMgr mgr;
        ASSERT_TRUE(mgr.ParseLine("POST /up HTTP/1.1\r\n"));
        if (c.length) {
            ASSERT_TRUE(mgr.ParseLine(std::string("Content-Length: ") + c.length + "\r\n"));
        }
        EXPECT_EQ(mgr.ParseLine("\r\n"), c.ok) << (c.length ? c.length : "absent");
    }
    EXPECT_TRUE(log.Contains("CHttpHeaderMgr::ParseLine, content too long! length=4294967295 max=2097152"));
    // A GET needs no Content-Length, so its blank line passes where the POST without one was
    // refused.
    CHttpRequestHeaderMgr get;
    ASSERT_TRUE(get.ParseLine("GET / HTTP/1.1\r\n"));
    EXPECT_TRUE(get.ParseLine("\r\n"));
}

TEST(HttpHeader, RequestLineTable)
{
    struct Case {
        const char* line;
        bool ok;
        const char* method;
        const char* target;
        int version;
    };
    // Method and protocol are matched without regard to case, and the method is given back in
    // upper case. "HTTP/3" is accepted but falls back to 10. A missing or empty target refuses the
    // line, and then method, target and version stay unset.
    const Case cases[] = {
        {"GET /a?b HTTP/1.1\r\n", true, "GET", "/a?b", 11},
        {"post /x http/1.0\r\n", true, "POST", "/x", 10},
        {"GET /x HTTP/3\r\n", true, "GET", "/x", 10},
        {"GET\r\n", false, "", "", 0},
        {"GET HTTP/1.1\r\n", false, "", "", 0},
        {"GET  HTTP/1.1\r\n", false, "", "", 0},
    };
    for (const auto& c : cases) {
        CHttpRequestHeaderMgr mgr;
        EXPECT_EQ(mgr.ParseLine(c.line), c.ok) << c.line;
        EXPECT_STREQ(mgr.GetMethod().c_str(), c.method) << c.line;
        EXPECT_EQ(mgr.GetRequestURI(), c.target) << c.line;
        EXPECT_EQ(mgr.GetVersion(), c.version) << c.line;
    }
}

TEST(HttpHeader, MethodsAndFlatten)
{
    LogCapture log;
    CHttpRequestHeaderMgr mgr;
    // A header name is refused as a method even though it is a valid atom.
    EXPECT_FALSE(mgr.SetMethod(HttpAtom("Host")));
    for (const char* m : {"OPTIONS", "HEAD", "POST", "PUT", "GET", "INDEX", "DELETE", "TRACE", "CONNECT", "M-POST"})
        EXPECT_TRUE(mgr.SetMethod(HttpAtom(m))) << m;
    ASSERT_TRUE(mgr.SetMethod(HttpAtom("get")));
    mgr.SetRequestURI("/p");
    mgr.SetVersion(11);
    mgr.SetHeader(HttpAtom("host"), "h");
    // Flatten writes the request line and the headers but not the blank line that ends a head, so
    // whoever sends the text has to add it.
    EXPECT_EQ(mgr.Flatten(), "GET /p HTTP/1.1\r\nHost: h\r\n");
    mgr.SetVersion(10);
    EXPECT_EQ(mgr.Flatten(), "GET /p HTTP/1.0\r\nHost: h\r\n");
    // Only 10 and 11 have a text here: for 2 the assertion is logged and nothing follows "HTTP/".
    mgr.SetVersion(2);
    EXPECT_EQ(mgr.Flatten(), "GET /p HTTP/\r\nHost: h\r\n");
    EXPECT_TRUE(log.Contains("httpheader:266 Assert failed: FALSE"));
}

}  // namespace
