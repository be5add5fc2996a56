/*
 * Exercises the stored download lists of one user: lessons still waiting, lessons already cached,
 * and the course records they belong to. A test passes a change to wait(), which runs the event
 * loop until the change's callback arrives, then loads the stored state with read() and flattens a
 * list with describe() to compare ids. Both lesson lists are maps from course id to a list whose
 * first element is the course record and whose lessons follow it. Objects made by the fixture's
 * lists() share one cache, so users are kept apart by key alone, while schools are kept apart by
 * cache folder.
 */
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"

#include "Helpers/DownloadManager/TLDownloadTasks.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLUserData.h"
#include "os/foundation/Paths.h"
#include "os/store/DiskCache.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include <memory>
#include <thread>
#include <vector>

namespace {

// The title is derived from the id, so a test can tell that the whole record was stored and not
// just its id: course 3 comes back as "课程3".
std::shared_ptr<TLCourseData> course(const QString& id) {
    auto record = std::make_shared<TLCourseData>();
    record->courseId = id;
    record->title = "课程" + id;
    return record;
}

// Starts with status 2 and progress 0.5. Finishing sets the status to 1 and leaves the progress,
// while the start-up repair gives 1 and 1.0, so the values show which path produced a stored
// lesson.
std::shared_ptr<TLDownLessonsData> lesson(const QString& courseId, const QString& id) {
    auto record = std::make_shared<TLDownLessonsData>();
    record->courseId = courseId;
    record->Id = id;
    record->title = "课时" + id;
    record->downloadStatus = 2;
    record->progress = 0.5;
    record->shouldDownload = true;
    return record;
}

// "course" then the lesson ids of a lesson list; "-" for an element of another kind.
QStringList describe(const QList<std::shared_ptr<TLBaseModel>>& list) {
    QStringList out;
    for (const auto& element : list) {
        // Elements are held through the base type, so the casts are tried in turn. A null element
        // fails both and also shows as "-".
        if (auto c = std::dynamic_pointer_cast<TLCourseData>(element))
            out << "course " + c->courseId;
        else if (auto l = std::dynamic_pointer_cast<TLDownLessonsData>(element))
            out << l->Id;
        else
            out << "-";
    }
    return out;
}

// Owns the cache that the lists under test write to. The objects from lists() get a raw pointer to
// it, so they are for use inside a test body, while the fixture is alive.
class DownloadCacheListsTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The school is part of the folder name; the test with two schools opens a second cache
        // beside this one.
        cache_ = std::make_unique<TLDataCache>(os::paths::documentsDir() + "/school-a_dataCache");
    }

    // Waits for a change and returns its error.
    static std::optional<os::Error> wait(const std::function<void(TLDownloadCacheLists::Done)>& change) {
        bool done = false;
        std::optional<os::Error> error;
        change([&](std::optional<os::Error> e) {
            done = true;
            error = std::move(e);
        });
        // This is EXPECT because ASSERT can't be used in a function that returns a value. An empty
        // result alone doesn't prove success: a callback that never came also leaves it empty, and
        // this check is what tells the two apart.
        EXPECT_TRUE(tltest::waitUntil([&] { return done; }));
        return error;
    }

    static TLDownloadCacheLists::Lists read(const TLDownloadCacheLists& lists) {
        std::optional<TLDownloadCacheLists::Lists> out;
        // The optional separates "no answer yet" from an answer with three empty lists, which is a
        // normal result for a new user.
        lists.readLists([&](TLDownloadCacheLists::Lists l) { out = std::move(l); });
        EXPECT_TRUE(tltest::waitUntil([&] { return out.has_value(); }));
        // Falls back to empty lists after a timeout, so the test carries on to its own checks
        // instead of throwing on an empty optional.
        return out.value_or(TLDownloadCacheLists::Lists{});
    }

    TLDownloadCacheLists lists(const QString& user = QStringLiteral("u1")) const { return {cache_.get(), user}; }

    std::unique_ptr<TLDataCache> cache_;
};

TEST_F(DownloadCacheListsTest, TheFirstChosenLessonStartsTheCoursesListsAndKeys) {
    const TLDownloadCacheLists owner = lists();
    // An optional that holds an error counts as true, so EXPECT_FALSE around wait() means that the
    // change succeeded.
    EXPECT_FALSE(wait([&](auto done) { owner.addChosenLessons(course("3"), {lesson("3", "31")}, done); }));
    TLDownloadCacheLists::Lists now = read(owner);
    EXPECT_EQ(describe(now.downloading.value("3")), (QStringList{"course 3", "31"}));
    // value() gives a null pointer for a missing course, so this must stop the test before the
    // next line dereferences it.
    ASSERT_TRUE(now.courses.value("3"));
    EXPECT_EQ(now.courses.value("3")->title, "课程3");
    EXPECT_TRUE(now.downloaded.isEmpty());

    // Later choices append, in order, after the one course record.
    EXPECT_FALSE(wait([&](auto done) {
        owner.addChosenLessons(course("3"), {lesson("3", "33"), lesson("3", "32")}, done);
    }));
    // 33 was passed before 32 and stays before it: lessons keep the order in which they were
    // chosen and aren't sorted by id.
    EXPECT_EQ(describe(read(owner).downloading.value("3")), (QStringList{"course 3", "31", "33", "32"}));

    // The lists are stored under the user's keys, as archived maps.
    EXPECT_TRUE(cache_->cachedDataWithKey("u1downloadingCache").isValid());
    EXPECT_TRUE(cache_->cachedDataWithKey("u1downloadCourseDataCache").isValid());
    // No lesson has finished yet, so the key of the cached list hasn't been written at all.
    EXPECT_FALSE(cache_->cachedDataWithKey("u1downloadCache").isValid());
}

TEST_F(DownloadCacheListsTest, AFinishedLessonMovesToTheCachedListWithStatusOne) {
    const TLDownloadCacheLists owner = lists();
    wait([&](auto done) { owner.addChosenLessons(course("3"), {lesson("3", "31"), lesson("3", "32")}, done); });
    // The lesson passed here is a new object, so it can be matched to the stored one only by its
    // ids, not by pointer.
    EXPECT_FALSE(wait([&](auto done) { owner.finishLesson(lesson("3", "31"), done); }));
    TLDownloadCacheLists::Lists now = read(owner);
    EXPECT_EQ(describe(now.downloading.value("3")), (QStringList{"course 3", "32"}));
    EXPECT_EQ(describe(now.downloaded.value("3")), (QStringList{"course 3", "31"}));
    // Index 0 is the course record, so index 1 is the first lesson. A missing element or one of
    // another kind gives null, which the next line catches.
    const auto finished = std::dynamic_pointer_cast<TLDownLessonsData>(now.downloaded.value("3").value(1));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->downloadStatus, 1u);
    // Finishing rewrites the status only; progress and shouldDownload keep the values that
    // lesson() set.
    EXPECT_EQ(finished->progress, 0.5);
    EXPECT_TRUE(finished->shouldDownload);

    // The only waiting lesson finishing takes the course's key away.
    EXPECT_FALSE(wait([&](auto done) { owner.finishLesson(lesson("3", "32"), done); }));
    now = read(owner);
    // Finishing the last lesson removes the key, unlike removeLessons, which leaves the key with
    // an empty list.
    EXPECT_FALSE(now.downloading.contains("3"));
    EXPECT_EQ(describe(now.downloaded.value("3")), (QStringList{"course 3", "31", "32"}));
}

TEST_F(DownloadCacheListsTest, AFinishedLessonWithoutAnyCourseRecordChangesNothing) {
    // Nothing was chosen beforehand, so there is no stored course record to put at the head of a
    // cached list.
    const TLDownloadCacheLists owner = lists();
    const std::optional<os::Error> error = wait([&](auto done) { owner.finishLesson(lesson("8", "81"), done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), TLDownloadCacheLists::kErrorDomain);
    EXPECT_EQ(error->code(), TLDownloadCacheLists::NoCourseRecord);
    EXPECT_TRUE(read(owner).downloaded.isEmpty());
}

// A lesson folder of user u1 with the given files ("movie.m3u8" gets `playlist`).
void makeLessonFolder(const QString& courseId, const QString& lessonId, const QStringList& files,
                      const QByteArray& playlist) {
    // The path is built from TLDownloadTasks' own course folder, so the files land where the
    // repair looks for them.
    const QString folder = *TLDownloadTasks::courseFolder("u1", courseId) + "/" + lessonId + "/";
    // A failed ASSERT returns from this helper only; the calling test keeps running with the
    // failure recorded.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : files) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Files other than the playlist get short, non-empty contents: id0 holds "bytes of id0".
        file.write(name == "movie.m3u8" ? playlist : QByteArray("bytes of ") + name.toUtf8());
    }
}

// Builds a playlist whose segments are numbered from 0. With two segments and a key it names id0
// and id1, with a tl_key line before each, so the files needed beside it are id0, id1 and tl_key.
QByteArray playlistOf(const QString& courseId, const QString& lessonId, int segments, bool key) {
    const QString prefix = QStringLiteral("http://127.0.0.1:8080/u1/%1/%2/").arg(courseId, lessonId);
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n\n";
    for (int i = 0; i < segments; ++i) {
        if (key)
            text += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + prefix.toUtf8() + "tl_key\"\n";
        text += "#EXTINF:2.0,\n" + prefix.toUtf8() + "id" + QByteArray::number(i) + "\n";
    }
    // There is no newline after the end tag, so the tag is exactly the last 14 bytes. The repair
    // test relies on this when it cuts 14 bytes off to get an unfinished playlist.
    return text + "#EXT-X-ENDLIST";
}

// The start-up repair: a whole lesson folder that neither list holds goes
// back to the cached list, one that both hold leaves the waiting list, and a
// folder that is not whole (empty or cut playlist, a segment or the key
// missing) or that one list holds stays as it is.
TEST_F(DownloadCacheListsTest, AtStartWholeLessonFoldersTheListsLostAreCachedAgain) {
    const TLDownloadCacheLists owner = lists();
    // 33, 34, 35 and 37 to 40 are left out on purpose of the choice, so neither list knows them;
    // only their folders will exist.
    wait([&](auto done) { owner.addChosenLessons(course("3"), {lesson("3", "31"), lesson("3", "32"), lesson("3", "36")}, done); });
    wait([&](auto done) { owner.finishLesson(lesson("3", "32"), done); });
    // 32 is in the cached list only; as a kill between the finish update's
    // writes leaves it, 31 is in both.
    const QVariantMap waiting = cache_->cachedDataWithKey("u1downloadingCache").toMap();
    // The waiting map was copied just before this, when it held 31 and 36. Writing that copy back
    // afterwards puts 31 into the waiting list again while the cached list keeps it too.
    wait([&](auto done) { owner.finishLesson(lesson("3", "31"), done); });
    // Writes through the cache directly, because the list object's own changes would keep the two
    // lists in step.
    ASSERT_FALSE(cache_->cacheData(waiting, "u1downloadingCache"));
    const QStringList whole = {"id0", "id1", "tl_key", "movie.m3u8"};
    makeLessonFolder("3", "31", whole, playlistOf("3", "31", 2, true));
    makeLessonFolder("3", "32", whole, playlistOf("3", "32", 2, true));
    makeLessonFolder("3", "33", whole, playlistOf("3", "33", 2, true));           // in neither: back
    makeLessonFolder("3", "34", {"id0", "movie.m3u8"}, playlistOf("3", "34", 1, false));  // no key: back
    makeLessonFolder("3", "35", whole, QByteArray());                              // empty playlist
    makeLessonFolder("3", "36", whole, playlistOf("3", "36", 2, true));           // waiting only: the queue's
    makeLessonFolder("3", "37", {"id0", "tl_key", "movie.m3u8"}, playlistOf("3", "37", 2, true));  // id1 missing
    // The playlist names tl_key here, so its absence makes the folder incomplete. Folder 34 also
    // has no key file, but its playlist asks for none.
    makeLessonFolder("3", "38", {"id0", "id1", "movie.m3u8"}, playlistOf("3", "38", 2, true));    // key missing
    makeLessonFolder("3", "39", whole, playlistOf("3", "39", 2, true).chopped(14));                // cut short
    makeLessonFolder("9", "91", whole, playlistOf("9", "91", 2, true));           // no course record
    makeLessonFolder("3", "40", whole, playlistOf("3", "40", 2, true));
    EXPECT_FALSE(wait([&](auto done) { lists("u2").restoreFinishedLessons(done); }));  // nothing of u1
    EXPECT_FALSE(wait([&](auto done) { owner.restoreFinishedLessons(done); }));

    const TLDownloadCacheLists::Lists now = read(owner);
    // 31 was in both lists and has left this one. 36 has a whole folder too, but stays because
    // only the waiting list holds it.
    EXPECT_EQ(describe(now.downloading.value("3")), (QStringList{"course 3", "36"}));
    // 32 and 31 come first, in the order they finished; the restored 33, 34 and 40 are appended
    // after them.
    EXPECT_EQ(describe(now.downloaded.value("3")), (QStringList{"course 3", "32", "31", "33", "34", "40"}));
    EXPECT_FALSE(now.downloaded.contains("9"));
    // Index 3 is lesson 33: the course record is 0, 32 is 1 and 31 is 2. It was in no list, so its
    // fields were set by the repair.
    const auto restored = std::dynamic_pointer_cast<TLDownLessonsData>(now.downloaded.value("3").value(3));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->courseId, "3");
    EXPECT_EQ(restored->downloadStatus, 1u);
    EXPECT_EQ(restored->progress, 1.0);
    // A second start finds nothing to do.
    EXPECT_FALSE(wait([&](auto done) { owner.restoreFinishedLessons(done); }));
    // Six elements are the course record and five lessons; a repeated repair must not append any
    // of them twice.
    EXPECT_EQ(describe(read(owner).downloaded.value("3")).size(), 6);
}

// A list the disk refuses (past the process's file size limit, which holds
// for root too) is reported, and the stored lists stay as they were.
TEST_F(DownloadCacheListsTest, AChangeTheDiskRefusesIsReportedAndTheListsStayAsTheyWere) {
    const TLDownloadCacheLists owner = lists();
    wait([&](auto done) { owner.addChosenLessons(course("3"), {lesson("3", "31")}, done); });
    std::optional<os::Error> error;
    {
        // The archived lists need more than 64 bytes, so the write fails with EFBIG. The block
        // ends the limit's lifetime before the stored lists are opened again below.
        tltest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        error = wait([&](auto done) { owner.finishLesson(lesson("3", "31"), done); });
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), os::kCocoaErrorDomain);
    EXPECT_EQ(error->userInfo().value(os::kErrnoKey).toInt(), EFBIG);
    // A second cache object on the same folder shows what the disk holds, independent of anything
    // the first object keeps in memory.
    TLDataCache reopened(cache_->dataCache()->folder());
    const TLDownloadCacheLists::Lists now = read(TLDownloadCacheLists(&reopened, "u1"));
    EXPECT_EQ(describe(now.downloading.value("3")), (QStringList{"course 3", "31"}));
    EXPECT_FALSE(now.downloaded.contains("3"));
}

TEST_F(DownloadCacheListsTest, DeletingCoursesRemovesThemFromAllThreeLists) {
    const TLDownloadCacheLists owner = lists();
    wait([&](auto done) { owner.addChosenLessons(course("3"), {lesson("3", "31"), lesson("3", "32")}, done); });
    wait([&](auto done) { owner.addChosenLessons(course("4"), {lesson("4", "41")}, done); });
    // Course 3 now has 32 waiting and 31 cached, while course 4 has only a waiting lesson, so one
    // call covers both cases.
    wait([&](auto done) { owner.finishLesson(lesson("3", "31"), done); });
    // Course 4 has no cached list: its deletion still clears the other two.
    EXPECT_FALSE(wait([&](auto done) { owner.removeCourses({"3", "4"}, done); }));
    const TLDownloadCacheLists::Lists now = read(owner);
    EXPECT_TRUE(now.downloading.isEmpty());
    EXPECT_TRUE(now.downloaded.isEmpty());
    EXPECT_TRUE(now.courses.isEmpty());
    // With no lists at all a deletion writes none.
    const TLDownloadCacheLists other = lists("u2");
    // Nothing was ever stored for u2, so success here together with the invalid key below shows
    // that no empty map was written.
    EXPECT_FALSE(wait([&](auto done) { other.removeCourses({"3"}, done); }));
    EXPECT_FALSE(cache_->cachedDataWithKey("u2downloadingCache").isValid());
}

TEST_F(DownloadCacheListsTest, DeletingLessonsOfATabEmptiesShortListsAndDropsTheCourseWhenNothingIsLeft) {
    const TLDownloadCacheLists owner = lists();
    wait([&](auto done) {
        owner.addChosenLessons(course("3"), {lesson("3", "31"), lesson("3", "32"), lesson("3", "33")}, done);
    });
    // Leaves 31 and 32 waiting and 33 cached, so the course has lessons in both lists when the
    // deletions begin.
    wait([&](auto done) { owner.finishLesson(lesson("3", "33"), done); });

    // The flag picks the list: false removes from the waiting lessons, true from the cached ones.
    wait([&](auto done) { owner.removeLessons("3", {"31"}, false, done); });
    TLDownloadCacheLists::Lists now = read(owner);
    // The course record and lesson 32 make two elements, which is enough for the list to be kept.
    EXPECT_EQ(describe(now.downloading.value("3")), (QStringList{"course 3", "32"}));
    EXPECT_TRUE(now.courses.contains("3"));

    // Fewer than two elements left: the list is emptied, the key stays.
    wait([&](auto done) { owner.removeLessons("3", {"32"}, false, done); });
    now = read(owner);
    EXPECT_TRUE(now.downloading.contains("3"));
    EXPECT_TRUE(now.downloading.value("3").isEmpty());
    EXPECT_TRUE(now.courses.contains("3"));  // the cached list still holds lesson 33

    wait([&](auto done) { owner.removeLessons("3", {"33"}, true, done); });
    now = read(owner);
    EXPECT_TRUE(now.downloaded.value("3").isEmpty());
    // With 33 gone neither list holds a lesson of the course, and only then is its course record
    // dropped.
    EXPECT_FALSE(now.courses.contains("3"));
}

TEST_F(DownloadCacheListsTest, UsersAndSchoolsKeepTheirOwnLists) {
    TLDataCache otherSchool(os::paths::documentsDir() + "/school-b_dataCache");
    const TLDownloadCacheLists first = lists("u1");
    const TLDownloadCacheLists second = lists("u2");
    // Same user id as the first object, hence the same keys; only the cache folder separates the
    // two.
    const TLDownloadCacheLists elsewhere(&otherSchool, "u1");
    wait([&](auto done) { first.addChosenLessons(course("3"), {lesson("3", "31")}, done); });
    wait([&](auto done) { second.addChosenLessons(course("3"), {lesson("3", "35")}, done); });
    wait([&](auto done) { elsewhere.addChosenLessons(course("9"), {lesson("9", "91")}, done); });

    EXPECT_EQ(describe(read(first).downloading.value("3")), (QStringList{"course 3", "31"}));
    EXPECT_EQ(describe(read(second).downloading.value("3")), (QStringList{"course 3", "35"}));
    const TLDownloadCacheLists::Lists otherLists = read(elsewhere);
    EXPECT_EQ(otherLists.downloading.keys(), QStringList{"9"});
    EXPECT_EQ(read(first).downloading.keys(), QStringList{"3"});

    // A deletion of one user's course leaves the other user's alone.
    wait([&](auto done) { second.removeCourses({"3"}, done); });
    EXPECT_TRUE(read(second).downloading.isEmpty());
    EXPECT_EQ(describe(read(first).downloading.value("3")), (QStringList{"course 3", "31"}));
}

TEST_F(DownloadCacheListsTest, TheCurrentListsFollowTheConfiguredUser) {
    // The shared configuration lasts for the whole process, so it is reset before the test and
    // again at its end to keep user 77 out of other tests.
    TLConfig::resetSharedConfig();
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = "77";
    TLConfig::sharedConfig()->setUserData(user);
    EXPECT_EQ(TLDownloadCacheLists::current().userId(), "77");
    EXPECT_EQ(TLDownloadCacheLists::downloadingCacheKey("77"), "77downloadingCache");
    EXPECT_EQ(TLDownloadCacheLists::downloadCacheKey("77"), "77downloadCache");
    EXPECT_EQ(TLDownloadCacheLists::downloadCourseDataCacheKey("77"), "77downloadCourseDataCache");
    TLConfig::resetSharedConfig();
}

TEST_F(DownloadCacheListsTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 6;
    constexpr int kLessonsEach = 8;
    const TLDownloadCacheLists owner = lists();
    // Atomic, so the count is right whichever threads the callbacks run on.
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLessonsEach; ++i) {
                // Ids stay unique across threads because each uses fewer than 100: thread 2 makes
                // 200 to 207.
                const QString id = QString::number(t * 100 + i);
                // Three courses shared by the threads: the same lists and keys.
                const QString courseId = QString::number(t % 3);
                owner.addChosenLessons(course(courseId), {lesson(courseId, id)},
                                       [&](std::optional<os::Error>) { ++done; });
                // Odd i only, so half of the lessons finish. The finish is issued without waiting
                // for the add before it, so it depends on changes being applied in the order one
                // thread makes them.
                if (i % 2 == 1)
                    owner.finishLesson(lesson(courseId, id), [&](std::optional<os::Error>) { ++done; });
            }
        });
    }
    for (auto& writer : writers) writer.join();
    // 6 × 8 = 48 adds and 24 finishes give 72 callbacks, which is 48 × 3 / 2. Errors are counted
    // as well; the totals below would reveal a failed change.
    ASSERT_TRUE(tltest::waitUntil([&] { return done == kThreads * kLessonsEach * 3 / 2; }));
    const TLDownloadCacheLists::Lists now = read(owner);
    int waiting = 0;
    int cached = 0;
    for (const QString& courseId : QStringList{"0", "1", "2"}) {
        EXPECT_EQ(describe(now.downloading.value(courseId)).value(0), "course " + courseId);
        EXPECT_EQ(describe(now.downloaded.value(courseId)).value(0), "course " + courseId);
        // One is taken off for the course record at the head of the list.
        waiting += int(now.downloading.value(courseId).size()) - 1;
        cached += int(now.downloaded.value(courseId).size()) - 1;
    }
    // Of the 48 lessons, the 24 with even i are still waiting and the 24 with odd i are cached.
    EXPECT_EQ(waiting, kThreads * kLessonsEach / 2);
    EXPECT_EQ(cached, kThreads * kLessonsEach / 2);
    EXPECT_EQ(now.courses.size(), 3);
}

}  // namespace
