// Deleting cached lessons by lesson, course and classroom; deletions never
// reach outside the user's downloads folder.
#include "tests/Helpers/DownloadManager/download_test_support.h"

namespace downloaddeletiontest {
namespace {

using downloadtest::DownloadTest;

// Adds the starting states that deletions need: cache() brings lessons to the finished state,
// holdRunning() freezes one in mid-download, and lists() and userFolder() show what is left in the
// stored lists and on disk.
class DownloadDeletionTest : public DownloadTest {
protected:
    // Caches the lessons one after the other and waits for the queue to rest.
    void cache(const QList<std::shared_ptr<TLDownLessonsData>>& lessons) {
        // Each lesson is chosen under its own course, since one call may mix lessons of several
        // courses.
        for (const auto& l : lessons) choose({l}, l->courseId);
        // The counter runs on through the whole test, so the wait is for one more post per lesson,
        // counted from here.
        const int before = downloadOKPosts_;
        tasks()->downloadVideoWithArray(lessons);
        ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == before + int(lessons.size()); }, 30000));
        ASSERT_TRUE(waitForQuiet());
    }

    // Reads the lists of the currently configured user. The flag is needed because empty lists are
    // a valid answer and can't mark a read that is still pending.
    TLDownloadCacheLists::Lists lists() {
        TLDownloadCacheLists::Lists result;
        bool read = false;
        TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists l) {
            result = std::move(l);
            read = true;
        });
        EXPECT_TRUE(tltest::waitUntil([&] { return read; }));
        return result;
    }

    static QString userFolder() { return os::paths::documentsDir() + "/Downloads/" + kUser; }

    // A running lesson held in the middle of segment 1.
    std::shared_ptr<TLDownLessonsData> holdRunning(const QString& id, const QString& courseId) {
        auto running = lesson(id, courseId);
        choose({running}, courseId);
        // The hold must be in place before the download starts, or the segment could pass through
        // unheld.
        faults_->holdAfter(segmentPath(id, 1), 200);
        tasks()->downloadVideoWithArray({running});
        // Returns once the server is really holding the response, so the caller acts on a lesson
        // that is still in progress. The caller must call releaseHeld() to let the queue go on.
        EXPECT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
        return running;
    }
};

TEST_F(DownloadDeletionTest, DeletingALessonRemovesItsFolderAndKeyAndStartsTheNext) {
    const auto one = lesson("101");
    cache({one});
    const QString key = TLDownloadTasks::m3u8URLKey(server_.url().toString(), "101");
    // Checked before the deletion, so that the key's absence afterwards proves that the deletion
    // removed it.
    ASSERT_TRUE(os::UserDefaults::standard().value(key).isValid());
    tasks()->removeDownloadLessonData(one);
    ASSERT_TRUE(waitForQuiet());
    EXPECT_FALSE(QFileInfo::exists(folderOf("101")));
    EXPECT_FALSE(os::UserDefaults::standard().value(key).isValid());

    // The running lesson: stopped, and the next waiting one starts.
    const auto five = holdRunning("105", kCourse);
    const auto two = lesson("102");
    choose({two});
    tasks()->downloadVideoWithArray({two});
    tasks()->removeDownloadLessonData(five);
    // Checked right after the call, without running the event loop: the lesson leaves the queue
    // and the next one takes its place within the call itself.
    EXPECT_FALSE(tasks()->taskDictionary().contains("105"));
    EXPECT_EQ(tasks()->downloadingVideo(), two);
    // The held response is let go only after the deletion, so late data for 105 has its chance to
    // arrive; the folder check below shows that it doesn't bring the files back.
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return two->downloadStatus == TLDownloadTasks::Finished; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_FALSE(QFileInfo::exists(folderOf("105")));
    expectCachedExactly("102");
}

// A course goes from the three lists, the queue and the disk; the other
// courses' lessons start again.
TEST_F(DownloadDeletionTest, DeletingACourseRemovesItEverywhereAndRestartsTheRest) {
    // With 102 cached and 105 running, the course has entries in the cached list, the waiting list
    // and the course records when it is deleted.
    cache({lesson("102")});
    const auto five = holdRunning("105", kCourse);
    const auto other = lesson("101", "4");
    choose({other}, "4");
    tasks()->downloadVideoWithArray({other});
    // Lesson 101 of course 4 is still queued behind 105, so its finishing later shows that the
    // queue went on after the deletion.
    ASSERT_EQ(tasks()->downloadingVideo(), five);

    tasks()->deleteDownloadFileWithCourseId(kCourse);
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return other->downloadStatus == TLDownloadTasks::Finished; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/" + kCourse));
    EXPECT_FALSE(tasks()->taskDictionary().contains("105"));
    EXPECT_TRUE(tasks()->downloadingArray().isEmpty());
    const TLDownloadCacheLists::Lists now = lists();
    EXPECT_FALSE(now.downloading.contains(kCourse));
    EXPECT_FALSE(now.downloaded.contains(kCourse));
    EXPECT_FALSE(now.courses.contains(kCourse));
    EXPECT_TRUE(now.downloaded.contains("4"));
    EXPECT_TRUE(now.courses.contains("4"));
    expectCachedExactly("101", "4");
}

TEST_F(DownloadDeletionTest, DeletingAClassroomRemovesEachOfItsCourses) {
    // Three courses are cached but the reply below names only 3 and 4, so course 5 shows that
    // other courses are left alone.
    cache({lesson("102"), lesson("101", "4"), lesson("105", "5")});
    server_.setReply("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress", 200,
                     R"({"courses":[{"id":"3","title":"a"},{"id":"4","title":"b"}],"progress":[]})");
    tasks()->deleteDownloadFileWithClassroomId("77");
    // Nothing can be deleted until the reply has named the courses, so the test first waits for an
    // effect of the deletion and only then for quiet.
    ASSERT_TRUE(tltest::waitUntil([&] { return !QFileInfo::exists(userFolder() + "/4"); }));
    ASSERT_TRUE(waitForQuiet());
    const auto asked = server_.requestsTo("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryValue("classRoomId"), "77");
    EXPECT_FALSE(asked[0].hasHeader("token"));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/3"));
    EXPECT_TRUE(QFileInfo::exists(folderOf("105", "5") + "movie.m3u8"));
    const TLDownloadCacheLists::Lists now = lists();
    EXPECT_EQ(now.courses.keys(), QStringList{"5"});
    EXPECT_EQ(now.downloaded.keys(), QStringList{"5"});
}

// A failed classroom request deletes nothing and restarts the queue.
TEST_F(DownloadDeletionTest, AFailedClassroomRequestDeletesNothingAndRestartsTheQueue) {
    cache({lesson("101")});
    const auto five = holdRunning("105", kCourse);
    // Replaces the course list with a server error, so the request ends without any course to
    // delete.
    server_.setReply("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress", 500, "{}");
    tasks()->deleteDownloadFileWithClassroomId("77");
    // The queue is paused as soon as the deletion is asked for, before the reply is handled.
    // Reaching Finished later therefore means that the failure restarted it.
    EXPECT_EQ(five->downloadStatus, TLDownloadTasks::Paused);
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return five->downloadStatus == TLDownloadTasks::Finished; }, 30000));
    ASSERT_TRUE(waitForQuiet());
    expectCachedExactly("101");
    expectCachedExactly("105");
    EXPECT_TRUE(lists().courses.contains(kCourse));
}

// Ids that are not one folder name delete nothing else.
TEST_F(DownloadDeletionTest, IdsThatAreNotOneFolderNameDeleteNothingElse) {
    cache({lesson("101")});
    const QString downloads = os::paths::documentsDir() + "/Downloads";
    // Marker files where a badly joined path would lead: another folder beside the user's, the
    // user's folder itself, and a nested folder below it. For example, "../other" would reach the
    // first and "a/b" the last.
    for (const QString& file : {downloads + "/other/keep", userFolder() + "/keep", userFolder() + "/a/b/keep"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The snapshot also contains the files of lesson 101, so the comparison covers real downloads
    // as well as the markers.
    const QStringList before = filesUnder(downloads);
    for (const QString& id : {QString(".."), QString(""), QString("a/b"), QString("."), QString("../other")}) {
        SCOPED_TRACE(id.toStdString());
        tasks()->deleteDownloadFileWithCourseId(id);
        tasks()->removeDownloadLessonData(lesson(id, kCourse));
        // Each id is tried as a course, as a lesson and, here, as the course of the cached lesson
        // 101, because every one of these becomes part of a path.
        tasks()->removeDownloadLessonData(lesson("101", id));
        ASSERT_TRUE(waitForQuiet());
        EXPECT_EQ(filesUnder(downloads), before);
    }
    // Without a user there is no user folder to delete from, so even a valid course id must leave
    // the files as they are.
    TLConfig::sharedConfig()->setUserData(nullptr);
    tasks()->deleteDownloadFileWithCourseId(kCourse);
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(filesUnder(downloads), before);
}

}  // namespace
}  // namespace downloaddeletiontest
