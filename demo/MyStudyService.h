#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>
#include <vector>

namespace demo {

// The personal study lists of the demo school, with state per instance
// (what the student left is gone from then on):
//   GET  /mapi_v2/ClassRoom/myClassRooms {start, limit}
//        -> {"data": [page], "total": n}; 25 joined classrooms (ids 101..125)
//   POST /mapi_v2/ClassRoom/unlearn {classRoomId, targetType "classroom"}
//        -> true; a classroom not joined: the error kErrorNotJoined
//   POST /mapi_v2/Course/unLearnCourse {courseId} -> true, or kErrorNotJoined
//   GET  /api/courses_learn_progress {courseIds "1,2,5"}
//        -> {"resources": [{"courseId", "totalLesson", "learnedNum"}]} for
//        the known ids, in the order asked
//   POST /mapi_v2/Lesson/getCourseLessons {courseId}: course 5 (live) has a
//        live lesson that started a minute ago and ends in twelve hours (the
//        server's real time; the demo walk's clock runs ahead), course 6 one that ended yesterday; any other
//        course a plain video lesson
// Every route needs the token of a known account ("token" header on the
// mobile API, "X-AUTH-TOKEN" on the REST API): else the error kErrorNotLoggedIn.
class MyStudyService {
public:
    static constexpr int kClassroomCount = 25;
    static constexpr int kErrorNotLoggedIn = 5;
    static constexpr int kErrorNotJoined = 4030;

    static std::shared_ptr<MyStudyService> install(SchoolServer& server, Accounts& accounts);

    MyStudyService(const SchoolServer& server, Accounts& accounts);

    Reply myClassRooms(const RecordedRequest& request) const;
    Reply unlearnClassroom(const RecordedRequest& request);
    Reply unlearnCourse(const RecordedRequest& request);
    Reply learnProgress(const RecordedRequest& request) const;
    Reply courseLessons(const RecordedRequest& request) const;

    // The classrooms still joined (ids as text).
    std::vector<std::string> joinedClassroomIds() const;

    struct State;

private:
    bool knownToken(const RecordedRequest& request, const char* header) const;

    const SchoolServer& server_;
    Accounts& accounts_;
    std::shared_ptr<State> state_;
};

}  // namespace demo
