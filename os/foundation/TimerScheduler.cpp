#include "os/foundation/TimerScheduler.h"

#include "os/foundation/Dispatch.h"

#include <QtDebug>

#include <algorithm>
#include <thread>

namespace os::detail {
namespace {

// Shorter repeat intervals would let one advance() spin without end.
constexpr Duration kMinimumInterval = std::chrono::milliseconds(1);
// Longer delays and intervals wait this long: deadlines stay far from the
// clock's range, so adding them to the time never overflows.
constexpr Duration kLongestWait = std::chrono::hours(24 * 365 * 100);

TimePoint steadyNow() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

}  // namespace

TimerScheduler& TimerScheduler::instance() {
    // Never destroyed: its thread and queued firings may outlive static destruction.
    static TimerScheduler* scheduler = new TimerScheduler;
    return *scheduler;
}

TimerScheduler::TimerScheduler() {
    std::thread([this] { runTimerThread(); }).detach();
}

TimePoint TimerScheduler::nowLocked() const { return manual_ ? manualNow_ : steadyNow() + systemOffset_; }

TimePoint TimerScheduler::now() {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

void TimerScheduler::useManualClock() {
    std::lock_guard lock(mutex_);
    if (manual_)
        return;
    manualNow_ = nowLocked();
    manual_ = true;
    wake_.notify_all();
}

void TimerScheduler::useSystemClock() {
    std::lock_guard lock(mutex_);
    if (!manual_)
        return;
    // Time goes on from where the manual clock stood: never backwards.
    systemOffset_ = manualNow_ - steadyNow();
    manual_ = false;
    wake_.notify_all();
}

bool TimerScheduler::isManual() {
    std::lock_guard lock(mutex_);
    return manual_;
}

void TimerScheduler::advance(Duration by) {
    TimePoint target;
    {
        std::lock_guard lock(mutex_);
        if (!manual_) {
            qWarning("os::clock::advance: the manual clock is not in use");
            return;
        }
        target = manualNow_ + std::max(by, Duration::zero());
    }
    for (;;) {
        Firing firing;
        {
            std::lock_guard lock(mutex_);
            if (!manual_)
                return;
            const auto first = schedule_.begin();
            if (first == schedule_.end() || first->first.first > target) {
                manualNow_ = std::max(manualNow_, target);
                return;
            }
            manualNow_ = std::max(manualNow_, first->first.first);
            firing = takeFirstLocked(manualNow_, false);
        }
        deliver(firing, true);
    }
}

std::optional<TimePoint> TimerScheduler::nextFirstFiring() {
    std::lock_guard lock(mutex_);
    for (const auto& [key, state] : schedule_) {
        if (!state->repeats || !state->firedSinceArmed)
            return key.first;
    }
    return std::nullopt;
}

void TimerScheduler::unscheduleLocked(TimerState& state) {
    if (state.armed)
        schedule_.erase(state.key);
    state.armed = false;
}

void TimerScheduler::arm(const std::shared_ptr<TimerState>& state, Duration delay, Duration interval,
                         bool repeats) {
    std::lock_guard lock(mutex_);
    unscheduleLocked(*state);
    ++state->generation;
    state->interval = std::min(repeats ? std::max(interval, kMinimumInterval) : interval, kLongestWait);
    state->repeats = repeats;
    state->armed = true;
    state->firedSinceArmed = false;
    state->key = {nowLocked() + std::clamp(delay, Duration::zero(), kLongestWait), nextSequence_++};
    schedule_.emplace(state->key, state);
    if (!manual_ && (threadWait_ == Wait::Forever || (threadWait_ == Wait::Until && state->key.first < threadWakesAt_)))
        wake_.notify_all();
}

void TimerScheduler::cancel(TimerState& state) {
    std::lock_guard lock(mutex_);
    unscheduleLocked(state);
    ++state.generation;
}

void TimerScheduler::setHandler(TimerState& state, std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        std::swap(state.handler, handler);
    }
    // The old handler goes outside the lock: it may hold the last reference to a timer.
}

bool TimerScheduler::isArmed(const TimerState& state) {
    std::lock_guard lock(mutex_);
    return state.armed;
}

TimerScheduler::Firing TimerScheduler::takeFirstLocked(TimePoint now, bool skipMissed) {
    const auto first = schedule_.begin();
    std::shared_ptr<TimerState> state = first->second;
    const TimePoint deadline = first->first.first;
    schedule_.erase(first);
    state->firedSinceArmed = true;
    if (state->repeats) {
        TimePoint next = deadline + state->interval;
        if (skipMissed && next <= now) {
            // The process was held up: keep the phase but drop the missed firings.
            const auto missed = (now - deadline) / state->interval;
            next = deadline + state->interval * (missed + 1);
        }
        state->key = {next, nextSequence_++};
        schedule_.emplace(state->key, state);
    } else {
        state->armed = false;
    }
    return {state, state->generation, state->queue};
}

void TimerScheduler::fire(const std::shared_ptr<TimerState>& state, std::uint64_t generation) {
    std::function<void()> handler;
    {
        TimerScheduler& self = instance();
        std::lock_guard lock(self.mutex_);
        if (state->generation != generation)
            return;  // cancelled or re-armed after this firing was handed over
        handler = state->handler;
    }
    // A default-mode timer on the main thread waits for the gesture to end;
    // firings that fall due meanwhile come as one.
    if (state->mode == RunLoopMode::Default && runloop::isTracking() && isMainThread()) {
        runloop::detail::deferUntilTrackingEnds(state.get(), [state, generation] { fire(state, generation); });
        return;
    }
    if (handler)
        handler();
}

void TimerScheduler::deliver(const Firing& firing, bool inlineOnMainThread) {
    Queue* queue = firing.queue ? firing.queue : &mainQueue();
    if (inlineOnMainThread && queue == &mainQueue() && isMainThread()) {
        fire(firing.state, firing.generation);
        return;
    }
    queue->async([state = firing.state, generation = firing.generation] { fire(state, generation); });
}

void TimerScheduler::runTimerThread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (manual_ || schedule_.empty()) {
            threadWait_ = Wait::Forever;
            wake_.wait(lock);
            threadWait_ = Wait::None;
            continue;
        }
        const TimePoint now = nowLocked();
        const TimePoint deadline = schedule_.begin()->first.first;
        if (deadline > now) {
            threadWait_ = Wait::Until;
            threadWakesAt_ = deadline;
            wake_.wait_until(lock, std::chrono::steady_clock::time_point(
                                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           (deadline - systemOffset_).time_since_epoch())));
            threadWait_ = Wait::None;
            continue;
        }
        {
            Firing firing = takeFirstLocked(now, true);
            lock.unlock();
            deliver(firing, false);
            // Released before locking again: it may hold the last reference to a timer.
        }
        lock.lock();
    }
}

}  // namespace os::detail
