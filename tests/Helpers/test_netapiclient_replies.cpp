// How the school client turns replies into a result or an error.

#include "test_netapiclient_fixture.h"
#include "tests/support/LogCapture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

using namespace netapitest;

namespace {

// Texts the user reads, compared as UTF-8. The first three belong to error codes 5, 2002 and 2007
// and replace whatever message the server sent.
const char* const kLoginExpired = "登录信息失效或已在别处登录，请重新登录";
const char* const kPayPasswordWrong = "支付密码错误";
const char* const kPayMethodClosed = "支付方式未开启, 请先开启";
// Used when the exchange itself took place but failed, such as -1011 for a bad status or -1103 for
// an oversized body; the next text is for connections that failed or timed out.
const char* const kRequestFailed = "数据请求失败，请稍后重试";
const char* const kConnectionFailed = "网络连接失败，请检查网络后重试";

// The four ways a callback can end: a result alone, neither result nor error, an error read from
// the reply's JSON (Cocoa domain), or an error of the transfer or HTTP status (URL domain). No
// case expects a result and an error together.
enum class Expect { Result, Nothing, MappedError, TransportError };

// One row: the reply the server is told to send and what the callback must then get. The trailing
// fields have defaults, so a row that expects nothing can stop after the expected kind.
struct ReplyCase {
    const char* name;
    int status;
    std::string body;
    const char* contentType;
    Expect expect;
    int code = 0;                 // expected error code
    const char* userInfo = "";    // expected user info as JSON (mapped errors)
    const char* result = "";      // expected result as JSON (results)
};

// The rows fix an order of decision. An error object comes first and supplies its own code, or -1
// if that is missing or null; an error text takes the code beside it, so "bad" with "7" gives 7.
// Otherwise a numeric top-level code other than 0 and 200 is an error, while "404" as text is not.
// The HTTP status counts only when the body names no error: status 500 with code 404 gives 404,
// but with code 200 gives -1011. A 200 body that is not one JSON value gives neither result nor
// error.
const ReplyCase kReplyCases[] = {
    {"error object with code", 200, R"({"error":{"code":42,"message":"m","name":"n"}})", "application/json",
     Expect::MappedError, 42, R"({"code":42,"message":"m","name":"n"})"},
    {"error object without code", 200, R"({"error":{"message":"m"}})", "application/json",
     Expect::MappedError, -1, R"({"message":"m"})"},
    {"error object with null code", 200, R"({"error":{"code":null,"message":"m"}})", "application/json",
     Expect::MappedError, -1, R"({"code":null,"message":"m"})"},
    {"login expired", 200, R"({"error":{"code":5,"message":"x"}})", "application/json",
     Expect::MappedError, 5, ""},
    {"pay password wrong", 200, R"({"error":{"code":2002,"message":"x","name":"y"}})", "application/json",
     Expect::MappedError, 2002, ""},
    {"pay method closed, code as text", 200, R"({"error":{"code":"2007","message":"x"}})", "application/json",
     Expect::MappedError, 2007, ""},
    {"error text with code text", 200, R"({"error":"bad","code":"7"})", "application/json",
     Expect::MappedError, 7, R"({"code":"7","message":"bad"})"},
    {"error text with numeric code", 200, R"({"error":"bad","code":9})", "application/json",
     Expect::MappedError, 9, R"({"code":9,"message":"bad"})"},
    {"error text without code", 200, R"({"error":"bad"})", "application/json",
     Expect::MappedError, -1, R"({"code":"0","message":"bad"})"},
    {"numeric code 404", 200, R"({"code":404,"msg":"gone"})", "application/json",
     Expect::MappedError, 404, R"({"code":404,"msg":"gone"})"},
    {"error of another kind falls to code", 200, R"({"error":[1],"code":300})", "application/json",
     Expect::MappedError, 300, R"({"error":[1],"code":300})"},
    {"code 200 is a result", 200, R"({"code":200,"data":[]})", "application/json",
     Expect::Result, 0, "", R"({"code":200,"data":[]})"},
    {"code 0 is a result", 200, R"({"code":0,"data":{"a":1}})", "application/json",
     Expect::Result, 0, "", R"({"code":0,"data":{"a":1}})"},
    {"code as text is not numeric", 200, R"({"code":"404"})", "application/json",
     Expect::Result, 0, "", R"({"code":"404"})"},
    {"plain object", 201, R"({"id":3,"title":"课程"})", "application/json",
     Expect::Result, 0, "", R"({"id":3,"title":"课程"})"},
    {"top-level list", 200, R"([{"id":1},{"id":2}])", "application/json",
     Expect::Result, 0, "", R"([{"id":1},{"id":2}])"},
    {"top-level number", 200, "42", "application/json", Expect::Result, 0, "", "42"},
    {"top-level text", 200, R"( "ok" )", "text/plain", Expect::Result, 0, "", R"("ok")"},
    {"top-level null", 200, "null", "application/json", Expect::Result, 0, "", "null"},
    {"empty 204", 204, "", "application/json", Expect::Nothing},
    {"empty 200", 200, "", "application/json", Expect::Nothing},
    {"HTML 200", 200, "<html><body>ok</body></html>", "text/html", Expect::Nothing},
    {"two values are not JSON", 200, "1,2", "application/json", Expect::Nothing},
    {"truncated JSON", 200, R"({"error":{"code":5)", "application/json", Expect::Nothing},
    {"400 with error object", 400, R"({"error":{"code":7,"message":"m"}})", "application/json",
     Expect::MappedError, 7, R"({"code":7,"message":"m"})"},
    {"401 with login expired", 401, R"({"error":{"code":5,"message":"x"}})", "application/json",
     Expect::MappedError, 5, ""},
    {"500 with numeric code", 500, R"({"code":404})", "application/json",
     Expect::MappedError, 404, R"({"code":404})"},
    {"500 with JSON that maps to nothing", 500, R"({"code":200})", "application/json",
     Expect::TransportError, -1011},
    {"404 with JSON list", 404, "[1,2]", "application/json", Expect::TransportError, -1011},
    {"500 with HTML", 500, "<html><body>Internal Server Error</body></html>", "text/html",
     Expect::TransportError, -1011},
    {"503 with empty body", 503, "", "text/plain", Expect::TransportError, -1011},
};

// Goes through QVariantMap because the comparison turns both sides back into JSON the same way;
// comparing the maps directly could fail on 42 held as an int against 42 held as a double.
QVariantMap userInfoOf(const char* text) { return json(text).toObject().toVariantMap(); }

// What the callback got for the reply `c`, as its table says.
void expectAsTabled(const ReplyCase& c, const Outcome& outcome) {
    // wait() returns once a call has been counted, so this also catches a callback that has run
    // twice by now.
    EXPECT_EQ(outcome.calls, 1);
    switch (c.expect) {
    case Expect::Result:
        EXPECT_FALSE(outcome.error.has_value());
        EXPECT_EQ(outcome.result, json(c.result));
        break;
    case Expect::Nothing:
        EXPECT_FALSE(outcome.error.has_value());
        EXPECT_TRUE(outcome.result.isUndefined());
        break;
    case Expect::MappedError:
        // ASSERT leaves only this helper, not the calling test, and keeps the lines below from
        // reading an empty optional; the caller's loop goes on with the next row.
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_TRUE(outcome.result.isUndefined());
        EXPECT_EQ(str(outcome.error->domain()), str(os::kCocoaErrorDomain));
        EXPECT_EQ(outcome.error->code(), c.code);
        // Rows whose code has a fixed text leave this empty and check only domain and code;
        // FixedTextsReplaceTheServersMessageForTheirCodes compares their whole user info.
        if (*c.userInfo) {
            EXPECT_EQ(QJsonObject::fromVariantMap(outcome.error->userInfo()),
                      QJsonObject::fromVariantMap(userInfoOf(c.userInfo)));
        }
        break;
    case Expect::TransportError:
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_TRUE(outcome.result.isUndefined());
        EXPECT_EQ(str(outcome.error->domain()), str(os::kURLErrorDomain));
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(outcome.error->userInfo().value("code").toInt(), c.code);
        // The user reads the app's text; the status stays in the detail.
        EXPECT_EQ(str(outcome.error->userInfo().value("message").toString()), kRequestFailed);
        EXPECT_EQ(str(outcome.error->localizedDescription()), kRequestFailed);
        // For status 503 the detail must contain "(503)"; the code alone cannot tell, as it is
        // -1011 for each failing status tabled.
        EXPECT_TRUE(outcome.error->userInfo().value("NSDebugDescription").toString().contains(
            QStringLiteral("(%1)").arg(c.status)));
        // Exactly code, message and NSDebugDescription: raw response data or status entries must
        // not be carried along.
        EXPECT_EQ(outcome.error->userInfo().size(), 3);
        break;
    }
}

}  // namespace

class ReplyTableTest : public NetAPIClientTest {};

TEST_F(ReplyTableTest, EveryReplyGivesAResultOrAnErrorAsTabled) {
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so the pointer difference is its row
        // number. Row 3 is served at /mapi_v2/Reply/3, and a path of its own keeps an earlier
        // row's reply from answering it.
        const std::string path = std::string("/mapi_v2/Reply/") + std::to_string(&c - kReplyCases);
        server_.setReply("GET", path, c.status, c.body, c.contentType);
        // The callback writes through a pointer to this object, so it must stay in place until the
        // request has answered.
        Outcome outcome;
        // The base URL already ends in mapi_v2, so the client is given only what follows that
        // prefix: /mapi_v2/Reply/3 becomes Reply/3.
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QString::fromStdString(path.substr(std::string("/mapi_v2/").size())), QVariantMap(),
            TLNetAPIClient::GET, outcome.callback());
        ASSERT_TRUE(outcome.wait());
        expectAsTabled(c, outcome);
    }
}

// Replies one after another, on one path and on others, through both
// school clients: the same bytes again, other bytes of the same length, the
// same bytes with a failing status, errors twice, and bodies too large to be
// kept. Each gives what it alone gives; a caller's changes to its result
// never reach the next one.
TEST_F(ReplyTableTest, EachReplyOfASeriesGivesItsOwnResult) {
    // Two bodies of 5011 bytes each (9 + 5000 + 2) that differ only in their contents, so length
    // alone cannot tell them apart.
    const std::string large = R"({"list":")" + std::string(5000, 'x') + R"("})";
    const std::string otherLarge = R"({"list":")" + std::string(5000, 'y') + R"("})";
    // The order matters, as steps are chosen against those before them. {"code":200} has the
    // length of {"code":404} but is a result, "4]" has the length of 43 but is no JSON, and the
    // last step asks for the first object again after everything else has passed through.
    const ReplyCase steps[] = {
        {"a result", 200, R"({"a":1,"b":[1,2]})", "application/json", Expect::Result, 0, "", R"({"a":1,"b":[1,2]})"},
        {"the same again", 200, R"({"a":1,"b":[1,2]})", "application/json", Expect::Result, 0, "",
         R"({"a":1,"b":[1,2]})"},
        {"same length, other bytes", 200, R"({"a":2,"b":[1,2]})", "application/json", Expect::Result, 0, "",
         R"({"a":2,"b":[1,2]})"},
        {"the same bytes failing", 500, R"({"a":2,"b":[1,2]})", "application/json", Expect::TransportError, -1011},
        {"the same bytes once more", 200, R"({"a":2,"b":[1,2]})", "application/json", Expect::Result, 0, "",
         R"({"a":2,"b":[1,2]})"},
        {"an error", 200, R"({"code":404})", "application/json", Expect::MappedError, 404, R"({"code":404})"},
        {"the error again", 200, R"({"code":404})", "application/json", Expect::MappedError, 404, R"({"code":404})"},
        {"a result of the error's length", 200, R"({"code":200})", "application/json", Expect::Result, 0, "",
         R"({"code":200})"},
        {"a number", 200, "42", "application/json", Expect::Result, 0, "", "42"},
        {"another number", 200, "43", "application/json", Expect::Result, 0, "", "43"},
        {"not JSON of the same length", 200, "4]", "application/json", Expect::Nothing},
        {"a large result", 200, large, "application/json", Expect::Result, 0, "", ""},
        {"another large result", 200, otherLarge, "application/json", Expect::Result, 0, "", ""},
        {"the first result again", 200, R"({"a":1,"b":[1,2]})", "application/json", Expect::Result, 0, "",
         R"({"a":1,"b":[1,2]})"},
    };
    for (const ReplyCase& c : steps) {
        SCOPED_TRACE(c.name);
        const std::size_t index = &c - steps;
        // Two paths, taken in turn, and every third step through the other client.
        const std::string path = index % 2 ? "Series/odd" : "Series/even";
        server_.setReply("GET", "/mapi_v2/" + path, c.status, c.body, c.contentType);
        Outcome outcome;
        // Steps 0, 3, 6, 9 and 12 use sharedClientV4. Steps 0 and 1 thus send the same bytes over
        // different paths and different clients, and path and client together repeat every six
        // steps.
        TLNetAPIClient* client = index % 3 ? TLNetAPIClient::sharedClient() : TLNetAPIClient::sharedClientV4();
        client->requestJSONDataWithPath(QString::fromStdString(path), QVariantMap(), TLNetAPIClient::GET,
                                        outcome.callback());
        ASSERT_TRUE(outcome.wait());
        if (c.expect == Expect::Result && !*c.result) {  // the large ones: the body itself
            EXPECT_EQ(outcome.calls, 1);
            EXPECT_FALSE(outcome.error.has_value());
            EXPECT_EQ(outcome.result, json(c.body.c_str()));
        } else {
            expectAsTabled(c, outcome);
        }
        // The caller owns its result: changing it changes nothing that follows.
        if (outcome.result.isObject()) {
            // After step 0 the object {"a":1,"b":[1,2]} becomes {"a":9}. Step 1 receives the same
            // bytes and must still see the original, which fails if a kept result shares this
            // change.
            QJsonObject changed = outcome.result.toObject();
            changed.insert(QStringLiteral("a"), 9);
            changed.remove(QStringLiteral("b"));
            outcome.result = changed;
        }
    }
}

TEST_F(ReplyTableTest, FixedTextsReplaceTheServersMessageForTheirCodes) {
    const struct {
        int code;
        const char* text;
    } fixed[] = {{5, kLoginExpired}, {2002, kPayPasswordWrong}, {2007, kPayMethodClosed}};
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.code);
        const QByteArray body = QStringLiteral(R"({"error":{"code":%1,"message":"server text","name":"n"}})")
                                    .arg(f.code)
                                    .toUtf8();
        server_.setReply("POST", "/api/fixed", 200, body.toStdString());
        Outcome outcome;
        // Sent by POST to /api/fixed instead of below /mapi_v2, so the mapping is also tested
        // through this second request method.
        TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath("fixed", "t", {}, TLNetAPIClient::POST,
                                                                   outcome.callback());
        ASSERT_TRUE(outcome.wait());
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code(), f.code);
        const QVariantMap expected{{"code", f.code}, {"message", QString::fromUtf8(f.text)}};
        EXPECT_EQ(QJsonObject::fromVariantMap(outcome.error->userInfo()), QJsonObject::fromVariantMap(expected));
        EXPECT_EQ(str(outcome.error->localizedDescription()), f.text);
    }
}

TEST_F(ReplyTableTest, ClosedPortGivesTheTransportError) {
    // A port that was free a moment ago and has nobody listening now.
    QTcpServer probe;
    // Port 0 lets the system pick a free port, which is read before close() gives it up.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:%1/mapi_v2").arg(port));
    TLNetAPIClient::resetSharedClient();

    Outcome outcome;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Course/getCourse", QVariantMap(), TLNetAPIClient::GET,
                                                            outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.result.isUndefined());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(str(outcome.error->domain()), str(os::kURLErrorDomain));
    EXPECT_EQ(outcome.error->code(), -1004);
    EXPECT_EQ(outcome.error->userInfo().value("code").toInt(), -1004);
    EXPECT_EQ(str(outcome.error->userInfo().value("message").toString()), kConnectionFailed);
    EXPECT_EQ(str(outcome.error->userInfo().value("NSDebugDescription").toString()), "Could not connect to the server.");
}

TEST_F(ReplyTableTest, DroppedConnectionAndOversizedBodyAreTransportErrors) {
    server_.setDropConnection("GET", "/mapi_v2/Drop/it");
    Outcome dropped;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Drop/it", QVariantMap(), TLNetAPIClient::GET,
                                                            dropped.callback());
    ASSERT_TRUE(dropped.wait());
    ASSERT_TRUE(dropped.error.has_value());
    EXPECT_TRUE(dropped.result.isUndefined());
    EXPECT_EQ(str(dropped.error->domain()), str(os::kURLErrorDomain));
    EXPECT_LT(dropped.error->code(), 0);

    // The limit is 65536 bytes and the body 1048576. A chunked reply has no Content-Length, so the
    // excess can be noticed only by counting bytes as they arrive. The limit is set on the shared
    // client, which TearDown resets.
    TLNetAPIClient::sharedClient()->httpClient().setMaxBodyBytes(64 * 1024);
    server_.setLargeReply("GET", "/mapi_v2/Large/body", 1024 * 1024, /*chunked=*/true);
    Outcome large;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Large/body", QVariantMap(), TLNetAPIClient::GET,
                                                            large.callback());
    ASSERT_TRUE(large.wait());
    ASSERT_TRUE(large.error.has_value());
    EXPECT_TRUE(large.result.isUndefined());
    EXPECT_EQ(str(large.error->domain()), str(os::kURLErrorDomain));
    EXPECT_EQ(large.error->code(), -1103);
}

TEST_F(ReplyTableTest, MalformedAndLargeBodiesGiveNothingWithoutCrashing) {
    // Balanced brackets, so only the depth of 200000 speaks against the text. It must come back as
    // no JSON, without the parser using up the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // 0xff and 0xfe occur nowhere in valid UTF-8, and 0xc3 starts a two-byte sequence that the
    // closing quote does not complete.
    const std::string invalidUtf8 = std::string("{\"a\":\"") + "\xff\xfe\xc3" + "\"}";
    // The explicit length keeps what follows the NUL: 7 bytes of object, the NUL, 7 of garbage and
    // the literal's own terminator make 16. Built without it, the string would end after the
    // object and be valid JSON.
    const std::string nul = std::string("{\"a\":1}\0garbage", 16);
    // The bracket rows matter to a parser that wraps text in a list to read single values: "],["
    // would become "[],[]" and must not pass.
    const struct {
        const char* name;
        std::string body;
    } bodies[] = {{"deep nesting", deep}, {"nul and garbage", nul}, {"lone bracket", "]"},
                  {"closing then opening", "],["}, {"invalid utf-8", invalidUtf8}};
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.name);
        server_.setReply("GET", "/mapi_v2/Bad/body", 200, b.body);
        Outcome outcome;
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Bad/body", QVariantMap(), TLNetAPIClient::GET,
                                                                outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.error.has_value());
        if (b.name == std::string("invalid utf-8")) {
            // Qt reads broken sequences as replacement characters: still one object.
            EXPECT_TRUE(outcome.result.isObject() || outcome.result.isUndefined());
        } else {
            EXPECT_TRUE(outcome.result.isUndefined());
        }
    }

    // A large generated body that is not JSON: neither result nor error.
    server_.setLargeReply("GET", "/mapi_v2/Large/text", 8 * 1024 * 1024);
    Outcome large;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Large/text", QVariantMap(), TLNetAPIClient::GET,
                                                            large.callback());
    // Allows 30 seconds instead of the usual 10 for 8388608 bytes. The client must accept this
    // size by default, or the callback would get an error.
    ASSERT_TRUE(large.wait(30000));
    EXPECT_FALSE(large.error.has_value());
    EXPECT_TRUE(large.result.isUndefined());
}

// Calls the static mapping functions directly, without the fixture's server or data root.
// handleResponse takes either a transport error or a parsed reply and returns an empty optional
// when there is no error.
TEST(NetAPIClientMapping, HandleResponseMapsErrorsAndObjectsAlone) {
    // A transport error without a body keeps its domain and code; the user
    // reads the app's own text, the transport's stays in the detail.
    const struct {
        const char* name;
        os::Error error;
        const char* userText;
    } transports[] = {
        {"timed out", os::Error(os::kURLErrorDomain, -1001, {{os::kLocalizedDescriptionKey, "The request timed out."}}),
         kConnectionFailed},
        {"connection lost",
         os::Error(os::kURLErrorDomain, -1005, {{os::kLocalizedDescriptionKey, "The network connection was lost."}}),
         kConnectionFailed},
        {"status without a body",
         os::Error(os::kURLErrorDomain, -1011,
                   {{os::kLocalizedDescriptionKey, "Request failed: not found (404)"}, {os::kResponseStatusKey, 404}}),
         kRequestFailed},
        {"status with a body that names no error",
         os::Error(os::kURLErrorDomain, -1011,
                   {{os::kLocalizedDescriptionKey, "Request failed: internal server error (500)"},
                    {os::kResponseDataKey, QByteArray("<html>oops</html>")}}),
         kRequestFailed},
        {"oversized body",
         os::Error(os::kURLErrorDomain, -1103, {{os::kLocalizedDescriptionKey, "resource exceeds maximum size"}}),
         kRequestFailed},
    };
    for (const auto& t : transports) {
        SCOPED_TRACE(t.name);
        // A new capture for each case, started before the call, so an earlier case's lines cannot
        // satisfy the check.
        tltest::LogCapture log;
        const std::optional<os::Error> mapped = TLNetAPIClient::handleResponse(t.error);
        // The developer still reads the transport's own words in the log.
        EXPECT_TRUE(log.captured().join('\n').contains(t.error.localizedDescription()));
        ASSERT_TRUE(mapped.has_value());
        // The whole error is compared: the transport's description moves to NSDebugDescription,
        // and the response status and data entries of the input are not passed on.
        EXPECT_EQ(*mapped, os::Error(os::kURLErrorDomain, t.error.code(),
                                     {{"code", t.error.code()},
                                      {"message", QString::fromUtf8(t.userText)},
                                      {"NSDebugDescription", t.error.localizedDescription()}}));
        EXPECT_EQ(str(mapped->localizedDescription()), t.userText);
    }

    // A failed reply whose body carries an error object gives the server's error.
    const os::Error rejected(os::kURLErrorDomain, -1011,
                             {{os::kResponseDataKey, QByteArray(R"({"error":{"code":5}})")},
                              {os::kResponseStatusKey, 401}});
    // The body wins over the transport: code -1011 in the URL domain becomes 5 in the Cocoa
    // domain, and the text for an expired login is used although the body has no message.
    const std::optional<os::Error> expired = TLNetAPIClient::handleResponse(rejected);
    ASSERT_TRUE(expired.has_value());
    EXPECT_EQ(str(expired->domain()), str(os::kCocoaErrorDomain));
    EXPECT_EQ(expired->code(), 5);
    EXPECT_EQ(str(expired->userInfo().value("message").toString()), kLoginExpired);

    EXPECT_FALSE(TLNetAPIClient::handleResponse(json("[1]")).has_value());
    EXPECT_FALSE(TLNetAPIClient::handleResponse(json("\"text\"")).has_value());
    EXPECT_FALSE(TLNetAPIClient::handleResponse(json(R"({"code":200})")).has_value());
    ASSERT_TRUE(TLNetAPIClient::handleResponse(json(R"({"code":-3})")).has_value());

    // Other codes keep the whole error object.
    const QJsonObject errorObject = json(R"({"code":9,"message":"m","name":"n"})").toObject();
    // Takes the inner error object, not the whole reply. Code 9 has no fixed text, so the name
    // survives here, whereas codes 5, 2002 and 2007 lose it.
    EXPECT_EQ(QJsonObject::fromVariantMap(TLNetAPIClient::errorUserInfoByCode(errorObject)), errorObject);
}
