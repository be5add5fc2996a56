#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace os::net {

// Network reachability, as the app watches it.
class Reachability {
public:
    enum class Status { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using ChangeHandler = std::function<void(Status)>;

    static Reachability& shared();

    Status status() const;
    bool isReachable() const;
    bool isReachableViaWWAN() const;

    // Posted on the main thread (no object, user info "status": the Status
    // as an int) on every change after startNotifier(), for any number of
    // observers.
    static inline const QString kChangedNotification = QStringLiteral("os.net.ReachabilityChanged");
    // From now on every change of status() is posted; also watches the system
    // (when called on the main thread). Idempotent.
    void startNotifier();

    // The one handler runs on the main thread on every change while monitoring.
    void setChangeHandler(ChangeHandler handler);
    void startMonitoring();
    void stopMonitoring();

    // Tests: a fixed status that replaces what the system reports (and is
    // announced like a real change); nullopt returns to the system's.
    void setOverride(std::optional<Status> status);

    Reachability();
    ~Reachability();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace os::net
