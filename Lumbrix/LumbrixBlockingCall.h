#pragma once

#include "Lumbrix/LumbrixLogger.h"
#include "os/foundation/Dispatch.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Runs an operation that reports once and waits on the calling thread for
// its report. On the main thread, whose event loop the report needs, the
// wait would never end: `refused` at once instead.
template <typename Value>
Value lumbrixBlockingCall(const std::function<void(std::function<void(const Value&)>)>& start, const Value& refused) {
    if (os::isMainThread()) {
        LUMBRIX_LOG("Lumbrix", "a blocking call is refused on the main thread");
        return refused;
    }
    struct Wait {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        Value value;
    };
    auto wait = std::make_shared<Wait>();
    start([wait](const Value& value) {
        std::lock_guard guard(wait->lock);
        wait->value = value;
        wait->finished = true;
        wait->done.notify_all();
    });
    std::unique_lock guard(wait->lock);
    wait->done.wait(guard, [&] { return wait->finished; });
    return wait->value;
}
