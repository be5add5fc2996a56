#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tltest {

// What a program printed and how it ended.
struct ProgramOutput {
    int exitCode = -1;  // -1: it did not start, crashed or did not finish in time
    QByteArray out;
    QByteArray err;
};

// Runs `program` (found on PATH) with `args`, without a shell and with
// standard input closed, to its end (bounded by `timeoutMs`, then killed).
ProgramOutput runProgram(const QString& program, const QStringList& args,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                         int timeoutMs = 60000);

// One reply as curl received it.
struct CurlReply {
    int exitCode = -1;  // curl's: 0 a reply came, 7 no connection
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QByteArray error;  // curl's standard error

    QByteArray header(const QByteArray& name) const { return headers.value(name); }
};

// "curl -sS --path-as-is <args> <url>": the target goes out exactly as
// written, ".." and escapes included.
CurlReply curl(const QString& url, const QStringList& args = {});

// Whether `after`, asked of a stopped server's address, shows that server no
// longer answers there: the freed port can be taken by another program at
// once, so only a reply with what the server `served` counts against it.
inline bool answersNoLonger(const CurlReply& after, const CurlReply& served) {
    return after.exitCode != 0 || after.body != served.body;
}

}  // namespace tltest
