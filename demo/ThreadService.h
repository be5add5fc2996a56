#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>

namespace demo {

// The demo school's threads, replies and friend notices on the REST API
// (token in "X-AUTH-TOKEN" / "Auth-Token"), answered by code from
// "<fixtures>/thread" (course_1_thread_7.json, classroom_thread_9.json,
// school.json).
//
// Course 1 holds 45 threads (thread 7 first), classroom 1 holds 3 (thread 9
// first); the demo student (user 3) wrote thread 7 and every third one after.
//   GET courses/<id>/threads, classrooms/<id>/threads {start, limit}
//        -> {"resources": [...], "total": n}, newest posted first
//   GET courses/<course>/threads/<id>, classroom/thread/<id> -> the thread
//   GET thread/<id>/posts                        -> {"resources": [...]}
//   POST chaos_threads {courseId, threadType "course", type, content, title}
//        or {targetId, targetType "classroom", threadType "common", ...} -> {"threadId"}
//   POST chaos_threads_posts {threadId, threadType "course", courseId, content}
//        or {threadId, threadType "common", parentId "0", content} -> the reply
//   GET chaos_threads/getThreads, chaos_threads_posts/getThreadPosts {start, limit}
//        -> the user's own threads / replies, a top-level array
//   GET me/notifications {type "user-follow"}    -> {"data": [...], "total": n}
//   GET users/3/friendship {toIds}               -> ["<relation>"]
//   POST users/<id>/followers                    -> {"success": true}
//   GET course/1/status                          -> [statuses]
//   GET classrooms/1/status                      -> {"resources": [statuses]}
// A posted thread or reply shows in the lists and pages at once. A missing
// title, a reply whose "threadType" does not fit its thread, a token the
// school does not know and an unknown id get the school's error object.
class ThreadService {
public:
    static constexpr int kErrorNotLoggedIn = 5;
    static constexpr int kErrorBadField = 4201;
    static constexpr int kErrorNotFound = 4204;
    static constexpr int kCourseThreadCount = 45;

    // Reads the fixtures and answers the routes above on `server` from now
    // on. `accounts` must outlive the server's handlers (stop the server first).
    static std::shared_ptr<ThreadService> install(SchoolServer& server, Accounts& accounts);

    struct State;

private:
    explicit ThreadService(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace demo
