// The main-thread classes take no locks: a call from another thread stops
// the process, naming the function, instead of racing.
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixWebView.h"

#include <gtest/gtest.h>
#include <thread>

namespace lumbrix_main_thread_test {
namespace {

template <class Call>
void onAnotherThread(Call call) {
    std::thread worker(call);
    worker.join();
}

TEST(LumbrixMainThreadDeathTest, CallsFromAnotherThreadStopTheProcessByName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(onAnotherThread([] { (void)LumbrixLivePlay::exists(); }), "exists called off the main thread");
    EXPECT_DEATH(onAnotherThread([] { (void)LumbrixSDK::shareInstance(); }), "shareInstance called off the main thread");
}

}  // namespace
}  // namespace lumbrix_main_thread_test
