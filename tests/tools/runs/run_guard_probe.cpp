// A test program as the suite builds them, for the tests of what every
// program does before its tests: one test skips, one writes into its home.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(Probe, Skips) { GTEST_SKIP() << "the probe has nothing to run here"; }

TEST(Probe, WritesIntoItsHome) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    std::cout << "probe home: " << home << "\n";
    std::ofstream(std::string(home) + "/probe-was-here") << "x";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    ASSERT_NE(cache, nullptr);
    std::cout << "probe cache: " << cache << "\n";
}
