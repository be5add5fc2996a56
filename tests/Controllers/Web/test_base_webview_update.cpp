// The bundle update check each new host runs: the local version (or "0.0.0"
// and the built-in package when there is none), the school's version
// compared as numbers, a download only when the school's is greater, and a
// reload once the new files are in place.

#include "tests/Controllers/Web/native_page_support.h"

#include "Helpers/TLHtmlBundle.h"
#include "os/store/ZipArchive.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using webtest::str;

// Runs one scenario over several pairs of local and school versions. Each run prepares the bundle
// folder, sets up a version reply and an archive on the test server, pushes a host, and then
// checks the host's signals, the requests made and the files on disk. The order matters: the
// version reply is released only after the first load has ended and the version request is
// waiting. The expected download flag in UpdateCase decides which of the two sets of final checks
// applies.
struct UpdateCase {
    const char* name;
    const char* localVersion;  // nullptr: no version.json (nor bundle) yet
    const char* serverVersion;
    bool downloads;
};

class BaseWebviewUpdateTest : public webtest::WebHostTest, public ::testing::WithParamInterface<UpdateCase> {
protected:
    QString bundleFile(const QString& name) const { return QDir(TLHtmlBundle::folderPath()).filePath(name); }

    // Goes through a scratch file because the archive is created at a path, and returns its bytes.
    // create() gives a value only on failure, so an empty result means success. Calls share one
    // file name, so each must read its bytes before the next call writes.
    QByteArray zipOf(const QList<os::store::ZipEntry>& entries) {
        const QString path = scratch_.filePath(QStringLiteral("archive.zip"));
        EXPECT_FALSE(os::store::ZipArchive::create(path, entries).has_value());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Also serves as the built-in package folder when a case has no local version, and is deleted
    // along with the fixture.
    QTemporaryDir scratch_;
};

TEST_P(BaseWebviewUpdateTest, DownloadsOnlyANewerBundleAndReloads) {
    const UpdateCase& c = GetParam();
    // Declared outside the branch so that the package folder set for the first start stays in
    // force until the test ends.
    std::optional<TLHtmlBundle::PackageFolderScope> builtIn;
    if (c.localVersion) {
        QFile version(bundleFile(QStringLiteral("version.json")));
        ASSERT_TRUE(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
        version.write(QStringLiteral(R"({"code":"tolvanev4","version":"%1"})").arg(QString::fromLatin1(c.localVersion)).toUtf8());
    } else {
        // With the whole folder gone there is no version.json, so the local side counts as 0.0.0
        // and the school's 0.0.1 is greater.
        ASSERT_TRUE(QDir(TLHtmlBundle::folderPath()).removeRecursively());
        // The built-in package of this school's generation.
        QFile package(scratch_.filePath(TLHtmlBundle::kNewerGenerationPackage + QStringLiteral(".zip")));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(zipOf({os::store::ZipEntry::file(QStringLiteral("index.html"), "<title>built in</title>"),
                             os::store::ZipEntry::file(QStringLiteral("builtin.txt"), "built in")}));
        package.close();
        builtIn.emplace(scratch_.path());
    }
    const QString resource = schoolUrl(QStringLiteral("bundles/update.zip"));
    // Held until the page has loaded, so that the reload is a load of its own.
    server_.setReply("GET", "/mapi_v2/mobile/main/version",
                     demo::Reply::held(demo::Reply::json(
                         200, QStringLiteral(R"({"code":"tolvanev4","version":"%1","resource":"%2"})")
                                  .arg(QString::fromLatin1(c.serverVersion), resource)
                                  .toStdString())));
    // The built-in package has no update.txt, so finding that file in the bundle folder later
    // proves that the downloaded archive was unpacked.
    const QByteArray update = zipOf({os::store::ZipEntry::file(QStringLiteral("update.txt"), "new files")});
    demo::Reply archive;
    archive.body = update.toStdString();
    archive.contentType = "application/zip";
    server_.setReply("GET", "/bundles/update.zip", archive);

    auto* host = new TLBaseWebviewController(nativePageUrl());
    QString checked;
    bool newer = false;
    int updated = 0;
    // The signals and the load counter are connected before the push, so that nothing the host
    // reports once it is shown is missed.
    QObject::connect(host, &TLBaseWebviewController::htmlVersionChecked, host, [&](const QString& version, bool isNewer) {
        checked = version;
        newer = isNewer;
    });
    QObject::connect(host, &TLBaseWebviewController::htmlFilesUpdated, host, [&] { ++updated; });
    loads(host);
    navigation()->pushViewController(host, false);
    ASSERT_TRUE(waitForLoadsEnded(host, 1));
    // One held reply means the version request has arrived; releasing earlier would find nothing
    // to let go.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 30000));
    server_.releaseHeld();

    // The signal comes whether or not the school's version is greater, so this wait works for each
    // case, and both values it carries are set together.
    ASSERT_TRUE(tltest::waitUntil([&] { return !checked.isEmpty(); }, 30000));
    EXPECT_EQ(str(checked), c.serverVersion);
    EXPECT_EQ(newer, c.downloads);
    if (!c.localVersion) {
        EXPECT_TRUE(tltest::waitUntil([&] { return QFile::exists(bundleFile(QStringLiteral("builtin.txt"))); }, 30000));
    }
    if (c.downloads) {
        ASSERT_TRUE(tltest::waitUntil([&] { return updated == 1; }, 30000));
        EXPECT_TRUE(QFile::exists(bundleFile(QStringLiteral("update.txt"))));
        EXPECT_EQ(server_.requestsTo("GET", "/bundles/update.zip").size(), 1u);
        // The page was loaded again once the files were in place.
        EXPECT_TRUE(tltest::waitUntil([&] { return loads(host).started >= 2; }, 30000));
    } else {
        EXPECT_EQ(updated, 0);
        EXPECT_TRUE(server_.requestsTo("GET", "/bundles/update.zip").empty());
        EXPECT_FALSE(QFile::exists(bundleFile(QStringLiteral("update.txt"))));
    }
}

// Parts are compared as numbers: 1.10.0 beats 1.9.0 because 10 is greater than 9, although as text
// 1.9.0 would sort higher. Equal versions bring no download. The last argument makes the case name
// part of the test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, BaseWebviewUpdateTest,
                         ::testing::Values(UpdateCase{"NewerMinor", "1.9.0", "1.10.0", true},
                                           UpdateCase{"OlderMinor", "1.10.0", "1.9.0", false},
                                           UpdateCase{"Equal", "1.10.0", "1.10.0", false},
                                           UpdateCase{"FirstStart", nullptr, "0.0.1", true}),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

}  // namespace
