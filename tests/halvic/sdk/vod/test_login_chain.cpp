// The recorded-lecture login chain against the provider's site.
#include "VodChainSupport.h"

#include "halvic/sdk/vod/VodGlobaleConfig.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using vodtest::Results;
using vodtest::site;

namespace {

// The login parameters a test varies.
struct Login {
    QString number = demo::HalvicSite::kVodRoom;
    QString loginName = "ming";
    QString nickName = "小明";
    QString vodPassword = demo::HalvicSite::kVodPassword;
    QString loginPassword = "l0gin";
    QString serType = "webcast";
    bool isBox = false;
    bool oldVersion = false;
    QString token = "tok+en/1";
    int64_t customUserID = 0;
    int downFlag = 0;
    // Left null, the chain first has to ask for the lecture with an access request; a value makes
    // it log in directly.
    QString vodId;
};

class LoginChain : public vodtest::SiteTest {
protected:
    // Starts one login and waits until its completion has run, so the caller gets the outcome as a
    // plain return value. Pass keep to hold on to the chain and read its item() afterwards.
    static VodLoginResult run(const Login& login, std::shared_ptr<VodItem>* keep = nullptr)
    {
        Results results;
        std::shared_ptr<VodItem> chain =
            VodItem::initVod(vodtest::domain(), login.number, login.loginName, login.nickName, login.vodPassword,
                             login.loginPassword, login.serType, login.isBox, results.block(), login.oldVersion,
                             login.token, login.customUserID, login.downFlag, login.vodId);
        if (keep)
            *keep = chain;
        chain.reset();  // its requests keep it alive
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a timeout the code goes on, which is why the return below guards
        // against an empty list.
        EXPECT_TRUE(results.wait());
        // Gives a second completion time to arrive before the count; without it a chain that
        // answers twice could pass.
        tltest::settle();
        EXPECT_EQ(results.got.size(), 1u);  // once, whatever happens
        return results.got.empty() ? VodLoginResult{} : results.got.front();
    }

    // The keys of the last request's query in the order sent.
    static std::vector<std::string> keysOf(const demo::SiteRequest& request)
    {
        // Works on the raw target, since the parsed query is looked up by name and need not keep
        // the order sent.
        std::vector<std::string> keys;
        const std::string query = request.target.substr(request.target.find('?') + 1);
        size_t from = 0;
        // For the last parameter amp is clamped to size(), which puts from past the end and stops
        // the loop. With a=1&b=2 (size 7) the first pass has amp 3 and stores a; the second starts
        // at 4, has amp 7 and stores b, and from becomes 8. Because the bound includes size(), an
        // empty query or a trailing ampersand yields an empty key instead of going unnoticed.
        while (from <= query.size()) {
            const size_t amp = std::min(query.find('&', from), query.size());
            keys.push_back(query.substr(from, query.find('=', from) - from));
            from = amp + 1;
        }
        return keys;
    }

    // The parsed values are already decoded, so they compare directly with the text the login was
    // given. A missing name fails the check, and the empty string returned then lets the test go
    // on without dereferencing end().
    static std::string field(const demo::SiteRequest& request, const char* name)
    {
        EXPECT_EQ(request.query.count(name), 1u) << name;
        const auto it = request.query.find(name);
        return it == request.query.end() ? std::string() : it->second;
    }
};

}  // namespace

TEST_F(LoginChain, WithoutALectureIdTheAccessRequestComesFirstAndTheLectureIsReported)
{
    std::shared_ptr<VodItem> chain;
    const VodLoginResult result = run(Login(), &chain);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/webcast/site/accessVodInfo", "/webcast/site/loginVodEnhanced"}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.streamurl.toStdString(), vodtest::xmlUrl());
    EXPECT_EQ(result.vodId, "demo-1");
    EXPECT_EQ(result.subject, demo::HalvicSite::kVodSubject);  // the access reply's
    EXPECT_EQ(result.siteId, 9001);
    EXPECT_EQ(result.userId, demo::HalvicSite::kVodUserId);
    EXPECT_EQ(result.loginName, "ming");
    EXPECT_EQ(result.albServer, "http://127.0.0.1:9");  // "host:port" gains a scheme
    EXPECT_EQ(result.tid, demo::HalvicSite::kVodTid);
    EXPECT_EQ(result.sc, 0);  // "webcast" without "sc"
    EXPECT_EQ(result.hostId, vodtest::kHostId);
    EXPECT_NE(result.cdnList.indexOf("\"cdn\": \"https://127.0.0.1:1/cdn/\""), -1) << result.cdnList.toStdString();
    // The record-XML step is off: no storage, no times, no third request.
    EXPECT_TRUE(result.storage.isNull());
    EXPECT_TRUE(result.starttime.isNull());
    EXPECT_TRUE(result.endtime.isNull());
    // The record's folder address and the service's id.
    EXPECT_EQ(chain->item().httpUrl.toStdString(), "https://" + site().Domain() + "/cdn/demo-1");
    EXPECT_EQ(chain->item().confId, "demo-1");

    const auto requests = site().Requests();
    EXPECT_EQ(field(requests[0], "number"), "3001");
    EXPECT_EQ(field(requests[0], "domain"), site().Domain());
}

TEST_F(LoginChain, ALectureIdLogsInDirectlyWithEveryPasswordAndNoDeviceCheck)
{
    // Gives siteId as text and tid as a number, so the checks below show both being converted: "8"
    // becomes 8 and 7 becomes "7". hostId and cdnList are filled in so that their absence from the
    // result is the client's doing and not the site's.
    site().SetReply("/webcast/site/loginVodEnhanced", 200,
                    "{\"result\":1,\"userId\":5,\"tid\":7,\"siteId\":\"8\",\"vodId\":\"demo-2\",\"vodSubject\":\"直接\","
                    "\"xmlUrl\":\"http://127.0.0.1:1/a/b/record.xml\",\"connectSvr\":\"https://alb:443/\","
                    "\"hostId\":9,\"cdnList\":[{\"cdn\":\"x\"}]}");
    Login login;
    login.vodId = "demo-2";  // its room is desktop-only: no access request asks
    const VodLoginResult result = run(login);
    EXPECT_EQ(paths(), std::vector<std::string>{"/webcast/site/loginVodEnhanced"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.subject, "直接");
    EXPECT_EQ(result.tid, "7");  // a number keeps its decimal text
    EXPECT_EQ(result.siteId, 8);
    EXPECT_EQ(result.userId, 5);
    EXPECT_EQ(result.albServer, "https://alb:443/");  // a scheme stays
    EXPECT_EQ(result.hostId, 0);  // the direct login reads neither
    EXPECT_TRUE(result.cdnList.isNull());
    const auto request = site().Requests().at(0);
    EXPECT_EQ(field(request, "vodId"), "demo-2");
    EXPECT_EQ(field(request, "loginPassword"), "l0gin");
    EXPECT_EQ(field(request, "password"), demo::HalvicSite::kVodPassword);
    EXPECT_EQ(field(request, "loginName"), "ming");
}

TEST_F(LoginChain, AfterTheAccessReplyOnlyTheRequiredPasswordsAreSent)
{
    // Each row sets the two required flags of the access reply and names what the login must then
    // carry. With loginRequired true and pwdRequired false, loginPassword arrives as l0gin and
    // password arrives blank. A password that is not required stays in the query with an empty
    // value; field() would fail if the name were left out.
    struct Case {
        const char* access;
        const char* loginPassword;
        const char* password;
    };
    const Case cases[] = {
        {R"({"result":1,"ipad":1,"loginRequired":false,"pwdRequired":false,"vodId":"demo-1"})", "", ""},
        {R"({"result":1,"ipad":1,"loginRequired":true,"pwdRequired":false,"vodId":"demo-1"})", "l0gin", ""},
        {R"({"result":1,"ipad":1,"loginRequired":false,"pwdRequired":true,"vodId":"demo-1"})", "", "demo-vod"},
        {R"({"result":1,"ipad":1,"loginRequired":true,"pwdRequired":true,"vodId":"demo-1"})", "l0gin", "demo-vod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        site().ClearRequests();
        site().SetReply("/webcast/site/accessVodInfo", 200, c.access);
        run(Login());
        const auto requests = site().Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(field(requests[1], "loginPassword"), c.loginPassword);
        EXPECT_EQ(field(requests[1], "password"), c.password);
        EXPECT_EQ(field(requests[1], "loginName"), "ming");  // always
    }
}

TEST_F(LoginChain, ThreeLoginFormsByVersionAndCustomUserId)
{
    struct Case {
        bool oldVersion;
        int64_t customUserID;
        int downFlag;
        const char* path;
        std::vector<std::string> keys;
        // Null marks a form without this parameter. Its absence is proved by the exact key list,
        // so only the value check is skipped.
        const char* uid;
        const char* download;
    };
    // The whole list is compared in order, so a parameter that is added, dropped or moved fails
    // the test too.
    const std::vector<std::string> older = {"vodId", "loginPassword", "password", "loginName", "nickName", "device"};
    const std::vector<std::string> enhanced = {"vodId", "loginPassword", "password", "loginName", "nickName",
                                               "k", "device", "download"};
    const std::vector<std::string> withUid = {"vodId", "loginPassword", "password", "loginName", "nickName",
                                              "k", "device", "uid", "download"};
    // The two enhanced rows sit on either side of the user id limit: 1000000000 is left out and
    // 1000000001 goes along as uid. They also show downFlag 0 sent as false and 1 as true. The old
    // form gets the larger id and downFlag 1 as well, and still sends neither uid nor download.
    const Case cases[] = {
        {true, 1000000001, 1, "/webcast/site/loginVod", older, nullptr, nullptr},
        {false, 1000000000, 0, "/webcast/site/loginVodEnhanced", enhanced, nullptr, "false"},
        {false, 1000000001, 1, "/webcast/site/loginVodEnhanced", withUid, "1000000001", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::to_string(c.customUserID));
        site().ClearRequests();
        Login login;
        login.oldVersion = c.oldVersion;
        login.customUserID = c.customUserID;
        login.downFlag = c.downFlag;
        const VodLoginResult result = run(login);
        EXPECT_EQ(result.code, 1);
        const auto requests = site().Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].path, c.path);
        EXPECT_EQ(keysOf(requests[1]), c.keys);
        EXPECT_EQ(field(requests[1], "device"), "136");
        EXPECT_EQ(field(requests[1], "nickName"), "小明");
        if (c.uid) {
            EXPECT_EQ(field(requests[1], "uid"), c.uid);
            EXPECT_EQ(result.userId, 1000000001);  // the site's answer for it
        }
        if (c.download) {
            EXPECT_EQ(field(requests[1], "download"), c.download);
        }
        if (!c.oldVersion) {
            EXPECT_EQ(field(requests[1], "k"), "tok+en/1");
        }
    }
}

TEST_F(LoginChain, TheServiceCodeComesFromTheRepliesOrTheServiceType)
{
    struct Case {
        const char* service;
        const char* access;
        // Begins with a comma because it is pasted in before the closing brace: with the last row
        // the reply ends in "connectSvr":"h:1","sc":7}.
        const char* loginSc;  // appended to the login reply
        int64_t sc;
    };
    // The login reply's sc counts when there is one; otherwise training gives 1 and webcast gives
    // 0. An sc in the access reply alone does not reach the result: the third row has 5 there and
    // still ends at 0.
    const Case cases[] = {
        {"training", R"({"result":1,"ipad":1,"vodId":"demo-1"})", "", 1},
        {"webcast", R"({"result":1,"ipad":1,"vodId":"demo-1"})", "", 0},
        {"webcast", R"({"result":1,"ipad":1,"sc":5,"vodId":"demo-1"})", "", 0},  // the login's rule counts
        {"training", R"({"result":1,"ipad":1,"sc":5,"vodId":"demo-1"})", ",\"sc\":5", 5},
        {"webcast", R"({"result":1,"ipad":1,"vodId":"demo-1"})", ",\"sc\":7", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + c.access + c.loginSc);
        site().ClearReplies();
        // The service type is also the first part of the request path, so a training login asks
        // under /training/site/ and needs its replies set there.
        const std::string base = std::string("/") + c.service + "/site/";
        site().SetReply(base + "accessVodInfo", 200, c.access);
        site().SetReply(base + "loginVodEnhanced", 200,
                        std::string(R"({"result":1,"userId":1,"siteId":2,"vodId":"demo-1","xmlUrl":"x/record.xml",)"
                                    R"("connectSvr":"h:1")") + c.loginSc + "}");
        Login login;
        login.serType = c.service;
        EXPECT_EQ(run(login).sc, c.sc);
    }
}

// A desktop-only room ends the chain with 18 after the access reply, before any login is sent.
// With isBox set the chain goes on, and the login's own result is what comes back.
TEST_F(LoginChain, AMobileRefusalIsEighteenUnlessTheClientIsABox)
{
    Login login;
    login.number = demo::HalvicSite::kDesktopOnlyVodRoom;
    EXPECT_EQ(run(login).code, 18);
    EXPECT_EQ(paths(), std::vector<std::string>{"/webcast/site/accessVodInfo"});

    site().ClearRequests();
    login.isBox = true;
    // The box logs in: the site knows no lecture "demo-2", its result passes.
    EXPECT_EQ(run(login).code, 2);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/webcast/site/accessVodInfo", "/webcast/site/loginVodEnhanced"}));
}

TEST_F(LoginChain, FailuresGiveFourteenOrTheSitesResult)
{
    // A numeric result other than 1 is handed on as it is, 0 included. A reply without a usable
    // object ends as 14: text that is not JSON, JSON of another kind such as an array or a bare
    // number, or an HTTP error status.
    struct Case {
        const char* path;
        int status;
        const char* body;
        int code;
    };
    const Case cases[] = {
        {"/webcast/site/accessVodInfo", 200, "{\"result\":0}", 0},
        {"/webcast/site/accessVodInfo", 200, "{\"result\":77}", 77},
        {"/webcast/site/accessVodInfo", 200, "not json", 14},
        {"/webcast/site/accessVodInfo", 200, "[1,2]", 14},  // no object: no silence either
        {"/webcast/site/accessVodInfo", 200, "5", 14},
        {"/webcast/site/accessVodInfo", 500, "", 14},
        {"/webcast/site/loginVodEnhanced", 200, "{\"result\":4}", 4},
        {"/webcast/site/loginVodEnhanced", 200, "\"text\"", 14},
        {"/webcast/site/loginVodEnhanced", 502, "<html>bad gateway</html>", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        // Puts the site's own replies back for each row. An access failure left over from an
        // earlier row would end the chain before the login reply under test was even asked for.
        site().ClearReplies();
        site().SetReply(c.path, c.status, c.body);
        const VodLoginResult result = run(Login());
        EXPECT_EQ(result.code, c.code);
        // isNull() tells a field that was never set from one set to empty text. In the login rows
        // the access step has already succeeded, yet the failed result still names no lecture.
        EXPECT_TRUE(result.vodId.isNull());
        EXPECT_TRUE(result.streamurl.isNull());
        EXPECT_EQ(result.siteId, 0);
    }
}

TEST_F(LoginChain, ASiteThatCannotBeReachedOrTrustedIsFourteen)
{
    vodtest::trustSite(false);
    EXPECT_EQ(run(Login()).code, 14);
    EXPECT_TRUE(paths().empty());  // the handshake failed: no request reached the site

    vodtest::trustSite(true);
    Results results;
    VodItem::initVod("127.0.0.1:1", "3001", "ming", "pw", "lpw", "webcast", results.block(), false, "", 0, 0);
    ASSERT_TRUE(results.wait());
    EXPECT_EQ(results.got.at(0).code, 14);

    // A domain that makes no address fails too, later, like any answer.
    Results noAddress;
    VodItem::initVod("bad host", "3001", "ming", "pw", "lpw", "webcast", noAddress.block(), false, "", 0, 0);
    // Checked straight after the call: the completion does not run inside initVod, even when the
    // address is unusable from the start, so a caller can finish its own setup first.
    EXPECT_TRUE(noAddress.got.empty());
    ASSERT_TRUE(noAddress.wait());
    EXPECT_EQ(noAddress.got.at(0).code, 14);
}

TEST_F(LoginChain, TheRecordXmlStepReadsStorageAndTimes)
{
    // The flag lives in one process-wide instance and adds a third request after the login, for
    // the lecture's record XML.
    VodGlobaleConfig::sharedInstance().setVodTimeFlag(true);
    site().SetReply(vodtest::kXmlPath, 200,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><conf storage=\"2048\" starttime=\"2020-03-04 10:00:00\" "
                    "endtime=\"2020-03-04 10:00:20\" ver=\"0\"><module name=\"x\"/></conf>");
    const VodLoginResult result = run(Login());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/webcast/site/accessVodInfo", "/webcast/site/loginVodEnhanced",
                                                 vodtest::kXmlPath}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.storage, "2048");
    EXPECT_EQ(result.starttime, "2020-03-04 10:00:00");
    EXPECT_EQ(result.endtime, "2020-03-04 10:00:20");
    EXPECT_EQ(result.vodId, "demo-1");
}

TEST_F(LoginChain, ARecordXmlThatCannotBeFetchedOrReadIsFourteen)
{
    VodGlobaleConfig::sharedInstance().setVodTimeFlag(true);
    // Each body comes with status 200, so it is the reading that fails: an element left open,
    // nothing at all, and JSON in place of XML. The login itself has succeeded by then, but the
    // whole chain still reports 14.
    const char* const broken[] = {"<conf storage=\"1\"><unclosed></conf>", "", "{\"result\":404}"};
    for (const char* body : broken) {
        SCOPED_TRACE(body);
        site().SetReply(vodtest::kXmlPath, 200, body);
        EXPECT_EQ(run(Login()).code, 14);
    }
    // The XML's address is part of the lecture, so this half changes the lecture instead of the
    // reply at kXmlPath, which neither address reaches.
    demo::SiteLecture lecture;
    lecture.connectSvr = vodtest::kConnectSvr;
    for (const char* address : {"https://127.0.0.1:1/record.xml", ""}) {  // nobody listens; no address
        SCOPED_TRACE(address);
        lecture.xmlUrl = address;
        site().SetLecture(lecture);
        EXPECT_EQ(run(Login()).code, 14);
    }
}

// Chains running at the same time, each with its own user, user id and
// password: the first requests of all of them are on their way before any
// reply is read, and the site answers each user id back, so a reply handed
// to another chain's completion shows as a wrong code or user id. The last
// chain's site refuses the connection, so its answer comes back first,
// ahead of the replies asked for before it.
TEST_F(LoginChain, ChainsAtOnceEachGetTheirOwnReply)
{
    struct Chain {
        const char* loginName;
        const char* password;
        // All lie above 1000000000, so each login carries its uid and the site can send it back.
        int64_t userId;
        const char* vodId;  // empty: the access request comes first
        int code;
        bool atTheSite = true;
    };
    const char* right = demo::HalvicSite::kVodPassword;
    const Chain chains[] = {
        {"ming", right, 1000000011, "demo-1", 1},   {"hong", "wrong", 1000000012, "demo-1", 4},
        {"gang", right, 1000000013, "demo-1", 1},   {"li", right, 1000000014, "", 1},
        {"zhao", "wrong", 1000000015, "", 4},        {"wu", right, 1000000016, "demo-1", 14, false},
    };
    // Sized once up front, so no element moves while a chain is still due to deliver its result.
    std::vector<Results> results(std::size(chains));
    for (size_t i = 0; i < std::size(chains); ++i) {
        const Chain& c = chains[i];
        VodItem::initVod(c.atTheSite ? vodtest::domain() : QStringLiteral("127.0.0.1:1"), demo::HalvicSite::kVodRoom,
                         c.loginName, c.loginName, c.password, "", "webcast", false, results[i].block(), false, "tok",
                         c.userId, 0, c.vodId);
    }
    // Waiting begins only after the last chain has been started; a wait inside the loop above
    // would run them one after another.
    for (Results& r : results)
        ASSERT_TRUE(r.wait());
    tltest::settle();

    // A multiset rather than a set, so that a login sent twice makes the two collections differ.
    std::multiset<std::string> logins;
    for (size_t i = 0; i < std::size(chains); ++i) {
        const Chain& c = chains[i];
        SCOPED_TRACE(c.loginName);
        ASSERT_EQ(results[i].got.size(), 1u);
        const VodLoginResult& got = results[i].got[0];
        EXPECT_EQ(got.code, c.code);
        if (c.code == 1) {
            EXPECT_EQ(got.loginName, c.loginName);
            EXPECT_EQ(got.userId, c.userId);  // the site's answer to this chain's request
        }
        if (c.atTheSite)
            logins.insert(std::string(c.loginName) + " " + c.password + " " + std::to_string(c.userId));
    }
    std::multiset<std::string> sent;
    for (const demo::SiteRequest& request : site().Requests())
        if (request.path == "/webcast/site/loginVodEnhanced")
            sent.insert(field(request, "loginName") + " " + field(request, "password") + " " + field(request, "uid"));
    EXPECT_EQ(sent, logins) << "each chain sends its own values, once";
    // Five chains reach the site with one login each, and li and zhao have no lecture id and ask
    // for access first: 5 + 2 = 7 requests.
    EXPECT_EQ(site().Requests().size(), logins.size() + 2);  // and two access requests
}

TEST_F(LoginChain, EachValueArrivesWholeAndNoSecretIsLogged)
{
    tltest::LogCapture log;
    Login login;
    // Each of these values would change the query if it were pasted in unescaped. The ampersand in
    // this password would start a second k parameter, the one in the token an sc parameter, and
    // the %20 in the login password would be decoded to a space.
    login.vodPassword = "x&k=y";
    login.loginPassword = "p%20 w?d";
    login.token = "t=1&sc=2";
    login.loginName = "李 明+1";
    // With a lecture id there is a single request, so at(0) below is the login that carries all
    // these values.
    login.vodId = "demo-1";
    run(login);
    const auto request = site().Requests().at(0);
    EXPECT_EQ(field(request, "password"), "x&k=y");
    EXPECT_EQ(field(request, "loginPassword"), "p%20 w?d");
    EXPECT_EQ(field(request, "k"), "t=1&sc=2");
    EXPECT_EQ(field(request, "loginName"), "李 明+1");
    EXPECT_EQ(request.query.count("sc"), 0u);
    // The password is looked for both raw and percent-encoded, since a logged request address
    // would hold only the encoded form.
    for (const QString& line : log.captured()) {
        EXPECT_EQ(line.indexOf("x&k=y"), -1) << line.toStdString();
        EXPECT_EQ(line.indexOf("x%26k%3Dy"), -1) << line.toStdString();
        EXPECT_EQ(line.indexOf("t=1&sc=2"), -1) << line.toStdString();
        EXPECT_EQ(line.indexOf("p%20 w?d"), -1) << line.toStdString();
        EXPECT_EQ(line.indexOf("demo-vod"), -1) << line.toStdString();
        EXPECT_EQ(line.indexOf(demo::HalvicSite::kVodTid), -1) << line.toStdString();  // no reply body
    }
}

TEST(VodGlobaleConfigTest, EveryReferenceIsTheSharedFlag)
{
    VodGlobaleConfig& one = VodGlobaleConfig::sharedInstance();
    VodGlobaleConfig& other = VodGlobaleConfig::sharedInstance();
    EXPECT_EQ(&one, &other);
    one.setVodTimeFlag(true);
    EXPECT_TRUE(other.vodTimeFlag());
    // Leaves the shared flag off again, because the instance outlives this test and could add the
    // record-XML request to later chains in the same process.
    one.setVodTimeFlag(false);
    EXPECT_FALSE(other.vodTimeFlag());
}
