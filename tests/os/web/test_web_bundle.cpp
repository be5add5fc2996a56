// The local bundle on the hosts' profile: the interceptor, the bundle
// scheme handler (MIME types, traversal refused, network fallback once)
// and bundle start pages that keep the school's origin.

#include "os/web/BundleFileLookup.h"
#include "os/web/LocalProtocol.h"
#include "tests/os/web/web_test_support.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using os::web::BundleFileLookup;

namespace webtest {
namespace {

// Adds request helpers to the shared web suite. They are static because they work on the suite's
// static server and controller, and so server replies and bundle files belong to the suite and not
// to one helper.
class BundleTest : public WebSuite {
protected:
    // [status, content type, body] of a synchronous request from the page,
    // or ["error", message].
    static QVariantList fetch(const QString& path)
    {
        // The request is synchronous, so the script can return the answer directly. A network
        // failure throws and becomes the "error" entry. The path is pasted into a quoted script
        // string, so it must hold no single quote or backslash.
        return eval(QStringLiteral("(function () { var x = new XMLHttpRequest();"
                                   " try { x.open('GET', '%1', false); x.send();"
                                   " return [x.status, x.getResponseHeader('content-type') || '', x.responseText]; }"
                                   " catch (e) { return ['error', String(e)]; } })()")
                        .arg(path))
            .toList();
    }
    // Counts GET requests only; a POST to the same path has to be looked up separately.
    static size_t serverHits(const std::string& path) { return s_server->requestsTo("GET", path).size(); }
    // The bundle scheme's own address for a path of the school.
    static QUrl bundleSchemeUrl(const char* path)
    {
        // The path is filled in last on purpose: its escapes, such as "%2F", look like QString's
        // place markers and would be replaced by a later arg(). StrictMode keeps QUrl from mending
        // a malformed address.
        return QUrl(QStringLiteral("tlbundle://127.0.0.1:%1%2").arg(s_server->port()).arg(QString::fromLatin1(path)),
                    QUrl::StrictMode);
    }
    // Adds a script element for `src`: "loaded" or "error".
    static QString loadScript(const QString& src)
    {
        // Either handler stores its outcome first and sets the done mark second, so the outcome is
        // there once the mark is seen.
        return evalAsync(QStringLiteral("var s = document.createElement('script'); s.src = '%1';"
                                        " s.onload = function () { window.__result = 'loaded'; window.__done = true; };"
                                        " s.onerror = function () { window.__result = 'error'; window.__done = true; };"
                                        " document.head.appendChild(s);")
                             .arg(src))
            .toString();
    }
};

TEST(BundleMimeType, ByExtensionWithHtmlForNone)
{
    // Both a missing extension ("plain") and an unknown one ("file.zzqq") fall back to HTML.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"index.html", "text/html"},       {"app.css", "text/css"},          {"dot.png", "image/png"},
        {"info.json", "application/json"}, {"logo.svg", "image/svg+xml"},   {"plain", "text/html"},
        {"file.zzqq", "text/html"},        {"font.woff2", "font/woff2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::web::mimeTypeForBundleFile(QString::fromLatin1(c.name)), QByteArray(c.type)) << c.name;
    // JavaScript has two common type names, and either one is accepted, so it stands outside the
    // table of exact matches.
    const QByteArray js = os::web::mimeTypeForBundleFile(QStringLiteral("app.js"));
    EXPECT_TRUE(js == "application/javascript" || js == "text/javascript") << js.constData();
}

TEST(BundleFileLookupTest, ServesOnlyFilesInsideTheFolder)
{
    // The served folder lies two levels below the root: secret.txt is at the top, other.txt one
    // level above the folder. So "../other.txt" names a file that exists, while "../secret.txt"
    // names none and must still be refused, not reported missing.
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/www/main");
    writeFile(root.path(), QStringLiteral("secret.txt"), "secret");
    writeFile(root.path(), QStringLiteral("www/other.txt"), "sibling");
    writeFile(folder, QStringLiteral("js/app.js"), "app");
    writeFile(folder, QStringLiteral("index.html"), "index");
    QDir().mkpath(folder + QStringLiteral("/empty"));
    // Four links: to a file outside, to a folder outside, to a file inside, and to a target
    // outside that does not exist. Only the one staying inside may be served, so the link's target
    // has to be judged and not just its name.
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/secret.txt"), folder + QStringLiteral("/leak.txt")));
    ASSERT_TRUE(QFile::link(root.path(), folder + QStringLiteral("/up")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/js/app.js"), folder + QStringLiteral("/alias.js")));
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/gone.txt"), folder + QStringLiteral("/dangling.txt")));

    using O = BundleFileLookup::Outcome;
    // Missing and Refused must stay apart: a missing file is later asked for on the network, a
    // refused path is not. The escaped rows show that one round of decoding is not enough:
    // "%252e%252e%252f" becomes "%2e%2e%2f" and only then "../".
    const struct {
        const char* relative;
        O outcome;
    } cases[] = {
        {"index.html", O::Serve},
        {"js/app.js", O::Serve},
        {"js//app.js", O::Serve},
        {"alias.js", O::Serve},  // a link that stays inside
        {"js/missing.js", O::Missing},
        {"empty", O::Missing},  // a folder is no file
        {"../secret.txt", O::Refused},
        {"../other.txt", O::Refused},
        {"js/../../secret.txt", O::Refused},
        {"js/../index.html", O::Refused},  // no ".." at all, even when it would stay inside
        {"./index.html", O::Refused},
        {"%2e%2e/secret.txt", O::Refused},
        {"%2E%2E%2Fsecret.txt", O::Refused},
        {"..%2f..%2fsecret.txt", O::Refused},
        {"%252e%252e%252fsecret.txt", O::Refused},  // encoded twice
        {"..\\secret.txt", O::Refused},
        {"/etc/passwd", O::Refused},
        {"%2fetc%2fpasswd", O::Refused},
        {"index.html%00.png", O::Refused},
        {"leak.txt", O::Refused},  // a link leading out
        {"up/secret.txt", O::Refused},
        {"dangling.txt", O::Refused},
        {"", O::Refused},
    };
    for (const auto& c : cases) {
        const BundleFileLookup lookup = BundleFileLookup::find(folder, QString::fromUtf8(c.relative));
        EXPECT_EQ(lookup.outcome, c.outcome) << c.relative;
        // Compared with the canonical folder, since the temporary directory may itself be reached
        // through a link. The added slash keeps a sibling such as "main2" from passing as "main".
        if (lookup.outcome == O::Serve) {
            EXPECT_TRUE(lookup.filePath.startsWith(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/')))
                << c.relative;
        }
    }
    // A folder that does not exist counts as missing, not as refused.
    EXPECT_EQ(BundleFileLookup::find(root.path() + QStringLiteral("/none"), QStringLiteral("index.html")).outcome,
              O::Missing);
}

TEST_F(BundleTest, StartPageKeepsTheSchoolOriginAndLoadsItsFilesFromTheBundle)
{
    ASSERT_TRUE(loadBundleStart(QStringLiteral("/course/1")));
    // urlString() ends in a slash that an origin does not have, so the last character is cut
    // before comparing.
    EXPECT_EQ(eval(QStringLiteral("location.origin")).toString(), s_server->urlString().chopped(1));
    // The route handed to loadBundleStart() travels in the fragment: "/course/1" becomes
    // "#/course/1".
    EXPECT_EQ(eval(QStringLiteral("location.hash")).toString(), QStringLiteral("#/course/1"));
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("Bundle start"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('text').textContent")).toString(), QStringLiteral("Grüße"));
    // Polled, because the page's script may set the mark after the load has been reported.
    EXPECT_TRUE(tltest::waitUntil([] { return eval(QStringLiteral("window.appLoaded")).toString() == "yes"; }, kWaitMs));
    EXPECT_EQ(eval(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    // Nothing of the bundle went to the school.
    EXPECT_EQ(serverHits("/start"), 0u);
    EXPECT_EQ(serverHits("/main/js/app.js"), 0u);
    EXPECT_EQ(serverHits("/main/css/app.css"), 0u);
    // The address still reads /start although the content came from the bundle; that is what
    // leaves the page with the school's origin.
    EXPECT_EQ(s_controller->currentUrl().path(), QStringLiteral("/start"));
}

TEST_F(BundleTest, FilesComeWithTheTypeOfTheirExtension)
{
    // Each file is opened as a page of its own, so document.contentType shows the type it was
    // served with. The check looks for a part of the type, which lets "javascript" fit either of
    // its names.
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/main/css/app.css", "text/css"},
        {"/main/data/info.json", "application/json"},
        {"/main/img/dot.png", "image/png"},
        {"/main/plain", "text/html"},
        {"/main/alias.js", "javascript"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load(bundleSchemeUrl(c.path))) << c.path;
        EXPECT_TRUE(eval(QStringLiteral("document.contentType")).toString().contains(QLatin1String(c.type))) << c.path;
        EXPECT_EQ(serverHits(c.path), 0u) << c.path;
    }
    ASSERT_TRUE(load(bundleSchemeUrl("/main/plain")));
    EXPECT_EQ(eval(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("no extension"));
    // From a bundle page: the stylesheet applies (a cross-origin sheet must
    // come as text/css), the image decodes, the script runs.
    ASSERT_TRUE(loadBundleStart());
    EXPECT_EQ(eval(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    // The result is the decoded width, 1 pixel for this image, while an error gives -1. So a file
    // that arrives but does not decode fails here too.
    EXPECT_EQ(evalAsync(QStringLiteral("var i = new Image(); i.onload = function () { window.__result = i.naturalWidth;"
                                       " window.__done = true; }; i.onerror = function () { window.__result = -1;"
                                       " window.__done = true; }; i.src = '/main/img/dot.png';"))
                  .toInt(),
              1);
    EXPECT_EQ(serverHits("/main/img/dot.png"), 0u);
}

TEST_F(BundleTest, PathsLeadingOutOfTheBundleAreRefused)
{
    // Covers single and double escapes, an escaped backslash and a link leading out, each opened
    // directly under the bundle scheme.
    for (const char* path : {"/main/..%2Fsecret.txt", "/main/%2e%2e%2f%2e%2e%2fsecret.txt", "/main/leak.txt",
                             "/main/%252e%252e%252fsecret.txt", "/main/..%5Csecret.txt"}) {
        EXPECT_FALSE(load(bundleSchemeUrl(path))) << path;
        // A failed load may still leave a document showing, so its text is checked as well as the
        // result.
        EXPECT_FALSE(eval(QStringLiteral("document.documentElement.textContent")).toString().contains("outside")) << path;
    }
    // The second way in: a page under the school's origin asks for the path itself, so the request
    // has to be caught on its way to the school before it can be refused.
    ASSERT_TRUE(loadBundleStart());
    EXPECT_EQ(loadScript(QStringLiteral("/main/..%2F..%2Fsecret.txt")), QStringLiteral("error"));
    // Refused, not passed on to the network either. (The page's origin may
    // still ask the school for its icon: only the refused paths count.)
    for (const auto& request : s_server->requests())
        EXPECT_TRUE(request.path.find("secret") == std::string::npos &&
                    request.path.find("leak") == std::string::npos)
            << request.path;
}

TEST_F(BundleTest, OnlyTakenRequestsGoToTheBundle)
{
    // The first path lies outside what the bundle answers. The second exists in the bundle, so
    // only the method decides who replies.
    s_server->setReply("GET", "/other/x.txt", 200, "from the school", "text/plain");
    s_server->setReply("POST", "/main/data/info.json", 200, "{\"posted\": true}");
    ASSERT_TRUE(loadBundleStart());
    const QVariantList other = fetch(QStringLiteral("/other/x.txt"));
    EXPECT_EQ(other.value(2).toString(), QStringLiteral("from the school"));
    EXPECT_EQ(serverHits("/other/x.txt"), 1u);
    // A request with a body cannot be answered by the bundle: it goes out as it is.
    const QVariant posted = eval(QStringLiteral(
        "(function () { var x = new XMLHttpRequest(); x.open('POST', '/main/data/info.json', false);"
        " x.send('a=1'); return x.responseText; })()"));
    EXPECT_EQ(posted.toString(), QStringLiteral("{\"posted\": true}"));
    EXPECT_EQ(s_server->requestsTo("POST", "/main/data/info.json").size(), 1u);
    // Script requests of the page are answered by the bundle too.
    s_server->setReply("GET", "/main/data/info.json", 200, "{\"school\": true}");
    const QVariantList info = fetch(QStringLiteral("/main/data/info.json"));
    EXPECT_EQ(info.value(0).toInt(), 200);
    EXPECT_TRUE(info.value(1).toString().startsWith(QStringLiteral("application/json")));
    EXPECT_EQ(info.value(2).toString(), QStringLiteral("{\"bundle\": true}"));
    // Still zero after the POST above, since serverHits() counts GET requests alone.
    EXPECT_EQ(serverHits("/main/data/info.json"), 0u);
    // A plain school page loads from the school.
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("School page"));
    EXPECT_EQ(serverHits("/page.html"), 1u);
}

TEST_F(BundleTest, AMissingFileGoesToTheNetworkOnce)
{
    // This file is at the school only, so the bundle lookup has to miss before the network is
    // asked.
    s_server->setReply("GET", "/main/js/late.js", 200, "window.late = 'from the school';", "application/javascript");
    ASSERT_TRUE(loadBundleStart());
    EXPECT_EQ(loadScript(QStringLiteral("/main/js/late.js")), QStringLiteral("loaded"));
    EXPECT_EQ(eval(QStringLiteral("window.late")).toString(), QStringLiteral("from the school"));
    // Exactly one hit: the request sent on to the school is neither repeated nor caught for the
    // bundle again.
    EXPECT_EQ(serverHits("/main/js/late.js"), 1u);
    // Missing at the school too: one request, its failure reaches the page.
    EXPECT_EQ(loadScript(QStringLiteral("/main/js/nowhere.js")), QStringLiteral("error"));
    EXPECT_EQ(serverHits("/main/js/nowhere.js"), 1u);
    // The same for a script request.
    s_server->setReply("GET", "/main/data/late.json", 200, "{\"late\": 1}");
    // A synchronous request takes the same fallback, and the page sees the school's status and
    // body as if it had asked directly.
    const QVariantList late = fetch(QStringLiteral("/main/data/late.json"));
    EXPECT_EQ(late.value(0).toInt(), 200);
    EXPECT_EQ(late.value(2).toString(), QStringLiteral("{\"late\": 1}"));
    EXPECT_EQ(serverHits("/main/data/late.json"), 1u);
}

TEST_F(BundleTest, ReloadReadsTheBundlePageAgain)
{
    ASSERT_TRUE(loadBundleStart());
    const QString index = s_bundle->path() + QStringLiteral("/www/main/index.html");
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bundle folder is shared by the suite, so the original bytes are kept and written back at
    // the end.
    const QByteArray original = file.readAll();
    file.close();
    writeFile(s_bundle->path(), QStringLiteral("www/main/index.html"), "<html><head><title>Updated</title></head></html>");
    std::optional<bool> finished;
    // Connected before reload(), so that a quick finish is not missed.
    auto connection = QObject::connect(s_controller, &os::web::HybridViewController::loadFinished,
                                       [&](bool ok) { finished = ok; });
    s_controller->reload();
    tltest::waitUntil([&] { return finished.has_value(); }, kWaitMs);
    QObject::disconnect(connection);
    // EXPECT and not ASSERT: the test must go on to restore the index file even if the title is
    // wrong, or later tests would load the changed page. A timed-out reload shows up here too.
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("Updated"));
    writeFile(s_bundle->path(), QStringLiteral("www/main/index.html"), original);
    EXPECT_EQ(serverHits("/start"), 0u);
}

}  // namespace
}  // namespace webtest
