#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tltest {

// The value of a future filled by a completion on another thread; a bounded
// wait (a safety bound, not a wait for a timer) that fails the test when the
// completion never comes.
template <typename T>
T waitFor(std::future<T>& future) {
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        ADD_FAILURE() << "completion never came";
    return future.get();
}

}  // namespace tltest
