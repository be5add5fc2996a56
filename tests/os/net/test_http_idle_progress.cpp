// Data that keeps arriving holds off the HTTP client's idle time-out, and a
// stall longer than the bound ends the request. The school is the raw loopback
// peer, holding the connection while the test sends a reply in parts at
// chosen times on the manual clock.
#include "demo/RawHttpServer.h"
#include "os/net/CurlMulti.h"
#include "os/net/HttpClient.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using namespace os::net;
using namespace std::chrono_literals;
using nettest::Outcome;
using nettest::recordInto;
using nettest::waitForCompletion;

// The client reads the reply on the main thread when its socket becomes
// readable and notes there that data moved. Before the test moves the clock
// on it must know that a part got there: it waits until the transport has
// taken all the bytes sent so far.
bool waitUntilTaken(std::uint64_t bytes) {
    return tltest::waitUntil([&] { return os::net::detail::CurlMulti::bytesTaken() >= bytes; });
}

// The request's head has arrived at `school`, which holds its connection.
bool waitForRequest(const demo::RawHttpServer& school) {
    return tltest::waitUntil([&] { return school.requests() == 1; });
}

constexpr int kIdleBoundMs = 5000;
constexpr os::Duration kJustInsideTheBound = std::chrono::milliseconds(kIdleBoundMs) - 1ms;
constexpr int kParts = 4;
constexpr int kPartBytes = 1000;

QByteArray part(int index) { return QByteArray(kPartBytes, char('a' + index)); }

// Each part comes just inside the idle bound after the one before: the whole
// reply takes three times the bound and arrives. When the parts stop, the
// request fails just as the bound has passed since the last one.
TEST(HttpClientLimits, MovingDataHoldsOffTheIdleTimeOutAndAStallEndsIt) {
    struct Case {
        const char* name;
        int partsSent;  // then the school stalls, unless all were sent
    };
    const Case cases[] = {
        {"every part", kParts},
        {"stalled after the second part", 2},
        {"stalled after the first part", 1},
    };
    tltest::ManualClockScope clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A school of its own: a new connection for each case.
        demo::RawHttpServer school;
        ASSERT_GT(school.start(), 0);
        HttpClient client(QUrl(QString::fromStdString(school.baseUrl())));
        client.setIdleTimeoutMs(kIdleBoundMs);
        auto out = std::make_shared<Outcome>();
        client.request(Method::Get, QStringLiteral("paced"), {}, recordInto(out));
        ASSERT_TRUE(waitForRequest(school));
        ASSERT_EQ(school.lastRequest().rfind("GET /paced HTTP/1.1\r\n", 0), 0u) << school.lastRequest();

        QByteArray whole;
        for (int i = 0; i < c.partsSent; ++i) {
            SCOPED_TRACE(testing::Message() << "part " << i + 1);
            if (i > 0) {
                clock.advance(kJustInsideTheBound);
                nettest::drainEvents();
                ASSERT_EQ(out->calls, 0);
            }
            QByteArray bytes = part(i);
            if (i == 0)
                bytes.prepend("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                              QByteArray::number(kParts * kPartBytes) + "\r\n\r\n");
            const std::uint64_t taken = os::net::detail::CurlMulti::bytesTaken() + std::uint64_t(bytes.size());
            ASSERT_TRUE(school.send(bytes.toStdString()));
            ASSERT_TRUE(waitUntilTaken(taken));
            whole += part(i);
        }

        if (c.partsSent == kParts) {
            ASSERT_TRUE(waitForCompletion(out));
            EXPECT_FALSE(out->error.has_value()) << tltest::str(out->error->localizedDescription());
            EXPECT_EQ(out->response.status, 200);
            EXPECT_EQ(out->response.body, whole);
            continue;
        }
        clock.advance(kJustInsideTheBound);
        nettest::drainEvents();
        EXPECT_EQ(out->calls, 0) << "the bound runs from the last part";
        clock.advance(1ms);
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->code(), -1001);
        EXPECT_EQ(out->response.status, 0);
        EXPECT_TRUE(out->response.body.isEmpty());
    }
}

}  // namespace
