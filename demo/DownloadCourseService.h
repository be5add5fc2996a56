#pragma once

#include "demo/Accounts.h"
#include "demo/CatalogService.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>

namespace demo {

// The courses the lesson download screens run on, from "<fixtures>/downloads":
// - POST "/mapi_v2/Lesson/getCourseDownLessons" ("courseId"): the course and
//   its items "down_lessons_<id>.json". Course 21 holds every case the
//   chooser tells apart (lessons before the first chapter, cloud and local
//   videos, videos without a file record and an empty, missing or outside
//   address, other lesson types, a chapter with no video, a unit); courses
//   22 and 23 hold two cloud videos each. Another course gets the school's
//   error object.
// - POST "/mapi_v2/Course/getCourse" ("courseId"): for courses 21 to 23 the
//   bundle "course_<id>.json", with the membership "course_<id>_member.json"
//   for the member's own token (the demo student): 21 with no deadline,
//   23 with a negative one (expired); 22 has no member. Other courses are
//   answered as the catalogue answers them.
// - Course 1 (on the explore pages) offers two lessons of about a minute
//   ("lesson-long", demoSchoolHlsLessons()), so the downloads page shows
//   their progress.
// - POST "/mapi_v2/Lesson/getLesson" ("lessonId"): "lesson_<id>.json" when
//   there is one, else the first lesson of the catalogue
//   ("lessons/lesson_1.json") for any lesson.
class DownloadCourseService {
public:
    static constexpr const char* kDownLessonsPath = "/mapi_v2/Lesson/getCourseDownLessons";
    static constexpr const char* kCourseBundlePath = "/mapi_v2/Course/getCourse";
    static constexpr const char* kLessonPath = "/mapi_v2/Lesson/getLesson";
    static constexpr int kErrorNotFound = 404;

    // Answers the routes above on `server` from now on (install it after the
    // catalogue). `accounts` must outlive the server's handlers.
    static std::shared_ptr<DownloadCourseService> install(SchoolServer& server, const Accounts& accounts);

    DownloadCourseService(const SchoolServer& server, const Accounts& accounts);

    Reply downLessons(const RecordedRequest& request) const;
    Reply courseBundle(const RecordedRequest& request) const;
    Reply lesson(const RecordedRequest& request) const;

private:
    // The fixture under "downloads/" with "{{base}}" replaced; none when missing.
    std::optional<std::string> fixture(const std::string& name) const;
    // The same for a path under the fixture folder.
    std::optional<std::string> fixtureAt(const std::string& relativePath) const;

    const SchoolServer& server_;
    const Accounts& accounts_;
    CatalogService catalog_;
};

}  // namespace demo
