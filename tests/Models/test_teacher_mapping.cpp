// The two teacher shapes: REST users with nested avatars and older-API
// users with flat avatar keys.
#include "Models/TLTeacherData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/site_test_support.h"

namespace {

using sitetest::isMappingError;
using sitetest::json;

// The three sizes nested under "avatar" fill three separate fields. The single avatar field stays
// empty, since in this shape the key holds an object and not an address.
TEST(TeacherMapping, RESTTeacherHasNestedAvatars) {
    const auto teacher = TLTeacherData::modelFromJSON(
        json(R"({"id": "7", "avatar": {"small": "a", "medium": "b", "large": "c"}})"));
    ASSERT_TRUE(teacher);
    EXPECT_EQ(teacher->userIdentifier, QStringLiteral("7"));
    EXPECT_EQ(teacher->smallAvatar, QUrl(QStringLiteral("a")));
    EXPECT_EQ(teacher->mediumAvatar, QUrl(QStringLiteral("b")));
    EXPECT_EQ(teacher->largeAvatar, QUrl(QStringLiteral("c")));
    EXPECT_TRUE(teacher->avatar.isEmpty());

    std::optional<os::Error> error;
    const auto teachers = TLTeacherData::modelsFromJSONArray(sitetest::fixture(QStringLiteral("teachers_rest.json")), &error);
    ASSERT_TRUE(teachers);
    ASSERT_EQ(teachers->size(), 2);
    const auto& first = teachers->at(0);
    EXPECT_EQ(first->nickname, QStringLiteral("李明"));
    EXPECT_EQ(first->title, QStringLiteral("摄影讲师"));
    EXPECT_EQ(first->follower, QStringLiteral("128"));
    EXPECT_EQ(first->following, QStringLiteral("12"));
    EXPECT_EQ(first->roles.size(), 2);
    EXPECT_EQ(first->about, QStringLiteral("十年商业摄影经验，擅长人像与风光。"));
    EXPECT_TRUE(first->email.isEmpty());  // the REST map holds ten fields only
    // isNull() is stricter than isEmpty(): it holds for a string that was never set, but not for
    // one set to "".
    EXPECT_TRUE(teachers->at(1)->about.isNull());
    EXPECT_TRUE(teachers->at(1)->largeAvatar.isEmpty());

    // A plain string where the nested avatar object belongs fails the whole record instead of
    // leaving the pictures empty.
    EXPECT_FALSE(TLTeacherData::modelFromJSON(json(R"({"avatar": "a.png"})"), &error));
    EXPECT_TRUE(error);
    // Numbers are not turned into text: id 7 is refused, while id "7" above is accepted.
    EXPECT_FALSE(TLTeacherData::modelFromJSON(json(R"({"id": 7})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

// Here avatar is filled along with the three sizes, and in this fixture it holds the same address
// as the medium picture.
TEST(TeacherMapping, OlderAPITeacherHasFlatAvatars) {
    std::optional<os::Error> error;
    const auto teachers = V9TLTeacherData::modelsFromJSONArray(sitetest::fixture(QStringLiteral("teachers_v9.json")), &error);
    ASSERT_TRUE(teachers);
    ASSERT_EQ(teachers->size(), 2);
    const auto& first = teachers->at(0);
    EXPECT_EQ(first->userIdentifier, QStringLiteral("1"));
    EXPECT_EQ(first->nickname, QStringLiteral("李明"));
    EXPECT_EQ(first->smallAvatar, QUrl(QStringLiteral("http://school.example.com/files/user/1_small.jpg")));
    EXPECT_EQ(first->mediumAvatar, QUrl(QStringLiteral("http://school.example.com/files/user/1_medium.jpg")));
    EXPECT_EQ(first->largeAvatar, QUrl(QStringLiteral("http://school.example.com/files/user/1_large.jpg")));
    EXPECT_EQ(first->avatar, QUrl(QStringLiteral("http://school.example.com/files/user/1_medium.jpg")));
    EXPECT_TRUE(first->email.isEmpty());  // not in the older-API teacher map
    EXPECT_TRUE(first->uri.isEmpty());

    // Teachers archive under their own class.
    const QByteArray data = os::KeyedArchiver::archivedData(V9TLTeacherData::archivedValue(first));
    // Reading undoes the writing in reverse order: unarchive() turns the bytes into an archived
    // value, and fromArchivedValue() turns that into a teacher. Both ends have to name
    // V9TLTeacherData, because the bytes were written from that class.
    const auto back = V9TLTeacherData::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(back);
    // Compares the contents, since the restored teacher and the original are held by different
    // pointers.
    EXPECT_TRUE(back->isEqual(*first));
}

}  // namespace
