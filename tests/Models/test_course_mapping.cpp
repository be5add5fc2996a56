// Mapping and archiving of the course record of both screen generations.

#include "Models/TLCourseData.h"
#include "Models/V9TLCourseData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

namespace {

using catalogtest::isMappingError;
using jsontest::json;

// Runs one set of mapping and archiving checks on both course classes, so that the two keep the
// same rules. Each typed test is built once per class, with TypeParam naming the class: it maps a
// fixture or a short inline reply and then looks at the fields or at the error. Where the classes
// are meant to differ, in how they read a teacher, a plain test names them directly. The last test
// archives a course and reads it back, both as its own class and as the other one.
template <class T>
class CourseMapping : public ::testing::Test {};

using Generations = ::testing::Types<TLCourseData, V9TLCourseData>;
// Has to stand before the typed tests, which are built from this list; a class added to the list
// gets all of them.
TYPED_TEST_SUITE(CourseMapping, Generations);

TYPED_TEST(CourseMapping, RealisticCourseFillsEveryField) {
    std::optional<os::Error> error;
    const auto course = TypeParam::modelFromJSON(catalogtest::fixture(QStringLiteral("courses/course_full.json")), &error);
    ASSERT_TRUE(course) << (error ? catalogtest::str(error->localizedDescription()) : "");
    EXPECT_FALSE(error);
    // One number for both classes: a field added to only one of them fails that class here.
    EXPECT_EQ(TypeParam::modelSchema().fields().size(), 63);

    EXPECT_EQ(course->courseId, QStringLiteral("2"));
    EXPECT_EQ(course->conversationId, QStringLiteral("5a1c0d2e9b7f2"));
    EXPECT_EQ(course->title, QStringLiteral("摄影入门 · 进阶班"));
    EXPECT_EQ(course->middlePicture, QUrl(QStringLiteral("http://127.0.0.1:18080/files/course/2-middle.jpg")));
    EXPECT_EQ(course->price, QStringLiteral("199.00"));
    EXPECT_EQ(course->goals, QStringList({QStringLiteral("掌握常用构图"), QStringLiteral("理解色彩搭配")}));
    // Goals become a list of texts, but the teacher identifiers stay a JSON array, so they are
    // compared as JSON.
    EXPECT_EQ(course->teacherIds, json(R"(["1"])").toArray());
    EXPECT_EQ(course->memberIsLearned, QStringLiteral("1"));
    EXPECT_EQ(course->lastViewTime, QStringLiteral("1768700000"));
    EXPECT_EQ(course->joinedType, QStringLiteral("classroom"));
    EXPECT_EQ(course->classroomTitle, QStringLiteral("摄影全能班"));
    EXPECT_EQ(course->courseSetId, QStringLiteral("1"));
    EXPECT_EQ(course->vipLevelId, QStringLiteral("1"));
    ASSERT_EQ(course->teachers.size(), 1);

    // Every field the reply sends was stored: none archives as empty.
    const QJsonObject stored = course->encodeWithCoder();
    for (const TLFieldSpec& field : TypeParam::modelSchema().fields())
        EXPECT_FALSE(stored.value(field.name).isNull()) << catalogtest::str(field.name);
}

// A plain test, because the same reply must give different results in the two classes.
TEST(CourseMappingGenerations, TeachersMapAsEachGenerationsTeacherClass) {
    const QJsonValue reply = json(R"({"id": "1", "teachers": [{"id": "3", "nickname": "N",
        "smallAvatar": "http://127.0.0.1/s.png", "avatar": "http://127.0.0.1/a.png"}]})");
    const auto second = V9TLCourseData::modelFromJSON(reply);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->teachers.size(), 1);
    EXPECT_EQ(second->teachers.at(0)->userIdentifier, QStringLiteral("3"));
    EXPECT_EQ(second->teachers.at(0)->nickname, QStringLiteral("N"));
    EXPECT_EQ(second->teachers.at(0)->smallAvatar, QUrl(QStringLiteral("http://127.0.0.1/s.png")));

    // The first generation reads the mobile API's "user." paths: a flat object leaves them empty.
    const auto first = TLCourseData::modelFromJSON(reply);
    ASSERT_TRUE(first);
    // The teacher is still in the list, only with empty fields. A path that finds nothing is not
    // an error, so the size alone does not show that a teacher was understood.
    ASSERT_EQ(first->teachers.size(), 1);
    EXPECT_TRUE(first->teachers.at(0)->userIdentifier.isNull());
    EXPECT_TRUE(first->teachers.at(0)->nickname.isNull());
}

// The reply also holds "courseId" and "conversationId", which are the names of the properties and
// not of the reply's keys. Their values, "99" and "zz", must not reach the record.
TYPED_TEST(CourseMapping, IdentifierAndConversationComeOnlyFromTheirOwnKeys) {
    const auto course = TypeParam::modelFromJSON(
        json(R"({"id": "12", "convNo": "c9", "title": "T", "courseId": "99", "conversationId": "zz"})"));
    ASSERT_TRUE(course);
    EXPECT_EQ(course->courseId, QStringLiteral("12"));
    EXPECT_EQ(course->conversationId, QStringLiteral("c9"));
    EXPECT_EQ(course->title, QStringLiteral("T"));
}

// These two fields accept more than texts, unlike the price, where a number fails the course. A
// flag becomes "1" or "0", a number its digits, and a list or an object leaves the field empty
// without an error.
TYPED_TEST(CourseMapping, LearnedFlagAndLastViewTimeTakeNumbersAndTexts) {
    struct Case {
        const char* value;
        const char* expected;  // nullptr: the field stays empty
    };
    const Case cases[] = {
        {"1", "1"}, {"true", "1"}, {"false", "0"}, {"\"0\"", "0"}, {"1500000000", "1500000000"},
        {"[\"x\"]", nullptr}, {"{\"a\": 1}", nullptr}, {"null", nullptr},
    };
    for (const Case& c : cases) {
        for (const QString& key : {QStringLiteral("memberIsLearned"), QStringLiteral("lastViewTime")}) {
            // Builds for example {"id": "1", "memberIsLearned": true}. The value goes in unquoted,
            // so a text case brings its own quotes.
            const QByteArray text = QStringLiteral("{\"id\": \"1\", \"%1\": %2}").arg(key, QLatin1String(c.value)).toUtf8();
            std::optional<os::Error> error;
            const auto course = TypeParam::modelFromJSON(json(text.constData()), &error);
            ASSERT_TRUE(course) << text.constData();
            EXPECT_FALSE(error);
            // Picks the field that belongs to the key under test.
            const QString& field = key == QStringLiteral("memberIsLearned") ? course->memberIsLearned : course->lastViewTime;
            if (c.expected)
                EXPECT_EQ(field, QString::fromUtf8(c.expected)) << text.constData();
            else
                EXPECT_TRUE(field.isEmpty()) << text.constData();
        }
    }
}

// A list given as null becomes an empty list, so callers can loop over teachers and goals without
// a test.
TYPED_TEST(CourseMapping, MissingAndNullFieldsStayEmpty) {
    const auto course = TypeParam::modelFromJSON(json(R"({"id": "3", "title": null, "teachers": null, "smallPicture": null})"));
    ASSERT_TRUE(course);
    EXPECT_EQ(course->courseId, QStringLiteral("3"));
    EXPECT_TRUE(course->title.isNull());
    EXPECT_TRUE(course->price.isNull());
    EXPECT_TRUE(course->teachers.isEmpty());
    EXPECT_TRUE(course->goals.isEmpty());
    EXPECT_TRUE(course->smallPicture.isEmpty());
}

TYPED_TEST(CourseMapping, AValueOfTheWrongKindFailsTheCourse) {
    // The bad teacher has a number both in "id" and in "user.id", because the second generation
    // reads the flat key and the first the nested one: each class meets a wrong kind on its own
    // path.
    const char* const replies[] = {
        R"({"id": "1", "price": 10})",                         // a number in a plain text field
        R"({"id": 1})",
        R"({"id": "1", "smallPicture": 5})",                   // a picture that is not an address
        R"({"id": "1", "largePicture": "http://[bad"})",
        R"({"id": "1", "goals": "learn"})",                    // a text where a list belongs
        R"({"id": "1", "teachers": [{"id": 7, "user": {"id": 7}}]})",  // a teacher that fails to map
        R"({"id": "1", "teachers": {"id": "7"}})",
    };
    for (const char* reply : replies) {
        std::optional<os::Error> error;
        EXPECT_FALSE(TypeParam::modelFromJSON(json(reply), &error)) << reply;
        EXPECT_TRUE(isMappingError(error)) << reply;
    }
}

// The bad course comes last, so the two good ones before it have already been passed when the list
// fails. No partial list is handed out.
TYPED_TEST(CourseMapping, ListFailsWholeWhenOneCourseFails) {
    std::optional<os::Error> error;
    const auto list = TypeParam::modelsFromJSONArray(
        json(R"([{"id": "1"}, {"id": "2"}, {"id": "3", "price": 10}])"), &error);
    EXPECT_FALSE(list);
    EXPECT_TRUE(isMappingError(error));
}

TYPED_TEST(CourseMapping, ArchivingKeepsEveryField) {
    const auto course = TypeParam::modelFromJSON(catalogtest::fixture(QStringLiteral("courses/course_full.json")));
    ASSERT_TRUE(course);
    // Goes all the way to bytes and back, so the archived form has to hold what the keyed archiver
    // can store, nested teachers included.
    const QByteArray data = os::KeyedArchiver::archivedData(TypeParam::archivedValue(course));
    const auto restored = TypeParam::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == *course);
    EXPECT_EQ(restored->courseId, QStringLiteral("2"));
    ASSERT_EQ(restored->teachers.size(), course->teachers.size());
    EXPECT_EQ(restored->lastViewTime, course->lastViewTime);

    // The archive is the generation's own class.
    const auto other = std::conditional_t<std::is_same_v<TypeParam, TLCourseData>, V9TLCourseData,
                                          TLCourseData>::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    // The same bytes are readable, but the other class refuses them and gives nothing. Data
    // archived by one generation cannot be restored as the other.
    EXPECT_FALSE(other);
}

}  // namespace
