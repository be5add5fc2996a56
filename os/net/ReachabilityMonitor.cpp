/*
 * Offers the shared Reachability as separate monitor objects that are started and stopped one by
 * one. A started monitor observes the shared change notification and posts its own in turn, with
 * itself as the sender. Status queries go straight to the shared object, so they also work on a
 * monitor that was never started, and all monitors give the same answer whatever host they were
 * made for.
 */
#include "os/net/ReachabilityMonitor.h"

#include "os/foundation/NotificationCenter.h"

namespace os::net {

namespace {

// Unknown is reported as NotReachable too; connectionRequired() is what tells the two apart.
int monitorStatus(Reachability::Status status) {
    switch (status) {
    case Reachability::Status::ReachableViaWiFi: return ReachabilityMonitor::ReachableViaWiFi;
    case Reachability::Status::ReachableViaWWAN: return ReachabilityMonitor::ReachableViaWWAN;
    case Reachability::Status::NotReachable:
    case Reachability::Status::Unknown: break;
    }
    return ReachabilityMonitor::NotReachable;
}

}  // namespace

ReachabilityMonitor::ReachabilityMonitor(QString hostName) : hostName_(std::move(hostName)) {}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::forHost(const QString& hostName) {
    return std::unique_ptr<ReachabilityMonitor>(new ReachabilityMonitor(hostName));
}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::forInternetConnection() {
    return std::unique_ptr<ReachabilityMonitor>(new ReachabilityMonitor(QString()));
}

// The observer captures `this`, so it must be removed before the monitor is gone.
ReachabilityMonitor::~ReachabilityMonitor() { stopNotifier(); }

bool ReachabilityMonitor::startNotifier() {
    // A second registration would overwrite `observer_`, leaving the first one impossible to
    // remove and each change posted twice.
    if (started_)
        return true;
    started_ = true;
    // Registered before the shared notifier starts, so that no change posted from then on is
    // missed.
    observer_ = NotificationCenter::defaultCenter().addObserver(Reachability::kChangedNotification,
                                                                [this](const Notification&) { changed(); });
    Reachability::shared().startNotifier();
    return true;
}

void ReachabilityMonitor::stopNotifier() {
    if (!started_)
        return;
    started_ = false;
    // Only this monitor's observer goes. The shared notifier keeps running, as other observers may
    // depend on it.
    NotificationCenter::defaultCenter().removeObserver(observer_);
}

// The sender is a plain pointer to this monitor, so a receiver must not keep it beyond the
// monitor's life.
void ReachabilityMonitor::changed() {
    // Every change of the network is one of the monitor's (its status or its
    // connection-required flag).
    NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, QVariant::fromValue(this));
}

int ReachabilityMonitor::currentReachabilityStatus() const {
    return monitorStatus(Reachability::shared().status());
}

bool ReachabilityMonitor::connectionRequired() const {
    return Reachability::shared().status() == Reachability::Status::Unknown;
}

}  // namespace os::net
