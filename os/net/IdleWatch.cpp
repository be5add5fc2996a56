#include "os/net/IdleWatch.h"

#include "os/foundation/Timer.h"

#include <algorithm>

namespace os::net::detail {

IdleWatch& IdleWatch::main() {
    // Never destroyed: its timer may still be armed while statics go.
    static IdleWatch* watch = new IdleWatch;
    return *watch;
}

void IdleWatch::watch(IdleWatched& watched) {
    if (watched.watchIndex_ != IdleWatched::kUnwatched) return;
    watched.watchIndex_ = watched_.size();
    watched_.push_back(&watched);
    const os::TimePoint deadline = watched.idleSince + watched.idleBound;
    if (!armedFor_ || deadline < *armedFor_) armFor(deadline);
}

void IdleWatch::unwatch(IdleWatched& watched) {
    const std::size_t index = watched.watchIndex_;
    if (index == IdleWatched::kUnwatched) return;
    watched.watchIndex_ = IdleWatched::kUnwatched;
    if (index + 1 != watched_.size()) {
        watched_[index] = watched_.back();
        watched_[index]->watchIndex_ = index;
    }
    watched_.pop_back();
    if (!armedFor_) return;
    if (watched_.empty()) {
        timer_->cancel();
        armedFor_.reset();
        return;
    }
    // Armed for the bound that went, the timer fires early and aims again
    // at the earliest one left (onTimer): cheaper than aiming it again at
    // every request's end while others run.
}

void IdleWatch::armFor(os::TimePoint deadline) {
    if (!timer_) {
        timer_ = os::Timer::create();
        timer_->setHandler([this] { onTimer(); });
    }
    armedFor_ = deadline;
    timer_->arm(std::max(deadline - os::clock::now(), os::Duration::zero()), os::Duration::zero(), false);
}

void IdleWatch::onTimer() {
    armedFor_.reset();
    // One at a time: a time-out may end other requests.
    for (;;) {
        const os::TimePoint now = os::clock::now();
        const auto idle = std::find_if(watched_.begin(), watched_.end(), [now](const IdleWatched* w) {
            return now - w->idleSince >= w->idleBound;
        });
        if (idle == watched_.end()) break;
        IdleWatched& timedOut = **idle;
        unwatch(timedOut);
        timedOut.idleTimedOut();
    }
    if (watched_.empty()) return;
    os::TimePoint next = watched_.front()->idleSince + watched_.front()->idleBound;
    for (const IdleWatched* w : watched_) next = std::min(next, w->idleSince + w->idleBound);
    // A request watched from inside a time-out may have armed it for later.
    if (!armedFor_ || next < *armedFor_) armFor(next);
}

}  // namespace os::net::detail
