// The school-wide course settings: the mapping of a realistic reply and the
// "setting/course" request with the configuration's user token.
#include "Models/TLCourseSettingData.h"
#include "tests/Models/site_test_support.h"

namespace {

using sitetest::isMappingError;
using sitetest::json;
using sitetest::Outcome;

using SettingsOutcome = Outcome<std::shared_ptr<TLCourseSettingData>, std::optional<os::Error>>;

// Switches and amounts stay text after mapping, for example "1" for an enabled flag and "500" for
// the live capacity. Code that reads them has to compare or convert texts, not test a bool or a
// number.
TEST(CourseSettingReply, RealisticReplyMapsEveryField) {
    std::optional<os::Error> error;
    const auto s = TLCourseSettingData::modelFromJSON(sitetest::fixture(QStringLiteral("course_setting.json")), &error);
    ASSERT_TRUE(s);
    EXPECT_FALSE(error);
    EXPECT_EQ(s->welcomeMessageBody, QStringLiteral("欢迎加入本课程，祝学习愉快！"));
    EXPECT_EQ(s->teacherSearchOrder, QStringLiteral("0"));
    EXPECT_EQ(s->teacherModifyPrice, QStringLiteral("1"));
    EXPECT_EQ(s->teacherManageStudent, QStringLiteral("0"));
    EXPECT_EQ(s->teacherExportStudent, QStringLiteral("0"));
    EXPECT_EQ(s->studentDownloadMedia, QStringLiteral("1"));
    EXPECT_EQ(s->exploreDefaultOrderBy, QStringLiteral("latest"));
    EXPECT_EQ(s->freeCourseNologinView, QStringLiteral("1"));
    EXPECT_EQ(s->relatedCourses, QStringLiteral("0"));
    EXPECT_EQ(s->coursesPrice, QStringLiteral("0"));
    EXPECT_EQ(s->allowAnonymousPreview, QStringLiteral("1"));
    EXPECT_EQ(s->testpaperCopyEnabled, QStringLiteral("0"));
    EXPECT_EQ(s->customChapterEnabled, QStringLiteral("1"));
    EXPECT_EQ(s->showStudentNumEnabled, QStringLiteral("1"));
    EXPECT_EQ(s->chapterName, QStringLiteral("章"));
    EXPECT_EQ(s->partName, QStringLiteral("节"));
    EXPECT_TRUE(s->userinfoFields.isEmpty());
    EXPECT_EQ(s->userinfoFieldNameArray.size(), 5);
    // The elements are generic values, not plain strings, so each has to be converted when it is
    // read.
    EXPECT_EQ(s->userinfoFieldNameArray.at(0).toString(), QStringLiteral("truename"));
    EXPECT_EQ(s->liveCourseEnabled, QStringLiteral("1"));
    EXPECT_EQ(s->liveStudentCapacity, QStringLiteral("500"));
}

// Covers each mismatch in one reply: a list, a number, a bool, an object and null where text
// belongs, and a text and an object where a list belongs.
TEST(CourseSettingReply, EveryFieldConvertsLeniently) {
    // Wrong kinds leave their fields empty; the settings still map.
    const auto s = TLCourseSettingData::modelFromJSON(json(R"({
        "welcome_message_body": ["x"], "show_student_num_enabled": 1, "custom_chapter_enabled": true,
        "chapter_name": {"a": 1}, "part_name": null, "userinfoFields": "truename",
        "userinfoFieldNameArray": {"0": "truename"}, "live_student_capacity": 500})"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->welcomeMessageBody.isEmpty());
    EXPECT_TRUE(s->showStudentNumEnabled.isEmpty());
    EXPECT_TRUE(s->customChapterEnabled.isEmpty());
    EXPECT_TRUE(s->chapterName.isEmpty());  // the directories then copy an empty name
    EXPECT_TRUE(s->partName.isEmpty());
    EXPECT_TRUE(s->userinfoFields.isEmpty());
    // An object with index-like keys, {"0": "truename"}, is not rebuilt into a list; its one entry
    // is dropped and the list stays empty.
    EXPECT_TRUE(s->userinfoFieldNameArray.isEmpty());
    // A number is dropped even though its text would be usable: 500 leaves the capacity empty and
    // does not become "500".
    EXPECT_TRUE(s->liveStudentCapacity.isEmpty());
}

class CourseSettingRequestTest : public sitetest::SchoolTest {};

// The request takes no token argument. It reads the configured token at each call and sends the
// same text under two header names. Without a login it still goes out, and the settings still map.
TEST_F(CourseSettingRequestTest, SendsTheConfiguredUserToken) {
    struct Case {
        const char* name;
        QString token;
    };
    const Case cases[] = {{"logged in", QStringLiteral("demo-user-3-token")}, {"nobody logged in", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows use the same server, so the first row's request must be gone before
        // onlyRequest() is asked for the second.
        server_.clearRequests();
        TLConfig::sharedConfig()->setUserToken(c.token);
        SettingsOutcome outcome;
        TLCourseSettingData::requestCourseSettingDataCallback(outcome.callback());
        ASSERT_TRUE(outcome.wait());
        const demo::RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/api/setting/course");
        EXPECT_TRUE(request.rawQuery.empty());
        // With no login both sides are empty texts, which does not tell an absent header from an
        // empty one. The hasHeader() check below settles that: no token means no X-Auth-Token
        // header at all.
        EXPECT_EQ(request.header("X-Auth-Token"), c.token.toStdString());
        EXPECT_EQ(request.header("Auth-Token"), c.token.toStdString());
        EXPECT_EQ(request.hasHeader("X-Auth-Token"), !c.token.isEmpty());
        ASSERT_TRUE(outcome.get<0>());
        EXPECT_FALSE(outcome.error());
        EXPECT_EQ(outcome.get<0>()->showStudentNumEnabled, QStringLiteral("1"));
        EXPECT_EQ(outcome.get<0>()->chapterName, QStringLiteral("章"));
    }
}

// Each row names the error domain and code that must reach the caller, and in no row may a
// settings object come with them.
TEST_F(CourseSettingRequestTest, RepliesThatAreNoSettingsGiveAnError) {
    // With status 200 a list, a bare text and a body that is not JSON all end in the same code,
    // InvalidJSONDictionary, because the settings need an object at the top. The 401 reply brings
    // its own error object, whose code 5 is passed on instead of the status. The 500 reply has no
    // readable body and gives an error of the URL domain.
    const sitetest::FailingReply cases[] = {
        {"a list", 200, R"([{"chapter_name": "章"}])", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary)},
        {"a text", 200, R"("settings")", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary)},
        {"not JSON", 200, "<html></html>", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary)},
        {"expired login", 401, R"({"error": {"code": 5, "message": "x"}})", os::kCocoaErrorDomain, 5},
        {"server failure", 500, "oops", os::kURLErrorDomain, -1011},
    };
    for (const sitetest::FailingReply& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the previous row on the same route, so it has to be set before the
        // request is sent.
        server_.setReply("GET", "/api/setting/course", c.status, c.body);
        SettingsOutcome outcome;
        TLCourseSettingData::requestCourseSettingDataCallback(outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.get<0>());
        sitetest::expectError(outcome.error(), c);
    }
}

}  // namespace
