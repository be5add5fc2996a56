// The lesson request against the demo school.

#include "Models/TLLessonData.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

using namespace lessonstest;

// The empty subclass gives these cases a suite name of their own, while the server_ they talk to
// comes from SchoolRequestTest.
class LessonRequestTest : public SchoolRequestTest {};

TEST_F(LessonRequestTest, LessonIsAPlainRestGetWithEncryptionOnAndTheUserToken) {
    RecordOutcome<TLLessonData> outcome;
    TLLessonData::requestLessonAllDataByID(QStringLiteral("1"), QStringLiteral("student-token"), QVariantMap(),
                                           outcome.callback());
    // The answer arrives through the callback, so nothing in outcome may be read before wait() has
    // returned true. ASSERT stops the test here, because the later lines dereference
    // outcome.model.
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    // On a missing model the failure text shows the reported error. The inner check keeps the
    // message usable when neither a model nor an error came.
    ASSERT_TRUE(outcome.model) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->internalBaseClassIdentifier, QStringLiteral("1"));
    EXPECT_EQ(outcome.model->type, QStringLiteral("video"));
    // The demo school fills in its own address.
    EXPECT_EQ(outcome.model->mediaUri, server_.urlString(QStringLiteral("hls/lesson-1/playlist.m3u8")));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/lessons/1");
    // The caller passed an empty parameter map, so this query item must have been added by the
    // request method itself.
    EXPECT_EQ(request.queryValue("hls_encryption"), "1");
    expectRestHeaders(request, "student-token", false);
}

TEST_F(LessonRequestTest, GivenParametersGoIntoTheQueryBesideEncryption) {
    RecordOutcome<TLLessonData> outcome;
    // Here the token is a null QString, and the one given parameter has to travel next to the
    // added encryption item without replacing it.
    TLLessonData::requestLessonAllDataByID(QStringLiteral("6"), QString(), {{QStringLiteral("from"), QStringLiteral("app")}},
                                           outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_EQ(outcome.model->remainTime, QStringLiteral("3600"));
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/lessons/6");
    EXPECT_EQ(request.queryValue("hls_encryption"), "1");
    EXPECT_EQ(request.queryValue("from"), "app");
    expectRestHeaders(request, "", false);
}

struct LessonReplyCase {
    const char* name;
    int status;
    const char* body;
    enum Expect { Lesson, ServerError, MappingError } expect;
};

// gtest finds this by argument-dependent lookup and prints the reply body for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const LessonReplyCase& c, std::ostream* os) { *os << c.body; }

class LessonReplies : public SchoolRequestTest, public ::testing::WithParamInterface<LessonReplyCase> {};

TEST_P(LessonReplies, CallbackGetsTheLessonOrOneError) {
    // The canned reply has to be in place before the request goes out. Lesson 77 is used only by
    // these cases.
    server_.setReply("GET", "/api/lessons/77", GetParam().status, GetParam().body);
    RecordOutcome<TLLessonData> outcome;
    TLLessonData::requestLessonAllDataByID(QStringLiteral("77"), QStringLiteral("t"), QVariantMap(), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    // Success and failure alike must reach the callback exactly once.
    EXPECT_EQ(outcome.calls, 1);
    switch (GetParam().expect) {
    case LessonReplyCase::Lesson:
        EXPECT_TRUE(outcome.model);
        EXPECT_FALSE(outcome.error);
        break;
    case LessonReplyCase::ServerError:
        EXPECT_FALSE(outcome.model);
        expectServerError(outcome.error);
        break;
    case LessonReplyCase::MappingError:
        EXPECT_FALSE(outcome.model);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
        break;
    }
}

// The same kServerError body is expected to give a server error under status 500 and under 200, so
// the status alone does not decide. An empty list for remainTime still maps, while the number 300
// for length is refused. The lambda turns each name into the test's suffix, so names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    LessonRequests, LessonReplies,
    ::testing::Values(LessonReplyCase{"Lesson", 200, R"({"id": "77", "remainTime": []})", LessonReplyCase::Lesson},
                      LessonReplyCase{"ServerError", 500, kServerError, LessonReplyCase::ServerError},
                      LessonReplyCase{"ServerErrorIn200", 200, kServerError, LessonReplyCase::ServerError},
                      LessonReplyCase{"NumericLength", 200, R"({"id": "77", "length": 300})",
                                      LessonReplyCase::MappingError},
                      LessonReplyCase{"List", 200, R"([{"id": "77"}])", LessonReplyCase::MappingError},
                      LessonReplyCase{"NotJSON", 200, "<html></html>", LessonReplyCase::MappingError},
                      LessonReplyCase{"Empty", 204, "", LessonReplyCase::MappingError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LessonRequestTest, WithoutACallbackTheRequestIsStillSent) {
    TLLessonData::requestLessonAllDataByID(QStringLiteral("2"), QString(), QVariantMap());
    // Without a callback there is no outcome to wait for, so the server's request count is the
    // signal that the request arrived. Reading the recorded request before this could come too
    // early.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    EXPECT_EQ(onlyRequest().path, "/api/lessons/2");
}
