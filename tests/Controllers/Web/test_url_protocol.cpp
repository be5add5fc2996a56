// The local bundle's URL protocol: which requests it takes, which file
// answers them, and the web hosts loading bundle pages through it.

#include "Controllers/Web/TLURLProtocol.h"
#include "os/web/HybridViewController.h"
#include "os/web/HybridConfiguration.h"
#include "os/web/LocalProtocol.h"
#include "os/web/WebProfile.h"
#include "os/foundation/Paths.h"
#include "tests/Controllers/Web/url_protocol_support.h"

#include "os/web/WebPage.h"

#include <optional>

namespace bundletest {
namespace {

// Checks the protocol in three steps: the matching and path rules on requests and URLs built by
// hand, the registration with the web hosts, and real pages loaded in a HybridViewController. For
// the rule tests, the tag travels in the User-Agent header and the handled mark is a field of the
// request. The page tests write a small bundle to disk, load an address of a local school server
// and wait for the host's callbacks. The server's record of requests then tells whether the bundle
// or the school answered.
os::web::UrlRequest request(const char* url, bool tagged = true, bool handled = false)
{
    os::web::UrlRequest r;
    r.url = QUrl(QString::fromLatin1(url));
    r.setHeader("User-Agent", tagged ? "Mozilla/5.0 QtWebEngine/6.4 Chrome iOS-pavlek" : "Mozilla/5.0 QtWebEngine/6.4");
    r.handled = handled;
    return r;
}

TEST(URLProtocolRule, TakesBundleRequestsOfTheTaggedHostsOnly)
{
    // A request is taken when its User-Agent is tagged, it is not yet handled and its path fits.
    // The start page fits with or without a final slash. Elsewhere the path needs a "/main/"
    // folder, so "/course/main" and "/mainpage.html" fail, and so does "/mapi_v2/main/x.js"
    // because it lies under "/mapi_v2".
    const struct {
        const char* url;
        bool tagged;
        bool handled;
        bool taken;
    } cases[] = {
        {"http://school.example/mapi_v2/mobile/main#/course/1", true, false, true},
        {"http://school.example/mapi_v2/mobile/main", true, false, true},
        {"http://school.example/mapi_v2/mobile/main/", true, false, true},
        {"http://school.example/main/css/app.css", true, false, true},
        {"http://school.example/v9/main/js/app.js?v=2", true, false, true},
        {"http://school.example/mapi_v2/mobile/main/js/x.js", true, false, false},
        {"http://school.example/mapi_v2/main/x.js", true, false, false},
        {"http://school.example/mapi_v2/mobile/mainx", true, false, false},
        {"http://school.example/mapi_v2/mobile/main#/course/1", false, false, false},
        {"http://school.example/main/css/app.css", false, false, false},
        {"http://school.example/main/css/app.css", true, true, false},
        {"http://school.example/mainpage.html", true, false, false},
        {"http://school.example/course/main", true, false, false},
        {"http://school.example/", true, false, false},
        {"http://school.example", true, false, false},
    };
    for (const auto& c : cases) {
        // The message prints both flags because the same URL occurs in several rows with different
        // flags.
        EXPECT_EQ(TLURLProtocol::canInitWithRequestStatic(request(c.url, c.tagged, c.handled)), c.taken)
            << c.url << " tagged " << c.tagged << " handled " << c.handled;
    }
    // The protocol object answers the same and leaves requests as they are.
    TLURLProtocol protocol;
    EXPECT_TRUE(protocol.canInitWithRequest(request("http://s/main/a.js")));
    const os::web::UrlRequest same = TLURLProtocol::canonicalRequestForRequest(request("http://s/main/a.js"));
    EXPECT_EQ(same.url, QUrl(QStringLiteral("http://s/main/a.js")));
    EXPECT_EQ(TLURLProtocol::kHandledKey, QStringLiteral("TLURLProtocolHandledKey"));
}

TEST(URLProtocolRule, PathsMapToFilesUnderTheBundle)
{
    // Query and fragment play no part in the file path, and escapes are decoded, so "a%20b.woff"
    // finds the file "a b.woff". In "/remainder/main/a.js" the lookup begins at the "main" inside
    // "remainder", giving "mainder/main/a.js"; that does not start with "main/", so there is no
    // relative path.
    const struct {
        const char* url;
        const char* lookup;    // relative to "www/", "" for none
        const char* relative;  // relative to "www/main/", "" for none
    } cases[] = {
        {"http://school.example/mapi_v2/mobile/main#/course/1", "main/index.html", "index.html"},
        {"http://school.example/mapi_v2/mobile/main/", "main/index.html", "index.html"},
        {"http://school.example/main/js/app.js?v=3#x", "main/js/app.js", "js/app.js"},
        {"http://school.example/v9/main/css/app.css", "main/css/app.css", "css/app.css"},
        {"http://school.example/main/fonts/a%20b.woff", "main/fonts/a b.woff", "fonts/a b.woff"},
        // A host containing "main" does not shift the lookup.
        {"http://domain.example/main/js/app.js", "main/js/app.js", "js/app.js"},
        // The first "main" of the path decides; one outside "main/" is no bundle file.
        {"http://school.example/remainder/main/a.js", "mainder/main/a.js", ""},
        {"http://school.example/nothing/here.js", "", ""},
    };
    TLURLProtocol protocol;
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        // A missing result becomes a null QString, which compares equal to the empty string that
        // stands for none in the table.
        EXPECT_EQ(TLURLProtocol::lookupRelativePath(url).value_or(QString()), QString::fromUtf8(c.lookup)) << c.url;
        EXPECT_EQ(protocol.bundleRelativePath(url).value_or(QString()), QString::fromUtf8(c.relative)) << c.url;
    }
}

TEST(URLProtocolRegistration, RegistersForTheWebHosts)
{
    tltest::TempDataRoot root;
    // Registering twice and unregistering once must leave nothing registered, as the last line of
    // the test checks.
    TLURLProtocol::registerClass();
    TLURLProtocol::registerClass();
    // This shared pointer keeps the object alive after unregisterClass(), so the final check asks
    // the web hosts again instead of looking at this copy.
    const std::shared_ptr<os::web::LocalProtocol> protocol = os::web::localProtocol();
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->bundleFolder(), TLHtmlBundle::folderPath());
    EXPECT_EQ(TLURLProtocol::lookupRoot(), QDir(os::paths::documentsDir()).filePath(QStringLiteral("www")));
    // The hosts have to send the tag, since the protocol refuses requests whose User-Agent lacks
    // it.
    EXPECT_TRUE(os::web::hostsUserAgent().contains(TLURLProtocol::kUserAgentTag));
    // The current school's pages may call native commands; other hosts' may not.
    TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://school.example:8080/mapi_v2"));
    const os::web::HybridConfiguration& configuration = os::web::HybridConfiguration::shared();
    // The port counts but the path does not: "/course/1" is accepted although the base address
    // ends in "/mapi_v2", while port 9090 on the same host is refused.
    EXPECT_TRUE(configuration.isWhitelisted(QUrl(QStringLiteral("http://school.example:8080/course/1"))));
    EXPECT_FALSE(configuration.isWhitelisted(QUrl(QStringLiteral("http://school.example:9090/course/1"))));
    EXPECT_FALSE(configuration.isWhitelisted(QUrl(QStringLiteral("https://pay.example/checkout"))));
    // Drops the shared configuration so that the school address set above does not carry over into
    // later tests.
    TLConfig::resetSharedConfig();
    TLURLProtocol::unregisterClass();
    EXPECT_EQ(os::web::localProtocol(), nullptr);
}

// Runs a web host on a bundle of four files. Loading and script evaluation answer through
// callbacks, so load() and eval() wait for the answer and let the tests read as plain sequences.
class URLProtocolPageTest : public BundleSchoolTest {
protected:
    void SetUp() override
    {
        BundleSchoolTest::SetUp();
        // The page names its stylesheet and script by absolute "/main/" paths. They resolve
        // against the school's address, so loading the index also sends these two requests through
        // the protocol.
        writeFile(bundleFile(QStringLiteral("index.html")),
                  "<!DOCTYPE html><html><head><title>Bundle</title><link rel=\"stylesheet\" href=\"/main/css/app.css\">"
                  "</head><body><script src=\"/main/js/app.js\"></script></body></html>");
        writeFile(bundleFile(QStringLiteral("css/app.css")), "body { color: rgb(4, 5, 6); }");
        // Keeps the fragment the script saw, which lets a test check both that the script ran and
        // that the fragment survived.
        writeFile(bundleFile(QStringLiteral("js/app.js")), "window.bundleScript = location.hash;");
        writeFile(bundleFile(QStringLiteral("data/notes")), "no extension");
        controller_ = std::make_unique<os::web::HybridViewController>();
        connect();
    }
    void TearDown() override
    {
        // The host goes before the base class takes down what it set up, in the reverse order of
        // SetUp().
        controller_.reset();
        BundleSchoolTest::TearDown();
    }
    void connect()
    {
        // The qualified name is required, because this method's own name hides QObject::connect.
        // One connection serves later loads too, since the controller stays the same for the whole
        // test.
        QObject::connect(controller_.get(), &os::web::HybridViewController::loadFinished,
                         [this](bool ok) { finished_ = ok; });
    }
    bool load(const QString& relative)
    {
        // Cleared before the request starts, or the result of an earlier load would end the wait
        // at once.
        finished_.reset();
        controller_->loadRequest(server_.url(relative));
        tltest::waitUntil([this] { return finished_.has_value(); }, 20000);
        // A load that fails and one that does not finish within the wait both give false.
        return finished_.value_or(false);
    }
    QVariant eval(const QString& script)
    {
        std::optional<QVariant> result;
        controller_->evaluateScript(script, [&](const QVariant& value) { result = value; });
        tltest::waitUntil([&] { return result.has_value(); }, 20000);
        // A script that does not answer in time gives an invalid QVariant, which reads as an empty
        // string or list.
        return result.value_or(QVariant());
    }
    QVariantList fetch(const QString& path)
    {
        // The request is synchronous (the false argument), so one evaluation can return its
        // result: status, content type and body, or "error" and the message if it throws. The path
        // goes unescaped into a quoted script string and must not contain a single quote.
        return eval(QStringLiteral("(function () { var x = new XMLHttpRequest(); try { x.open('GET', '%1', false);"
                                   " x.send(); return [x.status, x.getResponseHeader('content-type') || '', x.responseText]; }"
                                   " catch (e) { return ['error', String(e)]; } })()")
                        .arg(path))
            .toList();
    }

    std::unique_ptr<os::web::HybridViewController> controller_;
    // Empty while a load is running, then the success flag of the load that ended.
    std::optional<bool> finished_;
};

TEST_F(URLProtocolPageTest, TheStartPageIsTheBundleIndexUnderTheSchoolsAddress)
{
    ASSERT_TRUE(load(QStringLiteral("mapi_v2/mobile/main#/course/1")));
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("Bundle"));
    // An origin has no trailing slash, so the last character of the server's address is cut off.
    EXPECT_EQ(eval(QStringLiteral("location.origin")).toString(), server_.urlString().chopped(1));
    EXPECT_TRUE(tltest::waitUntil([&] { return eval(QStringLiteral("window.bundleScript")).toString() == "#/course/1"; }, 20000));
    // The computed colour shows that the stylesheet was applied, not merely delivered.
    EXPECT_EQ(eval(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(4, 5, 6)"));
    const QVariantList css = fetch(QStringLiteral("/main/css/app.css"));
    EXPECT_TRUE(css.value(1).toString().startsWith(QStringLiteral("text/css"))) << css.value(1).toString().toStdString();
    const QVariantList notes = fetch(QStringLiteral("/main/data/notes"));
    // A file without an extension is served as HTML. The prefix comparison leaves room for a
    // charset after the type.
    EXPECT_TRUE(notes.value(1).toString().startsWith(QStringLiteral("text/html"))) << notes.value(1).toString().toStdString();
    EXPECT_EQ(notes.value(2).toString(), QStringLiteral("no extension"));
    // Answered on the device: the school saw none of it.
    EXPECT_TRUE(server_.requestsTo("GET", "/mapi_v2/mobile/main").empty());
    EXPECT_TRUE(server_.requestsTo("GET", "/main/css/app.css").empty());
    EXPECT_TRUE(server_.requestsTo("GET", "/main/js/app.js").empty());
}

TEST_F(URLProtocolPageTest, AMissingFileIsLoadedFromTheSchoolOnce)
{
    // The path fits the protocol's rule, but the bundle has no such file, so the reply has to come
    // from the server.
    server_.setReply("GET", "/main/js/extra.js", 200, "window.extra = 1;", "application/javascript");
    ASSERT_TRUE(load(QStringLiteral("mapi_v2/mobile/main")));
    const QVariantList extra = fetch(QStringLiteral("/main/js/extra.js"));
    EXPECT_EQ(extra.value(0).toInt(), 200);
    EXPECT_EQ(extra.value(2).toString(), QStringLiteral("window.extra = 1;"));
    EXPECT_EQ(server_.requestsTo("GET", "/main/js/extra.js").size(), 1u);
    // Under "/mapi_v2" (other than the start page) requests are not taken.
    server_.setReply("GET", "/mapi_v2/mobile/main/js/x.js", 200, "school", "text/plain");
    EXPECT_EQ(fetch(QStringLiteral("/mapi_v2/mobile/main/js/x.js")).value(2).toString(), QStringLiteral("school"));
    EXPECT_EQ(server_.requestsTo("GET", "/mapi_v2/mobile/main/js/x.js").size(), 1u);
}

TEST_F(URLProtocolPageTest, WithoutABundleTheSchoolAnswersTheStartPage)
{
    // SetUp() wrote the index, so it is removed before the load. The start page's address still
    // fits the rule, but no file can answer it.
    QFile::remove(bundleFile(QStringLiteral("index.html")));
    server_.setReply("GET", "/mapi_v2/mobile/main", 200, "<html><head><title>From the school</title></head></html>",
                     "text/html");
    ASSERT_TRUE(load(QStringLiteral("mapi_v2/mobile/main#/")));
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("From the school"));
    // The fragment "#/" is not part of an HTTP request, so the server records the bare path.
    EXPECT_EQ(server_.requestsTo("GET", "/mapi_v2/mobile/main").size(), 1u);
}

}  // namespace
}  // namespace bundletest
