/*
 * Checks how a thread record is mapped from JSON and how the two requests for a single thread, one
 * by course and one by classroom, reach the server and report back. The mapping tests work on
 * literal text alone. The request tests script or use the test server's replies, collect what the
 * callback receives in a ThreadOutcome, and wait on that before looking at the thread, the error
 * or the recorded request. The parameterized test runs both requests against the same bad or odd
 * replies.
 */
#include "Controllers/Thread/TLQuestionData.h"
#include "tests/Helpers/test_netapiclient_fixture.h"

#include <gtest/gtest.h>

namespace {

using netapitest::json;
using netapitest::str;

const QString kToken = QStringLiteral("thread-user-token");

// What one thread request's callback received.
struct ThreadOutcome {
    // Counted rather than flagged, so a test can also see that the callback ran only once.
    int calls = 0;
    std::shared_ptr<TLQuestionData> thread;
    std::optional<os::Error> error;
    // The returned callback writes into this very object through the captured pointer. The outcome
    // has to outlive the request and must not be copied or moved in between.
    TLQuestionCallback callback() {
        return [this](std::shared_ptr<TLQuestionData> t, std::optional<os::Error> e) {
            ++calls;
            thread = std::move(t);
            error = std::move(e);
        };
    }
    // Returns false if no call came in time, so tests assert it before they read the other fields.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

TEST(QuestionMapping, ReadsThePathsOfTheThreadRecord) {
    std::optional<os::Error> error;
    const auto thread = TLQuestionData::modelFromJSON(
        json(R"({"id": 7, "title": "光圈", "content": "<p>x</p>", "type": "question", "targetType": "course",)"
             R"( "userId": "3", "courseId": "1", "lessonId": "2", "isStick": "0", "isElite": true, "postNum": 2,)"
             R"( "coursePicture": "p.jpg", "course": {"title": "摄影入门"}, "followNum": "3", "hitNum": "41",)"
             R"( "latestPostTime": "2024-03-02T10:20:00+08:00", "latestPostUserId": "1", "targetId": "1",)"
             R"( "target": {"title": "摄影全能班"}, "createdTime": "1500000000", "isClosed": "1", "postId": "8",)"
             R"( "user": {"id": "3", "nickname": "小周", "mediumAvatar": "http://x/m.jpg", "avatar": "http://x/a.jpg"}})"),
        &error);
    // On a failed mapping the error's description, if there is one, is printed with the assertion.
    ASSERT_TRUE(thread) << (error ? str(error->localizedDescription()) : "");
    // The reply has the number 7 here; fields are kept as text whatever the JSON type.
    EXPECT_EQ(str(thread->questionId), "7");
    EXPECT_EQ(str(thread->title), "光圈");
    // A JSON true becomes "1", the same form as the "0" and "1" strings used by the neighbouring
    // flags.
    EXPECT_EQ(str(thread->isElite), "1");
    EXPECT_EQ(str(thread->postNum), "2");
    EXPECT_EQ(str(thread->courseTitle), "摄影入门");
    // Taken from target.title, while the course title above comes from course.title. The classroom
    // id likewise is read from targetId.
    EXPECT_EQ(str(thread->classroomTitle), "摄影全能班");
    EXPECT_EQ(str(thread->classroomId), "1");
    EXPECT_EQ(str(thread->nickname), "小周");
    // The user's mediumAvatar goes here and the plain avatar into the classroom field below. Two
    // different addresses in the record show a mix-up.
    EXPECT_EQ(str(thread->headimgurl), "http://x/m.jpg");
    EXPECT_EQ(str(thread->classroomHeadImgurl), "http://x/a.jpg");
    ASSERT_TRUE(thread->userData);
    EXPECT_EQ(str(thread->userData->userIdentifier), "3");
    EXPECT_EQ(str(thread->userData->nickname), "小周");
    // Fields without a key stay empty whatever the reply holds.
    EXPECT_TRUE(thread->postId.isEmpty());
    EXPECT_TRUE(thread->isClosed.isEmpty());
    EXPECT_TRUE(thread->isTeacherPost.isEmpty());
}

TEST(QuestionMapping, NoUserGivesNoUserData) {
    // A missing user and a null one must come out alike: the thread maps and its user pointer
    // stays null.
    for (const char* text : {R"({"id": "1"})", R"({"id": "1", "user": null})"}) {
        const auto thread = TLQuestionData::modelFromJSON(json(text));
        ASSERT_TRUE(thread) << text;
        EXPECT_FALSE(thread->userData) << text;
    }
}

class QuestionRequests : public netapitest::NetAPIClientTest {};

TEST_F(QuestionRequests, ACourseThreadIsFetchedByCourseAndThread) {
    ThreadOutcome outcome;
    TLQuestionData::requestThreadDataWithParams({{"courseId", "1"}, {"threadId", "7"}}, kToken, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.thread);
    EXPECT_EQ(str(outcome.thread->questionId), "7");
    EXPECT_EQ(str(outcome.thread->courseTitle), "摄影入门 · 基础班");
    EXPECT_EQ(str(outcome.thread->nickname), "小周");
    const auto requests = server_.requestsTo("GET", "/api/courses/1/threads/7");
    ASSERT_EQ(requests.size(), 1u);
    // The dictionary only forms the path.
    EXPECT_TRUE(requests[0].rawQuery.empty());
    // The same token is sent under two header names, and both are checked.
    EXPECT_EQ(requests[0].header("X-Auth-Token"), str(kToken));
    EXPECT_EQ(requests[0].header("Auth-Token"), str(kToken));
}

TEST_F(QuestionRequests, AClassroomThreadIsFetchedByThread) {
    ThreadOutcome outcome;
    TLQuestionData::requestClassThreadDataWithUserToken(kToken, QStringLiteral("9"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.thread);
    EXPECT_EQ(str(outcome.thread->type), "discussion");
    EXPECT_EQ(str(outcome.thread->classroomTitle), "摄影全能班");
    EXPECT_EQ(str(outcome.thread->headimgurl), str(server_.urlString("files/user/1_medium.jpg")));
    const auto requests = server_.requestsTo("GET", "/api/classroom/thread/9");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("X-Auth-Token"), str(kToken));
}

// One reply, given to both requests. Where errorExpected is false, a thread is expected instead.
struct ReplyCase {
    const char* name;
    int status;
    const char* body;
    bool errorExpected;
};

// A 200 alone is not enough: the third row is valid JSON but a list, so it must give an error. In
// the last row only the nested user has an id of the wrong type, and that must not cost the caller
// the thread.
const ReplyCase kReplyCases[] = {
    {"server_error", 500, R"({"error": {"code": 5, "message": "登录失效"}})", true},
    {"missing_thread", 404, R"({"error": {"code": 404, "message": "话题不存在"}})", true},
    {"reply_that_is_not_a_record", 200, R"([1, 2])", true},
    {"user_that_does_not_map", 200, R"({"id": "7", "user": {"id": ["x"]}})", false},
};

class QuestionReplies : public netapitest::NetAPIClientTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(QuestionReplies, GiveNoThreadAndAnError) {
    const ReplyCase& c = GetParam();
    server_.setReply("GET", "/api/courses/1/threads/7", c.status, c.body);
    server_.setReply("GET", "/api/classroom/thread/9", c.status, c.body);
    // Both requests are under way at once, so each has its own outcome to write to.
    ThreadOutcome course;
    ThreadOutcome classroom;
    TLQuestionData::requestThreadDataWithParams({{"courseId", "1"}, {"threadId", "7"}}, kToken, course.callback());
    TLQuestionData::requestClassThreadDataWithUserToken(kToken, QStringLiteral("9"), classroom.callback());
    ASSERT_TRUE(course.wait());
    ASSERT_TRUE(classroom.wait());
    for (ThreadOutcome* outcome : {&course, &classroom}) {
        // Either a thread or an error, never both.
        EXPECT_NE(static_cast<bool>(outcome->thread), c.errorExpected) << c.name;
        EXPECT_EQ(outcome->error.has_value(), c.errorExpected) << c.name;
        EXPECT_EQ(outcome->calls, 1);
    }
}

// The row's name becomes the end of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants the names unique, which new rows have to respect.
INSTANTIATE_TEST_SUITE_P(Replies, QuestionReplies, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuestionRequests, WithoutACallbackTheRequestIsStillSent) {
    TLQuestionData::requestClassThreadDataWithUserToken(kToken, QStringLiteral("9"), {});
    // With no callback there is no outcome to wait on, so the server's count of requests is
    // watched instead.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    EXPECT_EQ(server_.requestsTo("GET", "/api/classroom/thread/9").size(), 1u);
}

}  // namespace
