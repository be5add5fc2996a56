#pragma once

#include "demo/ImSocketServer.h"

namespace tltest {

// The demo school's IM service (demo/ImSocketServer.h) on a free loopback
// port, outside demo mode and serving on the test's thread: the IM client's
// and the server's work interleave in one event loop, in a fixed order.
class ImServer : public demo::ImSocketServer {
public:
    ImServer() : demo::ImSocketServer(0, Threading::OwnersThread) {}
};

}  // namespace tltest
