#pragma once

#include "os/net/Reachability.h"

#include <QMetaType>
#include <QString>

#include <memory>

namespace os::net {

// Posted on the main thread by a started monitor whenever its status
// changes; the object is the monitor (a ReachabilityMonitor*).
inline const QString kReachabilityChangedNotification = QStringLiteral("kNetworkReachabilityChangedNotification");

// A reachability monitor for a named host or for the internet connection,
// on Reachability::shared() (a desktop reaches every host its network
// reaches). Any number of monitors may watch at once. Main thread.
class ReachabilityMonitor {
public:
    // The monitor's statuses (not Reachability::Status's numbering).
    enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static std::unique_ptr<ReachabilityMonitor> forHost(const QString& hostName);
    static std::unique_ptr<ReachabilityMonitor> forInternetConnection();
    ~ReachabilityMonitor();
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    // Starts posting kReachabilityChangedNotification; true once started.
    bool startNotifier();
    void stopNotifier();

    // 0 not reachable, 1 Wi-Fi or wired, 2 cellular.
    int currentReachabilityStatus() const;
    // True while the status is not yet known: a connection would first have
    // to be established.
    bool connectionRequired() const;
    // Empty for the internet connection's monitor.
    const QString& hostName() const { return hostName_; }

private:
    explicit ReachabilityMonitor(QString hostName);
    void changed();

    QString hostName_;
    quint64 observer_ = 0;
    bool started_ = false;
};

}  // namespace os::net

Q_DECLARE_METATYPE(os::net::ReachabilityMonitor*)
