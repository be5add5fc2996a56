#include "tests/support/PulseAudioDaemon.h"

#include "tests/support/EventLoop.h"

#include <QFile>
#include <QProcessEnvironment>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tltest {

namespace {

// Runs the daemon in the foreground, stops it when the test process is gone
// (the parent-death signal reaches this shell as TERM), then removes its
// folder. The log stays beside the folder only when the daemon failed.
//   $1 folder  $2 log  $3... the daemon's command
constexpr char kKeeperScript[] =
    "dir=$1; log=$2; shift 2\n"
    "\"$@\" >\"$log\" 2>&1 &\n"
    "daemon=$!\n"
    "trap 'kill $daemon' TERM\n"
    "wait $daemon; status=$?\n"
    // A TERM interrupted the wait: the daemon is on its way out.
    "if [ $status -gt 128 ]; then wait $daemon; status=0; fi\n"
    "rm -rf \"$dir\"\n"
    "[ $status -ne 0 ] || rm -f \"$log\"\n";

// Whether something listens on the socket. Its file appears when the daemon
// binds it, a moment before the daemon listens: a client connecting in
// between is refused, and libpulse gives up at once (Qt Multimedia then
// lists no device for the rest of the process).
bool acceptsConnections(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

PulseAudioDaemon::PulseAudioDaemon(bool withSource) : m_withSource(withSource) {
    // The keeper removes the folder once the daemon has ended.
    m_dir.setAutoRemove(false);
}

PulseAudioDaemon::~PulseAudioDaemon() {
    // A daemon never started leaves its empty folder to be removed here.
    if (m_keeper < 0)
        m_dir.remove();
}

bool PulseAudioDaemon::start() {
    if (m_keeper > 0)
        return acceptsConnections(socketPath());  // a shared daemon asked again: it runs already
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    const QString logPath = dir + QStringLiteral(".log");
    // The socket comes last: once it takes connections, the devices and the
    // default source are in place. Without a source there is no sink either: a
    // sink's monitor would count as an input.
    QString config;
    if (m_withSource)
        config += QStringLiteral("load-module module-null-sink sink_name=silence\n"
                                 "load-module module-sine-source source_name=tone rate=8000 frequency=440\n"
                                 "set-default-source tone\n");
    config += QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n").arg(socketPath());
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
    const QStringList args = {QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kKeeperScript),
                              QStringLiteral("pulse-keeper"), dir, logPath, QStringLiteral("pulseaudio"),
                              QStringLiteral("-n"), QStringLiteral("-F"), file.fileName(),
                              QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no")};
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString& arg : args)
        argBytes.push_back(arg.toLocal8Bit());
    for (const QString& entry : environment.toStringList())
        envBytes.push_back(entry.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (QByteArray& entry : envBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        m_error = QStringLiteral("cannot fork");
        return false;
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);  // the test ended before the signal was armed
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execvpe("sh", argv.data(), envp.data());
        ::_exit(127);
    }
    m_keeper = child;

    int status = 0;
    bool ended = false;
    waitUntil([&] {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        return ended || acceptsConnections(socketPath());
    }, 20000);
    if (ended || !acceptsConnections(socketPath())) {
        QFile log(logPath);
        m_error = QStringLiteral("pulseaudio did not start");
        if (log.open(QIODevice::ReadOnly))
            m_error += QStringLiteral(": ") + QString::fromUtf8(log.readAll());
        log.remove();
        return false;
    }
    qputenv("PULSE_SERVER", QByteArray("unix:") + socketPath().toUtf8());
    return true;
}

}  // namespace tltest
