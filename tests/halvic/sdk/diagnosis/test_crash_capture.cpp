/*
 * Crash handling is tried in a child process, because the signals under test would end the test
 * runner itself. A test gives the child a list of steps, then judges it from outside by its wait
 * status, the files in its folder and the settings dumped to results.txt. One DiagnosisChildRun
 * keeps its folders between runs, so a second run finds what a crashed first run left.
 */
#include "tests/halvic/sdk/diagnosis/DiagnosisChild.h"

#include <gtest/gtest.h>

#include <QFile>

#include <signal.h>

namespace {

bool diedBy(int status, int signalNumber)
{
    // WTERMSIG has a meaning only once WIFSIGNALED holds, so the order of the two matters.
    return WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}

TEST(CrashCapture, AnAbortLeavesTheStackAndTheNextInstallationRecordsIt)
{
    DiagnosisChildRun child;
    const int status = child.run({"install", "dump:isException", "abort"});
    EXPECT_TRUE(diedBy(status, SIGABRT)) << status;
    // Named by the kernel's clock moved to the child's wall time when the
    // handler was installed: the seconds the child ran since then count.
    const QStringList stacks = child.files(QStringLiteral("stack-*"));
    ASSERT_EQ(stacks.size(), 1) << stacks.join(' ').toStdString();
    const QString stackName = stacks.front();
    // "stack-" is 6 characters long; the 14 after it are the date and time to the second.
    const QString stamp = stackName.mid(6, 14);
    EXPECT_EQ(stackName, "stack-" + stamp + ".log");
    EXPECT_GE(stamp, DiagnosisChildRun::stamp14(0));
    EXPECT_LT(stamp, DiagnosisChildRun::stamp14(-3600));
    const QByteArray stack = readFile(child.folder() + "/" + stackName);
    EXPECT_TRUE(stack.startsWith("Stack:\n")) << stack.toStdString();
    EXPECT_GT(stack.count('\n'), 3);
    EXPECT_TRUE(stack.contains("diagnosis_child"));

    ASSERT_TRUE(DiagnosisChildRun::endedWell(child.run({"install", "dump:isException"})));
    // results.txt grows over both runs: the aborted one saw no flag yet, the next installation set
    // it.
    EXPECT_EQ(readFile(child.root() + "/results.txt"), "isException=\nisException=YES\n");
    EXPECT_TRUE(child.files(QStringLiteral(".crashed")).isEmpty());
}

TEST(CrashCapture, ASecondInstallationChangesNothing)
{
    DiagnosisChildRun child;
    // Had the second call installed again, the abort would leave a stack.
    const int status = child.run({"install", "default:abrt", "install", "abort"});
    EXPECT_TRUE(diedBy(status, SIGABRT)) << status;
    EXPECT_TRUE(child.files(QStringLiteral("stack-*")).isEmpty());
}

TEST(CrashCapture, ABrokenPipeNoLongerEndsTheProcess)
{
    DiagnosisChildRun child;
    // Without an installation the same step is fatal, which proves that the pipe really is broken.
    EXPECT_TRUE(diedBy(child.run({"pipe"}), SIGPIPE));
    EXPECT_TRUE(DiagnosisChildRun::endedWell(child.run({"install", "pipe"})));
    EXPECT_TRUE(child.files(QStringLiteral("stack-*")).isEmpty());
}

TEST(CrashCapture, AnExceptionWithoutDetailsWritesPlaceholdersAndTheFlag)
{
    DiagnosisChildRun child;
    ASSERT_TRUE(DiagnosisChildRun::endedWell(child.run({"exception", "dump:isException"})));
    const QString stackName = "stack-" + DiagnosisChildRun::stamp14(0) + ".log";
    EXPECT_EQ(readFile(child.folder() + "/" + stackName), "(null)\n,(null)\n,(null)\n,(null)\n");
    EXPECT_EQ(readFile(child.root() + "/results.txt"), "isException=YES\n");
}

}  // namespace
