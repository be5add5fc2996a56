// The user, teacher and VIP level requests against the demo school.
#include "Models/TLUserData.h"
#include "Models/TLVipLevelData.h"
#include "demo/Accounts.h"
#include "os/foundation/Xxtea.h"
#include "tests/Models/site_test_support.h"

namespace {

using sitetest::isMappingError;
using sitetest::Outcome;

class UserRequestTest : public sitetest::SchoolTest {};

using LoginOutcome = Outcome<std::shared_ptr<TLUserData>, QString, std::optional<os::Error>>;
using UserOutcome = Outcome<std::shared_ptr<TLUserData>, std::optional<os::Error>>;
using UsersOutcome = Outcome<QList<std::shared_ptr<TLUserData>>, std::optional<os::Error>>;
using LevelsOutcome = Outcome<QList<std::shared_ptr<TLVipLevelData>>, std::optional<os::Error>>;
using LevelOutcome = Outcome<std::shared_ptr<TLVipLevelData>, std::optional<os::Error>>;

// The three login forms: the operation, the request it sends and the user it answers.
struct LoginForm {
    const char* name;
    // A plain function pointer, which lets one loop drive the three operations. They must
    // therefore keep the same parameters, a form and a login callback.
    void (*send)(const QVariantMap&, TLUserData::LoginCallback);
    const char* path;
    QVariantMap form;
    // The token the demo school is expected to answer with. It is compared both with the
    // callback's token and with the one inside the user.
    const char* token;
    const char* userId;
};

// The table stands outside the fixture, so its entries cannot ask the running server for its
// address. The host that enciphers the password is written out instead, and it has to agree with
// the host the demo school checks against.
const LoginForm kLoginForms[] = {
    // The demo student, the password enciphered under the school's host.
    {"login", &TLUserData::loginParameters, "/mapi_v2/User/login",
     {{"_username", demo::Accounts::kStudentEmail},
      {"encrypt_password", os::xxteaEncryptToBase64(demo::Accounts::kStudentPassword, QStringLiteral("127.0.0.1"))}},
     demo::Accounts::kStudentToken, "3"},
    {"registration", &TLUserData::registParameters, "/mapi_v2/User/regist",
     {{"phone", "13800000005"}, {"smsCode", "123456"}, {"encrypt_password", "T4mbBx4gNns="},
      {"regiseteredway", "ios"}},
     "demo-user-5-token", "5"},
    {"outside platform", &TLUserData::bindOpenLoginParameters, "/api/users/bind_login",
     {{"type", "weixin"}, {"id", "wx-42"}, {"name", "赵雪"}, {"avatar", "http://127.0.0.1/a.png"}},
     "demo-user-4-token", "4"},
};

TEST_F(UserRequestTest, LoginFormsArePostedWithoutATokenAndAnswerTheUser) {
    // Gives the client a token to leave out. Without one, the header checks below would hold even
    // if login requests did carry the current user's token.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("earlier-user"));
    for (const LoginForm& f : kLoginForms) {
        SCOPED_TRACE(f.name);
        // The loop shares one server, and the record has to hold just this form's request when it
        // is read below.
        server_.clearRequests();
        LoginOutcome outcome;
        f.send(f.form, outcome.callback());
        ASSERT_TRUE(outcome.wait());
        const demo::RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, f.path);
        // Walks the form itself, so a field added to the table is checked without further changes.
        // Keys go out unchanged and values are compared as text.
        for (auto it = f.form.begin(); it != f.form.end(); ++it)
            EXPECT_EQ(request.formValue(it.key().toStdString()), it.value().toString().toStdString()) << it.key().toStdString();
        // The token can travel under several header names, so each of these is checked separately.
        EXPECT_FALSE(request.hasHeader("token"));
        EXPECT_FALSE(request.hasHeader("Auth-Token"));
        EXPECT_FALSE(request.hasHeader("X-Auth-Token"));
        const auto& user = outcome.get<0>();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->userIdentifier, QString::fromLatin1(f.userId));
        EXPECT_EQ(outcome.get<1>(), QString::fromLatin1(f.token));
        // The callback delivers the token twice, as its own argument and inside the user, and the
        // two must agree.
        EXPECT_EQ(user->token, outcome.get<1>());
        EXPECT_FALSE(outcome.error());
    }
}

// A failed login hands over no user, an empty token and an error, even when the reply itself
// contained a token.
TEST_F(UserRequestTest, LoginFormsReportFailuresWithoutAUser) {
    struct Reply {
        const char* name;
        int status;
        const char* body;
        QString domain;
        int code;
        // Null means that the message is not compared. The rows that set it fix the text found
        // under "message" in the error's userInfo.
        const char* message;
    };
    // An error object in the reply passes on its own code, so 1001 stays 1001 even under status
    // 200. Status 500 with an HTML body gives a URL error instead. A token without a usable user
    // takes the server's message when there is one, and the fixed login failure text otherwise.
    const Reply replies[] = {
        {"wrong password", 200, R"({"error": {"code": 1001, "message": "用户名或密码错误"}})", os::kCocoaErrorDomain, 1001,
         "用户名或密码错误"},
        {"server failure", 500, "<html>oops</html>", os::kURLErrorDomain, -1011, nullptr},
        {"user id as a number", 200, R"({"user": {"id": 3}, "token": "t"})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::TypeMismatch), nullptr},
        {"a list", 200, R"([{"user": {}}])", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary), nullptr},
        {"empty body", 200, "", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary), nullptr},
        // A token that names nobody logs nobody in.
        {"a token without a user", 200, R"({"token": "t"})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary), "登录失败"},
        {"a token, the server's message", 200, R"({"token": "t", "message": "账号已被封禁"})",
         kTLModelMappingErrorDomain, static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary), "账号已被封禁"},
        {"a user that is no object", 200, R"({"token": "t", "user": null})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary), "登录失败"},
        {"a user without an id", 200, R"({"token": "t", "user": {"nickname": "张小北"}})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary), "登录失败"},
    };
    for (const LoginForm& f : kLoginForms) {
        for (const Reply& r : replies) {
            // Three forms times nine replies make 27 rounds, so the trace names both, as in
            // "login: wrong password".
            SCOPED_TRACE(std::string(f.name) + ": " + r.name);
            // Sets the reply for this round, replacing the one from the round before on the same
            // path.
            server_.setReply("POST", f.path, r.status, r.body);
            LoginOutcome outcome;
            f.send(f.form, outcome.callback());
            ASSERT_TRUE(outcome.wait());
            EXPECT_FALSE(outcome.get<0>());
            // Several replies do contain the token "t". It must not reach the caller, who could
            // otherwise store it as a valid login.
            EXPECT_TRUE(outcome.get<1>().isEmpty());
            ASSERT_TRUE(outcome.error());
            EXPECT_EQ(outcome.error()->domain(), r.domain);
            EXPECT_EQ(outcome.error()->code(), r.code);
            if (r.message) {
                // The expected text is not ASCII, so it is read as UTF-8. Reading it as Latin-1,
                // as is done for the identifiers and tokens above, would garble it.
                EXPECT_EQ(outcome.error()->userInfo().value(QStringLiteral("message")).toString(),
                          QString::fromUtf8(r.message));
            }
        }
    }
}

// This route answers with the user's fields at the top level, while the user's mapping looks for
// them under "user". The request has to wrap the reply first, or the fields would be missed and an
// empty user would come back without an error.
TEST_F(UserRequestTest, UserInfoWrapsTheBareUserObject) {
    UserOutcome outcome;
    TLUserData::requestUserDataByID(QStringLiteral("1"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/User/getUserInfo");
    EXPECT_EQ(request.formValue("userId"), "1");
    EXPECT_FALSE(request.hasHeader("token"));
    ASSERT_TRUE(outcome.get<0>());
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(outcome.get<0>()->nickname, QStringLiteral("李明"));
    EXPECT_EQ(outcome.get<0>()->title, QStringLiteral("摄影讲师"));
    // The expected address is built from the running server, because the demo school puts its own
    // address into the picture links.
    EXPECT_EQ(outcome.get<0>()->largeAvatar, server_.url(QStringLiteral("files/user/1_large.jpg")));
}

TEST_F(UserRequestTest, UserInfoFailures) {
    // Wrapping must not hide a bad reply. A list or text that is not JSON is reported as
    // InvalidJSONDictionary, and a bare object still has its field types checked, so id 1 instead
    // of "1" is a TypeMismatch.
    const sitetest::FailingReply cases[] = {
        {"no such user", 200, R"({"error": {"code": 404, "message": "用户不存在"}})", os::kCocoaErrorDomain, 404},
        {"id as a number", 200, R"({"id": 1, "nickname": "李明"})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::TypeMismatch)},
        {"a list", 200, R"([{"id": "1"}])", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary)},
        {"not JSON", 200, "user", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary)},
    };
    for (const sitetest::FailingReply& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("POST", "/mapi_v2/User/getUserInfo", c.status, c.body);
        UserOutcome outcome;
        TLUserData::requestUserDataByID(QStringLiteral("9"), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.get<0>());
        // The case itself carries the expected domain and code, so a new failure needs only
        // another row in the table.
        sitetest::expectError(outcome.error(), c);
    }
}

TEST_F(UserRequestTest, ClassroomTeachersAreMappedAsUsers) {
    UsersOutcome outcome;
    // The parameters are given as a map and, this being a GET, arrive in the query string instead
    // of a form body.
    TLUserData::requestClassroomTeachersParamters({{QStringLiteral("classRoomId"), QStringLiteral("1")}},
                                                  outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/mapi_v2/ClassRoom/getTeachers");
    EXPECT_EQ(request.queryValue("classRoomId"), "1");
    const auto& teachers = outcome.get<0>();
    // Ends the test on a wrong count, since at() on an index outside the list is not allowed.
    ASSERT_EQ(teachers.size(), 2);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(teachers.at(0)->nickname, QStringLiteral("李明"));
    EXPECT_EQ(teachers.at(1)->nickname, QStringLiteral("王芳"));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between the two roles would split the macro's arguments.
    EXPECT_EQ(teachers.at(1)->roles, (QStringList{QStringLiteral("ROLE_USER"), QStringLiteral("ROLE_TEACHER")}));
}

TEST_F(UserRequestTest, ClassroomTeacherReplies) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        // The nicknames expected to remain, in the order of the reply.
        QStringList nicknames;
        bool error;
    };
    // Lists are mapped leniently, unlike single objects. Of the four elements in the second row,
    // the one with the numeric id 2 and the bare "x" are dropped, the first and the last remain,
    // and no error is reported. A reply that is no list at all gives an error and no teachers.
    const Case cases[] = {
        {"empty list", 200, "[]", {}, false},
        {"an element that does not map is left out", 200,
         R"([{"id": "1", "nickname": "李明"}, {"id": 2, "nickname": "王芳"}, "x", {"id": "5", "nickname": "陈晨"}])",
         {"李明", "陈晨"}, false},
        {"not a list", 200, R"({"data": []})", {}, true},
        {"server error", 200, R"({"error": {"code": 500, "message": "down"}})", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("GET", "/mapi_v2/ClassRoom/getTeachers", c.status, c.body);
        UsersOutcome outcome;
        TLUserData::requestClassroomTeachersParamters({{QStringLiteral("classRoomId"), QStringLiteral("2")}},
                                                      outcome.callback());
        ASSERT_TRUE(outcome.wait());
        QStringList nicknames;
        for (const auto& teacher : outcome.get<0>())
            nicknames << teacher->nickname;
        // Comparing the nicknames as a list checks the order and the number of teachers along with
        // the names.
        EXPECT_EQ(nicknames, c.nicknames);
        // An optional converts to bool only explicitly in a comparison, hence the cast. Just the
        // presence of an error is compared here, not its kind.
        EXPECT_EQ(bool(outcome.error()), c.error);
    }
}

TEST_F(UserRequestTest, VipLevelsComeFromTheVersionedRESTWithoutAToken) {
    // Sets a user token so that the missing X-Auth-Token below shows it being left out on purpose,
    // and not merely that nobody was logged in.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("someone"));
    LevelsOutcome outcome;
    TLVipLevelData::requestVipLevels(outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/plugins/vip/vip_levels");
    EXPECT_TRUE(request.rawQuery.empty());
    // The version is asked for in the Accept header, while the path carries none.
    EXPECT_EQ(request.header("Accept"), "application/vnd.tolvane.v2+json");
    EXPECT_FALSE(request.hasHeader("X-Auth-Token"));
    ASSERT_EQ(outcome.get<0>().size(), 2);
    EXPECT_EQ(outcome.get<0>().at(0)->name, QStringLiteral("银卡会员"));
    // icon is kept as text and not as a QUrl, so it is compared with the address in string form.
    EXPECT_EQ(outcome.get<0>().at(0)->icon, server_.urlString(QStringLiteral("files/vip/silver.png")));
    EXPECT_FALSE(outcome.error());
}

TEST_F(UserRequestTest, OneVipLevelById) {
    LevelOutcome outcome;
    TLVipLevelData::requesetVipLevelWithlevelD(QStringLiteral("2"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    // The identifier is the last path segment, not a query value.
    EXPECT_EQ(request.path, "/api/plugins/vip/vip_levels/2");
    EXPECT_EQ(request.header("Accept"), "application/vnd.tolvane.v2+json");
    ASSERT_TRUE(outcome.get<0>());
    EXPECT_EQ(outcome.get<0>()->vipLevelIdentifier, QStringLiteral("2"));
    EXPECT_EQ(outcome.get<0>()->name, QStringLiteral("金卡会员"));
    EXPECT_FALSE(outcome.error());

    struct Case {
        const char* name;
        int status;
        const char* body;
        QString domain;
    };
    // One level is mapped strictly: a numeric id, which a list of teachers would just skip, is an
    // error here. The 404 keeps the domain of server errors because its body holds an error
    // object, unlike the HTML body of the failed login, which ends in the URL domain.
    const Case cases[] = {
        {"unknown level", 404, R"({"error": {"code": 404, "message": "没有该会员等级"}})", os::kCocoaErrorDomain},
        {"wrong kind", 200, R"({"id": 3, "name": "钻石会员"})", kTLModelMappingErrorDomain},
        {"a list", 200, R"([{"id": "3"}])", kTLModelMappingErrorDomain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prepared replies are set for level 3, apart from level 2, which was answered from
        // the demo data above.
        server_.setReply("GET", "/api/plugins/vip/vip_levels/3", c.status, c.body);
        // A new outcome for each case, because the one above already holds a level and has
        // finished waiting.
        LevelOutcome failed;
        TLVipLevelData::requesetVipLevelWithlevelD(QStringLiteral("3"), failed.callback());
        ASSERT_TRUE(failed.wait());
        EXPECT_FALSE(failed.get<0>());
        ASSERT_TRUE(failed.error());
        EXPECT_EQ(failed.error()->domain(), c.domain);
    }
}

}  // namespace
