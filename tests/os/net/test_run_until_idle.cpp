// The tests' "nothing more happens" helper (tests/support/EventLoop.h): it
// returns only once replies on their way, background work, main-thread events
// and manual-clock timers are all done, and says so when they never are.
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/net/HttpClient.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using os::net::HttpClient;
using os::net::Method;

// One server and one client per test. The count of requests in flight is static, shared by every
// client in the process, so a request left over here would show up in the next test's checks.
class RunUntilIdleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing of one test runs into the next.
        server.releaseHeld();
        // Comes after the release above: a held reply keeps its request in flight, and the helper
        // would then give up and return false.
        EXPECT_TRUE(tltest::runUntilIdle());
    }

    // The completion keeps a reference to the caller's counter, so the counter must live until the
    // request has ended. It counts failures as well as replies, which lets a test read 0 as "never
    // called".
    HttpClient::Completion counting(int& calls) {
        return [&calls](const os::net::Response&, std::optional<os::Error>) { ++calls; };
    }

    // Declared before the client, whose initializer reads the server's address; members are built
    // in this order and destroyed in reverse.
    tltest::DemoServer server;
    HttpClient client{server.url()};
};

TEST_F(RunUntilIdleTest, AReplyTheServerHoldsBrieflyArrivesBeforeTheCheck) {
    constexpr auto kDelay = 600ms;
    // The reply is still 600 ms away when settle() starts, so a wait that looked only at the
    // events already queued would return too early and see 0 calls.
    server.setReply("GET", "/slow", demo::Reply::delayed(demo::Reply::json(200, "{}"), kDelay));
    int calls = 0;
    QElapsedTimer sent;
    sent.start();
    client.request(Method::Get, "slow", {}, counting(calls));
    // A check that no reply comes fails, as it must.
    EXPECT_NONFATAL_FAILURE(
        {
            tltest::settle();
            EXPECT_EQ(calls, 0) << "a reply came";
        },
        "a reply came");
    // The block inside the macro runs in place, so the reply it waited for has already been
    // counted here.
    EXPECT_EQ(calls, 1);
    // Later than a fixed 150 ms wait would have looked.
    EXPECT_GE(sent.elapsed(), std::chrono::milliseconds(kDelay).count());
    EXPECT_EQ(HttpClient::requestsInFlight(), 0);
}

TEST_F(RunUntilIdleTest, ARequestHeldByTheServerKeepsTheAppBusy) {
    server.setReply("GET", "/held", demo::Reply::held(demo::Reply::json(200, "{}")));
    int calls = 0;
    client.request(Method::Get, "held", {}, counting(calls));
    // Makes sure the request has reached the server and is parked there; the busy text below then
    // describes a held reply and not a connection still being made.
    ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
    std::string busy;
    // The reply cannot arrive before releaseHeld(), so the helper has to use up its limit of 300
    // and name what it was waiting for.
    EXPECT_FALSE(tltest::runUntilIdle(300, &busy));
    EXPECT_NE(busy.find("1 HTTP request(s) in flight"), std::string::npos) << busy;
    EXPECT_NONFATAL_FAILURE(tltest::settle(), "the app did not come to rest: 1 HTTP request(s) in flight");
    EXPECT_EQ(calls, 0);

    server.releaseHeld();
    EXPECT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(calls, 1);
}

// The inner client is destroyed while the server still holds its reply. The count falls from 1 to
// 0 although no completion ran, and the helper comes to rest without the server letting go.
TEST_F(RunUntilIdleTest, RequestsOfAClientThatWentAwayStopCounting) {
    server.setReply("GET", "/held", demo::Reply::held(demo::Reply::json(200, "{}")));
    int calls = 0;
    {
        HttpClient gone(server.url());
        gone.request(Method::Get, "held", {}, counting(calls));
        ASSERT_TRUE(tltest::waitUntil([&] { return server.heldCount() == 1; }));
        EXPECT_EQ(HttpClient::requestsInFlight(), 1);
    }
    EXPECT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(HttpClient::requestsInFlight(), 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(RunUntilIdleTest, ACancelledRequestCountsUntilItsCompletionRan) {
    server.setReply("GET", "/held", demo::Reply::held(demo::Reply::json(200, "{}")));
    // Empty until the completion runs, 0 for an end without error, else the error's code. So -999,
    // the code of a cancelled request, also proves that the completion was called.
    std::optional<int> code;
    auto handle = client.request(Method::Get, "held", {},
                                 [&](const os::net::Response&, std::optional<os::Error> e) { code = e ? e->code() : 0; });
    EXPECT_EQ(HttpClient::requestsInFlight(), 1);
    handle->cancel();
    EXPECT_EQ(HttpClient::requestsInFlight(), 1);  // its completion is still to run
    EXPECT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(code, -999);
    EXPECT_EQ(HttpClient::requestsInFlight(), 0);
}

TEST_F(RunUntilIdleTest, MainThreadWorkRunsToItsEnd) {
    // Each block posts the next; an object deleted later goes too.
    int ran = 0;
    // The block refers to itself by reference, so it must stay in scope until the chain ends. Runs
    // 1 to 49 each post a successor and run 50 posts none, which leaves ran at 50.
    std::function<void()> next = [&] {
        if (++ran < 50)
            os::dispatchMain(next);
    };
    os::dispatchMain(next);
    // QPointer turns null when its object is destroyed, and deleteLater() needs a turn of the
    // event loop for that, so the pointer shows whether deferred deletions were handled too.
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    EXPECT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(ran, 50);
    EXPECT_TRUE(doomed.isNull());
}

TEST_F(RunUntilIdleTest, BackgroundWorkAndWhatItPostsToTheMainThreadRun) {
    // The block starts only once the helper is running, and posts back.
    std::atomic<bool> started{false};
    bool posted = false;
    // This block spins on a worker until the main thread sets started, which happens in a block
    // that the helper itself has to run. A helper that blocked the main thread to wait for workers
    // would never get out.
    os::globalQueue().async([&] {
        while (!started.load())
            std::this_thread::yield();
        os::dispatchMain([&] { posted = true; });
    });
    auto serial = os::makeSerialQueue(QStringLiteral("idle-test"));
    bool serialPosted = false;
    // Two hops are chained here: main thread to serial queue, then back to the main thread. The
    // flags are locals held by reference, so the helper must outlast both hops before the test may
    // return.
    os::dispatchMain([&] {
        started = true;
        serial->async([&] { os::dispatchMain([&] { serialPosted = true; }); });
    });
    EXPECT_TRUE(tltest::runUntilIdle());
    EXPECT_TRUE(posted);
    EXPECT_TRUE(serialPosted);
    EXPECT_EQ(os::backgroundBlocksInFlight(), 0);
}

// The timers fall due at 10 min, 1 h, 2 h and, for the one armed by the first, 10 min + 3 h. The
// clock is moved by the helper, so hours pass without real waiting.
TEST_F(RunUntilIdleTest, EveryPendingTimerOnTheManualClockFires) {
    tltest::ManualClockScope clock;
    const os::TimePoint start = os::clock::now();
    int hourly = 0, chained = 0, ticks = 0;
    bool onGlobalQueue = false;
    auto later = os::Timer::schedule(std::chrono::hours(1), os::Duration::zero(), false, [&] { ++hourly; });
    std::shared_ptr<os::Timer> second;
    auto first = os::Timer::schedule(10min, os::Duration::zero(), false, [&] {
        second = os::Timer::schedule(3h, os::Duration::zero(), false, [&] { ++chained; });
    });
    // Due every 5 s: 3 h 10 min is 11400 s, which makes 2280 ticks by the time the last one-shot
    // timer fires.
    auto repeating = os::Timer::schedule(5s, 5s, true, [&] { ++ticks; });
    auto background = os::Timer::schedule(2h, os::Duration::zero(), false,
                                          [&] { os::dispatchMain([&] { onGlobalQueue = true; }); },
                                          &os::globalQueue());

    EXPECT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(hourly, 1);
    EXPECT_EQ(chained, 1);
    EXPECT_TRUE(onGlobalQueue);
    // The repeating timer fired, and on the way to the last timer, as often as it was due.
    EXPECT_EQ(ticks, (10min + 3h) / 5s);
    // The clock stops at the last one-shot timer. A repeating timer has no end, so it must not
    // keep the helper busy by itself, and it is left armed.
    EXPECT_EQ(os::clock::now() - start, 10min + 3h);
    EXPECT_TRUE(repeating->isArmed());
    repeating->cancel();
}

TEST_F(RunUntilIdleTest, WorkThatNeverEndsIsReportedAsBusy) {
    {
        SCOPED_TRACE("main-thread events");
        // The switch is shared with the block, which otherwise posts itself again on each run and
        // never lets the main thread's queue run dry.
        auto keepGoing = std::make_shared<bool>(true);
        std::function<void()> again = [keepGoing, &again] {
            if (*keepGoing)
                os::dispatchMain(again);
        };
        os::dispatchMain(again);
        std::string busy;
        EXPECT_FALSE(tltest::runUntilIdle(200, &busy));
        EXPECT_EQ(busy, "events on the main thread keep coming");
        *keepGoing = false;
        // One last block is still queued and refers to the local function by reference; it has to
        // run, and see the switch off, before this scope ends.
        EXPECT_TRUE(tltest::runUntilIdle());
    }
    {
        SCOPED_TRACE("timers");
        tltest::ManualClockScope clock;
        auto timer = os::Timer::create();
        int firings = 0;
        // A one-shot timer that arms itself anew from its handler, unlike a repeating one, gives
        // the helper a new last timer each time. The cap of 1000000 firings ends the chain even if
        // the helper does not give up.
        timer->setHandler([&] {
            if (++firings < 1000000)
                timer->arm(1s, os::Duration::zero(), false);
        });
        timer->arm(1s, os::Duration::zero(), false);
        std::string busy;
        EXPECT_FALSE(tltest::runUntilIdle(200, &busy));
        EXPECT_EQ(busy, "timers on the manual clock keep being armed");
        EXPECT_GT(firings, 1);
        // The timer may still be armed after the helper gave up, and its handler refers to locals
        // of this block, so both are dropped here.
        timer->cancel();
        timer->setHandler(nullptr);
    }
}

}  // namespace
