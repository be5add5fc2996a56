// Mapping of the user and archiving of the user as the configuration keeps it.
#include "Models/TLUserData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/site_test_support.h"

namespace {

using sitetest::isMappingError;
using sitetest::json;

// The reply keeps the user under "user" and the token beside it, and mapping joins both into one
// object. Counts, times and amounts stay text as sent: createdTime is "1614556800" and consum is
// "129.00".
TEST(UserMapping, LoginReplyMapsTheUserAndItsToken) {
    std::optional<os::Error> error;
    const auto user = TLUserData::modelFromJSON(sitetest::fixture(QStringLiteral("login_reply.json")), &error);
    ASSERT_TRUE(user);
    EXPECT_FALSE(error);
    EXPECT_EQ(user->token, QStringLiteral("demo-user-3-token"));
    EXPECT_EQ(user->userIdentifier, QStringLiteral("3"));
    EXPECT_EQ(user->nickname, QStringLiteral("张小北"));
    EXPECT_EQ(user->roles, QStringList{QStringLiteral("ROLE_USER")});
    EXPECT_EQ(user->createdTime, QStringLiteral("1614556800"));
    EXPECT_EQ(user->currentIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(user->mediumAvatar, QUrl(QStringLiteral("http://school.example.com/files/user/3_medium.jpg")));
    EXPECT_EQ(user->largeAvatar, QUrl(QStringLiteral("http://school.example.com/files/user/3_large.jpg")));
    EXPECT_EQ(user->avatar, QUrl(QStringLiteral("http://school.example.com/files/user/3_medium.jpg")));
    EXPECT_EQ(user->uri, QUrl(QStringLiteral("http://school.example.com/user/3")));
    EXPECT_TRUE(user->smallAvatar.isEmpty());  // not in the user's key map
    EXPECT_EQ(user->truename, QStringLiteral("张北"));
    EXPECT_EQ(user->mobile, QStringLiteral("13800000003"));
    EXPECT_EQ(user->verifiedMobile, QStringLiteral("13800000003"));
    EXPECT_EQ(user->weixin, QStringLiteral("zhangxiaobei"));
    EXPECT_EQ(user->school, QStringLiteral("北方大学"));
    EXPECT_EQ(user->city, QStringLiteral("北京"));
    EXPECT_EQ(user->birthday, QStringLiteral("2001-05-04"));
    EXPECT_EQ(user->signature, QStringLiteral("每天进步一点点"));
    EXPECT_EQ(user->consum, QStringLiteral("129.00"));
    EXPECT_EQ(user->emailVerified, QStringLiteral("1"));
    EXPECT_EQ(user->gender, QStringLiteral("secret"));
    EXPECT_EQ(user->job, QStringLiteral("学生"));
    EXPECT_EQ(user->consecutivePasswordErrorTimes, QStringLiteral("0"));
    EXPECT_EQ(user->sectionNumber, 0);
    // The vip record is a nested model behind a pointer, so it has to be there before its fields
    // are read.
    ASSERT_TRUE(user->vip);
    EXPECT_EQ(user->vip->vipIdentifier, QStringLiteral("7"));
    EXPECT_EQ(user->vip->levelId, QStringLiteral("2"));
    EXPECT_EQ(user->vip->vipName, QStringLiteral("金卡会员"));
    EXPECT_EQ(user->vip->boughtUnit, QStringLiteral("month"));
    EXPECT_EQ(user->vip->boughtAmount, QStringLiteral("600.00"));
    EXPECT_EQ(user->vip->orderId, QStringLiteral("1024"));
    EXPECT_EQ(user->vip->deadline, QStringLiteral("1767225600"));
}

TEST(UserMapping, EveryTextFieldRefusesANumber) {
    // Each text field of the key map, given a JSON number, fails the record.
    const QStringList textKeys = {
        "id", "createdTime", "currentIp", "type", "title", "nickname", "email", "about", "weibo", "setup",
        "classProperty", "company", "indirectPromote", "locked", "payPasswordSalt", "follower",
        "consecutivePasswordErrorTimes", "weixin", "following", "idcard", "verifiedMobile", "birthday", "site",
        "truename", "payPassword", "city", "school", "directPromote", "iam", "mobile", "emailVerified", "job",
        "lockDeadline", "promoteKey", "lastPasswordFailTime", "consum", "gender", "qq", "signature", "userRoleType"};
    for (const QString& key : textKeys) {
        SCOPED_TRACE(key.toStdString());
        // Declared inside the loop so that each key starts without an error. A TypeMismatch left
        // by the previous key could otherwise pass for this one's.
        std::optional<os::Error> error;
        // For the key "id" this builds {"user": {"id": 12}}. One wrongly typed member is enough to
        // lose the whole user, not just that field.
        EXPECT_FALSE(TLUserData::modelFromJSON(QJsonObject{{"user", QJsonObject{{key, 12}}}}, &error));
        EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    }
    std::optional<os::Error> error;
    // The token lies outside the "user" object, so the loop above cannot reach it and it is tried
    // by itself.
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {}, "token": 5})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    // Address fields fail with a code of their own: a number gives InvalidURL here, where a text
    // field gives TypeMismatch.
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"avatar": 5}})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::InvalidURL));
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"vip": "gold"}})"), &error));
    EXPECT_TRUE(error);
    // A fault inside the nested vip record carries outwards: levelId 2 instead of "2" refuses the
    // user that contains it.
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"vip": {"levelId": 2}}})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

// Null counts as absent and not as a wrong type. The three texts try this at each depth: no
// members at all, null for the outer members, and null inside the user.
TEST(UserMapping, MissingAndNullMembersLeaveFieldsEmpty) {
    for (const char* text : {R"({})", R"({"user": null, "token": null})",
                             R"({"user": {"id": null, "roles": null, "vip": null, "avatar": null}})"}) {
        SCOPED_TRACE(text);
        std::optional<os::Error> error;
        const auto user = TLUserData::modelFromJSON(json(text), &error);
        // Mapping alone accepts a user without an identifier. The login operations are stricter
        // and report such a reply as an error, so code that maps a user directly has to check the
        // identifier itself.
        ASSERT_TRUE(user);
        EXPECT_FALSE(error);
        EXPECT_TRUE(user->userIdentifier.isEmpty());
        EXPECT_TRUE(user->roles.isEmpty());
        // An absent nested model is a null pointer, whereas absent lists, addresses and texts are
        // empty values.
        EXPECT_FALSE(user->vip);
        EXPECT_TRUE(user->avatar.isEmpty());
        EXPECT_TRUE(user->token.isEmpty());
    }
}

TEST(UserMapping, ArchivedUserComesBackWhole) {
    auto user = TLUserData::modelFromJSON(sitetest::fixture(QStringLiteral("login_reply.json")));
    ASSERT_TRUE(user);
    // Mapping this reply leaves sectionNumber at 0 and smallAvatar empty, so losing either in the
    // archive would look the same as keeping it. Values that differ from those defaults make a
    // loss visible.
    user->sectionNumber = 4;
    user->userRoleType = QStringLiteral("teacher");
    user->smallAvatar = QUrl(QStringLiteral("http://school.example.com/s.jpg"));
    const QByteArray data = os::KeyedArchiver::archivedData(TLUserData::archivedValue(user));
    const auto back = TLUserData::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(back);
    // The comparison covers the user as a whole. The checks after it name single fields, so that a
    // loss in the number, the token, the nested record or the list is reported by itself.
    EXPECT_TRUE(back->isEqual(*user));
    EXPECT_EQ(back->sectionNumber, 4);
    EXPECT_EQ(back->token, QStringLiteral("demo-user-3-token"));
    ASSERT_TRUE(back->vip);
    EXPECT_EQ(back->vip->vipDeadLine, user->vip->vipDeadLine);
    EXPECT_EQ(back->roles, user->roles);
}

}  // namespace
