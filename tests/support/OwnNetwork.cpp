/*
 * Lets a test run itself again in a separate network namespace and there use up the free ports.
 * The environment variable tells the two runs apart: runsInOwnNetwork() sets it for the copy, and
 * NoFreePort does nothing without it.
 */
#include "tests/support/OwnNetwork.h"

#include "tests/support/Programs.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tltest {

namespace {

// Set in the copy that runs in a network of its own.
constexpr char kOwnNetworkVariable[] = "TL_TEST_OWN_NETWORK";
constexpr char kPortRangeFile[] = "/proc/sys/net/ipv4/ip_local_port_range";
constexpr int kOnlyFreePort = 40000;

bool writeRange(const QByteArray& range) {
    QFile file(QString::fromLatin1(kPortRangeFile));
    return file.open(QIODevice::WriteOnly) && file.write(range) == range.size();
}

}  // namespace

bool runsInOwnNetwork() {
    if (!qEnvironmentVariableIsEmpty(kOwnNetworkVariable))
        return true;
    // Null outside a running test, so this must be called from a test's body.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOwnNetworkVariable, QStringLiteral("1"));
    // The shell takes the program's path as $0 and the filter as $@; exec then replaces the shell,
    // so the exit code is the test program's.
    const ProgramOutput run = runProgram(
        QStringLiteral("unshare"),
        {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())},
        environment);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // A filter that matches no test also exits with 0, so the output must show that one test
    // passed.
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
    return false;
}

NoFreePort::NoFreePort(const std::vector<int>& ports) {
    // The range is the namespace's own: the machine's stays as it is.
    if (qEnvironmentVariableIsEmpty(kOwnNetworkVariable))
        return;
    QFile current(QString::fromLatin1(kPortRangeFile));
    if (!current.open(QIODevice::ReadOnly))
        return;
    range_ = current.readAll();
    if (!writeRange(QByteArray::number(kOnlyFreePort) + ' ' + QByteArray::number(kOnlyFreePort) + '\n'))
        return;
    holds_ = true;
    // The given ports come first, then 0 takes what the range still offers: {8080} holds 8080 and
    // then 40000. One failed listen leaves holds_ false.
    std::vector<int> held = ports;
    held.push_back(0);
    for (int port : held) {
        auto holder = std::make_unique<QTcpServer>();
        holds_ &= holder->listen(QHostAddress::LocalHost, quint16(port));
        holders_.push_back(std::move(holder));
    }
}

NoFreePort::~NoFreePort() {
    holders_.clear();
    if (!range_.isEmpty())
        writeRange(range_);
}

}  // namespace tltest
