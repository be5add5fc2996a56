#pragma once

// Whether the network can reach the outside world.
class UTLHelpper {
public:
    // YES when the internet connection is reachable by any means and the
    // probe host is reachable through it. Reachability of a host is the
    // routing question (no traffic is sent): with a route to the internet,
    // the host's answer is the connection's own.
    static bool NetWorkIsOK();
};
