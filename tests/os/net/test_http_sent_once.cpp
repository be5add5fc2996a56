// A request whose connection the school closes after reading it and before
// any answer: a request that changes something reaches the school once and
// fails with -1005, on a fresh connection and on a kept one; a GET is
// answered by its one retry.
#include "os/net/HttpClient.h"
#include "demo/FaultScripts.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/DemoServer.h"
#include "tests/support/QtText.h"

#include <QJsonObject>

#include <set>

namespace {

using namespace os::net;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;
using tltest::DemoServer;

// One way of sending, wrapped so that the test can run them all through the same steps with a
// client, a path and a completion.
struct Send {
    const char* name;
    // Has to be the method that `send` really uses: the test sets the reply and searches the
    // school's log by it, and with another verb it would find no request.
    const char* verb;
    std::function<void(HttpClient&, const QString& path, HttpClient::Completion)> send;
};

// GET stays last. Its retry is answered and may leave a connection open, which the fresh turn of a
// row after it could then ride; the other rows end with their connection closed.
const Send kSends[] = {
    {"POST form", "POST",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.request(Method::Post, path, {{"order", 7}}, std::move(done));
     }},
    {"POST JSON", "POST",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.requestJSON(Method::Post, path, QJsonObject{{"coins", 5}}, std::move(done));
     }},
    {"PUT", "PUT",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.requestRaw(Method::Put, path, QByteArray(5000, 'p'), "application/octet-stream", std::move(done));
     }},
    {"DELETE", "DELETE",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.request(Method::Delete, path, {}, std::move(done));
     }},
    {"PATCH", "PATCH",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.request(Method::Patch, path, {{"name", "x"}}, std::move(done));
     }},
    {"multipart upload", "POST",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.upload(path, {{"paper", 3}}, {{"1", "1.jpeg", "image/jpeg", QByteArray(70000, 'j')}}, std::move(done));
     }},
    {"GET", "GET",
     [](HttpClient& c, const QString& path, HttpClient::Completion done) {
         c.request(Method::Get, path, {}, std::move(done));
     }},
};

class HttpClientSentOnce : public ::testing::Test {
protected:
    // The scripts need the server, so `faults_` is empty until this has run.
    void SetUp() override { faults_ = demo::FaultScripts::installOn(server_); }

    // The connections the school has seen so far.
    std::set<int> portsSeen() const {
        // The client's port stands for the connection: requests sent over one kept connection
        // share a port and count once in the set.
        std::set<int> ports;
        for (const auto& r : server_.requests()) ports.insert(r.remotePort);
        return ports;
    }

    DemoServer server_;
    std::shared_ptr<demo::FaultScripts> faults_;
};

TEST_F(HttpClientSentOnce, AClosedConnectionNeverSendsARequestThatChangesSomethingTwice) {
    // One client for all rows, since the kept turns need the connection its warm request leaves
    // behind.
    HttpClient client(server_.url());
    server_.setReply("GET", "/warm", 200, "{}");
    int number = 0;
    for (const Send& s : kSends) {
        const std::string verb = s.verb;
        // Only the GET's retry should get this reply. Were a POST sent again, it would be answered
        // too, and the case would end with two requests seen and no error.
        server_.setReply(verb, "/once", 200, "{\"ok\":1}");
        // Fresh goes first: after a GET's answered retry a connection may still be open, which
        // does not disturb the kept turn, as that notes the port of its own warm request.
        for (bool kept : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.name << (kept ? " on a kept connection" : " on a fresh connection"));
            int warmPort = 0;
            if (kept) {
                auto warm = std::make_shared<Outcome>();
                client.request(Method::Get, "warm", {}, recordInto(warm));
                ASSERT_TRUE(waitForCompletion(warm));
                ASSERT_FALSE(warm->error.has_value());
                // Nothing else is running once the warm request has completed, so the newest entry
                // in the log is that request.
                warmPort = server_.requests().back().remotePort;
            }
            // Taken after the warm request and before the send, so a port missing here belongs to
            // a connection opened for this send.
            const std::set<int> before = portsSeen();
            // The log is not emptied between turns and three rows POST to the same path, so a
            // number of its own tells each send apart: the POST form uses n=1 and n=2, the upload
            // n=11 and n=12. A retry repeats the query and is counted with its first send.
            const std::string query = "n=" + std::to_string(++number);
            // Closes one request only, which leaves the GET's second send to be answered.
            faults_->closeNext("/once");
            auto out = std::make_shared<Outcome>();
            s.send(client, QString::fromStdString("once?" + query), recordInto(out));
            ASSERT_TRUE(waitForCompletion(out));
            // The log is read only when no request is running any more, so that a repeated send
            // still under way is not missed.
            ASSERT_TRUE(tltest::waitUntil([] { return HttpClient::requestsInFlight() == 0; }));

            std::vector<demo::RecordedRequest> seen;
            for (const auto& r : server_.requestsTo(verb, "/once"))
                if (r.rawQuery == query) seen.push_back(r);
            // Has to stop the test here, because `front()` below needs an entry.
            ASSERT_FALSE(seen.empty());
            // The case is what it says: the first send rode the warm
            // connection, or one the school had not seen.
            if (kept)
                EXPECT_EQ(seen.front().remotePort, warmPort);
            else
                EXPECT_EQ(before.count(seen.front().remotePort), 0u);

            if (verb == "GET") {
                // The closed send and its retry; a fatal check, as `seen[1]` is read next.
                ASSERT_EQ(seen.size(), 2u) << "one retry";
                EXPECT_NE(seen[1].remotePort, seen[0].remotePort) << "on a fresh connection";
                ASSERT_FALSE(out->error.has_value()) << tltest::str(out->error->localizedDescription());
                EXPECT_EQ(out->response.body, "{\"ok\":1}");
            } else {
                EXPECT_EQ(seen.size(), 1u) << "seen once";
                ASSERT_TRUE(out->error.has_value());
                EXPECT_EQ(out->error->domain(), os::kURLErrorDomain);
                EXPECT_EQ(out->error->code(), -1005);
                EXPECT_EQ(out->response.status, 0);
                EXPECT_TRUE(out->response.body.isEmpty());
            }
        }
    }
}

// A GET that finds its connection closed twice fails; it is not sent a third time.
TEST_F(HttpClientSentOnce, AGetIsRetriedOnlyOnce) {
    HttpClient client(server_.url());
    server_.setReply("GET", "/warm", 200, "{}");
    server_.setReply("GET", "/twice", 200, "{}");
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept connection" : "fresh connection");
        if (kept) {
            auto warm = std::make_shared<Outcome>();
            client.request(Method::Get, "warm", {}, recordInto(warm));
            ASSERT_TRUE(waitForCompletion(warm));
        }
        // Both turns ask for the same path and the log keeps growing: the fresh turn goes from 0
        // to 2, the kept one from 2 to 4, so only the difference counts.
        const size_t before = server_.requestsTo("GET", "/twice").size();
        // One close more than the two sends expected, so that a third send would fail in the same
        // way and be given away by the count alone.
        faults_->closeNext("/twice", 3);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, "twice", {}, recordInto(out));
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->code(), -1005);
        EXPECT_EQ(server_.requestsTo("GET", "/twice").size() - before, 2u);
        // Drops the close left unused, which would otherwise still be waiting in the next turn.
        faults_->clear();
    }
}

}  // namespace
