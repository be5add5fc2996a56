// The site-level requests against the demo school: each runs on a plain
// client, reads the raw reply itself and turns a reply member "error" into
// the -1100 error.
#include "Models/TLQRData.h"
#include "Models/TLSiteData.h"
#include "Models/TLSysInfoData.h"
#include "tests/Models/site_test_support.h"

#include <QCoreApplication>

namespace {

using sitetest::isMappingError;
using sitetest::isParseError;
using sitetest::isSiteReplyError;
using sitetest::Outcome;
using sitetest::str;

// Runs the models' site-level requests against the demo school held by the fixture and checks both
// ends: what was sent, through onlyRequest(), and what the callback got, through an Outcome. A
// test that needs a special reply sets it on the server first, then starts the request with
// outcome.callback() and waits before it reads the result. The Outcome types list the callback's
// arguments in order, the error last. Failures come from the transport, from a body that is not
// JSON, from a member that does not map, or from an "error" member, and the last kind can arrive
// together with a model.
class SiteRequestTest : public sitetest::SchoolTest {};

using SysInfoOutcome = Outcome<std::shared_ptr<TLSysInfoData>, std::optional<os::Error>>;
using SiteOutcome = Outcome<std::shared_ptr<TLSiteData>, std::optional<os::Error>>;
using QROutcome = Outcome<std::shared_ptr<TLQRData>, std::optional<os::Error>>;
using TokenOutcome = Outcome<QString, std::shared_ptr<TLUserData>, std::optional<os::Error>>;

// The request goes to "/systeminfo" below the address given. rawQuery is compared whole, so an
// added parameter would fail the test, which a look at the single value would not show.
TEST_F(SiteRequestTest, SysInfoAsksTheSiteWithVersionTwo) {
    SysInfoOutcome outcome;
    TLSysInfoData::requestSysInfoDataBySite(server_.urlString(), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/systeminfo");
    EXPECT_EQ(request.rawQuery, "version=2");
    // A plain client: none of the school clients' token or media-type headers.
    EXPECT_FALSE(request.hasHeader("token"));
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
    EXPECT_FALSE(request.hasHeader("X-Auth-Token"));
    // Compared by value and not by absence, since the request may still carry some other Accept
    // header.
    EXPECT_NE(request.header("Accept"), "application/vnd.tolvane.v2+json");
    const auto& info = outcome.get<0>();
    ASSERT_TRUE(info);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(info->version, QStringLiteral("8.3.12"));
    // The reply names the running demo school's own address, so the expected text is built from
    // server_ and not written out as in the mapping tests.
    EXPECT_EQ(info->mobileApiUrl, server_.urlString(QStringLiteral("mapi_v2")));
}

// An empty address is refused before anything is sent. The callback has already run when the call
// returns, which is why calls is 1 without a wait; the 404 is therefore made on this side, not by
// a server.
TEST_F(SiteRequestTest, SysInfoWithoutASiteReportsOnceAndSendsNothing) {
    SysInfoOutcome outcome;
    TLSysInfoData::requestSysInfoDataBySite(QString(), outcome.callback());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.get<0>());
    ASSERT_TRUE(outcome.error());
    EXPECT_EQ(outcome.error()->code(), 404);
    // Lets queued events run, so that a second, delayed callback or a late request would show in
    // the counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(server_.requestCount(), 0u);
}

// An empty body with status 200 is a parse error, not an empty record, and status 500 gives -1011
// without the HTML body being reported as bad JSON. "reply error" is the one row with a model and
// an error together: the "error" member does not keep the reply from being mapped.
TEST_F(SiteRequestTest, SysInfoRepliesThatDoNotServe) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool model;
        std::function<bool(const std::optional<os::Error>&)> error;
    };
    const Case cases[] = {
        {"not JSON", 200, "<html>maintenance</html>", false, isParseError},
        {"empty body", 200, "", false, isParseError},
        {"a list", 200, R"(["8.3.12"])", false,
         [](const auto& e) { return isMappingError(e, TLModelMappingErrorCode::InvalidJSONDictionary); }},
        {"wrong kind", 200, R"({"version": 8})", false,
         [](const auto& e) { return isMappingError(e, TLModelMappingErrorCode::TypeMismatch); }},
        {"reply error", 200, R"({"error": {"code": "closed", "message": "client_closed"}, "version": "8.3.12"})", true,
         isSiteReplyError},
        {"server failure", 500, "<html>oops</html>", false,
         [](const auto& e) { return e && e->domain() == os::kURLErrorDomain && e->code() == -1011; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the request starts; it takes the place of the reply set for the case
        // before.
        server_.setReply("GET", "/systeminfo", c.status, c.body);
        // A new Outcome for each case, so that wait() cannot be satisfied by the callback of an
        // earlier one.
        SysInfoOutcome outcome;
        TLSysInfoData::requestSysInfoDataBySite(server_.urlString(), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(bool(outcome.get<0>()), c.model);
        EXPECT_TRUE(c.error(outcome.error())) << (outcome.error() ? str(outcome.error()->localizedDescription()) : "none");
    }
}

// "School/getSchoolSite" is added to the address as given, so the caller has to pass the one that
// already ends in "mapi_v2". The POST carries no form fields.
TEST_F(SiteRequestTest, SiteIsPostedToTheMobileAPIAddress) {
    SiteOutcome outcome;
    TLSiteData::requestSiteDataByHost(server_.urlString(QStringLiteral("mapi_v2")), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/School/getSchoolSite");
    EXPECT_TRUE(request.form.empty());
    const auto& site = outcome.get<0>();
    ASSERT_TRUE(site);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(site->name, QStringLiteral("Tolvane Demo School"));
    EXPECT_EQ(site->url, server_.url(QStringLiteral("mapi_v2")));
    EXPECT_EQ(site->splashs.size(), 2);
}

// The reply has no "site", which maps to an empty record, so the callback gets a site and an error
// at once. Callers have to look at the error first; a non-null site does not mean success.
TEST_F(SiteRequestTest, SiteReplyErrorComesBesideAnEmptySite) {
    server_.setReply("POST", "/mapi_v2/School/getSchoolSite", 200,
                     R"({"error": {"code": "client_closed", "message": "网校客户端已关闭"}})");
    SiteOutcome outcome;
    TLSiteData::requestSiteDataByHost(server_.urlString(QStringLiteral("mapi_v2")), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const auto& site = outcome.get<0>();
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->name.isEmpty());
    EXPECT_TRUE(site->url.isEmpty());
    ASSERT_TRUE(isSiteReplyError(outcome.error()));
    // The members of the reply's error object travel in userInfo under their own keys. That keeps
    // a text such as "client_closed", which could not be stored as the error's numeric code.
    EXPECT_EQ(outcome.error()->userInfo().value(QStringLiteral("code")).toString(), QStringLiteral("client_closed"));
    EXPECT_EQ(outcome.error()->userInfo().value(QStringLiteral("message")).toString(), QStringLiteral("网校客户端已关闭"));
}

// Here nothing can be mapped, so the site pointer is empty in each case, unlike the reply error
// above.
TEST_F(SiteRequestTest, SiteRepliesThatDoNotServe) {
    // Holds a whole demo::Reply and not a status and body, because a dropped connection has
    // neither.
    struct Case {
        const char* name;
        demo::Reply reply;
        std::function<bool(const std::optional<os::Error>&)> error;
    };
    const Case cases[] = {
        {"site is a text", demo::Reply::json(200, R"({"site": "Tolvane"})"),
         [](const auto& e) { return e && e->domain() == kTLModelMappingErrorDomain; }},
        {"not JSON", demo::Reply::json(200, "Service Unavailable"), isParseError},
        {"dropped connection", demo::Reply::drop(),
         [](const auto& e) { return e && e->domain() == os::kURLErrorDomain; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("POST", "/mapi_v2/School/getSchoolSite", c.reply);
        SiteOutcome outcome;
        TLSiteData::requestSiteDataByHost(server_.urlString(QStringLiteral("mapi_v2")), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.get<0>());
        EXPECT_TRUE(c.error(outcome.error()));
    }
}

// The scanned address is requested as it stands: the path and both query values come from the text
// passed in, and the test finds them unchanged at the server.
TEST_F(SiteRequestTest, ScannedCodeAnswersSiteUserAndToken) {
    QROutcome outcome;
    TLQRData::enterByQR(server_.urlString(QStringLiteral("mapi_v2/School/loginSchoolWithSite?code=ab12&version=2")),
                        outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/mapi_v2/School/loginSchoolWithSite");
    EXPECT_EQ(request.queryValue("code"), "ab12");
    EXPECT_EQ(request.queryValue("version"), "2");
    const auto& data = outcome.get<0>();
    ASSERT_TRUE(data);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(data->token, QStringLiteral("demo-user-3-token"));
    ASSERT_TRUE(data->userData);
    EXPECT_EQ(data->userData->nickname, QStringLiteral("张小北"));
    ASSERT_TRUE(data->siteData);
    EXPECT_EQ(data->siteData->url, server_.url(QStringLiteral("mapi_v2")));
}

// Data comes back as long as the outer record maps. A reply with only an "error" still gives data,
// without a user; a user with a numeric id is left out and its TypeMismatch reported. Only a body
// that is not JSON and a token of the wrong kind give no data at all.
TEST_F(SiteRequestTest, ScannedCodeReplies) {
    struct Case {
        const char* name;
        const char* body;
        bool data;
        bool user;
        std::function<bool(const std::optional<os::Error>&)> error;
    };
    const Case cases[] = {
        {"no user", R"({"token": "t", "site": {"name": "S"}})", true, false,
         [](const auto& e) { return !e; }},
        {"user that does not map", R"({"token": "t", "user": {"id": 3}, "site": {"name": "S"}})", true, false,
         [](const auto& e) { return isMappingError(e, TLModelMappingErrorCode::TypeMismatch); }},
        {"reply error", R"({"error": {"code": 1, "message": "二维码已过期"}})", true, false, isSiteReplyError},
        {"not JSON", "expired", false, false, isParseError},
        {"token of the wrong kind", R"({"token": 42})", false, false,
         [](const auto& e) { return isMappingError(e, TLModelMappingErrorCode::TypeMismatch); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("GET", "/mapi_v2/School/loginSchoolWithSite", 200, c.body);
        QROutcome outcome;
        TLQRData::enterByQR(server_.urlString(QStringLiteral("mapi_v2/School/loginSchoolWithSite?version=2")),
                            outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(bool(outcome.get<0>()), c.data);
        // The user is reached through the data, so it can be checked only when data came; the line
        // above has already reported a wrong outcome otherwise.
        if (outcome.get<0>()) {
            EXPECT_EQ(bool(outcome.get<0>()->userData), c.user);
        }
        EXPECT_TRUE(c.error(outcome.error()));
    }
}

// No address is passed, yet the request must reach the demo school under "/mapi_v2", so this call
// relies on a site set up outside the test body. The token travels in the query and not in a
// header.
TEST_F(SiteRequestTest, TokenLoginOnTheOlderAPIWithoutATokenHeader) {
    TokenOutcome outcome;
    TLQRData::loginWithToken(QStringLiteral("demo-user-3-token"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/mapi_v2/User/loginWithToken");
    EXPECT_EQ(request.queryValue("token"), "demo-user-3-token");
    EXPECT_FALSE(request.hasHeader("token"));
    EXPECT_EQ(outcome.get<0>(), QStringLiteral("demo-user-3-token"));
    ASSERT_TRUE(outcome.get<1>());
    EXPECT_EQ(outcome.get<1>()->userIdentifier, QStringLiteral("3"));
    EXPECT_FALSE(outcome.error());
}

// Errors differ from those of the other requests here: a body that is not JSON is a mapping error,
// InvalidJSONDictionary, and not a parse error, and a reply error keeps its own number, 5, in
// os::kCocoaErrorDomain.
TEST_F(SiteRequestTest, TokenLoginFailures) {
    const sitetest::FailingReply cases[] = {
        {"expired login", 200, R"({"error": {"code": 5, "message": "x"}})", os::kCocoaErrorDomain, 5},
        {"server failure", 500, "<html>oops</html>", os::kURLErrorDomain, -1011},
        {"user that does not map", 200, R"({"token": "t", "user": {"id": 3}})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::TypeMismatch)},
        {"not JSON", 200, "ok", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary)},
    };
    for (const sitetest::FailingReply& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("GET", "/mapi_v2/User/loginWithToken", c.status, c.body);
        TokenOutcome outcome;
        TLQRData::loginWithToken(QStringLiteral("old"), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        // A failed login hands out nothing. In the case with user {"id": 3} the token "t" is held
        // back, whereas enterByQR would return it beside the error.
        EXPECT_TRUE(outcome.get<0>().isEmpty());
        EXPECT_FALSE(outcome.get<1>());
        sitetest::expectError(outcome.error(), c);
    }
}

}  // namespace
