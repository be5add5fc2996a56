#pragma once

#include "os/foundation/Clock.h"
#include "os/foundation/RunLoop.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace os {
class Queue;
}

namespace os::detail {

// One timer's schedule; every field is guarded by the scheduler's mutex.
struct TimerState {
    std::function<void()> handler;
    Queue* queue = nullptr;
    Duration interval{0};
    bool repeats = false;
    RunLoopMode mode = RunLoopMode::Common;  // set at creation, then read-only
    bool armed = false;
    bool firedSinceArmed = false;  // a repeating timer has had its first firing
    // Bumped by every arm and cancel: firings already handed to a queue carry
    // the generation they were made for and are dropped when it moved on.
    std::uint64_t generation = 0;
    std::pair<TimePoint, std::uint64_t> key{};  // position in the schedule while armed
};

// The one clock (steady or manual) and the schedule of every os::Timer.
// A timer thread fires due timers in system mode; advance() does in manual mode.
class TimerScheduler {
public:
    static TimerScheduler& instance();

    TimePoint now();
    void useManualClock();
    void useSystemClock();
    bool isManual();
    void advance(Duration by);
    std::optional<TimePoint> nextFirstFiring();

    void arm(const std::shared_ptr<TimerState>& state, Duration delay, Duration interval, bool repeats);
    void cancel(TimerState& state);
    void setHandler(TimerState& state, std::function<void()> handler);
    bool isArmed(const TimerState& state);

private:
    TimerScheduler();

    struct Firing {
        std::shared_ptr<TimerState> state;
        std::uint64_t generation;
        Queue* queue;
    };

    TimePoint nowLocked() const;
    void unscheduleLocked(TimerState& state);
    Firing takeFirstLocked(TimePoint now, bool skipMissed);
    void deliver(const Firing& firing, bool inlineOnMainThread);
    void runTimerThread();
    static void fire(const std::shared_ptr<TimerState>& state, std::uint64_t generation);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool manual_ = false;
    TimePoint manualNow_{};
    Duration systemOffset_{0};
    std::map<std::pair<TimePoint, std::uint64_t>, std::shared_ptr<TimerState>> schedule_;
    std::uint64_t nextSequence_ = 1;
    // What the timer thread waits for: a new timer wakes it only when it is
    // due before that (a wake-up costs a round through the thread, and
    // timers armed and cancelled at a high rate seldom come first).
    enum class Wait { None, Forever, Until };
    Wait threadWait_ = Wait::None;  // None: the thread is running and looks again
    TimePoint threadWakesAt_{};
};

}  // namespace os::detail
