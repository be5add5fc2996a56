#pragma once

#include <QString>

// Whether the device has a usable network: the internet reachable over
// Wi-Fi (a wired link counts as Wi-Fi). Asked afresh at each call.
class LumbrixUTLHelpper {
public:
    static bool NetWorkIsOK();
    // The setting that names the host the SDK's reachability monitors watch
    // (LumbrixConfig::reachabilityHost()).
    static inline const QString kReachabilityHost = QStringLiteral("LumbrixReachabilityHost");
};
