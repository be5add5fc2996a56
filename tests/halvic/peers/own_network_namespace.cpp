/*
 * Runs the current gtest test a second time inside a new network namespace and reports the outcome
 * in the first process. The copy is this same executable, started with a filter for the one test
 * and a marker variable in its environment; the marker makes the copy run the test body instead of
 * starting another copy.
 */
#include "own_network_namespace.h"

#include <unistd.h>

#include <cstdlib>

#include "demo/live/ProgramRunner.h"

namespace hvtest {

namespace {

constexpr const char* kNamespaceEnv = "HV_TEST_OWN_NETNS";

}  // namespace

bool InOwnNetworkNamespace()
{
    const char* flag = getenv(kNamespaceEnv);
    return flag && std::string(flag) == "1";
}

bool RunTestInOwnNetworkNamespace(int& outStatus, std::string& outReason)
{
    if (geteuid() != 0) {
        outReason = "network namespaces need root here (unshare -n)";
        return false;
    }
    // A trial with a harmless command, so that a refusal becomes a reason to skip and not a failed
    // test.
    ProgramResult probe = RunProgram({"unshare", "-n", "true"}, 10000);
    if (probe.exitCode != 0) {
        outReason = "unshare -n is refused here: " + probe.err;
        return false;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    char self[4096];
    // readlink adds no terminator, so one byte is kept free for the one written below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        outReason = "the test program cannot find itself";
        return false;
    }
    self[n] = '\0';
    // The shell gets the program as $0 and the filter as $1, so neither is parsed as shell text,
    // and exec makes the exit status that of the test program.
    ProgramResult run = RunProgram({"unshare", "-n", "sh", "-c",
                                    std::string("ip link set lo up && ") + kNamespaceEnv + "=1 exec \"$0\" \"$1\"",
                                    self, "--gtest_filter=" + filter},
                                   240000);
    outStatus = run.exitCode;
    if (run.exitCode != 0)
        ADD_FAILURE() << "in its own network namespace:\n" << run.out << run.err;
    // True means that the copy was started, even if its test failed; that failure was added above.
    return true;
}

}  // namespace hvtest
