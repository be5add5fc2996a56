#include "LumbrixClassroom/UTLHelpper.h"

#include "os/net/Reachability.h"

bool UTLHelpper::NetWorkIsOK() {
    // A host's reachability is answered from the route to it, which on this
    // platform is the internet connection's: one question answers both.
    return os::net::Reachability::shared().isReachable();
}
