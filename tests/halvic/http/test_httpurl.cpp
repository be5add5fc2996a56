// URLs, proxy descriptors and the atom table.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../ucbase/logcapture.h"
#include "httpatom.h"
#include "httpurl.h"

namespace {

// Checks how URL text is split into parts and put together again, how references resolve against a
// base, how proxy descriptors take their host and port, and how header names map to shared atoms.
// The URL and proxy tests work on objects of their own, often in a loop over a table where the
// input text names the failing row. Atoms created through Instance() stay in the process-wide
// table for later tests, so the test that fills a table builds a separate one. Where a log line is
// checked, the capture starts before the call that writes it.
struct UrlCase {
    const char* text;
    bool ok;
    const char* scheme;
    const char* host;
    unsigned port;
    const char* path;
    // Null where the row does not check the rebuilt URL, as for "file".
    const char* full;
};

TEST(HttpUrl, InitializeTable)
{
    // Leading spaces go, the scheme becomes lower case and a missing path becomes "/". Ports 0 and
    // 65536 fall back to the scheme's default, and the rebuilt URL shows a port only when it
    // differs from that default: 443 stays visible under http, 80 under https. The host runs up to
    // the first slash, so "user@" and even "?q=1" remain part of it.
    const UrlCase cases[] = {
        {"  HTTP://host:8080", true, "http", "host", 8080, "/", "http://host:8080/"},
        {"https://host/a?b=1", true, "https", "host", 443, "/a?b=1", "https://host/a?b=1"},
        {"http://host:0/x", true, "http", "host", 80, "/x", "http://host/x"},
        {"http://host:65536/x", true, "http", "host", 80, "/x", "http://host/x"},
        {"http://host:443/x", true, "http", "host", 443, "/x", "http://host:443/x"},
        {"https://host:80/x", true, "https", "host", 80, "/x", "https://host:80/x"},
        {"http://user@host/x", true, "http", "user@host", 80, "/x", "http://user@host/x"},
        {"http://host?q=1/x", true, "http", "host?q=1", 80, "/x", "http://host?q=1/x"},
        {"file:///tmp/a.flv", true, "file", "", 0, "/tmp/a.flv", nullptr},
        {"http://:80/", false, nullptr, nullptr, 0, nullptr, nullptr},
        {"ftp://host/", false, nullptr, nullptr, 0, nullptr, nullptr},
        {"", false, nullptr, nullptr, 0, nullptr, nullptr},
        {"   ", false, nullptr, nullptr, 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        CSmartPointer<CHttpUrl> url(new CHttpUrl());
        ASSERT_EQ(url->Initialize(c.text), c.ok) << c.text;
        // The other columns are null in refused rows and must not be compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(url->GetScheme(), c.scheme) << c.text;
        EXPECT_EQ(url->GetHostName(), c.host) << c.text;
        EXPECT_EQ(url->GetPort(), c.port) << c.text;
        EXPECT_EQ(url->GetPath(), c.path) << c.text;
        if (c.full) {
            EXPECT_EQ(url->GetUrl(), c.full) << c.text;
        }
    }
}

TEST(HttpUrl, WrongSchemeIsLogged)
{
    LogCapture log;
    CSmartPointer<CHttpUrl> url(new CHttpUrl());
    EXPECT_FALSE(url->Initialize("ftp://host/"));
    // The expected text stops after "0x" because the object's address changes from run to run.
    EXPECT_TRUE(log.Contains("CHttpUrl::Initialize,WRONG URL=ftp://host/ this=0x"));
}

TEST(HttpUrl, NameAndPortAndBaseUrl)
{
    CSmartPointer<CHttpUrl> url(new CHttpUrl());
    ASSERT_TRUE(url->Initialize("https://host/a?b=1"));
    EXPECT_EQ(url->GetNameAndPort(false), "host");
    // Asking for the port gives it even when it is the default, while the base URL below leaves
    // 443 out.
    EXPECT_EQ(url->GetNameAndPort(true), "host:443");
    EXPECT_EQ(url->GetBaseUrl(), "https://host");
    // A path without a leading slash gets one, and an empty path becomes "/", so the rebuilt URL
    // has a slash after the host in both cases.
    url->SetPath("relative");
    EXPECT_EQ(url->GetUrl(), "https://host/relative");
    url->SetPath("");
    EXPECT_EQ(url->GetUrl(), "https://host/");
    ASSERT_TRUE(url->SetNameAndPort("other:81"));
    EXPECT_EQ(url->GetUrl(), "https://other:81/");
    // A port without a host name is refused, as in Initialize.
    EXPECT_FALSE(url->SetNameAndPort(":81"));
}

TEST(HttpUrl, ResolveReferenceTable)
{
    CSmartPointer<CHttpUrl> base(new CHttpUrl());
    ASSERT_TRUE(base->Initialize("http://host:8080/a/b/c?q=1"));
    // Relative references start from the folder of the base path, "/a/b/": "../d" gives "/a/d",
    // and further ".." steps stop at the root. "?n=2" keeps "/a/b/c" and replaces only the query.
    // Absolute http and https references come back unchanged, even in upper case. An empty result
    // means refusal: other schemes, an empty reference, or a line break, which would otherwise end
    // the request line and begin a new header.
    const std::pair<const char*, const char*> cases[] = {
        {"http://other/x", "http://other/x"},
        {"HTTPS://other/x", "HTTPS://other/x"},
        {"//other:81/y", "http://other:81/y"},
        {"/abs/path?z", "http://host:8080/abs/path?z"},
        {"d", "http://host:8080/a/b/d"},
        {"./d/e", "http://host:8080/a/b/d/e"},
        {"../d", "http://host:8080/a/d"},
        {"../../../../d", "http://host:8080/d"},
        {"?n=2", "http://host:8080/a/b/c?n=2"},
        {"  /spaced  ", "http://host:8080/spaced"},
        {"ftp://other/x", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
        {"/a\r\nX-Injected: 1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base->ResolveReference(c.first), c.second) << c.first;
}

TEST(HttpProxyInfo, InitTable)
{
    struct Case {
        const char* hostAndPort;
        CHttpProxyInfo::PROXY_TYPE type;
        int rv;
        const char* host;
        unsigned port;
    };
    // Without a port, SOCKS types get 1080 and HTTP gets 80; spaces around the name are dropped.
    // The refused row expects an empty host and port 0, which is what a fresh object holds.
    const Case cases[] = {
        {"proxy", CHttpProxyInfo::SOCK4_PROXY, 0, "proxy", 1080},
        {"proxy", CHttpProxyInfo::SOCK5_PROXY, 0, "proxy", 1080},
        {" p ", CHttpProxyInfo::HTTP_PROXY, 0, "p", 80},
        {"p:3128", CHttpProxyInfo::HTTPS_PROXY, 0, "p", 3128},
        {":3128", CHttpProxyInfo::HTTP_PROXY, RV_ERROR_INVALID_ARG, "", 0},
    };
    for (const auto& c : cases) {
        CSmartPointer<CHttpProxyInfo> info(new CHttpProxyInfo());
        EXPECT_EQ(info->Init(c.hostAndPort, c.type), c.rv) << c.hostAndPort;
        EXPECT_EQ(info->GetHostName(), c.host) << c.hostAndPort;
        EXPECT_EQ(info->GetPort(), c.port) << c.hostAndPort;
    }
}

TEST(HttpProxyInfo, InitKeepsCredentialsAndForgetsScheme)
{
    CSmartPointer<CHttpProxyInfo> info(new CHttpProxyInfo());
    ASSERT_EQ(info->Init("p", 3128, CHttpProxyInfo::HTTP_PROXY), 0);
    info->SetUserNameAndPassword("u", "pw");
    info->SetAuthScheme("Basic");
    // A refused Init changes nothing: the scheme and the proxy type set before are still there.
    EXPECT_EQ(info->Init("", 1, CHttpProxyInfo::SOCK5_PROXY), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(info->GetAuthScheme(), "Basic");
    EXPECT_EQ(info->GetProxyType(), CHttpProxyInfo::HTTP_PROXY);
    // A successful Init clears the authentication scheme, which belonged to the previous proxy,
    // but the user name and password survive it.
    ASSERT_EQ(info->Init("q", 0, CHttpProxyInfo::SOCK5_PROXY), 0);
    EXPECT_EQ(info->GetAuthScheme(), "");
    EXPECT_EQ(info->GetUserName(), "u");
    EXPECT_EQ(info->GetPassword(), "pw");
    EXPECT_EQ(info->GetProxyType(), CHttpProxyInfo::SOCK5_PROXY);
}

TEST(HttpProxyInfo, EqualityByHostAndPortOnly)
{
    CSmartPointer<CHttpProxyInfo> a(new CHttpProxyInfo());
    CSmartPointer<CHttpProxyInfo> b(new CHttpProxyInfo());
    a->Init("p", 3128, CHttpProxyInfo::HTTP_PROXY);
    b->Init("p", 3128, CHttpProxyInfo::SOCK5_PROXY);
    b->SetUserName("x");
    // The two differ in proxy type and user name and still compare equal. Code that must tell a
    // SOCKS proxy from an HTTP proxy on the same host and port has to compare the type as well.
    EXPECT_TRUE(*a == *b);
    // The host is compared with case, so "P" and "p" count as different proxies.
    b->Init("P", 3128, CHttpProxyInfo::HTTP_PROXY);
    EXPECT_FALSE(*a == *b);
    b->Init("p", 3129, CHttpProxyInfo::HTTP_PROXY);
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a == *a);
}

TEST(HttpUrlAtoms, LookupIgnoresCaseAndKeepsTheCanonicalForm)
{
    CHttpAtomList* list = CHttpAtomList::Instance();
    // False as the second argument means look up only: an unknown name gives an empty atom, as
    // "PATCH" does below, and nothing is added.
    CHttpAtom range = list->ResolveAtom("RANGE", false);
    ASSERT_TRUE(range);
    EXPECT_STREQ(range.get(), "Range");
    // Surrounding spaces and case do not matter, and asking to create a known name returns the
    // atom that exists.
    EXPECT_EQ(list->ResolveAtom("  content-type ", false), list->ResolveAtom("Content-Type", true));
    EXPECT_STREQ(list->ResolveAtom("content-type", false).get(), "Content-Type");
    EXPECT_STREQ(list->ResolveAtom("m-post", false).get(), "M-POST");
    // Scheme constants are not atoms.
    EXPECT_FALSE(list->ResolveAtom("https", false));
    EXPECT_FALSE(list->ResolveAtom("PATCH", false));
    CHttpAtom custom = list->ResolveAtom("X-Hv-Custom-Name", true);
    ASSERT_TRUE(custom);
    // The spelling used at creation becomes the canonical one; a later lookup in another case
    // finds the same atom and does not change its text.
    EXPECT_EQ(list->ResolveAtom("x-hv-custom-name", false), custom);
    EXPECT_STREQ(custom.get(), "X-Hv-Custom-Name");
}

TEST(HttpUrlAtoms, EmptyNameIsRefusedWithTheAssertion)
{
    LogCapture log;
    // Refused even though creation is asked for.
    EXPECT_FALSE(CHttpAtomList::Instance()->ResolveAtom("", true));
    EXPECT_TRUE(log.Contains("httputil:65 Assert failed: !strValue.empty()"));
    // Only spaces: kept as they are, so not empty.
    EXPECT_TRUE(CHttpAtomList::Instance()->ResolveAtom("  ", true));
}

TEST(HttpUrlAtoms, ConcurrentCreationYieldsOneAtom)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates; no lock is needed. The joins come before the elements are read.
    std::vector<const char*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = CHttpAtomList::Instance()->ResolveAtom("X-Hv-Race", true).get(); });
    for (auto& t : threads)
        t.join();
    // Compares addresses, not text: two separate atoms with the same name would have equal text
    // and still fail here.
    for (const char* p : seen)
        EXPECT_EQ(p, seen[0]);
}

}  // namespace

namespace {

// Peers choose header names: the table stops growing at its bound while the
// known names keep resolving. (A table of its own: a full process-wide one
// would refuse the new names of every later test in the program.)
TEST(HttpUrlAtomsLimit, TableStopsGrowingAtItsBound)
{
    CHttpAtomList list;
    LogCapture log;
    size_t created = 0;
    // Ten names more than the bound are tried, and the count of non-empty atoms must stop exactly
    // at the bound. The built-in names therefore take no room from created ones.
    for (size_t i = 0; i < CHttpAtomList::kMaxCreatedAtoms + 10; ++i)
        created += list.ResolveAtom("X-Fill-" + std::to_string(i), true) ? 1 : 0;
    EXPECT_EQ(created, CHttpAtomList::kMaxCreatedAtoms);
    EXPECT_FALSE(list.ResolveAtom("X-One-Too-Many", true));
    EXPECT_TRUE(log.Contains("CHttpAtomList::ResolveAtom, table full"));
    // Creation is allowed in these two calls, but both names are already in the table, so a full
    // table does not stop them.
    EXPECT_STREQ(list.ResolveAtom("content-length", true).get(), "Content-Length");
    EXPECT_TRUE(list.ResolveAtom("X-Fill-1", true));
    // The process-wide table was not touched.
    EXPECT_FALSE(CHttpAtomList::Instance()->ResolveAtom("X-Fill-1", false));
}

}  // namespace
