/*
 * Points HOME at a temporary folder with a generated setup.cfg, and on destruction restores HOME
 * before deleting that folder.
 */
#include "tls_test_ca_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "util.h"

namespace hvtest {

ScopedCoreConfig::ScopedCoreConfig(const std::vector<std::string>& inGeneralLines)
{
    // Remembers whether HOME was set at all, since an unset variable must not come back as an
    // empty one.
    if (const char* home = getenv("HOME")) {
        m_hadHome = true;
        m_oldHome = home;
    }
    m_home = MakeTempFolder("halvic-home-");
    std::filesystem::create_directories(m_home + "/conf");
    std::ofstream cfg(m_home + "/conf/setup.cfg");
    cfg << "[general]\n";
    for (const std::string& line : inGeneralLines)
        cfg << line << "\n";
    cfg.close();
    setenv("HOME", m_home.c_str(), 1);
    ResetHomeDir();
}

ScopedCoreConfig::~ScopedCoreConfig()
{
    if (m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    ResetHomeDir();
    RemoveTree(m_home);
}

}  // namespace hvtest
