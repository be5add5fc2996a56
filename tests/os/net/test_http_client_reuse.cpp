// What one client keeps between requests (the last address it resolved, its
// easy handles, the running calls it ends when it goes) against the demo
// school: each request in turn still goes where and as it was asked.
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpClient.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/DemoServer.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/QtText.h"
#include "tests/support/TempDataRoot.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace os::net;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;
using tltest::DemoServer;

// Requests one after another on one client, each started only once the one
// before has completed (as a screen's requests usually go): a path asked
// for again, with and without parameters, by another method, after another
// path and after an address that is no HTTP address at all.
TEST(HttpClientReuse, RequestsInTurnGoWhereEachWasAsked) {
    DemoServer server;
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        server.setReply(method, "/r/a", 200, R"({"at":"a"})");
        server.setReply(method, "/r/b", 200, R"({"at":"b"})");
    }
    HttpClient client(server.url("r/"));
    struct Step {
        Method method;
        QString path;
        QVariantMap params;
        const char* verb;  // nullptr: no request reaches the school
        const char* serverPath;
        const char* rawQuery;
    };
    const QString fullAddress = server.urlString("r/b");
    const Step steps[] = {
        {Method::Get, "a", {}, "GET", "/r/a", ""},
        {Method::Get, "a", {{"x", "1"}}, "GET", "/r/a", "x=1"},
        {Method::Get, "a", {}, "GET", "/r/a", ""},
        {Method::Post, "a", {{"y", "2"}}, "POST", "/r/a", ""},
        {Method::Get, "b", {}, "GET", "/r/b", ""},
        {Method::Get, "a?z=3", {}, "GET", "/r/a", "z=3"},
        {Method::Get, "a?z=3", {{"x", "1"}}, "GET", "/r/a", "z=3&x=1"},
        {Method::Delete, "a", {}, "DELETE", "/r/a", ""},
        {Method::Put, "a", {{"y", "2"}}, "PUT", "/r/a", ""},
        {Method::Get, "a", {}, "GET", "/r/a", ""},
        {Method::Patch, "b", {{"y", "2"}}, "PATCH", "/r/b", ""},
        {Method::Post, "b", {{"y", "2"}}, "POST", "/r/b", ""},
        {Method::Delete, "b", {{"x", "1"}}, "DELETE", "/r/b", "x=1"},
        {Method::Post, "a", {}, "POST", "/r/a", ""},
        {Method::Get, "b", {}, "GET", "/r/b", ""},
        {Method::Get, "qrc:/no/such/resource", {}, nullptr, "", ""},
        {Method::Get, "qrc:/no/such/resource", {}, nullptr, "", ""},
        {Method::Get, "a", {}, "GET", "/r/a", ""},
        {Method::Get, fullAddress, {}, "GET", "/r/b", ""},
        {Method::Get, "b", {}, "GET", "/r/b", ""},
    };
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++step << ": " << tltest::str(s.path));
        server.clearRequests();
        auto out = std::make_shared<Outcome>();
        client.request(s.method, s.path, s.params, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        if (!s.verb) {
            ASSERT_TRUE(out->error.has_value());
            EXPECT_TRUE(server.requests().empty());
            continue;
        }
        ASSERT_FALSE(out->error.has_value()) << tltest::str(out->error->localizedDescription());
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, s.verb);
        EXPECT_EQ(log[0].path, s.serverPath);
        EXPECT_EQ(log[0].rawQuery, s.rawQuery);
        const std::string expectedBody = std::string(R"({"at":")") + s.serverPath[3] + "\"}";
        EXPECT_EQ(out->response.body.toStdString(), expectedBody);
        // A body only where this request has one, never one left from an earlier request.
        EXPECT_EQ(log[0].formValue("y"), s.params.contains("y") ? "2" : "");
        if (s.method == Method::Get || s.method == Method::Delete) {
            EXPECT_TRUE(log[0].body.empty());
        }
    }
}

// Each request asked for from the completion of the one before, while the
// ended one still holds its handle: each goes as asked, with nothing of the
// one before, and completes once.
TEST(HttpClientReuse, RequestsAskedForFromTheLastCompletionGoWhereEachWasAsked) {
    DemoServer server;
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) server.setReply(method, "/r/a", 200, "[1]");
    HttpClient client(server.url("r/"));
    struct Step {
        Method method;
        QVariantMap params;
        const char* verb;
        const char* rawQuery;
    };
    const std::vector<Step> steps = {
        {Method::Get, {}, "GET", ""},          {Method::Post, {{"y", "2"}}, "POST", ""},
        {Method::Get, {{"x", "1"}}, "GET", "x=1"}, {Method::Put, {{"y", "2"}}, "PUT", ""},
        {Method::Delete, {}, "DELETE", ""},    {Method::Patch, {{"y", "2"}}, "PATCH", ""},
        {Method::Get, {}, "GET", ""},          {Method::Post, {}, "POST", ""},
        {Method::Get, {}, "GET", ""},          {Method::Get, {}, "GET", ""},
    };
    std::vector<std::optional<os::Error>> errors;
    std::function<void()> askNext = [&] {
        const Step& step = steps[errors.size()];
        client.request(step.method, "a", step.params, [&](const Response&, std::optional<os::Error> error) {
            errors.push_back(std::move(error));
            if (errors.size() < steps.size()) askNext();
        });
    };
    askNext();
    ASSERT_TRUE(tltest::waitUntil([&] { return errors.size() == steps.size(); }));
    ASSERT_TRUE(tltest::waitUntil([] { return HttpClient::requestsInFlight() == 0; }));
    nettest::drainEvents();
    ASSERT_EQ(errors.size(), steps.size());
    const auto log = server.requests();
    ASSERT_EQ(log.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "request " << i + 1);
        EXPECT_FALSE(errors[i].has_value());
        EXPECT_EQ(log[i].method, steps[i].verb);
        EXPECT_EQ(log[i].path, "/r/a");
        EXPECT_EQ(log[i].rawQuery, steps[i].rawQuery);
        EXPECT_EQ(log[i].formValue("y"), steps[i].params.contains("y") ? "2" : "");
        if (steps[i].method == Method::Get || steps[i].method == Method::Delete) {
            EXPECT_TRUE(log[i].body.empty());
        }
    }
}

// The client asks for compressed replies itself and names its agent, or
// sends the caller's own line alone; either way once per request, on a
// reused handle too.
TEST(HttpClientReuse, TheClientsOwnHeadersGoOncePerRequest) {
    DemoServer server;
    server.setReply("GET", "/e", 200, "{}");
    HttpClient client(server.url());
    auto valuesOf = [](const demo::RecordedRequest& request, const char* header) {
        std::vector<std::string> values;
        for (const auto& [name, value] : request.headers) {
            if (QString::fromStdString(name).compare(QLatin1String(header), Qt::CaseInsensitive) == 0)
                values.push_back(value);
        }
        return values;
    };
    const struct {
        const char* header;
        const char* own;  // the caller's line, or none
        const char* sent;
    } cases[] = {
        {"Accept-Encoding", nullptr, "gzip, deflate"}, {"Accept-Encoding", "identity", "identity"},
        {"Accept-Encoding", nullptr, "gzip, deflate"}, {"User-Agent", nullptr, "Mozilla/5.0"},
        {"User-Agent", "tolvane-test/1", "tolvane-test/1"}, {"User-Agent", nullptr, "Mozilla/5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + ": " + c.sent);
        if (c.own)
            client.setHeader(c.header, c.own);
        else
            client.removeHeader(c.header);
        server.clearRequests();
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "e", {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_FALSE(out->error.has_value());
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(valuesOf(log[0], c.header), std::vector<std::string>{c.sent});
        EXPECT_FALSE(log[0].hasHeader("Expect"));
    }
}

// One client's headers changed between its requests, by GET and by POST
// (each with its own content type): every request carries the headers the
// client had when it was asked for, whatever the requests before carried.
TEST(HttpClientReuse, EachRequestCarriesTheHeadersOfItsTime) {
    DemoServer server;
    server.setReply("GET", "/h", 200, "{}");
    server.setReply("POST", "/h", 200, "{}");
    HttpClient client(server.url());
    enum class Change { None, Set, Remove };
    const struct {
        Change change;
        const char* name;
        const char* value;
        Method method;
        const char* token;  // expected "token" header, or none
        const char* type;   // expected Content-Type, or none
    } steps[] = {
        {Change::None, "", "", Method::Get, nullptr, nullptr},
        {Change::Set, "token", "a", Method::Get, "a", nullptr},
        {Change::None, "", "", Method::Post, "a", "application/x-www-form-urlencoded"},
        {Change::Set, "token", "b", Method::Get, "b", nullptr},
        {Change::Set, "TOKEN", "b", Method::Get, "b", nullptr},
        {Change::Set, "token", "a", Method::Post, "a", "application/x-www-form-urlencoded"},
        {Change::Set, "Content-Type", "text/plain", Method::Post, "a", "text/plain"},
        {Change::Remove, "content-type", "", Method::Post, "a", "application/x-www-form-urlencoded"},
        {Change::Remove, "token", "", Method::Get, nullptr, nullptr},
        {Change::Remove, "token", "", Method::Post, nullptr, "application/x-www-form-urlencoded"},
        {Change::Set, "token", "b", Method::Post, "b", "application/x-www-form-urlencoded"},
        {Change::Set, "token", "a", Method::Get, "a", nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << &step - steps);
        if (step.change == Change::Set) client.setHeader(step.name, step.value);
        if (step.change == Change::Remove) client.removeHeader(step.name);
        server.clearRequests();
        auto out = std::make_shared<Outcome>();
        client.request(step.method, "h", step.method == Method::Post ? QVariantMap{{"n", 1}} : QVariantMap(),
                       recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_FALSE(out->error.has_value());
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].hasHeader("token") ? log[0].header("token") : "(none)", step.token ? step.token : "(none)");
        EXPECT_EQ(log[0].hasHeader("Content-Type") ? log[0].header("Content-Type") : "(none)",
                  step.type ? step.type : "(none)");
        EXPECT_EQ(log[0].header("Accept-Encoding"), "gzip, deflate");
        EXPECT_EQ(log[0].header("User-Agent"), "Mozilla/5.0");
    }
}

// The trust anchors of "CAFiles" as they are at each request, on one
// client whose handles are reused: added ones are trusted from the next
// request on, removed ones no longer.
TEST(HttpClientReuse, EachRequestTrustsTheAnchorsOfItsTime) {
    tltest::TempDataRoot dataRoot;
    const QString caFile = QString::fromStdString(tltest::LumbrixProvider::shared().caFile());
    const QString url = tltest::LumbrixProvider::pageUrl("/stats/play.html");
    HttpClient client;
    for (const bool trusted : {false, true, true, false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        os::UserDefaults::standard().setValue("CAFiles", trusted ? QStringList{caFile} : QStringList());
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, url, {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        EXPECT_EQ(out->error.has_value(), !trusted);
        if (trusted) {
            EXPECT_EQ(out->response.status, 200);
        }
    }
}

// Proxy settings of the environment never apply: the app uses no proxy.
TEST(HttpClientReuse, ProxiesOfTheEnvironmentAreNotUsed) {
    struct EnvironmentScope {
        std::string name;
        std::optional<std::string> saved;
        EnvironmentScope(const char* n, const char* value) : name(n) {
            if (const char* old = std::getenv(n)) saved = old;
            ::setenv(n, value, 1);
        }
        ~EnvironmentScope() {
            if (saved)
                ::setenv(name.c_str(), saved->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    };
    // A closed port on loopback: a request through it could never arrive.
    const EnvironmentScope http("http_proxy", "http://127.0.0.1:9");
    const EnvironmentScope all("ALL_PROXY", "http://127.0.0.1:9");
    const EnvironmentScope none("no_proxy", "");
    DemoServer server;
    HttpClient client(server.url());
    auto out = std::make_shared<Outcome>();
    client.request(Method::Get, "systeminfo", {}, recordInto(out));
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_FALSE(out->error.has_value()) << tltest::str(out->error->localizedDescription());
    EXPECT_EQ(server.requestsTo("GET", "/systeminfo").size(), 1u);
}

// Of three running requests the middle one completes; destroying the client
// then ends the other two without their completions, and none stays counted.
TEST(HttpClientReuse, DestroyingTheClientEndsTheRequestsStillRunning) {
    DemoServer server;
    server.setReply("GET", "/slow", demo::Reply::held(demo::Reply::json(200, "[]")));
    server.setReply("GET", "/fast", 200, "[]");
    const int before = HttpClient::requestsInFlight();
    auto client = std::make_unique<HttpClient>(server.url());
    auto first = std::make_shared<Outcome>();
    auto middle = std::make_shared<Outcome>();
    auto last = std::make_shared<Outcome>();
    client->request(Method::Get, "slow", {}, recordInto(first));
    client->request(Method::Get, "fast", {}, recordInto(middle));
    client->request(Method::Get, "slow", {}, recordInto(last));
    ASSERT_TRUE(waitForCompletion(middle));
    EXPECT_FALSE(middle->error.has_value());
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 2; }));
    client.reset();
    server.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return HttpClient::requestsInFlight() == before; }));
    nettest::drainEvents();
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(last->calls, 0);
    EXPECT_EQ(middle->calls, 1);
}

}  // namespace
