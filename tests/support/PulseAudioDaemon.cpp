#include "tests/support/PulseAudioDaemon.h"

#include "tests/support/Programs.h"

#include <QFile>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>

namespace tltest {

PulseAudioDaemon::PulseAudioDaemon(bool withSource) : m_withSource(withSource) {}

bool PulseAudioDaemon::start() {
    if (m_started)
        return QFile::exists(socketPath());  // a shared daemon asked again: it runs already
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    // Without a source there is no sink either: a sink's monitor would count as an input.
    QString config = QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n").arg(socketPath());
    if (m_withSource)
        config += QStringLiteral("load-module module-null-sink sink_name=silence\n"
                                 "load-module module-sine-source source_name=tone rate=8000 frequency=440\n"
                                 "set-default-source tone\n");
    QFile file(dir + QStringLiteral("/daemon.pa"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir);
    environment.remove(QStringLiteral("PULSE_SERVER"));
    const ProgramOutput out = runProgram(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("-F"), file.fileName(), QStringLiteral("--daemonize=yes"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=yes")},
        environment, 20000);
    if (out.exitCode != 0) {
        m_error = QString::fromUtf8(out.err);
        return false;
    }
    m_started = true;
    // The daemon forks only once it is listening.
    qputenv("PULSE_SERVER", QByteArray("unix:") + socketPath().toUtf8());
    return QFile::exists(socketPath());
}

PulseAudioDaemon::~PulseAudioDaemon() {
    if (!m_started)
        return;
    QFile pidFile(m_dir.path() + QStringLiteral("/pid"));
    if (pidFile.open(QIODevice::ReadOnly)) {
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    qunsetenv("PULSE_SERVER");
}

}  // namespace tltest
