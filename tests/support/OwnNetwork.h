#pragma once

#include <QTcpServer>

#include <memory>
#include <vector>

namespace tltest {

// For a test that needs a fixed port, or a network with no port left: runs
// the test that is running again, alone, in a copy of this program inside
// a network namespace of its own (`unshare -n`, the loopback interface up).
// In that copy it returns true and the test goes on; in the first run it
// checks that the copy passed and returns false (the test then returns).
bool runsInOwnNetwork();

// In a network of its own only: while it lives, no port of 127.0.0.1 can be
// bound, 0 (any free port) and the given ones included. The range of free
// ports shrinks to one port, which it holds with the others.
class NoFreePort {
public:
    explicit NoFreePort(const std::vector<int>& ports = {});
    ~NoFreePort();
    NoFreePort(const NoFreePort&) = delete;
    NoFreePort& operator=(const NoFreePort&) = delete;

    // Whether every port is held.
    bool holds() const { return holds_; }

private:
    std::vector<std::unique_ptr<QTcpServer>> holders_;
    QByteArray range_;
    bool holds_ = false;
};

}  // namespace tltest
