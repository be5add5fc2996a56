/*
 * Opens course, classroom and player pages made by the installed factories, and forwards video
 * level requests. The push functions test their navigation, the factory and any record they take
 * before a page is made, so no page is created without a place to go. When one is missing they do
 * nothing, while a level request still answers its callback.
 */
#include "Controllers/Common/routes/ExploreRoutes.h"

#include "os/ui/NavigationController.h"

void ExploreRoutes::pushClassroomPage(os::NavigationController* navigation,
                                      std::shared_ptr<TLClassroomData> classroom) {
    // The factory is tested because calling an empty std::function throws std::bad_function_call.
    if (navigation && classroom && installed().makeClassroomPage)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeClassroomPage(std::move(classroom)));
}

void ExploreRoutes::pushV9CoursePage(os::NavigationController* navigation, std::shared_ptr<V9TLCourseData> course,
                                     const QString& classroomTitle) {
    // The title is not a condition: an empty one still opens the page.
    if (navigation && course && installed().makeV9CoursePage)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeV9CoursePage(std::move(course), classroomTitle));
}

void ExploreRoutes::pushV9ClassroomPage(os::NavigationController* navigation,
                                        std::shared_ptr<V9TLClassroomData> classroom) {
    if (navigation && classroom && installed().makeV9ClassroomPage)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeV9ClassroomPage(std::move(classroom)));
}

void ExploreRoutes::pushCoursePlanPage(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan) {
    if (navigation && plan && installed().makeCoursePlanPage)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeCoursePlanPage(std::move(plan)));
}

void ExploreRoutes::pushCourseSetPage(os::NavigationController* navigation, const QString& courseSetId) {
    // The id is not checked, so an empty one reaches the factory as it is.
    if (navigation && installed().makeCourseSetPage)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeCourseSetPage(courseSetId));
}

void ExploreRoutes::requestVideoLevelsOf(const QString& url, VideoLevelsCallback callback) {
    if (installed().requestVideoLevels)
        return installed().requestVideoLevels(url, std::move(callback));
    // Runs before this function returns, so a caller must be ready for the answer during its own
    // call.
    if (callback)
        callback({}, TLPageRouter::noRouteError(QStringLiteral("清晰度暂不可用")));
}

void ExploreRoutes::pushUrlPlayer(os::NavigationController* navigation, const QString& url) {
    if (navigation && installed().makeUrlPlayer)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeUrlPlayer(url));
}
