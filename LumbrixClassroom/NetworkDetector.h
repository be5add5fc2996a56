#pragma once

#include "os/foundation/NotificationCenter.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace os::net {
class ReachabilityMonitor;
}

// Watches the network for a classroom screen through two reachability
// monitors, one for a public host and one for the internet connection, and
// tells its owner every status either reports: 0 not reachable, 1 Wi-Fi,
// 2 cellular. A single change can therefore reach the owner twice. Main
// thread.
class NetworkDetector {
public:
    using NetworkChangeBlock = std::function<void(qint64 status)>;

    NetworkDetector();
    ~NetworkDetector();
    NetworkDetector(const NetworkDetector&) = delete;
    NetworkDetector& operator=(const NetworkDetector&) = delete;

    void setNetworkChangeBlock(NetworkChangeBlock block) { m_networkChangeBlock = std::move(block); }

    // The monitors, each made and started on first use.
    os::net::ReachabilityMonitor* hostReachability();
    os::net::ReachabilityMonitor* internetReachability();
    // The host monitor's status (0, 1 or 2).
    int networkStatus();
    // Starts watching both monitors and reports the host monitor, then the
    // internet monitor, once. Watching starts only once.
    void networkcheck();

    // The host the host monitor watches: the setting "LumbrixReachabilityHost"
    // when it names one, otherwise the host the SDK's own monitors watch.
    static QString watchedHost();

private:
    void updateInterfaceWithReachability(os::net::ReachabilityMonitor* monitor);
    void report(os::net::ReachabilityMonitor* monitor);
    void callback(qint64 status);

    NetworkChangeBlock m_networkChangeBlock;
    std::unique_ptr<os::net::ReachabilityMonitor> m_hostReachability;
    std::unique_ptr<os::net::ReachabilityMonitor> m_internetReachability;
    std::optional<os::NotificationCenter::Token> m_observer;
};
