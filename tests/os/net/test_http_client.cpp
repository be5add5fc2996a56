// The HTTP client against the demo school on a free loopback port.
#include "os/foundation/Clock.h"
#include "os/net/HttpClient.h"
#include "os/net/HttpErrors.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/DemoServer.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace os::net;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;
using tltest::DemoServer;

using tltest::str;

// Supplies one value of each kind the encoder must handle: reserved characters, an integer,
// non-ASCII text, a list, a nested map, a bool and a null. The literal is out of order on
// purpose-neutral ground: QVariantMap keeps its keys sorted, so the encoded order is a, b, c,
// flag, list, map, nil whatever the order here.
QVariantMap sampleParams() {
    return {
        {"b", "x y&z=1+2"},
        {"a", 1},
        {"c", QString::fromUtf8("中文/?")},
        {"list", QVariantList{"p", "q"}},
        {"map", QVariantMap{{"k", "v"}}},
        {"flag", true},
        {"nil", QVariant()},
    };
}

// What sampleParams() must look like once the server has decoded it. It has to follow the map's
// key order, because the tests compare whole lists. One list becomes two items named list[], the
// nested map becomes map[k], true becomes 1, and the null stays as an empty value instead of
// vanishing. A new entry in sampleParams() needs its counterpart here, at its sorted place.
const demo::NameValueList kSampleItems{
    {"a", "1"}, {"b", "x y&z=1+2"}, {"c", "中文/?"}, {"flag", "1"}, {"list[]", "p"}, {"list[]", "q"}, {"map[k]", "v"}, {"nil", ""},
};

// Sends the same parameters with five methods and looks at the server's log to see where they
// went. GET and DELETE must carry them in the query with an empty body; POST, PUT and PATCH must
// carry them as a form body with an empty query.
TEST(HttpClientMethods, ParamsGoToTheQueryOrTheFormBodyByMethod) {
    DemoServer server;
    HttpClient client(server.url());
    struct Case {
        Method method;
        const char* verb;
        bool inQuery;
    };
    const Case cases[] = {
        {Method::Get, "GET", true},
        {Method::Delete, "DELETE", true},
        {Method::Post, "POST", false},
        {Method::Put, "PUT", false},
        {Method::Patch, "PATCH", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        // The log is emptied for each case so that the size check below counts this case's request
        // alone and log[0] is sure to belong to it.
        server.clearRequests();
        server.setReply(c.verb, "/api/echo", 200, "{\"ok\":1}");
        auto out = std::make_shared<Outcome>();
        client.request(c.method, "api/echo", sampleParams(), recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        EXPECT_FALSE(out->error.has_value());
        EXPECT_EQ(out->response.status, 200);
        EXPECT_EQ(out->response.body, "{\"ok\":1}");

        auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, c.verb);
        EXPECT_EQ(log[0].path, "/api/echo");
        if (c.inQuery) {
            EXPECT_EQ(log[0].query, kSampleItems);
            // The decoded list above shows that the values survive the trip; this comparison also
            // pins the exact escaped text, which must be what formEncode() produces. A wrong
            // escape that the server happened to decode leniently would still fail here.
            EXPECT_EQ(log[0].rawQuery, formEncode(sampleParams()).toStdString());
            EXPECT_TRUE(log[0].body.empty());
        } else {
            EXPECT_TRUE(log[0].rawQuery.empty());
            EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
            EXPECT_EQ(log[0].form, kSampleItems);
            EXPECT_EQ(log[0].body, formEncode(sampleParams()).toStdString());
        }
    }
}

// The path already holds a query, so the parameter has to be joined with an ampersand. A second
// question mark, or a query that replaced the first, would change the raw text compared below.
TEST(HttpClientMethods, ParamsJoinAQueryThePathAlreadyHas) {
    DemoServer server;
    HttpClient client(server.url());
    server.setReply("GET", "/api/lessons/1", 200, "{}");
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "api/lessons/1?hls_encryption=1", {{"x", "1"}}, recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rawQuery, "hls_encryption=1&x=1");
}

// Both requests are started before either is waited for, so one client has two in flight here,
// each reporting into its own Outcome. With no parameters the GET must have an empty query, and
// the POST must still declare a body length of 0.
TEST(HttpClientMethods, EmptyParamsSendNoQueryAndAnEmptyForm) {
    DemoServer server;
    HttpClient client(server.url());
    auto get = std::make_shared<Outcome>();
    auto post = std::make_shared<Outcome>();
    client.request(Method::Get, "systeminfo", {}, recordInto(get));
    client.request(Method::Post, "mapi_v2/School/getSchoolSite", {}, recordInto(post));
    ASSERT_TRUE(waitForCompletion(get));
    ASSERT_TRUE(waitForCompletion(post));
    EXPECT_EQ(get->response.status, 200);
    EXPECT_EQ(post->response.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(post->response.body)["site"]["url"].toString(), server.urlString("mapi_v2"));
    // The log may hold the two requests in either order, so they are looked up by method and path
    // instead of by position.
    ASSERT_EQ(server.requestsTo("GET", "/systeminfo").size(), 1u);
    EXPECT_TRUE(server.requestsTo("GET", "/systeminfo")[0].rawQuery.empty());
    auto posted = server.requestsTo("POST", "/mapi_v2/School/getSchoolSite");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].body.empty());
    EXPECT_EQ(posted[0].header("Content-Length"), "0");
}

TEST(HttpClientMethods, ReplyHeadersAreReadCaseInsensitively) {
    DemoServer server;
    demo::Reply reply = demo::Reply::json(200, "[]");
    // This assignment sets the whole list of extra headers, yet the test still expects the JSON
    // content type below: the reply's own type does not depend on this list.
    reply.headers = {{"X-Request-Id", "abc"}};
    server.setReply("GET", "/h", reply);
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "h", {}, recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_EQ(out->response.header("x-request-id"), "abc");
    EXPECT_EQ(out->response.header("CONTENT-TYPE"), "application/json; charset=utf-8");
    // A header the reply does not have reads as an empty string, so a caller of header() cannot
    // tell it from one sent with an empty value.
    EXPECT_TRUE(out->response.header("X-Absent").isEmpty());
    EXPECT_EQ(out->response.url, server.url("h"));
}

// For POST, PUT and PATCH the JSON value is the body; for GET and DELETE the object's members
// become query parameters instead, so the space in "a b" is expected as %20 in the URL.
TEST(HttpClientBodies, JsonBodiesAndJsonQueries) {
    DemoServer server;
    HttpClient client(server.url());
    server.setReply("*", "/api/json", 200, "{}");
    struct Case {
        Method method;
        QJsonValue body;
        const char* expectedBody;
        const char* expectedQuery;
    };
    // The body need not be an object or an array: a lone string goes out with its quotes and a
    // lone number as plain digits. The expected texts are compact JSON, without spaces between
    // members, and are compared byte for byte.
    const Case cases[] = {
        {Method::Post, QJsonObject{{"a", 1}, {"b", "x"}}, R"({"a":1,"b":"x"})", ""},
        {Method::Put, QJsonArray({1, "two"}), R"([1,"two"])", ""},
        {Method::Patch, QJsonValue("text"), R"("text")", ""},
        {Method::Post, QJsonValue(2.5), "2.5", ""},
        {Method::Get, QJsonObject{{"q", "a b"}}, "", "q=a%20b"},
        {Method::Delete, QJsonObject{{"id", 3}}, "", "id=3"},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        auto out = std::make_shared<Outcome>();
        client.requestJSON(c.method, "api/json", c.body, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].body, c.expectedBody);
        EXPECT_EQ(log[0].rawQuery, c.expectedQuery);
        // The content type is checked only where a body is expected; an empty expectedBody marks
        // the cases whose value travels in the query.
        if (*c.expectedBody) {
            EXPECT_EQ(log[0].header("Content-Type"), "application/json");
        }
    }
}

TEST(HttpClientBodies, RawBodyKeepsItsContentType) {
    DemoServer server;
    HttpClient client(server.url());
    server.setReply("PUT", "/upload/file.bin", 201, "");
    // The length is given because the data begins with a zero byte: built from the bare literal,
    // the array would end there and be empty. Three control bytes and three letters make 6.
    const QByteArray data("\x00\x01\x02raw", 6);
    auto out = std::make_shared<Outcome>();
    client.requestRaw(Method::Put, "upload/file.bin", data, "application/octet-stream", recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_FALSE(out->error.has_value());
    EXPECT_EQ(out->response.status, 201);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].body, data.toStdString());
    EXPECT_EQ(log[0].header("Content-Type"), "application/octet-stream");
}

// Uploads two text fields and two files in one request and checks each part as the server parsed
// it, by name. A field part has no file name, while a file part keeps its name, its type and its
// exact bytes.
TEST(HttpClientBodies, MultipartSendsFieldsThenFileParts) {
    DemoServer server;
    HttpClient client(server.url());
    client.setHeader("Content-Type", "application/json");  // must not replace the multipart type
    server.setReply("POST", "/mapi_v2/User/uploadAvatar", 200, "{\"url\":\"x\"}");
    // The explicit length keeps the zero byte in the middle and what follows it: 5 bytes before
    // the text and 8 letters make 13.
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00jpegdata", 13);
    const QList<MultipartPart> parts{
        {"1", "1.jpeg", "image/jpeg", jpeg},
        {"2", "2.jpeg", "image/jpeg", QByteArray(70000, 'z')},
    };
    auto out = std::make_shared<Outcome>();
    client.upload("mapi_v2/User/uploadAvatar", {{"title", QString::fromUtf8("头像")}, {"n", 3}}, parts, recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_FALSE(out->error.has_value());
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    // The boundary differs from request to request, so only the start of the value is compared.
    // rfind() with position 0 can match nowhere but at the start, and returns 0 exactly when the
    // text begins with this prefix.
    EXPECT_EQ(log[0].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    // Two fields and two files make four parts; a part lost or split by the encoder would show in
    // this count.
    ASSERT_EQ(log[0].parts.size(), 4u);
    const demo::RecordedPart* title = log[0].part("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->content, "头像");
    EXPECT_TRUE(title->fileName.empty());
    ASSERT_NE(log[0].part("n"), nullptr);
    EXPECT_EQ(log[0].part("n")->content, "3");
    const demo::RecordedPart* first = log[0].part("1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fileName, "1.jpeg");
    EXPECT_EQ(first->contentType, "image/jpeg");
    EXPECT_EQ(first->content, jpeg.toStdString());
    ASSERT_NE(log[0].part("2"), nullptr);
    EXPECT_EQ(log[0].part("2")->content.size(), 70000u);
}

// Follows headers set on the client over several requests: they go out with each one until
// removed, a second spelling of a name replaces the first value instead of adding another, and a
// second client on the same server sees none of them.
TEST(HttpClientHeaders, InstanceHeadersStayUntilChangedAndBelongToTheirInstance) {
    DemoServer server;
    HttpClient client(server.url());
    HttpClient other(server.url());
    client.setHeader("Auth-Token", "t1");
    client.setHeader("token", "old");
    client.setHeader("TOKEN", "new");  // names compare case-insensitively
    EXPECT_EQ(client.header("token"), "new");

    // Sends one request and returns a copy of the server's latest record of it. It waits for the
    // completion first, so back() is this request. EXPECT is used because a fatal ASSERT returns
    // without a value, which a lambda returning a record does not allow.
    auto send = [&](HttpClient& c) {
        auto out = std::make_shared<Outcome>();
        c.request(Method::Get, "systeminfo", {}, recordInto(out));
        EXPECT_TRUE(waitForCompletion(out));
        return server.requests().back();
    };
    auto first = send(client);
    EXPECT_EQ(first.header("Auth-Token"), "t1");
    EXPECT_EQ(first.header("token"), "new");
    auto second = send(client);
    EXPECT_EQ(second.header("Auth-Token"), "t1");
    auto fromOther = send(other);
    EXPECT_FALSE(fromOther.hasHeader("Auth-Token"));

    // The name is removed in another case than it was set with. The other header must outlive the
    // removal, which the third request shows.
    client.removeHeader("auth-token");
    EXPECT_TRUE(client.header("Auth-Token").isEmpty());
    auto third = send(client);
    EXPECT_FALSE(third.hasHeader("Auth-Token"));
    EXPECT_EQ(third.header("token"), "new");
}

TEST(HttpClientHeaders, HeadersAreTakenWhenTheRequestIsCreated) {
    DemoServer server;
    HttpClient client(server.url());
    client.setHeader("X-Step", "1");
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "systeminfo", {}, recordInto(out));
    // Changed while the request is still pending, since no event has run since it was asked for.
    // The server must see the old value, so a request keeps its own headers and does not read the
    // client's again when it is sent.
    client.setHeader("X-Step", "2");
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_EQ(server.requests().back().header("X-Step"), "1");
}

// Each status here must give the same domain and code, so callers tell them apart by the status in
// the error's user info or by the description. The body is delivered twice, in the user info and
// in the response, because a failed reply can still carry details the caller wants.
TEST(HttpClientStatus, StatusOutside2xxFailsCarryingBodyAndStatus) {
    DemoServer server;
    HttpClient client(server.url());
    struct Case {
        int status;
        const char* body;
        const char* description;
    };
    // The statuses with a wording of their own come first; 418 shows the fallback to the general
    // text for its class. 304 is in the table because it is neither a 2xx nor an error status by
    // HTTP's own classes, yet it must fail as well.
    const Case cases[] = {
        {404, R"({"error":{"code":404,"message":"none"}})", "Request failed: not found (404)"},
        {500, "<html>oops</html>", "Request failed: internal server error (500)"},
        {400, "bad", "Request failed: bad request (400)"},
        {401, "", "Request failed: unauthorized (401)"},
        {403, "{}", "Request failed: forbidden (403)"},
        {405, "{}", "Request failed: method not allowed (405)"},
        {503, "{}", "Request failed: service unavailable (503)"},
        {304, "", "Request failed: not modified (304)"},
        {418, "tea", "Request failed: client error (418)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.setReply("GET", "/fail", c.status, c.body);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "fail", {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->domain(), os::kURLErrorDomain);
        EXPECT_EQ(out->error->code(), -1011);
        EXPECT_EQ(str(out->error->localizedDescription()), c.description);
        EXPECT_EQ(out->error->userInfo().value(os::kResponseStatusKey).toInt(), c.status);
        EXPECT_EQ(out->error->userInfo().value(os::kResponseDataKey).toByteArray(), QByteArray(c.body));
        EXPECT_EQ(out->response.status, c.status);
        EXPECT_EQ(out->response.body, QByteArray(c.body));
    }
}

// Covers both ends of the success range, 200 and 299. HTTP allows no body with 204, so that case
// replies with nothing and expects an empty body without an error.
TEST(HttpClientStatus, Any2xxSucceedsWithItsBody) {
    DemoServer server;
    HttpClient client(server.url());
    for (int status : {200, 201, 202, 204, 299}) {
        SCOPED_TRACE(status);
        server.setReply("POST", "/ok", status, status == 204 ? "" : "{\"s\":1}");
        auto out = std::make_shared<Outcome>();
        client.request(Method::Post, "ok", {{"a", "b"}}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        EXPECT_FALSE(out->error.has_value());
        EXPECT_EQ(out->response.status, status);
        EXPECT_EQ(out->response.body, status == 204 ? QByteArray() : QByteArray("{\"s\":1}"));
    }
}

// On a kept-alive connection a request goes on the wire inside the call that
// asks for it, not from a later turn of the loop; its completion still waits
// for the loop.
TEST(HttpClientTransport, RequestOnAKeptConnectionIsSentInsideTheCall) {
    DemoServer server;
    server.setReply("GET", "/ping", 200, "{}");
    HttpClient client(server.url());
    // The first request opens the connection and is waited for to its end, which leaves the
    // connection free to be used again by the second one.
    auto warm = std::make_shared<Outcome>();
    client.request(Method::Get, "ping", {}, recordInto(warm));
    ASSERT_TRUE(waitForCompletion(warm));
    ASSERT_EQ(server.requestCount(), 1u);

    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "ping", {}, recordInto(out));
    // The server's own threads take it; this thread runs no event meanwhile.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A plain spin instead of waitUntil(), because running the event loop here would hide a
    // request that is sent only on a later turn. The bound is real time and merely keeps a failing
    // test from spinning for ever.
    while (server.requestCount() < 2 && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    EXPECT_EQ(server.requestCount(), 2u);
    // Even if the reply has already reached this machine, no completion may have run, since this
    // thread has not gone back to its event loop.
    EXPECT_EQ(out->calls, 0);
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_FALSE(out->error.has_value());
}

TEST(HttpClientTransport, ClosedPortFailsWithCannotConnect) {
    int closedPort = 0;
    {
        // Finds a port with nothing behind it: the probe server starts on a free port, the number
        // is kept, and the end of the block destroys the server before the client connects.
        demo::SchoolServer probe;
        closedPort = probe.start(0);
        ASSERT_GT(closedPort, 0);
    }
    HttpClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "systeminfo", {}, recordInto(out));
    EXPECT_EQ(out->calls, 0);  // never inside request()
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->domain(), os::kURLErrorDomain);
    EXPECT_EQ(out->error->code(), -1004);
    EXPECT_EQ(str(out->error->localizedDescription()), "Could not connect to the server.");
    // No reply arrived, so the error must not have a response data entry at all. That lets a
    // caller tell a failed connection from a reply with an empty body.
    EXPECT_FALSE(out->error->userInfo().contains(os::kResponseDataKey));
}

TEST(HttpClientTransport, DroppedConnectionIsConnectionLost) {
    DemoServer server;
    server.setDropConnection("GET", "/drop");
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "drop", {}, recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->code(), -1005);
    // The network stack may retry an idempotent request once on a fresh connection.
    EXPECT_GE(server.requestsTo("GET", "/drop").size(), 1u);
}

// A body shorter than its declared length never passes as a reply, however
// the cut falls: before the body, inside one read, after several reads; the
// close right after the last bytes or once the client has read them; on a
// fresh or a reused connection, for a request the network stack may send
// again and for one it may not. (It may still send the request again, even
// after the reply has been reported: each request names its case.)
TEST(HttpClientTransport, ACutBodyIsConnectionLostAndDeliversNothing) {
    // Sizes of one cut reply: the length its header declares and the number of bytes really sent
    // before the connection closes. In each case sent is below declared.
    struct Cut {
        size_t declared;
        size_t sent;
    };
    // The small cases cut before the body, after one byte, in the middle and one byte short. The
    // two of 300 KiB are large enough to take the client several reads, and the last of them again
    // misses a single byte.
    const Cut cuts[] = {{1000, 0}, {1000, 1}, {1000, 500}, {1000, 999}, {300 * 1024, 100 * 1024},
                        {300 * 1024, 300 * 1024 - 1}};
    // Where the close falls between the client's reads depends on timing, so each combination runs
    // several times. The even rounds go straight to the cut request and the odd ones send a whole
    // request first: 2 methods, 2 ways of closing, 6 cuts and 8 rounds make 192 cases.
    constexpr int kRepeats = 8;
    DemoServer server;
    HttpClient client(server.url());
    int caseNumber = 0;
    for (Method method : {Method::Get, Method::Post}) {
        const char* verb = method == Method::Get ? "GET" : "POST";
        for (bool heldClose : {false, true}) {
            for (const Cut& cut : cuts) {
                for (int round = 0; round < kRepeats; ++round) {
                    SCOPED_TRACE(testing::Message() << verb << (heldClose ? " held close" : " immediate close")
                                                    << ", " << cut.sent << " of " << cut.declared << " bytes, round "
                                                    << round);
                    server.setReply(verb, "/cut", demo::Reply::cut(std::string(cut.declared, 'x'), cut.sent, heldClose));
                    // A whole reply first: the cut one may then go on the kept connection.
                    if (round % 2 == 1) {
                        auto whole = std::make_shared<Outcome>();
                        client.request(Method::Get, "systeminfo", {}, recordInto(whole));
                        ASSERT_TRUE(waitForCompletion(whole));
                        ASSERT_FALSE(whole->error.has_value());
                    }
                    // The number is raised before each use, so no two cases share a query. A
                    // resend that arrives late from an earlier case therefore cannot pass for this
                    // one in the server's log.
                    const std::string query = "case=" + std::to_string(++caseNumber);
                    auto out = std::make_shared<Outcome>();
                    client.request(method, QString::fromStdString("cut?" + query), {}, recordInto(out));
                    if (heldClose) {
                        // The client reads what came before the connection closes.
                        ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() > 0; }));
                        nettest::drainEvents();
                    }
                    // Releasing is part of the wait, not a single step before it: if the network
                    // stack sends the request again, the server holds that reply too, and without
                    // another release the completion would never come.
                    ASSERT_TRUE(tltest::waitUntil([&] {
                        if (server.heldCount() > 0) server.releaseHeld();
                        return out->calls > 0;
                    }));
                    // Gives a wrong second completion the chance to arrive before the calls are
                    // counted.
                    nettest::drainEvents();
                    EXPECT_EQ(out->calls, 1);
                    ASSERT_TRUE(out->error.has_value());
                    EXPECT_EQ(out->error->code(), -1005);
                    // The response must look as if nothing had come: status 0, no headers and no
                    // part of the body, even where the head and 999 of 1000 bytes were received. A
                    // caller cannot take a partial body for a reply.
                    EXPECT_EQ(out->response.status, 0);
                    EXPECT_TRUE(out->response.headers.isEmpty());
                    EXPECT_TRUE(out->response.body.isEmpty());
                    const auto sent = server.requestsTo(verb, "/cut");
                    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const auto& r) { return r.rawQuery == query; }));
                }
            }
        }
    }
    // A resend may have been held after the last case had already ended, so whatever is still
    // waiting is let go before the server is destroyed.
    server.releaseHeld();
}

// Compressed replies are measured as sent and arrive decoded (gzip, zlib
// and raw deflate). A cut or corrupt one fails; a caller that names its own
// encodings gets the bytes as sent.
TEST(HttpClientBodies, CompressedRepliesAreMeasuredAsSentAndArriveDecoded) {
    QByteArray plain;
    // Repetitive text that compresses well. 7919 leaves 15 when divided by 26, so the letters run
    // a, p, e, t and pass through the whole alphabet before repeating. The largest product, 199999
    // times 7919, is about 1.58 thousand million and still fits a 32-bit int.
    for (int i = 0; i < 200000; ++i) plain += char('a' + i * 7919 % 26);
    const QByteArray zlib = qCompress(plain).mid(4);  // without Qt's length prefix
    // The zlib format wraps raw deflate data in a 2-byte head and a 4-byte check sum. Starting at
    // 2 and taking 6 bytes less than the whole drops both.
    const QByteArray raw = zlib.mid(2, zlib.size() - 6);  // without the zlib head and check sum
    // A gzip stream is a head of ten bytes, the same raw deflate data, and a trailer that the next
    // lines compute. Building it by hand lets the three encodings share one compressed text.
    QByteArray gzip = QByteArray::fromHex("1f8b0800000000000003") + raw;
    quint32 crc = 0xFFFFFFFFu;  // CRC-32 of the plain text, as gzip's trailer has it
    for (char byte : plain) {
        crc ^= quint8(byte);
        // One bit of the CRC per step. Subtracting the low bit from zero gives a mask of all ones
        // when the bit is 1 and zero when it is 0, so the polynomial is applied only after a 1 is
        // shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The trailer holds the inverted CRC and then the plain length, each with its low byte first.
    // For 200000, which is 0x00030D40, the bytes added are 40, 0D, 03, 00.
    for (quint32 word : {~crc, quint32(plain.size())})
        for (int shift = 0; shift < 32; shift += 8) gzip += char(word >> shift & 0xFF);
    QByteArray corrupt = zlib;
    // Inverts one byte in the middle of the compressed data. The zlib head stays valid and the
    // length stays right, so the damage can only be found while decoding.
    corrupt[corrupt.size() / 2] = char(~corrupt[corrupt.size() / 2]);
    struct Case {
        const char* name;
        const char* encoding;
        QByteArray sent;
        qsizetype cutAt;  // -1: whole
        int error;
    };
    // The error tells two failures apart: -1005 when fewer bytes came than declared, -1016 when
    // the reply came whole but could not be decoded. The zlib cut loses just one byte of its check
    // sum, so the compressed text itself is complete and the declared length must give the cut
    // away. The last case names an encoding the client did not ask for.
    const Case cases[] = {
        {"gzip", "gzip", gzip, -1, 0},
        {"zlib", "deflate", zlib, -1, 0},
        {"raw deflate", "deflate", raw, -1, 0},
        {"gzip cut in the middle", "gzip", gzip, gzip.size() / 2, -1005},
        {"zlib cut before its check sum", "deflate", zlib, zlib.size() - 1, -1005},
        {"corrupt", "deflate", corrupt, -1, -1016},
        {"unasked encoding", "br", zlib, -1, -1016},
    };
    DemoServer server;
    HttpClient client(server.url());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cut at the full size is no cut: the whole cases use the same helper with every byte
        // sent, so they declare the compressed length just as the cut ones do.
        demo::Reply reply = demo::Reply::cut(c.sent.toStdString(), c.cutAt < 0 ? c.sent.size() : c.cutAt);
        reply.headers = {{"Content-Encoding", c.encoding}};
        server.setReply("GET", "/z", reply);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "z", {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        if (c.error == 0) {
            ASSERT_FALSE(out->error.has_value());
            EXPECT_EQ(out->response.body, plain);
        } else {
            ASSERT_TRUE(out->error.has_value());
            EXPECT_EQ(out->error->code(), c.error);
            EXPECT_TRUE(out->response.body.isEmpty());
        }
    }

    // The client set no such header itself up to here, so this is the default it offers, matching
    // the encodings it decodes in the table above.
    EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "gzip, deflate");

    // Once the caller sets this header, decoding is the caller's business. The reply is one the
    // client decoded a moment ago, and now the body must equal the compressed bytes.
    client.setHeader("Accept-Encoding", "deflate");
    server.setReply("GET", "/z", [&] {
        demo::Reply reply = demo::Reply::cut(zlib.toStdString(), zlib.size());
        reply.headers = {{"Content-Encoding", "deflate"}};
        return reply;
    }());
    auto asSent = std::make_shared<Outcome>();
    client.request(Method::Get, "z", {}, recordInto(asSent));
    ASSERT_TRUE(waitForCompletion(asSent));
    ASSERT_FALSE(asSent->error.has_value());
    EXPECT_EQ(asSent->response.body, zlib);
}

TEST(HttpClientTransport, BadAddressesFail) {
    // This client has no base address, so a relative path has nothing to be resolved against and
    // fails like an unknown scheme does, while an empty path gets a code of its own. Even these
    // failures, which need no network, must be reported from the event loop and not inside
    // request().
    HttpClient client;
    struct Case {
        const char* path;
        int code;
    };
    const Case cases[] = {{"", -1000}, {"relative/only", -1002}, {"ftpx://127.0.0.1/x", -1002}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, c.path, {}, recordInto(out));
        EXPECT_EQ(out->calls, 0);
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->code(), c.code);
    }
}

TEST(HttpClientCancel, CancelWhileTheServerHoldsTheReply) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[]")));
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    RequestHandlePtr handle = client.request(Method::Get, "slow", {}, recordInto(out));
    // The held reply proves that the request reached the server, so the cancel below hits one that
    // is truly waiting for its answer.
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    handle->cancel();
    EXPECT_EQ(out->calls, 0);  // reported later, not inside cancel()
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->domain(), os::kURLErrorDomain);
    EXPECT_EQ(out->error->code(), -999);
    EXPECT_EQ(str(out->error->localizedDescription()), "cancelled");
    server.releaseHeld();
    handle->cancel();  // after the end: nothing more
    // Both the released reply and the second cancel could cause another completion; running the
    // pending events lets it show before the count is checked.
    nettest::drainEvents();
    EXPECT_EQ(out->calls, 1);
}

TEST(HttpClientCancel, CancelBeforeTheRequestLeaves) {
    DemoServer server;
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    // The cancel comes in the same statement, before any event has run. The handle is a temporary
    // that is gone after this line, and the completion must still arrive.
    client.request(Method::Get, "systeminfo", {}, recordInto(out))->cancel();
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->code(), -999);
}

TEST(HttpClientCancel, CancelAfterCompletionChangesNothing) {
    DemoServer server;
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    auto handle = client.request(Method::Get, "systeminfo", {}, recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    handle->cancel();
    // The completion has already been delivered, so a late cancel must neither call it again nor
    // turn the recorded success into an error.
    nettest::drainEvents();
    EXPECT_EQ(out->calls, 1);
    EXPECT_FALSE(out->error.has_value());
}

TEST(HttpClientLimits, OversizeBodiesFailWhileDownloading) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "no declared length" : "declared length");
        DemoServer server;
        // Each size is tried with and without a declared length. Without one the client cannot
        // know the size beforehand and has to count the bytes as they arrive.
        server.setLargeReply("GET", "/big", 2 * 1024 * 1024, chunked);
        server.setLargeReply("GET", "/fits", 100 * 1024, chunked);
        HttpClient client(server.url());
        // The limit equals the size of the smaller reply, so that one also shows the bound is
        // inclusive: a body of exactly 102400 bytes is still accepted.
        client.setMaxBodyBytes(100 * 1024);

        auto big = std::make_shared<Outcome>();
        client.request(Method::Get, "big", {}, recordInto(big));
        ASSERT_TRUE(waitForCompletion(big));
        ASSERT_TRUE(big->error.has_value());
        EXPECT_EQ(big->error->code(), -1103);
        EXPECT_EQ(str(big->error->localizedDescription()), "resource exceeds maximum size");

        auto fits = std::make_shared<Outcome>();
        client.request(Method::Get, "fits", {}, recordInto(fits));
        ASSERT_TRUE(waitForCompletion(fits));
        EXPECT_FALSE(fits->error.has_value());
        EXPECT_EQ(fits->response.body.size(), 100 * 1024);
    }
}

// `out` ends with the time-out exactly `left` from now on the app clock,
// not a millisecond before.
void expectTimedOutIn(tltest::ManualClockScope& clock, const std::shared_ptr<Outcome>& out, os::Duration left) {
    clock.advance(left - std::chrono::milliseconds(1));
    // Running the events after the first step lets a timer that fires too early deliver its
    // completion, which the zero count would then catch. The fatal checks below leave only this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    nettest::drainEvents();
    EXPECT_EQ(out->calls, 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->code(), -1001);
}

TEST(HttpClientLimits, TimeoutRunsOnTheAppClock) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[]")));
    tltest::ManualClockScope clock;
    HttpClient client(server.url());
    client.setTimeoutMs(1000);
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "slow", {}, recordInto(out));
    // The request must be under way before the clock is moved. The app clock stands still until
    // advance() is called, so this wait uses up none of the 1000 ms.
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(expectTimedOutIn(clock, out, std::chrono::milliseconds(1000)));
    EXPECT_EQ(str(out->error->localizedDescription()), "The request timed out.");
    server.releaseHeld();
}

// A school that accepts the request and never answers: every client gives
// up after 60 s without data unless told otherwise; 0 waits for good.
TEST(HttpClientLimits, IdleRequestsTimeOutOnTheAppClock) {
    struct Case {
        const char* name;
        std::optional<int> idleTimeoutMs;  // unset: the default
        // Unset means the request must never time out; the test then moves the clock by a whole
        // day instead and expects the reply to be delivered normally afterwards.
        std::optional<os::Duration> timesOutAfter;
    };
    const Case cases[] = {
        {"default", std::nullopt, std::chrono::seconds(60)},
        {"5 s", 5000, std::chrono::seconds(5)},
        {"2 min", 120000, std::chrono::minutes(2)},
        {"none", 0, std::nullopt},
    };
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[7]")));
    tltest::ManualClockScope clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client(server.url());
        if (c.idleTimeoutMs) client.setIdleTimeoutMs(*c.idleTimeoutMs);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "slow", {}, recordInto(out));
        ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
        const os::Duration wait = c.timesOutAfter.value_or(std::chrono::hours(24));
        // One millisecond short of the bound nothing may have ended. For the case without a bound
        // this is a millisecond short of 24 hours.
        clock.advance(wait - std::chrono::milliseconds(1));
        nettest::drainEvents();
        EXPECT_EQ(out->calls, 0);
        clock.advance(std::chrono::milliseconds(1));
        if (c.timesOutAfter) {
            ASSERT_TRUE(waitForCompletion(out));
            ASSERT_TRUE(out->error.has_value());
            EXPECT_EQ(out->error->code(), -1001);
            EXPECT_EQ(str(out->error->localizedDescription()), "The request timed out.");
            EXPECT_TRUE(out->response.body.isEmpty());
            server.releaseHeld();
        } else {
            nettest::drainEvents();
            EXPECT_EQ(out->calls, 0);
            server.releaseHeld();
            ASSERT_TRUE(waitForCompletion(out));
            EXPECT_FALSE(out->error.has_value());
            EXPECT_EQ(out->response.body, "[7]");
        }
        // The next case waits for a held count of 1, which this case's reply would satisfy if it
        // were still held, so the server must be seen empty first.
        ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 0; }));
    }
}

// Requests of one client started at different times each time out at their
// own idle bound, whichever of them is watched first.
TEST(HttpClientLimits, IdleRequestsOfOneClientTimeOutEachAtItsOwnBound) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[7]")));
    tltest::ManualClockScope clock;
    HttpClient client(server.url());
    client.setIdleTimeoutMs(5000);
    auto first = std::make_shared<Outcome>();
    client.request(Method::Get, "slow", {}, recordInto(first));
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    // The first request started at 0 s and is due at 5 s; the second starts at 2 s and is due at 7
    // s. The first therefore has 3 s left from here, and when it ends at 5 s the second has 2 s
    // left.
    clock.advance(std::chrono::seconds(2));
    auto second = std::make_shared<Outcome>();
    client.request(Method::Get, "slow", {}, recordInto(second));
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 2; }));

    ASSERT_NO_FATAL_FAILURE(expectTimedOutIn(clock, first, std::chrono::milliseconds(3000)));
    nettest::drainEvents();
    EXPECT_EQ(second->calls, 0) << "the later request has 2 s left";

    // The end of the first request must leave the second one watched: a timer that was not set
    // again after firing would leave this one waiting without end.
    ASSERT_NO_FATAL_FAILURE(expectTimedOutIn(clock, second, std::chrono::milliseconds(2000)));
    server.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 0; }));
}

// A request with a shorter bound asked for after one with a longer bound
// (two clients) times out first, at its own bound; once every request has
// ended, no idle timer is left waiting on the clock.
TEST(HttpClientLimits, AShorterBoundAskedForLaterEndsFirstAndNothingIsLeftWaiting) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[7]")));
    server.setReply("GET", "/quick", 200, "[1]");
    tltest::ManualClockScope clock;
    // The checks for leftover timers further down mean something only if the clock has none
    // waiting at the start.
    ASSERT_FALSE(os::clock::nextFirstFiring().has_value());
    HttpClient patient(server.url());
    patient.setIdleTimeoutMs(10000);
    HttpClient hasty(server.url());
    hasty.setIdleTimeoutMs(2000);
    auto first = std::make_shared<Outcome>();
    patient.request(Method::Get, "slow", {}, recordInto(first));
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    // The first request is due at 10 s. The second starts at 1 s with a bound of 2 s and is due at
    // 3 s, so a timer already set for 10 s must be brought forward. When the second ends, the
    // first has 7 s left.
    clock.advance(std::chrono::seconds(1));
    auto second = std::make_shared<Outcome>();
    hasty.request(Method::Get, "slow", {}, recordInto(second));
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 2; }));

    ASSERT_NO_FATAL_FAILURE(expectTimedOutIn(clock, second, std::chrono::milliseconds(2000)));
    nettest::drainEvents();
    EXPECT_EQ(first->calls, 0) << "the first request has 7 s left";

    // A request with a shorter bound that ends in time changes nothing for
    // the one still waiting.
    auto quick = std::make_shared<Outcome>();
    hasty.request(Method::Get, "quick", {}, recordInto(quick));
    ASSERT_TRUE(waitForCompletion(quick));
    EXPECT_FALSE(quick->error.has_value());
    // The quick request has ended, but the first one is still waiting, so its timer must still be
    // set. The clock has stood at 3 s meanwhile, which makes the 7 s below end at exactly 10 s.
    ASSERT_TRUE(os::clock::nextFirstFiring().has_value());
    ASSERT_NO_FATAL_FAILURE(expectTimedOutIn(clock, first, std::chrono::seconds(7)));
    EXPECT_FALSE(os::clock::nextFirstFiring().has_value()) << "no request runs: nothing waits";

    server.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 0; }));
    // A request that ends normally must clear its timer too, not only one that timed out. The
    // clock does not move here, so a timer left behind would still be pending at the last check.
    auto last = std::make_shared<Outcome>();
    patient.request(Method::Get, "quick", {}, recordInto(last));
    ASSERT_TRUE(waitForCompletion(last));
    EXPECT_FALSE(last->error.has_value());
    EXPECT_FALSE(os::clock::nextFirstFiring().has_value()) << "an ended request leaves no timer";
}

// A request asked for from the completion of the last one: however that
// one left the idle timer, the new one times out at its own bound, and
// nothing waits after it.
TEST(HttpClientLimits, ARequestAskedForFromACompletionTimesOutAtItsOwnBound) {
    DemoServer server;
    server.setReply("GET", "/first", demo::Reply::held(demo::Reply::json(200, "[1]")));
    server.setReply("GET", "/next", demo::Reply::held(demo::Reply::json(200, "[2]")));
    tltest::ManualClockScope clock;
    HttpClient client(server.url());
    client.setIdleTimeoutMs(2000);
    auto first = std::make_shared<Outcome>();
    auto next = std::make_shared<Outcome>();
    client.request(Method::Get, "first", {},
                   [&, record = recordInto(first)](const Response& response, std::optional<os::Error> error) {
                       record(response, error);
                       client.request(Method::Get, "next", {}, recordInto(next));
                   });
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    // The first request would be due at 2 s and is answered at 1.5 s. The next one starts at that
    // moment, so its own bound is 3.5 s.
    clock.advance(std::chrono::milliseconds(1500));
    server.releaseHeld();
    ASSERT_TRUE(waitForCompletion(first));
    EXPECT_FALSE(first->error.has_value());
    // The first reply has been released and delivered, so the one held now belongs to the next
    // request.
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));

    // The first request's bound (at 2 s) passes with the next one still in time.
    ASSERT_NO_FATAL_FAILURE(expectTimedOutIn(clock, next, std::chrono::milliseconds(2000)));
    nettest::drainEvents();
    EXPECT_FALSE(os::clock::nextFirstFiring().has_value()) << "no request runs: nothing waits";
    server.releaseHeld();
}

TEST(HttpClientThreads, RequestsFromAnotherThreadCompleteOnTheMainThread) {
    DemoServer server;
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    std::thread worker([&] { client.request(Method::Get, "systeminfo", {{"version", "2"}}, recordInto(out)); });
    // Joining before any event runs on the main thread also shows that request() returns without
    // waiting for that thread; if it did wait, the join would never end.
    worker.join();
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_TRUE(out->onMainThread);
    EXPECT_FALSE(out->error.has_value());
    EXPECT_EQ(server.requests().back().rawQuery, "version=2");
}

TEST(HttpClientLifetime, DestroyingTheClientDropsItsCompletions) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[]")));
    auto out = std::make_shared<Outcome>();
    auto client = std::make_unique<HttpClient>(server.url());
    client->request(Method::Get, "slow", {}, recordInto(out));
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    // Destroying the client is not the same as cancelling: the completion is dropped and not
    // called with an error. The reply is released only afterwards, so it finds its client gone.
    client.reset();
    server.releaseHeld();
    nettest::drainEvents();
    EXPECT_EQ(out->calls, 0);
}

TEST(HttpClientLifetime, ACompletionMayDestroyItsOwnClient) {
    DemoServer server;
    auto out = std::make_shared<Outcome>();
    auto client = std::make_shared<HttpClient>(server.url());
    std::weak_ptr<HttpClient> weak = client;
    auto record = recordInto(out);
    // The completion holds a shared pointer to the client that holds the completion, so the two
    // keep each other alive until the completion has run.
    client->request(Method::Get, "systeminfo", {}, [client, record](const Response& r, std::optional<os::Error> e) {
        record(r, std::move(e));
    });
    client.reset();  // only the completion keeps it now
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_FALSE(out->error.has_value());
    // The client must let go of the completion once it has been called, or this cycle would keep
    // both alive for good. It also means the client can be destroyed as part of finishing its own
    // request.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
