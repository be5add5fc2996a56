#pragma once

#include "demo/LumbrixProvider.h"

#include <QString>

namespace tltest {

// The Lumbrix provider of demo/, started once per test program on free
// loopback ports and stopped when the test run ends (before main returns).
class LumbrixProvider {
public:
    // The started provider (a test fails at once when it cannot start).
    static demo::LumbrixProvider& shared();
    // Writes the provider's app settings into os::UserDefaults::standard()
    // (the current data root's), so the SDK and os/net point at it.
    static void applySettings();
    // "https://127.0.0.1:PORT" + `path`.
    static QString pageUrl(const QString& path, bool secondary = false);
};

}  // namespace tltest
