// When a broken IM socket is opened again, on the manual clock: the pause
// follows the pace, a pause of 0 waits for the next turn of the main loop,
// and a newer connect round drops a reconnection still pending.
#include "TolvaneIM/TLIMReconnection.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ImReconnectionTest : public ::testing::Test {
protected:
    void TearDown() override { tltest::drainEvents(); }

    // The seconds the next schedule() waits before it reconnects: the clock
    // runs a second at a time until it does, 0 when it came on the next turn
    // of the main loop; -1 when it did not come within `bound` seconds.
    int measuredPause(int bound = 120) {
        const int before = reconnects_;
        reconnection_.schedule();
        if (reconnects_ != before)
            return -2;  // from inside the caller: never
        tltest::drainEvents();
        for (int seconds = 0; seconds <= bound; ++seconds) {
            if (reconnects_ == before + 1)
                return seconds;
            if (reconnects_ > before + 1)
                return -3;
            clock_.advanceSeconds(1);
        }
        return -1;
    }

    tltest::ManualClockScope clock_;
    int reconnects_ = 0;
    TLIMReconnection reconnection_{[this] { ++reconnects_; }};
};

TEST_F(ImReconnectionTest, ThePauseFollowsThePace) {
    const std::vector<int> expected{0, 1, 2, 4, 8, 16, 32, 60, 60};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reconnection_.pendingPauseSeconds(), expected[i]) << "before reconnection " << i;
        EXPECT_EQ(measuredPause(), expected[i]) << "reconnection " << i;
    }
}

TEST_F(ImReconnectionTest, AConnectionJoinedAWhileComesBackAtOnceAndOneJoinedJustNowWaits) {
    ASSERT_EQ(measuredPause(), 0);
    ASSERT_EQ(measuredPause(), 1);
    reconnection_.joined();
    clock_.advanceSeconds(TLIMReconnectPace::kSteadySeconds - 1);
    EXPECT_EQ(measuredPause(), 2) << "broke soon after joining";
    reconnection_.joined();
    clock_.advanceSeconds(TLIMReconnectPace::kSteadySeconds);
    EXPECT_EQ(measuredPause(), 0) << "stayed up a while";
    reconnection_.resetPace();
    EXPECT_EQ(measuredPause(), 0) << "afresh";
}

// A newer round drops what was pending, whether it waits for the main loop
// or for the timer; the new round's own reconnection still comes.
TEST_F(ImReconnectionTest, ANewerRoundDropsAPendingReconnection) {
    reconnection_.schedule();  // pause 0: on the next turn
    reconnection_.newRound();
    tltest::drainEvents();
    EXPECT_EQ(reconnects_, 0) << "at once";

    reconnection_.schedule();  // pause 1: by the timer
    reconnection_.newRound();
    tltest::settle();
    EXPECT_EQ(reconnects_, 0) << "by the timer";

    EXPECT_EQ(measuredPause(), 2) << "the new round reconnects";
    EXPECT_EQ(reconnects_, 1);
}

TEST_F(ImReconnectionTest, NothingComesAfterTheOwnerIsGone) {
    int calls = 0;
    auto gone = std::make_unique<TLIMReconnection>([&] { ++calls; });
    gone->schedule();  // on the next turn
    gone->schedule();  // by the timer, in a second
    gone.reset();
    tltest::settle();
    EXPECT_EQ(calls, 0);
}

}  // namespace
