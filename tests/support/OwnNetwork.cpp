#include "tests/support/OwnNetwork.h"

#include "tests/support/Programs.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tltest {

namespace {

// Set in the copy that runs in a network of its own.
constexpr char kOwnNetworkVariable[] = "TL_TEST_OWN_NETWORK";
// The copy's bound: a test that caches and plays a lesson takes the longest.
constexpr int kCopyTimeoutMs = 120000;

}  // namespace

bool runsInOwnNetwork() {
    if (!qEnvironmentVariableIsEmpty(kOwnNetworkVariable))
        return true;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOwnNetworkVariable, QStringLiteral("1"));
    const ProgramOutput run = runProgram(
        QStringLiteral("unshare"),
        {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())},
        environment, kCopyTimeoutMs);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
    return false;
}

}  // namespace tltest
