/*
 * Runs outside programs to their end and collects what they printed; curl() builds on runProgram()
 * and turns the saved reply head into a status and headers. Failures come back in the result:
 * exitCode stays -1 unless the program ended normally.
 */
#include "tests/support/Programs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
        // Waits again so that the killed process is gone before its output is read; what it
        // printed until then is still returned.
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
    // The head goes to a file of its own, so standard output holds nothing but the body.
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
            // "HTTP/1.1 404 Not Found" gives 404; a line without a second part gives 0.
            reply.status = parts.value(1).toInt();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Skips the blank line that ends a head. "Content-Type: text/html" is stored as
        // "content-type" with "text/html"; when a name repeats, the last value stays.
        if (colon > 0)
            reply.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    return reply;
}

}  // namespace tltest
