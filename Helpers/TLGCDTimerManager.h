#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace os {
class Queue;
class Timer;
}  // namespace os

// What a new scheduling does with the actions already set on a named timer.
using TLGCDTimerActionOption = unsigned long;
// The new action replaces whatever the timer did.
constexpr TLGCDTimerActionOption TLAbandonPreviousAction = 0;
// The new action joins those waiting for the next firing.
constexpr TLGCDTimerActionOption TLMergePreviousAction = 1;

// Named repeating or one-shot timers shared by screens: a screen starts,
// re-arms and cancels a timer by its name. Handlers run on the queue the
// timer was created with. The registry may be used from any thread; no
// action runs or is released while the registry is locked, so an action (or
// what it holds) may schedule or cancel timers, its own included.
class TLGCDTimerManager {
public:
    using Action = std::function<void()>;

    static TLGCDTimerManager* sharedInstance();

    TLGCDTimerManager();
    ~TLGCDTimerManager();
    TLGCDTimerManager(const TLGCDTimerManager&) = delete;
    TLGCDTimerManager& operator=(const TLGCDTimerManager&) = delete;

    // Creates the timer `name` on `queue` (the global queue when null) or
    // re-arms the existing one (which keeps its queue): first firing after
    // `startDelay` seconds, then every `timeInterval` seconds while `repeats`.
    // Option 0 replaces the timer's action, option 1 merges `action` into the
    // next firing, any other value only re-arms.
    void scheduledDispatchTimerWithName(const QString& timerName, double timeInterval,
                                        double startDelay, os::Queue* queue, bool repeats,
                                        TLGCDTimerActionOption option, Action action);
    void cancelTimerWithName(const QString& timerName);
    void cancelAllTimer();

    // Appends `action` to the actions merged into `timerName`'s next firing.
    void cacheAction(Action action, const QString& timerName);
    void removeActionCacheForTimer(const QString& timerName);

    // Snapshots of the registry.
    QHash<QString, std::shared_ptr<os::Timer>> timerContainer() const;
    QHash<QString, QList<Action>> actionBlockCache() const;
    bool hasTimerWithName(const QString& timerName) const;
    std::shared_ptr<os::Timer> timerWithName(const QString& timerName) const;

private:
    // Shared with the timers' handlers (weakly), so that a handler firing
    // while the manager goes away finds nothing instead of a dangling manager.
    struct Registry;
    std::shared_ptr<Registry> registry_;
};
