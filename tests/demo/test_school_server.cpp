// The demo school as tests and the demo see it: fixture routes, the request
// log, programmed replies and the failure modes tests ask of it.
#include "demo/SchoolServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <thread>
#include <tuple>

namespace {

using tltest::DemoServer;

// The port is read from the server here, so the server must already be started, and a client made
// before a restart would still hold the old port. The five second read timeout turns a reply that
// never comes into a failed result instead of a hung test.
httplib::Client clientFor(const demo::SchoolServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    return client;
}

// Malformed text is reported with EXPECT because ASSERT cannot be used in a function that returns
// a value. The caller then gets a null document, whose object() and array() are empty, so its own
// checks fail without a crash.
QJsonDocument parseJson(const std::string& body) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return doc;
}

using tltest::baseAddress;

TEST(DemoSchoolFixtures, EveryDemoRouteAnswersJsonWithTheServerAddressFilledIn) {
    DemoServer server;
    auto client = clientFor(server);

    auto info = client.Get("/systeminfo?version=2");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    EXPECT_EQ(info->get_header_value("Content-Type"), "application/json; charset=utf-8");
    QJsonObject sys = parseJson(info->body).object();
    EXPECT_EQ(sys["mobileApiUrl"].toString().toStdString(), baseAddress(server) + "/mapi_v2");
    EXPECT_EQ(sys["mobileApiVersion"].toString(), "3.5");
    EXPECT_FALSE(sys["version"].toString().isEmpty());
    // Searches the raw body, so a placeholder left in a field that no check above reads is caught
    // as well.
    EXPECT_EQ(info->body.find("{{base}}"), std::string::npos);

    auto site = client.Post("/mapi_v2/School/getSchoolSite", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->status, 200);
    QJsonObject siteObject = parseJson(site->body).object()["site"].toObject();
    EXPECT_EQ(siteObject["url"].toString().toStdString(), baseAddress(server) + "/mapi_v2");
    EXPECT_EQ(siteObject["apiVersionRange"].toObject()["min"].toString(), "3.0");
    EXPECT_EQ(siteObject["apiVersionRange"].toObject()["max"].toString(), "4.0");
    EXPECT_TRUE(siteObject["splashs"].isArray());

    auto settings = client.Get("/api/setting/course");
    ASSERT_TRUE(settings);
    QJsonObject courseSettings = parseJson(settings->body).object();
    // The value is a JSON string: toString() gives an empty string for the number 1, so this check
    // also holds the type in place.
    EXPECT_EQ(courseSettings["show_student_num_enabled"].toString(), "1");
    EXPECT_EQ(courseSettings["chapter_name"].toString(), QString::fromUtf8("章"));

    auto levels = client.Get("/api/plugins/vip/vip_levels");
    ASSERT_TRUE(levels);
    QJsonArray list = parseJson(levels->body).array();
    ASSERT_EQ(list.size(), 2);
    // Each entry of the list must equal the object its own route returns, so a level changed in
    // one fixture has to be changed in the other. The id has to be a JSON string, as toString() on
    // a number would build a path without an id.
    for (const QJsonValue& level : list) {
        auto one = client.Get(("/api/plugins/vip/vip_levels/" + level["id"].toString()).toStdString());
        ASSERT_TRUE(one);
        EXPECT_EQ(parseJson(one->body).object(), level.toObject());
    }
}

TEST(DemoSchoolFixtures, EveryFixtureFileIsValidJson) {
    // Reads the files straight from the default fixture folder with no server running, so a syntax
    // error is reported under its file name. entryList does not descend, so the files checked are
    // those directly in that folder.
    QDir dir(QString::fromStdString(demo::SchoolServer::defaultFixturesDir()));
    const QStringList files = dir.entryList({"*.json"}, QDir::Files);
    // With no files the loop below would check nothing and the test would pass, for instance after
    // the folder had moved.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QJsonParseError error{};
        QJsonDocument::fromJson(file.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << name.toStdString();
    }
}

TEST(DemoSchoolRoutes, UnknownRouteGetsJsonNotFound) {
    DemoServer server;
    auto client = clientFor(server);
    struct Case {
        const char* target;
        const char* message;
    };
    // The message carries the decoded path. In the second case %22 becomes a quote, %5C a
    // backslash, %09 a tab and %E4%B8%AD the character U+4E2D.
    const Case cases[] = {
        {"/api/nothing/here", "No route for DELETE /api/nothing/here"},
        // Quotes, backslashes, control and non-ASCII characters of the path stay intact in the JSON.
        {"/api/a%22b%5Cc%09%E4%B8%AD", "No route for DELETE /api/a\"b\\c\t\u4e2d"},
    };
    for (const Case& c : cases) {
        auto res = client.Delete(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, 404) << c.target;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // Comparing after parsing tests the escaping as a round trip: a raw quote or tab in the
        // body would already fail in parseJson.
        QJsonObject error = parseJson(res->body).object()["error"].toObject();
        EXPECT_EQ(error["code"].toInt(), 404) << c.target;
        EXPECT_EQ(error["message"].toString(), QString::fromUtf8(c.message)) << c.target;
    }
}

TEST(DemoSchoolRoutes, FixtureRouteNeedsItsMethod) {
    DemoServer server;
    auto client = clientFor(server);
    // The path has a fixture for GET, yet another method gets the same 404 as an unknown path, not
    // a 405.
    auto res = client.Put("/systeminfo", "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(DemoSchoolLog, RecordsMethodPathQueryHeadersAndBody) {
    DemoServer server;
    auto client = clientFor(server);
    httplib::Headers headers{{"Auth-Token", "secret-1"}, {"X-Custom", "v"}};
    // The four parameters cover a plain value, an escaped space, escaped UTF-8 and a name with no
    // equals sign.
    ASSERT_TRUE(client.Get("/api/me?a=1&b=x%20y&c=%E4%B8%AD&flag", headers));
    ASSERT_TRUE(client.Post("/mapi_v2/User/login", headers, "_username=u%40x.com&_password=p+w",
                            "application/x-www-form-urlencoded"));
    ASSERT_TRUE(client.Patch("/api/raw", "{\"k\":1}", "application/json"));

    auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/api/me");
    EXPECT_EQ(log[0].rawQuery, "a=1&b=x%20y&c=%E4%B8%AD&flag");
    // The raw query keeps its escapes while the parsed list is decoded: x%20y becomes "x y", and
    // flag, having no equals sign, gets an empty value. The list keeps the order of the request,
    // so the comparison depends on order.
    demo::NameValueList expectedQuery{{"a", "1"}, {"b", "x y"}, {"c", "中"}, {"flag", ""}};
    EXPECT_EQ(log[0].query, expectedQuery);
    // Header names are matched without regard to case: Auth-Token is found as auth-token and
    // X-Custom as X-CUSTOM.
    EXPECT_EQ(log[0].header("auth-token"), "secret-1");
    EXPECT_TRUE(log[0].hasHeader("X-CUSTOM"));
    EXPECT_FALSE(log[0].hasHeader("X-Absent"));

    EXPECT_EQ(log[1].method, "POST");
    // Form values are decoded, with %40 giving @ and the plus in p+w giving a space, while the
    // body below stays byte for byte as sent.
    EXPECT_EQ(log[1].formValue("_username"), "u@x.com");
    EXPECT_EQ(log[1].formValue("_password"), "p w");
    EXPECT_EQ(log[1].body, "_username=u%40x.com&_password=p+w");
    EXPECT_TRUE(log[1].query.empty());

    EXPECT_EQ(log[2].method, "PATCH");
    EXPECT_EQ(log[2].body, "{\"k\":1}");
    // A JSON body is not read as form fields, so it can only be inspected through body.
    EXPECT_TRUE(log[2].form.empty());

    EXPECT_EQ(server.requestsTo("POST", "/mapi_v2/User/login").size(), 1u);
    // An asterisk as the method matches any method, here the PATCH. The next line asks for GET on
    // the same path and finds nothing.
    EXPECT_EQ(server.requestsTo("*", "/api/raw").size(), 1u);
    EXPECT_TRUE(server.requestsTo("GET", "/api/raw").empty());
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(DemoSchoolLog, AcceptsQuestionMarksInsideTheQuery) {
    DemoServer server;
    auto client = clientFor(server);
    for (int i = 0; i < 2; ++i) {  // twice on one kept-alive connection
        auto res = client.Get("/systeminfo?next=/a?b=1&c=?");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/systeminfo");
    EXPECT_EQ(log[1].rawQuery, "next=/a?b=1&c=?");
    // Only the first question mark separates path from query, and only the first equals sign
    // separates name from value. So next=/a?b=1 gives the name next with the value /a?b=1.
    demo::NameValueList expected{{"next", "/a?b=1"}, {"c", "?"}};
    EXPECT_EQ(log[1].query, expected);
}

TEST(DemoSchoolLog, RecordsMultipartParts) {
    DemoServer server;
    auto client = clientFor(server);
    // The image content is built with an explicit length of 7 because its third byte is zero:
    // without the length the string would end after two bytes. The same bytes are compared below,
    // which shows that binary parts are not cut at a zero.
    httplib::MultipartFormDataItems items{
        {"title", "hello", "", ""},
        {"1", std::string("\xff\xd8\x00jpeg", 7), "1.jpeg", "image/jpeg"},
    };
    ASSERT_TRUE(client.Post("/mapi_v2/User/uploadAvatar", items));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    const demo::RecordedPart* title = log[0].part("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->content, "hello");
    EXPECT_TRUE(title->fileName.empty());
    const demo::RecordedPart* image = log[0].part("1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileName, "1.jpeg");
    EXPECT_EQ(image->contentType, "image/jpeg");
    EXPECT_EQ(image->content, std::string("\xff\xd8\x00jpeg", 7));
    // An unknown part name gives a null pointer, which is why the parts above are checked with
    // ASSERT before they are read.
    EXPECT_EQ(log[0].part("2"), nullptr);
}

TEST(DemoSchoolReplies, ProgrammedRepliesOverrideFixturesByPrecedence) {
    DemoServer server;
    auto client = clientFor(server);

    struct Case {
        const char* target;
        int status;
        const char* body;
    };
    // A matching query outranks a matching method. For version=3 the any-method reply with that
    // exact query (203) beats the GET reply for the bare path (500), while version=4 has no exact
    // entry and falls to the GET reply. The any-method reply for the bare path is left for methods
    // without a reply of their own, such as the PUT below.
    server.setReply("GET", "/systeminfo", 500, "path-only", "text/plain");
    server.setReply("GET", "/systeminfo?version=2", 201, "exact-query");
    server.setReply("*", "/systeminfo", 202, "any-method");
    server.setReply("*", "/systeminfo?version=3", 203, "any-method-exact");
    const Case cases[] = {
        {"/systeminfo?version=2", 201, "exact-query"},
        {"/systeminfo?version=3", 203, "any-method-exact"},
        {"/systeminfo?version=4", 500, "path-only"},
        {"/systeminfo", 500, "path-only"},
    };
    for (const Case& c : cases) {
        auto res = client.Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        EXPECT_EQ(res->body, c.body) << c.target;
    }
    auto put = client.Put("/systeminfo", "", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->body, "any-method");

    // A later reply for the same key replaces the earlier one.
    server.setReply("GET", "/systeminfo", 418, "teapot", "text/plain");
    auto replaced = client.Get("/systeminfo");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 418);
    EXPECT_EQ(replaced->get_header_value("Content-Type"), "text/plain");

    server.clearReplies();
    auto fixture = client.Get("/systeminfo");
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->status, 200);
    EXPECT_TRUE(parseJson(fixture->body).isObject());
}

TEST(DemoSchoolReplies, RemoveReplyFallsBackAndExtraHeadersAreSent) {
    DemoServer server;
    auto client = clientFor(server);
    demo::Reply reply = demo::Reply::json(200, "{\"ok\":true}");
    reply.headers = {{"X-Demo", "1"}};
    server.setReply("GET", "/api/setting/course", reply);
    auto res = client.Get("/api/setting/course");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "{\"ok\":true}");
    EXPECT_EQ(res->get_header_value("X-Demo"), "1");
    // Method and target must be the same pair that was given to setReply, as they form the key.
    // After this the fixture answers again, recognised below by its chapter_name field.
    server.removeReply("GET", "/api/setting/course");
    res = client.Get("/api/setting/course");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("chapter_name"), std::string::npos);
}

TEST(DemoSchoolReplies, HandlersAnswerAfterProgrammedRepliesAndBeforeFixtures) {
    DemoServer server;
    auto client = clientFor(server);
    // The handler runs on a server thread while the test reads the count on its own, hence the
    // atomic.
    std::atomic<int> calls{0};
    server.setHandler("POST", "/systeminfo", [&calls](const demo::RecordedRequest& r) {
        ++calls;
        return demo::Reply::json(200, "{\"echo\":\"" + r.formValue("name") + "\"}");
    });
    auto handled = client.Post("/systeminfo", "name=kai", "application/x-www-form-urlencoded");
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->body, "{\"echo\":\"kai\"}");

    // Another method still reaches the fixture; a programmed reply wins over the handler.
    auto fixture = client.Get("/systeminfo");
    ASSERT_TRUE(fixture);
    EXPECT_TRUE(parseJson(fixture->body).isObject());
    server.setReply("POST", "/systeminfo", 409, "programmed", "text/plain");
    auto programmed = client.Post("/systeminfo", "name=kai", "application/x-www-form-urlencoded");
    ASSERT_TRUE(programmed);
    EXPECT_EQ(programmed->status, 409);

    // Clearing the programmed replies keeps the handler.
    server.clearReplies();
    auto again = client.Post("/systeminfo", "name=lin", "application/x-www-form-urlencoded");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "{\"echo\":\"lin\"}");
    // Three POSTs were sent but only the first and the last reached the handler, so a count of 2
    // shows that the programmed 409 was answered without calling it.
    EXPECT_EQ(calls.load(), 2);
}

TEST(DemoSchoolReplies, DroppedConnectionGivesNoReplyButIsLogged) {
    DemoServer server;
    server.setDropConnection("GET", "/api/drop");
    auto client = clientFor(server);
    auto res = client.Get("/api/drop");
    // The result converts to false when no response arrived at all, which differs from an error
    // status such as 404, where it is true.
    EXPECT_FALSE(res);
    EXPECT_EQ(server.requestsTo("GET", "/api/drop").size(), 1u);
    // The server keeps serving other connections.
    auto ok = client.Get("/systeminfo");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

TEST(DemoSchoolReplies, LargeRepliesCarryTheGeneratedBytes) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with length");
        DemoServer server;
        // This is 307207 bytes, which is not a multiple of the 26 letter pattern. The last index
        // is 307206, and 307206 % 26 is 16, so the body must end in 'q'; a pattern that started
        // over at some block boundary would be likely to end in another letter.
        const size_t size = 300 * 1024 + 7;
        server.setLargeReply("GET", "/big", size, chunked);
        auto client = clientFor(server);
        auto res = client.Get("/big");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        ASSERT_EQ(res->body.size(), size);
        EXPECT_EQ(res->body[0], 'a');
        EXPECT_EQ(res->body[size - 1], char('a' + (size - 1) % 26));
        // A chunked reply has no Content-Length, so the header is expected in just one of the two
        // modes.
        EXPECT_EQ(res->has_header("Content-Length"), !chunked);
    }
}

TEST(DemoSchoolReplies, CutRepliesDeclareTheWholeBodyAndCloseAfterPartOfIt) {
    for (bool holdCut : {false, true}) {
        SCOPED_TRACE(holdCut ? "close on release" : "close at once");
        DemoServer server;
        // The reply declares 1000 bytes and sends 400. The last argument chooses whether the
        // connection then closes at once or stays open until releaseHeld().
        server.setReply("GET", "/cut", demo::Reply::cut(std::string(1000, 'x'), 400, holdCut));
        // The request runs on a thread of its own because in the held mode it blocks until this
        // thread calls releaseHeld(). The future is declared after the server, so on an early
        // return it is destroyed first and waits for the request while the server still exists.
        auto answer = std::async(std::launch::async, [&] {
            auto client = clientFor(server);
            std::string declared;
            std::string received;
            // The two callbacks collect the declared length and the bytes as they arrive, because
            // a failed result gives no response to read them from. Returning true lets the
            // transfer go on.
            auto res = client.Get(
                "/cut",
                [&](const httplib::Response& head) {
                    declared = head.get_header_value("Content-Length");
                    return true;
                },
                [&](const char* data, size_t length) {
                    received.append(data, length);
                    return true;
                });
            return std::make_tuple(bool(res), declared, received);
        });
        if (holdCut) {
            // Waiting for the hold first gives the next check its meaning: the request is known to
            // be held, not merely still on its way.
            ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
            // A wait of zero only asks for the state: timeout means the client has not returned
            // yet.
            EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
            server.releaseHeld();
        }
        const auto [complete, declared, received] = answer.get();
        EXPECT_FALSE(complete);
        EXPECT_EQ(declared, "1000");
        EXPECT_EQ(received, std::string(400, 'x'));
        EXPECT_EQ(server.requestsTo("GET", "/cut").size(), 1u);
    }
}

TEST(DemoSchoolReplies, HeldReplyWaitsForRelease) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[1]")));
    auto answer = std::async(std::launch::async, [&] {
        auto client = clientFor(server);
        auto res = client.Get("/slow");
        return res ? res->body : std::string("failed");
    });
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    // Being logged comes before being held, so the wait for the request above is not enough to
    // know that the reply is held.
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    server.releaseHeld();
    // Released: no longer counted, even before its thread has woken.
    EXPECT_EQ(server.heldCount(), 0);
    EXPECT_EQ(answer.get(), "[1]");
    EXPECT_EQ(server.heldCount(), 0);
}

// A release that comes after the request was logged but before its reply
// reaches the hold (the reply filter runs in that gap) still lets it go, for
// a held reply and for a cut one held open.
TEST(DemoSchoolReplies, AReleaseBetweenLoggingAndHoldingIsNotLost) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut reply held open" : "held reply");
        DemoServer server;
        server.setReply("GET", "/slow",
                        cut ? demo::Reply::cut(std::string(100, 'x'), 40, true)
                            : demo::Reply::held(demo::Reply::json(200, "[1]")));
        // The filter runs on the server's thread for this very request, so the release falls in
        // the gap each time and does not depend on timing. If it were lost, nothing else here
        // would release the reply, and the client would give up after its read timeout.
        server.setReplyFilter([&](const demo::RecordedRequest&, demo::Reply&) { server.releaseHeld(); });
        auto client = clientFor(server);
        const auto res = client.Get("/slow");
        // A cut reply makes Get fail even when it is released properly, so for that case the held
        // count of 0 below is the check that tells.
        EXPECT_EQ(bool(res), !cut);
        if (res) {
            EXPECT_EQ(res->body, "[1]");
        }
        // The client had its answer (or the cut) before any stop.
        EXPECT_TRUE(server.isRunning());
        EXPECT_EQ(server.heldCount(), 0);
    }
}

// A release reaches only what was logged before it: a later request is held.
TEST(DemoSchoolReplies, ARequestLoggedAfterAReleaseIsHeldAgain) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[1]")));
    // Nothing has been logged yet, so this release must have no effect: it must not be stored up
    // for the next request. The held count reaching 1 below proves that.
    server.releaseHeld();
    auto answer = std::async(std::launch::async, [&] { return bool(clientFor(server).Get("/slow")); });
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseHeld();
    EXPECT_TRUE(answer.get());
}

TEST(DemoSchoolReplies, StopReleasesHeldRequests) {
    auto server = std::make_unique<DemoServer>();
    server->setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[1]")));
    // The port is copied out and captured by value, so the client thread never touches the server
    // object while it is being stopped.
    const int port = server->port();
    auto answer = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(5, 0);
        return bool(client.Get("/slow"));
    });
    ASSERT_TRUE(server->waitForRequests(1, std::chrono::seconds(5)));
    // The wait above only ensures that the request was logged, so stop() may find it already held
    // or just about to be. Either way the client must come back, and whether it got a reply is
    // left open.
    server->stop();
    EXPECT_FALSE(server->isRunning());
    answer.get();  // the client returns instead of hanging
}

TEST(DemoSchoolLifecycle, StopClosesThePortAndStartServesAgain) {
    // A plain SchoolServer is used because the test makes the start and stop calls itself. Port 0
    // asks for a free port, and start() returns the one taken.
    demo::SchoolServer server;
    const int port = server.start(0);
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/");
    // This reply marks the server, so that an answer on the old port after the stop can be told
    // apart from another program's.
    server.setReply("GET", "/whose", 200, "this server's", "text/plain");
    server.stop();
    // The freed port can be taken by another program at once: what counts is
    // that this server no longer answers on it.
    httplib::Client closed("127.0.0.1", port);
    closed.set_connection_timeout(2, 0);
    const auto afterStop = closed.Get("/whose");
    EXPECT_TRUE(!afterStop || afterStop->body != "this server's");

    // The second start may get a different port, so the client is made only after it.
    ASSERT_GT(server.start(0), 0);
    auto client = clientFor(server);
    auto res = client.Get("/systeminfo");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(DemoSchoolLifecycle, BusyPortFailsToStart) {
    DemoServer first;
    demo::SchoolServer second;
    // A failed start returns -1 and leaves its reason in lastError(), which has to name the port
    // that was refused.
    EXPECT_EQ(second.start(first.port()), -1);
    EXPECT_NE(second.lastError().find(std::to_string(first.port())), std::string::npos);
}

// A fixture folder of the test's own.
class FixtureFolder {
public:
    // The ASSERT leaves only this method, so the calling test goes on after a failed write. A name
    // with a folder in it needs that folder to exist already, since opening a file does not create
    // one.
    void write(const QString& name, const QByteArray& content) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    std::string path() const { return dir_.path().toStdString(); }

private:
    // The folder and its contents are deleted with this object, so it has to be declared before
    // the servers that read from it.
    QTemporaryDir dir_;
};

TEST(DemoSchoolFixtureTable, ObjectEntriesGiveStatusAndContentType) {
    FixtureFolder folder;
    // A key is a method and a path. Its value is either a file name or an object with the file
    // and, if wanted, a status and a content type. The files are written before the server is
    // made, because the table is read at its start.
    folder.write("routes.json",
                 R"({"GET /page": {"file": "page.html", "status": 203},
                     "GET /typed": {"file": "page.html", "contentType": "text/x-demo"},
                     "POST /a/b": "reply.json"})");
    folder.write("page.html", "<p>{{base}}</p>");
    folder.write("reply.json", "{\"site\":\"{{base}}/x\",\"domain\":\"{{halvic}}\"}");
    DemoServer server(folder.path());
    // The domain is set after the server has started and still shows up in the reply, so a
    // placeholder is not fixed when the table is loaded.
    server.setHalvicDomain("127.0.0.1:4433");
    auto client = clientFor(server);

    auto page = client.Get("/page");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 203);
    // The entry gives no content type, so the server supplies the one for an HTML page; the entry
    // for /typed below serves the same file under its own type.
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, "<p>" + baseAddress(server) + "</p>");
    auto typed = client.Get("/typed");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->get_header_value("Content-Type"), "text/x-demo");
    // Fixture routes match on the path alone, so a query does not stop the fixture from being
    // found.
    auto reply = client.Post("/a/b?ignored=1", "", "text/plain");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "{\"site\":\"" + baseAddress(server) + "/x\",\"domain\":\"127.0.0.1:4433\"}");
}

TEST(DemoSchoolFixtureTable, BadTablesFailToStartWithAReason) {
    struct Case {
        const char* table;
        const char* expected;  // part of the error
    };
    // Offsets count bytes from the start of the table. The first broken object is 11 bytes long
    // and is reported at its end; the one with the trailing comma is 21 bytes long and is reported
    // just after the closing brace.
    const Case cases[] = {
        {"[1]", "not a JSON object"},
        // Parse faults name the file, Qt's reason and the byte offset.
        {"{\"GET /x\": ", "routes.json: unterminated object at offset 11"},
        {"{\"GET /x\": \"a.json\",}", "routes.json: object is missing after a comma at offset 21"},
        {"", "routes.json: illegal value at offset 0"},
        {R"({"GET /x?y=1": "a.json"})", "without a query"},
        {R"({"/x": "a.json"})", "without a query"},
        {R"({"GET /x": 5})", "names no file"},
        {R"({"GET /x": {"status": 200}})", "names no file"},
        {R"({"GET /x": {"file": ["a.json"]}})", "names no file"},
        {R"({"GET /x": "../secret.json"})", "outside the folder"},
        {R"({"GET /x": "/etc/passwd"})", "outside the folder"},
        {R"({"GET /x": "missing.json"})", "cannot read fixture"},
    };
    for (const Case& c : cases) {
        FixtureFolder folder;
        folder.write("routes.json", c.table);
        // This file exists so that the entries naming it are refused for the fault under test and
        // not because it cannot be read.
        folder.write("a.json", "{}");
        demo::SchoolServer server(folder.path());
        EXPECT_EQ(server.start(0), -1) << c.table;
        EXPECT_NE(server.lastError().find(c.expected), std::string::npos) << c.table << " -> " << server.lastError();
    }
    // The temporary folder is deleted at the end of this statement, while the server keeps working
    // from a path string, so start() finds no table there.
    demo::SchoolServer noTable(FixtureFolder().path() + "/none");
    EXPECT_EQ(noTable.start(0), -1);
    EXPECT_NE(noTable.lastError().find("routes.json"), std::string::npos);
}

TEST(DemoSchoolFixtureTable, TopicTablesAddRoutesAndMayNotRepeatOne) {
    FixtureFolder folder;
    folder.write("routes.json", R"({"GET /a": "a.json"})");
    folder.write("routes-courses.json", R"({"GET /courses/1": "courses/1.json"})");
    folder.write("a.json", "{\"a\":1}");
    // The folder must be made before the next write, which would fail to open its file otherwise.
    // The route's file name is relative to the fixture folder and may lead into a subfolder.
    QDir(QString::fromStdString(folder.path())).mkdir("courses");
    folder.write("courses/1.json", "{\"id\":1}");
    {
        DemoServer server(folder.path());
        auto client = clientFor(server);
        auto course = client.Get("/courses/1");
        ASSERT_TRUE(course);
        EXPECT_EQ(course->body, "{\"id\":1}");
        auto a = client.Get("/a");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->body, "{\"a\":1}");
    }
    // The repeated route names the same file as the first one and is still refused: the key alone
    // decides. The error names the table that repeats it.
    folder.write("routes-more.json", R"({"GET /a": "a.json"})");
    demo::SchoolServer twice(folder.path());
    EXPECT_EQ(twice.start(0), -1);
    EXPECT_NE(twice.lastError().find("routes-more.json: route \"GET /a\" is already given"), std::string::npos)
        << twice.lastError();
}

TEST(DemoSchoolFixtureTable, EmptyFolderNameServesProgrammedRepliesOnly) {
    // An empty name switches the fixtures off and does not select the default folder: /systeminfo,
    // which the default folder serves, gives 404 here, and the server still starts without a
    // table.
    DemoServer server("");
    auto client = clientFor(server);
    auto res = client.Get("/systeminfo");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(DemoRecordedRequest, UrlEncodedItemsDecode) {
    const demo::NameValueList expected{{"a b", "1+1"}, {"empty", ""}, {"k[]", "v"}, {"pct", "%zz"}};
    // The plus in a+b turns into a space, while %2B gives a real plus, so the escapes must be
    // decoded after the plus signs. The empty piece between the two ampersands is skipped, and %zz
    // is kept as it stands because it is not a valid escape.
    EXPECT_EQ(demo::parseUrlEncoded("a+b=1%2B1&&empty&k%5B%5D=v&pct=%zz"), expected);
    EXPECT_TRUE(demo::parseUrlEncoded("").empty());
    // With false as the second argument a plus stays a plus, while %41 still becomes A.
    EXPECT_EQ(demo::percentDecode("a+b%41", false), "a+bA");
}

TEST(DemoRecordedRequest, ACountIsAWholeNonNegativeNumberOrTheFallback) {
    demo::RecordedRequest request;
    // The query is filled in by hand, so no server is needed. The last value does not fit in a
    // 32-bit int, whose largest value is 2147483647.
    request.query = {{"n", "12"}, {"zero", "0"}, {"negative", "-3"}, {"tail", "4x"}, {"empty", ""}, {"big", "99999999999"}};
    const std::pair<const char*, int> cases[] = {
        {"n", 12}, {"zero", 0}, {"negative", 7}, {"tail", 7}, {"empty", 7}, {"big", 7}, {"absent", 7}};
    // The fallback of 7 equals none of the numbers in the query, so a 7 can only be the fallback.
    // A given 0 must stay 0 and not be taken for an absent value.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(request.queryCount(name, 7), expected) << name;
}

}  // namespace
