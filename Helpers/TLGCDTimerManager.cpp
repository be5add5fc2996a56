#include "Helpers/TLGCDTimerManager.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

// Actions are only ever destroyed outside the registry's lock: what they hold
// may schedule or cancel timers when it goes.
struct TLGCDTimerManager::Registry : std::enable_shared_from_this<Registry> {
    struct Entry {
        std::shared_ptr<os::Timer> timer;
        std::uint64_t id = 0;          // tells this timer from a later one of the same name
        std::uint64_t generation = 0;  // bumped by every scheduling of the name
        // The handler as the last scheduling with option 0 or 1 set it.
        bool hasHandler = false;
        bool merged = false;
        bool repeats = false;
        Action action;
    };

    void schedule(const QString& name, double interval, double delay, os::Queue* queue,
                  bool repeats, TLGCDTimerActionOption option, Action action) {
        QList<Action> released;
        {
            std::lock_guard lock(mutex);
            auto it = timers.find(name);
            if (it == timers.end()) {
                Entry entry;
                entry.timer = os::Timer::create(queue ? queue : &os::globalQueue());
                entry.id = nextNumber++;
                // The timer always calls back into the registry, which knows
                // what the name's handler currently is.
                entry.timer->setHandler([weak = weak_from_this(), name, id = entry.id]() {
                    if (auto registry = weak.lock())
                        registry->fire(name, id);
                });
                it = timers.insert(name, entry);
            }
            Entry& entry = it.value();
            entry.generation = nextNumber++;

            if (option == TLMergePreviousAction) {
                if (action)
                    actions[name].append(std::move(action));
                released.append(std::exchange(entry.action, nullptr));
                entry.hasHandler = true;
                entry.merged = true;
                entry.repeats = repeats;
            } else if (option == TLAbandonPreviousAction) {
                released = actions.take(name);
                released.append(std::exchange(entry.action, std::move(action)));
                entry.hasHandler = true;
                entry.merged = false;
                entry.repeats = repeats;
            } else {
                released.append(std::move(action));  // other options keep the handler
            }
            // Whether the timer goes on after a firing is its handler's choice:
            // a re-arm under another option keeps the handler, and so keeps
            // repeating (or not) as that handler was scheduled.
            const bool goesOn = entry.hasHandler ? entry.repeats : repeats;
            // The 0.1 s leeway of the original timers only allowed late firings;
            // ours fire on time.
            entry.timer->arm(os::seconds(std::max(0.0, delay)),
                             os::seconds(std::max(0.0, interval)), goesOn);
        }
    }

    void fire(const QString& name, std::uint64_t id) {
        QList<Action> run;
        std::uint64_t generation = 0;
        bool repeats = true;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.constFind(name);
            if (it == timers.cend() || it->id != id || !it->hasHandler)
                return;  // cancelled while this firing was on its way, or no handler yet
            generation = it->generation;
            repeats = it->repeats;
            if (it->merged)
                run = actions.take(name);
            else
                run.append(it->action);
        }
        for (const Action& action : std::as_const(run)) {
            if (action)
                action();
        }
        if (!repeats)
            cancelIfCurrent(name, id, generation);
    }

    void cancelIfCurrent(const QString& name, std::uint64_t id, std::uint64_t generation) {
        Entry removed;
        QList<Action> released;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.find(name);
            if (it == timers.end() || it->id != id || it->generation != generation)
                return;  // re-armed or replaced meanwhile: not ours to end
            removed = std::move(it.value());
            timers.erase(it);
            released = actions.take(name);
        }
        removed.timer->cancel();
    }

    void cancel(const QString& name) {
        Entry removed;
        QList<Action> released;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.find(name);
            if (it == timers.end())
                return;
            removed = std::move(it.value());
            timers.erase(it);
            released = actions.take(name);
        }
        removed.timer->cancel();
    }

    void cancelAll() {
        QHash<QString, Entry> removed;
        QHash<QString, QList<Action>> released;
        {
            std::lock_guard lock(mutex);
            removed.swap(timers);
            // Merged actions of cancelled timers must not run at a later
            // scheduling of the same name.
            for (auto it = removed.cbegin(); it != removed.cend(); ++it)
                released.insert(it.key(), actions.take(it.key()));
        }
        for (const Entry& entry : std::as_const(removed))
            entry.timer->cancel();
    }

    mutable std::mutex mutex;
    QHash<QString, Entry> timers;
    QHash<QString, QList<Action>> actions;
    std::uint64_t nextNumber = 1;
};

TLGCDTimerManager* TLGCDTimerManager::sharedInstance() {
    // Never destroyed: timers may still fire on pool threads at exit.
    static TLGCDTimerManager* instance = new TLGCDTimerManager;
    return instance;
}

TLGCDTimerManager::TLGCDTimerManager() : registry_(std::make_shared<Registry>()) {}

TLGCDTimerManager::~TLGCDTimerManager() { registry_->cancelAll(); }

void TLGCDTimerManager::scheduledDispatchTimerWithName(const QString& timerName,
                                                       double timeInterval, double startDelay,
                                                       os::Queue* queue, bool repeats,
                                                       TLGCDTimerActionOption option,
                                                       Action action) {
    if (timerName.isEmpty())
        return;
    registry_->schedule(timerName, timeInterval, startDelay, queue, repeats, option,
                        std::move(action));
}

void TLGCDTimerManager::cancelTimerWithName(const QString& timerName) {
    registry_->cancel(timerName);
}

void TLGCDTimerManager::cancelAllTimer() { registry_->cancelAll(); }

void TLGCDTimerManager::cacheAction(Action action, const QString& timerName) {
    if (!action || timerName.isEmpty())
        return;
    std::lock_guard lock(registry_->mutex);
    registry_->actions[timerName].append(std::move(action));
}

void TLGCDTimerManager::removeActionCacheForTimer(const QString& timerName) {
    QList<Action> released;
    std::lock_guard lock(registry_->mutex);
    released = registry_->actions.take(timerName);
}

QHash<QString, std::shared_ptr<os::Timer>> TLGCDTimerManager::timerContainer() const {
    QHash<QString, std::shared_ptr<os::Timer>> snapshot;
    std::lock_guard lock(registry_->mutex);
    for (auto it = registry_->timers.cbegin(); it != registry_->timers.cend(); ++it)
        snapshot.insert(it.key(), it->timer);
    return snapshot;
}

QHash<QString, QList<TLGCDTimerManager::Action>> TLGCDTimerManager::actionBlockCache() const {
    std::lock_guard lock(registry_->mutex);
    return registry_->actions;
}

bool TLGCDTimerManager::hasTimerWithName(const QString& timerName) const {
    std::lock_guard lock(registry_->mutex);
    return registry_->timers.contains(timerName);
}

std::shared_ptr<os::Timer> TLGCDTimerManager::timerWithName(const QString& timerName) const {
    std::lock_guard lock(registry_->mutex);
    const auto it = registry_->timers.constFind(timerName);
    return it == registry_->timers.cend() ? nullptr : it->timer;
}
