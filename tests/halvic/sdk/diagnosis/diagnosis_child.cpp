// Runs the diagnosis trail in a process of its own, since it takes over the
// standard output and error descriptors and crash capture ends the process.
//   diagnosis_child <data root> <wall seconds> <step>...
// Steps, in order:
//   redirect            start a new log file (and wait for its packing)
//   say:<text>          write the text to stdout and stderr
//   advance:<ms>        move the manual clock on
//   report:<stamp>      write the device report
//   set:<key>=<value>   store a user default
//   dump:<key>          append "<key>=<value>" to <data root>/results.txt
//   screen:none         a screen that reports no display mode
//   machine:<id>        the hardware model
//   install             install crash capture
//   default:abrt        SIGABRT back to its default action
//   abort               abort()
//   activepack          pack everything as before an upload
//   pipe                write into a pipe whose reader is gone
//   exception           record an exception without details
#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"
#include "halvic/sdk/diagnosis/HVPUncaughtExceptionHandler.h"
#include "os/foundation/Clock.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Screen.h"

#include <QCoreApplication>
#include <QFile>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DiagnosisChild"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
    if (argc < 3)
        return 2;
    const QString root = QFile::decodeName(argv[1]);
    os::paths::setDataRoot(root);
    os::UserDefaults::resetStandard();
    os::clock::useManualClock();
    os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(std::atoll(argv[2]))));
    std::unique_ptr<os::FixedDeviceIdentity> identity;
    HVPDiagnosisInfo& info = HVPDiagnosisInfo::shareInstance();
    for (int i = 3; i < argc; ++i) {
        const QString step = QString::fromUtf8(argv[i]);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (step == QLatin1String("redirect")) {
            info.redirectNSlogToDocumentFolder();
            info.queue().sync([] {});
        } else if (step.startsWith(QLatin1String("say:"))) {
            std::fprintf(stdout, "out %s\n", arg.toUtf8().constData());
            std::fflush(stdout);
            std::fprintf(stderr, "err %s\n", arg.toUtf8().constData());
        } else if (step.startsWith(QLatin1String("advance:"))) {
            os::clock::advance(std::chrono::milliseconds(arg.toLongLong()));
        } else if (step.startsWith(QLatin1String("report:"))) {
            info.GetDeviceInfo(arg);
        } else if (step.startsWith(QLatin1String("set:"))) {
            os::UserDefaults::standard().setValue(arg.section(QLatin1Char('='), 0, 0), arg.section(QLatin1Char('='), 1));
        } else if (step.startsWith(QLatin1String("dump:"))) {
            QFile results(root + QStringLiteral("/results.txt"));
            if (!results.open(QIODevice::Append))
                return 3;
            results.write((arg + QLatin1Char('=') + os::UserDefaults::standard().string(arg) + QLatin1Char('\n')).toUtf8());
        } else if (step == QLatin1String("screen:none")) {
            os::Screen::Metrics metrics;
            metrics.modePixels.reset();
            os::Screen::main().setMetrics(metrics);
        } else if (step.startsWith(QLatin1String("machine:"))) {
            identity = std::make_unique<os::FixedDeviceIdentity>(QStringLiteral("ID"), arg, QStringLiteral("9.3"));
        } else if (step == QLatin1String("install")) {
            if (!HVPUncaughtExceptionHandler::InstallUncaughtExceptionHandler())
                return 4;
        } else if (step == QLatin1String("default:abrt")) {
            ::signal(SIGABRT, SIG_DFL);
        } else if (step == QLatin1String("abort")) {
            std::abort();
        } else if (step == QLatin1String("activepack")) {
            info.queue().sync([&info] { info.activePackLog(); });
        } else if (step == QLatin1String("pipe")) {
            int ends[2];
            if (::pipe(ends) != 0)
                return 6;
            ::close(ends[0]);
            if (::write(ends[1], "x", 1) != -1 || errno != EPIPE)
                return 7;
            ::close(ends[1]);
        } else if (step == QLatin1String("exception")) {
            HVPUncaughtExceptionHandler().handleException({});
        } else {
            return 5;
        }
    }
    os::UserDefaults::standard().synchronize();
    return 0;
}
