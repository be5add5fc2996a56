#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"


#include <memory>
#include <string>

namespace demo {

// The demo school's testpapers, homework and exercises, read from
// "<fixtures>/exam" (testpapers.json, homework.json, picture.png).
//
// Mobile API (POST form, the user's token in "token"):
//   Lesson/getTestpaperInfo {testId}          -> {"testpaper":..,"items":{kind: count}}
//   Testpaper/doTestpaper, reDoTestpaper {testId, targetType, targetId}
//        -> {"items":..,"testpaperResult":<a new open result>,"testpaper":..}
//   Testpaper/showTestpaper {id, targetType, targetId}
//        -> the paper with each question's "testResult" of the lesson's last handed-in result
//   Testpaper/getTestpaperResult {id}         -> {"paperResult","testpaper","accuracy","items","favorites"}
//   Testpaper/finishTestpaper {id, targetType, targetId, usedTime, data[..][..]...} -> true
// REST API (token in "X-AUTH-TOKEN" / "Auth-Token"):
//   GET homework/<id>, exercise/<id>; with "?_idType=lesson" the id is a lesson's
//   GET homework/<id>/result, exercise/<id>/result (the questions with the user's "result")
//   GET homework_results/<lesson id>          -> the user's last homework result
//   GET homework_results/<task id>            -> the same, carrying the course task's id
//   GET courses/<course>/tasks/<task id>      -> the course tasks of tasks.json (homework, exercise)
//   GET homework/<result id>/result           -> once handed in, as homework/<id>/result
//   POST homework_results/<id> (keys "data[q][]", "data[q][k]"),
//        exercise_results/<id> (keys "data[q][answer][]", "data[q][answer][k]") -> the result
// The picture the stems show: GET /files/exam/picture.png.
//
// A submission is checked whole before anything is kept: the token; for a
// paper an open result of that lesson, "targetType" "lesson", "usedTime" a
// whole number of seconds within the limit; every other field a key of the
// content's questions with a value its kind allows. A bad form gets the
// school's error object naming the field and the attempt stays open. A good
// one is judged; a paper or homework with an essay waits as "reviewing".
class ExamSchool {
public:
    static constexpr const char* kPicturePath = "/files/exam/picture.png";
    // Codes of the school's error object.
    static constexpr int kErrorNotLoggedIn = 5;
    static constexpr int kErrorNotFound = 4104;
    static constexpr int kErrorBadField = 4101;
    static constexpr int kErrorNoOpenResult = 4102;

    // Reads the fixtures and answers the routes above on `server` from now
    // on. `accounts` must outlive the server's handlers (stop the server first).
    static std::shared_ptr<ExamSchool> install(SchoolServer& server, Accounts& accounts);

    // The paper results opened so far that are still open.
    size_t openResultCount() const;

    struct State;

private:
    explicit ExamSchool(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace demo
