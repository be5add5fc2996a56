// The download queue against the demo school's HLS lessons: one lesson at a
// time, the lists, "downloadOK", the notices, start, pause, stop and start all.
#include "tests/Helpers/DownloadManager/download_test_support.h"

namespace downloadqueuetest {
namespace {

using downloadtest::DownloadTest;
using downloadtest::fileBytes;

class DownloadQueueTest : public DownloadTest {};

TEST_F(DownloadQueueTest, ThreeLessonsRunOneAtATimeIntoTheListsAndTheNotices) {
    const auto five = lesson("105"), two = lesson("102"), one = lesson("101");
    choose({five, two, one});
    std::map<QString, std::vector<double>> progress;
    std::map<QString, std::vector<quint64>> statuses;
    tasks()->downloadVideoWithArray({five, two, one});
    for (const auto& l : {five, two, one}) {
        manager(l->Id)->changeStatus = [&](quint64 status, const std::shared_ptr<TLDownLessonsData>& record) {
            statuses[record->Id].push_back(status);
            if (status == TLDownloadTasks::Downloading)
                progress[record->Id].push_back(record->progress);
        };
    }
    ASSERT_EQ(tasks()->downloadingVideo(), five);
    EXPECT_EQ(five->downloadStatus, TLDownloadTasks::Starting);
    EXPECT_EQ(two->downloadStatus, TLDownloadTasks::Waiting);

    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 3; }, 30000));
    ASSERT_TRUE(waitForQuiet());

    // One lesson after the other, each whole.
    EXPECT_EQ(lessonOrder(), (std::vector<std::string>{"five", "two", "one"}));
    for (const auto& l : {five, two, one}) {
        expectCachedExactly(l->Id);
        EXPECT_EQ(l->downloadStatus, TLDownloadTasks::Finished);
        EXPECT_EQ(l->progress, 1.0);
        EXPECT_EQ(requestsTo(keyPath(l->Id)), 1u);
        // Progress is segments in place / N, reaching 1 with the last.
        std::vector<double> expected;
        const int n = downloadtest::fixtureOf(l->Id).segments;
        for (int i = 1; i <= n; ++i) expected.push_back(double(float(double(i) / n)));
        EXPECT_EQ(progress[l->Id], expected) << l->Id.toStdString();
        EXPECT_EQ(statuses[l->Id].back(), TLDownloadTasks::Finished);
        EXPECT_EQ(os::UserDefaults::standard().value(TLDownloadTasks::m3u8URLKey(server_.url().toString(), l->Id)),
                  QString::fromStdString(tltest::baseAddress(server_) + segmentPath(l->Id, 0)));
    }
    EXPECT_EQ(statuses[two->Id].front(), TLDownloadTasks::Starting);
    EXPECT_TRUE(tasks()->downloadingArray().isEmpty());
    EXPECT_TRUE(tasks()->taskDictionary().isEmpty());
    EXPECT_EQ(delegate_->notices, (QStringList{"[第五课]下载完成", "[第二课]下载完成", "[第一课]下载完成"}));

    // The waiting list lost the course; the cached list holds it whole.
    bool read = false;
    TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists lists) {
        EXPECT_FALSE(lists.downloading.contains(kCourse));
        const auto cached = lists.downloaded.value(kCourse);
        ASSERT_EQ(cached.size(), 4);
        EXPECT_TRUE(std::dynamic_pointer_cast<TLCourseData>(cached[0]));
        QStringList ids;
        for (qsizetype i = 1; i < cached.size(); ++i) {
            auto record = std::dynamic_pointer_cast<TLDownLessonsData>(cached[i]);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->downloadStatus, 1u);
            ids.append(record->Id);
        }
        EXPECT_EQ(ids, (QStringList{"105", "102", "101"}));
        EXPECT_TRUE(lists.courses.contains(kCourse));
        read = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return read; }));
}

TEST_F(DownloadQueueTest, ALessonStartedWhileAnotherRunsWaitsInTheQueueForItsTurn) {
    const auto five = lesson("105"), one = lesson("101");
    choose({five, one});
    tasks()->downloadVideoWithArray({five});
    tasks()->startDownloadVideo(one);
    EXPECT_EQ(tasks()->downloadingVideo(), five);
    EXPECT_EQ(one->downloadStatus, TLDownloadTasks::Waiting);
    ASSERT_EQ(tasks()->downloadingArray().size(), 2);
    EXPECT_EQ(tasks()->downloadingArray().last(), one);
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 2; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(lessonOrder(), (std::vector<std::string>{"five", "one"}));
    expectCachedExactly(one->Id);
}

// Pausing the running lesson starts the next waiting one; the paused lesson
// later resumes from the segments on disk.
TEST_F(DownloadQueueTest, PauseStartsTheNextAndALaterStartSkipsTheSegmentsOnDisk) {
    const auto five = lesson("105"), two = lesson("102"), one = lesson("101");
    choose({five, two, one});
    faults_->holdAfter(segmentPath("105", 2), 1000);
    tasks()->downloadVideoWithArray({five, two, one});
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    // A lesson that does not run only changes its status.
    tasks()->pauseDownloadWithLesson(one);
    EXPECT_EQ(one->downloadStatus, TLDownloadTasks::Paused);
    EXPECT_EQ(tasks()->downloadingVideo(), five);

    tasks()->pauseDownloadWithLesson(five);
    EXPECT_EQ(five->downloadStatus, TLDownloadTasks::Paused);
    EXPECT_EQ(tasks()->downloadingVideo(), two);
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    // "one" is paused: the queue rests.
    EXPECT_EQ(lessonOrder(), (std::vector<std::string>{"five", "two"}));
    EXPECT_EQ(five->downloadStatus, TLDownloadTasks::Paused);
    EXPECT_FALSE(QFileInfo::exists(folderOf("105") + "id2"));
    EXPECT_FALSE(QFileInfo::exists(folderOf("105") + "id2.part"));

    tasks()->startAllDownload();
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 3; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    expectCachedExactly("105");
    expectCachedExactly("101");
    EXPECT_EQ(requestsTo(segmentPath("105", 0)), 1u);
    EXPECT_EQ(requestsTo(segmentPath("105", 1)), 1u);
    // The cut segment again (the network stack may send a request twice
    // when a kept-alive connection closes under it).
    EXPECT_GE(requestsTo(segmentPath("105", 2)), 2u);
}

// Stop all answers YES while the current lesson still fetches its playlist,
// and nothing is transferred afterwards; start all goes on.
TEST_F(DownloadQueueTest, StopAllWhileAPlaylistIsFetchedStopsItAndStartAllGoesOn) {
    const auto two = lesson("102"), one = lesson("101");
    choose({two, one});
    faults_->holdAfter("/hls/two/playlist.m3u8", 10);
    tasks()->downloadVideoWithArray({two, one});
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    EXPECT_TRUE(tasks()->stopAllDownload());
    EXPECT_FALSE(tasks()->downloadingVideo());
    EXPECT_EQ(two->downloadStatus, TLDownloadTasks::Paused);
    EXPECT_EQ(one->downloadStatus, TLDownloadTasks::Paused);
    EXPECT_FALSE(tasks()->stopAllDownload());
    server_.releaseHeld();
    ASSERT_TRUE(waitForQuiet());
    tltest::drainEvents();
    EXPECT_EQ(requestsTo("/hls/two/hd/index.m3u8"), 0u);
    EXPECT_EQ(requestsTo(segmentPath("102", 0)), 0u);
    EXPECT_EQ(two->downloadStatus, TLDownloadTasks::Paused);
    EXPECT_EQ(downloadOKPosts_, 0);

    tasks()->startAllDownload();
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 2; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    expectCachedExactly("102");
    expectCachedExactly("101");
}

// A resumed lesson whose segments and key are on disk but whose playlist is
// missing writes it without a transfer; one with its playlist keeps it.
TEST_F(DownloadQueueTest, AResumedLessonWithEverythingOnDiskWritesOnlyAMissingPlaylist) {
    const auto two = lesson("102");
    choose({two});
    tasks()->downloadVideoWithArray({two});
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    const QString playlist = folderOf("102") + "movie.m3u8";
    ASSERT_TRUE(QFile::remove(playlist));
    server_.clearRequests();

    const auto again = lesson("102");
    choose({again});
    tasks()->downloadVideoWithArray({again});
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 2; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    expectCachedExactly("102");
    EXPECT_EQ(requestsTo(segmentPath("102", 0)) + requestsTo(segmentPath("102", 1)) + requestsTo(keyPath("102")), 0u);
}

TEST_F(DownloadQueueTest, WithNobodyLoggedInALessonFailsAtOnce) {
    TLConfig::sharedConfig()->setUserData(nullptr);
    const auto two = lesson("102");
    tasks()->downloadVideoWithArray({two});
    EXPECT_EQ(two->downloadStatus, TLDownloadTasks::Failed);
    EXPECT_FALSE(tasks()->downloadingVideo());
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(server_.requestCount(), 0u);
    ASSERT_TRUE(manager("102")->error());
    EXPECT_EQ(manager("102")->error()->code(), TLDownloadManager::NotLoggedIn);
}

// The finish update writes the lists of the user who queued the lesson and
// takes the course record from the course list when the waiting list is gone.
TEST_F(DownloadQueueTest, TheFinishUpdateTakesTheStoredCourseRecordForTheQueuingUser) {
    const auto one = lesson("101");
    // Only the course record is stored: the waiting list went (a status list delete).
    TLDataCache::sharedCache()->cacheData(QVariantMap{{kCourse, TLCourseData::archivedValue(course())}},
                                          TLDownloadCacheLists::downloadCourseDataCacheKey(kUser));
    demo::Reply key;
    key.body = downloadtest::hlsLessons().keyText("one").toStdString();
    key.contentType = "application/octet-stream";
    server_.setReply("GET", keyPath("101"), demo::Reply::held(key));
    tasks()->downloadVideoWithArray({one});
    // Another user logs in while it runs: the lesson stays the first user's.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 30000));
    logIn(QStringLiteral("13"));
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    bool read = false;
    TLDownloadCacheLists(TLDataCache::sharedCache(), kUser).readLists([&](TLDownloadCacheLists::Lists lists) {
        const auto cached = lists.downloaded.value(kCourse);
        ASSERT_EQ(cached.size(), 2);
        auto record = std::dynamic_pointer_cast<TLCourseData>(cached[0]);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->title, QStringLiteral("课程3"));
        read = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return read; }));
    read = false;
    TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists lists) {
        EXPECT_TRUE(lists.downloaded.isEmpty());
        read = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return read; }));
    logIn(kUser);
    expectCachedExactly("101");
}

}  // namespace
}  // namespace downloadqueuetest
