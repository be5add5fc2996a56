#include "tests/support/Programs.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tltest {

ProgramOutput runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& environment,
                         int timeoutMs) {
    ProgramOutput output;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        output.err = process.errorString().toLocal8Bit();
        return output;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        output.exitCode = process.exitCode();
    }
    output.out = process.readAllStandardOutput();
    output.err = process.readAllStandardError();
    return output;
}

CurlReply curl(const QString& url, const QStringList& args) {
    CurlReply reply;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        reply.error = "no temporary folder";
        return reply;
    }
    const QString headFile = dir.filePath(QStringLiteral("head"));
    const ProgramOutput run = runProgram(QStringLiteral("curl"),
                                         QStringList{"-sS", "--path-as-is", "-D", headFile} + args + QStringList{url},
                                         QProcessEnvironment::systemEnvironment(), 30000);
    reply.exitCode = run.exitCode;
    reply.body = run.out;
    reply.error = run.err;

    QFile head(headFile);
    if (!head.open(QIODevice::ReadOnly))
        return reply;
    for (QByteArray line : head.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith("HTTP/")) {
            // The head of the next reply (after a 100 Continue, say).
            reply.headers.clear();
            const QList<QByteArray> parts = line.split(' ');
            reply.status = parts.value(1).toInt();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    return reply;
}

bool runsInOwnNetwork() {
    // Set in the copy that runs in a network of its own.
    static const char kOwnNetworkVariable[] = "TL_TEST_OWN_NETWORK";
    if (!qEnvironmentVariableIsEmpty(kOwnNetworkVariable))
        return true;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOwnNetworkVariable, QStringLiteral("1"));
    const ProgramOutput run = runProgram(
        QStringLiteral("unshare"),
        {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())},
        environment);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
    return false;
}

}  // namespace tltest
