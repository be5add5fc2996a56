/*
 * Drives the join pre-flight against a local demo site and checks what it sends, stores and
 * reports. A join normally asks accessInfo for the class behind a room number and then logs in
 * with that class; the helper ends by calling either its error handler with a code or its
 * completion handler with the login reply. Tests script the site's replies, call run, and then
 * compare the outcome with the recorded requests and the values left in UserDefaults. The site is
 * shared by the whole suite, so its replies and requests are cleared before each test.
 */
#include "halvic/sdk/live/HVPBroadcastInitHelper.h"

#include "demo/halvic/HalvicSite.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <memory>
#include <optional>

namespace {

// How one pre-flight ended: an error code or the login reply.
struct Outcome {
    std::optional<unsigned> code;
    std::optional<QVariantMap> reply;
    // Tests for presence, not value, so a code of 0 would count as an end too.
    bool ended() const { return code || reply; }
};

class PreflightTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        site_ = std::make_unique<demo::HalvicSite>();
        // The address passed here comes back as ablServer in the login reply, which
        // RoomThenLoginSendsEachValueAsOneFieldInOrder checks.
        ASSERT_TRUE(site_->Start(0, "http://127.0.0.1:9/")) << site_->Error();
    }
    static void TearDownTestSuite() { site_.reset(); }

    void SetUp() override
    {
        site_->ClearReplies();
        site_->ClearRequests();
        // Trust is set again for each test because SiteWithAnUnknownCaGetsNothing takes it away.
        trustSite(true);
    }

    // Puts the site's CA file into the CAFiles default or removes that entry; without it the join
    // ends with code 1 before any request arrives.
    static void trustSite(bool trusted)
    {
        if (trusted)
            os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(site_->CaFile())});
        else
            os::UserDefaults::standard().remove("CAFiles");
    }

    // Gives a complete set of join values, several of them with characters that have a meaning in
    // a form body (&, @, =, +). webcastID stays unset, so a join made from this starts with the
    // room look-up.
    static HVPJoinParam roomParam(const QString& room = demo::HalvicSite::kLiveRoom)
    {
        HVPJoinParam param;
        param.domain = QString::fromStdString(site_->Domain());
        param.roomNumber = room;
        param.nickName = "小明";
        param.loginName = "ming";
        param.loginPassword = "pa55&word";
        param.watchPassword = "w@tch=1";
        param.thirdToken = "tok+en/1";
        return param;
    }

    // Runs one join to its end and returns what the handlers recorded. Both handlers share
    // ownership of the outcome, so a callback that comes after a timed-out wait still writes to
    // live memory.
    static Outcome run(HVPJoinParam param)
    {
        auto helper = HVPBroadcastInitHelper::initWithJoinParam(std::move(param));
        auto outcome = std::make_shared<Outcome>();
        helper->errorHander = [outcome](unsigned code) { outcome->code = code; };
        helper->completionHandler = [outcome](const QVariantMap& reply) { outcome->reply = reply; };
        EXPECT_TRUE(helper->startFetching());
        helper.reset();  // the running request keeps it alive
        EXPECT_TRUE(tltest::waitUntil([&] { return outcome->ended(); }, 20000));
        // Lets events still queued run before the outcome is copied, so a second callback right
        // behind the first would show up in it.
        tltest::drainEvents();
        return *outcome;
    }

    // Lists the request paths in the order in which the site recorded them, which shows both the
    // steps taken and those skipped.
    static std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const demo::SiteRequest& request : site_->Requests())
            out.push_back(request.path);
        return out;
    }

    tltest::TempDataRoot root_;
    static inline std::unique_ptr<demo::HalvicSite> site_;
};

}  // namespace

TEST_F(PreflightTest, RoomLookUpRepliesGiveTheirCodes)
{
    struct Case {
        const char* body;
        unsigned code;
    };
    // Anything but a result of 1 ends with code 2, unreadable replies included. The last case does
    // find its class, but "ipad":false stops the join with code 10.
    const Case cases[] = {
        {"{\"result\":0}", 2},
        {"not json", 2},
        {"{\"result\":7}", 2},  // an unknown refusal ends the join too
        {"{\"result\":-1}", 2},
        {"{\"result\":1,\"ipad\":false,\"webcastId\":\"demo-live-1\"}", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Without this, the requests of earlier cases would add up and the comparison with a
        // single path would fail.
        site_->ClearRequests();
        site_->SetReply("/webcast/site/accessInfo", 200, c.body);
        const Outcome outcome = run(roomParam());
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_FALSE(outcome.reply);
        EXPECT_EQ(paths(), std::vector<std::string>{"/webcast/site/accessInfo"});  // no login
    }
}

TEST_F(PreflightTest, LoginRepliesGiveTheirCodes)
{
    struct Case {
        int status;
        const char* body;
        unsigned code;
    };
    // The site's result numbers and the helper's codes do not match up: 5 becomes 4, 2 becomes 6,
    // 4 becomes 5 and 10 becomes 8, while 3 stays 3. Results outside this list, and bodies that
    // are not JSON or are empty, give 9.
    const Case cases[] = {
        {200, "{\"result\":5}", 4}, {200, "{\"result\":2}", 6}, {200, "{\"result\":3}", 3},
        {200, "{\"result\":4}", 5}, {200, "{\"result\":10}", 8}, {200, "{\"result\":0}", 9},
        {200, "{\"result\":77}", 9}, {200, "<html>", 9}, {200, "", 9},
        {500, "{\"result\":3}", 3},  // an HTTP status is an answer, not a transport failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Only the login reply is replaced; the room look-up before it still succeeds with the
        // site's own reply.
        site_->SetReply("/webcast/site/loginInfoEnhanced", c.status, c.body);
        EXPECT_EQ(run(roomParam()).code, c.code);
    }
}

TEST_F(PreflightTest, RoomThenLoginSendsEachValueAsOneFieldInOrder)
{
    HVPJoinParam param = roomParam();
    // Sent unescaped, this name would split into a nickname "a" and a second role field.
    param.nickName = "a&role=1";
    const Outcome outcome = run(param);
    ASSERT_TRUE(outcome.reply);
    const auto requests = site_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/webcast/site/accessInfo");
    // The host is nine characters long, so index 9 is the colon before the port, which must arrive
    // as %3A.
    EXPECT_EQ(requests[0].body, "number=2001&domain=" + site_->Domain().replace(9, 1, "%3A"));
    EXPECT_EQ(requests[1].path, "/webcast/site/loginInfoEnhanced");
    // The raw body fixes both field order and escaping: &, @, = and + are escaped, but the slash
    // in the token stays as it is.
    EXPECT_EQ(requests[1].body,
              "login=ming&password=pa55%26word&watchword=w%40tch%3D1&webcastId=demo-live-1"
              "&nickName=a%26role%3D1&role=8&k=tok%2Ben/1");
    // A multimap keeps repeated names, so a second role field would make the comparison fail.
    const std::multimap<std::string, std::string> expected = {
        {"login", "ming"},       {"password", "pa55&word"}, {"watchword", "w@tch=1"}, {"webcastId", "demo-live-1"},
        {"nickName", "a&role=1"}, {"role", "8"},            {"k", "tok+en/1"}};
    EXPECT_EQ(requests[1].allFields, expected);

    // Several values are stored under two keys and must agree: userId with MyID, HVWebcastID with
    // confId, confSiteId with SiteID, confName with ClassID, and confSiteName with WebApiUrl.
    os::UserDefaults& defaults = os::UserDefaults::standard();
    EXPECT_EQ(defaults.string("HVWebcastID"), "demo-live-1");
    EXPECT_EQ(defaults.value("userId").toLongLong(), 100000001);
    EXPECT_EQ(defaults.value("MyID").toLongLong(), 100000001);
    EXPECT_EQ(defaults.string("userName"), "a&role=1");
    EXPECT_EQ(defaults.string("userRole"), "8");
    EXPECT_EQ(defaults.string("confId"), "demo-live-1");
    EXPECT_EQ(defaults.string("confSiteId"), "9001");
    EXPECT_EQ(defaults.string("SiteID"), "9001");
    EXPECT_EQ(defaults.string("confName"), "演示直播课");
    EXPECT_EQ(defaults.string("ClassID"), "演示直播课");
    const QString site = "https://" + QString::fromStdString(site_->Domain());
    EXPECT_EQ(defaults.string("confSiteName"), site);
    EXPECT_EQ(defaults.string("WebApiUrl"), site);
    EXPECT_EQ(defaults.string("diagnoseUploadUrl"), site + "/diagnosis/upload");
    EXPECT_EQ(outcome.reply->value("ablServer").toString(), "http://127.0.0.1:9/");
}

TEST_F(PreflightTest, ClassIdGoesStraightToTheLogin)
{
    HVPJoinParam param = roomParam();
    // The room number is still set, but a known class makes the look-up needless, so no accessInfo
    // request goes out.
    param.webcastID = "demo-live-1";
    EXPECT_TRUE(run(param).reply);
    EXPECT_EQ(paths(), std::vector<std::string>{"/webcast/site/loginInfoEnhanced"});
}

TEST_F(PreflightTest, TrainingSendsRole7AndStoresRole8)
{
    HVPJoinParam param = roomParam();
    // Service type 1 changes the first part of both paths from webcast to training.
    param.serviceType = 1;
    EXPECT_TRUE(run(param).reply);
    const auto requests = site_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/training/site/accessInfo");
    EXPECT_EQ(requests[1].path, "/training/site/loginInfoEnhanced");
    EXPECT_EQ(requests[1].form.at("role"), "7");
    // The stored role stays 8 although 7 was sent, so code reading userRole sees the same value
    // for both services.
    EXPECT_EQ(os::UserDefaults::standard().string("userRole"), "8");
}

TEST_F(PreflightTest, OldVersionNeverSendsTheToken)
{
    HVPJoinParam param = roomParam();
    // This switches the login to loginInfo and leaves out k, even though roomParam supplies a
    // token.
    param.oldVersion = true;
    EXPECT_TRUE(run(param).reply);
    const auto requests = site_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/webcast/site/loginInfo");
    EXPECT_EQ(requests[1].allFields.count("k"), 0u);
    EXPECT_EQ(requests[1].body.find("k="), std::string::npos);
}

TEST_F(PreflightTest, CustomUserIdReplacesTheSitesOnlyWhenItCounts)
{
    struct Case {
        int64_t customUserID;
        bool validate;
        qlonglong userId;
    };
    // With validation on, an id counts only above 1000000000: that number itself is ignored, and
    // one more is taken. With validation off, even 5 counts, but the unset marker still leaves the
    // site's id in place. The last case, 2^40, would be lost if the id passed through 32 bits.
    const Case cases[] = {
        {1000000000, true, 100000001},
        {1000000001, true, 1000000001},
        {5, false, 5},
        {5, true, 100000001},
        {HVPJoinParam::kUnsetCustomUserID, false, 100000001},
        {int64_t(1) << 40, true, qlonglong(1) << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customUserID);
        HVPJoinParam param = roomParam();
        param.webcastID = "demo-live-1";
        param.customUserID = c.customUserID;
        param.needsValidateCustomUserID = c.validate;
        const Outcome outcome = run(param);
        ASSERT_TRUE(outcome.reply);
        // The replacement must reach the reply given to the completion handler as well as the
        // stored defaults.
        EXPECT_EQ(outcome.reply->value("userId").toLongLong(), c.userId);
        EXPECT_EQ(os::UserDefaults::standard().value("userId").toLongLong(), c.userId);
        EXPECT_EQ(os::UserDefaults::standard().value("MyID").toLongLong(), c.userId);
    }
}

TEST_F(PreflightTest, LineBreaksAndTabsAreRemovedEvenInsideValues)
{
    // Raw control characters are not allowed inside JSON strings, so this reply parses only
    // because they are taken out of the text first. That also joins the words of the subject:
    // "Line", "one", "two" and "three" become "Lineonetwothree".
    site_->SetReply("/webcast/site/loginInfoEnhanced", 200,
                    "{\n\t\"result\":1,\r\n\"userId\":7,\"webcastSubject\":\"Line\none\ttwo\vthree\"}");
    HVPJoinParam param = roomParam();
    param.webcastID = "x";
    const Outcome outcome = run(param);
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(os::UserDefaults::standard().string("confName"), "Lineonetwothree");
}

TEST_F(PreflightTest, SiteWithAnUnknownCaGetsNothing)
{
    trustSite(false);
    EXPECT_EQ(run(roomParam()).code, 1u);
    // The connection fails while the certificate is checked, before any HTTP request is sent, so
    // not even the room number reaches the site.
    EXPECT_TRUE(site_->Requests().empty());
}

TEST_F(PreflightTest, UnreachableSiteGivesCode1)
{
    // Starting a second site and stopping it again gives a well-formed local address where nothing
    // answers; the domain is read before the stop.
    demo::HalvicSite closed;
    ASSERT_TRUE(closed.Start(0, ""));
    HVPJoinParam param = roomParam();
    param.domain = QString::fromStdString(closed.Domain());
    closed.Stop();
    EXPECT_EQ(run(param).code, 1u);
}

TEST_F(PreflightTest, LogsHoldNoSecret)
{
    tltest::LogCapture logs;
    HVPJoinParam param = roomParam();
    // The three values share the prefix "Secret", so one search of the log covers them all.
    param.loginPassword = "SecretPass";
    param.watchPassword = "SecretWatch";
    param.thirdToken = "SecretToken";
    ASSERT_TRUE(run(param).reply);
    const QString all = logs.captured().join('\n');
    EXPECT_TRUE(all.contains("strParam: login=ming&password=***&watchword=***")) << all.toStdString();
    EXPECT_TRUE(all.contains("k=***"));
    EXPECT_FALSE(all.contains("Secret")) << all.toStdString();
}

TEST_F(PreflightTest, StartFetchingRefusesWhatCannotBeAsked)
{
    struct Case {
        const char* name;
        std::function<void(HVPJoinParam&)> change;
        bool starts;
    };
    // A missing value and an empty one are different: reset() makes startFetching refuse, while an
    // empty room number is sent and the refusal comes later through the error handler.
    const Case cases[] = {
        {"no domain", [](HVPJoinParam& p) { p.domain.reset(); }, false},
        {"no class and no room", [](HVPJoinParam& p) { p.roomNumber.reset(); }, false},
        {"unknown service type", [](HVPJoinParam& p) { p.serviceType = 2; }, false},
        {"empty room counts as given", [](HVPJoinParam& p) { p.roomNumber = QString(""); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HVPJoinParam param = roomParam();
        c.change(param);
        auto helper = HVPBroadcastInitHelper::initWithJoinParam(param);
        bool called = false;
        helper->errorHander = [&](unsigned) { called = true; };
        EXPECT_EQ(helper->startFetching(), c.starts);
        if (c.starts) {
            // The handler writes to a local variable, so the request has to end before this pass
            // of the loop does.
            EXPECT_TRUE(tltest::waitUntil([&] { return called; }, 20000));
        }
    }
    HVPJoinParam training;
    training.serviceType = 1;
    EXPECT_EQ(HVPBroadcastInitHelper::initWithJoinParam(training)->service(), QString("training"));
    HVPJoinParam unknown;
    unknown.serviceType = 3;
    // An unknown type has no service name at all; it does not fall back to webcast.
    EXPECT_EQ(HVPBroadcastInitHelper::initWithJoinParam(unknown)->service(), std::nullopt);
}
