/*
 * Checks how thread, reply, notice and study status records are read from JSON and requested from
 * a test server. The mapping tests pass literal JSON to a model and compare its fields. The
 * request tests start an asynchronous call, catch its callback in an Outcome, wait for it and then
 * look at both the values and the request the server saw. Some use the server's ordinary data,
 * while others replace a reply or drop the connection to see how each call reports failure.
 */
#include "Controllers/Chat/TLNotificationsData.h"
#include "Controllers/Thread/TLMyQuestionData.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLStudyTrendData.h"
#include "demo/Accounts.h"
#include "tests/Helpers/test_netapiclient_fixture.h"

#include <gtest/gtest.h>

namespace {

using netapitest::json;
using netapitest::str;

const QString kStudentToken = QString::fromLatin1(demo::Accounts::kStudentToken);

// What one callback received, whatever its arguments.
template <class... Args>
struct Outcome {
    // Counts the callbacks, so that a call with empty values can be told from no call at all.
    int calls = 0;
    // Holds default values until the callback runs, so each argument type must be default
    // constructible.
    std::tuple<Args...> values;
    // The returned function keeps a pointer to this object, so the Outcome has to stay alive and
    // in place until the request has answered.
    std::function<void(Args...)> callback() {
        return [this](Args... args) {
            ++calls;
            values = std::make_tuple(std::move(args)...);
        };
    }
    // Spins the event loop for up to ten seconds and returns false when no callback came. Tests
    // assert the result, since the values mean nothing before that.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
    template <size_t I>
    auto& get() {
        // Returns a reference into the stored tuple, so reading a large list copies nothing.
        return std::get<I>(values);
    }
};

using ListOutcome = Outcome<std::optional<QList<std::shared_ptr<TLQuestionData>>>, QJsonValue, std::optional<os::Error>>;
using PostsOutcome = Outcome<std::optional<QList<std::shared_ptr<TLQuestionPostData>>>, std::optional<os::Error>>;
using PostOutcome = Outcome<std::shared_ptr<TLQuestionPostData>, std::optional<os::Error>>;
using IdOutcome = Outcome<QString, std::optional<os::Error>>;
using MineOutcome = Outcome<std::optional<QList<std::shared_ptr<TLMyQuestionData>>>, std::optional<os::Error>>;
using StatusOutcome = Outcome<std::optional<QList<std::shared_ptr<TLStudyTrendData>>>, std::optional<os::Error>>;
using NoticesOutcome = Outcome<std::shared_ptr<TLNotificationsData>, std::optional<os::Error>>;

// The JSON carries more than a reply takes over. The title, the course and the target are present
// in it, yet the matching fields must stay empty. The picture comes from "avatar" and not from
// "mediumAvatar", and the numeric ids become text.
TEST(QuestionPostMapping, AReplyFillsOnlyItsOwnFields) {
    const auto post = TLQuestionPostData::modelFromJSON(
        json(R"({"id": 71, "threadId": 7, "content": "<p>a</p>", "createdTime": "2024-03-01T22:10:00+08:00",)"
             R"( "userId": "1", "type": "question", "lessonId": "3", "courseId": "1", "isElite": "1",)"
             R"( "title": "t", "course": {"title": "c"}, "target": {"title": "r"}, "targetId": "5",)"
             R"( "user": {"id": "1", "nickname": "李明", "avatar": "a.jpg", "mediumAvatar": "m.jpg"}})"));
    ASSERT_TRUE(post);
    EXPECT_EQ(str(post->postId), "71");
    EXPECT_EQ(str(post->questionId), "7");
    EXPECT_EQ(str(post->nickname), "李明");
    EXPECT_EQ(str(post->headimgurl), "a.jpg");
    EXPECT_EQ(str(post->content), "<p>a</p>");
    EXPECT_EQ(str(post->isElite), "1");
    EXPECT_EQ(str(post->courseId), "1");
    EXPECT_EQ(str(post->lessonId), "3");
    // Going through pointers avoids copying the strings, and the streamed value shows what a field
    // wrongly held.
    for (const QString* empty : {&post->title, &post->courseTitle, &post->classroomTitle, &post->classroomId,
                                 &post->classroomHeadImgurl, &post->postNum})
        EXPECT_TRUE(empty->isEmpty()) << str(*empty);
    EXPECT_FALSE(post->userData);
}

// Numbers such as 12 and 1709280000 are kept as text, and the course's title and pictures are
// lifted out of the nested object into the entry.
TEST(MyQuestionMapping, ReadsTheEntryAndItsCourse) {
    const auto entry = TLMyQuestionData::modelFromJSON(
        json(R"({"id": 12, "type": "discussion", "title": "t", "postNum": 3, "content": "c", "createdTime": 1709280000,)"
             R"( "courseId": "1", "course": {"title": "摄影", "smallPicture": "s", "middlePicture": "m", "lagerPicture": "l"}})"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(str(entry->Id), "12");
    EXPECT_EQ(str(entry->postNum), "3");
    EXPECT_EQ(str(entry->createdTime), "1709280000");
    EXPECT_EQ(str(entry->courseTitle), "摄影");
    EXPECT_EQ(str(entry->lagerPicture), "l");
    // The thread's id is the entry's own without a "threadId".
    EXPECT_EQ(str(entry->openedThreadId()), "12");
    // Once a thread id is set it wins over the entry's own id, so the opened thread changes from
    // "12" to "7".
    entry->threadId = QStringLiteral("7");
    EXPECT_EQ(str(entry->openedThreadId()), "7");
}

// Two user ids meet here: the outer "3" becomes myUserId, while the 7 inside "content" becomes
// userId, the one who acted. The relative avatar address is kept as it is.
TEST(NoticeMapping, ReadsTheNoticeAndItsActor) {
    const auto list = TLNotificationsData::modelFromJSON(
        json(R"({"total": 2, "data": [{"id": 501, "type": "user-follow", "userId": "3", "createdTime": "x",)"
             R"( "content": {"opration": "follow", "userId": 7, "userName": "陈晨", "avatar": "/files/u.jpg"}}]})"));
    ASSERT_TRUE(list);
    EXPECT_EQ(str(list->total), "2");
    ASSERT_EQ(list->notisArray.size(), 1);
    const TLNoticeData& notice = *list->notisArray.first();
    EXPECT_EQ(str(notice.notiIdentifierid), "501");
    EXPECT_EQ(str(notice.myUserId), "3");
    EXPECT_EQ(str(notice.userId), "7");
    EXPECT_EQ(str(notice.userName), "陈晨");
    EXPECT_EQ(str(notice.opration), "follow");
    EXPECT_EQ(notice.avatar, QUrl(QStringLiteral("/files/u.jpg")));
}

// Adds nothing to the client fixture and just gives these tests a suite name of their own.
class ThreadRecordRequests : public netapitest::NetAPIClientTest {};

// Reads the list in pages of 20 from offsets 0, 20 and 40. The 45 threads come as 20, 20 and 5,
// and each page reports the full total, not its own size.
TEST_F(ThreadRecordRequests, ACourseListPagesThroughFortyFiveThreads) {
    std::vector<int> sizes;
    for (const int start : {0, 20, 40}) {
        // A new Outcome for each page starts with no calls, so wait cannot be satisfied by the
        // page before.
        ListOutcome outcome;
        TLQuestionData::requestCourseQuestionDataWithParams(
            {{"courseId", "1"}, {"limit", "20"}, {"start", QString::number(start)}, {"simplify", "0"}, {"sort", "posted"}},
            QStringLiteral("1"), kStudentToken, outcome.callback());
        ASSERT_TRUE(outcome.wait());
        ASSERT_TRUE(outcome.get<0>());
        EXPECT_FALSE(outcome.get<2>());
        // The callback passes the reply's JSON along with the list, and the total is read from
        // that.
        EXPECT_EQ(TLTotalFromJSON(outcome.get<1>()), 45u);
        sizes.push_back(outcome.get<0>()->size());
        if (start == 0) {
            EXPECT_EQ(str(outcome.get<0>()->first()->questionId), "7");
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{20, 20, 5}));
    const auto requests = server_.requestsTo("GET", "/api/courses/1/threads");
    ASSERT_EQ(requests.size(), 3u);
    // Index 1 is the second page, the one that started at 20.
    EXPECT_EQ(requests[1].queryValue("start"), "20");
    EXPECT_EQ(requests[1].queryValue("sort"), "posted");
    EXPECT_EQ(requests[1].header("X-Auth-Token"), str(kStudentToken));
}

// The classroom id selects the path "/api/classrooms/1/threads", and the records carry the
// classroom's title.
TEST_F(ThreadRecordRequests, AClassroomListIsReadByClassroom) {
    ListOutcome outcome;
    TLQuestionData::requestClassroomQuestionDataWithParams({{"classroomId", "1"}}, QStringLiteral("1"), kStudentToken,
                                                           outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.get<0>());
    ASSERT_EQ(outcome.get<0>()->size(), 3);
    EXPECT_EQ(str(outcome.get<0>()->first()->classroomTitle), "摄影全能班");
    EXPECT_EQ(server_.requestsTo("GET", "/api/classrooms/1/threads").size(), 1u);
}

struct ListFailure {
    const char* name;
    int status;
    const char* body;
    bool listExpected;  // an object reply still gives its total
};

// Three of the four replies have status 200, so success over HTTP is not enough. The body must
// also be an object whose "resources" are records. The last two still carry a total, which must
// not hide the error.
const ListFailure kListFailures[] = {
    {"server_error", 500, R"({"error": {"code": 500, "message": "坏了"}})", false},
    {"not_an_object", 200, R"([1])", false},
    {"no_resources", 200, R"({"total": 3})", false},
    {"resources_not_records", 200, R"({"resources": [1], "total": 3})", false},
};

// Combines the server fixture with a table row as parameter, so each failure runs as its own test
// with a fresh fixture.
class ThreadListFailures : public netapitest::NetAPIClientTest, public ::testing::WithParamInterface<ListFailure> {};

TEST_P(ThreadListFailures, GiveNoListAndAnError) {
    const ListFailure& c = GetParam();
    // The course path is overridden before the request goes out, so the list call meets this row's
    // reply.
    server_.setReply("GET", "/api/courses/1/threads", c.status, c.body);
    ListOutcome outcome;
    TLQuestionData::requestCourseQuestionDataWithParams({}, QStringLiteral("1"), kStudentToken, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.get<0>());
    EXPECT_TRUE(outcome.get<2>()) << c.name;
}

// The row's name becomes part of the test's name, so it has to be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, ThreadListFailures, ::testing::ValuesIn(kListFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Without any reply there is no JSON to pass on. The second value is then undefined, which a
// caller must allow for before reading a total from it.
TEST_F(ThreadRecordRequests, ATransportFailureGivesNoTotal) {
    server_.setDropConnection("GET", "/api/courses/1/threads");
    ListOutcome outcome;
    TLQuestionData::requestCourseQuestionDataWithParams({}, QStringLiteral("1"), kStudentToken, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.get<0>());
    EXPECT_TRUE(outcome.get<1>().isUndefined());
    EXPECT_TRUE(outcome.get<2>());
}

// Posts a thread, then finds it again in two ways. The list must have it first, ahead of thread 7,
// with the total up from 45 to 46, and a request by its id must give the title and the author's
// nickname.
TEST_F(ThreadRecordRequests, APostedThreadComesBackAsItsIdAndTopsItsList) {
    IdOutcome posted;
    TLQuestionData::askQuestionWithParams({{"courseId", "1"}, {"threadType", "course"}, {"type", "question"},
                                           {"content", "内容"}, {"title", "新问题"}},
                                          kStudentToken, posted.callback());
    ASSERT_TRUE(posted.wait());
    EXPECT_FALSE(posted.get<1>());
    // The post answers with an id and not with a record, so the later steps depend on this value.
    const QString id = posted.get<0>();
    ASSERT_FALSE(id.isEmpty());
    const auto requests = server_.requestsTo("POST", "/api/chaos_threads");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].formValue("title"), "新问题");

    ListOutcome list;
    TLQuestionData::requestCourseQuestionDataWithParams({{"start", "0"}, {"limit", "20"}}, QStringLiteral("1"), kStudentToken,
                                                        list.callback());
    ASSERT_TRUE(list.wait());
    ASSERT_TRUE(list.get<0>());
    EXPECT_EQ(list.get<0>()->first()->questionId, id);
    EXPECT_EQ(TLTotalFromJSON(list.get<1>()), 46u);

    Outcome<std::shared_ptr<TLQuestionData>, std::optional<os::Error>> fetched;
    TLQuestionData::requestThreadDataWithParams({{"courseId", "1"}, {"threadId", id}}, kStudentToken, fetched.callback());
    ASSERT_TRUE(fetched.wait());
    ASSERT_TRUE(fetched.get<0>());
    EXPECT_EQ(str(fetched.get<0>()->title), "新问题");
    // No nickname was posted, so the server must have taken the author from the token.
    EXPECT_EQ(str(fetched.get<0>()->nickname), demo::Accounts::kStudentNickname);
}

struct PostFailure {
    const char* name;
    QVariantMap form;
};

// The replies are not replaced here, so the refusals come from the server's own checks. In each
// case the caller gets an empty id together with an error.
TEST_F(ThreadRecordRequests, TheSchoolRefusesABadThreadAndTheIdIsEmpty) {
    const PostFailure failures[] = {
        {"no_title", {{"courseId", "1"}, {"threadType", "course"}, {"type", "question"}, {"content", "c"}, {"title", ""}}},
        {"unknown_course", {{"courseId", "99"}, {"threadType", "course"}, {"type", "question"}, {"title", "t"}}},
        {"wrong_kind", {{"targetId", "1"}, {"targetType", "classroom"}, {"threadType", "course"}, {"title", "t"}, {"type", "question"}}},
    };
    for (const PostFailure& c : failures) {
        IdOutcome posted;
        // The name streamed into the checks below tells which form failed, as all of them share
        // this one loop.
        TLQuestionData::askQuestionWithParams(c.form, kStudentToken, posted.callback());
        ASSERT_TRUE(posted.wait());
        EXPECT_TRUE(posted.get<0>().isEmpty()) << c.name;
        EXPECT_TRUE(posted.get<1>()) << c.name;
    }
}

// The reply is a valid object with status 200 but names no thread. An empty id alone could be
// taken for success, so an error must come with it.
TEST_F(ThreadRecordRequests, AReplyWithoutAThreadIdIsAnError) {
    server_.setReply("POST", "/api/chaos_threads", 200, R"({"ok": true})");
    IdOutcome posted;
    TLQuestionData::askQuestionWithParams({}, kStudentToken, posted.callback());
    ASSERT_TRUE(posted.wait());
    EXPECT_TRUE(posted.get<0>().isEmpty());
    EXPECT_TRUE(posted.get<1>());
}

// Lists the replies of thread 7, posts one and lists them again, so the count must go from 2 to 3.
TEST_F(ThreadRecordRequests, RepliesAreListedAndAPostedReplyFollows) {
    PostsOutcome before;
    TLQuestionPostData::requestQuestionPostWithParams({{"type", "course"}}, kStudentToken, QStringLiteral("7"),
                                                      before.callback());
    ASSERT_TRUE(before.wait());
    ASSERT_TRUE(before.get<0>());
    ASSERT_EQ(before.get<0>()->size(), 2);
    // The request keeps the server's order with 71 first; it is the course page that turns it
    // round.
    EXPECT_EQ(str(before.get<0>()->first()->postId), "71");
    EXPECT_EQ(server_.requestsTo("GET", "/api/thread/7/posts")[0].queryValue("type"), "course");

    PostOutcome sent;
    TLQuestionPostData::sendQuestionPostWithParams(
        {{"threadId", "7"}, {"threadType", "course"}, {"courseId", "1"}, {"content", "谢谢"}}, kStudentToken, sent.callback());
    ASSERT_TRUE(sent.wait());
    ASSERT_TRUE(sent.get<0>());
    EXPECT_FALSE(sent.get<1>());
    // The posted reply comes back as a full record, so its text and its thread can be checked
    // without another request.
    EXPECT_EQ(str(sent.get<0>()->content), "谢谢");
    EXPECT_EQ(str(sent.get<0>()->questionId), "7");

    PostsOutcome after;
    TLQuestionPostData::requestQuestionPostWithParams({}, kStudentToken, QStringLiteral("7"), after.callback());
    ASSERT_TRUE(after.wait());
    ASSERT_TRUE(after.get<0>());
    EXPECT_EQ(after.get<0>()->size(), 3);
}

// The kind sent with a reply has to match its thread. The forms send course thread 7 as "common",
// classroom thread 9 as "course", and an id, 404, that the server has no thread for.
TEST_F(ThreadRecordRequests, AReplyMustFitItsThread) {
    const QVariantMap forms[] = {
        {{"threadId", "7"}, {"threadType", "common"}, {"parentId", "0"}, {"content", "x"}},
        {{"threadId", "9"}, {"threadType", "course"}, {"courseId", "1"}, {"content", "x"}},
        {{"threadId", "404"}, {"threadType", "common"}, {"parentId", "0"}, {"content", "x"}},
    };
    for (const QVariantMap& form : forms) {
        PostOutcome sent;
        TLQuestionPostData::sendQuestionPostWithParams(form, kStudentToken, sent.callback());
        ASSERT_TRUE(sent.wait());
        // A refused reply gives a null record and an error, so a caller can test either one.
        EXPECT_FALSE(sent.get<0>());
        EXPECT_TRUE(sent.get<1>());
    }
}

// The number 1 is no reply record. The list must then be absent and not empty, so that a page can
// tell unreadable replies from a thread without replies.
TEST_F(ThreadRecordRequests, RepliesThatDoNotMapAreReportedNotEmpty) {
    server_.setReply("GET", "/api/thread/7/posts", 200, R"({"resources": [1]})");
    PostsOutcome outcome;
    TLQuestionPostData::requestQuestionPostWithParams({}, kStudentToken, QStringLiteral("7"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.get<0>());
    // The optional has to hold an error before it is dereferenced in the next check.
    ASSERT_TRUE(outcome.get<1>());
    // The domain marks a reply that arrived but could not be mapped, as opposed to a failed
    // transfer.
    EXPECT_EQ(outcome.get<1>()->domain(), kTLModelMappingErrorDomain);
}

// Both requests fill the same record type, but the ids mean different things. For an own thread,
// Id is the thread and threadId is empty. For an own reply, Id "91" is the reply and threadId "9"
// is the thread it belongs to.
TEST_F(ThreadRecordRequests, MyThreadsAndRepliesAreTopLevelArrays) {
    MineOutcome threads;
    TLMyQuestionData::requestAskQuestionWithToken(kStudentToken, {{"limit", "20"}, {"start", "0"}}, threads.callback());
    ASSERT_TRUE(threads.wait());
    ASSERT_TRUE(threads.get<0>());
    ASSERT_FALSE(threads.get<0>()->isEmpty());
    EXPECT_EQ(str(threads.get<0>()->first()->Id), "7");
    EXPECT_TRUE(threads.get<0>()->first()->threadId.isEmpty());

    MineOutcome replies;
    TLMyQuestionData::requestPostQuestionWithToken(kStudentToken, {{"limit", "20"}, {"start", "0"}}, replies.callback());
    ASSERT_TRUE(replies.wait());
    ASSERT_TRUE(replies.get<0>());
    ASSERT_EQ(replies.get<0>()->size(), 1);
    EXPECT_EQ(str(replies.get<0>()->first()->threadId), "9");
    EXPECT_EQ(str(replies.get<0>()->first()->Id), "91");
    EXPECT_EQ(server_.requestsTo("GET", "/api/chaos_threads_posts/getThreadPosts").size(), 1u);

    // An object where an array is expected gives neither a list nor an error. Callers must
    // therefore handle both being absent and cannot rely on the error alone.
    server_.setReply("GET", "/api/chaos_threads/getThreads", 200, R"({"resources": []})");
    MineOutcome notArray;
    TLMyQuestionData::requestAskQuestionWithToken(kStudentToken, {}, notArray.callback());
    ASSERT_TRUE(notArray.wait());
    EXPECT_FALSE(notArray.get<0>());
    EXPECT_FALSE(notArray.get<1>());
}

// The notices are not merged by user. User 7 appears three times in the expected list, and the
// order of the notices is kept.
TEST_F(ThreadRecordRequests, NoticesComeWithTheirRepeatedUsers) {
    NoticesOutcome outcome;
    TLNotificationsData::requestFriendsDataByParameters({{"type", "user-follow"}}, kStudentToken, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.get<0>());
    QStringList users;
    for (const auto& notice : outcome.get<0>()->notisArray)
        users.append(notice->userId);
    EXPECT_EQ(users, (QStringList{"7", "7", "7", "9"}));
    EXPECT_EQ(server_.requestsTo("GET", "/api/me/notifications")[0].queryValue("type"), "user-follow");

    // A token the server does not know must give a null result with an error, not an empty set of
    // notices.
    NoticesOutcome refused;
    TLNotificationsData::requestFriendsDataByParameters({}, QStringLiteral("unknown-token"), refused.callback());
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.get<0>());
    EXPECT_TRUE(refused.get<1>());
}

// Checks the order and types of the course feed and, for each entry, the part of its properties
// that belongs to its type: a lesson, a thread or a test result. The classroom feed has its own
// request but gives the same record type.
TEST_F(ThreadRecordRequests, StudyStatusesKeepTheFiveShownTypes) {
    StatusOutcome course;
    TLStudyTrendData::requestStudyListWithCourseId(QStringLiteral("1"), kStudentToken, course.callback());
    ASSERT_TRUE(course.wait());
    ASSERT_TRUE(course.get<0>());
    QStringList types;
    for (const auto& status : *course.get<0>())
        types.append(status->type);
    EXPECT_EQ(types, (QStringList{"start_learn_lesson", "teacher_thread_post", "reviewed_testpaper"}));
    const auto& first = *course.get<0>()->first();
    // Properties and lesson are each checked before use, because a status may lack either and the
    // next line follows both.
    ASSERT_TRUE(first.properties);
    ASSERT_TRUE(first.properties->lesson);
    EXPECT_EQ(str(first.properties->lesson->title), "曝光三要素");
    EXPECT_EQ(str(course.get<0>()->at(1)->properties->thread->questionId), "7");
    EXPECT_EQ(str(course.get<0>()->at(2)->properties->result.value("score").toString()), "80");
    // The caller passes no limit; the request adds 10000 by itself.
    EXPECT_EQ(server_.requestsTo("GET", "/api/course/1/status")[0].queryValue("limit"), "10000");

    StatusOutcome classroom;
    TLStudyTrendData::requestClassStudyListWithCoursedId(QStringLiteral("1"), kStudentToken, classroom.callback());
    ASSERT_TRUE(classroom.wait());
    ASSERT_TRUE(classroom.get<0>());
    EXPECT_EQ(classroom.get<0>()->size(), 3);
}

// Both feeds meet the same server error but report it differently. The course call gives no list
// and an error, while the classroom call gives an empty list and an error. Whoever reads a
// classroom feed must look at the error, since the list alone looks like a feed with no entries.
TEST_F(ThreadRecordRequests, FailedStatusFeedsDifferByKind) {
    server_.setReply("GET", "/api/course/1/status", 500, R"({"error": {"code": 1, "message": "x"}})");
    server_.setReply("GET", "/api/classrooms/1/status", 500, R"({"error": {"code": 1, "message": "x"}})");
    StatusOutcome course;
    StatusOutcome classroom;
    // Both requests are started before either is waited for, so each needs an Outcome of its own.
    TLStudyTrendData::requestStudyListWithCourseId(QStringLiteral("1"), kStudentToken, course.callback());
    TLStudyTrendData::requestClassStudyListWithCoursedId(QStringLiteral("1"), kStudentToken, classroom.callback());
    ASSERT_TRUE(course.wait());
    ASSERT_TRUE(classroom.wait());
    EXPECT_FALSE(course.get<0>());
    EXPECT_TRUE(course.get<1>());
    ASSERT_TRUE(classroom.get<0>());
    EXPECT_TRUE(classroom.get<0>()->isEmpty());
    EXPECT_TRUE(classroom.get<1>());
}

// The id contains "../", which would lead to another path if it were joined in unescaped.
TEST_F(ThreadRecordRequests, IdentifiersStayInTheirOwnPathSegment) {
    PostsOutcome outcome;
    TLQuestionPostData::requestQuestionPostWithParams({}, kStudentToken, QStringLiteral("../users/3"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.get<1>());
    // Exactly one request may have arrived. The check below then uses rfind from position 0, which
    // matches just at the start of the path.
    ASSERT_EQ(server_.requests().size(), 1u);
    // The id travels escaped inside "thread/<id>/posts"; no other path is reached.
    EXPECT_EQ(server_.requests()[0].path.rfind("/api/thread/", 0), 0u);
    EXPECT_TRUE(server_.requestsTo("GET", "/api/users/3/posts").empty());
}

}  // namespace
