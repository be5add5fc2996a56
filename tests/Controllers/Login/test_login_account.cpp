// The account login against the demo school: the form by the school's
// version, the school's refusal, success with the login bookkeeping, no
// network and replies that log nobody in.
#include "os/foundation/Xxtea.h"
#include "os/net/Reachability.h"
#include "tests/Controllers/Login/login_test_support.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XxteaReference.h"

#include <set>

namespace {

using logintest::kStudentEmail;
using logintest::kStudentNickname;
using logintest::kStudentPassword;
using logintest::kStudentToken;
using logintest::PostedNotifications;
using toolstest::str;

// Types into and taps the presented login page, then checks both sides: what the demo school's
// server recorded and what the app stored, showed or posted. The order is present(), fillIn(),
// tapLogin(), because the last two act on the page_ that present() sets. Replies arrive later, so
// a test waits for a request, a HUD text or the login notification before judging, and settles
// before asserting that something did not happen. Loops over several cases end each one by logging
// out or dismissing the page, so that the next present() starts afresh.
class AccountLogin : public logintest::LoginPageTest {
protected:
    std::vector<demo::RecordedRequest> loginRequests() const { return requestsTo("POST", "/mapi_v2/User/login"); }
    // The set drops order and repeats. Comparing it with an exact set also catches extra fields,
    // such as a clear `_password` sent beside `encrypt_password`.
    static std::set<std::string> fieldNames(const demo::RecordedRequest& request) {
        std::set<std::string> names;
        for (const auto& [name, value] : request.form)
            names.insert(name);
        return names;
    }
};

TEST_F(AccountLogin, FormFollowsTheSchoolsVersion) {
    struct Row {
        const char* name;
        const char* version;  // null: none stored
        const char* account;  // any of the student's login names
        bool encrypted;
    };
    const Row rows[] = {
        {"no version stored", nullptr, "user3@demo.school", true},
        {"7.3.6", "7.3.6", "13800000003", true},
        {"7.10.0", "7.10.0", "张小北", true},
        {"7.3.5", "7.3.5", "user3@demo.school", false},
    };
    QList<tltest::XxteaReferenceCase> sentEncrypted;
    size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.version)
            os::UserDefaults::standard().setValue(TLTools::kSiteVersionKey, QString::fromLatin1(row.version));
        else
            os::UserDefaults::standard().remove(TLTools::kSiteVersionKey);
        // Made anew for each row, so the wait below cannot be satisfied by an earlier row's login.
        PostedNotifications logins(TLTools::kUserLoginNotification);
        ASSERT_NE(present(), nullptr);
        fillIn(QString::fromUtf8(row.account), kStudentPassword);
        tapLogin();
        // The server's record is kept across rows, so the expected count grows from 1 to 4 and
        // back() is this row's request. A fixed count of 1 would already be met from the second
        // row on.
        ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/login", ++sent));
        const demo::RecordedRequest request = loginRequests().back();
        EXPECT_FALSE(request.hasHeader("token"));
        EXPECT_EQ(request.formValue("_username"), row.account);
        if (row.encrypted) {
            EXPECT_EQ(fieldNames(request), (std::set<std::string>{"_username", "encrypt_password"}));
            const QString cipher = QString::fromStdString(request.formValue("encrypt_password"));
            EXPECT_FALSE(cipher.contains(kStudentPassword));
            // Clear text, host and cipher text. The host has to be that of the school entered in
            // SetUp, without scheme or port, because it keys the encryption.
            sentEncrypted.append({kStudentPassword, QStringLiteral("127.0.0.1"), cipher});
        } else {
            EXPECT_EQ(fieldNames(request), (std::set<std::string>{"_username", "_password"}));
            EXPECT_EQ(request.formValue("_password"), str(kStudentPassword));
        }
        // The school took the password in either form.
        ASSERT_TRUE(tltest::waitUntil([&] { return !logins.posted.empty(); }, 10000));
        EXPECT_EQ(TLConfig::sharedConfig()->userToken(), kStudentToken);
        // present() expects the gate to ask for a login, which it does not do while a session is
        // stored, so each row ends logged out.
        TLTools::userLogoutActionWithUserData(TLConfig::sharedConfig()->userData(), kStudentToken);
        toolstest::settle();
    }

    // The reference package decrypts what was sent, under the school's host,
    // to the password as typed.
    ASSERT_EQ(sentEncrypted.size(), 3);
    QString error;
    const auto reference = tltest::runXxteaReference(sentEncrypted, &error);
    ASSERT_TRUE(reference) << error.toStdString();
    for (const tltest::XxteaReferenceAnswer& answer : *reference)
        EXPECT_EQ(answer.decrypted, std::optional<QString>(kStudentPassword));
}

// The first password has one character too many, the second a leading space. If the page trimmed
// its input, " demo1234" would become the right password, and the wait for the school's refusal
// would time out.
TEST_F(AccountLogin, WrongPasswordShowsTheSchoolsMessageAndStoresNothing) {
    // The fields are sent as typed: a space makes the password another one.
    for (const char* password : {"demo12345", " demo1234"}) {
        SCOPED_TRACE(password);
        PostedNotifications logins(TLTools::kUserLoginNotification);
        ASSERT_NE(present(), nullptr);
        fillIn(kStudentEmail, QString::fromLatin1(password));
        tapLogin();
        // The indicator covers the page while the school answers.
        EXPECT_TRUE(nativeLoadingShown());

        const QString message = QString::fromUtf8(demo::AccountService::kBadCredentialsMessage);
        ASSERT_TRUE(waitForHUDText(message));
        EXPECT_FALSE(nativeLoadingShown());
        EXPECT_TRUE(pageShown());
        EXPECT_EQ(page_->nameTextField()->text(), kStudentEmail);
        EXPECT_EQ(page_->passwordTextField()->text(), QString::fromLatin1(password));
        // Gives a late store, notification or push request time to happen before the checks that
        // there was none.
        toolstest::settle();
        EXPECT_TRUE(nothingStored());
        EXPECT_TRUE(logins.posted.empty());
        EXPECT_EQ(historyLoginName(), TLSchoolHistory::notLoggedInName());
        EXPECT_TRUE(requestsTo("POST", "/api/im/me/push").empty());
        // Both passwords bring the same message, so the first must run out or it would satisfy the
        // second wait before the school has answered.
        letMessageGo(message);
        rootScreen()->dismissViewControllerAnimated(false);
        toolstest::settle();
    }
    // One request for each password: a refusal is not retried.
    EXPECT_EQ(loginRequests().size(), 2u);
}

// Follows one login through the notification, the stored session and the requests to the school
// and the push cloud. Whoever hears the notification must find the page gone and the token set, so
// both are sampled inside the callback; checks made afterwards could not prove that order.
TEST_F(AccountLogin, SuccessRunsTheLoginBookkeepingAfterThePageHasGone) {
    TLConfig* config = TLConfig::sharedConfig();
    config->setSchoolAPIToken(toolstest::kSchoolPushToken);
    config->setDeviceToken(toolstest::kDeviceToken);
    // A style of the screen under the page, changed while the page shows.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
    ASSERT_NE(present(), nullptr);
    os::StatusBar::shared().setStyle(os::StatusBarStyle::Default);

    struct Seen {
        bool pageGone = false;
        QString token;
    };
    // Declared before the observer whose callback fills it, so it outlives that observer when the
    // locals are destroyed in reverse order.
    std::vector<Seen> seen;
    PostedNotifications logins(TLTools::kUserLoginNotification, [&](const os::Notification&) {
        seen.push_back({!pageShown(), TLConfig::sharedConfig()->userToken()});
    });
    tltest::LogCapture log;
    fillIn(kStudentEmail, kStudentPassword);
    tapLogin();
    ASSERT_TRUE(tltest::waitUntil([&] { return !logins.posted.empty(); }, 10000));

    // "UserLogin" once, with the user, when the page had gone and the
    // session was stored.
    ASSERT_EQ(logins.posted.size(), 1u);
    const auto user = logins.posted.front().object.value<std::shared_ptr<TLUserData>>();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->nickname, kStudentNickname);
    EXPECT_EQ(user->userIdentifier, QStringLiteral("3"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen.front().pageGone);
    EXPECT_EQ(seen.front().token, kStudentToken);
    EXPECT_FALSE(pageShown());
    // LightContent was set before present() and Default while the page showed, so finding
    // LightContent here means the earlier style was put back.
    EXPECT_EQ(os::StatusBar::shared().style(), os::StatusBarStyle::LightContent);

    // Stored, and the history names the user.
    config = TLConfig::sharedConfig();
    EXPECT_EQ(config->userToken(), kStudentToken);
    // Compares pointers: the notification carried the very object that the configuration keeps,
    // not an equal copy.
    EXPECT_EQ(config->userData(), user);
    EXPECT_EQ(os::UserDefaults::standard().string(QStringLiteral("userToken")), kStudentToken);
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));
    EXPECT_EQ(historyLoginName(), kStudentNickname);

    // IM pushes on at the school and the device bound to the user at the push cloud.
    ASSERT_TRUE(waitForRequests(server_, "POST", "/api/im/me/push"));
    const demo::RecordedRequest unmute = requestsTo("POST", "/api/im/me/push").front();
    EXPECT_EQ(unmute.formValue("mute"), "0");
    EXPECT_EQ(unmute.header("Auth-Token"), str(kStudentToken));
    ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/bind"));
    EXPECT_EQ(pushCloudServer().requestsTo("POST", "/v2/auth/bind").front().formValue("studentId"), "3");

    toolstest::settle();
    // Counted again after settling, to catch a second notification or a repeated login request
    // that came late.
    EXPECT_EQ(logins.posted.size(), 1u);
    EXPECT_EQ(loginRequests().size(), 1u);
    // Neither the password (clear or encrypted) nor the token reached the log.
    const QString sentCipher = QString::fromStdString(loginRequests().front().formValue("encrypt_password"));
    // Every string contains the empty string, so an empty cipher would make the check below fail
    // on each captured line.
    ASSERT_FALSE(sentCipher.isEmpty());
    for (const QString& line : log.captured()) {
        EXPECT_FALSE(line.contains(kStudentPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(sentCipher)) << line.toStdString();
        EXPECT_FALSE(line.contains(kStudentToken)) << line.toStdString();
    }
}

TEST_F(AccountLogin, WithoutANetworkNothingIsSent) {
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    ASSERT_NE(present(), nullptr);
    fillIn(kStudentEmail, kStudentPassword);
    tapLogin();
    // Read straight after the tap without waiting, as no reply has to arrive before this message.
    EXPECT_EQ(shownHUDText(), QString::fromUtf8("网络不可用！"));
    EXPECT_EQ(shownHUDIcon(), QStringLiteral("error"));
    EXPECT_FALSE(nativeLoadingShown());
    toolstest::settle();
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(nothingStored());
}

// A null, an empty and an absent token are all refused, although the user in the reply is complete
// and has a verified mobile. `user` closes its own object only; each row adds the outer braces, as
// in {"token": null, "user": {...}}.
TEST_F(AccountLogin, AReplyWithoutATokenLogsNobodyIn) {
    const std::string user = R"("user": {"id": "3", "nickname": "张小北", "verifiedMobile": "13800000003"})";
    const std::pair<const char*, std::string> rows[] = {
        {"null token", R"({"token": null, )" + user + "}"},
        {"empty token", R"({"token": "", )" + user + "}"},
        {"no token", "{" + user + "}"},
    };
    PostedNotifications logins(TLTools::kUserLoginNotification);
    for (const auto& [name, body] : rows) {
        SCOPED_TRACE(name);
        server_.clearRequests();
        server_.setReply("POST", "/mapi_v2/User/login", 200, body);
        ASSERT_NE(present(), nullptr);
        fillIn(kStudentEmail, kStudentPassword);
        tapLogin();
        ASSERT_TRUE(waitForHUDText(QString::fromUtf8("登录出错")));
        EXPECT_FALSE(nativeLoadingShown());
        EXPECT_TRUE(pageShown());
        toolstest::settle();
        EXPECT_TRUE(nothingStored());
        EXPECT_TRUE(logins.posted.empty());
        EXPECT_TRUE(requestsTo("POST", "/api/im/me/push").empty());
        letMessageGo(QString::fromUtf8("登录出错"));
        rootScreen()->dismissViewControllerAnimated(false);
        toolstest::settle();
    }
}

// The reverse case: the token alone is not enough, and an empty user object counts as no user. The
// page shows the reply's own message if there is one and otherwise "登录失败", which differs from the
// "登录出错" of a missing token.
TEST_F(AccountLogin, AReplyWithATokenButNoUserIsAFailedLogin) {
    const std::pair<const char*, const char*> rows[] = {
        {R"({"token": "demo-stray-token"})", "登录失败"},
        {R"({"token": "demo-stray-token", "user": {}})", "登录失败"},
        {R"({"token": "demo-stray-token", "message": "该账号已被禁用"})", "该账号已被禁用"},
    };
    PostedNotifications logins(TLTools::kUserLoginNotification);
    for (const auto& [body, message] : rows) {
        SCOPED_TRACE(body);
        server_.clearRequests();
        server_.setReply("POST", "/mapi_v2/User/login", 200, body);
        ASSERT_NE(present(), nullptr);
        fillIn(kStudentEmail, kStudentPassword);
        tapLogin();
        ASSERT_TRUE(waitForHUDText(QString::fromUtf8(message)));
        EXPECT_FALSE(nativeLoadingShown());
        EXPECT_TRUE(pageShown());
        toolstest::settle();
        EXPECT_TRUE(nothingStored());
        EXPECT_TRUE(logins.posted.empty());
        EXPECT_TRUE(requestsTo("POST", "/api/im/me/push").empty());
        // The first two rows expect the same text, so it must be gone before the next row waits
        // for it.
        letMessageGo(QString::fromUtf8(message));
        rootScreen()->dismissViewControllerAnimated(false);
        toolstest::settle();
    }
}

}  // namespace
