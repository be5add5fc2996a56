// A test program as the suite builds them, for the tests of what every
// program does before its tests: one test skips, one writes into its home
// and leaves a temporary folder behind, one forks a child that exits.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // A temporary folder the test never takes down.
    const char* temp = std::getenv("TMPDIR");
    ASSERT_NE(temp, nullptr);
    std::string left = std::string(temp) + "/left-XXXXXX";
    ASSERT_NE(mkdtemp(left.data()), nullptr);
    std::cout << "probe left: " << left << "\n";
}

TEST(Probe, ForksAChildThatExits) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::exit(0);  // runs the exit handlers the parent registered
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    struct stat home {};
    EXPECT_EQ(stat(std::getenv("HOME"), &home), 0) << "the child took its parent's scratch home down";
}
