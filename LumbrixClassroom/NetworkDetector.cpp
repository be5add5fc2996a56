/*
 * Passes reachability changes to one owner callback. networkcheck registers an observer and
 * reports both monitors at once; later notifications take the same path through
 * updateInterfaceWithReachability, which filters by monitor, and report, which calls the owner and
 * logs. The monitors are created lazily and owned here, and notifications identify them by
 * address.
 */
#include "LumbrixClassroom/NetworkDetector.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "Lumbrix/LumbrixUTLHelpper.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/ReachabilityMonitor.h"

#include <QDebug>

namespace {

std::unique_ptr<os::net::ReachabilityMonitor> started(std::unique_ptr<os::net::ReachabilityMonitor> monitor) {
    monitor->startNotifier();
    return monitor;
}

}  // namespace

NetworkDetector::NetworkDetector() = default;

// The observer captures this, so it has to be removed before the members it uses are destroyed.
NetworkDetector::~NetworkDetector() {
    if (m_observer)
        os::NotificationCenter::defaultCenter().removeObserver(*m_observer);
}

QString NetworkDetector::watchedHost() {
    // A setting made only of spaces is trimmed to empty and counts as not set.
    const QString host = os::UserDefaults::standard().value(LumbrixUTLHelpper::kReachabilityHost).toString().trimmed();
    return host.isEmpty() ? LumbrixUTLHelpper::kReachabilityHost : host;
}

os::net::ReachabilityMonitor* NetworkDetector::hostReachability() {
    // The watched host is read only when the monitor is made; a later change of the setting
    // doesn't affect a running monitor.
    if (!m_hostReachability)
        m_hostReachability = started(os::net::ReachabilityMonitor::forHost(watchedHost()));
    return m_hostReachability.get();
}

os::net::ReachabilityMonitor* NetworkDetector::internetReachability() {
    if (!m_internetReachability)
        m_internetReachability = started(os::net::ReachabilityMonitor::forInternetConnection());
    return m_internetReachability.get();
}

// Not a plain read: the first call also creates and starts the host monitor.
int NetworkDetector::networkStatus() { return hostReachability()->currentReachabilityStatus(); }

void NetworkDetector::networkcheck() {
    // A second observer would report every change twice. Registering comes before the monitors are
    // first used below, so changes posted once they start are heard. Calling again only repeats
    // the two reports.
    if (!m_observer)
        m_observer = os::NotificationCenter::defaultCenter().addObserver(
            os::net::kReachabilityChangedNotification, [this](const os::Notification& note) {
                updateInterfaceWithReachability(note.object.value<os::net::ReachabilityMonitor*>());
            });
    updateInterfaceWithReachability(hostReachability());
    updateInterfaceWithReachability(internetReachability());
}

void NetworkDetector::updateInterfaceWithReachability(os::net::ReachabilityMonitor* monitor) {
    // Other monitors (the SDK's) post the same notification: only ours count.
    if (!monitor)
        return;
    // Compares with the stored pointers rather than the accessors, so a foreign notification
    // doesn't create a monitor. The null test above is needed because a monitor not yet made is
    // null too and would match.
    if (monitor == m_hostReachability.get()) {
        report(monitor);
        qCDebug(lcClassroom).noquote() << (monitor->connectionRequired()
                                   ? QStringLiteral("Cellular data network is available.\nInternet traffic will be "
                                                    "routed through it after a connection is established")
                                   : QStringLiteral("Cellular data network is active.\nInternet traffic will be "
                                                    "routed through it"));
    } else if (monitor == m_internetReachability.get()) {
        report(monitor);
    }
}

void NetworkDetector::report(os::net::ReachabilityMonitor* monitor) {
    const int status = monitor->currentReachabilityStatus();
    // The owner is told first and of every status, including one the switch below doesn't name.
    callback(status);
    switch (status) {
    case os::net::ReachabilityMonitor::ReachableViaWWAN:
        qCDebug(lcClassroom).noquote() << "WWAN";
        break;
    case os::net::ReachabilityMonitor::ReachableViaWiFi:
        qCDebug(lcClassroom).noquote() << QStringLiteral("wifi %1").arg(networkStatus());
        break;
    case os::net::ReachabilityMonitor::NotReachable:
        qCDebug(lcClassroom).noquote() << "NotReachable";
        break;
    default:
        break;
    }
}

// Without a block the status is dropped, so the owner should set it before networkcheck to get the
// first reports.
void NetworkDetector::callback(qint64 status) {
    if (m_networkChangeBlock)
        m_networkChangeBlock(status);
}
