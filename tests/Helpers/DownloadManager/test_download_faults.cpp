// A lesson download against a school that fails: retries, the six-try limit,
// a missing key, a stalled body, playlists a lesson cannot be cached from.
#include "tests/Helpers/DownloadManager/download_test_support.h"

#include "os/store/DiskCache.h"

#include "tests/support/ManualClockScope.h"

namespace downloadfaultstest {
namespace {

using downloadtest::DownloadTest;
using downloadtest::fileBytes;

class DownloadFaultsTest : public DownloadTest {
protected:
    // Everything of the case before goes: queue, files, requests, counts.
    void startOver() {
        TLDownloadTasks::resetDownloadTasks();
        ASSERT_TRUE(QDir(os::paths::documentsDir() + "/Downloads").removeRecursively());
        faults_->clear();
        server_.clearReplies();
        server_.clearRequests();
        downloadOKPosts_ = 0;
        delegate_->notices.clear();
    }

    // Queues "two" then "one"; waits until the queue rests.
    void runTwoThenOne(int expectedFinished) {
        two_ = lesson("102");
        one_ = lesson("101");
        choose({two_, one_});
        tasks()->downloadVideoWithArray({two_, one_});
        ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == expectedFinished; }, 30000));
        ASSERT_TRUE(waitForQuiet());
        tltest::drainEvents();
        EXPECT_EQ(downloadOKPosts_, expectedFinished);
        // Whatever happened to "two", "one" had its turn after it.
        EXPECT_EQ(lessonOrder(), (std::vector<std::string>{"two", "one"}));
        expectCachedExactly("101");
    }

    // The failed lesson's folder holds no partial file and no playlist.
    void expectFailedCleanly(const QStringList& files) {
        EXPECT_EQ(two_->downloadStatus, TLDownloadTasks::Failed);
        EXPECT_EQ(filesUnder(folderOf("102")), files);
    }

    // The school's media playlist of "two", as served.
    QString mediaPlaylist() const {
        return QString::fromUtf8(fileBytes(downloadtest::hlsLessons().filePath("two", "hd/index.m3u8")))
            .replace("{{base}}", QString::fromStdString(tltest::baseAddress(server_)));
    }
    void serveMediaPlaylist(const QString& text) {
        server_.setReply("GET", "/hls/two/hd/index.m3u8", 200, text.toStdString(), "application/vnd.apple.mpegurl");
    }

    std::shared_ptr<TLDownLessonsData> two_, one_;
};

// Segment 1 of "two" fails k times; fewer than six tries end in the whole
// lesson, six fail it and the next lesson starts.
TEST_F(DownloadFaultsTest, ASegmentIsTriedSixTimesInARow) {
    const struct {
        const char* name;
        std::function<void(demo::FaultScripts&, const std::string&)> fault;
        bool finishes;
        size_t requests;  // of segment 1; 0: at least 2
    } cases[] = {
        {"503 once", [](auto& f, const auto& p) { f.failNext(p, 1, 503); }, true, 2},
        {"500 five times", [](auto& f, const auto& p) { f.failNext(p, 5, 500); }, true, 6},
        {"404 five times", [](auto& f, const auto& p) { f.failNext(p, 5, 404); }, true, 6},
        {"dropped after 100 bytes three times", [](auto& f, const auto& p) { f.dropAfter(p, 100, 3); }, true, 0},
        {"dropped before the body five times", [](auto& f, const auto& p) { f.dropAfter(p, 0, 5); }, true, 0},
        {"500 six times", [](auto& f, const auto& p) { f.failNext(p, 6, 500); }, false, 6},
        {"503, then 500 six times", [](auto& f, const auto& p) { f.failNext(p, 7, 500); }, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        c.fault(*faults_, segmentPath("102", 1));
        runTwoThenOne(c.finishes ? 2 : 1);
        if (c.requests)
            EXPECT_EQ(requestsTo(segmentPath("102", 1)), c.requests);
        else
            EXPECT_GE(requestsTo(segmentPath("102", 1)), 2u);
        if (c.finishes) {
            EXPECT_EQ(faults_->pending(segmentPath("102", 1)), 0);
            expectCachedExactly("102");  // byte-identical: no error body stored
            EXPECT_EQ(delegate_->notices, (QStringList{"[第二课]下载完成", "[第一课]下载完成"}));
        } else {
            expectFailedCleanly({"id0"});
            ASSERT_TRUE(tasks()->taskDictionary().value("102"));
            const auto& error = tasks()->taskDictionary().value("102")->error();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), -1011);
            EXPECT_EQ(delegate_->notices, (QStringList{"[第一课]下载完成"}));
        }
    }
}

TEST_F(DownloadFaultsTest, AMissingKeyOrPlaylistFailsTheLessonWithoutAPlaylist) {
    const struct {
        const char* name;
        std::string path;
        QStringList files;
    } cases[] = {
        {"404 key", keyPath("102"), {"id0", "id1"}},
        {"404 master playlist", "/hls/two/playlist.m3u8", {}},
        {"404 media playlist", "/hls/two/hd/index.m3u8", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        faults_->failNext(c.path, 1, 404);
        runTwoThenOne(1);
        expectFailedCleanly(c.files);
        EXPECT_EQ(requestsTo(c.path), 1u);
    }
}

// A body that stops arriving ends after 60 s on the app clock; the next try
// brings the segment.
TEST_F(DownloadFaultsTest, AStalledSegmentIsEndedOnTheAppClockAndTriedAgain) {
    tltest::ManualClockScope clock;
    faults_->holdAfter(segmentPath("102", 1), 500);
    two_ = lesson("102");
    choose({two_});
    tasks()->downloadVideoWithArray({two_});
    const QString part = os::net::DownloadSession::partPath(folderOf("102") + "id1");
    ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo(part).size() == 500; }));
    clock.advance(std::chrono::seconds(59));
    tltest::drainEvents();
    EXPECT_EQ(requestsTo(segmentPath("102", 1)), 1u);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(requestsTo(segmentPath("102", 1)), 2u);
    expectCachedExactly("102");
    server_.releaseHeld();
}

// Playlists the lesson cannot be cached from fail it with a clear error
// instead of leaving the queue waiting.
TEST_F(DownloadFaultsTest, APlaylistTheLessonCannotBeCachedFromFailsIt) {
    const QString whole = mediaPlaylist();
    QStringList lines = whole.split('\n');
    const auto without = [&](const QString& prefix, int keep) {
        QStringList kept;
        int seen = 0;
        for (const QString& line : lines) {
            if (line.startsWith(prefix) && seen++ >= keep)
                continue;
            kept.append(line);
        }
        return kept.join('\n');
    };
    QString noUri = whole;
    noUri.replace(QRegularExpression(",URI=\"[^\"]*\""), QString());
    const struct {
        const char* name;
        QString playlist;
        int code;
    } cases[] = {
        {"no segment", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-ENDLIST\n", TLDownloadManager::NoSegments},
        {"one key line for two segments", without("#EXT-X-KEY:", 1), TLDownloadManager::MissingLines},
        {"one duration line for two segments", without("#EXTINF:", 1), TLDownloadManager::MissingLines},
        {"key lines without an address", noUri, TLDownloadManager::NoKeyAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        serveMediaPlaylist(c.playlist);
        runTwoThenOne(1);
        expectFailedCleanly({});
        const auto& error = tasks()->taskDictionary().value("102")->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), TLDownloadManager::kErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
        EXPECT_EQ(requestsTo(segmentPath("102", 0)), 0u);
    }
}

// Key lines are read as attributes: "=" inside the quoted address, METHOD
// and IV kept; a playlist without key lines caches without a key.
TEST_F(DownloadFaultsTest, KeyLinesAreReadAsAttributes) {
    const QString base = QString::fromStdString(tltest::baseAddress(server_));
    QString withIv = mediaPlaylist();
    withIv.replace(QRegularExpression("URI=\"[^\"]*\""),
                   "URI=\"" + base + "/hls/two/key?sig=a=b\",IV=0x000102030405060708090a0b0c0d0e0f");
    serveMediaPlaylist(withIv);
    two_ = lesson("102");
    choose({two_});
    tasks()->downloadVideoWithArray({two_});
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    const auto asked = server_.requestsTo("GET", keyPath("102"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rawQuery, "sig=a=b");
    const QString prefix = TLTools::getDownloadPathWithLessonId("102", kCourse, true);
    const QStringList local = QString::fromUtf8(fileBytes(folderOf("102") + "movie.m3u8")).split('\n');
    // "#EXTM3U", three header lines (the school sends no allow-cache line),
    // an empty line, three lines per segment, "#EXT-X-ENDLIST".
    ASSERT_EQ(local.size(), 12);
    QString remoteKey;
    for (const QString& line : withIv.split('\n')) {
        if (line.startsWith("#EXT-X-KEY:") && remoteKey.isEmpty())
            remoteKey = line;
    }
    ASSERT_TRUE(remoteKey.startsWith("#EXT-X-KEY:METHOD=AES-128,URI=")) << tltest::str(remoteKey);
    EXPECT_EQ(tltest::str(local[5]),
              tltest::str(remoteKey.replace(base + "/hls/two/key?sig=a=b", prefix + "tl_key")));
    EXPECT_TRUE(local[5].contains(",IV=0x000102030405060708090a0b0c0d0e0f")) << tltest::str(local[5]);
    EXPECT_EQ(fileBytes(folderOf("102") + "tl_key"), downloadtest::hlsLessons().keyText("two"));

    startOver();
    QString clear = mediaPlaylist();
    clear.remove(QRegularExpression("#EXT-X-KEY:[^\n]*\n"));
    serveMediaPlaylist(clear);
    two_ = lesson("102");
    choose({two_});
    tasks()->downloadVideoWithArray({two_});
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(filesUnder(folderOf("102")), (QStringList{"id0", "id1", "movie.m3u8"}));
    const QString plain = QString::fromUtf8(fileBytes(folderOf("102") + "movie.m3u8"));
    EXPECT_FALSE(plain.contains("#EXT-X-KEY"));
    EXPECT_EQ(plain.split(QLatin1Char('\n')).size(), 10) << plain.toStdString();
    EXPECT_EQ(requestsTo(keyPath("102")), 0u);
}

// A local playlist that cannot be written fails the lesson: it never counts
// as cached.
TEST_F(DownloadFaultsTest, APlaylistThatCannotBeWrittenFailsTheLesson) {
    ASSERT_TRUE(QDir().mkpath(folderOf("102") + "movie.m3u8/in-the-way"));
    runTwoThenOne(1);
    EXPECT_EQ(two_->downloadStatus, TLDownloadTasks::Failed);
    const auto& error = tasks()->taskDictionary().value("102")->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), os::kCocoaErrorDomain);
    EXPECT_EQ(tltest::str(error->localizedDescription()), tltest::str("Cannot write into " + QDir::cleanPath(folderOf("102")) + ": Is a directory"));
    EXPECT_EQ(delegate_->notices, (QStringList{"[第一课]下载完成"}));
}

// Cache lists that refuse the finished lessons (the cached list's file is a
// folder in the way): no lesson counts as cached, no "downloadOK" is
// posted, each row fails with the lists' cause, and nothing is listed.
TEST_F(DownloadFaultsTest, ALessonTheListsRefuseFailsAndIsNeverAnnounced) {
    two_ = lesson("102");
    one_ = lesson("101");
    choose({two_, one_});
    const QString cacheFolder = TLDataCache::sharedCache()->dataCache()->folder();
    ASSERT_TRUE(QDir().mkpath(cacheFolder + "/" +
                              os::store::DiskCache::fileNameForKey(TLDownloadCacheLists::downloadCacheKey(kUser)) +
                              "/in-the-way"));
    tasks()->downloadVideoWithArray({two_, one_});
    ASSERT_TRUE(tltest::waitUntil([&] { return one_->downloadStatus == TLDownloadTasks::Failed; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    for (const auto& l : {two_, one_}) {
        SCOPED_TRACE(l->Id.toStdString());
        EXPECT_EQ(l->downloadStatus, TLDownloadTasks::Failed);
        const auto manager = tasks()->taskDictionary().value(l->Id);
        ASSERT_TRUE(manager && manager->error());
        EXPECT_EQ(tltest::str(manager->error()->localizedDescription()),
                  tltest::str("Cannot write into " + cacheFolder + ": Is a directory"));
        EXPECT_TRUE(os::UserDefaults::standard().value(TLDownloadTasks::m3u8URLKey(server_.urlString(), l->Id)).isNull());
    }
    EXPECT_EQ(downloadOKPosts_, 0);
    EXPECT_TRUE(delegate_->notices.isEmpty());
    EXPECT_EQ(tasks()->downloadingArray().size(), 2);
}

// The user's downloads folder taken by a plain file (which holds even for
// root): every lesson fails with an error naming its folder and the cause.
TEST_F(DownloadFaultsTest, ADownloadsFolderTakenByAFileFailsEachLessonWithAClearError) {
    const QString userFolder = os::paths::documentsDir() + "/Downloads/" + kUser;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userFolder).path()));
    QFile plain(userFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    two_ = lesson("102");
    one_ = lesson("101");
    tasks()->downloadVideoWithArray({two_, one_});
    ASSERT_TRUE(tltest::waitUntil([&] { return one_->downloadStatus == TLDownloadTasks::Failed; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    for (const auto& l : {two_, one_}) {
        SCOPED_TRACE(l->Id.toStdString());
        EXPECT_EQ(l->downloadStatus, TLDownloadTasks::Failed);
        const auto& error = tasks()->taskDictionary().value(l->Id)->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), os::kCocoaErrorDomain);
        EXPECT_EQ(error->code(), os::net::DownloadSession::kFileWriteNoPermissionError);
        EXPECT_EQ(tltest::str(error->localizedDescription()),
                  tltest::str("Cannot write into " + folderOf(l->Id) + ": Not a directory"));
        EXPECT_EQ(requestsTo(segmentPath(l->Id, 0)), 0u);
    }
    EXPECT_EQ(downloadtest::fileBytes(userFolder), QByteArray("not a folder"));
    EXPECT_EQ(downloadOKPosts_, 0);
}

}  // namespace
}  // namespace downloadfaultstest
