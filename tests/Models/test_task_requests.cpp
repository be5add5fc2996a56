// The task requests against the demo school: what they send and what their
// callbacks receive.

#include "Models/TLPTaskData.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

using namespace lessonstest;

namespace {

// A subclass receives its own class from the requests.
class ProbeTaskData : public TLModel<ProbeTaskData, TLPTaskData> {
public:
    // inherit() starts from the task's own schema, so a probe object is filled from the same reply
    // keys as its base. The class name is what sets it apart, and the subclass test below compares
    // exactly that.
    static TLModelSchema buildModelSchema() {
        return TLSchemaBuilder<ProbeTaskData>(QStringLiteral("ProbeTaskData")).inherit(TLPTaskData::modelSchema()).build();
    }
};

}  // namespace

class TaskRequestTest : public SchoolRequestTest {};

// Task 6 of demo plan 1 is a live task, so its reply exercises the nested activity object as well
// as the flat text fields.
TEST_F(TaskRequestTest, TaskByPlanAndIdIsAVersionedGetWithTheUserToken) {
    RecordOutcome<TLPTaskData> outcome;
    TLPTaskData::requestTaskDataByCourseId(QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("student-token"),
                                           outcome.callback());
    // The callback arrives later, so nothing in outcome can be read before wait() returns true.
    // The ASSERT form ends the test here instead of judging an outcome that was never filled.
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    // The message is put together only when the assertion fails. It tests error first because a
    // missing model does not imply an error.
    ASSERT_TRUE(outcome.model) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->taskId, QStringLiteral("6"));
    EXPECT_EQ(outcome.model->type, QStringLiteral("live"));
    // activity is dereferenced on the next line, so its absence has to stop the test.
    ASSERT_TRUE(outcome.model->activity);
    EXPECT_EQ(outcome.model->activity->replayStatus, QStringLiteral("ungenerated"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/courses/1/tasks/6");
    EXPECT_TRUE(request.rawQuery.empty());
    expectRestHeaders(request, "student-token", true);
}

TEST_F(TaskRequestTest, IdentifiersStayInTheirOwnPathSegments) {
    // Identifiers come from records, pushes and pages: none may reach another path.
    RecordOutcome<TLPTaskData> outcome;
    // A slash inside an identifier goes out as %2F, so "1/../../users" stays one segment and its
    // dots can remain as they are. An identifier that is just ".." would be a parent step by
    // itself, so its dots are sent as %2E%2E.
    TLPTaskData::requestTaskDataByCourseId(QStringLiteral("1/../../users"), QStringLiteral(".."),
                                           QStringLiteral("student-token"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.model);
    // The server reads each identifier back as literal text in its segment.
    EXPECT_EQ(onlyRequest().path, "/api/courses/1%2F..%2F..%2Fusers/tasks/%2E%2E");
}

TEST_F(TaskRequestTest, FirstTrialTaskIsSentWithoutAToken) {
    // A token left on the shared client by an earlier request is removed.
    TLPTaskData::requestTaskDataByCourseId(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("student-token"));
    // This request has no callback, so its arrival at the server is the sign to wait for. Clearing
    // the record any earlier would let it turn up afterwards, next to the trial request.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    server_.clearRequests();

    RecordOutcome<TLPTaskData> outcome;
    TLPTaskData::requestFirstTrialTask(QStringLiteral("1"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->taskId, QStringLiteral("1"));
    EXPECT_EQ(outcome.model->isFree, QStringLiteral("1"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/courses/1/trial_tasks/first");
    expectRestHeaders(request, "", true);
}

// The callback still runs once, with both model and error empty. A caller therefore cannot take a
// missing error to mean that a task is there.
TEST_F(TaskRequestTest, PlanWithoutTrialTaskGivesNoTaskAndNoError) {
    RecordOutcome<TLPTaskData> outcome;
    TLPTaskData::requestFirstTrialTask(QStringLiteral("4"), outcome.callback());  // the demo plan 4 has none
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.model);
    EXPECT_FALSE(outcome.error);
}

struct TaskReplyCase {
    // Used as the last part of the generated test name, for example NotJSON. googletest wants
    // these unique and made of ASCII letters, digits and underscores only.
    const char* name;
    int status;
    const char* body;
    // What each request's callback gets: a task, a server error, a mapping
    // error, or nothing at all.
    enum Expect { Task, ServerError, MappingError, Nothing } byId, trial;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TaskReplyCase. A failing case then shows its reply body instead of the raw bytes of the struct.
void PrintTo(const TaskReplyCase& c, std::ostream* os) { *os << c.body; }

class TaskReplies : public SchoolRequestTest, public ::testing::WithParamInterface<TaskReplyCase> {};

TEST_P(TaskReplies, EachRequestReportsOnceWithATaskOrAnError) {
    const TaskReplyCase& c = GetParam();
    // Both routes give the same reply, so a difference between the two outcomes comes from the
    // requests themselves. The replies have to be set before anything is sent.
    server_.setReply("GET", "/api/courses/9/tasks/2", c.status, c.body);
    server_.setReply("GET", "/api/courses/9/trial_tasks/first", c.status, c.body);

    RecordOutcome<TLPTaskData> byId;
    RecordOutcome<TLPTaskData> trial;
    TLPTaskData::requestTaskDataByCourseId(QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("t"), byId.callback());
    TLPTaskData::requestFirstTrialTask(QStringLiteral("9"), trial.callback());
    // The two requests can be under way together. Each fills its own outcome, so the order in
    // which they finish does not matter.
    ASSERT_TRUE(byId.wait());
    ASSERT_TRUE(trial.wait());
    EXPECT_EQ(byId.calls, 1);
    EXPECT_EQ(trial.calls, 1);

    // An ASSERT inside this lambda returns from the lambda only, so the trial outcome is still
    // checked after the other one fails. That also requires the lambda to return void.
    const auto check = [](const RecordOutcome<TLPTaskData>& outcome, TaskReplyCase::Expect expect) {
        switch (expect) {
        case TaskReplyCase::Task:
            EXPECT_TRUE(outcome.model);
            EXPECT_FALSE(outcome.error);
            break;
        case TaskReplyCase::ServerError:
            EXPECT_FALSE(outcome.model);
            expectServerError(outcome.error);
            break;
        case TaskReplyCase::MappingError:
            EXPECT_FALSE(outcome.model);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
            break;
        case TaskReplyCase::Nothing:
            EXPECT_FALSE(outcome.model);
            EXPECT_FALSE(outcome.error);
            break;
        }
    };
    check(byId, c.byId);
    check(trial, c.trial);
}

// The two expectations differ in three rows. "{}" is a task when asked for by id but no trial
// task, while "[]" and text that is not JSON are mapping errors by id and give the trial request
// neither task nor error. A list with a task in it is a mapping error for both, and an error body
// is a server error under status 404 and 200 alike.
INSTANTIATE_TEST_SUITE_P(
    TaskRequests, TaskReplies,
    ::testing::Values(
        TaskReplyCase{"Task", 200, R"({"id": "2", "title": "t", "lock": false})", TaskReplyCase::Task, TaskReplyCase::Task},
        TaskReplyCase{"ServerErrorStatus", 404, kServerError, TaskReplyCase::ServerError,
                      TaskReplyCase::ServerError},
        TaskReplyCase{"ServerErrorIn200", 200, kServerError, TaskReplyCase::ServerError,
                      TaskReplyCase::ServerError},
        TaskReplyCase{"WrongTypedActivity", 200, R"({"id": "2", "activity": {"title": 3}})",
                      TaskReplyCase::MappingError, TaskReplyCase::MappingError},
        TaskReplyCase{"EmptyObject", 200, "{}", TaskReplyCase::Task, TaskReplyCase::Nothing},
        TaskReplyCase{"EmptyList", 200, "[]", TaskReplyCase::MappingError, TaskReplyCase::Nothing},
        TaskReplyCase{"ListOfTasks", 200, R"([{"id": "2"}])", TaskReplyCase::MappingError,
                      TaskReplyCase::MappingError},
        TaskReplyCase{"Scalar", 200, "12", TaskReplyCase::MappingError, TaskReplyCase::MappingError},
        TaskReplyCase{"NotJSON", 200, "<html>ok</html>", TaskReplyCase::MappingError, TaskReplyCase::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskRequestTest, TransportFailureReachesTheCallbackAsAnError) {
    server_.setDropConnection("GET", "/api/courses/1/tasks/3");
    RecordOutcome<TLPTaskData> outcome;
    TLPTaskData::requestTaskDataByCourseId(QStringLiteral("1"), QStringLiteral("3"), QString(), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.model);
    ASSERT_TRUE(outcome.error);
    // A lost connection has to stay distinguishable from a reply that could not be mapped, and the
    // error domain is what tells them apart.
    EXPECT_NE(outcome.error->domain(), kTLModelMappingErrorDomain);
}

TEST_F(TaskRequestTest, WithoutACallbackTheRequestIsStillSent) {
    TLPTaskData::requestFirstTrialTask(QStringLiteral("2"));
    // With no callback to wait for, the server's request count is the only evidence that the
    // request went out.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    EXPECT_EQ(onlyRequest().path, "/api/courses/2/trial_tasks/first");
}

TEST_F(TaskRequestTest, SubclassReceivesItsOwnClass) {
    RecordOutcome<ProbeTaskData> outcome;
    ProbeTaskData::requestTaskDataByCourseId<ProbeTaskData>(QStringLiteral("3"), QStringLiteral("33"), QString(),
                                                            outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    // The name is read from the received object's own schema, so a plain task handed over in place
    // of the subclass would show here.
    EXPECT_EQ(outcome.model->schema().className(), QStringLiteral("ProbeTaskData"));
    EXPECT_EQ(outcome.model->type, QStringLiteral("testpaper"));
}
