#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>
#include <vector>

namespace demo {

// The Me tab's own lists of the demo school, with state per instance (what
// the user removed is gone from then on):
//   GET    /api/me/favorite_course_sets {offset, limit}
//          -> {"data": [page], "paging": {"total", "offset", "limit"}};
//          23 favourite course sets (ids 201..223)
//   DELETE /api/me/favorite_course_sets/<id> -> {"success": true}, or false
//          for a course set not (or no longer) among the favourites
//   GET    /mapi_v2/Course/getFavoriteLiveCourse and getFavoriteNormalCourse
//          {start, limit} -> {"data": [page], "total": n}; 3 live courses
//          (ids 301..303) and 9 ordinary ones (ids 311..319)
//   POST   /mapi_v2/Course/unFavoriteCourse {courseId} -> true, or
//          {"message": "该课程未收藏"} for a course not among them
//   GET    /api/me/courses with "offset": the joined plans, the school's
//          plans 1..6 as "/api/courses/<id>" answers them (plans 4 and 5 of
//          the live course set 3) with the student's "learnedNum" (2 of
//          plan 1's 6 tasks, all 4 of plan 3's, 1 of plan 5's 2), as
//          {"data", "paging"}; with "relation" ("learn", "teaching") and
//          neither "offset" nor "start": the courses of that relation with
//          their group chat numbers, the fixture
//          "courses/me_courses_<relation>.json" (a course with a parent, one
//          without a number, one in both lists); any other query answers
//          the fixture "courses/me_courses.json"
// The REST routes need the "X-Auth-Token" of a known account, the mobile
// ones its "token": else the error kErrorNotLoggedIn.
class MeListsService {
public:
    static constexpr int kFavoriteCourseSetCount = 23;
    static constexpr int kFavoriteLiveCount = 3;
    static constexpr int kFavoriteNormalCount = 9;
    static constexpr int kJoinedPlanCount = 6;
    static constexpr int kErrorNotLoggedIn = 5;

    static std::shared_ptr<MeListsService> install(SchoolServer& server, Accounts& accounts);

    MeListsService(const SchoolServer& server, Accounts& accounts);

    Reply favoriteCourseSets(const RecordedRequest& request) const;
    Reply deleteFavoriteCourseSet(const RecordedRequest& request, const std::string& id);
    Reply favoriteCourses(const RecordedRequest& request, bool live) const;
    Reply unFavoriteCourse(const RecordedRequest& request);
    Reply myCourses(const RecordedRequest& request) const;

    // The favourites left (ids as text), course sets and older courses.
    std::vector<std::string> favoriteCourseSetIds() const;
    std::vector<std::string> favoriteCourseIds() const;

    struct State;

private:
    bool knownToken(const RecordedRequest& request, const char* header) const;
    std::string base() const;

    const SchoolServer& server_;
    Accounts& accounts_;
    std::shared_ptr<State> state_;
};

}  // namespace demo
