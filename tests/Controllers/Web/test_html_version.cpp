// The bundle's version record, the version request and the update that
// lays a downloaded archive over the bundle.

#include "Controllers/Web/TLHtmlVersion.h"
#include "Models/TLSiteData.h"
#include "os/foundation/Paths.h"
#include "os/foundation/Version.h"
#include "os/store/ZipArchive.h"
#include "tests/Controllers/Web/url_protocol_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

namespace bundletest {
namespace {

// Takes TLHtmlVersion through its whole path: mapping a JSON record, choosing the bundle code from
// the school's version, requesting the current record, and unpacking its archive over the bundle
// folder. The outcome structs turn the asynchronous callbacks into call counts and values that a
// test can wait for and inspect. Site data and user token live in the shared TLConfig, and replies
// in the test server, so each test sets what it needs there before it starts a request.
struct VersionOutcome {
    int calls = 0;
    std::shared_ptr<TLHtmlVersion> version;
    std::optional<os::Error> error;
    // The block captures this, so the struct must neither move nor go out of scope while a reply
    // may still arrive.
    TLHtmlVersion::VersionBlock block()
    {
        return [this](std::shared_ptr<TLHtmlVersion> v, std::optional<os::Error> e) {
            ++calls;
            version = std::move(v);
            error = std::move(e);
        };
    }
};

struct DownloadOutcome {
    int calls = 0;
    bool success = false;
    std::optional<os::Error> error;
    // Taken inside the callback, because a check made after the wait could not tell whether the
    // archive was deleted before the block ran or just after it.
    bool archiveLeftAtCall = false;
    TLHtmlVersion::DownloadBlock block()
    {
        return [this](bool ok, std::optional<os::Error> e) {
            ++calls;
            success = ok;
            error = std::move(e);
            archiveLeftAtCall = QFile::exists(TLHtmlVersion::downloadedArchivePath());
        };
    }
    // Returns at the first call and gives false on a timeout. Further calls still raise the count,
    // which the failure test compares with 1.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 20000); }
};

// Installs a fresh site record instead of changing the current one, so its other fields are back
// at their defaults.
void setSiteVersion(const QString& version)
{
    auto site = std::make_shared<TLSiteData>();
    site->systemVersion = version;
    TLConfig::sharedConfig()->setSiteData(site);
}

// The temporary folder is deleted on return, so the bytes have to be read out before that.
std::string zipBytes(const QList<os::store::ZipEntry>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.zip"));
    EXPECT_FALSE(os::store::ZipArchive::create(path, entries).has_value());
    return readFile(path).toStdString();
}

TEST(HtmlVersionRecord, MapsEveryFieldAndLeavesMissingOnesEmpty)
{
    // Two keys do not match their field names: "description" lands in appDescription and
    // "support_version" in supportVersion.
    const QJsonObject full{{"code", "tolvanev4"},        {"icon", "i.png"},   {"name", "Pages"},
                           {"description", "All pages"}, {"author", "School"}, {"version", "1.10.0"},
                           {"support_version", "3.0"},   {"url", "http://u"}, {"resource", "http://r/p.zip"}};
    const auto version = TLHtmlVersion::modelFromJSON(full);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->code, "tolvanev4");
    EXPECT_EQ(version->icon, "i.png");
    EXPECT_EQ(version->name, "Pages");
    EXPECT_EQ(version->appDescription, "All pages");
    EXPECT_EQ(version->author, "School");
    EXPECT_EQ(version->version, "1.10.0");
    EXPECT_EQ(version->supportVersion, "3.0");
    EXPECT_EQ(version->url, "http://u");
    EXPECT_EQ(version->resource, "http://r/p.zip");

    // A record with a single key is still a valid model; missing keys give empty strings, not a
    // null result.
    const auto only = TLHtmlVersion::modelFromJSON(QJsonObject{{"version", "2.0.0"}});
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->version, "2.0.0");
    for (const QString& field : {only->code, only->icon, only->name, only->appDescription, only->author,
                                 only->supportVersion, only->url, only->resource})
        EXPECT_TRUE(field.isEmpty());
}

class HtmlVersionTest : public BundleSchoolTest {};

TEST_F(HtmlVersionTest, TheBundleCodeFollowsTheSchoolsVersion)
{
    // The switch lies at 8.0.14, compared part by part as numbers. 8.0.13 stays on tolvanev3, and
    // so does 8.0.9, since 9 is less than 14 even though it would sort higher as text. "10" has
    // only one part and gets tolvanev4 because 10 is greater than 8. Without a site record the
    // code falls back to tolvanev3.
    const struct {
        const char* site;  // nullptr: no site record
        const char* code;
    } cases[] = {{"8.0.13", "tolvanev3"}, {"8.0.14", "tolvanev4"}, {"8.3.12", "tolvanev4"},
                 {"8.0.9", "tolvanev3"},  {"10", "tolvanev4"},     {nullptr, "tolvanev3"}};
    for (const auto& c : cases) {
        if (c.site)
            setSiteVersion(QString::fromLatin1(c.site));
        else
            TLConfig::sharedConfig()->setSiteData(nullptr);
        EXPECT_EQ(TLHtmlVersion::bundleCode(), QString::fromLatin1(c.code)) << (c.site ? c.site : "none");
    }
}

TEST_F(HtmlVersionTest, AsksTheSchoolWithTheCodeAndMapsTheReply)
{
    for (const char* site : {"8.0.13", "8.3.12"}) {
        setSiteVersion(QString::fromLatin1(site));
        // Both rounds use the same server, so the earlier request is dropped to let the count of
        // one hold in the second round as well.
        server_.clearRequests();
        VersionOutcome outcome;
        TLHtmlVersion::requestHtmlVersion(outcome.block());
        ASSERT_TRUE(tltest::waitUntil([&] { return outcome.calls > 0; }, 10000));
        const auto requests = server_.requestsTo("GET", "/mapi_v2/mobile/main/version");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].queryValue("code"), std::string(site) == "8.0.13" ? "tolvanev3" : "tolvanev4");
        EXPECT_FALSE(requests[0].hasHeader("token"));
        ASSERT_NE(outcome.version, nullptr);
        EXPECT_FALSE(outcome.error);
        // The server answers both codes with the same record, so only the query value tells the
        // rounds apart.
        EXPECT_EQ(outcome.version->version, "1.1.0");
        EXPECT_EQ(outcome.version->resource, server_.urlString(QStringLiteral("bundle/tolvane-bundle.zip")));
    }
}

TEST_F(HtmlVersionTest, EmptyRepliesCallNothingAndErrorsArePassedOn)
{
    // An empty dictionary: nothing is called. The second request's answer
    // shows that the first one has been handled by then.
    server_.setReply("GET", "/mapi_v2/mobile/main/version", 200, "{}");
    VersionOutcome empty;
    TLHtmlVersion::requestHtmlVersion(empty.block());
    // The first request must have arrived before the reply is changed, or it could be answered
    // with the second reply and call its block.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    server_.setReply("GET", "/mapi_v2/mobile/main/version", 200, "{\"version\": \"3.0.0\"}");
    VersionOutcome only;
    TLHtmlVersion::requestHtmlVersion(only.block());
    ASSERT_TRUE(tltest::waitUntil([&] { return only.calls > 0; }, 10000));
    EXPECT_EQ(empty.calls, 0);
    ASSERT_NE(only.version, nullptr);
    EXPECT_EQ(only.version->version, "3.0.0");
    EXPECT_TRUE(only.version->resource.isEmpty());

    // The body is valid JSON, yet the status alone must turn the reply into an error without a
    // version.
    server_.setReply("GET", "/mapi_v2/mobile/main/version", 500, "{\"message\": \"down\"}");
    VersionOutcome failed;
    TLHtmlVersion::requestHtmlVersion(failed.block());
    ASSERT_TRUE(tltest::waitUntil([&] { return failed.calls > 0; }, 10000));
    EXPECT_EQ(failed.version, nullptr);
    EXPECT_TRUE(failed.error.has_value());
}

class HtmlUpdateTest : public BundleSchoolTest {
protected:
    // keep.txt is in none of the archives built in these tests, so its survival shows that an
    // update adds to and overwrites the folder instead of replacing it. The version 1.0.0 is the
    // mark by which expectOldBundle() recognises an untouched bundle.
    void SetUp() override
    {
        BundleSchoolTest::SetUp();
        writeFile(bundleFile(QStringLiteral("index.html")), "old index");
        writeFile(bundleFile(QStringLiteral("keep.txt")), "kept");
        writeFile(bundleFile(QStringLiteral("version.json")), "{\"version\": \"1.0.0\"}");
    }
    // Builds the record by hand, without the version request, so that a test can point the
    // download at any path on the server.
    TLHtmlVersion versionAt(const QString& relative)
    {
        TLHtmlVersion version;
        version.version = QStringLiteral("2.0.0");
        version.resource = server_.urlString(relative);
        return version;
    }
    void expectOldBundle()
    {
        EXPECT_EQ(readFile(bundleFile(QStringLiteral("index.html"))), "old index");
        EXPECT_EQ(readFile(bundleFile(QStringLiteral("keep.txt"))), "kept");
        // Stops here when the version record cannot be read, since the next line would dereference
        // null.
        ASSERT_NE(TLHtmlVersion::localVersion(), nullptr);
        EXPECT_EQ(TLHtmlVersion::localVersion()->version, "1.0.0");
    }
};

TEST_F(HtmlUpdateTest, TheArchiveIsLaidOverTheBundleAndDeleted)
{
    server_.setReply("GET", "/updates/pages.zip", 200,
                     zipBytes({os::store::ZipEntry::file("index.html", "new index"),
                               os::store::ZipEntry::file("js/app.js", "new script"),
                               os::store::ZipEntry::file("version.json", "{\"version\": \"2.0.0\"}")}),
                     "application/zip");
    // A token has to be set, or the check for a missing token header below would pass without
    // proving anything.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("secret-token"));
    DownloadOutcome outcome;
    // The record is a temporary that is gone at the end of this statement, while the download is
    // still running. The method must therefore take what it needs from the record before it
    // returns.
    versionAt(QStringLiteral("updates/pages.zip")).downloadLatestVersionOfHtmlPack(outcome.block());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(readFile(bundleFile(QStringLiteral("index.html"))), "new index");
    EXPECT_EQ(readFile(bundleFile(QStringLiteral("js/app.js"))), "new script");
    EXPECT_EQ(readFile(bundleFile(QStringLiteral("keep.txt"))), "kept");
    EXPECT_EQ(TLHtmlVersion::localVersion()->version, "2.0.0");
    EXPECT_FALSE(outcome.archiveLeftAtCall);
    EXPECT_FALSE(QFile::exists(TLHtmlVersion::downloadedArchivePath()));
    // A plain download: no school headers or token.
    const auto requests = server_.requestsTo("GET", "/updates/pages.zip");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("token"));
}

TEST_F(HtmlUpdateTest, AFailedUpdateKeepsTheOldBundle)
{
    // The long index.html gives the archive some body, and a zip keeps its directory at the end,
    // so the first half alone starts like an archive but cannot be listed.
    const std::string whole = zipBytes({os::store::ZipEntry::file("index.html", std::string(4000, 'n').c_str()),
                                        os::store::ZipEntry::file("version.json", "{\"version\": \"2.0.0\"}")});
    // Each case fails at a different point. In the third, a valid index.html comes before the
    // entry that climbs out of the folder, so the old index survives only if the archive is
    // refused as a whole. The last shows that an error status ends the update whatever content
    // type it carries.
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {
        {"not a zip", 200, "this is no archive"},
        {"cut short", 200, whole.substr(0, whole.size() / 2)},
        {"unsafe entry", 200, zipBytes({os::store::ZipEntry::file("index.html", "evil"),
                                        os::store::ZipEntry::file("../../escape.txt", "out")})},
        {"not found", 404, "{}"},
    };
    for (const auto& c : cases) {
        server_.setReply("GET", "/updates/bad.zip", c.status, c.body, "application/zip");
        DownloadOutcome outcome;
        versionAt(QStringLiteral("updates/bad.zip")).downloadLatestVersionOfHtmlPack(outcome.block());
        ASSERT_TRUE(outcome.wait()) << c.name;
        // The wait ends at the first call, so this catches a failure that has been reported twice
        // by then.
        EXPECT_EQ(outcome.calls, 1) << c.name;
        EXPECT_FALSE(outcome.success) << c.name;
        EXPECT_TRUE(outcome.error.has_value()) << c.name;
        EXPECT_FALSE(QFile::exists(TLHtmlVersion::downloadedArchivePath())) << c.name;
        // The rounds share one bundle folder that is not reset between them, so damage done by one
        // case would show in the later ones too.
        expectOldBundle();
        EXPECT_FALSE(QFile::exists(QDir(os::paths::documentsDir()).filePath(QStringLiteral("escape.txt"))));
    }
}

TEST_F(HtmlUpdateTest, TheDemoSchoolsBundleUpdatesTheFolder)
{
    VersionOutcome version;
    TLHtmlVersion::requestHtmlVersion(version.block());
    ASSERT_TRUE(tltest::waitUntil([&] { return version.calls > 0; }, 10000));
    ASSERT_NE(version.version, nullptr);
    // Makes sure there is something to update: the served 1.1.0 must be above the 1.0.0 written in
    // SetUp, or the version check at the end would prove nothing.
    ASSERT_GT(os::compareVersions(version.version->version, TLHtmlVersion::localVersion()->version), 0);
    DownloadOutcome outcome;
    version.version->downloadLatestVersionOfHtmlPack(outcome.block());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(TLHtmlVersion::localVersion()->version, "1.1.0");
    // The text comes from the demo archive's own index, which shows that "old index" was
    // overwritten.
    EXPECT_TRUE(readFile(bundleFile(QStringLiteral("index.html"))).contains("/main/js/app.js"));
    EXPECT_EQ(readFile(bundleFile(QStringLiteral("keep.txt"))), "kept");
}

}  // namespace
}  // namespace bundletest
