#pragma once

// Shared set-up of the lesson directory tests: the course page fixture (the
// demo school, a navigation stack on the app's window, the manual clock),
// the app's own page routes with the share panel recorded, a logged-in
// member of plan 1 and the media server on a port it takes itself.

#include "Controllers/Exam/ExamRoutes.h"
#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"
#include "Controllers/Live/LiveRoutes.h"
#include "Controllers/Thread/ThreadRoutes.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLTools.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Explore/Lesson/lesson_test_support.h"
#include "tests/Controllers/Explore/course_test_support.h"

#include <QDir>
#include <QFile>

namespace directorytest {

using tltest::str;

// Plan 1's items when its member has finished both of its tasks.
inline const char* const kAllTasksDoneItems =
    R"([{"id":"1","type":"chapter","title":"一"},)"
    R"({"id":"2","type":"task","task":{"id":"2","type":"video","status":"published","title":"a","result":{"status":"finish"}}},)"
    R"({"id":"3","type":"task","task":{"id":"3","type":"text","status":"published","title":"b","result":{"status":"finish"}}}])";

class DirectoryTest : public coursetest::CourseTest {
protected:
    void SetUp() override {
        coursetest::CourseTest::SetUp();
        lessontest::startMediaServersOnFreePorts();
        TLDownloadTasks::resetDownloadTasks();
        installExamRoutes();
        installThreadRoutes();
        installLiveRoutes();
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        routes.makeWebPage = [](const QString& address) -> os::ViewController* {
            return new coursetest::RecordedWebPage(address);
        };
        routes.showShare = [this](os::ViewController*, const QVariantList& items) { sharedItems_.append(items); };
        tltest::PageRoutes::install(std::move(routes));
    }
    void TearDown() override {
        tltest::settle();
        TLDownloadTasks::resetDownloadTasks();
        coursetest::CourseTest::TearDown();
    }

    // The directory of plan `planId`, pushed alone and loaded.
    TLDirectoryViewController* openDirectory(const QString& planId = QStringLiteral("1")) {
        auto* directory = push(TLDirectoryViewController::initWithCourseId(planId));
        directory->playLesson = [this](std::shared_ptr<TLLessonData> lesson) { played_.append(lesson); };
        EXPECT_TRUE(tltest::waitUntil([&] { return !directory->sections().isEmpty(); }));
        tltest::settle();
        return directory;
    }
    // Taps the task's row as the user does.
    void tapTask(TLDirectoryViewController* directory, const char* taskId) {
        const std::optional<os::IndexPath> indexPath = directory->indexPathOfTask(QString::fromLatin1(taskId));
        ASSERT_TRUE(indexPath) << taskId;
        directory->tableView()->selectRowAtIndexPath(*indexPath, false, os::TableViewScrollPosition::None);
        directory->tableView()->delegate()->didSelectRowAtIndexPath(directory->tableView(), *indexPath);
    }
    // Writes the cached playlist of a lesson of the logged-in user.
    static void cacheLesson(const char* lessonId, const char* courseId) {
        const QString folder = TLTools::getDownloadPathWithLessonId(QString::fromLatin1(lessonId),
                                                                    QString::fromLatin1(courseId), false);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile playlist(folder + QStringLiteral("movie.m3u8"));
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write("#EXTM3U\n#EXTINF:1,\nsegment0\n#EXT-X-ENDLIST\n");
    }
    // The count of requests to the path so far.
    size_t count(const char* method, const char* path) const { return requestCount(method, path); }
    // The top page as `Page`, null when it is another kind.
    template <class Page>
    Page* topAs() const {
        return qobject_cast<Page*>(topPage());
    }

    os::ScriptedMediaPlayerFactory players_;
    os::MediaPlayerFactoryOverride playerOverride_{players_};
    QList<std::shared_ptr<TLLessonData>> played_;
    QList<QVariantList> sharedItems_;
};

}  // namespace directorytest
