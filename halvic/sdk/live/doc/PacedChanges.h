#pragma once

#include "halvic/sdk/kit/doc/AnnoModel.h"

#include "os/foundation/Clock.h"

#include <deque>
#include <functional>
#include <memory>

namespace os {
class Timer;
}

// Paces the single live changes of a page (one annotation each) so that a
// burst shows one change after another and a stroke sent in many small
// steps is seen growing. A change that comes more than 0.08 s after the
// last one drawn is drawn at once; the others wait in arrival order, the
// first of them 0.08 s from its arrival, then one every 0.08 s. The wait is
// bounded: steps of one stroke that follow each other while waiting merge
// into one, and a change that finds the queue full first draws the oldest
// waiting one. The drain is a default-mode timer: while a scroll view
// tracks a drag or a pinch it waits, and draws the change that came due
// once the gesture ends.
class PacedChanges {
public:
    static constexpr double kInterval = 0.08;
    static constexpr int kCapacity = 16;
    using Draw = std::function<void(const std::shared_ptr<hvkit::AnnoBase>&)>;

    explicit PacedChanges(Draw draw);
    ~PacedChanges();
    PacedChanges(const PacedChanges&) = delete;
    PacedChanges& operator=(const PacedChanges&) = delete;

    // A change (null: an empty change list, which waits its turn and draws nothing).
    void add(std::shared_ptr<hvkit::AnnoBase> change);
    // Drops every waiting change (a new page, another document).
    void clear();
    int waiting() const { return int(m_waiting.size()); }

private:
    bool mergeIntoLast(const std::shared_ptr<hvkit::AnnoBase>& change);
    void drawFirst();
    void armIn(os::Duration delay);
    void fire();

    Draw m_draw;
    std::deque<std::shared_ptr<hvkit::AnnoBase>> m_waiting;
    std::shared_ptr<os::Timer> m_timer;
    std::optional<os::TimePoint> m_lastDrawn;
};
