// The caches' media download: local names that cannot leave their folder,
// http(s) only, whole files renamed into place, present files kept.
#include "os/net/MediaDownload.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "demo/SchoolServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace os::net;

// One school for the program; each test programs its own paths.
demo::SchoolServer& mediaServer() {
    // Made and started on the first call and never deleted, so no destructor runs for it at
    // program exit. All the tests here share this one server, so its replies and recorded requests
    // last from test to test until they are cleared.
    static demo::SchoolServer* school = [] {
        auto* made = new demo::SchoolServer;
        EXPECT_GT(made->start(0), 0) << made->lastError();
        return made;
    }();
    return *school;
}

// The path goes straight after the port, so it must begin with a slash. The port is asked of the
// running server, so the first use also starts it.
QString mediaAddress(const std::string& path) {
    return QString::fromStdString("http://127.0.0.1:" + std::to_string(mediaServer().port()) + path);
}

// Hashes the UTF-8 bytes of the text and gives 40 lower-case hex digits. The tests work out the
// expected fallback name with it, apart from the code they check.
QString sha1Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// What one download reported. No error means success, so check that calls is above zero before
// reading it: an outcome never completed also has no error.
struct DownloadOutcome {
    int calls = 0;
    bool onMainThread = false;
    std::optional<os::Error> error;
};

// Downloads and waits for the completion, then checks no second one follows.
std::shared_ptr<DownloadOutcome> downloadAndWait(const QString& from, const QString& to) {
    // The completion holds its own share of the outcome. If a wait below times out and the test
    // moves on, a late completion still writes to live memory.
    auto outcome = std::make_shared<DownloadOutcome>();
    downloadMediaFile(from, to, [outcome](std::optional<os::Error> error) {
        ++outcome->calls;
        outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome->error = std::move(error);
    });
    // Holds for refused addresses and present files too: even when there is nothing to fetch, the
    // completion comes later, from the event loop.
    EXPECT_EQ(outcome->calls, 0) << "never inside the call";
    EXPECT_TRUE(tltest::waitUntil([&] { return outcome->calls > 0; }));
    // A second completion could still be on its way from background work. Waiting for that work to
    // end and then draining the event loop delivers it before the count is checked.
    EXPECT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
    tltest::drainEvents();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    return outcome;
}

// A file that cannot be opened reads as empty, just like an empty one, so the tests compare
// against contents that are not empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in the folder, hidden files (a left temporary file) included.
QStringList mediaFolderEntries(const QString& folder) {
    // Without NoDotAndDotDot the list would hold "." and ".." and never be empty. A folder that
    // does not exist gives an empty list as well.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class MediaDownload : public tltest::DataRootTest {
protected:
    // The server outlives each test, so a reply or request left by an earlier one would upset the
    // request counts checked here.
    void SetUp() override {
        mediaServer().clearReplies();
        mediaServer().clearRequests();
    }
};

// The name is judged after percent-decoding and without query or fragment.
// "/a/b%20c.mp3?x=1/2#y/z" gives "b c.mp3", the later slashes counting for nothing, while
// "..%2F..%2Fetc%2Fpasswd" decodes to a name with slashes in it and falls back to the hash. So do
// a backslash, a NUL, "." and "..", and an address with no last component.
TEST(MediaFileName, IsTheLastPathComponentOnlyWhenThatIsOnePlainName) {
    const struct {
        QString address;
        QString name;  // empty: the address's SHA-1
    } cases[] = {
        {"http://127.0.0.1/files/im/photo.jpg", "photo.jpg"},
        {"https://127.0.0.1/a/b%20c.mp3?x=1/2#y/z", "b c.mp3"},
        {"http://127.0.0.1/files/%E5%9B%BE.jpg", QString::fromUtf8("图.jpg")},
        {"http://127.0.0.1/files/..%2F..%2Fetc%2Fpasswd", {}},
        {"http://127.0.0.1/files/a%5Cb.jpg", {}},
        {"http://127.0.0.1/files/a%00b.jpg", {}},
        {"http://127.0.0.1/files/%2E%2E", {}},
        {"http://127.0.0.1/files/.", {}},
        {"http://127.0.0.1/files/", {}},
        {"http://127.0.0.1", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QString name = mediaFileName(c.address);
        // The fallback hashes the whole address as given, not its last component, and the empty
        // address has a hash too.
        EXPECT_EQ(name, c.name.isEmpty() ? sha1Hex(c.address) : c.name);
        // Tells the two kinds of name apart by shape: a hash has 40 characters and no dot.
        // "photo.jpg" has 9 and a dot, so both sides are false for it.
        EXPECT_EQ(name.size() == 40 && !name.contains(QLatin1Char('.')), c.name.isEmpty());
    }
}

// The same fallback seen through the full cache path: the folder part must be exactly the media
// folder and the file part exactly the hash, for both kinds of folder.
TEST_F(MediaDownload, CraftedNamesStayInTheirCachesFolder) {
    const QString caches = QDir(os::paths::cachesDir()).canonicalPath();
    for (MediaFolder folder : {MediaFolder::Image, MediaFolder::Audio}) {
        EXPECT_EQ(mediaFolderPath(folder), os::paths::cachesDir() + "/" + mediaFolderName(folder));
        // Decoded, the first would climb three folders up, the second is ".." itself and the third
        // climbs only where a backslash separates folders.
        for (const char* crafted : {"http://h/x/..%2F..%2F..%2Fescape", "http://h/x/%2E%2E", "http://h/x/a%5C..%5Cb"}) {
            const QFileInfo path(cachedMediaPath(folder, QString::fromLatin1(crafted)));
            EXPECT_EQ(path.absolutePath(), mediaFolderPath(folder)) << crafted;
            EXPECT_EQ(path.fileName(), sha1Hex(QString::fromLatin1(crafted))) << crafted;
        }
    }
    EXPECT_EQ(mediaFolderName(MediaFolder::Image), QStringLiteral("Image"));
    EXPECT_EQ(mediaFolderName(MediaFolder::Audio), QStringLiteral("Audio"));
    EXPECT_TRUE(QDir(caches).exists());
}

TEST_F(MediaDownload, AWholeFileIsRenamedIntoItsFolderWhichIsMadeWhenMissing) {
    const std::string body(300 * 1024, 'p');
    mediaServer().setReply("GET", "/files/im/photo.jpg", 200, body, "image/jpeg");
    const QString from = mediaAddress("/files/im/photo.jpg");
    const QString to = cachedMediaPath(MediaFolder::Image, from);
    // A precondition: the folder is missing, so the success below shows that the download made it.
    ASSERT_FALSE(QDir(mediaFolderPath(MediaFolder::Image)).exists());

    EXPECT_FALSE(downloadAndWait(from, to)->error);
    EXPECT_EQ(fileBytes(to), QByteArray::fromStdString(body));
    // Hidden entries are listed too, so this also shows that no temporary file stayed beside the
    // finished one.
    EXPECT_EQ(mediaFolderEntries(mediaFolderPath(MediaFolder::Image)), QStringList{QStringLiteral("photo.jpg")});
    // Private to the app, as everything under its data root.
    EXPECT_EQ(QFileInfo(to).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(mediaServer().requestsTo("GET", "/files/im/photo.jpg").size(), 1u);
}

// Three ways to fail: an error status, a body that ends early and a connection dropped without a
// reply. Each must report an error in the URL domain and leave nothing on disk.
TEST_F(MediaDownload, AFailedOrCutDownloadLeavesNoFile) {
    mediaServer().setReply("GET", "/missing.mp3", 404, "{\"error\":\"gone\"}");
    mediaServer().setReply("GET", "/cut.mp3", demo::Reply::cut(std::string(4096, 'v'), 1000));
    mediaServer().setDropConnection("GET", "/dropped.mp3");
    const struct {
        std::string path;
        int status;  // 0: a transport failure
    } cases[] = {{"/missing.mp3", 404}, {"/cut.mp3", 0}, {"/dropped.mp3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString from = mediaAddress(c.path);
        const QString to = cachedMediaPath(MediaFolder::Audio, from);
        const std::shared_ptr<DownloadOutcome> outcome = downloadAndWait(from, to);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), os::kURLErrorDomain);
        // Only a reply with an error status has a status to report; for the two transport failures
        // the domain alone is checked.
        if (c.status) {
            EXPECT_EQ(outcome->error->userInfo().value(os::kResponseStatusKey).toInt(), c.status);
        }
        EXPECT_FALSE(QFileInfo::exists(to));
        // Looking for the final name alone would miss a partial file left under a temporary name.
        // This holds as well when the folder was never made.
        EXPECT_TRUE(mediaFolderEntries(mediaFolderPath(MediaFolder::Audio)).isEmpty());
    }
}

TEST_F(MediaDownload, APresentFileIsNeverOverwritten) {
    // The server has different bytes ready, so a download that did run would show up as "new" in
    // the file.
    mediaServer().setReply("GET", "/files/im/voice.mp3", 200, "new", "audio/mpeg");
    const QString from = mediaAddress("/files/im/voice.mp3");
    const QString to = cachedMediaPath(MediaFolder::Audio, from);
    ASSERT_TRUE(os::paths::writePrivateFile(to, "old"));
    // A file already there counts as success, not as an error.
    EXPECT_FALSE(downloadAndWait(from, to)->error);
    EXPECT_EQ(fileBytes(to), QByteArray("old"));
    EXPECT_TRUE(mediaServer().requestsTo("GET", "/files/im/voice.mp3").empty()) << "nothing is asked for";

    // A symbolic link there is present too: nothing goes through it.
    const QString target = os::paths::cachesDir() + QStringLiteral("/target");
    // The target is never made, so the link dangles. QFileInfo::exists follows links and would
    // call this path absent, so presence cannot be judged by that call alone. The folder exists by
    // now because voice.mp3 was written into it, and QFile::link needs it.
    const QString link = mediaFolderPath(MediaFolder::Audio) + QStringLiteral("/link.mp3");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(downloadAndWait(mediaAddress("/files/im/link.mp3"), link)->error);
    // Had the download written through the link, the target would exist now.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MediaDownload, AFileThatAppearsWhileTheDownloadRunsStays) {
    // The held reply keeps the download running until releaseHeld, which leaves time to put
    // another file at its destination.
    mediaServer().setReply("GET", "/files/im/held.jpg", demo::Reply::held(demo::Reply::json(200, "downloaded")));
    const QString from = mediaAddress("/files/im/held.jpg");
    const QString to = cachedMediaPath(MediaFolder::Image, from);
    auto outcome = std::make_shared<DownloadOutcome>();
    // Started directly, because downloadAndWait would wait for a completion that cannot come
    // before the reply is released.
    downloadMediaFile(from, to, [outcome](std::optional<os::Error> error) {
        ++outcome->calls;
        outcome->error = std::move(error);
    });
    // Once the server holds the request, the download has found no file and gone on to fetch.
    // Writing the file sooner would only repeat the case of a file present from the start.
    ASSERT_TRUE(tltest::waitUntil([] { return mediaServer().heldCount() == 1; }));
    ASSERT_TRUE(os::paths::writePrivateFile(to, "first"));
    mediaServer().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome->calls == 1; }));
    // Losing to the other file is still a success: the destination holds a file, and the
    // downloaded bytes are dropped along with any temporary file.
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(fileBytes(to), QByteArray("first"));
    EXPECT_EQ(mediaFolderEntries(mediaFolderPath(MediaFolder::Image)), QStringList{QStringLiteral("held.jpg")});
}

// Besides other schemes, this covers an address with no scheme, an empty one and an http address
// with no host. Each is refused through the completion, like any other failure.
TEST_F(MediaDownload, OnlyHttpAndHttpsAddressesAreFetched) {
    const QString to = mediaFolderPath(MediaFolder::Image) + QStringLiteral("/x.jpg");
    for (const char* refused : {"file:///etc/passwd", "ftp://127.0.0.1/x.jpg", "javascript:alert(1)", "x.jpg", "",
                                "http:///x.jpg"}) {
        SCOPED_TRACE(refused);
        const std::shared_ptr<DownloadOutcome> outcome = downloadAndWait(QString::fromLatin1(refused), to);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), os::kURLErrorDomain);
        EXPECT_EQ(outcome->error->code(), kUnsupportedURLError);
        EXPECT_FALSE(QFileInfo::exists(to));
    }
    // Counted over the whole loop, since the requests are cleared only in SetUp.
    EXPECT_EQ(mediaServer().requestCount(), 0u);
}

TEST_F(MediaDownload, AFolderThatCannotBeWrittenIsReported) {
    // The server answers with success, so the error can only come from storing the file.
    mediaServer().setReply("GET", "/files/im/blocked.jpg", 200, "x", "image/jpeg");
    // A file where the folder should be.
    const QString blocker = os::paths::cachesDir() + QStringLiteral("/Blocked");
    // A plain file now has the folder's name, so the folder cannot be made and nothing can be
    // created below it.
    ASSERT_TRUE(os::paths::writePrivateFile(blocker, "file"));
    const std::shared_ptr<DownloadOutcome> outcome = downloadAndWait(mediaAddress("/files/im/blocked.jpg"), blocker + "/blocked.jpg");
    ASSERT_TRUE(outcome->error);
    // The domain tells a failure to store from a failure to fetch, which is reported under
    // kURLErrorDomain.
    EXPECT_EQ(outcome->error->domain(), os::kCocoaErrorDomain);
    EXPECT_EQ(fileBytes(blocker), QByteArray("file"));
}

}  // namespace
