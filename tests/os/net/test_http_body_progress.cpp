// The HTTP client reports a reply's body as it arrives, each report before
// the completion. The school is the raw loopback peer, holding the
// connection while the test sends the reply in parts.
#include "demo/RawHttpServer.h"
#include "os/net/HttpClient.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QString>

#include <memory>
#include <vector>

namespace {

using namespace os::net;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;

struct Report {
    int status;
    qint64 expected;
    qint64 received;
    int completionsBefore;
    bool operator==(const Report&) const = default;
};

class HttpBodyProgress : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(school_.start(), 0); }

    // Starts a GET whose reports go into reports_.
    std::shared_ptr<Outcome> get() {
        auto out = std::make_shared<Outcome>();
        client_.requestRaw(Method::Get, QString::fromStdString(school_.baseUrl()) + "file", {}, {}, recordInto(out),
                           [this, out](int status, qint64 expected, qint64 received) {
                               reports_.push_back({status, expected, received, out->calls});
                           });
        return out;
    }

    demo::RawHttpServer school_;
    HttpClient client_;
    std::vector<Report> reports_;
};

TEST_F(HttpBodyProgress, EachPieceIsReportedWithTheDeclaredLengthBeforeTheCompletion) {
    auto out = get();
    ASSERT_TRUE(tltest::waitUntil([&] { return school_.requests() == 1; }));
    ASSERT_TRUE(school_.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !reports_.empty(); }));
    EXPECT_EQ(reports_.front(), (Report{200, 10, 4, 0}));
    ASSERT_TRUE(school_.send("456789"));
    ASSERT_TRUE(waitForCompletion(out));
    EXPECT_FALSE(out->error);
    EXPECT_EQ(out->response.body, "0123456789");
    EXPECT_EQ(reports_.back(), (Report{200, 10, 10, 0}));
}

TEST_F(HttpBodyProgress, AReplyWithoutALengthAndAFailedStatusAreReportedToo) {
    school_.setReply("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\ngone");
    auto out = get();
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error);
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.back(), (Report{404, -1, 4, 0}));
}

}  // namespace
