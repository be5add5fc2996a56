#include "tests/support/EventLoop.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tltest {

bool waitUntil(std::function<bool()> condition, int timeoutMs) {
    if (condition())
        return true;
    QElapsedTimer elapsed;
    elapsed.start();
    // Wakes the loop now and then to look at conditions that other threads
    // change without posting an event.
    QTimer wakeUp;
    wakeUp.setInterval(2);
    wakeUp.start();
    while (!condition()) {
        if (elapsed.elapsed() >= timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// Counts the events the main thread delivers to any object but the helper's
// own two.
class DeliveredEvents : public QObject {
public:
    DeliveredEvents(const QObject* wakeUp, const QObject* marker) : wakeUp_(wakeUp), marker_(marker) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* receiver, QEvent*) override {
        if (receiver != wakeUp_ && receiver != marker_)
            ++count;
        return false;
    }

    long long count = 0;

private:
    const QObject* wakeUp_;
    const QObject* marker_;
};

// Whether the rest found may move the manual clock to the next timer.
enum class ClockTimers { Run, Leave };

bool runUntilRest(int timeoutMs, std::string* busy, ClockTimers timers) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Wakes the loop while work on other threads (the network, background
    // queues) has not reported yet; its own events do not count.
    QTimer wakeUp;
    wakeUp.setInterval(2);
    QObject marker;
    DeliveredEvents delivered(&wakeUp, &marker);
    long long timersAdvanced = 0;
    for (;;) {
        const int requests = os::net::HttpClient::requestsInFlight();
        const int blocks = os::backgroundBlocksInFlight();
        if (elapsed.elapsed() >= timeoutMs) {
            if (busy) {
                if (requests > 0 || blocks > 0)
                    *busy = std::to_string(requests) + " HTTP request(s) in flight, " + std::to_string(blocks) +
                            " background block(s) queued or running";
                else if (timersAdvanced > 0)
                    *busy = "timers on the manual clock keep being armed";
                else
                    *busy = "events on the main thread keep coming";
            }
            return false;
        }
        if (requests > 0 || blocks > 0) {
            if (!wakeUp.isActive())
                wakeUp.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        wakeUp.stop();

        // One round: everything posted so far, up to a marker posted last.
        // Quiet when the marker was all that came.
        const long long before = delivered.count;
        auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(&marker, [reached] { *reached = true; }, Qt::QueuedConnection);
        while (!*reached && elapsed.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!*reached || delivered.count != before)
            continue;

        if (timers == ClockTimers::Run && os::clock::isManual()) {
            if (const auto next = os::clock::nextFirstFiring()) {
                ++timersAdvanced;
                os::clock::advance(std::max(*next - os::clock::now(), os::Duration::zero()));
                continue;
            }
        }
        return true;
    }
}

}  // namespace

bool runUntilIdle(int timeoutMs, std::string* busy) { return runUntilRest(timeoutMs, busy, ClockTimers::Run); }

bool runUntilQuiet(int timeoutMs, std::string* busy) { return runUntilRest(timeoutMs, busy, ClockTimers::Leave); }

void quiet(std::source_location where) {
    std::string busy;
    if (!runUntilQuiet(30000, &busy))
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "the app did not come to rest: " << busy;
}

void settle(std::source_location where) {
    std::string busy;
    if (!runUntilIdle(10000, &busy))
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "the app did not come to rest: " << busy;
}

}  // namespace tltest
