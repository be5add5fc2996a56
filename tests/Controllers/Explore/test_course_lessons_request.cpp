/*
 * Checks the request for a course's downloadable lessons against canned replies from the demo
 * server: the query and headers sent, the records parsed, and the errors handed back. The
 * fixture's request() turns the callback into a returned Outcome by waiting until the callback has
 * run. A test therefore sets its reply first, calls request() and then inspects the Outcome and
 * the requests the server recorded.
 */
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using coursetest::str;

class LessonsRequest : public coursetest::CourseTest {
protected:
    struct Outcome {
        // Tells a callback that never came from one that brought neither lessons nor an error.
        bool called = false;
        std::optional<QList<std::shared_ptr<TLDownLessonsData>>> lessons;
        quint64 total = 0;
        std::optional<os::Error> error;
    };
    Outcome request(const QVariantMap& parameters) {
        Outcome outcome;
        TLDownLessonsData::requestLessonsDataByCourseID(
            QStringLiteral("999"), parameters, [&](auto lessons, quint64 total, auto error) {
                outcome.called = true;
                outcome.lessons = std::move(lessons);
                outcome.total = total;
                outcome.error = std::move(error);
            });
        // An EXPECT, because the ASSERT macros work only in functions that return void.
        EXPECT_TRUE(tltest::waitUntil([&] { return outcome.called; }));
        return outcome;
    }
};

TEST_F(LessonsRequest, AsksTheRestApiWithTheGivenQueryOnly) {
    // The user is logged in on purpose: only then does the absence of both token headers below
    // show that this request leaves the token out.
    logIn();
    reply("GET", "/api/lessons",
          R"({"resources":[{"id":"1","type":"live","startTime":"1700000000","endTime":"1700003600","title":"直播课",)"
          R"("uploadFile":{"id":"9","storage":"cloud"}},{"id":"2","type":"video"}],"total":"2"})");
    const Outcome outcome = request({{QStringLiteral("courseId"), QStringLiteral("6")},
                                     {QStringLiteral("status"), QStringLiteral("published")}});
    ASSERT_TRUE(outcome.lessons);
    ASSERT_EQ(outcome.lessons->size(), 2);
    EXPECT_FALSE(outcome.error);
    // The reply gives the total as the string "2", and it arrives as a number.
    EXPECT_EQ(outcome.total, 2u);
    const TLDownLessonsData& live = *outcome.lessons->at(0);
    EXPECT_EQ(str(live.Id), "1");
    EXPECT_EQ(str(live.type), "live");
    EXPECT_EQ(str(live.startTime), "1700000000");
    EXPECT_EQ(str(live.endTime), "1700003600");
    ASSERT_TRUE(live.uploadFile);
    EXPECT_EQ(str(live.uploadFile->storage), "cloud");

    const auto requests = server_.requestsTo("GET", "/api/lessons");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryValue("courseId"), "6");
    EXPECT_EQ(requests[0].queryValue("status"), "published");
    EXPECT_EQ(requests[0].rawQuery.find("999"), std::string::npos) << "the identifier argument is not sent";
    EXPECT_FALSE(requests[0].hasHeader("Auth-Token"));
    EXPECT_FALSE(requests[0].hasHeader("X-Auth-Token"));
}

TEST_F(LessonsRequest, FailuresAndBadListsBringTheirErrors) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    // In the second case the status is 200 and the first element is fine, yet the 7 beside it is
    // no object, and that fails the whole list.
    const Case cases[] = {
        {"server error", 500, R"({"error":{"code":1001,"message":"出错了"}})"},
        {"an element that is no record", 200, R"({"resources":[{"id":"1"},7],"total":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply("GET", "/api/lessons", c.body, c.status);
        const Outcome outcome = request({});
        // A failure hands over no lessons, only the error.
        EXPECT_TRUE(!outcome.lessons || outcome.lessons->isEmpty());
        EXPECT_TRUE(outcome.error);
        // The total is checked for the server error only; the other reply carries a total of its
        // own, and its value is left open here.
        if (c.status != 200) {
            EXPECT_EQ(outcome.total, 0u);
        }
    }
}

}  // namespace
