#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace tltest {

// A PulseAudio daemon of the test's own on a private socket with a null
// sink and a 440 Hz sine source at 8000 Hz as the default input, or
// (withSource false) with no device at all, so that no input is listed. Its
// home, runtime folders and socket live in a temporary folder; PULSE_SERVER
// points at it from start() on (set it before Qt Multimedia's first use: Qt
// reads its device list once per process).
//
// The daemon lives as long as this process, not as long as the object: it
// ends (and its folder goes) when the process has ended. The process's own
// sound clients are torn down among its last exit handlers (Qt Multimedia
// frees its device list from the library's finaliser), and a daemon that
// went away while they disconnect races libpulse's teardown into an abort.
// Start it from the main thread: the kernel's parent-death signal follows
// the thread that started it.
class PulseAudioDaemon {
public:
    explicit PulseAudioDaemon(bool withSource = true);
    ~PulseAudioDaemon();
    PulseAudioDaemon(const PulseAudioDaemon&) = delete;
    PulseAudioDaemon& operator=(const PulseAudioDaemon&) = delete;

    // True once the daemon listens on its socket; error() says why not. A
    // started daemon is started once: asking again gives its state.
    bool start();
    QString socketPath() const { return m_dir.path() + QStringLiteral("/native"); }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    bool m_withSource;
    QString m_error;
    pid_t m_keeper = -1;  // the shell that runs the daemon and removes its folder
};

}  // namespace tltest
