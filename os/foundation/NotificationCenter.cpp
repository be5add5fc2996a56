/*
 * Keeps observers in one list in the order they were added and delivers a post by copying the
 * matching entries under the lock, then calling them with the lock released. That lets an observer
 * add, remove or post in turn without deadlocking. Each copy shares its active flag with the
 * listed entry, which is how a removal reaches a post already under way.
 */
#include "os/foundation/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace os {

struct NotificationCenter::Impl {
    struct Entry {
        Token token;
        QString name;
        Observer observer;
        const void* owner;
        // Cleared on removal so that a post already under way skips it.
        std::shared_ptr<std::atomic<bool>> active;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
    Token nextToken = 1;

    template <typename Pred>
    void removeIf(Pred pred) {
        // Removed observers are destroyed outside the lock: what they captured
        // may remove further observers when it goes.
        std::vector<Entry> removed;
        // Must stay declared after `removed`: locals are destroyed in reverse order, so the mutex
        // is released before the observers are. The other way round, a captured object that
        // removes an observer in its destructor would lock the mutex twice.
        std::lock_guard lock(mutex);
        for (auto it = entries.begin(); it != entries.end();) {
            if (pred(*it)) {
                it->active->store(false);
                removed.push_back(std::move(*it));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

NotificationCenter::NotificationCenter() : impl_(new Impl) {}

NotificationCenter::~NotificationCenter() { delete impl_; }

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers may still be removed during static destruction.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer,
                                                          const void* owner) {
    std::lock_guard lock(impl_->mutex);
    const Token token = impl_->nextToken++;
    impl_->entries.push_back(
        {token, name, std::move(observer), owner, std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    impl_->removeIf([token](const Impl::Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserversOwnedBy(const void* owner) {
    // Null is the default owner of ungrouped observers, so matching it would remove all of them at
    // once.
    if (!owner)
        return;
    impl_->removeIf([owner](const Impl::Entry& e) { return e.owner == owner; });
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    std::vector<Impl::Entry> matching;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& e : impl_->entries)
            if (e.name.isEmpty() || e.name == name)
                matching.push_back(e);
    }
    const Notification notification{name, object, userInfo};
    for (const auto& e : matching) {
        if (e.active->load() && e.observer)
            e.observer(notification);
    }
}

}  // namespace os
