#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the diagnosis child over a data root of its own, in a fixed time zone
// and at a fixed wall time, so that file names are known in advance.
class DiagnosisChildRun {
public:
    static constexpr qint64 kWallSeconds = 1800000000;  // 2027-01-15 08:00:00 UTC
    static inline const QByteArray kZone = "Asia/Shanghai";

    QString root() const { return dir_.path(); }
    QString folder() const { return dir_.path() + QStringLiteral("/Documents/Diagnosis"); }

    // Local time `secondsAgo` before the child's wall time, as "yyyyMMddHHmmss".
    static QString stamp14(qint64 secondsAgo)
    {
        return QDateTime::fromSecsSinceEpoch(kWallSeconds - secondsAgo, QTimeZone(kZone))
            .toString(QStringLiteral("yyyyMMddHHmmss"));
    }

    // The wait status of the child run with these steps (-1: it did not start).
    int run(const QStringList& steps) const
    {
        QList<QByteArray> args{DIAGNOSIS_CHILD, QFile::encodeName(root()), QByteArray::number(kWallSeconds)};
        for (const QString& step : steps)
            args.append(step.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        QList<QByteArray> env{"TZ=" + kZone};
        for (char** item = environ; *item; ++item) {
            if (std::strncmp(*item, "TZ=", 3) != 0)
                env.append(*item);
        }
        std::vector<char*> envp;
        for (QByteArray& item : env)
            envp.push_back(item.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, DIAGNOSIS_CHILD, nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    static bool endedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

    QStringList files(const QString& filter = QStringLiteral("*")) const
    {
        return QDir(folder()).entryList({filter}, QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir dir_;
};
