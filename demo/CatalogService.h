#pragma once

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
class CatalogService {
public:
    static constexpr const char* kLessonsPath = "/api/lessons";
    static constexpr const char* kCourseColumnsPath = "/api/courses/discovery/columns";

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<CatalogService> install(SchoolServer& server);

    explicit CatalogService(const SchoolServer& server);

    Reply lessons(const RecordedRequest& request) const;
    Reply courseColumns(const RecordedRequest& request) const;

private:
    // The fixture file with "{{base}}" replaced; a 404 error when it is missing.
    Reply fixture(const std::string& relativePath) const;

    const SchoolServer& server_;
};

}  // namespace demo
