#pragma once

// Set-up of the download screen tests: the download queue's set-up (a
// private data root, the demo school with its HLS lessons and download
// courses, a logged-in user, Wi-Fi) plus a navigation stack on the key
// window, the manual clock, the HUD, the recorded usage events and the
// cached-lesson player route.

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "demo/Accounts.h"
#include "demo/DownloadCourseService.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/AlertController.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/TableView.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Helpers/DownloadManager/download_test_support.h"
#include "tests/support/ManualClockScope.h"

#include <QFile>

namespace downloadscreens {

using downloadtest::fileBytes;

class DownloadScreensTest : public downloadtest::DownloadTest {
protected:
    // The demo school's download courses.
    static inline const QString kDemoCourse = QStringLiteral("21");    // every offering case; a member
    static inline const QString kFormerCourse = QStringLiteral("22");  // no membership
    static inline const QString kExpiredCourse = QStringLiteral("23"); // a membership with a negative deadline

    // Most screens fetch no media; a fixture whose tests cache lessons says so.
    bool servesHlsLessons() const override { return false; }

    void SetUp() override {
        DownloadTest::SetUp();
        tltest::PageRoutes routes;
        routes.makeCachedLessonPlayer = [](std::shared_ptr<TLDownLessonsData> lesson) -> os::ViewController* {
            return new TLVideoPlayerController(std::move(lesson), os::Size{0, 0});
        };
        savedRoutes_ = tltest::PageRoutes::install(std::move(routes));
        navigation_ = new os::NavigationController(new os::ViewController);
        // As the app's appearance has it: pages start below the bar.
        navigation_->navigationBar()->setTranslucent(false);
        delegate_->window()->setRootViewController(navigation_);
        tltest::drainEvents();
    }
    void TearDown() override {
        TLHUDView::resetSharedInstance();
        tltest::PageRoutes::install(std::move(savedRoutes_));
        DownloadTest::TearDown();
    }

    // The demo student's token: the school answers memberships for it.
    static void useStudentToken() {
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    }

    os::ProgressHUD* shownHUD() const { return os::ProgressHUD::HUDForView(delegate_->window()); }
    QString hudText() const {
        os::ProgressHUD* hud = shownHUD();
        return hud ? hud->labelText() : QString();
    }
    // Lets the HUD's time run out.
    void letHUDGo() {
        clock_.advanceSeconds(6);
        tltest::drainEvents();
    }

    // The lists as the owner reads them now.
    static TLDownloadCacheLists::Lists readLists() {
        std::optional<TLDownloadCacheLists::Lists> lists;
        TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists read) { lists = std::move(read); });
        EXPECT_TRUE(tltest::waitUntil([&] { return lists.has_value(); }));
        return lists.value_or(TLDownloadCacheLists::Lists{});
    }
    // Lesson ids of a list (the course record at its head left out).
    static QStringList lessonIds(const QList<std::shared_ptr<TLBaseModel>>& list) {
        QStringList ids;
        for (qsizetype i = 1; i < list.size(); ++i) {
            if (const auto* lesson = dynamic_cast<const TLDownLessonsData*>(list.at(i).get()))
                ids.append(lesson->Id);
        }
        return ids;
    }
    static QStringList queuedIds() {
        QStringList ids;
        for (const auto& lesson : TLDownloadTasks::shareTasks()->downloadingArray())
            ids.append(lesson->Id);
        return ids;
    }

    // Finished lessons as the queue leaves them: in the cached list, with
    // files of the given sizes in their folders.
    void storeFinished(const QString& courseId, const QList<std::pair<QString, qint64>>& lessons,
                       const QString& number = {}) {
        QList<std::shared_ptr<TLDownLessonsData>> records;
        for (const auto& [id, bytes] : lessons) {
            auto record = lesson(id, courseId);
            record->title = QStringLiteral("课时") + id;
            record->number = number.isEmpty() ? id : number;
            records.append(record);
        }
        choose(records, courseId);
        for (const auto& record : records) {
            bool done = false;
            TLDownloadCacheLists::current().finishLesson(record, [&](std::optional<os::Error> error) {
                EXPECT_FALSE(error.has_value());
                done = true;
            });
            ASSERT_TRUE(tltest::waitUntil([&] { return done; }));
        }
        for (const auto& [id, bytes] : lessons)
            writeLessonFiles(id, courseId, bytes);
    }
    static void writeLessonFiles(const QString& id, const QString& courseId, qint64 bytes) {
        const QString folder = folderOf(id, courseId);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile segment(folder + "id0");
        ASSERT_TRUE(segment.open(QIODevice::WriteOnly));
        segment.write(QByteArray(bytes - bytes / 4, 'x'));
        QFile playlist(folder + "movie.m3u8");
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write(QByteArray(bytes / 4, 'y'));
    }

    template <class Page>
    Page* push(Page* page) {
        navigation_->pushViewController(page, false);
        tltest::drainEvents();
        return page;
    }

    tltest::ManualClockScope clock_;
    os::NavigationController* navigation_ = nullptr;
    tltest::PageRoutes savedRoutes_;
    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
};

}  // namespace downloadscreens
