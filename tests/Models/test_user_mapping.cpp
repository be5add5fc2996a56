// Mapping of the user, its VIP membership, the two teacher shapes and the
// VIP levels; archiving of the user as the configuration keeps it.
#include "Models/TLTeacherData.h"
#include "Models/TLUserData.h"
#include "Models/TLVIPData.h"
#include "Models/TLVipLevelData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/site_test_support.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

using sitetest::fixture;
using sitetest::isMappingError;
using sitetest::json;

TEST(UserMapping, LoginReplyMapsTheUserAndItsToken) {
    std::optional<os::Error> error;
    const auto user = TLUserData::modelFromJSON(fixture(QStringLiteral("login_reply.json")), &error);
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
        std::optional<os::Error> error;
        EXPECT_FALSE(TLUserData::modelFromJSON(QJsonObject{{"user", QJsonObject{{key, 12}}}}, &error));
        EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    }
    std::optional<os::Error> error;
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {}, "token": 5})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"avatar": 5}})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::InvalidURL));
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"vip": "gold"}})"), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"vip": {"levelId": 2}}})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

TEST(UserMapping, MissingAndNullMembersLeaveFieldsEmpty) {
    for (const char* text : {R"({})", R"({"user": null, "token": null})",
                             R"({"user": {"id": null, "roles": null, "vip": null, "avatar": null}})"}) {
        SCOPED_TRACE(text);
        std::optional<os::Error> error;
        const auto user = TLUserData::modelFromJSON(json(text), &error);
        ASSERT_TRUE(user);
        EXPECT_FALSE(error);
        EXPECT_TRUE(user->userIdentifier.isEmpty());
        EXPECT_TRUE(user->roles.isEmpty());
        EXPECT_FALSE(user->vip);
        EXPECT_TRUE(user->avatar.isEmpty());
        EXPECT_TRUE(user->token.isEmpty());
    }
}

// Runs with the process's time zone set to `zone` (TZ), restored after.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            previous_ = old;
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    QByteArray previous_;
};

TEST(VIPMapping, DeadLineIsShiftedByTheLocalOffset) {
    TimeZoneScope zone("Asia/Shanghai");  // GMT+8, no daylight saving
    ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), 8 * 3600);
    struct Case {
        const char* vip;
        qint64 seconds;  // since 1970, before the shift
    };
    const Case cases[] = {
        {R"({"VipDeadLine": 0})", 0},
        {R"({"VipDeadLine": "1767225600"})", 1767225600},
        {R"({"VipDeadLine": 1767225600.7})", 1767225600},
        {R"({"VipDeadLine": null})", 0},          // never fails
        {R"({"VipDeadLine": "soon"})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vip);
        std::optional<os::Error> error;
        const auto vip = TLVIPData::modelFromJSON(json(c.vip), &error);
        ASSERT_TRUE(vip);
        EXPECT_FALSE(error);
        EXPECT_EQ(vip->vipDeadLine.toSecsSinceEpoch(), c.seconds + 8 * 3600);
    }
    const auto epoch = TLVIPData::modelFromJSON(json(R"({"VipDeadLine": 0})"));
    EXPECT_EQ(epoch->vipDeadLine.toUTC().toString(Qt::ISODate), QStringLiteral("1970-01-01T08:00:00Z"));
    // Without the member the date stays empty.
    const auto none = TLVIPData::modelFromJSON(json(R"({"levelId": "1"})"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->vipDeadLine.isValid());
}

TEST(UserMapping, ArchivedUserComesBackWhole) {
    auto user = TLUserData::modelFromJSON(fixture(QStringLiteral("login_reply.json")));
    ASSERT_TRUE(user);
    user->sectionNumber = 4;
    user->userRoleType = QStringLiteral("teacher");
    user->smallAvatar = QUrl(QStringLiteral("http://school.example.com/s.jpg"));
    const QByteArray data = os::KeyedArchiver::archivedData(TLUserData::archivedValue(user));
    const auto back = TLUserData::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*user));
    EXPECT_EQ(back->sectionNumber, 4);
    EXPECT_EQ(back->token, QStringLiteral("demo-user-3-token"));
    ASSERT_TRUE(back->vip);
    EXPECT_EQ(back->vip->vipDeadLine, user->vip->vipDeadLine);
    EXPECT_EQ(back->roles, user->roles);
}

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
    const auto teachers = TLTeacherData::modelsFromJSONArray(fixture(QStringLiteral("teachers_rest.json")), &error);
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
    EXPECT_TRUE(teachers->at(1)->about.isNull());
    EXPECT_TRUE(teachers->at(1)->largeAvatar.isEmpty());

    EXPECT_FALSE(TLTeacherData::modelFromJSON(json(R"({"avatar": "a.png"})"), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(TLTeacherData::modelFromJSON(json(R"({"id": 7})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

TEST(TeacherMapping, OlderAPITeacherHasFlatAvatars) {
    std::optional<os::Error> error;
    const auto teachers = V9TLTeacherData::modelsFromJSONArray(fixture(QStringLiteral("teachers_v9.json")), &error);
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
    const auto back = V9TLTeacherData::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*first));
}

TEST(VipLevelMapping, EveryFieldOfTheLevels) {
    const auto levels = TLVipLevelData::modelsFromJSONArray(fixture(QStringLiteral("vip_levels.json")));
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 2);
    const auto& gold = levels->at(1);
    EXPECT_EQ(gold->vipLevelIdentifier, QStringLiteral("2"));
    EXPECT_EQ(gold->name, QStringLiteral("金卡会员"));
    EXPECT_EQ(gold->icon, QStringLiteral("http://school.example.com/files/vip/gold.png"));
    EXPECT_EQ(gold->picture, QStringLiteral("http://school.example.com/files/vip/gold_large.png"));
    EXPECT_EQ(gold->monthPrice, QStringLiteral("60.00"));
    EXPECT_EQ(gold->yearPrice, QStringLiteral("600.00"));
    EXPECT_EQ(gold->enabled, QStringLiteral("1"));
    EXPECT_EQ(gold->seq, QStringLiteral("2"));
    EXPECT_EQ(gold->vipLevelDescription, QStringLiteral("<p>金卡会员可免费学习全部银卡与金卡课程。</p>"));
    EXPECT_EQ(gold->freeLearned, QStringLiteral("1"));
    EXPECT_EQ(gold->maxRate, QStringLiteral("100"));
    EXPECT_EQ(gold->createdTime, QStringLiteral("1614556800"));

    std::optional<os::Error> error;
    EXPECT_FALSE(TLVipLevelData::modelsFromJSONArray(json(R"([{"id": "1"}, {"id": "2"}, {"seq": 3}])"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

}  // namespace
