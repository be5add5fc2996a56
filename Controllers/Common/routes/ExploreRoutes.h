#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TLClassroomData;
class TLCProjectData;
class TLDownLessonsData;
class V9TLClassroomData;
class V9TLCourseData;

// The course pages and the lesson players.
struct ExploreRoutes : TLPageRouter::Table<ExploreRoutes> {
    // The course ("course") or classroom ("classroom") page named by
    // `identifier`, of the first screen generation or the second; the
    // thread page's origin link opens it.
    std::function<os::ViewController*(const QString& kind, const QString& identifier, bool firstGeneration)>
        makeThreadOrigin;
    // The study lists' pages: the first generation's page of a classroom
    // record, the second generation's page of a course (with the title of
    // the classroom it is learnt through) or of a classroom.
    std::function<os::ViewController*(std::shared_ptr<TLClassroomData> classroom)> makeClassroomPage;
    std::function<os::ViewController*(std::shared_ptr<V9TLCourseData> course, const QString& classroomTitle)>
        makeV9CoursePage;
    std::function<os::ViewController*(std::shared_ptr<V9TLClassroomData> classroom)> makeV9ClassroomPage;
    // The Me tab's lists: the first generation's page of a joined plan and
    // of a course set (by id).
    std::function<os::ViewController*(std::shared_ptr<TLCProjectData> plan)> makeCoursePlanPage;
    std::function<os::ViewController*(const QString& courseSetId)> makeCourseSetPage;
    // The player of a cached lesson, from the downloads' finished list.
    std::function<os::ViewController*(std::shared_ptr<TLDownLessonsData> lesson)> makeCachedLessonPlayer;
    // The live lesson page's players: the quality levels of a media address
    // (their addresses, best last) or the request's error, once; the
    // full-screen player of a plain media address.
    using VideoLevelsCallback = std::function<void(QStringList levelSources, std::optional<os::Error> error)>;
    std::function<void(const QString& url, VideoLevelsCallback callback)> requestVideoLevels;
    std::function<os::ViewController*(const QString& url)> makeUrlPlayer;

    // Push the study lists' pages with the bottom bar hidden (animated).
    static void pushClassroomPage(os::NavigationController* navigation, std::shared_ptr<TLClassroomData> classroom);
    static void pushV9CoursePage(os::NavigationController* navigation, std::shared_ptr<V9TLCourseData> course,
                                 const QString& classroomTitle);
    static void pushV9ClassroomPage(os::NavigationController* navigation, std::shared_ptr<V9TLClassroomData> classroom);
    static void pushCoursePlanPage(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan);
    static void pushCourseSetPage(os::NavigationController* navigation, const QString& courseSetId);
    // Asks the installed level request; with none installed the callback
    // gets no levels and the error kTLPageRouterNoRouteError.
    static void requestVideoLevelsOf(const QString& url, VideoLevelsCallback callback);
    // Pushes the player of `url` with the bottom bar hidden (animated).
    static void pushUrlPlayer(os::NavigationController* navigation, const QString& url);
};
