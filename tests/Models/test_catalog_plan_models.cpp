// The course plan record and its five requests against the demo school.

#include "Models/TLCProjectData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using catalogtest::CatalogListOutcome;
using jsontest::json;
using lessonstest::expectServerError;
using lessonstest::kServerError;
using catalogtest::isMappingError;
using catalogtest::str;
using modeltest::RecordOutcome;

// Maps a reply that is expected to succeed and records a failure together with its text. It
// returns an empty plan when mapping fails, so callers can dereference the result directly.
// Replies that are meant to fail have to call modelFromJSON themselves, as this helper would
// report them.
std::shared_ptr<TLCProjectData> plan(const char* reply) {
    std::optional<os::Error> error;
    auto mapped = TLCProjectData::modelFromJSON(json(reply), &error);
    EXPECT_TRUE(mapped) << reply << ": " << (error ? str(error->localizedDescription()) : "");
    EXPECT_FALSE(error) << reply;
    return mapped ? mapped : std::make_shared<TLCProjectData>();
}

// Checks the join codes in both directions, from the reply's text to a number and from the number
// back to text. The way back is not lossless: "member.expired" becomes 404 and is written back as
// "unknown".
TEST(PlanMapping, AccessCodesFollowTheJoinTable) {
    struct Case {
        const char* reply;
        quint64 code;
        const char* text;  // written back
    };
    // The eight known texts map to 0 through 7. A code that is unknown or null gives 404, but a
    // missing code, or no access object at all, gives 0 and so counts as success. Null and missing
    // must therefore not be treated alike.
    const Case cases[] = {
        {R"({"access": {"code": "success"}})", 0, "success"},
        {R"({"access": {"code": "user.not_login"}})", 1, "user.not_login"},
        {R"({"access": {"code": "user.locked"}})", 2, "user.locked"},
        {R"({"access": {"code": "course.unpublished"}})", 3, "course.unpublished"},
        {R"({"access": {"code": "course.closed", "msg": "课程已关闭"}})", 4, "course.closed"},
        {R"({"access": {"code": "course.buy_expired"}})", 5, "course.buy_expired"},
        {R"({"access": {"code": "course.expired"}})", 6, "course.expired"},
        {R"({"access": {"code": "course.not_buyable"}})", 7, "course.not_buyable"},
        {R"({"access": {"code": "member.expired"}})", 404, "unknown"},
        {R"({"access": {"code": null}})", 404, "unknown"},
        {R"({"access": {"msg": "x"}})", 0, "success"},
        {R"({"id": "1"})", 0, "success"},
    };
    for (const Case& c : cases) {
        const auto mapped = plan(c.reply);
        EXPECT_EQ(mapped->accessCode, c.code) << c.reply;
        EXPECT_EQ(str(TLCProjectData::accessCodeText(mapped->accessCode)), c.text) << c.reply;
    }
    EXPECT_EQ(plan(R"({"access": {"code": "course.closed", "msg": "课程已关闭"}})")->accessMsg, QStringLiteral("课程已关闭"));
    // A number with all bits set belongs to no code, and the lookup has to fall back to "unknown"
    // for it as well.
    EXPECT_EQ(str(TLCProjectData::accessCodeText(~quint64(0))), "unknown");
}

// Covers the fields that are converted, not copied. A task count of 12 and one of "12" both end up
// as the text "12", and a learn mode that is unknown or absent becomes the default mode.
TEST(PlanMapping, ConvertedFields) {
    EXPECT_EQ(plan(R"({"publishedTaskNum": 12})")->publishedTaskNum, QStringLiteral("12"));
    EXPECT_EQ(plan(R"({"publishedTaskNum": "12"})")->publishedTaskNum, QStringLiteral("12"));
    EXPECT_EQ(plan(R"({"learnMode": "lockMode"})")->learnMode, TLCProjectData::LearnModeLock);
    EXPECT_EQ(plan(R"({"learnMode": "freeMode"})")->learnMode, TLCProjectData::LearnModeFree);
    EXPECT_EQ(plan(R"({"learnMode": "other"})")->learnMode, TLCProjectData::LearnModeDefault);
    EXPECT_EQ(plan(R"({"id": "1"})")->learnMode, TLCProjectData::LearnModeDefault);
    EXPECT_TRUE(plan(R"({"isHot": true})")->isHot);
    EXPECT_FALSE(plan(R"({"id": "1"})")->isHot);

    // Services never fail the plan.
    const char* const badServices[] = {
        R"({"id": "1", "services": [{"code": "a", "fullName": "作业批改"}, {"code": 5}]})",
        R"({"id": "1", "services": [{"code": "a"}, "b"]})",
        R"({"id": "1", "services": "homeworkReview"})",
        R"({"id": "1", "services": null})",
    };
    // One bad entry empties the whole list. The first reply has a well-formed service before the
    // broken one, and still no service is kept, while the course id shows that the rest of the
    // plan was mapped.
    for (const char* reply : badServices) {
        const auto mapped = plan(reply);
        EXPECT_EQ(mapped->courseId, QStringLiteral("1")) << reply;
        EXPECT_TRUE(mapped->services.isEmpty()) << reply;
    }
    EXPECT_EQ(plan(R"({"services": [{"code": "a", "fullName": "作业批改"}]})")->services.at(0)->fullName,
              QStringLiteral("作业批改"));

    // Plain fields take text only: anything else fails the plan.
    for (const char* reply : {R"({"id": 1})", R"({"studentNum": 5})", R"({"goals": "a"})", R"({"teachers": [{"id": 1}]})",
                              R"({"courseSet": "1"})", R"({"learningExpiryDate": {"expired": "x"}})"}) {
        // A fresh error for each reply, so that a leftover from the previous one cannot pass the
        // check. The nested teachers, course set and expiry date are strict too, in contrast to
        // the services above: one wrong type inside them fails the plan.
        std::optional<os::Error> error;
        EXPECT_FALSE(TLCProjectData::modelFromJSON(json(reply), &error)) << reply;
        EXPECT_TRUE(isMappingError(error)) << reply;
    }
}

// A plan is hot when its student count equals the highest in the list, so ties mark several: 5, 9,
// 9 marks both nines, and 0, 0 marks both. A plan on its own is not marked, whatever its count.
TEST(PlanMapping, HotPlansAreTheMostJoined) {
    struct Case {
        std::vector<const char*> students;
        std::vector<bool> hot;
    };
    // Counts are text but compared as numbers. Among "20", "3" and "7" the first is hot, whereas a
    // text comparison would pick "7". An empty count loses against "3", and an empty list is
    // accepted.
    const Case cases[] = {
        {{"5", "9", "9"}, {false, true, true}},
        {{"12"}, {false}},
        {{"0", "0"}, {true, true}},
        {{"", "3"}, {false, true}},
        {{"20", "3", "7"}, {true, false, false}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QList<std::shared_ptr<TLCProjectData>> plans;
        for (const char* students : c.students) {
            plans.append(std::make_shared<TLCProjectData>());
            // The list holds shared pointers, so writing through back() changes the plan that was
            // just appended.
            plans.back()->studentNum = QString::fromUtf8(students);
        }
        // Marks the plans in place. The loop below reads isHot from the same objects, in the same
        // order as the input counts.
        TLCProjectData::markHotProjects(plans);
        std::vector<bool> hot;
        for (const auto& p : plans)
            hot.push_back(p->isHot);
        EXPECT_EQ(hot, c.hot) << c.students.size();
    }
}

// Adds nothing to its base. It groups the request tests under one suite name and inherits the demo
// server and the header checks.
class PlanRequest : public lessonstest::SchoolRequestTest {};

// Follows one plan from the demo school through the request, the mapping and the archive. Later
// checks index into the lists and dereference nested records, so each is preceded by an ASSERT on
// its size or presence.
TEST_F(PlanRequest, OnePlanCarriesEverythingTheIntroPageShows) {
    RecordOutcome<TLCProjectData> outcome;
    TLCProjectData::requesetCourseProjectWithCProjectId(QStringLiteral("2"), QStringLiteral("student-token"),
                                                        outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.model) << (outcome.error ? str(outcome.error->localizedDescription()) : "");
    EXPECT_FALSE(outcome.error);
    // A reference into the outcome's model, not a copy. It is used down to the end of the test, so
    // the outcome has to keep its model until then.
    const TLCProjectData& p = *outcome.model;
    EXPECT_EQ(p.courseId, QStringLiteral("2"));
    EXPECT_EQ(p.title, QStringLiteral("进阶班"));
    EXPECT_EQ(p.price, QStringLiteral("199.00"));
    EXPECT_EQ(p.originPrice, QStringLiteral("299.00"));
    EXPECT_EQ(p.vipLevelId, QStringLiteral("1"));
    EXPECT_EQ(p.publishedTaskNum, QStringLiteral("3"));  // sent as a number
    ASSERT_EQ(p.services.size(), 3);
    EXPECT_EQ(p.services.at(0)->shortName, QStringLiteral("练"));
    ASSERT_EQ(p.teachers.size(), 2);
    EXPECT_EQ(p.teachers.at(1)->nickname, QStringLiteral("王芳"));
    ASSERT_TRUE(p.creator);
    EXPECT_EQ(p.creator->nickname, QStringLiteral("李明"));
    ASSERT_TRUE(p.courseSet);
    EXPECT_EQ(p.courseSet->courseId, QStringLiteral("1"));
    ASSERT_TRUE(p.learningExpiryDate);
    EXPECT_EQ(p.learningExpiryDate->expiryDays, QStringLiteral("365"));
    EXPECT_EQ(p.audiences, QStringList{QStringLiteral("有一定基础的摄影爱好者")});
    EXPECT_EQ(p.learnMode, TLCProjectData::LearnModeLock);
    EXPECT_EQ(p.accessCode, TLCProjectData::AccessSuccess);

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/courses/2");
    // The plan id is part of the path, and the request adds no query of its own.
    EXPECT_TRUE(request.rawQuery.empty());
    expectRestHeaders(request, "student-token", true);

    // Archived in the data cache and read back, the plan is the same.
    const auto restored = TLCProjectData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLCProjectData::archivedValue(outcome.model))));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == p);
    // The change is made on a copy, so the restored plan stays as it was. Flipping isHot alone
    // makes the two unequal, which shows that the equality check above really covers this flag.
    auto changed = restored->copy();
    changed->isHot = !changed->isHot;
    EXPECT_FALSE(*changed == p);
}

TEST_F(PlanRequest, TheDemoPlansShowEachAccessState) {
    // By the join table these are success for plan 1, an expired buying period for plan 3, not
    // buyable for plan 4 and closed for plan 6.
    const std::pair<const char*, quint64> plans[] = {{"1", 0}, {"3", 5}, {"4", 7}, {"6", 4}};
    for (const auto& [id, code] : plans) {
        RecordOutcome<TLCProjectData> outcome;
        TLCProjectData::requesetCourseProjectWithCProjectId(QString::fromUtf8(id), QString(), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << id;
        ASSERT_TRUE(outcome.model) << id;
        EXPECT_EQ(outcome.model->accessCode, code) << id;
        // Ties message and code together in both directions: success has to come without a
        // message, and any other state has to bring one.
        EXPECT_EQ(outcome.model->accessMsg.isEmpty(), code == 0) << id;
    }
    // Four requests have been recorded by now, so all of them are walked through. An absent token
    // is expected as an empty one.
    for (const auto& request : server_.requests())
        expectRestHeaders(request, "", true);
}

// The marking needs the whole list, as it compares the plans with each other. With 128 and 46
// students the first is the only maximum, so it alone is hot.
TEST_F(PlanRequest, PlansOfACourseSetMarkTheMostJoined) {
    CatalogListOutcome<TLCProjectData> outcome;
    TLCProjectData::requestCourseProjectsById(QStringLiteral("1"), QStringLiteral("student-token"),
                                              outcome.listCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.models);
    ASSERT_EQ(outcome.models->size(), 2);
    EXPECT_EQ(outcome.models->at(0)->courseId, QStringLiteral("1"));
    EXPECT_TRUE(outcome.models->at(0)->isHot);   // 128 students
    EXPECT_FALSE(outcome.models->at(1)->isHot);  // 46

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/course_sets/1/courses");
    expectRestHeaders(request, "student-token", true);
}

// Covers the course set's list from reply to marking. The reply has to be a bare array: one
// wrapped in an object under "data" fails, and so does a list in which a single student count is a
// number.
TEST_F(PlanRequest, PlansOfACourseSetReplies) {
    struct Case {
        int status;
        const char* body;
        std::vector<bool> hot;  // empty with `none`: no list
        bool none;
        enum Error { None, Mapping, Server } error;
    };
    const Case cases[] = {
        {200, R"([{"studentNum": "5"}, {"studentNum": "9"}, {"studentNum": "9"}])", {false, true, true}, false, Case::None},
        {200, R"([{"studentNum": "9"}])", {false}, false, Case::None},
        {200, R"([{"studentNum": "0"}, {"studentNum": "0"}])", {true, true}, false, Case::None},
        {200, "[]", {}, false, Case::None},
        {200, R"([{"studentNum": "5"}, {"studentNum": 9}])", {}, true, Case::Mapping},
        {200, R"({"data": []})", {}, true, Case::Mapping},
        {500, kServerError, {}, true, Case::Server},
    };
    for (const Case& c : cases) {
        server_.setReply("GET", "/api/course_sets/8/courses", c.status, c.body);
        CatalogListOutcome<TLCProjectData> outcome;
        TLCProjectData::requestCourseProjectsById(QStringLiteral("8"), QString(), outcome.listCallback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        tltest::settle();
        EXPECT_EQ(outcome.calls, 1) << c.body;
        // Separates no list from an empty list. The reply "[]" delivers a list without plans and
        // without an error, while the failing rows deliver no list at all.
        EXPECT_EQ(!outcome.models, c.none) << c.body;
        // Stays empty when no list was delivered, which matches the empty expectation in the
        // failing rows, so one comparison serves every row.
        std::vector<bool> hot;
        if (outcome.models)
            for (const auto& p : *outcome.models)
                hot.push_back(p->isHot);
        EXPECT_EQ(hot, c.hot) << c.body;
        switch (c.error) {
        case Case::None: EXPECT_FALSE(outcome.error) << c.body; break;
        case Case::Mapping: EXPECT_TRUE(isMappingError(outcome.error)) << c.body; break;
        case Case::Server: expectServerError(outcome.error); break;
        }
    }
}

// Three plans come back and none is hot. Had the marking been applied, at least the plan with the
// highest count would be hot, so this tells the two list requests apart.
TEST_F(PlanRequest, PlansOfAClassroomAreAPlainList) {
    CatalogListOutcome<TLCProjectData> outcome;
    TLCProjectData::requestClassroomProjectsById(QStringLiteral("2"), QStringLiteral("t2"), outcome.listCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.models);
    ASSERT_EQ(outcome.models->size(), 3);
    for (const auto& p : *outcome.models)
        EXPECT_FALSE(p->isHot);  // only the course set's plans are marked
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/classrooms/2/courses");
    expectRestHeaders(request, "t2", true);

    // The single recorded request has been read before this point, because the failing request
    // below adds a second one to the server's record.
    server_.setReply("GET", "/api/classrooms/8/courses", 500, kServerError);
    CatalogListOutcome<TLCProjectData> failed;
    TLCProjectData::requestClassroomProjectsById(QStringLiteral("8"), QString(), failed.listCallback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.models);
    expectServerError(failed.error);
}

// No reply is set, so the demo school's own data answers. The ids are compared in order, and the
// total equals the number of plans delivered.
TEST_F(PlanRequest, MyCoursesOfTheDemoSchoolArePlans) {
    CatalogListOutcome<TLCProjectData> outcome;
    TLCProjectData::requestMyCourseByToken(QStringLiteral("student-token"), {}, outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.models);
    QStringList ids;
    for (const auto& p : *outcome.models)
        ids << p->courseId;
    EXPECT_EQ(ids, (QStringList{"1", "3", "5", "2"}));
    EXPECT_EQ(outcome.total, 4u);
}

TEST_F(PlanRequest, MyCoursesPassTheParametersAndReadThePagingTotal) {
    // Two plans but a total of 23: the total has to be read from paging and not counted from the
    // list, or a caller would take the first page for everything.
    server_.setReply("GET", "/api/me/courses", 200, R"({"data": [{"id": "1"}, {"id": "3"}], "paging": {"total": 23}})");
    CatalogListOutcome<TLCProjectData> outcome;
    // One parameter is a number and the other text. Both appear in the query as text, "0" and
    // "10", and the zero offset is sent, not left out.
    TLCProjectData::requestMyCourseByToken(QStringLiteral("student-token"),
                                           {{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), QStringLiteral("10")}},
                                           outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.models);
    EXPECT_EQ(outcome.models->size(), 2);
    EXPECT_EQ(outcome.total, 23u);
    EXPECT_FALSE(outcome.error);
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/me/courses");
    EXPECT_EQ(request.queryValue("offset"), "0");
    EXPECT_EQ(request.queryValue("limit"), "10");
    expectRestHeaders(request, "student-token", true);

    // Without paging the total falls back to 0, although one plan was delivered. A total of 0
    // therefore does not mean that the list is empty.
    server_.setReply("GET", "/api/me/courses", 200, R"({"data": [{"id": "1"}]})");
    CatalogListOutcome<TLCProjectData> noPaging;
    TLCProjectData::requestMyCourseByToken(QStringLiteral("t"), {}, noPaging.totalCallback());
    ASSERT_TRUE(noPaging.wait());
    // The value -1 stands for a missing list. It can't equal a real size, so the check fails
    // cleanly instead of dereferencing an absent list.
    EXPECT_EQ(noPaging.models ? noPaging.models->size() : -1, 1);
    EXPECT_EQ(noPaging.total, 0u);

    // On a server error the list is missing and the total is 0, so the error is what tells this
    // case from a reply without paging.
    server_.setReply("GET", "/api/me/courses", 500, kServerError);
    CatalogListOutcome<TLCProjectData> failed;
    TLCProjectData::requestMyCourseByToken(QStringLiteral("t"), {}, failed.totalCallback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.models);
    EXPECT_EQ(failed.total, 0u);
    expectServerError(failed.error);
}

// Both bodies arrive with status 200, so the failure comes from the content alone. JSON with a
// numeric id and text that is not JSON end in the same mapping error, without a model.
TEST_F(PlanRequest, OnePlanThatDoesNotMapGivesTheMappingError) {
    for (const char* body : {R"({"id": 2})", "not json"}) {
        server_.setReply("GET", "/api/courses/9", 200, body);
        RecordOutcome<TLCProjectData> outcome;
        TLCProjectData::requesetCourseProjectWithCProjectId(QStringLiteral("9"), QString(), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << body;
        EXPECT_FALSE(outcome.model) << body;
        EXPECT_TRUE(isMappingError(outcome.error)) << body;
    }
    // Replaces the last body for the same path. Now the status decides, and the caller gets the
    // server's error instead of the mapping error.
    server_.setReply("GET", "/api/courses/9", 500, kServerError);
    RecordOutcome<TLCProjectData> failed;
    TLCProjectData::requesetCourseProjectWithCProjectId(QStringLiteral("9"), QString(), failed.callback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.model);
    expectServerError(failed.error);
}

// This request takes no callback, so the test can only watch the server for its arrival. Settling
// afterwards leaves time for the reply to be handled and for an unwanted second request to show up
// before onlyRequest() is read.
TEST_F(PlanRequest, ViewTimeIsPatchedAndItsReplyDropped) {
    TLCProjectData::updateProjectLastViewTimeByCourseId(QStringLiteral("2"), QStringLiteral("student-token"));
    ASSERT_TRUE(server_.waitForRequestCount(1));
    tltest::settle();
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.path, "/api/courses/2/events/course_view");
    expectRestHeaders(request, "student-token", true);
}

// Sends one crafted identifier through the four requests that put an id in the path. It has to
// arrive as ..%2Fusers%2F1%3Fx%3D1. With a raw slash and question mark, the path could lead to
// users/1 and x=1 would become a query.
TEST_F(PlanRequest, CraftedIdentifiersStayInTheirSegment) {
    const QString crafted = QStringLiteral("../users/1?x=1");
    TLCProjectData::requesetCourseProjectWithCProjectId(crafted, QString());
    TLCProjectData::requestCourseProjectsById(crafted, QString());
    TLCProjectData::requestClassroomProjectsById(crafted, QString());
    TLCProjectData::updateProjectLastViewTimeByCourseId(crafted, QString());
    ASSERT_TRUE(server_.waitForRequestCount(4));
    tltest::settle();
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) {
        paths.push_back(request.path);
        // An empty query on each request shows that the question mark in the identifier did not
        // split the address.
        EXPECT_TRUE(request.rawQuery.empty()) << request.path;
    }
    // The four requests may arrive in any order, so the paths are sorted. In byte order the
    // underscore (0x5F) comes before "s" (0x73), which puts course_sets ahead of courses, and the
    // shorter plan path precedes the one it begins.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/classrooms/..%2Fusers%2F1%3Fx%3D1/courses",
                                               "/api/course_sets/..%2Fusers%2F1%3Fx%3D1/courses",
                                               "/api/courses/..%2Fusers%2F1%3Fx%3D1",
                                               "/api/courses/..%2Fusers%2F1%3Fx%3D1/events/course_view"}));
}

}  // namespace
