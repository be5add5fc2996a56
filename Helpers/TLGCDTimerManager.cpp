#include "Helpers/TLGCDTimerManager.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

struct TLGCDTimerManager::Registry : std::enable_shared_from_this<Registry> {
    struct Entry {
        std::shared_ptr<os::Timer> timer;
        std::uint64_t id = 0;  // tells this timer from a later one of the same name
        std::uint64_t generation = 0;  // bumped by every scheduling of the name
    };

    void schedule(const QString& name, double interval, double delay, os::Queue* queue,
                  bool repeats, TLGCDTimerActionOption option, Action action) {
        std::lock_guard lock(mutex);
        auto it = timers.find(name);
        if (it == timers.end()) {
            Entry entry;
            entry.timer = os::Timer::create(queue ? queue : &os::globalQueue());
            entry.id = nextNumber++;
            it = timers.insert(name, entry);
        }
        Entry& entry = it.value();
        entry.generation = nextNumber++;

        std::weak_ptr<Registry> weak = weak_from_this();
        const std::uint64_t id = entry.id;
        if (option == TLMergePreviousAction) {
            if (action)
                actions[name].append(std::move(action));
            entry.timer->setHandler([weak, name, id, repeats]() {
                if (auto registry = weak.lock())
                    registry->fire(name, id, repeats, true, {});
            });
        } else if (option == TLAbandonPreviousAction) {
            actions.remove(name);
            entry.timer->setHandler([weak, name, id, repeats, action = std::move(action)]() {
                if (auto registry = weak.lock())
                    registry->fire(name, id, repeats, false, action);
            });
        }
        // Other options keep the handler as it is. The 0.1 s leeway of the
        // original timers only allowed late firings; ours fire on time.
        entry.timer->arm(os::seconds(std::max(0.0, delay)), os::seconds(std::max(0.0, interval)),
                         repeats);
    }

    void fire(const QString& name, std::uint64_t id, bool repeats, bool merged,
              const Action& single) {
        QList<Action> run;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.constFind(name);
            if (it == timers.cend() || it->id != id)
                return;  // cancelled while this firing was on its way
            generation = it->generation;
            if (merged)
                run = actions.take(name);
            else
                run.append(single);
        }
        for (const Action& action : run) {
            if (action)
                action();
        }
        if (!repeats)
            cancelIfCurrent(name, id, generation);
    }

    void cancelIfCurrent(const QString& name, std::uint64_t id, std::uint64_t generation) {
        std::shared_ptr<os::Timer> timer;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.find(name);
            if (it == timers.end() || it->id != id || it->generation != generation)
                return;  // re-armed or replaced meanwhile: not ours to end
            timer = it->timer;
            timers.erase(it);
            actions.remove(name);
        }
        timer->cancel();
    }

    void cancel(const QString& name) {
        std::shared_ptr<os::Timer> timer;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.find(name);
            if (it == timers.end())
                return;
            timer = it->timer;
            timers.erase(it);
            actions.remove(name);
        }
        // Outside the lock: a cancel may wait for a running handler, which
        // may itself be waiting for the registry.
        timer->cancel();
    }

    void cancelAll() {
        QHash<QString, Entry> cancelled;
        {
            std::lock_guard lock(mutex);
            cancelled.swap(timers);
            // Merged actions of cancelled timers must not run at a later
            // scheduling of the same name.
            for (auto it = cancelled.cbegin(); it != cancelled.cend(); ++it)
                actions.remove(it.key());
        }
        for (const Entry& entry : std::as_const(cancelled))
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
    std::lock_guard lock(registry_->mutex);
    registry_->actions.remove(timerName);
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
