#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>

namespace demo {

// The catalogue's routes whose reply depends on the query, answered from
// the fixture folder (the rest of the catalogue is plain fixtures,
// routes-catalog.json):
// - GET "/api/lessons": the lessons of the course named by "courseId",
//   "catalog/lessons/course_<id>.json" (live lessons over, running and to
//   come), or an empty list for a course without a file. An identifier that
//   is not all digits gets the empty list too: it never names a file.
// - GET "/api/courses/discovery/columns": "type" "live" gets the live
//   courses ("catalog/live_columns.json"), any other column the course
//   fixture "courses/discovery_columns.json".
// - POST "/mapi_v2/Course/getCourse" ("courseId") and POST
//   "/mapi_v2/ClassRoom/getClassRoom" ("id"): the bundle
//   "catalog/bundles/course_<id>.json" or "classroom_<id>.json" when there is
//   one, else the shared fixture ("courses/get_course.json",
//   "catalog/bundles/get_classroom.json"). A bundle's membership
//   ("..._<id>_member.json") is added only for the member's own token.
// - GET "/mapi_v2/Course/getReviews" ("courseId") and
//   "/mapi_v2/ClassRoom/getReviews" ("classRoomId"): the reviews of
//   "catalog/reviews/course_<id>_mobile_reviews.json" or
//   "classroom_<id>_mobile_reviews.json" paged by "start" and "limit" (10
//   when absent), "total" counting them all; else the shared fixture.
class CatalogService {
public:
    static constexpr const char* kLessonsPath = "/api/lessons";
    static constexpr const char* kCourseColumnsPath = "/api/courses/discovery/columns";
    static constexpr const char* kCourseBundlePath = "/mapi_v2/Course/getCourse";
    static constexpr const char* kClassroomBundlePath = "/mapi_v2/ClassRoom/getClassRoom";
    static constexpr const char* kCourseReviewsPath = "/mapi_v2/Course/getReviews";
    static constexpr const char* kClassroomReviewsPath = "/mapi_v2/ClassRoom/getReviews";

    // Answers the routes above on `server` from now on; `accounts` tell
    // whose token a request carries (they outlive the server).
    static std::shared_ptr<CatalogService> install(SchoolServer& server, const Accounts& accounts);

    CatalogService(const SchoolServer& server, const Accounts& accounts);

    Reply lessons(const RecordedRequest& request) const;
    Reply courseColumns(const RecordedRequest& request) const;
    // `kind` is "course" or "classroom".
    Reply bundle(const RecordedRequest& request, const std::string& kind) const;
    Reply mobileReviews(const RecordedRequest& request, const std::string& kind) const;

private:
    // The fixture file with "{{base}}" replaced; a 404 error when it is missing.
    Reply fixture(const std::string& relativePath) const;

    const SchoolServer& server_;
    const Accounts& accounts_;
};

}  // namespace demo
