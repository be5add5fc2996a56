/*
 * Fills the ExploreRoutes table with functions that build the course, classroom and video player
 * pages, and installs it. Most entries wrap their argument in the matching controller, and the
 * thread entry first chooses between two generations of course page. One entry builds no page but
 * fetches video sources and answers through a callback. The table has to be installed before
 * anything can reach these pages through it.
 */
#include "Controllers/Explore/ExploreRoutes.h"

#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Explore/Lesson/TLVideoLevelData.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"

namespace {

// The course plan or classroom page a thread comes from.
os::ViewController* makeThreadOrigin(const QString& kind, const QString& identifier, bool firstGeneration) {
    const bool course = kind == QLatin1String("course");
    // Any kind other than these two gives null, so the caller has to check the result.
    if (!course && kind != QLatin1String("classroom"))
        return nullptr;
    if (firstGeneration) {
        if (course)
            return TLCourseViewController::initWithCourseId(identifier);
        // Only the identifier is known here, so the page gets a record with nothing else filled in
        // by this code.
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = identifier;
        return TLCourseViewController::initWithClassroomData(classroom);
    }
    if (course) {
        auto courseData = std::make_shared<TLCourseData>();
        courseData->courseId = identifier;
        return new V9TLCourseViewController(courseData);
    }
    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->classroomIdentifier = identifier;
    return new V9TLCourseViewController(classroom);
}

// Reduces the loaded levels to their source addresses and passes the error on unchanged.
void requestVideoLevels(const QString& url, ExploreRoutes::VideoLevelsCallback callback) {
    TLVideoLevelData::requestVideoLevelsFromURL(
        url, [callback = std::move(callback)](std::optional<TLVideoLevelData::Levels> levels,
                                              std::optional<os::Error> error) {
            QStringList sources;
            // With no levels the list is empty. A null level still adds an empty string, so
            // positions match the levels: three levels with the second null give three entries,
            // the middle one empty.
            for (const auto& level : levels.value_or(TLVideoLevelData::Levels{}))
                sources.append(level ? level->src : QString());
            if (callback)
                callback(std::move(sources), std::move(error));
        });
}

}  // namespace

void installExploreRoutes() {
    ExploreRoutes routes;
    routes.makeThreadOrigin = makeThreadOrigin;
    routes.makeClassroomPage = [](std::shared_ptr<TLClassroomData> classroom) -> os::ViewController* {
        return TLCourseViewController::initWithClassroomData(std::move(classroom));
    };
    routes.makeV9CoursePage = [](std::shared_ptr<V9TLCourseData> course,
                                 const QString& classroomTitle) -> os::ViewController* {
        // This page is built from the course alone, so the classroom title is set separately
        // before it is returned.
        auto* page = new V9TLCourseViewController(std::move(course));
        page->setClassroomTitle(classroomTitle);
        return page;
    };
    routes.makeV9ClassroomPage = [](std::shared_ptr<V9TLClassroomData> classroom) -> os::ViewController* {
        return new V9TLCourseViewController(std::move(classroom));
    };
    routes.makeCoursePlanPage = [](std::shared_ptr<TLCProjectData> plan) -> os::ViewController* {
        return TLCourseViewController::initWithCProjectData(std::move(plan), {});
    };
    routes.makeCourseSetPage = [](const QString& courseSetId) -> os::ViewController* {
        return TLCourseViewController::initWithCourseSetId(courseSetId);
    };
    routes.makeCachedLessonPlayer = [](std::shared_ptr<TLDownLessonsData> lesson) -> os::ViewController* {
        return new TLVideoPlayerController(std::move(lesson), os::Size{0, 0});
    };
    routes.requestVideoLevels = requestVideoLevels;
    routes.makeUrlPlayer = [](const QString& url) -> os::ViewController* { return new TLVideoPlayerController(url); };
    // The table is moved away here, so every entry must be set above this line.
    ExploreRoutes::install(std::move(routes));
}
