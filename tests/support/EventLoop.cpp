#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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

}  // namespace tltest
