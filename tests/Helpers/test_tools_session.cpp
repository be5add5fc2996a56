// Login bookkeeping, logout, the login gate and the token check, against
// the demo school and a loopback push cloud.
#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLSchoolHistory.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"
#include "tests/Models/json_text.h"

#include <QJsonObject>

namespace {

using toolstest::PostedNotifications;
using toolstest::str;

// Belongs with user id 3, the id that the login tests pass along with it.
const QString kUserToken = QStringLiteral("demo-user-3-token");
using toolstest::kDeviceToken;
using toolstest::kSchoolPushToken;

// Fills in just the id and the nickname. Tests compare the returned pointer itself, so they check
// that the configuration holds this very object and not an equal copy.
std::shared_ptr<TLUserData> makeUser(const QString& id, const QString& nickname) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = id;
    user->nickname = nickname;
    return user;
}

// The tests drive the static TLTools calls and then look at four places: the shared TLConfig, the
// user defaults, the posted notifications and the requests recorded by the school and the push
// cloud.
class SessionTest : public toolstest::ToolsTest {
protected:
    // Writes the session straight into the configuration instead of going through
    // userLoginActionWithUserData(), so a test starts logged in without the requests that a real
    // login sends. User 9 and "old-token" differ from what the server answers, which makes a
    // replacement visible.
    void logIn(const QString& token = QStringLiteral("old-token")) {
        TLConfig::sharedConfig()->setUserData(makeUser(QStringLiteral("9"), QStringLiteral("老用户")));
        TLConfig::sharedConfig()->setUserToken(token);
    }
    // The current school in the history, as entering it leaves it.
    void recordCurrentSchool() {
        auto site = std::make_shared<TLSiteData>();
        site->name = QStringLiteral("Tolvane Demo School");
        site->url = QUrl(schoolAPIBase());
        // The entry starts with the placeholder name, and a login has to replace it with the
        // nickname. That works only if the entry's url is the current API base, as the test with a
        // missing school shows.
        TLSchoolHistory::record(site, TLSchoolHistory::notLoggedInName());
    }
    os::UserDefaults& defaults() { return os::UserDefaults::standard(); }
};

TEST_F(SessionTest, LoginThenLogoutSetsAndClearsTheSession) {
    TLConfig* config = TLConfig::sharedConfig();
    // Both tokens must be in place before the login: the push cloud's bind request carries this
    // one as its Auth-Token header and the device token as a form field.
    config->setSchoolAPIToken(kSchoolPushToken);
    config->setDeviceToken(kDeviceToken);
    recordCurrentSchool();
    const auto user = makeUser(QStringLiteral("3"), QString::fromUtf8("张小北"));

    PostedNotifications logins(TLTools::kUserLoginNotification);
    TLTools::userLoginActionWithUserData(user, kUserToken);

    // Stored at once.
    config = TLConfig::sharedConfig();
    // Checked without any waiting, so these values have to be stored before the login call
    // returns, whatever the servers answer later.
    EXPECT_EQ(config->userData(), user);
    EXPECT_EQ(config->userToken(), kUserToken);
    EXPECT_EQ(defaults().string(QStringLiteral("userToken")), kUserToken);
    EXPECT_TRUE(defaults().contains(QStringLiteral("userDataStorage")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentUser")), QString::fromUtf8("张小北"));
    const QVariantList history = TLSchoolHistory::entries();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().toMap().value(QStringLiteral("loginName")).toString(), QString::fromUtf8("张小北"));
    ASSERT_EQ(logins.posted.size(), 1u);
    // The notification's object is the user itself, wrapped in a variant, and userInfo stays
    // empty.
    EXPECT_EQ(logins.posted.front().object.value<std::shared_ptr<TLUserData>>(), user);
    EXPECT_TRUE(logins.posted.front().userInfo.isEmpty());
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));

    // The school unmutes IM pushes; the push cloud binds the device to the user.
    ASSERT_TRUE(waitForRequests(server_, "POST", "/api/im/me/push"));
    const demo::RecordedRequest unmute = requestsTo("POST", "/api/im/me/push").front();
    EXPECT_EQ(unmute.formValue("mute"), "0");
    EXPECT_EQ(unmute.header("Auth-Token"), str(kUserToken));
    ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/bind"));
    const demo::RecordedRequest bind = pushCloudServer().requestsTo("POST", "/v2/auth/bind").front();
    EXPECT_EQ(bind.header("Auth-Token"), str(kSchoolPushToken));
    // The whole form is compared, so an added, missing or renamed field fails here. For this login
    // studentId is the user id 3 and appToken is the device token.
    EXPECT_EQ(bind.form, (demo::NameValueList{{"appToken", "device-abc"}, {"euqip", "IOS"}, {"studentId", "3"}}));
    // A bind the cloud accepted keeps the school's push token.
    toolstest::settle();
    EXPECT_EQ(TLConfig::sharedConfig()->schoolAPIToken(), kSchoolPushToken);

    // The IM managers of the logged-in user...
    EXPECT_EQ(TLMessageManager::sharedManager()->storeFileName(), QStringLiteral("127.0.0.1_3.sqlite"));
    EXPECT_EQ(TLIMDBManager::sharedManager()->databaseFileName(), QStringLiteral("127.0.0.1_3.sqlite"));

    // Logout: observers already see the cleared configuration.
    bool clearedWhenPosted = false;
    QString imStoreWhenPosted;
    // The callback runs while the notification is being posted, so it captures what an observer
    // would see at that moment and not the state after the logout call has returned.
    PostedNotifications logouts(TLTools::kUserLogoutNotification, [&](const os::Notification&) {
        clearedWhenPosted = TLConfig::sharedConfig()->userData() == nullptr &&
                            TLConfig::sharedConfig()->userToken().isEmpty();
        // The user's IM managers went before the notification: asking now
        // builds one for nobody.
        imStoreWhenPosted = TLMessageManager::sharedManager()->storeFileName();
    });
    // A list and not a flag, so that a second answer would show up as well.
    std::vector<bool> answers;
    // The user and token are passed as arguments, since the stored ones are cleared before the
    // server requests have finished.
    TLTools::userLogoutActionWithUserData(user, kUserToken, [&](bool ok) { answers.push_back(ok); });
    // No wait comes before this check: clearing the session and posting the notification happen
    // within the call, and only the answer to the callback waits for the server.
    ASSERT_EQ(logouts.posted.size(), 1u);
    EXPECT_TRUE(clearedWhenPosted);
    EXPECT_EQ(imStoreWhenPosted, QStringLiteral("127.0.0.1_.sqlite"));
    // Unlike the login notification, this one carries no user.
    EXPECT_FALSE(logouts.posted.front().object.isValid());
    EXPECT_TRUE(logouts.posted.front().userInfo.isEmpty());
    EXPECT_FALSE(defaults().contains(QStringLiteral("userToken")));
    EXPECT_FALSE(defaults().contains(QStringLiteral("userDataStorage")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentUser")), QString());
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
    EXPECT_TRUE(answers.empty());  // the server has not answered yet
    // ...are rebuilt for nobody.
    EXPECT_EQ(TLMessageManager::sharedManager()->storeFileName(), QStringLiteral("127.0.0.1_.sqlite"));
    EXPECT_EQ(TLIMDBManager::sharedManager()->databaseFileName(), QStringLiteral("127.0.0.1_.sqlite"));

    ASSERT_TRUE(tltest::waitUntil([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers, std::vector<bool>{true});
    const auto mutes = requestsTo("POST", "/api/im/me/push");
    // One request came from the login with mute=0 and one from the logout with mute=1, so back()
    // is the logout's.
    ASSERT_EQ(mutes.size(), 2u);
    EXPECT_EQ(mutes.back().formValue("mute"), "1");
    // The header still holds the user's token although the configuration had lost it by the time
    // the notification was posted.
    EXPECT_EQ(mutes.back().header("Auth-Token"), str(kUserToken));
    const auto logoutRequests = requestsTo("POST", "/mapi_v2/User/logout");
    ASSERT_EQ(logoutRequests.size(), 1u);
    EXPECT_EQ(logoutRequests.front().header("token"), str(kUserToken));
    // The logout request identifies the session by its token header alone and sends no body.
    EXPECT_TRUE(logoutRequests.front().body.empty());

    ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/unBind"));
    const demo::RecordedRequest unbind = pushCloudServer().requestsTo("POST", "/v2/auth/unBind").front();
    EXPECT_EQ(unbind.header("Auth-Token"), str(kSchoolPushToken));
    // Unbinding names only the user, while binding also sent the device token.
    EXPECT_EQ(unbind.form, (demo::NameValueList{{"studentId", "3"}}));
    // Counted again at the end, so a notification posted late, after the server's answers, would
    // be noticed.
    EXPECT_EQ(logins.posted.size(), 1u);
    EXPECT_EQ(logouts.posted.size(), 1u);
}

// With no user there is nothing to end: the callback gets true before the call returns, and
// neither a notification nor a request follows.
TEST_F(SessionTest, LogoutWithNobodyLoggedInAnswersYesAtOnce) {
    PostedNotifications logouts(TLTools::kUserLogoutNotification);
    std::vector<bool> answers;
    TLTools::userLogoutActionWithUserData(nullptr, QString(), [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(logouts.posted.empty());
    // A token without a user record is nobody logged in, too.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("t"));
    // This call passes no callback, so the early return has to cope without one.
    TLTools::userLogoutActionWithUserData(nullptr, QStringLiteral("t"));
    // A request could still be on its way when the call returns, so the zero counts below mean
    // something only after this pause.
    toolstest::settle();
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_TRUE(pushCloudServer().requests().empty());
    EXPECT_TRUE(logouts.posted.empty());
}

// The local logout does not depend on the server. The session is gone as soon as the call returns,
// and the school's failure shows only in the callback's false.
TEST_F(SessionTest, LogoutClearsTheUserEvenWhenTheSchoolIsUnreachable) {
    logIn();
    TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
    // The first of the two school requests is dropped and the second answers 500, so the test also
    // shows that a failed mute request does not stop the logout request.
    server_.setDropConnection("*", "/api/im/me/push");
    server_.setReply("POST", "/mapi_v2/User/logout", 500, "<html>down</html>", "text/html");
    std::vector<bool> answers;
    TLTools::userLogoutActionWithUserData(TLConfig::sharedConfig()->userData(), QStringLiteral("old-token"),
                                          [&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
    ASSERT_TRUE(tltest::waitUntil([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(requestsTo("POST", "/mapi_v2/User/logout").size(), 1u);  // sent after the failed unmute
}

// No school push token is set here, and without one there is nothing to authenticate an unbind
// with, so the push cloud must see no request at all.
TEST_F(SessionTest, LogoutWithoutASchoolPushTokenSendsNoUnbind) {
    logIn();
    bool done = false;
    // The result is ignored on purpose: this test only needs to know when the logout has finished
    // before it looks at the push cloud.
    TLTools::userLogoutActionWithUserData(TLConfig::sharedConfig()->userData(), QStringLiteral("old-token"),
                                          [&](bool) { done = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return done; }, 10000));
    EXPECT_TRUE(pushCloudServer().requests().empty());
}

TEST_F(SessionTest, LoginForASchoolMissingFromTheHistoryLeavesItAlone) {
    auto other = std::make_shared<TLSiteData>();
    other->name = QStringLiteral("Other");
    // Port 1 differs from the current school's address, so the login finds no entry to put its
    // nickname in. The complete list is compared, which also rules out a newly added entry.
    other->url = QUrl(QStringLiteral("http://127.0.0.1:1/mapi_v2"));
    TLSchoolHistory::record(other, TLSchoolHistory::notLoggedInName());
    const QVariantList before = TLSchoolHistory::entries();
    TLTools::userLoginActionWithUserData(makeUser(QStringLiteral("3"), QStringLiteral("u")), kUserToken);
    EXPECT_EQ(TLSchoolHistory::entries(), before);
}

// The token is stored even though the user is null, but that doesn't count as a login: no
// notification is posted, and the gate still asks for one because a token alone is not enough.
TEST_F(SessionTest, LoginWithoutAUserStoresTheTokenAndPostsNothing) {
    PostedNotifications logins(TLTools::kUserLoginNotification);
    TLTools::userLoginActionWithUserData(nullptr, kUserToken);
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), kUserToken);
    EXPECT_EQ(TLConfig::sharedConfig()->userData(), nullptr);
    EXPECT_TRUE(logins.posted.empty());
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
}

// The return value says whether a login is needed, and the argument only decides whether the page
// is shown as well. With false the call is a plain query that leaves the screen alone.
TEST_F(SessionTest, LoginGatePresentsTheLoginPageOnlyWhenAskedAndNeeded) {
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);

    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(true));
    // The login page comes wrapped in its own navigation controller, as that controller's only
    // page, so the cast goes to the container first.
    auto* navigation = qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    ASSERT_EQ(navigation->viewControllers().size(), 1);
    EXPECT_NE(qobject_cast<TLMLoginViewController*>(navigation->topViewController()), nullptr);
    // The page is taken down so that the next part starts from a root that presents nothing.
    rootScreen()->dismissViewControllerAnimated(false);
    toolstest::drainEvents();

    // Over a page presented on the root, the login page goes on top of it.
    auto* page = new os::ViewController;
    rootScreen()->presentViewController(page, false);
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(true));
    // Looked up on `page` and not on the root: the root is already presenting, so the login page
    // has to be presented by the topmost controller.
    auto* overPage = qobject_cast<os::NavigationController*>(page->presentedViewController());
    ASSERT_NE(overPage, nullptr);
    EXPECT_NE(qobject_cast<TLMLoginViewController*>(overPage->topViewController()), nullptr);
    // Dismissing from the root takes down `page` together with the login page above it; the last
    // check of this test relies on the root presenting nothing.
    rootScreen()->dismissViewControllerAnimated(false);
    toolstest::drainEvents();

    logIn();
    // Asking for the page has no effect once a user and a token are stored.
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(true));
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);
}

// ---- token check -------------------------------------------------------------------

struct TokenRow {
    const char* name;
    // A function and not a ready reply, because one row drops the connection instead of answering.
    std::function<void(demo::SchoolServer&)> reply;
    // What the callback must receive. It is true also when the school gave no usable answer, so it
    // does not prove that the server confirmed the token.
    bool valid;
    bool storesAnswer;  // the answered user and token replace the stored ones
};

// The body decides and not the status: an error object or a user without a non-empty token means
// invalid, while a 5xx without JSON or a lost connection counts as valid, so an outage is not
// mistaken for an expired token. A refused token changes nothing stored either; acting on false is
// left to the caller.
TEST_F(SessionTest, TokenCheckAnswersByTheSchoolsReply) {
    const char* user = R"("user": {"id": "3", "nickname": "张小北"})";
    // The only answer in the table that replaces the session. Its token and nickname both differ
    // from those of logIn(), so the two can be checked separately.
    const std::string validBody = std::string(R"({"token": "new-token", )") + user + "}";
    // Some of the lambdas hold references to `user` and `validBody`, so those two must be declared
    // before the table and outlive it.
    const TokenRow rows[] = {
        {"token in the answer", [&](auto& s) { s.setReply("GET", "/mapi_v2/User/loginWithToken", 200, validBody); },
         true, true},
        {"empty token", [&](auto& s) {
             s.setReply("GET", "/mapi_v2/User/loginWithToken", 200, std::string(R"({"token": "", )") + user + "}");
         }, false, false},
        {"no token", [&](auto& s) {
             s.setReply("GET", "/mapi_v2/User/loginWithToken", 200, std::string("{") + user + "}");
         }, false, false},
        {"error object", [](auto& s) {
             s.setReply("GET", "/mapi_v2/User/loginWithToken", 200,
                        R"({"error": {"code": 5, "message": "token expired"}})");
         }, false, false},
        {"error object with a 500", [](auto& s) {
             // Compare this with the 502 row below: both are server errors, but here the school
             // did say in JSON that the token is bad, so the answer is false.
             s.setReply("GET", "/mapi_v2/User/loginWithToken", 500,
                        R"({"error": {"code": 5, "message": "token expired"}})");
         }, false, false},
        {"5xx without JSON", [](auto& s) {
             s.setReply("GET", "/mapi_v2/User/loginWithToken", 502, "<html>Bad Gateway</html>", "text/html");
         }, true, false},
        {"5xx with an empty body", [](auto& s) {
             s.setReply("GET", "/mapi_v2/User/loginWithToken", 503, "");
         }, true, false},
        {"connection dropped", [](auto& s) { s.setDropConnection("GET", "/mapi_v2/User/loginWithToken"); },
         true, false},
    };
    for (const TokenRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Replies and requests are cleared for each row, so the request check below sees only what
        // this row sent.
        server_.clearReplies();
        server_.clearRequests();
        // Needed in every round, since the first row leaves "new-token" behind and the later rows
        // expect "old-token".
        logIn();
        // Taken after logIn(), which makes a new user object each time; the last check compares
        // pointers, so an equal but replaced user would fail it.
        const auto previousUser = TLConfig::sharedConfig()->userData();
        row.reply(server_);
        std::vector<bool> answers;
        TLTools::checkTokenValidity([&](bool valid) { answers.push_back(valid); });
        ASSERT_TRUE(tltest::waitUntil([&] { return !answers.empty(); }, 10000));
        // Exactly one answer is expected, even if the request itself was sent twice.
        EXPECT_EQ(answers, std::vector<bool>{row.valid});
        // (The network stack may send a GET again once after a dropped connection.)
        const auto sent = requestsTo("GET", "/mapi_v2/User/loginWithToken");
        ASSERT_FALSE(sent.empty());
        for (const demo::RecordedRequest& request : sent)
            EXPECT_EQ(request.queryValue("token"), "old-token");
        TLConfig* config = TLConfig::sharedConfig();
        if (row.storesAnswer) {
            EXPECT_EQ(config->userToken(), QStringLiteral("new-token"));
            ASSERT_NE(config->userData(), nullptr);
            EXPECT_EQ(config->userData()->nickname, QString::fromUtf8("张小北"));
        } else {
            EXPECT_EQ(config->userToken(), QStringLiteral("old-token"));
            // Holds for the invalid rows as well as for the outage rows: the check by itself does
            // not log anyone out.
            EXPECT_EQ(config->userData(), previousUser);
        }
    }
}

// Two cases are settled locally before the call returns: no token means invalid, while a stored
// token without a network is given the benefit of the doubt.
TEST_F(SessionTest, TokenCheckWithoutATokenOrOfflineSendsNothing) {
    std::vector<bool> answers;
    TLTools::checkTokenValidity([&](bool valid) { answers.push_back(valid); });
    EXPECT_EQ(answers, std::vector<bool>{false});

    logIn();
    // The override makes the device look offline although the test server is still running, so a
    // request sent by mistake would be counted below.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    TLTools::checkTokenValidity([&](bool valid) { answers.push_back(valid); });
    // The list still holds the false of the first call, so the new answer is the second element.
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    toolstest::settle();
    // Covers both calls, since nothing has cleared the recorded requests in between.
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("old-token"));
}

}  // namespace
