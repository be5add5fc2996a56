// Tests that need fixed loopback ports (127.0.0.1:1935, :80) or must prove
// that nothing leaves the machine run again in a network namespace of their
// own (`unshare -n`, loopback up).
#ifndef TESTS_HALVIC_PEERS_OWN_NETWORK_NAMESPACE_H
#define TESTS_HALVIC_PEERS_OWN_NETWORK_NAMESPACE_H

#include <gtest/gtest.h>

#include <string>

namespace hvtest {

// True when this process is the copy started inside a network namespace of
// its own (loopback up), where servers may listen on 127.0.0.1:1935.
bool InOwnNetworkNamespace();
// Runs the current test again in a new network namespace (`unshare -n`, as
// root) and returns its exit status in outStatus; false with a reason when
// namespaces cannot be made here.
bool RunTestInOwnNetworkNamespace(int& outStatus, std::string& outReason);

}  // namespace hvtest

// At the top of a test that needs 127.0.0.1:1935: the test body runs only in
// the copy started in its own network namespace; here it is skipped with the
// reason when namespaces cannot be made.
#define HV_RUN_IN_OWN_NETWORK_NAMESPACE()                                         \
    do {                                                                        \
        if (!::hvtest::InOwnNetworkNamespace()) {                               \
            int hvStatus_ = 0;                                                  \
            std::string hvReason_;                                              \
            if (!::hvtest::RunTestInOwnNetworkNamespace(hvStatus_, hvReason_))  \
                GTEST_SKIP() << hvReason_;                                      \
            return;                                                             \
        }                                                                       \
    } while (0)

#endif
