// Push-cloud binding, the school's push token, install and school-login
// statistics, device registration, the device information and field
// encryption.
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/foundation/Xxtea.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <algorithm>

namespace {

using toolstest::str;

using toolstest::kDeviceToken;
using toolstest::kSchoolPushToken;

// Entries stand in name order and are compared as a list, so order counts. The school-login test
// inserts its two site fields by position and depends on it; a new field here shifts those
// positions.
const demo::NameValueList kDeviceForm = {
    {"deviceSn", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
    {"kernel", ""},
    {"platform", "iOS iPhone9,1"},
    {"screenresolution", "750*1334"},
    {"version", "10.3"},
};

class PushTest : public toolstest::ToolsTest {
protected:
    // Sets both the user and the user token. With them the push binding goes to /v2/auth/bind;
    // without this call the tests expect /v2/auth/anonymousBind.
    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("user-token"));
    }
    // The site's URL is the loopback demo school's API base, so the statistics send that whole
    // string as siteHost while field encryption takes just its host, 127.0.0.1.
    void enterDemoSite() {
        auto site = std::make_shared<TLSiteData>();
        site->name = QString::fromUtf8("演示网校");
        site->url = QUrl(schoolAPIBase());
        TLConfig::sharedConfig()->setSiteData(site);
    }
};

TEST_F(PushTest, DeviceInformationDescribesTheDevice) {
    const QVariantMap info = TLTools::deviceInfo();
    // The map sorts by key, so the order written here does not matter. The platform entry is the
    // fixture's fixed model with "iOS " in front, whereas platform() returns the bare model.
    EXPECT_EQ(info, (QVariantMap{
                        {"deviceSn", QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
                        {"platform", QStringLiteral("iOS iPhone9,1")},
                        {"version", QStringLiteral("10.3")},
                        {"screenresolution", QStringLiteral("750*1334")},
                        {"kernel", QStringLiteral("")},
                    }));
    EXPECT_EQ(TLTools::platform(), QStringLiteral("iPhone9,1"));
}

TEST_F(PushTest, AnonymousBindWhenNobodyIsLoggedIn) {
    TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
    TLTools::registerToPushCloudWithToken(kDeviceToken);
    ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/anonymousBind"));
    const demo::RecordedRequest bind = pushCloudServer().requestsTo("POST", "/v2/auth/anonymousBind").front();
    EXPECT_EQ(bind.header("Auth-Token"), str(kSchoolPushToken));
    EXPECT_EQ(bind.form, (demo::NameValueList{{"appToken", "device-abc"}, {"euqip", "IOS"}}));
    EXPECT_TRUE(pushCloudServer().requestsTo("POST", "/v2/auth/bind").empty());
}

TEST_F(PushTest, NoBindWithoutADeviceTokenOrASchoolPushToken) {
    TLTools::registerToPushCloudWithToken(kDeviceToken);  // no school push token
    TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
    TLTools::registerToPushCloudWithToken(QString());
    // Each call above lacks one of the two tokens. Requests go out asynchronously, so the app has
    // to come to rest before an empty request list proves anything.
    toolstest::settle();
    EXPECT_TRUE(pushCloudServer().requests().empty());
}

TEST_F(PushTest, ARejectedBindDropsTheSchoolPushToken) {
    struct Row {
        const char* name;
        demo::Reply reply;
        bool kept;
    };
    // The token survives just when the HTTP status is good and the result says "success": a 500
    // with a "success" body still loses it, and so does a 200 with an empty object.
    const Row rows[] = {
        {"success", demo::Reply::json(200, R"({"result": "success"})"), true},
        {"refused", demo::Reply::json(200, R"({"result": "fail"})"), false},
        {"no result", demo::Reply::json(200, "{}"), false},
        {"server error", demo::Reply::json(500, R"({"result": "success"})"), false},
        {"dropped", demo::Reply::drop(), false},
    };
    logIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the bind recorded for the previous row would satisfy the wait below at
        // once, before this row's request had arrived.
        pushCloudServer().clearRequests();
        pushCloudServer().setReply("POST", "/v2/auth/bind", row.reply);
        // A rejected row leaves the token empty, and without a token no bind is sent, so it is set
        // anew for each row.
        TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
        TLTools::registerToPushCloudWithToken(kDeviceToken);
        ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/bind"));
        // The token is also present before the reply is handled, so the kept case must settle
        // first to mean something. The dropped case can poll, because the token changes when the
        // reply comes in.
        if (row.kept) {
            toolstest::settle();
            EXPECT_EQ(TLConfig::sharedConfig()->schoolAPIToken(), kSchoolPushToken);
        } else {
            EXPECT_TRUE(tltest::waitUntil([] { return TLConfig::sharedConfig()->schoolAPIToken().isEmpty(); }, 10000));
            // The key itself is gone from the stored defaults, not just emptied in memory.
            EXPECT_FALSE(os::UserDefaults::standard().contains(QStringLiteral("schoolAPIToken")));
        }
    }
}

TEST_F(PushTest, UnbindSendsTheUserWhenGiven) {
    TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
    TLTools::unregisterToPushCloudWithUserID(QStringLiteral("3"));
    // A null user ID still sends an unbind, with an empty form.
    TLTools::unregisterToPushCloudWithUserID(QString());
    ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/unBind", 2));
    std::vector<demo::NameValueList> forms;
    for (const demo::RecordedRequest& r : pushCloudServer().requestsTo("POST", "/v2/auth/unBind")) {
        EXPECT_EQ(r.header("Auth-Token"), str(kSchoolPushToken));
        forms.push_back(r.form);
    }
    // The two requests may arrive in either order. Sorting puts the empty form before the one with
    // studentId.
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(forms, (std::vector<demo::NameValueList>{{}, {{"studentId", "3"}}}));
}

TEST_F(PushTest, SchoolPushTokenIsStoredAndTheDeviceBound) {
    TLConfig::sharedConfig()->setDeviceToken(kDeviceToken);
    TLTools::requestSchoolAPIToken();
    // The bind is the last step of the chain: fetch the token, store it, bind with it. Once it has
    // arrived, the stored token and the token request can be checked without further waiting.
    ASSERT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/anonymousBind"));
    EXPECT_EQ(TLConfig::sharedConfig()->schoolAPIToken(), QStringLiteral("demo-school-push-token"));
    const demo::RecordedRequest tokenRequest = requestsTo("GET", "/api/mobileschools/token").front();
    EXPECT_FALSE(tokenRequest.hasHeader("Auth-Token"));
    EXPECT_EQ(pushCloudServer().requestsTo("POST", "/v2/auth/anonymousBind").front().header("Auth-Token"),
              "demo-school-push-token");
}

TEST_F(PushTest, SchoolPushTokenRepliesWithoutATokenChangeNothing) {
    const std::pair<const char*, demo::Reply> rows[] = {
        {"null token", demo::Reply::json(200, R"({"token": null})")},
        {"no token", demo::Reply::json(200, R"({})")},
        {"error", demo::Reply::json(500, R"({"error": {"code": 1, "message": "x"}})")},
    };
    // With a device token present, the missing school token is the one thing that holds back a
    // bind.
    TLConfig::sharedConfig()->setDeviceToken(kDeviceToken);
    for (const auto& [name, reply] : rows) {
        SCOPED_TRACE(name);
        server_.clearRequests();
        server_.setReply("GET", "/api/mobileschools/token", reply);
        TLTools::requestSchoolAPIToken();
        ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/token"));
        toolstest::settle();
        EXPECT_TRUE(TLConfig::sharedConfig()->schoolAPIToken().isEmpty());
    }
    // The push cloud's record is not cleared between rows, so this covers all three replies.
    EXPECT_TRUE(pushCloudServer().requests().empty());
}

TEST_F(PushTest, PushRegistrationWithoutADeviceTokenAsksThePlatform) {
    TLTools::registerPushService();
    EXPECT_TRUE(app_->isRegisteredForRemoteNotifications());
    EXPECT_EQ(delegate_->notificationTypes, std::vector<unsigned>{7u});  // badge, sound and alert

    // The old application is destroyed before the new one is constructed; assigning directly would
    // have both alive for a moment. The delegate was owned by the old application, so delegate_
    // and helpers that go through it, such as window(), must not be used after this.
    app_.reset();
    app_ = std::make_unique<os::Application>();
    TLConfig::sharedConfig()->setDeviceToken(kDeviceToken);
    TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
    TLTools::registerPushService();
    EXPECT_FALSE(app_->isRegisteredForRemoteNotifications());
    EXPECT_TRUE(waitForRequests(pushCloudServer(), "POST", "/v2/auth/anonymousBind"));
}

TEST_F(PushTest, InstallStatisticsMarkTheRegistrationOnlyWhenAccepted) {
    server_.setReply("POST", "/mobstat/installed", 500, "oops", "text/plain");
    TLTools::appInstallStat();
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mobstat/installed"));
    toolstest::settle();
    EXPECT_FALSE(TLConfig::sharedConfig()->isRegisterSucceed());

    // Acceptance depends on the status, not the body: a 200 with unparsable text still marks the
    // registration.
    server_.setReply("POST", "/mobstat/installed", 200, "not json at all", "text/plain");
    TLTools::appInstallStat();
    ASSERT_TRUE(tltest::waitUntil([] { return TLConfig::sharedConfig()->isRegisterSucceed(); }, 10000));
    const auto sent = requestsTo("POST", "/mobstat/installed");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().form, kDeviceForm);
}

TEST_F(PushTest, SchoolLoginStatisticsCarryTheSiteAndFetchAPushToken) {
    enterDemoSite();
    TLTools::schoolLoginStat();
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mobstat/logined"));
    demo::NameValueList expected = kDeviceForm;
    // siteHost goes in at index 4, after screenresolution. That moves version to index 5, where
    // siteName then takes its place, leaving version last at index 6.
    expected.insert(expected.begin() + 4, {"siteHost", str(schoolAPIBase())});
    expected.insert(expected.begin() + 5, {"siteName", "演示网校"});
    EXPECT_EQ(requestsTo("POST", "/mobstat/logined").front().form, expected);
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/token"));

    // With a push token already there, none is fetched.
    server_.clearRequests();
    TLConfig::sharedConfig()->setSchoolAPIToken(kSchoolPushToken);
    TLTools::schoolLoginStat();
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mobstat/logined"));
    toolstest::settle();
    EXPECT_TRUE(requestsTo("GET", "/api/mobileschools/token").empty());
}

TEST_F(PushTest, DeviceRegistrationRetriesOnce) {
    struct Row {
        const char* name;
        int failures;
        size_t requests;
    };
    // Columns are the failures and the requests expected: 0 gives 1, 1 gives 2, and 2 also gives
    // 2, since a failed retry is not followed by a third attempt.
    const Row rows[] = {{"accepted", 0, 1}, {"fails once", 1, 2}, {"fails twice", 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.clearRequests();
        server_.setReply("POST", "/mapi_v2/School/registDevice",
                         row.failures > 0 ? demo::Reply::json(500, "<html>") : demo::Reply::json(200, "true"));
        if (row.failures == 1) {
            // The first attempt fails while the school comes back for the retry.
            server_.setReply("POST", "/mapi_v2/School/registDevice", demo::Reply::held(demo::Reply::json(500, "<html>")));
            TLTools::registSchoolWithDevice(false);
            // The reply may be switched only once the first request is being held. Switched
            // earlier, that request would get the 200 and no retry would follow; released now, it
            // gets its 500 and the retry meets the new reply.
            ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
            server_.setReply("POST", "/mapi_v2/School/registDevice", demo::Reply::json(200, "true"));
            server_.releaseHeld();
        } else {
            TLTools::registSchoolWithDevice(false);
        }
        ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/School/registDevice", row.requests));
        // The wait above is met by at least the expected number of requests. Settling lets a
        // surplus retry show up before the exact count is checked.
        toolstest::settle();
        const auto sent = requestsTo("POST", "/mapi_v2/School/registDevice");
        EXPECT_EQ(sent.size(), row.requests);
        for (const demo::RecordedRequest& r : sent) {
            EXPECT_EQ(r.form, kDeviceForm);
            EXPECT_FALSE(r.hasHeader("token"));
        }
    }
}

TEST_F(PushTest, FieldEncryptionIsKeyedByTheSchoolsHost) {
    enterDemoSite();
    const QString secret = QStringLiteral("pässwörd-123");
    const QString encrypted = TLTools::encryptFieldString(secret);
    // The key is the host alone, without scheme, port or path. The secret has non-ASCII letters,
    // so the round trip below also covers its text encoding.
    EXPECT_EQ(encrypted, os::xxteaEncryptToBase64(secret, QStringLiteral("127.0.0.1")));
    EXPECT_EQ(os::xxteaDecryptFromBase64(encrypted, QStringLiteral("127.0.0.1")), secret);

    // The key is read when asked: another school, another key.
    auto other = std::make_shared<TLSiteData>();
    other->url = QUrl(QStringLiteral("http://school.example/mapi_v2"));
    TLConfig::sharedConfig()->setSiteData(other);
    EXPECT_EQ(TLTools::encryptFieldString(secret), os::xxteaEncryptToBase64(secret, QStringLiteral("school.example")));
}

}  // namespace
