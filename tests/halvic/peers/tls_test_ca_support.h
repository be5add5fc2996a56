// The TLS tests' certificates (demo/halvic/TestCa.h) and a way to point the
// core's configuration file at the CA.
#ifndef TESTS_HALVIC_PEERS_TLS_TEST_CA_SUPPORT_H
#define TESTS_HALVIC_PEERS_TLS_TEST_CA_SUPPORT_H

#include <string>
#include <vector>

#include "demo/halvic/TestCa.h"

namespace hvtest {

// Gives the core a home folder of its own holding conf/setup.cfg with the
// given lines of section "general" (for example "CAFile=/path"), for the
// lifetime of the object; the previous HOME comes back afterwards.
class ScopedCoreConfig {
public:
    explicit ScopedCoreConfig(const std::vector<std::string>& inGeneralLines);
    ~ScopedCoreConfig();
    ScopedCoreConfig(const ScopedCoreConfig&) = delete;
    ScopedCoreConfig& operator=(const ScopedCoreConfig&) = delete;

    const std::string& Home() const { return m_home; }

private:
    std::string m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

}  // namespace hvtest

#endif
