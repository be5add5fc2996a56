#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace os {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Named notifications within the process. Observers run synchronously on the
// posting thread, in the order they were added. Adding or removing observers
// from inside an observer is allowed: an added observer is called from the
// next post on; a removed one is not called again, not even later in the
// post under way (its owner may be gone). Thread-safe.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification. `owner` groups observers so
    // that a screen can remove all of its own at once.
    Token addObserver(const QString& name, Observer observer, const void* owner = nullptr);
    void removeObserver(Token token);
    void removeObserversOwnedBy(const void* owner);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace os
