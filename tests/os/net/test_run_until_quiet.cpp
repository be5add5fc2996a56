// The tests' wait for work that comes in hops (tests/support/EventLoop.h):
// it returns only once the last hop has ended, whenever the main thread
// gets to see each hop's answer, and it leaves the manual clock's timers to
// the test.
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/net/HttpClient.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using os::net::HttpClient;

// Spins (a bounded while) until `done` holds; for handshakes across threads.
template <class Condition>
void spinUntil(Condition done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 30000)
        std::this_thread::yield();
}

// Work in hops, as a screen's reload goes: each hop on the main thread hands
// a block to the global queue, whose answer is the next hop; after the last
// one a request to the server, whose reply ends the work. The main thread is
// held, as a loaded machine may hold it, while each block posts its answer
// and ends: the answer then waits for a later turn of the loop while nothing
// counts as in flight any more.
class Hops {
public:
    Hops(int count, HttpClient& client) : count_(count), client_(client) {}
    void start() {
        os::dispatchMain([this] { hop(); });
    }

    int ran = 0;
    bool answered = false;

private:
    void hop() {
        if (++ran > count_) {
            client_.request(os::net::Method::Get, "hops/end", {},
                            [this](const os::net::Response&, std::optional<os::Error> error) { answered = !error; });
            return;
        }
        auto held = std::make_shared<std::atomic<bool>>(false);
        os::dispatchMain([held] {
            *held = true;
            spinUntil([] { return os::backgroundBlocksInFlight() == 0; });
        });
        os::globalQueue().async([this, held] {
            spinUntil([&] { return held->load(); });
            os::dispatchMain([this] { hop(); });
        });
    }

    const int count_;
    HttpClient& client_;
};

class RunUntilQuietTest : public ::testing::Test {
protected:
    void SetUp() override { server.setReply("GET", "/hops/end", 200, "{}"); }
    void TearDown() override {
        server.releaseHeld();
        EXPECT_TRUE(tltest::runUntilQuiet());
    }

    tltest::DemoServer server;
    HttpClient client{server.url()};
};

TEST_F(RunUntilQuietTest, ReturnsOnlyOnceTheLastHopHasEnded) {
    for (const int count : {1, 2, 6}) {
        SCOPED_TRACE(count);
        Hops hops(count, client);
        hops.start();
        EXPECT_TRUE(tltest::runUntilQuiet());
        EXPECT_EQ(hops.ran, count + 1);
        EXPECT_TRUE(hops.answered);
        EXPECT_EQ(HttpClient::requestsInFlight(), 0);
        EXPECT_EQ(os::backgroundBlocksInFlight(), 0);
    }
}

TEST_F(RunUntilQuietTest, LeavesTheManualClocksTimersArmed) {
    tltest::ManualClockScope clock;
    int pings = 0;
    auto ping = os::Timer::schedule(30s, 30s, true, [&] { ++pings; });
    Hops hops(3, client);
    hops.start();
    EXPECT_TRUE(tltest::runUntilQuiet());
    EXPECT_TRUE(hops.answered);
    EXPECT_EQ(pings, 0);
    EXPECT_TRUE(ping->isArmed());
    clock.advanceSeconds(30);
    EXPECT_EQ(pings, 1);
    ping->cancel();
}

TEST_F(RunUntilQuietTest, SaysWhatKeepsItBusy) {
    server.setReply("GET", "/hops/end", demo::Reply::held(demo::Reply::json(200, "{}")));
    Hops hops(2, client);
    hops.start();
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    std::string busy;
    EXPECT_FALSE(tltest::runUntilQuiet(300, &busy));
    EXPECT_NE(busy.find("1 HTTP request(s) in flight"), std::string::npos) << busy;
    EXPECT_FALSE(hops.answered);
    server.releaseHeld();
    EXPECT_TRUE(tltest::runUntilQuiet());
    EXPECT_TRUE(hops.answered);
}

}  // namespace
