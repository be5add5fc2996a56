/*
 * Timers are thin handles over the one process-wide TimerScheduler, which keeps the clock, the
 * lock and the deadlines. A handle and the schedule share one state object: arming enters it in
 * the schedule, and destroying the handle cancels it. dispatchAfter() uses the same kind of state
 * without a handle, so its caller has nothing to cancel it with.
 */
#include "os/foundation/Timer.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/TimerScheduler.h"

namespace os {
namespace {

using detail::TimerScheduler;
using detail::TimerState;

class ClockTimer final : public Timer {
public:
    ClockTimer(Queue* queue, RunLoopMode mode) : state_(std::make_shared<TimerState>()) {
        state_->queue = queue ? queue : &mainQueue();
        state_->mode = mode;
    }
    // While armed, the schedule holds the state too, so releasing state_ alone would leave the
    // timer firing.
    ~ClockTimer() override { TimerScheduler::instance().cancel(*state_); }

    void setHandler(Handler handler) override { TimerScheduler::instance().setHandler(*state_, std::move(handler)); }
    void arm(Duration delay, Duration interval, bool repeats) override {
        TimerScheduler::instance().arm(state_, delay, interval, repeats);
    }
    void cancel() override { TimerScheduler::instance().cancel(*state_); }
    bool isArmed() const override { return TimerScheduler::instance().isArmed(*state_); }
    Queue* queue() const override { return state_->queue; }

private:
    std::shared_ptr<TimerState> state_;
};

}  // namespace

std::shared_ptr<Timer> Timer::create(Queue* queue, RunLoopMode mode) {
    return std::make_shared<ClockTimer>(queue, mode);
}

std::shared_ptr<Timer> Timer::schedule(Duration delay, Duration interval, bool repeats, Handler handler,
                                       Queue* queue, RunLoopMode mode) {
    auto timer = create(queue, mode);
    // The handler goes in before arming: with a zero delay the timer may fire at once, and a
    // firing that finds no handler does nothing.
    timer->setHandler(std::move(handler));
    timer->arm(delay, interval, repeats);
    return timer;
}

void dispatchAfter(Duration delay, std::function<void()> block, Queue* queue) {
    // Held by the schedule alone until it fires.
    auto state = std::make_shared<TimerState>();
    state->queue = queue ? queue : &mainQueue();
    state->handler = std::move(block);
    TimerScheduler::instance().arm(state, delay, Duration::zero(), false);
}

}  // namespace os
