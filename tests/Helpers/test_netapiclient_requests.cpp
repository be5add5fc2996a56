// The request forms of the school client: paths, headers and methods as the
// demo school receives them.

#include "test_netapiclient_fixture.h"

#include "os/foundation/UserDefaults.h"
#include "tests/support/LogCapture.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include <set>
#include <string>

using namespace netapitest;
using tltest::LogCapture;

namespace {

// The REST rows expect this value in the Accept header of requests from sharedClientV4(); the
// first test checks that sharedClient() does not send it with the older form.
const char* const kV2MediaType = "application/vnd.tolvane.v2+json";

// The client's debug output turned on while it lives.
struct ClientDebugLog {
    // setFilterRules() replaces the rules set by an earlier call instead of adding to them. The
    // destructor sets an empty rule text and does not bring back what was there before, so two
    // instances must not overlap: the end of one also ends the debug output of the other.
    ClientDebugLog() { QLoggingCategory::setFilterRules(QStringLiteral("tl.netapi.debug=true")); }
    ~ClientDebugLog() { QLoggingCategory::setFilterRules(QString()); }
};

// Returns the one request the server has recorded. EXPECT reports a wrong count but does not leave
// the function, so an empty record must be caught before back() is called; the caller then gets a
// default request and its own checks go on. With several requests the last one is returned and the
// test is already marked as failed. A test that sends more than one request has to call
// clearRequests() before using this helper again.
demo::RecordedRequest onlyRequest(const tltest::DemoServer& server) {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? demo::RecordedRequest{} : requests.back();
}

}  // namespace

// Adds nothing to the fixture; the separate class gives these tests a suite name of their own
// while they keep using its server_.
class RequestFormTest : public NetAPIClientTest {};

TEST_F(RequestFormTest, OlderAPIFormGoesBelowTheLastPathComponentWithTheTokenHeader) {
    server_.setReply("GET", "/mapi_v2/Course/getCourse", 200, R"({"id":"1"})");
    // The debug rule and the capture must both be in place before the request is sent, because the
    // path line is written while the request is handled and cannot be collected afterwards.
    ClientDebugLog debug;
    LogCapture log;
    Outcome outcome;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Course/getCourse", "user-secret-token",
                                                            {{"courseId", "12"}}, TLNetAPIClient::GET,
                                                            outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.result, json(R"({"id":"1"})"));

    const demo::RecordedRequest request = onlyRequest(server_);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/mapi_v2/Course/getCourse");
    EXPECT_EQ(request.queryValue("courseId"), "12");
    EXPECT_EQ(request.header("token"), "user-secret-token");
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
    // An Accept header as such is allowed here, since the network layer may add one. Only the
    // version 2 media type is ruled out, so the value is compared only when the header is present.
    EXPECT_FALSE(request.hasHeader("Accept") && request.header("Accept") == kV2MediaType);

    const QStringList lines = log.captured();
    // This check also gives the loop below its meaning: it proves that the client's output was
    // captured, so a missing token is not just the result of an empty log.
    EXPECT_TRUE(lines.contains(QStringLiteral("aPath===mapi_v2/Course/getCourse"))) << str(lines.join('\n'));
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("user-secret-token")));
}

TEST_F(RequestFormTest, GetLogLineRedactsSecretsInTheQuery) {
    ClientDebugLog debug;
    LogCapture log;
    Outcome outcome;
    // The secret is part of the caller's path here, not the token argument. No reply is set up and
    // the outcome is not examined, because the test needs only the request as received and the log
    // line.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("me?token=abc123&page=2", QString(), {},
                                                               TLNetAPIClient::GET, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest(server_);
    // Redaction applies to the log text alone. The server must still receive token=abc123, while
    // the log shows token=<redacted> and leaves page=2 readable.
    EXPECT_EQ(request.queryValue("token"), "abc123");
    const QStringList lines = log.captured();
    EXPECT_TRUE(lines.contains(QStringLiteral("aPath===api/me?token=<redacted>&page=2"))) << str(lines.join('\n'));
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("abc123")));
}

TEST_F(RequestFormTest, TheGetLineIsDebugOutputThatANormalRunDoesNotPrint) {
    server_.setReply("GET", "/api/me/friends", 200, "[]");
    // There is deliberately no ClientDebugLog in this test: the capture runs with the logging
    // rules of a normal run.
    LogCapture log;
    Outcome outcome;
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("me/friends", QString(), {}, TLNetAPIClient::GET,
                                                               outcome.callback());
    ASSERT_TRUE(outcome.wait());
    // Without this check the loop below would also pass if no request had been sent at all.
    ASSERT_EQ(server_.requestsTo("GET", "/api/me/friends").size(), 1u);
    for (const QString& line : log.captured()) EXPECT_FALSE(line.contains(QStringLiteral("aPath==="))) << str(line);
}

// Each row sends one request through a lambda and compares it with what the server recorded. The
// lambdas take the callback as auto, so they convert to the std::function member without naming
// its type. The expected path is in decoded form, while rawQuery is the query exactly as sent,
// with its escapes; a row therefore shows 数学 课 as plain text in the path but a%20b in the query.
TEST_F(RequestFormTest, EveryFormBuildsItsPathAndHeaders) {
    const struct {
        const char* name;
        std::function<void(TLNetAPIClient::Callback)> send;
        const char* path;
        const char* rawQuery;
        std::vector<std::pair<std::string, std::string>> headers;  // expected ("" = absent)
    } forms[] = {
        {"older API without token",
         [](auto cb) { TLNetAPIClient::sharedClient()->requestJSONDataWithPath("User/login", {}, 1, cb); },
         "/mapi_v2/User/login", "", {{"token", ""}, {"Auth-Token", ""}}},
        {"REST on sharedClient",
         [](auto cb) { TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("me/courses", "t1", {}, 0, cb); },
         "/api/me/courses", "", {{"Auth-Token", "t1"}, {"X-AUTH-TOKEN", "t1"}, {"token", ""}}},
        {"REST with query in the path",
         [](auto cb) {
             // The question mark in the caller's path starts the query, so the server sees
             // /api/lessons/9 and hls_encryption=1 apart. The version 2 Accept header comes from
             // the client instance, not from this call.
             TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath("lessons/9?hls_encryption=1", "t2", {}, 0,
                                                                          cb);
         },
         "/api/lessons/9", "hls_encryption=1",
         {{"Auth-Token", "t2"}, {"X-AUTH-TOKEN", "t2"}, {"Accept", kV2MediaType}}},
        {"REST with text to escape",
         [](auto cb) {
             // The first question mark, the equals sign and the ampersand keep their meaning. The
             // space in "a b" becomes %20 and the "#" becomes %23; left as it is, the "#" would
             // start a fragment, and a fragment is not sent to the server.
             TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("search/数学 课?q=a b&tag=c#1", "t3", {}, 0, cb);
         },
         "/api/search/数学 课", "q=a%20b&tag=c%231", {{"Auth-Token", "t3"}}},
        {"development REST",
         [](auto cb) {
             // This form differs from the REST form in its path prefix, /app_dev.php/api/ instead
             // of /api/, and sends the token in the same two headers.
             TLNetAPIClient::sharedClient()->newRequestJSONDataWithDonePath("courses/3/members", "t4", {}, 0, cb);
         },
         "/app_dev.php/api/courses/3/members", "", {{"Auth-Token", "t4"}, {"X-AUTH-TOKEN", "t4"}}},
        {"REST without token",
         [](auto cb) { TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath("app/channels", "", {}, 0, cb); },
         "/api/app/channels", "", {{"Auth-Token", ""}, {"X-AUTH-TOKEN", ""}, {"Accept", kV2MediaType}}},
        {"common sender, path as given",
         [](auto cb) { TLNetAPIClient::sharedClient()->requestWithPath("raw/x?y=1", {}, 0, cb); },
         "/raw/x", "y=1", {}},
    };
    // The rows share the two client instances, and headers stay on an instance, so their order
    // matters. The first row can expect no Auth-Token because no REST row has yet set one on
    // sharedClient(); placed after the "t1" row it would carry that token. The "REST without
    // token" row comes after "t2" was set on sharedClientV4(), so it also shows that an empty
    // token removes the earlier one.
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // onlyRequest() demands exactly one recorded request, so those of the previous row have to
        // go first.
        server_.clearRequests();
        Outcome outcome;
        form.send(outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.calls, 1);
        const demo::RecordedRequest request = onlyRequest(server_);
        EXPECT_EQ(request.path, form.path);
        EXPECT_EQ(request.rawQuery, form.rawQuery);
        for (const auto& [name, value] : form.headers) {
            SCOPED_TRACE(name);
            // An empty expected value means that the header must be absent, not that it is sent
            // empty. For {"token", ""} this line requires hasHeader() to be false, and the next
            // one requires header() to give an empty string for it.
            EXPECT_EQ(request.hasHeader(name), !value.empty());
            EXPECT_EQ(request.header(name), value);
        }
    }
}

TEST_F(RequestFormTest, HeadersStayOnTheInstanceUntilTheSameHeaderIsSetAgain) {
    // All calls go through one instance, and each is awaited before the next is sent, so the
    // indices used below follow the order of the calls: 0 is REST with a token, 1 the older form
    // with a token, 2 the older form without one, and 3 REST without one. Sent together, they
    // could arrive in another order.
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    Outcome rest;
    client->newRequestJSONDataWithPath("me", "rest-token", {}, TLNetAPIClient::GET, rest.callback());
    ASSERT_TRUE(rest.wait());

    Outcome older;
    client->requestJSONDataWithPath("Course/getCourse", "older-token", {}, TLNetAPIClient::GET, older.callback());
    ASSERT_TRUE(older.wait());
    Outcome olderWithout;
    client->requestJSONDataWithPath("Course/getCourse", {}, TLNetAPIClient::GET, olderWithout.callback());
    ASSERT_TRUE(olderWithout.wait());
    Outcome restWithout;
    client->newRequestJSONDataWithPath("me", QString(), {}, TLNetAPIClient::GET, restWithout.callback());
    ASSERT_TRUE(restWithout.wait());

    const auto requests = server_.requests();
    // ASSERT rather than EXPECT, because the lines below index up to requests[3].
    ASSERT_EQ(requests.size(), 4u);
    // The older API request still carries the REST token left on the instance.
    EXPECT_EQ(requests[1].header("Auth-Token"), "rest-token");
    EXPECT_EQ(requests[1].header("X-AUTH-TOKEN"), "rest-token");
    EXPECT_EQ(requests[1].header("token"), "older-token");
    // Passing no token removes only the form's own header.
    EXPECT_FALSE(requests[2].hasHeader("token"));
    EXPECT_EQ(requests[2].header("Auth-Token"), "rest-token");
    EXPECT_FALSE(requests[3].hasHeader("Auth-Token"));
    EXPECT_FALSE(requests[3].hasHeader("X-AUTH-TOKEN"));

    // The other instance never saw these headers.
    Outcome v4;
    // requestWithPath() takes no token, so a token header seen here could only have come from
    // headers kept on the instance.
    TLNetAPIClient::sharedClientV4()->requestWithPath("api/plain", {}, TLNetAPIClient::GET, v4.callback());
    ASSERT_TRUE(v4.wait());
    EXPECT_FALSE(server_.requests().back().hasHeader("Auth-Token"));
    EXPECT_FALSE(server_.requests().back().hasHeader("token"));
}

// The types are written as numbers because callers may pass plain numbers, so the test ties each
// value to its method as well as to the place of the parameters. GET and DELETE put them in the
// query, the other three in the form body.
TEST_F(RequestFormTest, MethodTypesChooseTheMethodAndWhereParametersGo) {
    const struct {
        unsigned type;
        const char* method;
        bool inQuery;
    } methods[] = {{0, "GET", true}, {1, "POST", false}, {2, "PUT", false}, {3, "DELETE", true}, {4, "PATCH", false}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.method);
        server_.clearRequests();
        Outcome outcome;
        // The value holds non-ASCII text and a space, so it arrives intact only if it is escaped
        // properly both in a query and in a form body.
        TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("items/1", "t", {{"name", "数 学"}}, m.type,
                                                                   outcome.callback());
        ASSERT_TRUE(outcome.wait());
        const demo::RecordedRequest request = onlyRequest(server_);
        EXPECT_EQ(request.method, m.method);
        EXPECT_EQ(request.path, "/api/items/1");
        // Together with the next line this checks both places for each method: the value must be
        // in one and missing from the other. For PUT, queryValue("name") is empty and
        // formValue("name") is "数 学".
        EXPECT_EQ(request.queryValue("name"), m.inQuery ? "数 学" : "");
        EXPECT_EQ(request.formValue("name"), m.inQuery ? "" : "数 学");
    }
}

// The client may keep built paths for reuse, so the steps repeat the same path with other
// parameters, another form or another API address. A kept path that ignored one of these would
// show up as a request to the old address or with the query of an earlier step.
TEST_F(RequestFormTest, APathAskedForAgainFollowsTheCurrentAddressAndItsOwnParameters) {
    enum Form { Older, Rest, Development };
    // The steps build on each other: an address set in one step stays in force until a later step
    // sets another. Reordering them changes which prefix the null rows should expect.
    const struct {
        Form form;
        const char* apiBase;  // set before the request; null: unchanged
        const char* path;
        QVariantMap params;
        const char* serverPath;
        const char* rawQuery;
    } steps[] = {
        {Older, nullptr, "Course/getCourse", {{"courseId", "1"}}, "/mapi_v2/Course/getCourse", "courseId=1"},
        {Older, nullptr, "Course/getCourse", {{"courseId", "2"}}, "/mapi_v2/Course/getCourse", "courseId=2"},
        {Older, nullptr, "Course/getCourse", {}, "/mapi_v2/Course/getCourse", ""},
        {Rest, nullptr, "Course/getCourse", {}, "/api/Course/getCourse", ""},
        {Development, nullptr, "Course/getCourse", {}, "/app_dev.php/api/Course/getCourse", ""},
        // The older form reads the address at each request, without a reset.
        {Older, "school/mapi_v3", "Course/getCourse", {}, "/mapi_v3/Course/getCourse", ""},
        {Older, nullptr, "search/数学 课", {{"q", "a"}}, "/mapi_v3/search/数学 课", "q=a"},
        {Older, nullptr, "search/数学 课", {{"q", "b"}}, "/mapi_v3/search/数学 课", "q=b"},
        {Rest, nullptr, "search/数学 课", {{"q", "c"}}, "/api/search/数学 课", "q=c"},
        {Rest, nullptr, "search/数学 课", {}, "/api/search/数学 课", ""},
        {Older, "mapi%20v4/", "search/数学 课", {}, "/mapi v4/search/数学 课", ""},
        {Older, "mapi_v2", "Course/getCourse", {{"courseId", "3"}}, "/mapi_v2/Course/getCourse", "courseId=3"},
    };
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.path) + " " + step.serverPath);
        // Only the last component of the new address takes effect here, because the client is not
        // reset and keeps its site root. "school/mapi_v3" therefore gives
        // /mapi_v3/Course/getCourse, without /school. "mapi%20v4/" gives /mapi v4/, so the
        // trailing slash does not count and the escape is not encoded a second time.
        if (step.apiBase) TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(step.apiBase));
        server_.clearRequests();
        Outcome outcome;
        switch (step.form) {
        case Older: client->requestJSONDataWithPath(step.path, step.params, 0, outcome.callback()); break;
        case Rest: client->newRequestJSONDataWithPath(step.path, {}, step.params, 0, outcome.callback()); break;
        case Development:
            client->newRequestJSONDataWithDonePath(step.path, {}, step.params, 0, outcome.callback());
            break;
        }
        ASSERT_TRUE(outcome.wait());
        const demo::RecordedRequest request = onlyRequest(server_);
        EXPECT_EQ(request.path, step.serverPath);
        EXPECT_EQ(request.rawQuery, step.rawQuery);
    }

    // More distinct paths than a client keeps built, each asked for twice
    // in turn: every request still reaches its own path.
    constexpr int kPaths = 80;
    // The last step above has set the address back to mapi_v2, and the paths expected below rely
    // on that.
    server_.clearRequests();
    int replies = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kPaths; ++i) {
            // These requests are sent without waiting for one another, so many are in progress at
            // once. The callback counts every completion, whether it brings a result or an error,
            // because only the paths matter here.
            client->requestJSONDataWithPath(QStringLiteral("Item/%1").arg(i), {}, TLNetAPIClient::GET,
                                            [&replies](QJsonValue, std::optional<os::Error>) { ++replies; });
        }
    }
    // Two rounds of 80 paths make 160 completions.
    ASSERT_TRUE(tltest::waitUntil([&] { return replies == 2 * kPaths; }));
    // Requests in progress together can arrive in any order, so the paths are compared as
    // collections and not as lists. A multiset keeps duplicates; a plain set would hide a path
    // that arrived once, or three times, instead of twice.
    std::multiset<std::string> seen;
    for (const demo::RecordedRequest& request : server_.requests()) seen.insert(request.path);
    std::multiset<std::string> expected;
    // i runs from 0 to 159 and i % 80 maps 0 and 80 both to Item/0, so each path is expected
    // exactly twice.
    for (int i = 0; i < 2 * kPaths; ++i) expected.insert("/mapi_v2/Item/" + std::to_string(i % kPaths));
    EXPECT_EQ(seen, expected);
}

TEST_F(RequestFormTest, UnknownMethodTypeAndEmptyPathSendNothing) {
    // Some outcomes serve two calls, unknown and emptyRest among them. That is enough here, since
    // a callback from either call would raise the count above the expected 0.
    Outcome unknown, emptyPath, emptyRest, emptyPush, emptyCommon, liveUnknown, uploadGet;
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    client->requestJSONDataWithPath("Course/getCourse", "t", {}, 7, unknown.callback());
    client->newRequestJSONDataWithPath("me", "t", {}, 5, unknown.callback());
    client->requestJSONDataWithPath("", "t", {}, TLNetAPIClient::GET, emptyPath.callback());
    client->newRequestJSONDataWithPath("", "t", {}, TLNetAPIClient::GET, emptyRest.callback());
    client->newRequestJSONDataWithDonePath("", "t", {}, TLNetAPIClient::GET, emptyRest.callback());
    client->pushCloudRequestDataWithPath("", "t", {}, TLNetAPIClient::POST, emptyPush.callback());
    client->requestWithPath("", {}, TLNetAPIClient::GET, emptyCommon.callback());
    // PUT is a known method for the other forms, but the live form refuses it. The upload form
    // below refuses GET in the same way.
    client->requestLiveJSONDataWithPath(server_.urlString("live"), "t", {}, TLNetAPIClient::PUT,
                                        liveUnknown.callback());
    client->requestJSONDataWithPath("User/uploadAvatar", QVariantMap{{"image", QVariantList()}}, {},
                                    TLNetAPIClient::GET, uploadGet.callback());

    // A request sent afterwards is the only one the server sees.
    Outcome marker;
    // Nothing can be awaited for a refused request, so this marker gives the test a point in time
    // at which to look. Its arrival as the only request shows that the calls before it sent
    // nothing.
    client->requestJSONDataWithPath("Marker/after", {}, TLNetAPIClient::GET, marker.callback());
    ASSERT_TRUE(marker.wait());
    const demo::RecordedRequest request = onlyRequest(server_);
    EXPECT_EQ(request.path, "/mapi_v2/Marker/after");
    // A refused call is silent: its callback is not run with an error either. A caller that waits
    // for the callback must therefore make sure of the path and the method type beforehand.
    for (const Outcome* o : {&unknown, &emptyPath, &emptyRest, &emptyPush, &emptyCommon, &liveUnknown, &uploadGet})
        EXPECT_EQ(o->calls, 0);
}

TEST_F(RequestFormTest, RequestsWithoutCallbackStillSend) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("fire/and/forget", "t", {}, TLNetAPIClient::POST);
    // There is no callback to wait for, so the test waits for the request to arrive at the server
    // instead.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    EXPECT_EQ(onlyRequest(server_).path, "/api/fire/and/forget");
}

TEST_F(RequestFormTest, ResetRebuildsTheSchoolClientsFromTheChangedAddress) {
    // A second server makes the change visible: a request sent to the old address is recorded by
    // server_, one sent to the new address by other.
    tltest::DemoServer other;
    ASSERT_TRUE(other.isRunning());
    TLNetAPIClient* before = TLNetAPIClient::sharedClient();
    EXPECT_EQ(before, TLNetAPIClient::sharedClient());
    EXPECT_EQ(str(before->baseURL().toString()), server_.baseUrl());

    TLConfig::sharedConfig()->setApiBaseURLString(other.urlString(QStringLiteral("school/mapi_v3/")));
    // Until the reset the clients keep the address they were built with.
    EXPECT_EQ(str(TLNetAPIClient::sharedClient()->baseURL().toString()), server_.baseUrl());

    // After the reset both school clients take their site root from the new address.
    // school/mapi_v3/ loses its last component, which leaves /school/ as the root. The older form
    // adds mapi_v3 again and gives /school/mapi_v3/Course/getCourse, while the REST form adds api
    // and gives /school/api/me/courses.
    TLNetAPIClient::resetSharedClient();
    Outcome older, rest;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Course/getCourse", {}, TLNetAPIClient::GET,
                                                            older.callback());
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath("me/courses", "t", {}, TLNetAPIClient::GET,
                                                                 rest.callback());
    ASSERT_TRUE(older.wait());
    ASSERT_TRUE(rest.wait());
    EXPECT_EQ(server_.requestCount(), 0u);
    ASSERT_EQ(other.requestCount(), 2u);
    EXPECT_EQ(other.requestsTo("GET", "/school/mapi_v3/Course/getCourse").size(), 1u);
    const auto restRequests = other.requestsTo("GET", "/school/api/me/courses");
    ASSERT_EQ(restRequests.size(), 1u);
    EXPECT_EQ(restRequests[0].header("Accept"), kV2MediaType);
}

TEST_F(RequestFormTest, ResetWhileARequestRunsStillCompletesIt) {
    server_.setReply("GET", "/api/slow", demo::Reply::held(demo::Reply::json(200, R"({"ok":true})")));
    Outcome outcome;
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("slow", "t", {}, TLNetAPIClient::GET,
                                                               outcome.callback());
    // The reset must come while the request is in progress. Waiting until the server holds it
    // ensures that it has been sent, and the held reply cannot complete it before releaseHeld().
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    TLNetAPIClient::resetSharedClient();
    server_.releaseHeld();
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.result, json(R"({"ok":true})"));
}

TEST_F(RequestFormTest, PushCloudUsesItsOwnAddressAndTheAuthToken) {
    // The push cloud's address is read when its client is first used.
    os::UserDefaults::standard().setValue(TLNetAPIClient::kPushCloudBaseURLKey, server_.urlString("v2/"));
    TLNetAPIClient* cloud = TLNetAPIClient::pushCloudClient();
    EXPECT_EQ(cloud, TLNetAPIClient::pushCloudClient());
    EXPECT_EQ(cloud->baseURL().scheme(), QStringLiteral("http"));
    EXPECT_EQ(cloud->baseURL().path(), QStringLiteral("/v2/"));

    // The HTTP status is 200, but the body has an error member. The push cloud form turns that
    // member into the callback's error, so the code checked below is the 401 from the body and not
    // an HTTP status.
    server_.setReply("POST", "/v2/auth/bind", 200, R"({"error":{"code":401,"message":"bad token"}})");
    Outcome outcome;
    cloud->pushCloudRequestDataWithPath("auth/bind", "school-push-token", {{"deviceToken", "abc"}},
                                        TLNetAPIClient::POST, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code(), 401);

    const demo::RecordedRequest request = onlyRequest(server_);
    EXPECT_EQ(request.path, "/v2/auth/bind");
    EXPECT_EQ(request.header("Auth-Token"), "school-push-token");
    EXPECT_EQ(request.formValue("deviceToken"), "abc");

    // Resetting the school clients leaves the push cloud client alone.
    TLNetAPIClient::resetSharedClient();
    EXPECT_EQ(cloud, TLNetAPIClient::pushCloudClient());

    // Its own reset reads the address again.
    tltest::DemoServer other;
    os::UserDefaults::standard().setValue(TLNetAPIClient::kPushCloudBaseURLKey, other.urlString("cloud/v2"));
    // The stored address has changed, but the existing client still uses the one it was built
    // with.
    EXPECT_EQ(TLNetAPIClient::pushCloudClient()->baseURL(), server_.url("v2/"));
    TLNetAPIClient::resetPushCloudClient();
    // The address was stored without a trailing slash and the client's base has one. The slash
    // matters for relative URLs: resolved against cloud/v2, auth/unBind would replace v2, while
    // against cloud/v2/ it goes below it.
    EXPECT_EQ(TLNetAPIClient::pushCloudClient()->baseURL(), other.url("cloud/v2/"));
    Outcome second;
    TLNetAPIClient::pushCloudClient()->pushCloudRequestDataWithPath("auth/unBind", "school-push-token", {},
                                                                    TLNetAPIClient::POST, second.callback());
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(other.requestsTo("POST", "/cloud/v2/auth/unBind").size(), 1u);
    // The count is still 1 from the first bind request, so the second one went to the new address
    // alone.
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(RequestFormTest, PushCloudWithoutAnAddressUsesTheMakersCloud) {
    os::UserDefaults::standard().remove(TLNetAPIClient::kPushCloudBaseURLKey);
    // Only the base URL is read and no request is sent, so the test does not contact the default
    // address.
    EXPECT_EQ(TLNetAPIClient::pushCloudClient()->baseURL(), QUrl(TLNetAPIClient::kDefaultPushCloudBaseURLString));
}

TEST_F(RequestFormTest, LiveFormUsesAFreshClientWithoutErrorMapping) {
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    server_.setReply("GET", "/live/rooms", 200, R"({"error":{"code":5}})");
    Outcome ok;
    // This form takes a full URL instead of a path below the client's base. The URL already has a
    // query, and the parameters must be added to it: x=1 and room=7 both arrive.
    client->requestLiveJSONDataWithPath(server_.urlString("live/rooms?x=1"), "live-token", {{"room", "7"}},
                                        TLNetAPIClient::GET, ok.callback());
    ASSERT_TRUE(ok.wait());
    // No mapping: the decoded reply is the result, even with an "error" member.
    EXPECT_FALSE(ok.error.has_value());
    EXPECT_EQ(ok.result, json(R"({"error":{"code":5}})"));
    demo::RecordedRequest request = onlyRequest(server_);
    EXPECT_EQ(request.path, "/live/rooms");
    EXPECT_EQ(request.queryValue("x"), "1");
    EXPECT_EQ(request.queryValue("room"), "7");
    EXPECT_EQ(request.header("auth-token"), "live-token");

    // The shared instance's headers are not involved.
    server_.clearRequests();
    server_.setReply("POST", "/live/fail", 500, R"({"error":{"code":5}})");
    Outcome failed;
    // The null token must leave the header out altogether, even though the call before this one
    // sent live-token from the same shared client.
    client->requestLiveJSONDataWithPath(server_.urlString("live/fail"), QString(), {{"a", "b"}},
                                        TLNetAPIClient::POST, failed.callback());
    ASSERT_TRUE(failed.wait());
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_TRUE(failed.result.isUndefined());
    EXPECT_EQ(str(failed.error->domain()), str(os::kURLErrorDomain));
    EXPECT_EQ(failed.error->code(), -1011);
    // The body of a failed reply is not interpreted: the error keeps its transport code, not the 5
    // from the body, and the raw bytes stay available under kResponseDataKey for a caller that
    // needs them.
    EXPECT_EQ(failed.error->userInfo().value(os::kResponseDataKey).toByteArray(), R"({"error":{"code":5}})");
    request = onlyRequest(server_);
    EXPECT_EQ(request.formValue("a"), "b");
    EXPECT_FALSE(request.hasHeader("auth-token"));

    // A reply that does not decode is an error; an empty one is nothing.
    server_.setReply("GET", "/live/html", 200, "<html></html>", "text/html");
    Outcome html;
    client->requestLiveJSONDataWithPath(server_.urlString("live/html"), "t", {}, TLNetAPIClient::GET,
                                        html.callback());
    ASSERT_TRUE(html.wait());
    ASSERT_TRUE(html.error.has_value());
    EXPECT_EQ(str(html.error->domain()), str(os::kCocoaErrorDomain));
    server_.setReply("GET", "/live/empty", 200, "");
    Outcome empty;
    client->requestLiveJSONDataWithPath(server_.urlString("live/empty"), "t", {}, TLNetAPIClient::GET,
                                        empty.callback());
    ASSERT_TRUE(empty.wait());
    EXPECT_FALSE(empty.error.has_value());
    // An empty reply gives neither an error nor a result, so a caller of this form must be ready
    // for an undefined value even when no error is reported.
    EXPECT_TRUE(empty.result.isUndefined());
}

TEST(NetAPIClientPaths, TheSiteRootIsTheAPIAddressWithoutItsLastComponent) {
    struct Case {
        const char* api;
        const char* root;     // as text
        const char* encoded;  // as sent; nullptr: the same as the text
    };
    // In the row with a%2541 the decoded path component is a%41. Put back as decoded text, its "%"
    // is encoded again and the result is a%2541. Taken as encoded text it would be read as the
    // escape for "A" and name a different path.
    const Case cases[] = {
        {"http://127.0.0.1:18080/mapi_v2", "http://127.0.0.1:18080/", nullptr},
        {"http://127.0.0.1:18080/mapi_v2/", "http://127.0.0.1:18080/", nullptr},
        {"https://school.example/sub/mapi_v2", "https://school.example/sub/", nullptr},
        {"http://127.0.0.1:18080", "http://127.0.0.1:18080/", nullptr},
        // A path of slashes only (the launch check stripped it to nothing,
        // the clients kept one slash) and empty segments before the last.
        {"http://127.0.0.1:18080/", "http://127.0.0.1:18080/", nullptr},
        {"http://127.0.0.1:18080///", "http://127.0.0.1:18080/", nullptr},
        {"http://127.0.0.1:18080//mapi_v2", "http://127.0.0.1:18080//", nullptr},
        {"", "/", nullptr},
        // The decoded path goes back decoded (the launch check set it back
        // as if it were encoded): a "%" in it never starts an escape.
        {"http://127.0.0.1:18080/a%2541/mapi_v2", "http://127.0.0.1:18080/a%2541/", nullptr},
        {"http://127.0.0.1:18080/100%25/mapi_v2", "http://127.0.0.1:18080/100%25/", nullptr},
        // The text shows escapes decoded; the address sends them encoded.
        {"http://school.example/数学/mapi_v2", "http://school.example/数学/",
         "http://school.example/%E6%95%B0%E5%AD%A6/"},
        {"http://school.example/a%20b/mapi_v2", "http://school.example/a b/", "http://school.example/a%20b/"},
        // Query and fragment go; user, port and scheme stay.
        {"https://u@school.example:8443/sub/mapi_v2?x=1#top", "https://u@school.example:8443/sub/", nullptr},
    };
    for (const Case& c : cases) {
        const QUrl root = TLNetAPIClient::siteRootOfAPIBase(QString::fromUtf8(c.api));
        EXPECT_EQ(root.toString(), QString::fromUtf8(c.root)) << c.api;
        // Comparing the fully encoded form as well catches differences that the readable text
        // hides, such as a space against %20. Rows with nullptr expect both forms to be the same.
        EXPECT_EQ(root.toString(QUrl::FullyEncoded), QString::fromUtf8(c.encoded ? c.encoded : c.root)) << c.api;
    }
}

// The function expects text that is not yet escaped. A "%" is always turned into %25, so text
// passed through it twice is escaped twice. Separators such as "/", "?" and "&" are kept, so it
// cannot protect one that belongs to a value; pathSegment() does that for identifiers.
TEST(NetAPIClientPaths, EscapingKeepsTheURLSyntaxAndEscapesTheRest) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Course/getCourse", "Course/getCourse"},
        {"lessons/1?hls_encryption=1&a=b", "lessons/1?hls_encryption=1&a=b"},
        {"a b", "a%20b"},
        {"数学", "%E6%95%B0%E5%AD%A6"},
        {"100%", "100%25"},
        {"x#frag", "x%23frag"},
        {"ids[]=1", "ids%5B%5D=1"},
        {"a\"<>\\^`{|}", "a%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"-._~!$&'()*+,/:;=?@", "-._~!$&'()*+,/:;=?@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(TLNetAPIClient::escapedPath(QString::fromUtf8(c.in))), c.out) << c.in;
    }
}

// An identifier must stay within its own segment, so "/" and "?" are escaped here, unlike in
// escapedPath(). "." and ".." have a special meaning as whole segments and become %2E and %2E%2E,
// while "..." is an ordinary name and stays. An empty identifier gives an empty segment.
TEST(NetAPIClientPaths, IdentifiersBecomeOneSegmentEach) {
    const struct {
        const char* in;
        const char* out;
    } segments[] = {
        {"42", "42"},
        {"a-b_c.d~e", "a-b_c.d~e"},
        {"1/2", "1%2F2"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"1?a=b#c", "1%3Fa%3Db%23c"},
        {"50%", "50%25"},
        {"a\\b", "a%5Cb"},
        {"数", "%E6%95%B0"},
        {"", ""},
    };
    for (const auto& c : segments) {
        EXPECT_EQ(str(TLNetAPIClient::pathSegment(QString::fromUtf8(c.in))), c.out) << c.in;
    }

    // Markers count from 1 and take the identifiers in list order, each passed through
    // pathSegment(). In the last check below, "../x" first becomes ..%2Fx, and escapedPath() then
    // turns its "%" into %25, which gives ..%252Fx. Decoding that once yields the text ..%2Fx and
    // no slash that could lead out of lessons/.
    EXPECT_EQ(str(TLNetAPIClient::formatPath(u"courses/%1/tasks/%2", {QStringLiteral("7"), QStringLiteral("9")})),
              "courses/7/tasks/9");
    // An identifier put in place is not read again as a place marker.
    EXPECT_EQ(str(TLNetAPIClient::formatPath(u"a/%1/b/%2", {QStringLiteral("%2"), QStringLiteral("x/y")})),
              "a/%252/b/x%2Fy");
    // Markers without an identifier and a "%" at the end stay as they are.
    EXPECT_EQ(str(TLNetAPIClient::formatPath(u"a/%1/%3?q=%", {QStringLiteral("1")})), "a/1/%3?q=%");
    // Through a request form, the server decodes the identifier as literal text.
    EXPECT_EQ(str(TLNetAPIClient::escapedPath(TLNetAPIClient::formatPath(u"lessons/%1", {QStringLiteral("../x")}))),
              "lessons/..%252Fx");
}
