/*
 * Reads the shared reachability monitor twice, so both the reachable flag and the Wi-Fi status
 * must hold for true.
 */
#include "Lumbrix/LumbrixUTLHelpper.h"

#include "os/net/Reachability.h"

bool LumbrixUTLHelpper::NetWorkIsOK() {
    os::net::Reachability& reachability = os::net::Reachability::shared();
    if (!reachability.isReachable())
        return false;
    // Mobile data alone is not enough.
    return reachability.status() == os::net::Reachability::Status::ReachableViaWiFi;
}
